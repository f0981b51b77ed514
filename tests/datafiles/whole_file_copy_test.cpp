// The copy in place of a file written whole (a file with other names, here), at its
// failures: wherever the copy does not commit, the complete new contents are kept in a
// file the error names (those gathered in memory, where the directory takes no new file,
// in a private file of their own), or the error says that no place took them; every file
// the write made counts only once closed without error (a mount that stores the data at
// the close fails there); the warning names a backup only once it holds the old
// contents; and every error says what the file holds. After an error that says the
// file's mount is gone (EIO here), new contents gathered beside the file are kept in a
// copy in $TMPDIR instead, the place beside it listed as refusing them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "amat_test_support.h"
#include "datafiles/amat_messages.h"
#include "datafiles/amatrix.h"
#include "datafiles/byte_range_copy.h"
#include "datafiles/whole_file_calls.h"
#include "whole_file_test_support.h"

namespace {

using namespace wholefiletest;

// The matrix file of values as written to a new file.
std::string contentsOf(const std::vector<double>& values) {
  TemporaryDirectory beside;
  EXPECT_EQ(writeValues(beside.file("x.txt"), values), 0) << LastErrorText;
  return readFile(beside.file("x.txt"));
}

// The place lines of an error: each place ("" beside the file) with its refusal.
using Places = std::vector<std::pair<std::string, int>>;
std::string placeLines(const Places& places) {
  std::string text;
  for (const auto& [directory, error] : places)
    text += directory.empty()
                ? amattest::format(amatMsgPutNoBackupBeside, std::strerror(error))
                : amattest::format(amatMsgPutNoBackupIn, directory.c_str(), std::strerror(error));
  return text;
}


// ---------------------------------------------------------------------------
// Stand-ins that follow a script: the places of private files are beside the file (0),
// $TMPDIR (1) and /tmp (2).

struct Script {
  std::string dir, scratch;         // the file's directory and $TMPDIR
  std::string target;               // the file written
  bool directoryTakesNoFile = false;   // every creation beside the file fails (EACCES):
                                       // the new contents are gathered in memory
  off_t smallSize = 0;              // private files up to this size are backups (the
                                    // old contents are shorter than the new ones)
  int reserveBackup[3] = {};        // the reservation of a backup fails so at each place
  int reserveKept[3] = {};          // that of a file keeping new contents fails so
  int closeBackup[3] = {};          // the close of a backup fails so at each place
  int closeKept[3] = {};            // that of a file keeping new contents
  int flushKept[3] = {};            // the flush of a file keeping new contents (the
                                    // temporary file beside the file, or a copy) fails so
  int readBackup = 0;               // every read of a backup fails so
  int closeTarget = 0;              // the close of the file written fails so
  int flushTarget = 0;              // its flush fails so
  int reserveTarget = 0;            // the reservation of the file's growth fails so
  int failingWrite = 0;             // this write into the file (1 for the first) fails
  int writeError = 0;               // with this error (the writing back is done)
  int truncateError = 0;            // every cut of the file fails so (0: done)
  size_t targetReadStep = 0;        // each read of the file answers at most this many
                                    // bytes (0: as many as asked for)
  off_t pastEnd = 0;                // its reads answer this many bytes more past its end,
                                    // as a file another program appends to meanwhile
  int failingTargetRead = 0;        // this read of the file (1 for the first) fails
  int targetReadError = 0;          // with this error
  // Recorded:
  std::vector<std::string> created;   // private files created, in order
  std::string backup, kept;           // the last backup and file keeping new contents
  int writes = 0;
  int targetReads = 0;                // reads of the file asked for
  off_t handedOut = 0;                // bytes the reads of the file answered
};
Script script;

int placeOf(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  if (parent == fs::path(script.scratch)) return 1;
  if (parent == fs::path("/tmp")) return 2;
  return 0;
}

bool isTarget(int fd) {
  struct stat opened {}, named {};
  return fstat(fd, &opened) == 0 && stat(script.target.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

int scriptedCreate(const char* path, int flags, mode_t mode) {
  const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
  if (script.directoryTakesNoFile && (unnamed || placeOf(path) == 0)) {
    errno = EACCES;
    return -1;
  }
  if (!unnamed) {
    script.created.push_back(path);
    (isBackup(path) ? script.backup : script.kept) = path;
  }
  return open(path, flags, mode);
}

int scriptedReservePrivate(int fd, int mode, off_t offset, off_t length) {
  const std::string path = pathOfDescriptor(fd);
  const int place = placeOf(path);
  const int error = isBackup(path) ? script.reserveBackup[place]
                                   : (length > script.smallSize ? script.reserveKept[place] : 0);
  if (error == 0) return fallocate(fd, mode, offset, length);
  errno = error;
  return -1;
}

int scriptedClose(int fd) {
  const std::string path = pathOfDescriptor(fd);
  int error = 0;
  if (isTarget(fd))
    error = script.closeTarget;
  else if (isBackup(path))
    error = script.closeBackup[placeOf(path)];
  else if (isKept(path))
    error = script.closeKept[placeOf(path)];
  close(fd);
  if (error == 0) return 0;
  errno = error;
  return -1;
}

int scriptedFlush(int fd, bool directory) {
  if (directory) return fsync(fd);
  const std::string path = pathOfDescriptor(fd);
  const int error = isTarget(fd)   ? script.flushTarget
                    : isKept(path) ? script.flushKept[placeOf(path)]
                                   : 0;
  if (error == 0) return fdatasync(fd);
  errno = error;
  return -1;
}

// A read of the file written as the script has it: short (targetReadStep), going on past
// its end (pastEnd bytes of 'g'), or failing (failingTargetRead); every byte it answers
// counted.
ssize_t targetRead(int fd, void* data, size_t size, off_t offset) {
  if (++script.targetReads == script.failingTargetRead) {
    errno = script.targetReadError;
    return -1;
  }
  if (script.targetReadStep != 0) size = std::min(size, script.targetReadStep);
  struct stat status {};
  if (fstat(fd, &status) != 0) return -1;
  ssize_t n = 0;
  if (offset < status.st_size) {
    n = pread(fd, data, size, offset);
  } else if (offset < status.st_size + script.pastEnd) {
    n = static_cast<ssize_t>(std::min<off_t>(static_cast<off_t>(size),
                                             status.st_size + script.pastEnd - offset));
    std::memset(data, 'g', static_cast<size_t>(n));
  }
  if (n > 0) script.handedOut += n;
  return n;
}

ssize_t scriptedRead(int fd, void* data, size_t size, off_t offset) {
  if (script.readBackup != 0 && isBackup(pathOfDescriptor(fd))) {
    errno = script.readBackup;
    return -1;
  }
  if ((script.targetReadStep != 0 || script.pastEnd != 0 || script.failingTargetRead != 0) &&
      isTarget(fd))
    return targetRead(fd, data, size, offset);
  return pread(fd, data, size, offset);
}

int scriptedReserve(int fd, int mode, off_t offset, off_t length) {
  if (script.reserveTarget == 0) return fallocate(fd, mode, offset, length);
  errno = script.reserveTarget;
  return -1;
}

ssize_t scriptedWrite(int fd, const void* data, size_t size, off_t offset) {
  script.writes++;
  if (script.writes == script.failingWrite) {
    errno = script.writeError;
    return -1;
  }
  // Small steps, so that a later write fails after the file changed.
  return pwrite(fd, data, std::min<size_t>(size, 4096), offset);
}

int scriptedTruncate(int fd, off_t size) {
  if (script.truncateError == 0) return ftruncate(fd, size);
  errno = script.truncateError;
  return -1;
}

class WholeFileCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.file("trfinal.txt");
    other = dir.file("day1.txt");
    ASSERT_EQ(writeValues(path, {7}), 0) << LastErrorText;
    oldContents = readFile(path);
    // A second name: the file is written in place.
    ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
    script = Script{};
    script.dir = dir.path().string();
    script.scratch = scratch.path().string();
    script.target = path;
    script.smallSize = static_cast<off_t>(oldContents.size());
    wholeFileCreate = scriptedCreate;
    wholeFileReservePrivate = scriptedReservePrivate;
    wholeFileClose = scriptedClose;
    wholeFileFlush = scriptedFlush;
    wholeFileWriteInPlace = scriptedWrite;
    wholeFileTruncate = scriptedTruncate;
    wholeFileRead = scriptedRead;
    wholeFileReserve = scriptedReserve;
    captureMessages();
  }
  void TearDown() override {
    currentState().host.messageCallback = nullptr;
    // Private files the runs left in /tmp.
    for (const std::string& file : script.created)
      if (placeOf(file) == 2) fs::remove(file);
  }
  // Starts a case: the file back to its old contents, the script with the given
  // gathering, the messages captured afresh.
  void startCase(bool memory) {
    writeFile(path, oldContents);
    for (const std::string& file : script.created)
      if (placeOf(file) == 2) fs::remove(file);
    const Script base = script;
    script = Script{};
    script.dir = base.dir;
    script.scratch = base.scratch;
    script.target = base.target;
    script.smallSize = base.smallSize;
    script.directoryTakesNoFile = memory;
    captureMessages();
  }
  // The private files left beside the file and in $TMPDIR.
  std::set<std::string> privateFilesLeft() const {
    std::set<std::string> files;
    for (const fs::path& d : {dir.path(), scratch.path()})
      for (const auto& e : fs::directory_iterator(d))
        if (e.path().string() != path && e.path().string() != other)
          files.insert(e.path().string());
    return files;
  }
  void removePrivateFiles() {
    for (const std::string& file : privateFilesLeft()) fs::remove(file);
  }
  // After a backup that could not be made: the file was not touched (no write, no
  // warning that it goes in place), and the one private file left keeps the complete new
  // contents (it goes).
  void expectUntouchedAndKept(const std::string& newContents) {
    EXPECT_EQ(readFile(path), oldContents);
    EXPECT_EQ(script.writes, 0);
    EXPECT_EQ(inPlaceWarnings(), 0) << capturedMessages();
    EXPECT_EQ(readFile(script.kept), newContents);
    EXPECT_EQ(privateFilesLeft(), std::set<std::string>{script.kept});
    removePrivateFiles();
  }

  const SavedStandIns saved;
  TemporaryDirectory dir;
  TemporaryDirectory scratch;   // $TMPDIR meanwhile
  TemporaryDirectoryVariable temporaryDirectory{scratch.path()};
  std::string path, other;
  std::string oldContents;
};

// ---------------------------------------------------------------------------

// New contents gathered in memory (the directory takes no new file) are kept in a file
// of their own, flushed, in $TMPDIR, wherever the copy fails and the file is written
// back: at the first write (no room to fill a hole of a sparse file, a quota, a failing
// device) or part way. The error says the file keeps its old contents and names that
// file. Where no place takes them, each place's refusal follows and the error says they
// could not be kept anywhere.
TEST_F(WholeFileCopy, ContentsGatheredInMemoryAreKeptWhereverTheCopyFails) {
  const std::vector<double> values = valuesFrom(0.5, 3000);
  const std::string newContents = contentsOf(values);
  for (const int error : {ENOSPC, EDQUOT, EIO, EFBIG}) {
    for (const int failingWrite : {1, 3}) {
      for (const bool placeTakesThem : {true, false}) {
        SCOPED_TRACE(std::string(std::strerror(error)) + " at write " +
                     std::to_string(failingWrite) +
                     (placeTakesThem ? "" : ", no place takes the new contents"));
        startCase(true);
        script.failingWrite = failingWrite;
        script.writeError = error;
        if (!placeTakesThem) {
          script.reserveKept[1] = EDQUOT;
          script.reserveKept[2] = ENOSPC;
        }
        EXPECT_EQ(writeValues(path, values), 1);
        EXPECT_EQ(readFile(path), oldContents);
        EXPECT_EQ(readFile(other), oldContents);
        std::string message = formatWhole(amatMsgPutCopyUnchanged, path, error);
        if (placeTakesThem) {
          EXPECT_EQ(placeOf(script.kept), 1) << script.kept;
          EXPECT_EQ(readFile(script.kept), newContents);
          message += formatWhole(amatMsgPutCopyKept, script.kept);
          EXPECT_EQ(privateFilesLeft(), std::set<std::string>{script.kept});
        } else {
          message += amatMsgPutRefusedPlaces +
                     placeLines({{"", EACCES}, {script.scratch, EDQUOT}, {"/tmp", ENOSPC}}) +
                     amatMsgPutNotKept;
          EXPECT_EQ(privateFilesLeft(), std::set<std::string>{});
        }
        EXPECT_EQ(std::string(LastErrorText), message);
        removePrivateFiles();
      }
    }
  }
}

// Where no backup can be made and no place keeps the new contents gathered in memory
// either, the error says so after the backup's places; where the places refused the new
// contents otherwise than the backup, their refusals follow first. The file is not
// touched.
TEST_F(WholeFileCopy, NoBackupAndNoPlaceForTheNewContentsIsSaid) {
  const std::vector<double> values = valuesFrom(0.5, 3000);
  const struct {
    const char* name;
    int backup[3];   // the refusal of each place to the backup
    int kept[3];     // and to the new contents
    const char* expected;   // after the backup's lines ("%1$s": $TMPDIR)
  } cases[] = {
      {"refused alike", {0, ENOSPC, ENOSPC}, {0, ENOSPC, ENOSPC}, ""},
      {"refused otherwise", {0, ENOSPC, ENOSPC}, {0, EDQUOT, ENOSPC}, "differ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    startCase(true);
    for (int k = 0; k < 3; k++) {
      script.reserveBackup[k] = c.backup[k];
      script.reserveKept[k] = c.kept[k];
    }
    EXPECT_EQ(writeValues(path, values), 1);
    std::string message =
        formatWhole(amatMsgPutNoBackup, path) +
        placeLines({{"", EACCES}, {script.scratch, c.backup[1]}, {"/tmp", c.backup[2]}});
    if (c.expected[0] != '\0')
      message += std::string(amatMsgPutNotKeptRefusals) +
                 placeLines({{"", EACCES}, {script.scratch, c.kept[1]}, {"/tmp", c.kept[2]}});
    message += amatMsgPutNotKept;
    EXPECT_EQ(std::string(LastErrorText), message);
    EXPECT_EQ(readFile(path), oldContents);
    EXPECT_EQ(script.writes, 0);
    EXPECT_EQ(inPlaceWarnings(), 0) << capturedMessages();
    EXPECT_EQ(privateFilesLeft(), std::set<std::string>{});
  }
}

// Every file the write made counts only once closed without error: a mount that stores
// the data at the close (a network or FUSE file system) says there that it did not. A
// backup whose close fails is no backup (the next place takes it, and only that one is
// named); a file keeping the new contents whose close fails is no such file (the next
// place, or none); the file written, once complete, whose close fails may not hold
// them (the flush error, both kept), and one written back whose close fails is
// incomplete. The closes fail with EIO: the new contents gathered beside the file are
// kept in $TMPDIR, the place beside it listed as refusing them.
TEST_F(WholeFileCopy, EveryFileWrittenCountsOnlyOnceClosedWithoutError) {
  const std::vector<double> values = valuesFrom(0.5, 3000);
  const std::string newContents = contentsOf(values);

  // The backup's close fails beside the file: it is kept in $TMPDIR, and only that one is
  // named; no private file is left beside the file.
  startCase(false);
  script.closeBackup[0] = EIO;
  ASSERT_EQ(writeValues(path, values), 0) << LastErrorText;
  EXPECT_EQ(readFile(path), newContents);
  std::vector<std::string> backups;
  for (const std::string& file : script.created)
    if (isBackup(file)) backups.push_back(file);
  ASSERT_EQ(backups.size(), 2u);
  EXPECT_EQ(placeOf(backups[1]), 1);
  EXPECT_EQ(capturedMessages().find(backups[0]), std::string::npos) << capturedMessages();
  EXPECT_NE(capturedMessages().find(formatWhole(amatMsgPutInPlaceBackup, backups[1])),
            std::string::npos)
      << capturedMessages();
  EXPECT_EQ(privateFilesLeft(), std::set<std::string>{});

  // The backup's close fails everywhere: no backup, the file untouched, the new contents
  // kept in a copy in $TMPDIR (the temporary file that gathered them goes).
  startCase(false);
  for (int& error : script.closeBackup) error = EIO;
  EXPECT_EQ(writeValues(path, values), 1);
  EXPECT_EQ(std::string(LastErrorText),
            formatWhole(amatMsgPutNoBackup, path) +
                placeLines({{"", EIO}, {script.scratch, EIO}, {"/tmp", EIO}}) +
                amatMsgPutRefusedPlaces + placeLines({{"", EIO}}) +
                formatWhole(amatMsgPutCopyKept, script.kept));
  EXPECT_EQ(readFile(path), oldContents);
  EXPECT_EQ(script.writes, 0);
  EXPECT_EQ(placeOf(script.kept), 1) << script.kept;
  EXPECT_EQ(readFile(script.kept), newContents);
  EXPECT_EQ(privateFilesLeft(), std::set<std::string>{script.kept});
  removePrivateFiles();

  // Gathered in memory and the copy failed: the file keeping the new contents fails at
  // its close in $TMPDIR and is kept in /tmp instead; where it fails there too, no place
  // kept them.
  for (const bool tmpToo : {false, true}) {
    SCOPED_TRACE(tmpToo ? "kept nowhere" : "kept in /tmp");
    startCase(true);
    script.failingWrite = 1;
    script.writeError = EIO;
    script.closeKept[1] = ENOSPC;
    if (tmpToo) script.closeKept[2] = EDQUOT;
    EXPECT_EQ(writeValues(path, values), 1);
    EXPECT_EQ(readFile(path), oldContents);
    std::string message = formatWhole(amatMsgPutCopyUnchanged, path, EIO);
    if (tmpToo) {
      message += amatMsgPutRefusedPlaces +
                 placeLines({{"", EACCES}, {script.scratch, ENOSPC}, {"/tmp", EDQUOT}}) +
                 amatMsgPutNotKept;
    } else {
      EXPECT_EQ(placeOf(script.kept), 2) << script.kept;
      EXPECT_EQ(readFile(script.kept), newContents);
      message += formatWhole(amatMsgPutCopyKept, script.kept);
    }
    EXPECT_EQ(std::string(LastErrorText), message);
    EXPECT_EQ(privateFilesLeft(), std::set<std::string>{});
  }

  // The file written back after a failed copy fails at its close: its old contents may
  // not be stored, so it may hold its old contents, the new ones or a part of them, and
  // both contents are kept (the new ones in $TMPDIR).
  startCase(false);
  script.failingWrite = 2;
  script.writeError = EIO;
  script.closeTarget = EIO;
  EXPECT_EQ(writeValues(path, values), 1);
  EXPECT_EQ(std::string(LastErrorText), formatWhole(amatMsgPutCopyUnknown, path, EIO) +
                                            amatMsgPutRefusedPlaces + placeLines({{"", EIO}}) +
                                            formatWhole(amatMsgPutCopyKept, script.kept) +
                                            formatWhole(amatMsgPutBackupKept, script.backup));
  EXPECT_EQ(placeOf(script.kept), 1) << script.kept;
  EXPECT_EQ(readFile(script.kept), newContents);
  EXPECT_EQ(readFile(script.backup), oldContents);
  EXPECT_EQ(privateFilesLeft(), (std::set<std::string>{script.kept, script.backup}));
  removePrivateFiles();
}

// The file's own flush or close after the new contents were copied into it whole fails:
// on a mount that stores the file at its close it may hold its old or its new contents,
// or not all of them (here the system shows the new ones); the error says so as a flush
// failure, not as an incomplete copy, and names the files that keep the new contents
// (the temporary file, or a file of their own where they were gathered in memory) and
// the old ones. After EIO, which says the mount is gone, new contents gathered beside the
// file are kept in $TMPDIR instead, the place beside it listed as refusing them.
TEST_F(WholeFileCopy, FailedFlushAfterACompleteCopySaysTheFileMayHoldEitherContents) {
  const std::vector<double> values = valuesFrom(0.5, 3000);
  const std::string newContents = contentsOf(values);
  const struct {
    const char* name;
    int flush, close;
    int beside;   // the refusal listed beside the file for new contents gathered there
  } cases[] = {
      {"flush, EIO", EIO, 0, EIO},
      {"close, EIO", 0, EIO, EIO},
      {"close, ENOSPC", 0, ENOSPC, 0},
      {"close, EDQUOT", 0, EDQUOT, 0},
      {"flush and close", EIO, ENOSPC, EIO},
  };
  for (const auto& c : cases) {
    for (const bool memory : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (memory ? ", gathered in memory" : ""));
      startCase(memory);
      script.flushTarget = c.flush;
      script.closeTarget = c.close;
      EXPECT_EQ(writeValues(path, values), 1);
      const bool keptElsewhere = !memory && c.beside != 0;
      EXPECT_EQ(std::string(LastErrorText),
                formatWhole(amatMsgPutCopyNotFlushed, path, c.flush != 0 ? c.flush : c.close) +
                    (keptElsewhere ? amatMsgPutRefusedPlaces + placeLines({{"", c.beside}})
                                   : std::string()) +
                    formatWhole(amatMsgPutCopyKept, script.kept) +
                    formatWhole(amatMsgPutBackupKept, script.backup));
      EXPECT_EQ(placeOf(script.kept), memory || keptElsewhere ? 1 : 0) << script.kept;
      EXPECT_EQ(readFile(path), newContents);
      EXPECT_EQ(readFile(script.kept), newContents);
      EXPECT_EQ(readFile(script.backup), oldContents);
      EXPECT_EQ(privateFilesLeft(), (std::set<std::string>{script.kept, script.backup}));
      removePrivateFiles();
    }
  }
}

// A copy in place refused at its first write (a FUSE mount that writes no file in place
// answers EPERM; a read-only remount, a failing device), where the cut back to the old
// size may be refused as well: the file was never changed, so it keeps its old contents,
// and the error says so; the new contents are kept and named (after EIO, which says the
// mount is gone, those gathered beside the file in $TMPDIR, the place beside it listed
// as refusing them). A write refused with EIO may have been carried out all the same,
// past the old end here, which only the cut undoes: where the cut is refused too, the
// file may hold its old contents, the new ones or a part of them, and the backup stays,
// named. Where a write had changed it within its old size and the cut is refused, the
// size tells: it is written back and keeps its old contents where the size is the old one.
TEST_F(WholeFileCopy, CopyRefusedAtItsFirstWriteSaysTheFileKeepsItsOldContents) {
  const std::vector<double> values = valuesFrom(0.5, 3000);
  const std::string newContents = contentsOf(values);
  for (const int error : {EPERM, EACCES, EROFS, EIO}) {
    for (const int truncateError : {0, EPERM, EIO}) {
      for (const bool memory : {false, true}) {
        SCOPED_TRACE(std::string(std::strerror(error)) + ", cut refused: " +
                     (truncateError != 0 ? std::strerror(truncateError) : "no") +
                     (memory ? ", gathered in memory" : ""));
        startCase(memory);
        script.failingWrite = 1;
        script.writeError = error;
        script.truncateError = truncateError;
        EXPECT_EQ(writeValues(path, values), 1);
        const bool keptElsewhere = !memory && error == EIO;
        const bool unknown = error == EIO && truncateError != 0;
        EXPECT_EQ(std::string(LastErrorText),
                  formatWhole(unknown ? amatMsgPutCopyUnknown : amatMsgPutCopyUnchanged, path,
                              error) +
                      (keptElsewhere ? amatMsgPutRefusedPlaces + placeLines({{"", EIO}})
                                     : std::string()) +
                      formatWhole(amatMsgPutCopyKept, script.kept) +
                      (unknown ? formatWhole(amatMsgPutBackupKept, script.backup) : ""));
        EXPECT_EQ(placeOf(script.kept), memory || keptElsewhere ? 1 : 0) << script.kept;
        EXPECT_EQ(readFile(path), oldContents);
        EXPECT_EQ(readFile(script.kept), newContents);
        if (unknown) {
          EXPECT_EQ(readFile(script.backup), oldContents);
          EXPECT_EQ(privateFilesLeft(), (std::set<std::string>{script.kept, script.backup}));
        } else {
          EXPECT_EQ(privateFilesLeft(), std::set<std::string>{script.kept});
        }
        removePrivateFiles();
      }
    }
  }
  // A later write fails after the copy changed the file within its old size; the cut is
  // refused, but the file has its old size and its changed bytes were written back.
  startCase(false);
  script.failingWrite = 2;
  script.writeError = EIO;
  script.truncateError = EPERM;
  // Old contents longer than one step of the copy, so that the first write changes them.
  writeFile(path, contentsOf(valuesFrom(2.5, 3000)));
  const std::string longOld = readFile(path);
  EXPECT_EQ(writeValues(path, valuesFrom(9.5, 3000)), 1);
  EXPECT_EQ(std::string(LastErrorText), formatWhole(amatMsgPutCopyUnchanged, path, EIO) +
                                            amatMsgPutRefusedPlaces + placeLines({{"", EIO}}) +
                                            formatWhole(amatMsgPutCopyKept, script.kept));
  EXPECT_EQ(placeOf(script.kept), 1) << script.kept;
  EXPECT_EQ(readFile(script.kept), contentsOf(valuesFrom(9.5, 3000)));
  EXPECT_EQ(privateFilesLeft(), std::set<std::string>{script.kept});
  EXPECT_EQ(readFile(path), longOld);
  removePrivateFiles();
}

// The growth of the file cannot be reserved, or where the file system reserves no room
// (EOPNOTSUPP) its part beyond the old end, written first, fails: the new contents do not
// fit only where the error says the place is full (no block, a quota, the file-size
// limit). Any other failure (a read-only remount, a failing device or a lost mount, after
// which a write may have been carried out: cut off again) leaves the file with its old
// contents, which the error says; after EIO the new contents are kept in $TMPDIR, the
// place beside the file listed as refusing them.
TEST_F(WholeFileCopy, NewContentsDoNotFitOnlyWhereThePlaceIsFull) {
  const std::vector<double> values = valuesFrom(0.5, 3000);
  const std::string newContents = contentsOf(values);
  const struct {
    int reserve;   // the reservation's error
    int tail;      // the error of the first write beyond the old end (0: none fails)
    const char* heading;
  } cases[] = {
      {ENOSPC, 0, amatMsgPutNoRoom},         {EDQUOT, 0, amatMsgPutNoRoom},
      {EIO, 0, amatMsgPutCopyUnchanged},     {EOPNOTSUPP, ENOSPC, amatMsgPutNoRoom},
      {EOPNOTSUPP, EFBIG, amatMsgPutNoRoom}, {EOPNOTSUPP, EROFS, amatMsgPutCopyUnchanged},
      {EOPNOTSUPP, EIO, amatMsgPutCopyUnchanged},
  };
  for (const auto& c : cases) {
    const int error = c.tail != 0 ? c.tail : c.reserve;
    SCOPED_TRACE(std::string("reservation: ") + std::strerror(c.reserve) +
                 ", write beyond the old end: " + (c.tail != 0 ? std::strerror(c.tail) : "-"));
    startCase(false);
    script.reserveTarget = c.reserve;
    script.failingWrite = c.tail != 0 ? 1 : 0;
    script.writeError = c.tail;
    EXPECT_EQ(writeValues(path, values), 1);
    const bool keptElsewhere = error == EIO;
    EXPECT_EQ(std::string(LastErrorText),
              formatWhole(c.heading, path, error) +
                  (keptElsewhere ? amatMsgPutRefusedPlaces + placeLines({{"", EIO}})
                                 : std::string()) +
                  formatWhole(amatMsgPutCopyKept, script.kept));
    EXPECT_EQ(placeOf(script.kept), keptElsewhere ? 1 : 0) << script.kept;
    EXPECT_EQ(readFile(script.kept), newContents);
    EXPECT_EQ(readFile(path), oldContents);
    EXPECT_EQ(privateFilesLeft(), std::set<std::string>{script.kept});
    removePrivateFiles();
  }
}

// A complete copy whose cut to the new size is refused (a FUSE mount that writes no file
// in place, a failing device): where the file grew to the new size, the cut had nothing
// to do, and the write succeeds with the new contents and no file left. Where the old
// contents were longer, the cut was needed, and the write fails.
TEST_F(WholeFileCopy, RefusedCutOfAFileOfTheNewSizeChangesNothing) {
  const std::vector<double> values = valuesFrom(0.5, 3000);
  for (const int truncateError : {EPERM, EIO}) {
    SCOPED_TRACE(std::strerror(truncateError));
    startCase(false);
    script.truncateError = truncateError;
    EXPECT_EQ(writeValues(path, values), 0) << LastErrorText;
    EXPECT_EQ(readFile(path), contentsOf(values));
    EXPECT_EQ(readFile(other), contentsOf(values));
    EXPECT_EQ(privateFilesLeft(), std::set<std::string>{});
  }
  startCase(false);
  writeFile(path, contentsOf(valuesFrom(2.5, 6000)));
  script.truncateError = EIO;
  EXPECT_EQ(writeValues(path, values), 1);
  EXPECT_NE(readFile(path), contentsOf(values));
  removePrivateFiles();
}

// The places beside the file fail the flush, or the close, of every file that keeps the
// new contents there: the temporary file that gathered them, then a copy of them. Either
// way the error lists the place beside the file as refusing them before it names the
// copy kept in $TMPDIR; the file keeps its old contents.
TEST_F(WholeFileCopy, CopyRefusedBesideTheFileIsListedBeforeTheOneKept) {
  const std::vector<double> values = valuesFrom(0.5, 3000);
  const std::string newContents = contentsOf(values);
  for (const bool atFlush : {true, false}) {
    SCOPED_TRACE(atFlush ? "flush" : "close");
    startCase(false);
    (atFlush ? script.flushKept : script.closeKept)[0] = EIO;
    EXPECT_EQ(writeValues(path, values), 1);
    EXPECT_EQ(placeOf(script.kept), 1) << script.kept;
    EXPECT_EQ(std::string(LastErrorText),
              formatWhole(atFlush ? amatMsgPutFlushOld : amatMsgPutWriteKept, path, EIO) +
                  amatMsgPutRefusedPlaces + placeLines({{"", EIO}}) +
                  formatWhole(amatMsgPutCopyKept, script.kept));
    EXPECT_EQ(readFile(path), oldContents);
    EXPECT_EQ(readFile(script.kept), newContents);
    EXPECT_EQ(privateFilesLeft(), std::set<std::string>{script.kept});
    removePrivateFiles();
  }
}

// A copy that grew the file fails part way, and its backup cannot be read to write the
// old contents back: nothing is written back, so the file is not cut to its old size
// either (which would leave only a prefix of the new contents of the old length); it
// keeps what the copy wrote, and both contents are kept and named. Where the failed write
// answered (ENOSPC: a copy-on-write file system without room) the file is said
// incomplete; where its error says the mount is gone (EIO), that write may have been
// carried out, so the file may hold the new contents too: the error says what it may
// hold, and the new contents are kept in $TMPDIR.
TEST_F(WholeFileCopy, NothingWrittenBackLeavesTheFileUncut) {
  const std::vector<double> values = valuesFrom(0.5, 3000);
  const std::string newContents = contentsOf(values);
  const struct {
    int error;
    const char* heading;
    bool lost;   // kept in $TMPDIR, the place beside the file listed with the error
  } cases[] = {{ENOSPC, amatMsgPutCopy, false}, {EIO, amatMsgPutCopyUnknown, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::strerror(c.error));
    startCase(false);
    script.failingWrite = 2;
    script.writeError = c.error;
    script.readBackup = EIO;
    EXPECT_EQ(writeValues(path, values), 1);
    EXPECT_EQ(std::string(LastErrorText),
              formatWhole(c.heading, path, c.error) +
                  (c.lost ? amatMsgPutRefusedPlaces + placeLines({{"", EIO}}) : std::string()) +
                  formatWhole(amatMsgPutCopyKept, script.kept) +
                  formatWhole(amatMsgPutBackupKept, script.backup));
    // One step of the copy (4096 bytes) reached the file.
    EXPECT_EQ(readFile(path), newContents.substr(0, 4096));
    EXPECT_EQ(placeOf(script.kept), c.lost ? 1 : 0) << script.kept;
    EXPECT_EQ(readFile(script.kept), newContents);
    EXPECT_EQ(readFile(script.backup), oldContents);
    EXPECT_EQ(privateFilesLeft(), (std::set<std::string>{script.kept, script.backup}));
    removePrivateFiles();
  }
}

// A file that another program keeps appending to while its old contents are read for
// the backup (a final state that is a link to a log): the read stops where it passes the
// size the file showed by that size again and a megabyte, having asked for a byte past
// that at most; the file is not touched, the partial backup goes and no other place is
// tried (no backup is left beside it, in $TMPDIR or in /tmp), and the complete new
// contents are kept and named. A file that grows by no more than that is backed up
// whole and written.
TEST_F(WholeFileCopy, AFileThatKeepsGrowingWhileBackedUpIsNotWritten) {
  const std::vector<double> values = valuesFrom(0.5, 3000);
  const std::string newContents = contentsOf(values);
  const off_t shown = static_cast<off_t>(oldContents.size());
  const off_t bound = 2 * shown + (off_t{1} << 20);
  const struct {
    const char* name;
    off_t pastEnd;   // the bytes its reads find past the end it showed
    bool written;
  } cases[] = {{"a little", 1000, true},
               {"up to the bound", bound - shown, true},
               {"one byte past the bound", bound - shown + 1, false},
               // Without end as far as the bound goes; a read that went on regardless
               // stops here, rather than fill the places.
               {"on and on", off_t{64} << 20, false}};
  for (const auto& c : cases) {
    for (const bool memory : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (memory ? ", gathered in memory" : ""));
      startCase(memory);
      script.pastEnd = c.pastEnd;
      EXPECT_EQ(writeValues(path, values), c.written ? 0 : 1) << LastErrorText;
      std::vector<std::string> backups;
      for (const std::string& file : script.created)
        if (isBackup(file)) backups.push_back(file);
      ASSERT_EQ(backups.size(), 1u);
      EXPECT_FALSE(fs::exists(backups[0])) << backups[0];
      if (c.written) {
        EXPECT_EQ(readFile(other), newContents);
        EXPECT_EQ(script.handedOut, shown + c.pastEnd);
        EXPECT_EQ(privateFilesLeft(), std::set<std::string>{});
        continue;
      }
      EXPECT_EQ(std::string(LastErrorText), formatWhole(amatMsgPutGrowing, path) +
                                                formatWhole(amatMsgPutCopyKept, script.kept));
      EXPECT_EQ(readFile(path), oldContents);
      EXPECT_EQ(script.writes, 0);
      EXPECT_EQ(inPlaceWarnings(), 0) << capturedMessages();
      EXPECT_GT(script.handedOut, bound);
      EXPECT_LE(script.handedOut, bound + 16384);
      EXPECT_EQ(placeOf(script.kept), memory ? 1 : 0) << script.kept;
      EXPECT_EQ(readFile(script.kept), newContents);
      EXPECT_EQ(privateFilesLeft(), std::set<std::string>{script.kept});
      removePrivateFiles();
    }
  }
}

// A FUSE mount that may number a file by its path (its magic, 0x65735546).
int fuseFileSystem(int fd, struct statfs* system) {
  const int looked = fstatfs(fd, system);
  if (looked == 0) system->f_type = 0x65735546;
  return looked;
}

// On a FUSE mount the size the file showed was looked at through its path, where another
// file may have been moved since: reads of its old contents that go on past the bound
// (one byte past it, or on and on) say that it read longer than the size it showed
// (another program writing it, or a file moved onto its name), read through the run's
// own descriptor or, where the file does not read through it, by its path alike. The
// file is not touched, no backup is left and the new contents are kept and named. (Off
// such a mount the error says that it kept growing: the test above.)
TEST_F(WholeFileCopy, OnAFuseMountAFileReadPastTheBoundReadLongerThanItShowed) {
  const std::vector<double> values = valuesFrom(0.5, 3000);
  const std::string newContents = contentsOf(values);
  const off_t shown = static_cast<off_t>(oldContents.size());
  const off_t bound = 2 * shown + (off_t{1} << 20);
  wholeFileFileSystem = fuseFileSystem;
  for (const off_t pastEnd : {bound - shown + 1, off_t{64} << 20}) {
    for (const bool byPath : {false, true}) {
      SCOPED_TRACE(std::to_string(pastEnd) + " bytes past its end" +
                   (byPath ? ", read by its path" : ""));
      startCase(false);
      // Where the file written does not read too, the backup reads it by its path.
      wholeFileAccessMode = byPath ? [](int) { return O_WRONLY; } : saved.of(wholeFileAccessMode);
      script.pastEnd = pastEnd;
      EXPECT_EQ(writeValues(path, values), 1);
      EXPECT_EQ(std::string(LastErrorText), formatWhole(amatMsgPutGrowingByPath, path) +
                                                formatWhole(amatMsgPutCopyKept, script.kept));
      EXPECT_GT(script.handedOut, bound);
      expectUntouchedAndKept(newContents);
    }
  }
}

// A read of the file's old contents for the backup that fails (EIO: a failing device, or
// a mount that lost its server), at the first read or at a later one (the reads answer 5
// bytes at a time): the error says that they could not be read, with the read's error,
// never that the file kept growing; the file is not touched, the partial backup goes and
// no other place is tried, and the complete new contents are kept and named in $TMPDIR
// (gathered beside the file, after an error that says its mount may be gone, the place
// beside it is listed with that error).
TEST_F(WholeFileCopy, AFailedReadOfTheOldContentsIsNoGrowth) {
  const std::vector<double> values = valuesFrom(0.5, 3000);
  const std::string newContents = contentsOf(values);
  for (const int failingRead : {1, 3}) {
    for (const bool memory : {false, true}) {
      SCOPED_TRACE("read " + std::to_string(failingRead) + " fails" +
                   (memory ? ", gathered in memory" : ""));
      startCase(memory);
      script.targetReadStep = 5;
      script.failingTargetRead = failingRead;
      script.targetReadError = EIO;
      EXPECT_EQ(writeValues(path, values), 1);
      EXPECT_GE(script.targetReads, failingRead);
      EXPECT_EQ(std::string(LastErrorText),
                formatWhole(amatMsgPutUnreadable, path, EIO) +
                    (memory ? std::string()
                            : amatMsgPutRefusedPlaces + placeLines({{"", EIO}})) +
                    formatWhole(amatMsgPutCopyKept, script.kept));
      EXPECT_EQ(placeOf(script.kept), 1) << script.kept;
      expectUntouchedAndKept(newContents);
    }
  }
}

// A copy to the end of its source up to a bound: a source of exactly the bound's bytes,
// or fewer, is copied whole (one longer than a read of the copy, 16384 bytes, too); a
// byte more stops the copy at the bound, nothing past it written, as a source past it.
TEST(ByteRangeCopy, ACopyToTheSourceEndStopsPastItsBound) {
  TemporaryDirectory dir;
  const struct {
    off_t bound, size;
    bool past;
  } cases[] = {{0, 0, false},          {0, 1, true},           {100, 40, false},
               {100, 100, false},      {100, 101, true},       {40000, 40000, false},
               {40000, 40001, true},   {40000, 90000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE("bound " + std::to_string(c.bound) + ", source " + std::to_string(c.size));
    std::string bytes(static_cast<size_t>(c.size), '\0');
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<char>('a' + i % 23);
    writeFile(dir.file("source"), bytes);
    const int source = open(dir.file("source").c_str(), O_RDONLY | O_CLOEXEC);
    const int to = open(dir.file("copy").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(source, 0);
    ASSERT_GE(to, 0);
    CopyProgress progress;
    copyRange(ByteSource{source, nullptr}, pwrite, to, 0, c.bound, &progress, CopyEnd::bound);
    close(source);
    close(to);
    const off_t copied = std::min(c.size, c.bound);
    EXPECT_EQ(progress.pastBound, c.past);
    EXPECT_EQ(progress.readFailed, c.past);
    EXPECT_EQ(progress.error, c.past ? EFBIG : 0);
    EXPECT_EQ(progress.reached, copied);
    EXPECT_EQ(readFile(dir.file("copy")), bytes.substr(0, static_cast<size_t>(copied)));
  }
}

// The file's reads answer a few bytes at a time (a FUSE daemon may): its backup holds its
// old contents whole all the same, as the error names it where the copy's flush fails.
TEST_F(WholeFileCopy, ABackupReadInShortReadsHoldsTheOldContentsWhole) {
  startCase(false);
  // Old contents longer than a read of the copy (16384 bytes).
  writeFile(path, contentsOf(valuesFrom(2.5, 3000)));
  const std::string longOld = readFile(path);
  ASSERT_GT(longOld.size(), 16384u);
  script.targetReadStep = 5;
  script.flushTarget = EIO;
  EXPECT_EQ(writeValues(path, valuesFrom(0.5, 3000)), 1);
  EXPECT_NE(std::string(LastErrorText).find(formatWhole(amatMsgPutBackupKept, script.backup)),
            std::string::npos)
      << LastErrorText;
  EXPECT_EQ(readFile(script.backup), longOld);
  removePrivateFiles();
}

}  // namespace

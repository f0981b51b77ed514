// Complete new contents are never deleted and no private file is left unnamed: a copy in
// place whose temporary file cannot be read back keeps that file (written whole and
// flushed) and names it; a temporary file that cannot be flushed is named only through a
// flushed copy of it; a file written back after a failed copy is flushed before its
// backup goes (and where it cannot be, the backup stays and is named); and every private
// file whose removal fails is noted as left, for the error or warning to name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "amat_test_support.h"
#include "datafiles/amat_messages.h"
#include "datafiles/amatrix.h"
#include "datafiles/whole_file_backup.h"
#include "datafiles/whole_file_calls.h"
#include "datafiles/whole_file_naming.h"
#include "datafiles/whole_file_temporary.h"
#include "whole_file_test_support.h"

namespace {

using namespace wholefiletest;


// ---------------------------------------------------------------------------
// Stand-ins that follow a script and record what they did.

struct Script {
  std::string target;            // the file written (its inode is compared)
  int failingRead = 0;           // this read of a temporary file (1 for the first) fails
  int readError = 0;             // with this error
  bool flushFirstKept = false;   // the flush of the first temporary file flushed fails
  bool flushEveryKept = false;   // that of every temporary file and copy fails
  int keptFlushError = EIO;      // with this error
  int flushTarget = 0;           // the flush of the file written fails so
  int truncateError = 0;         // every cut of the file written fails so
  bool noUnnamed = false;        // no unnamed file (O_TMPFILE) can be made
  bool (*refuseRemoval)(const std::string&) = nullptr;   // removals refused (EPERM)
  int removalError = EPERM;      // the error a refused removal answers
  bool removalCarriedOut = false;   // a refused removal is carried out all the same
  bool lookAtRefusedFails = false;  // a look at a name whose removal was refused fails
                                    // (ENOTCONN), as on a mount that lost its server
  // Recorded:
  int reads = 0;
  std::string unflushed;               // the temporary file whose flush failed
  std::vector<std::string> flushed;    // files flushed without error
  std::vector<std::string> events;     // "flush target", "remove <path>", in order
  std::vector<std::string> refused;    // removals refused
};
Script script;

bool isTarget(int fd) {
  struct stat opened {}, named {};
  return fstat(fd, &opened) == 0 && stat(script.target.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

ssize_t scriptedRead(int fd, void* data, size_t size, off_t offset) {
  if (isKept(pathOfDescriptor(fd)) && ++script.reads == script.failingRead) {
    errno = script.readError;
    return -1;
  }
  return pread(fd, data, size, offset);
}

int scriptedFlush(int fd, bool directory) {
  if (directory) return fsync(fd);
  const std::string path = pathOfDescriptor(fd);
  if (isTarget(fd)) {
    script.events.push_back("flush target");
    if (script.flushTarget != 0) {
      errno = script.flushTarget;
      return -1;
    }
  } else if (isKept(path)) {
    if (script.flushFirstKept && script.unflushed.empty()) script.unflushed = path;
    if (script.flushEveryKept || path == script.unflushed) {
      errno = script.keptFlushError;
      return -1;
    }
  }
  script.flushed.push_back(path);
  return fdatasync(fd);
}

int scriptedTruncate(int fd, off_t size) {
  if (script.truncateError == 0) return ftruncate(fd, size);
  errno = script.truncateError;
  return -1;
}

int scriptedCreate(const char* path, int flags, mode_t mode) {
  if (script.noUnnamed && (flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return open(path, flags, mode);
}

int scriptedRemove(const char* path) {
  script.events.push_back(std::string("remove ") + path);
  if (script.refuseRemoval != nullptr && script.refuseRemoval(path)) {
    script.refused.push_back(path);
    if (script.removalCarriedOut) unlink(path);
    errno = script.removalError;
    return -1;
  }
  return unlink(path);
}

int scriptedLookUp(const char* path, struct stat* status) {
  if (script.lookAtRefusedFails &&
      std::find(script.refused.begin(), script.refused.end(), path) != script.refused.end()) {
    errno = ENOTCONN;
    return -1;
  }
  return lstat(path, status);
}

ssize_t noRoomToFill(int, const void*, size_t, off_t) {
  errno = ENOSPC;
  return -1;
}

class WholeFileLosses : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.file("own.txt");
    other = dir.file("day1.txt");
    script = Script{};
    script.target = path;
    wholeFileRead = scriptedRead;
    wholeFileFlush = scriptedFlush;
    wholeFileTruncate = scriptedTruncate;
    wholeFileCreate = scriptedCreate;
    wholeFileRemove = scriptedRemove;
    wholeFileLookUp = scriptedLookUp;
    LeftFiles stale = takeLeftFiles();
    releaseLeftFiles(&stale);
    captureMessages();
  }
  void TearDown() override {
    currentState().host.messageCallback = nullptr;
    standIns.restore();
    // Files whose removal was refused, wherever they are (in /tmp too).
    for (const std::string& file : script.refused) unlink(file.c_str());
    LeftFiles left = takeLeftFiles();
    releaseLeftFiles(&left);
  }
  // A file under the name with the given contents, with a second name where linked.
  void makeFile(const std::string& contents, bool linked) {
    writeFile(path, contents);
    if (linked) {
      ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
    }
  }
  // The private files beside the name and in $TMPDIR.
  std::vector<std::string> privateFilesLeft() const {
    std::vector<std::string> files;
    for (const fs::path& d : {dir.path(), scratch.path()})
      for (const std::string& name : entries(d))
        if (name != "own.txt" && name != "day1.txt") files.push_back((d / name).string());
    return files;
  }
  // The lines of an error after a call said with error that the name's mount is gone: the
  // place beside the name is listed as refusing the new contents with it, before the line
  // that names the copy kept from $TMPDIR on.
  static std::string goneMountLines(int error) {
    return std::string(amatMsgPutRefusedPlaces) +
           amattest::format(amatMsgPutNoBackupBeside, std::strerror(error));
  }
  // The place lines of an error where every place refused with error.
  std::string placeLines(int error) const {
    const char* text = std::strerror(error);
    return amattest::format(amatMsgPutNoBackupBeside, text) +
           amattest::format(amatMsgPutNoBackupIn, scratch.path().c_str(), text) +
           amattest::format(amatMsgPutNoBackupIn, "/tmp", text);
  }

  TemporaryDirectory dir;
  TemporaryDirectory scratch;   // $TMPDIR meanwhile
  TemporaryDirectoryVariable temporaryDirectory{scratch.path()};
  std::string path, other;
  SavedStandIns standIns;   // the stand-ins as the fixture found them
};

// The matrix file of values as written to a new file.
std::string contentsOf(const std::vector<double>& values) {
  TemporaryDirectory beside;
  EXPECT_EQ(writeValues(beside.file("x.txt"), values), 0) << LastErrorText;
  return readFile(beside.file("x.txt"));
}

// ---------------------------------------------------------------------------

// A copy in place whose temporary file cannot be read back part way (a failing device, a
// stale handle, a lost server, a FUSE mount that reads no file through the descriptor
// that wrote it): the file is written back. The temporary file was written whole and
// flushed, and the warning named it as holding the new contents, so it keeps them and
// the error names it; but where the read's error says that the name's mount is gone
// (EIO, ESTALE, ENOTCONN), no file on that mount is named as keeping them: a copy written
// again in $TMPDIR is, the place beside the name listed with that error, and the
// temporary file beside the name that the warning named goes.
TEST_F(WholeFileLosses, TemporaryFileUnreadableDuringTheCopyIsKeptAndNamed) {
  const std::vector<double> values = valuesFrom(0.5, 3000);
  const std::string newContents = contentsOf(values);
  for (const int error : {EIO, ESTALE, EACCES, ENOTCONN}) {
    for (const int failingRead : {1, 2}) {
      SCOPED_TRACE(std::string(std::strerror(error)) + " at read " + std::to_string(failingRead));
      const bool gone = error != EACCES;
      fs::remove(other);
      makeFile(oldText, true);
      script = Script{};
      script.target = path;
      script.failingRead = failingRead;
      script.readError = error;
      captureMessages();
      EXPECT_EQ(writeValues(path, values), 1);
      EXPECT_GE(script.reads, failingRead);
      const std::string kept = keptFileNamed(LastErrorText);
      ASSERT_NE(kept, "") << LastErrorText;
      EXPECT_EQ(std::string(LastErrorText), formatWhole(amatMsgPutCopyUnchanged, path, error) +
                                                (gone ? goneMountLines(error) : "") +
                                                formatWhole(amatMsgPutCopyKept, kept));
      EXPECT_EQ(readFile(kept), newContents);
      const std::string warned = fileNamedBy(capturedMessages(), amatMsgPutInPlaceKept);
      EXPECT_EQ(fs::path(warned).parent_path(), dir.path()) << capturedMessages();
      if (gone) {
        EXPECT_EQ(fs::path(kept).parent_path(), scratch.path());
        EXPECT_FALSE(fs::exists(warned));
      } else {
        EXPECT_EQ(warned, kept);
      }
      EXPECT_EQ(readFile(path), oldText);
      EXPECT_EQ(readFile(other), oldText);
      EXPECT_EQ(privateFilesLeft(), std::vector<std::string>{kept});
      fs::remove(kept);
    }
  }
}

// A temporary file that cannot be flushed to its device is never named as keeping the
// new contents: a flushed copy of it in the next place that takes one is, and the
// unflushed file goes; where no place takes a copy, the error says so and no private
// file is left. So for the run's own file (replaced by a rename), a file written in
// place and a new file gathered under a private name. Where the flush's error says that
// the name's mount is gone (EIO, a failing device), the copy that keeps them is written
// again in $TMPDIR, the place beside the name listed with that error; a flush without
// room (ENOSPC) leaves the place beside the name to take it.
TEST_F(WholeFileLosses, UnflushedTemporaryFileIsNamedOnlyThroughAFlushedCopy) {
  const std::vector<double> values = valuesFrom(0.5, 3000);
  const std::string newContents = contentsOf(values);
  const struct {
    const char* name;
    bool exists, linked;
    const char* message;
  } cases[] = {
      {"the run's own file", true, false, amatMsgPutFlushOld},
      {"a file with a second name", true, true, amatMsgPutFlushOld},
      {"a new file under a private name", false, false, amatMsgPutFlushNew},
  };
  for (const auto& c : cases) {
    for (const int flushError : {ENOSPC, EIO}) {
      for (const bool placeTakesCopy : {true, false}) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::strerror(flushError) +
                     (placeTakesCopy ? "" : ", no place takes a copy"));
        const bool gone = flushError == EIO;
        fs::remove(path);
        fs::remove(other);
        if (c.exists) makeFile(oldText, c.linked);
        script = Script{};
        script.target = path;
        script.noUnnamed = true;
        script.flushFirstKept = true;
        script.flushEveryKept = !placeTakesCopy;
        script.keptFlushError = flushError;
        EXPECT_EQ(writeValues(path, values), 1);
        const std::string kept = keptFileNamed(LastErrorText);
        if (placeTakesCopy) {
          ASSERT_NE(kept, "") << LastErrorText;
          EXPECT_EQ(std::string(LastErrorText), formatWhole(c.message, path, flushError) +
                                                    (gone ? goneMountLines(flushError) : "") +
                                                    formatWhole(amatMsgPutCopyKept, kept));
          EXPECT_EQ(fs::path(kept).parent_path(), gone ? scratch.path() : dir.path());
          EXPECT_NE(kept, script.unflushed);
          EXPECT_EQ(readFile(kept), newContents);
          EXPECT_NE(std::find(script.flushed.begin(), script.flushed.end(), kept),
                    script.flushed.end());
          EXPECT_EQ(privateFilesLeft(), std::vector<std::string>{kept});
          fs::remove(kept);
        } else {
          EXPECT_EQ(std::string(LastErrorText),
                    formatWhole(c.message, path, flushError) + amatMsgPutRefusedPlaces +
                        placeLines(flushError) + amatMsgPutNotKept);
          EXPECT_EQ(privateFilesLeft(), std::vector<std::string>{});
        }
        EXPECT_FALSE(script.unflushed.empty());
        EXPECT_FALSE(fs::exists(script.unflushed));
        if (c.exists) {
          EXPECT_EQ(readFile(path), oldText);
        } else {
          EXPECT_FALSE(fs::exists(path));
        }
      }
    }
  }
}

// A copy in place whose cut is refused (a FUSE mount, here with EIO) over a file longer
// than the new contents is written back; the file is flushed to its device before its
// backup is removed. Where that flush fails, its old contents may not be stored: the
// error says it may hold its old contents, the new ones or a part of them, and the backup
// stays, named. As the cut's EIO says that the mount is gone, the new contents are kept
// in $TMPDIR, the place beside the name listed with it.
TEST_F(WholeFileLosses, FileWrittenBackIsFlushedBeforeItsBackupGoes) {
  const std::string longOld = contentsOf(valuesFrom(2.5, 3000));
  const std::vector<double> values = {1, 2};
  for (const int flushError : {0, EIO}) {
    SCOPED_TRACE(flushError != 0 ? "its flush fails" : "flushed");
    fs::remove(other);
    makeFile(longOld, true);
    script = Script{};
    script.target = path;
    script.truncateError = EIO;
    script.flushTarget = flushError;
    EXPECT_EQ(writeValues(path, values), 1);
    EXPECT_EQ(readFile(path), longOld);
    const std::string kept = keptFileNamed(LastErrorText);
    ASSERT_NE(kept, "") << LastErrorText;
    EXPECT_EQ(fs::path(kept).parent_path(), scratch.path());
    EXPECT_EQ(readFile(kept), newText);
    // The events: the flush of the file, then the removal of the backup where it went.
    std::string backup;
    for (const std::string& file : privateFilesLeft())
      if (isBackup(file)) backup = file;
    const auto flush = std::find(script.events.begin(), script.events.end(), "flush target");
    ASSERT_NE(flush, script.events.end());
    if (flushError == 0) {
      EXPECT_EQ(std::string(LastErrorText), formatWhole(amatMsgPutCopyUnchanged, path, EIO) +
                                                goneMountLines(EIO) +
                                                formatWhole(amatMsgPutCopyKept, kept));
      EXPECT_EQ(backup, "");
      bool removedAfter = false;
      for (auto at = flush; at != script.events.end(); ++at)
        removedAfter = removedAfter || (at->starts_with("remove ") && isBackup(*at));
      EXPECT_TRUE(removedAfter);
    } else {
      ASSERT_NE(backup, "");
      EXPECT_EQ(std::string(LastErrorText), formatWhole(amatMsgPutCopyUnknown, path, EIO) +
                                                goneMountLines(EIO) +
                                                formatWhole(amatMsgPutCopyKept, kept) +
                                                formatWhole(amatMsgPutBackupKept, backup));
      EXPECT_EQ(readFile(backup), longOld);
      fs::remove(backup);
    }
    fs::remove(kept);
  }
}

// ---------------------------------------------------------------------------
// Files left: every private file (or name the run made) whose removal fails is noted,
// with the refusal, for the caller to name; errno stays the failure's.

bool everyFile(const std::string&) { return true; }
bool temporaryFiles(const std::string& path) { return isKept(path); }
bool backups(const std::string& path) { return isBackup(path); }

// The private name of a new file that took its name by a second name (a file system
// without RENAME_NOREPLACE) or by the copy under the name (one that names it neither
// way) stays where its removal fails, and is noted.
TEST_F(WholeFileLosses, PrivateNameLeftAfterTheNamingIsNoted) {
  for (const int renameError : {EINVAL, EIO}) {
    SCOPED_TRACE(renameError == EINVAL ? "second name" : "copy under the name");
    fs::remove(path);
    static int error = 0;
    error = renameError;
    wholeFileRename = [](const char*, const char*, unsigned) {
      errno = error;
      return -1;
    };
    script.refuseRemoval = temporaryFiles;
    char* privateFile = nullptr;
    const int fd = createPrivateFile(path.c_str(), temporarySuffix, PrivatePlace::beside,
                                     &privateFile, 0644);
    ASSERT_GE(fd, 0);
    const std::string privatePath = privateFile;
    ASSERT_EQ(write(fd, "abc", 3), 3);
    NamingNotes notes;
    EXPECT_EQ(nameNewFile(fd, false, &privateFile, path.c_str(), &notes), 0);
    close(fd);
    EXPECT_FALSE(notes.partUnderName);
    EXPECT_EQ(privateFile, nullptr);
    EXPECT_EQ(readFile(path), "abc");
    LeftFiles left = takeLeftFiles();
    ASSERT_EQ(left.count, 1);
    EXPECT_EQ(std::string(left.path[0]), privatePath);
    EXPECT_EQ(left.error[0], EPERM);
    EXPECT_EQ(left.unnamed, 0);
    releaseLeftFiles(&left);
    EXPECT_EQ(takeLeftFiles().count, 0);
  }
  wholeFileRename = standIns.of(wholeFileRename);
}

// A backup no longer needed, private copies that could not be filled (at each place, in
// /tmp too) and an unflushed temporary file replaced by its flushed copy: each that
// stays is noted; errno is the failure's that led there.
TEST_F(WholeFileLosses, PrivateFilesThatCannotBeRemovedAreNoted) {
  script.refuseRemoval = everyFile;

  // The backup removed after a copy.
  WholeFileBackup backup;
  backup.path = strdup(scratch.file(".own.txt.1.ABCDEF.bak").c_str());
  writeFile(backup.path, oldText);
  const std::string backupPath = backup.path;
  script.refused.push_back(backupPath);
  removeBackup(&backup);
  LeftFiles left = takeLeftFiles();
  ASSERT_EQ(left.count, 1);
  EXPECT_EQ(std::string(left.path[0]), backupPath);
  releaseLeftFiles(&left);

  // A private copy that no place had room to fill: each place's file stays, and the
  // failure is the fill's.
  wholeFileFillPrivate = noRoomToFill;
  char* made = nullptr;
  PrivateCopyNotes notes;
  EXPECT_EQ(storePrivateCopy(path.c_str(), backupSuffix, ByteSource{-1, oldText}, 10, &made,
                             &notes),
            -1);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(notes.refusals.count, 3);
  left = takeLeftFiles();
  ASSERT_EQ(left.count, 3);
  EXPECT_EQ(fs::path(left.path[0]).parent_path(), dir.path());
  EXPECT_EQ(fs::path(left.path[1]).parent_path(), scratch.path());
  EXPECT_EQ(fs::path(left.path[2]).parent_path(), fs::path("/tmp"));
  for (int i = 0; i < left.count; i++) {
    EXPECT_TRUE(fs::exists(left.path[i])) << left.path[i];
    EXPECT_EQ(left.error[i], EPERM);
  }
  releaseLeftFiles(&left);
  wholeFileFillPrivate = standIns.of(wholeFileFillPrivate);

  // An unflushed temporary file whose flushed copy took its place.
  char* temporary = nullptr;
  const int fd = createPrivateFile(path.c_str(), temporarySuffix, PrivatePlace::beside, &temporary);
  ASSERT_GE(fd, 0);
  const std::string unflushed = temporary;
  ASSERT_EQ(write(fd, "abc", 3), 3);
  PlaceRefusals refusals;
  errno = EIO;
  EXPECT_TRUE(keepFlushedCopy(fd, path.c_str(), &temporary, &refusals));
  EXPECT_EQ(errno, EIO);
  close(fd);
  ASSERT_NE(temporary, nullptr);
  EXPECT_NE(std::string(temporary), unflushed);
  EXPECT_EQ(readFile(temporary), "abc");
  left = takeLeftFiles();
  ASSERT_EQ(left.count, 1);
  EXPECT_EQ(std::string(left.path[0]), unflushed);
  releaseLeftFiles(&left);
  std::free(temporary);
}

// A private copy made and closed that cannot be opened again, at a place whose names
// cannot be looked at any more (a device that died, a mount that lost its server): the
// copy may still be there, so at each place it is noted, with the look's reason.
TEST_F(WholeFileLosses, PrivateCopyNotReopenedIsNotedWhereItsNameCannotBeSeen) {
  wholeFileOpenForReading = [](const char*, int) {
    errno = EIO;
    return -1;
  };
  wholeFileLookUp = [](const char*, struct stat*) {
    errno = EIO;
    return -1;
  };
  char* made = nullptr;
  EXPECT_EQ(storePrivateCopy(path.c_str(), temporarySuffix, ByteSource{-1, oldText}, 10, &made,
                             nullptr),
            -1);
  EXPECT_EQ(made, nullptr);
  LeftFiles left = takeLeftFiles();
  ASSERT_EQ(left.count, 3);
  for (int i = 0; i < left.count; i++) {
    script.refused.push_back(left.path[i]);
    EXPECT_TRUE(fs::exists(left.path[i])) << left.path[i];
    EXPECT_EQ(left.error[i], EIO);
  }
  EXPECT_EQ(fs::path(left.path[2]).parent_path(), fs::path("/tmp"));
  releaseLeftFiles(&left);
}

// A copy in place that commits, whose removal of its backup or of the temporary file that
// gathered the new contents answers with an error after which it may have been carried
// out (ENOTCONN: a mount that lost the answer): a look at the name tells. Carried out,
// nothing is under the name and nothing is said; not carried out, the file is still
// there and could not be removed; where the look fails too, it may have been left.
TEST_F(WholeFileLosses, RemovalWhoseAnswerWasLostIsLookedAt) {
  const struct {
    const char* name;
    bool carriedOut, lookFails;
    const char* said;   // the line naming the file, null: none
  } cases[] = {{"carried out", true, false, nullptr},
               {"not carried out", false, false, amatMsgPutLeft},
               {"carried out, the look failing", true, true, amatMsgPutLeftMayBeMade},
               {"not carried out, the look failing", false, true, amatMsgPutLeftMayBeMade}};
  const struct {
    const char* name;
    bool (*refused)(const std::string&);
  } files[] = {{"the backup", backups}, {"the temporary file", temporaryFiles}};
  for (const auto& f : files) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(f.name) + ", " + c.name);
      fs::remove(path);
      fs::remove(other);
      makeFile(oldText, true);
      script.refused.clear();
      script.refuseRemoval = f.refused;
      script.removalError = ENOTCONN;
      script.removalCarriedOut = c.carriedOut;
      script.lookAtRefusedFails = c.lookFails;
      captureMessages();
      ASSERT_EQ(writeValues(path, {1, 2}), 0) << LastErrorText;
      EXPECT_EQ(readFile(path), newText);
      ASSERT_EQ(script.refused.size(), 1u);
      const std::string file = script.refused[0];
      EXPECT_EQ(fs::exists(file), !c.carriedOut) << file;
      const std::string messages = capturedMessages();
      if (c.said != nullptr) {
        EXPECT_NE(messages.find(formatWhole(c.said, file, ENOTCONN)), std::string::npos)
            << messages;
      }
      for (const char* line : {amatMsgPutLeft, amatMsgPutLeftMayBeMade})
        EXPECT_EQ(fileNamedBy(messages, line), line == c.said ? file : "") << messages;
      EXPECT_EQ(takeLeftFiles().count, 0);   // said, and the list emptied
      fs::remove(file);
    }
  }
}

// A whole write that commits but cannot remove its backup names it in a warning; a file
// already gone is not left; beyond the list's room, files are only counted.
TEST_F(WholeFileLosses, LeftFilesOfAWriteAndTheListsRoom) {
  makeFile(oldText, true);
  script.refuseRemoval = backups;
  captureMessages();
  ASSERT_EQ(writeValues(path, {1, 2}), 0) << LastErrorText;
  EXPECT_EQ(readFile(path), newText);
  std::string backup;
  for (const std::string& name : entries(dir.path()))
    if (isBackup(name)) backup = dir.file(name);
  ASSERT_FALSE(backup.empty());
  EXPECT_EQ(readFile(backup), oldText);
  EXPECT_NE(capturedMessages().find(amattest::format(amatMsgPutLeft, backup.c_str(),
                                                     std::strerror(EPERM))),
            std::string::npos)
      << capturedMessages();
  EXPECT_EQ(takeLeftFiles().count, 0);   // said, and the list emptied
  script.refused.push_back(backup);
  LeftFiles left;

  script.refuseRemoval = nullptr;
  removeMadeName(dir.file("gone.tmp").c_str());
  EXPECT_EQ(takeLeftFiles().count, 0);

  errno = EXDEV;
  for (int i = 0; i < 10; i++) noteLeftFile(dir.file("f" + std::to_string(i)).c_str(), EPERM);
  EXPECT_EQ(errno, EXDEV);
  left = takeLeftFiles();
  EXPECT_EQ(left.count, 8);
  EXPECT_EQ(left.unnamed, 2);
  EXPECT_EQ(std::string(left.path[7]), dir.file("f7"));
  releaseLeftFiles(&left);
}

}  // namespace

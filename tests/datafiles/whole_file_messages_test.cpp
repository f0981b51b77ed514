// What the errors of a file written whole say the name holds, where a call fails at an
// edge of the writer: a file made through a dangling link whose look fails (once, or
// every look after its open) or whose flush fails, a copy in place whose close fails, a
// FIFO that took the name of a new file and lost its reader part way, a name that
// cannot even be looked at, new contents without room that the place beside the name
// kept after all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "amat_test_support.h"
#include "datafiles/amat_messages.h"
#include "datafiles/amatrix.h"
#include "datafiles/whole_file_calls.h"
#include "whole_file_test_support.h"

namespace {

using namespace wholefiletest;

int (*const RealStatus)(int, struct stat*) = wholeFileStatus;
int (*const RealCreate)(const char*, int, mode_t) = wholeFileCreate;
int (*const RealClose)(int) = wholeFileClose;
int (*const RealFlush)(int, bool) = wholeFileFlush;
int (*const RealOpenName)(const char*, int, mode_t) = wholeFileOpenName;
ssize_t (*const RealWrite)(int, const void*, size_t) = wholeFileWrite;

// The failures the stand-ins below give.
int statusFailures = 0;        // the next looks at an open file that fail with EIO
std::string failingDirectory;  // creations of files in it fail with EIO
ino_t failingClose = 0;        // the close of this file fails with EIO (after closing it)
std::string fifoToMake;        // made as a FIFO at the first flush, then ""
bool fifoWritten = false;      // the FIFO took part of the data; its next write: EPIPE

int failingStatus(int fd, struct stat* status) {
  if (statusFailures > 0) {
    statusFailures--;
    errno = EIO;
    return -1;
  }
  return RealStatus(fd, status);
}

int createFailingIn(const char* path, int flags, mode_t mode) {
  if (fs::path(path).parent_path() == fs::path(failingDirectory)) {
    errno = EIO;
    return -1;
  }
  return RealCreate(path, flags, mode);
}

int closeFailingFor(int fd) {
  struct stat status {};
  const bool failing = fstat(fd, &status) == 0 && status.st_ino == failingClose;
  const int result = RealClose(fd);
  if (!failing) return result;
  errno = EIO;
  return -1;
}

int flushMakingFifo(int fd, bool directory) {
  if (!fifoToMake.empty()) {
    mkfifo(fifoToMake.c_str(), 0600);
    fifoToMake.clear();
  }
  return RealFlush(fd, directory);
}

// A FIFO is opened for reading and writing: the open does not wait for a reader.
int openFifoWithoutWaiting(const char* path, int flags, mode_t mode) {
  struct stat status {};
  if (stat(path, &status) == 0 && S_ISFIFO(status.st_mode))
    flags = (flags & ~O_ACCMODE) | O_RDWR;
  return RealOpenName(path, flags, mode);
}

// Into a FIFO: the first write takes half of the data, the next finds the reader gone.
ssize_t writeFifoPartly(int fd, const void* data, size_t size) {
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISFIFO(status.st_mode)) return RealWrite(fd, data, size);
  if (fifoWritten) {
    errno = EPIPE;
    return -1;
  }
  fifoWritten = true;
  return RealWrite(fd, data, size > 1 ? size / 2 : size);
}

class WholeFileMessages : public ::testing::Test {
 protected:
  void TearDown() override {
    wholeFileStatus = RealStatus;
    wholeFileCreate = RealCreate;
    wholeFileClose = RealClose;
    wholeFileFlush = RealFlush;
    wholeFileOpenName = RealOpenName;
    wholeFileWrite = RealWrite;
    statusFailures = 0;
    failingClose = 0;
    fifoToMake.clear();
    fifoWritten = false;
  }
  const SavedStandIns saved;   // the stand-ins a test sets beyond those above
  TemporaryDirectory dir;
  TemporaryDirectory scratch;   // $TMPDIR meanwhile
  TemporaryDirectoryVariable temporaryDirectory{scratch.path()};
};

// The lines of an error after a call said with error that the name's mount is gone: the
// place beside the name is listed as refusing the new contents with it, before the line
// that names the copy kept from $TMPDIR on.
std::string goneMountLines(int error) {
  return std::string(amatMsgPutRefusedPlaces) +
         amattest::format(amatMsgPutNoBackupBeside, std::strerror(error));
}

// A dangling symbolic link whose target the open makes, where the look at the made file
// fails, or the file that is to gather the new contents beside it cannot be made: the
// made file goes again (the link dangles as before), and the error says that nothing
// was written under the name, not that it keeps old contents it never had. The failure
// (EIO) says that the name's mount is gone: the new contents are kept in $TMPDIR, the
// place beside the name listed with it, and a private file whose exclusive creation
// failed so may have been made all the same: it is named as maybe left.
TEST_F(WholeFileMessages, FileMadeThroughADanglingLinkGoesWhereItsOpenFails) {
  fs::create_directory(dir / "kept");
  const std::string link = dir.file("link.txt");
  const std::string target = dir.file("kept/missing.txt");
  fs::create_symlink("kept/missing.txt", link);
  const struct {
    const char* what;
    bool statusFails;
    bool creationFails;
  } cases[] = {
      {"the look at the made file fails", true, false},
      {"no file can gather the new contents beside it", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    statusFailures = c.statusFails ? 1 : 0;
    failingDirectory = dir.path().string();
    wholeFileStatus = failingStatus;
    wholeFileCreate = c.creationFails ? createFailingIn : RealCreate;
    EXPECT_EQ(writeValues(link, {1, 2}), 1);
    wholeFileStatus = RealStatus;
    wholeFileCreate = RealCreate;
    const std::string error = LastErrorText;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_FALSE(fs::exists(target)) << "the made file is left";
    const std::string kept = keptFileNamed(error);
    ASSERT_FALSE(kept.empty()) << error;
    std::string expected = formatWhole(amatMsgPutOpenKeptNew, link, EIO) + goneMountLines(EIO) +
                           formatWhole(amatMsgPutCopyKept, kept);
    if (c.creationFails) {
      // The private file that was to gather them beside the name, never made here.
      const std::string maybeMade = fileNamedBy(error, amatMsgPutLeftMayBeMade);
      EXPECT_EQ(fs::path(maybeMade).parent_path(), dir.path());
      EXPECT_TRUE(fs::path(maybeMade).filename().string().starts_with(".link.txt."))
          << maybeMade;
      EXPECT_TRUE(isKept(maybeMade)) << maybeMade;
      EXPECT_FALSE(fs::exists(maybeMade));
      expected += formatWhole(amatMsgPutLeftMayBeMade, maybeMade, EIO);
    }
    EXPECT_EQ(error, expected);
    EXPECT_EQ(fs::path(kept).parent_path(), scratch.path());
    EXPECT_EQ(readFile(kept), newText);
    fs::remove(kept);
  }
}

// A file made through a dangling link that no look reaches after its open (a mount that
// lost its server): the look at the open file fails, the look at its path fails once
// after that (and the one before its removal would succeed), its path cannot be resolved,
// or the copy into it fails. It may still be there, empty: it is named as a file that
// could not be removed (by the link's name where its own path is not known), and the
// error says that nothing was written under the name, never that the file keeps old
// contents it never had; the new contents are kept in $TMPDIR and named, the place beside
// the name listed with the lost server's error.
int lookUpFailures = 0;   // the next looks at the made file's path that fail with EIO
TEST_F(WholeFileMessages, FileMadeThroughADanglingLinkThatNoLookReachesIsNamedAsLeft) {
  fs::create_directory(dir / "kept");
  static std::string link;
  link = dir.file("link.txt");
  static std::string target;
  target = dir.file("kept/missing.txt");
  fs::create_symlink("kept/missing.txt", link);
  wholeFileLookUp = [](const char* path, struct stat* status) {
    if (path == target && lookUpFailures != 0) {
      if (lookUpFailures > 0) lookUpFailures--;
      errno = EIO;
      return -1;
    }
    return lstat(path, status);
  };
  const struct {
    const char* what;
    bool statusFails;    // the look at the file right after its open
    int lookUpFails;     // the looks at its path that fail (-1: every one)
    bool resolveFails;   // its path cannot be resolved
    const char* heading;
    const std::string& left;   // the name the file is left under
  } cases[] = {
      {"the look after its open fails", true, -1, false, amatMsgPutOpenKeptNew, target},
      {"the look after its open and the next look at its path fail", true, 1, false,
       amatMsgPutOpenKeptNew, target},
      {"its path cannot be resolved", false, 0, true, amatMsgPutOpenKeptNew, link},
      {"the copy into it fails", false, -1, false, amatMsgPutCopyUnchangedMade, target},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    statusFailures = c.statusFails ? 1 : 0;
    lookUpFailures = c.lookUpFails;
    wholeFileStatus = failingStatus;
    wholeFileResolve = c.resolveFails ? [](const char*, char*) -> char* {
      errno = EIO;
      return nullptr;
    } : saved.of(wholeFileResolve);
    wholeFileWriteInPlace = [](int, const void*, size_t, off_t) -> ssize_t {
      errno = EIO;
      return -1;
    };
    EXPECT_EQ(writeValues(link, {1, 2}), 1);
    wholeFileStatus = RealStatus;
    const std::string error = LastErrorText;
    const std::string kept = keptFileNamed(error);
    ASSERT_FALSE(kept.empty()) << error;
    EXPECT_EQ(error, formatWhole(c.heading, link, EIO) + goneMountLines(EIO) +
                         formatWhole(amatMsgPutCopyKept, kept) +
                         formatWhole(amatMsgPutLeft, c.left, EIO));
    EXPECT_EQ(fs::path(kept).parent_path(), scratch.path());
    EXPECT_EQ(readFile(target), "");
    EXPECT_EQ(readFile(kept), newText);
    fs::remove(kept);
    fs::remove(target);
  }
}

// The file whose flush flushFailingFor fails with EIO (the flushes of directories and of
// other files are done).
std::string unflushedFile;
int flushFailingFor(int fd, bool directory) {
  if (!directory && pathOfDescriptor(fd) == unflushedFile) {
    errno = EIO;
    return -1;
  }
  return RealFlush(fd, directory);
}

// A file made through a dangling link that took the new contents whole but whose flush
// fails: the error says it may hold them, or not all of them, never its old contents,
// which it never had, and names it as left, with the file that keeps the new contents:
// after the flush's EIO, which says that the mount is gone, a copy in $TMPDIR, the place
// beside the name listed with it and no private file left beside it.
TEST_F(WholeFileMessages, FileMadeThroughADanglingLinkWhoseFlushFailsHadNoOldContents) {
  fs::create_directory(dir / "kept");
  const std::string link = dir.file("link.txt");
  const std::string target = dir.file("kept/missing.txt");
  fs::create_symlink("kept/missing.txt", link);
  unflushedFile = target;
  wholeFileFlush = flushFailingFor;
  EXPECT_EQ(writeValues(link, {1, 2}), 1);
  wholeFileFlush = RealFlush;
  const std::string error = LastErrorText;
  const std::string kept = keptFileNamed(error);
  ASSERT_FALSE(kept.empty()) << error;
  EXPECT_EQ(error, formatWhole(amatMsgPutCopyNotFlushedMade, link, EIO) + goneMountLines(EIO) +
                       formatWhole(amatMsgPutCopyKept, kept) +
                       formatWhole(amatMsgPutMadeLeft, target));
  EXPECT_EQ(fs::path(kept).parent_path(), scratch.path());
  EXPECT_EQ(privateFiles(dir.path()), std::vector<std::string>{});
  EXPECT_EQ(readFile(target), newText);
  EXPECT_EQ(readFile(kept), newText);
  fs::remove(kept);
}

// A file made through a dangling link whose copy fails part way, and whose flush after it
// was cut back to nothing fails: it is removed again, empty, and the link dangles as
// before the run. The error says that nothing was written under the name, not that the
// file is incomplete.
int writesInPlace = 0;
TEST_F(WholeFileMessages, FileMadeThroughADanglingLinkCutBackAndRemovedSaysNothingWasWritten) {
  fs::create_directory(dir / "kept");
  const std::string link = dir.file("link.txt");
  const std::string target = dir.file("kept/missing.txt");
  fs::create_symlink("kept/missing.txt", link);
  unflushedFile = target;
  wholeFileFlush = flushFailingFor;
  writesInPlace = 0;
  wholeFileWriteInPlace = [](int fd, const void* data, size_t size, off_t offset) -> ssize_t {
    if (++writesInPlace == 2) {
      errno = ENOSPC;
      return -1;
    }
    return pwrite(fd, data, size, offset);
  };
  const std::vector<double> values = valuesFrom(0.5, 3000);
  EXPECT_EQ(writeValues(link, values), 1);
  wholeFileFlush = RealFlush;
  const std::string error = LastErrorText;
  const std::string kept = keptFileNamed(error);
  ASSERT_FALSE(kept.empty()) << error;
  EXPECT_EQ(error, formatWhole(amatMsgPutCopyUnchangedMade, link, ENOSPC) +
                       formatWhole(amatMsgPutCopyKept, kept));
  EXPECT_FALSE(fs::exists(target));
  const std::string reference = dir.file("reference.txt");
  ASSERT_EQ(writeValues(reference, values), 0) << LastErrorText;
  EXPECT_EQ(readFile(kept), readFile(reference));
  fs::remove(kept);
}

// A copy in place (the file has a second name) that is complete and flushed, but whose
// close fails: on a mount that stores a file at its close the name may still hold the
// old contents, so the error does not say that it holds the new ones; it names both the
// file that keeps the new contents and the backup.
TEST_F(WholeFileMessages, CopyWhoseCloseFailsDoesNotClaimTheNewContents) {
  const std::string path = dir.file("trfinal.txt");
  ASSERT_EQ(writeValues(path, {7}), 0) << LastErrorText;
  fs::create_hard_link(path, dir / "day1.txt");
  failingClose = statusOf(path).st_ino;
  wholeFileClose = closeFailingFor;
  EXPECT_EQ(writeValues(path, {1, 2}), 1);
  wholeFileClose = RealClose;
  const std::string error = LastErrorText;
  const std::string heading = formatWhole(amatMsgPutCopyNotFlushed, path, EIO);
  EXPECT_EQ(error.rfind(heading, 0), 0u) << error;
  EXPECT_EQ(heading.find("it holds the new contents"), std::string::npos) << heading;
  EXPECT_NE(heading.find("may hold its old\nor its new contents"), std::string::npos) << heading;
  const std::string kept = keptFileNamed(error);
  ASSERT_FALSE(kept.empty()) << error;
  EXPECT_EQ(readFile(kept), newText);
  EXPECT_NE(error.find("Its old contents are kept in file \""), std::string::npos) << error;
  for (const std::string& name : privateFiles(dir.path())) fs::remove(dir / name);
}

// A FIFO takes the name of a new file before the file can take it: the new contents are
// written straight into it, and its reader goes part way. Part of them may have reached
// it, which the error says instead of "nothing was written under it"; the complete new
// contents are kept and named.
TEST_F(WholeFileMessages, FifoThatTookTheNameAndLostItsReaderMayHavePartOfThem) {
  const std::string path = dir.file("new.txt");
  fifoToMake = path;
  wholeFileFlush = flushMakingFifo;
  wholeFileOpenName = openFifoWithoutWaiting;
  wholeFileWrite = writeFifoPartly;
  EXPECT_EQ(writeValues(path, {1, 2}), 1);
  wholeFileFlush = RealFlush;
  wholeFileOpenName = RealOpenName;
  wholeFileWrite = RealWrite;
  EXPECT_TRUE(fifoWritten);
  const std::string error = LastErrorText;
  const std::string kept = keptFileNamed(error);
  ASSERT_FALSE(kept.empty()) << error;
  EXPECT_EQ(error, formatWhole(amatMsgPutNameStraight, path, EPIPE) +
                       formatWhole(amatMsgPutCopyKept, kept));
  EXPECT_EQ(readFile(kept), newText);
  fs::remove(kept);
}

// A name that not even a look reaches (a loop of links in its directory): whether a file
// is under it is not known, so the error says neither that it keeps old contents nor
// that nothing was written under it; the new contents are kept in $TMPDIR.
TEST_F(WholeFileMessages, NameThatCannotBeLookedAtClaimsNeitherOldNorNew) {
  fs::create_symlink("loop", dir / "loop");
  const std::string path = dir.file("loop/trfinal.txt");
  EXPECT_EQ(writeValues(path, {1, 2}), 1);
  const std::string error = LastErrorText;
  const std::string kept = keptFileNamed(error);
  ASSERT_FALSE(kept.empty()) << error;
  EXPECT_EQ(error, formatWhole(amatMsgPutOpenKeptUnknown, path, ELOOP) + amatMsgPutRefusedPlaces +
                       amattest::format(amatMsgPutNoBackupBeside, std::strerror(ELOOP)) +
                       formatWhole(amatMsgPutCopyKept, kept));
  EXPECT_EQ(fs::path(kept).parent_path(), scratch.path());
  fs::remove(kept);
}

// The volume had no room for the data being gathered (a write of the stream fails with
// ENOSPC), but the place beside the name takes the kept copy after all: the error does
// not say that they do not fit beside it, and names the copy beside it.
TEST_F(WholeFileMessages, NoRoomButKeptBesideTheNameAfterAll) {
  const std::string path = dir.file("trfinal.txt");
  ASSERT_EQ(writeValues(path, {7}), 0) << LastErrorText;
  wholeFileWrite = [](int, const void*, size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  };
  EXPECT_EQ(writeValues(path, {1, 2}), 1);
  wholeFileWrite = RealWrite;
  const std::string error = LastErrorText;
  const std::string kept = keptFileNamed(error);
  ASSERT_FALSE(kept.empty()) << error;
  EXPECT_EQ(fs::path(kept).parent_path(), dir.path());
  EXPECT_EQ(error, formatWhole(amatMsgPutWriteKept, path, ENOSPC) +
                       formatWhole(amatMsgPutCopyKept, kept));
  EXPECT_EQ(readFile(path), oldText);
  EXPECT_EQ(readFile(kept), newText);
  fs::remove(kept);
}

}  // namespace

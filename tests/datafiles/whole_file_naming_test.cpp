// Complete new contents of a file written whole are never thrown away where they cannot
// take the name: a failed rename over the run's own file, a file that appears under a
// new file's name and whose own way then fails, an unnamed file that cannot be flushed or
// named, and the straight copy under the name where the file system names the new file
// neither way each keep them in a named private file (or say that no place took them).
// A file the run made through a dangling symbolic link and could not write goes again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "amat_test_support.h"
#include "datafiles/amat_messages.h"
#include "datafiles/amatrix.h"
#include "datafiles/whole_file_calls.h"
#include "whole_file_test_support.h"

namespace {

using namespace wholefiletest;

// A message-table entry with a path, formatted whole however long it is, and an error.
std::string formatPathError(const char* format, const std::string& path, int error) {
  const char* text = std::strerror(error);
  std::string formatted(std::strlen(format) + path.size() + std::strlen(text) + 1, '\0');
  const int n = std::snprintf(formatted.data(), formatted.size(), format, path.c_str(), text);
  formatted.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return formatted;
}

// The place lines of an error for places that all refused with error: beside the name
// (with besideError where it is given: the error that said the name's mount is gone),
// $TMPDIR (the fixture's), /tmp.
std::string placeLines(int error, int besideError = 0) {
  const char* text = std::strerror(error);
  return amattest::format(amatMsgPutNoBackupBeside,
                          std::strerror(besideError != 0 ? besideError : error)) +
         amattest::format(amatMsgPutNoBackupIn, std::getenv("TMPDIR"), text) +
         amattest::format(amatMsgPutNoBackupIn, "/tmp", text);
}

// The lines of an error after a call said with error that the name's mount is gone: the
// place beside the name is listed as refusing the new contents with it, before the line
// that names the copy kept from $TMPDIR on.
std::string goneMountLines(int error) {
  return std::string(amatMsgPutRefusedPlaces) +
         amattest::format(amatMsgPutNoBackupBeside, std::strerror(error));
}

// ---------------------------------------------------------------------------
// Stand-ins (each test sets the ones it needs; the fixture restores them all).

// Renames with these flags fail with renameError (0: done by the system); a rename
// without replacing (RENAME_NOREPLACE) fails with noReplaceError where that is set.
int renameError = 0;
int noReplaceError = 0;
int failingRename(const char* from, const char* to, unsigned flags) {
  const int error = (flags & RENAME_NOREPLACE) != 0 && noReplaceError != 0 ? noReplaceError
                    : (flags & RENAME_NOREPLACE) == 0                      ? renameError
                                                                           : 0;
  if (error != 0) {
    errno = error;
    return -1;
  }
  return renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}

// Every link fails with linkError (0: done by the system).
int linkError = 0;
int failingLink(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) {
  if (linkError != 0) {
    errno = linkError;
    return -1;
  }
  return linkat(fromDirectory, from, toDirectory, to, flags);
}

// Creations of a file without a name (O_TMPFILE) are refused where refuseUnnamed is set,
// as where the file system has none; all others are done.
bool refuseUnnamed = false;
int creating(const char* path, int flags, mode_t mode) {
  if (refuseUnnamed && (flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return open(path, flags, mode);
}

// Each flush is recorded (whether of a directory); the first flushes of files fail with
// fileFlushError (failingFileFlushes of them); beforeFileFlush is done at the first flush
// of a file (then cleared), onFileFlush at every one.
struct FlushSeen {
  bool directory;
  ino_t inode;
};
std::vector<FlushSeen> flushesSeen;
int fileFlushError = 0;
int failingFileFlushes = 0;
std::function<void()> beforeFileFlush;
std::function<void(int)> onFileFlush;
int observedFlush(int fd, bool directory) {
  struct stat status {};
  EXPECT_EQ(fstat(fd, &status), 0);
  flushesSeen.push_back({directory, status.st_ino});
  if (!directory) {
    if (beforeFileFlush) {
      const std::function<void()> act = std::move(beforeFileFlush);
      beforeFileFlush = nullptr;
      act();
    }
    if (onFileFlush) onFileFlush(fd);
    if (failingFileFlushes > 0) {
      failingFileFlushes--;
      errno = fileFlushError;
      return -1;
    }
  }
  return directory ? fsync(fd) : fdatasync(fd);
}

// The closes of the file under closedName (the copy under the name) fail with closeError
// (the descriptor is closed all the same, as close(2) leaves it); nameAtClose records
// that the name still led to it then. Other closes are done.
int closeError = 0;
std::string closedName;
std::vector<bool> nameAtClose;
int failingClose(int fd) {
  struct stat closing {}, named {};
  const bool underName = fstat(fd, &closing) == 0 && lstat(closedName.c_str(), &named) == 0 &&
                         closing.st_dev == named.st_dev && closing.st_ino == named.st_ino;
  const int closed = close(fd);
  if (!underName || closeError == 0) return closed;
  nameAtClose.push_back(true);
  errno = closeError;
  return -1;
}

// The reservation of the growth of a file written in place fails with ENOSPC.
int noRoomReserve(int, int, off_t, off_t) {
  errno = ENOSPC;
  return -1;
}

// Creations are done; that of a private file (".tmp") first writes "another's" into the
// file writtenMeanwhile, as another process writing it while the run gathers its data.
std::string writtenMeanwhile;
int creatingAfterAnotherWrite(const char* path, int flags, mode_t mode) {
  if (std::string(path).ends_with(".tmp")) writeFile(writtenMeanwhile, "another's");
  return open(path, flags, mode);
}

// The reservation of private copies fails with privateReserveError (0: done).
int privateReserveError = 0;
int failingReservePrivate(int fd, int mode, off_t offset, off_t length) {
  if (privateReserveError == 0) return fallocate(fd, mode, offset, length);
  errno = privateReserveError;
  return -1;
}

class WholeFileNaming : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.file("trfinal.txt");
    fresh = dir.file("new.txt");
    ASSERT_EQ(writeValues(path, {7}), 0) << LastErrorText;
    ASSERT_EQ(readFile(path), oldText);
    captureMessages();
    renameError = noReplaceError = linkError = closeError = 0;
    fileFlushError = failingFileFlushes = 0;
    privateReserveError = 0;
    refuseUnnamed = false;
    flushesSeen.clear();
    nameAtClose.clear();
    beforeFileFlush = nullptr;
    onFileFlush = nullptr;
  }
  void TearDown() override {
    currentState().host.messageCallback = nullptr;
  }
  const SavedStandIns saved;
  TemporaryDirectory dir;
  TemporaryDirectory scratch;   // $TMPDIR meanwhile
  TemporaryDirectoryVariable temporaryDirectory{scratch.path()};
  std::string path;             // the run's own file, holding oldText
  std::string fresh;            // a new file's name
};

// ---------------------------------------------------------------------------
// The rename over the run's own file.

// A rename that the directory refuses (a full volume, a volume remounted read-only, a
// permission) keeps the complete, flushed temporary file beside the name, which the
// error names; the file keeps its old contents. A rename that fails with an error that
// says the name's mount is gone (a failing device, a network or FUSE mount that lost its
// server) may have been carried out, which no look there tells: the error says that the
// name may hold its old contents, the new ones or nothing, lists the place beside the
// name with that error and names a copy written again in $TMPDIR; the private file
// beside the name goes. A file system that does not rename at all (ENOSYS, EOPNOTSUPP,
// EINVAL) is written in place, as a directory that refuses the rename is.
TEST_F(WholeFileNaming, FailedRenameKeepsTheNewContentsAndNamesThem) {
  wholeFileRename = failingRename;
  for (const int error : {ENOSPC, EROFS, EACCES, EIO, ENOTCONN}) {
    SCOPED_TRACE(std::strerror(error));
    const bool gone = error == EIO || error == ENOTCONN;
    renameError = error;
    EXPECT_EQ(writeValues(path, {1, 2}), 1);
    const std::string kept = keptFileNamed(LastErrorText);
    ASSERT_FALSE(kept.empty()) << LastErrorText;
    const std::string heading = gone ? formatPathError(amatMsgPutRenameLost, path, error) +
                                           goneMountLines(error)
                                     : formatPathError(amatMsgPutRename, path, error);
    EXPECT_EQ(std::string(LastErrorText), heading + formatWhole(amatMsgPutCopyKept, kept));
    EXPECT_EQ(readFile(path), oldText);
    ASSERT_EQ(privateFiles(dir.path()).size(), gone ? 0u : 1u);
    EXPECT_EQ(fs::path(kept).parent_path(), gone ? scratch.path() : dir.path());
    EXPECT_EQ(readFile(kept), newText);
    fs::remove(kept);
  }
  const ino_t before = statusOf(path).st_ino;
  for (const int error : {ENOSYS, EOPNOTSUPP, EINVAL}) {
    SCOPED_TRACE(std::strerror(error));
    renameError = error;
    captureMessages();
    ASSERT_EQ(writeValues(path, {1, 2}), 0) << LastErrorText;
    EXPECT_EQ(readFile(path), newText);
    EXPECT_EQ(statusOf(path).st_ino, before);
    EXPECT_NE(capturedMessages().find(
                  amattest::format(amatMsgPutInPlace, path.c_str(), std::strerror(error))),
              std::string::npos)
        << capturedMessages();
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"trfinal.txt"});
    writeFile(path, oldText);
  }
}

// ---------------------------------------------------------------------------
// A file that appears under a new file's name.

// The run's own file appears under the name of a new one at its flush, and the process's
// file-size limit then keeps that file's way (the rename of a temporary file) from
// taking the contents: the private file that gathered them stays, complete, and the
// error says the system's reason. For an unnamed file, no private copy fits under the
// limit either: the error lists the places and says that no place kept them.
TEST_F(WholeFileNaming, FileAppearingUnderTheNameKeepsTheNewContentsUntilItsWayCommits) {
  const std::vector<double> values = valuesFrom(1, 3000);   // beyond a stream's buffer
  TemporaryDirectory beside;
  ASSERT_EQ(writeValues(beside.file("x.txt"), values), 0) << LastErrorText;
  const std::string expected = readFile(beside.file("x.txt"));
  for (const bool unnamed : {false, true}) {
    SCOPED_TRACE(unnamed ? "without a name" : "under a private name");
    for (const std::string& name : privateFiles(dir.path())) fs::remove(dir / name);
    fs::remove(fresh);
    const std::string report = dir.file("report");
    std::fflush(stdout);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit {};
      getrlimit(RLIMIT_FSIZE, &limit);
      const struct rlimit saved = limit;
      refuseUnnamed = !unnamed;
      wholeFileCreate = creating;
      wholeFileFlush = observedFlush;
      beforeFileFlush = [&] {
        writeFile(fresh, oldText);
        limit.rlim_cur = 1000;
        setrlimit(RLIMIT_FSIZE, &limit);
      };
      const int code = writeValues(fresh, values);
      setrlimit(RLIMIT_FSIZE, &saved);
      writeFile(report, LastErrorText);
      _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string error = readFile(report);
    fs::remove(report);
    EXPECT_EQ(readFile(fresh), oldText);
    const std::string heading = formatPathError(amatMsgPutName, fresh, EFBIG);
    if (unnamed) {
      EXPECT_EQ(error, heading + amatMsgPutRefusedPlaces + placeLines(EFBIG) + amatMsgPutNotKept);
      EXPECT_EQ(privateFiles(dir.path()), std::vector<std::string>{});
    } else {
      const std::vector<std::string> kept = privateFiles(dir.path());
      ASSERT_EQ(kept.size(), 1u);
      EXPECT_EQ(readFile(dir / kept[0]), expected);
      EXPECT_EQ(error, heading + formatWhole(amatMsgPutCopyKept, dir.file(kept[0])));
    }
  }
}

// ---------------------------------------------------------------------------
// An unnamed file that cannot be flushed or named.

// The private copy of an unnamed file whose flush failed is flushed, and its directory
// after it, as every kept copy is: beside the name, or where the flush failed with an
// error that says the name's mount is gone (a failing device), in $TMPDIR, the place
// beside the name listed with that error. Where no place takes it, the error lists the
// places and says that no place kept the new contents. Nothing is written under the name.
TEST_F(WholeFileNaming, UnnamedFileNotFlushedIsKeptFlushedOrSaidNotKept) {
  wholeFileFlush = observedFlush;
  wholeFileReservePrivate = failingReservePrivate;
  for (const int flushError : {ENOSPC, EIO}) {
    SCOPED_TRACE(std::strerror(flushError));
    const bool gone = flushError == EIO;
    const fs::path copyDirectory = gone ? scratch.path() : dir.path();
    fileFlushError = flushError;
    failingFileFlushes = 1;
    privateReserveError = 0;
    flushesSeen.clear();
    EXPECT_EQ(writeValues(fresh, {1, 2}), 1);
    const std::string kept = keptFileNamed(LastErrorText);
    ASSERT_FALSE(kept.empty()) << LastErrorText;
    EXPECT_EQ(std::string(LastErrorText),
              formatPathError(amatMsgPutFlushNew, fresh, flushError) +
                  (gone ? goneMountLines(flushError) : "") +
                  formatWhole(amatMsgPutCopyKept, kept));
    EXPECT_EQ(fs::path(kept).parent_path(), copyDirectory);
    EXPECT_EQ(readFile(kept), newText);
    EXPECT_FALSE(fs::exists(fresh));
    const ino_t copy = statusOf(kept).st_ino;
    ASSERT_EQ(flushesSeen.size(), 3u);
    EXPECT_FALSE(flushesSeen[1].directory);
    EXPECT_EQ(flushesSeen[1].inode, copy);
    EXPECT_TRUE(flushesSeen[2].directory);
    EXPECT_EQ(flushesSeen[2].inode, statusOf(copyDirectory).st_ino);
    fs::remove(kept);

    privateReserveError = ENOSPC;
    failingFileFlushes = 1;
    EXPECT_EQ(writeValues(fresh, {1, 2}), 1);
    EXPECT_EQ(std::string(LastErrorText),
              formatPathError(amatMsgPutFlushNew, fresh, flushError) + amatMsgPutRefusedPlaces +
                  placeLines(ENOSPC, gone ? flushError : 0) + amatMsgPutNotKept);
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"trfinal.txt"});
    EXPECT_EQ(entries(scratch.path()), std::vector<std::string>{});
  }
}

// Two errors: the flush of the file that gathered the new contents fails (with an error
// that does not say the mount is gone: no room at the flush), and the file then cannot be
// read for a flushed copy (a failing read). The run holds the contents: they are written
// again into the copy, at the place where the read failed (beside the name, which did
// not refuse: no place is listed), flushed and named; the unflushed file goes and the
// name is as it was. So for a new file (gathered without a name or under a private one)
// as for the run's own file.
TEST_F(WholeFileNaming, FileNotFlushedNorReadableForACopyIsKeptFromWhatTheRunHolds) {
  static ino_t unreadable = 0;   // the file whose first flush failed: its reads fail
  wholeFileFlush = observedFlush;
  onFileFlush = [](int fd) {
    struct stat status {};
    if (unreadable == 0 && fstat(fd, &status) == 0) unreadable = status.st_ino;
  };
  wholeFileRead = [](int fd, void* data, size_t size, off_t offset) -> ssize_t {
    struct stat status {};
    if (fstat(fd, &status) == 0 && status.st_ino == unreadable) {
      errno = EIO;
      return -1;
    }
    return pread(fd, data, size, offset);
  };
  wholeFileCreate = creating;
  const struct {
    const char* what;
    bool own;            // the run's own file, else a new one
    bool unnamed;        // gathered without a name
    const char* heading;
  } cases[] = {
      {"the run's own file", true, false, amatMsgPutFlushOld},
      {"a new file without a name", false, true, amatMsgPutFlushNew},
      {"a new file under a private name", false, false, amatMsgPutFlushNew},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    unreadable = 0;
    fileFlushError = ENOSPC;
    failingFileFlushes = 1;
    refuseUnnamed = !c.unnamed;
    const std::string& name = c.own ? path : fresh;
    EXPECT_EQ(writeValues(name, {1, 2}), 1);
    EXPECT_NE(unreadable, 0u);
    const std::string kept = keptFileNamed(LastErrorText);
    ASSERT_FALSE(kept.empty()) << LastErrorText;
    EXPECT_EQ(std::string(LastErrorText),
              formatPathError(c.heading, name, ENOSPC) + formatWhole(amatMsgPutCopyKept, kept));
    EXPECT_EQ(fs::path(kept).parent_path(), dir.path());
    EXPECT_EQ(readFile(kept), newText);
    EXPECT_EQ(entries(dir.path()),
              (std::vector<std::string>{fs::path(kept).filename().string(), "trfinal.txt"}));
    EXPECT_EQ(readFile(path), oldText);
    fs::remove(kept);
  }
}

// ---------------------------------------------------------------------------
// The naming of a new file and the straight copy under the name.

// Any refusal of the link or of the rename without replacing but a name taken leads to
// the straight copy under the name (rclone answers a link with EIO): the new file is
// written and no private file is left.
TEST_F(WholeFileNaming, AnyRefusalOfTheNamingButATakenNameLeadsToTheCopy) {
  const struct {
    bool unnamed;
    int noReplace;   // the rename without replacing answers this (0: done)
    int link;        // every link answers this
  } cases[] = {
      {true, 0, EIO},         {true, 0, ENOTCONN},      {true, 0, EACCES},
      {false, EIO, EIO},      {false, ENOTCONN, 0},     {false, EINVAL, EIO},
      {false, ENOSYS, ENOTCONN},
  };
  wholeFileCreate = creating;
  wholeFileRename = failingRename;
  wholeFileLink = failingLink;
  const mode_t mask = umask(027);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.unnamed ? "unnamed" : "private") + ", rename " +
                 std::strerror(c.noReplace) + ", link " + std::strerror(c.link));
    refuseUnnamed = !c.unnamed;
    noReplaceError = c.noReplace;
    linkError = c.link;
    fs::remove(fresh);
    ASSERT_EQ(writeValues(fresh, {1, 2}), 0) << LastErrorText;
    EXPECT_EQ(readFile(fresh), newText);
    EXPECT_EQ(statusOf(fresh).st_mode & 07777, 0640u);
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"new.txt", "trfinal.txt"}));
    EXPECT_EQ(entries(scratch.path()), std::vector<std::string>{});
  }
  umask(mask);
}

// The copy under the name is closed, and a failed close (a file system that stores the
// file at its close, here without room for it: an error that does not say the mount is
// gone) is a failed write: the name goes again only after its close (it still led to the
// copy then), and
// the complete private file (the one that gathered the contents, or a copy of an unnamed
// one made before the copy) stays and is named.
TEST_F(WholeFileNaming, FailedCloseOfTheCopyUnderTheNameKeepsThePrivateFile) {
  wholeFileCreate = creating;
  wholeFileLink = failingLink;
  wholeFileRename = failingRename;
  wholeFileClose = failingClose;
  linkError = EIO;
  noReplaceError = EIO;
  closeError = ENOSPC;
  closedName = fresh;
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "without a name" : "under a private name");
    refuseUnnamed = !unnamed;
    nameAtClose.clear();
    EXPECT_EQ(writeValues(fresh, {1, 2}), 1);
    EXPECT_EQ(nameAtClose, std::vector<bool>{true});
    EXPECT_FALSE(fs::exists(fresh));
    const std::string kept = keptFileNamed(LastErrorText);
    EXPECT_EQ(std::string(LastErrorText), formatPathError(amatMsgPutName, fresh, ENOSPC) +
                                              formatWhole(amatMsgPutCopyKept, kept));
    EXPECT_EQ(fs::path(kept).parent_path(), dir.path());
    EXPECT_EQ(readFile(kept), newText);
    fs::remove(kept);
  }
}

// A mount that loses its server (an object store, which names a new file neither way)
// during the copy under the name, at its write or at its close; from then on the look at
// the name, or its removal, fails too. The run cannot tell what the name holds (a look
// that finds it free may come from a cache): the error says that it may hold a part of
// the new contents, or all of them, instead of "nothing was written under it", lists the
// place beside the name with the lost server's error, names a copy written again in
// $TMPDIR that keeps them complete (the private file beside the name goes) and, where
// the removal failed, the name as a file that could not be removed.
TEST_F(WholeFileNaming, CopyUnderTheNameOnAMountThatLostItsServerMayHoldPartOfThem) {
  static struct {
    std::string name;   // the copy under it loses the server
    bool atClose;       // at its close, else at its first write
    bool lookFails;     // then every look at the name fails, else every removal of it
    bool lost;
  } server;
  wholeFileCreate = creating;
  wholeFileLink = failingLink;
  wholeFileRename = failingRename;
  linkError = EIO;
  noReplaceError = EIO;
  wholeFileWriteInPlace = [](int fd, const void* data, size_t size, off_t offset) -> ssize_t {
    if (!server.atClose && pathOfDescriptor(fd) == server.name) server.lost = true;
    if (server.lost) {
      errno = ENOTCONN;
      return -1;
    }
    return pwrite(fd, data, size, offset);
  };
  wholeFileClose = [](int fd) {
    const bool losing = server.atClose && pathOfDescriptor(fd) == server.name;
    const int closed = close(fd);
    if (!losing) return closed;
    server.lost = true;
    errno = ENOTCONN;
    return -1;
  };
  wholeFileLookUp = [](const char* name, struct stat* status) {
    if (server.lost && server.lookFails && name == server.name) {
      errno = ENOTCONN;
      return -1;
    }
    return lstat(name, status);
  };
  wholeFileRemove = [](const char* name) {
    if (server.lost && !server.lookFails && name == server.name) {
      errno = ENOTCONN;
      return -1;
    }
    return unlink(name);
  };
  for (const bool unnamed : {true, false}) {
    for (const bool atClose : {false, true}) {
      for (const bool lookFails : {true, false}) {
        SCOPED_TRACE(std::string(unnamed ? "without a name" : "under a private name") +
                     (atClose ? ", lost at the close" : ", lost at the write") +
                     (lookFails ? ", no look" : ", no removal"));
        server = {fresh, atClose, lookFails, false};
        refuseUnnamed = !unnamed;
        EXPECT_EQ(writeValues(fresh, {1, 2}), 1);
        EXPECT_TRUE(server.lost);
        const std::string kept = keptFileNamed(LastErrorText);
        ASSERT_FALSE(kept.empty()) << LastErrorText;
        std::string expected = formatPathError(amatMsgPutNameCopy, fresh, ENOTCONN) +
                               goneMountLines(ENOTCONN) + formatWhole(amatMsgPutCopyKept, kept);
        if (!lookFails) expected += formatPathError(amatMsgPutLeft, fresh, ENOTCONN);
        EXPECT_EQ(std::string(LastErrorText), expected);
        EXPECT_EQ(fs::path(kept).parent_path(), scratch.path());
        EXPECT_EQ(privateFiles(dir.path()), std::vector<std::string>{});
        EXPECT_EQ(readFile(kept), newText);
        EXPECT_EQ(readFile(fresh), atClose ? newText : "");
        fs::remove(kept);
        fs::remove(fresh);
      }
    }
  }
}

// An unnamed file on a mount that names it neither way: the private copy kept during the
// copy under the name fails its flush beside the name and is kept in $TMPDIR, and the
// exclusive creation of the name fails with an error after which it may have been carried
// out (EIO), so that the name may hold an empty file. The error says so and lists the
// place beside the name as refusing the new contents before it names the copy in
// $TMPDIR; nothing is left beside the name.
TEST_F(WholeFileNaming, PlaceThatRefusedTheCopyKeptDuringTheNamingIsListed) {
  static std::string refusingDirectory, name;
  refusingDirectory = dir.path().string();
  name = fresh;
  wholeFileLink = failingLink;
  linkError = EIO;
  wholeFileFlush = [](int fd, bool directory) {
    const std::string file = pathOfDescriptor(fd);
    if (!directory && isKept(file) && fs::path(file).parent_path() == refusingDirectory) {
      errno = EIO;
      return -1;
    }
    return directory ? fsync(fd) : fdatasync(fd);
  };
  wholeFileCreate = [](const char* path, int flags, mode_t mode) {
    if (path == name) {
      errno = EIO;
      return -1;
    }
    return open(path, flags, mode);
  };
  EXPECT_EQ(writeValues(fresh, {1, 2}), 1);
  const std::string kept = keptFileNamed(LastErrorText);
  ASSERT_FALSE(kept.empty()) << LastErrorText;
  EXPECT_EQ(fs::path(kept).parent_path(), scratch.path());
  EXPECT_EQ(std::string(LastErrorText),
            formatPathError(amatMsgPutNameLost, fresh, EIO) + amatMsgPutRefusedPlaces +
                amattest::format(amatMsgPutNoBackupBeside, std::strerror(EIO)) +
                formatWhole(amatMsgPutCopyKept, kept));
  EXPECT_EQ(readFile(kept), newText);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"trfinal.txt"});
  fs::remove(kept);
}

// A run killed during the copy under the name (here at its flush) leaves a complete
// private file beside the name: the one that gathered the contents, or for an unnamed
// file the copy made before, flushed.
TEST_F(WholeFileNaming, KillDuringTheCopyUnderTheNameLeavesTheCompleteContents) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "without a name" : "under a private name");
    for (const std::string& name : privateFiles(dir.path())) fs::remove(dir / name);
    fs::remove(fresh);
    std::fflush(stdout);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      refuseUnnamed = !unnamed;
      wholeFileCreate = creating;
      wholeFileLink = failingLink;
      wholeFileRename = failingRename;
      wholeFileFlush = observedFlush;
      linkError = EPERM;
      noReplaceError = EINVAL;
      onFileFlush = [&](int fd) {
        struct stat flushed {}, named {};
        if (fstat(fd, &flushed) == 0 && stat(fresh.c_str(), &named) == 0 &&
            flushed.st_ino == named.st_ino)
          raise(SIGKILL);
      };
      writeValues(fresh, {1, 2});
      _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
    const std::vector<std::string> kept = privateFiles(dir.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(readFile(dir / kept[0]), newText);
  }
}

// ---------------------------------------------------------------------------
// A dangling symbolic link under the name.

// The file that a dangling link under the name leads to is made by the open (as a plain
// open makes it); where the new contents do not reach it (no room on its volume), it is
// removed again while still empty and the run's own, the link dangles as before, and
// the error says that nothing was written, not that it keeps old contents; so too where
// the write itself fails. Where it is no longer empty, it is left and named.
TEST_F(WholeFileNaming, FileMadeThroughADanglingLinkGoesAgainWhereItIsNotWritten) {
  fs::create_directory(dir / "sub");
  fs::remove(path);
  fs::create_symlink("sub/target.txt", path);
  const std::string target = dir.file("sub/target.txt");
  wholeFileReserve = noRoomReserve;
  EXPECT_EQ(writeValues(path, {1, 2}), 1);
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(fs::is_symlink(path));
  std::string kept = keptFileNamed(LastErrorText);
  EXPECT_EQ(std::string(LastErrorText), formatPathError(amatMsgPutNoRoomMade, path, ENOSPC) +
                                            formatWhole(amatMsgPutCopyKept, kept));
  EXPECT_EQ(readFile(kept), newText);
  fs::remove(kept);

  EXPECT_EQ(writeThenFail(path), 1);
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(fs::is_symlink(path));
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"sub", "trfinal.txt"}));

  writtenMeanwhile = target;
  wholeFileCreate = creatingAfterAnotherWrite;
  EXPECT_EQ(writeValues(path, {1, 2}), 1);
  EXPECT_EQ(readFile(target), "another's");
  kept = keptFileNamed(LastErrorText);
  EXPECT_EQ(std::string(LastErrorText), formatPathError(amatMsgPutNoRoomMade, path, ENOSPC) +
                                            formatWhole(amatMsgPutCopyKept, kept) +
                                            formatWhole(amatMsgPutMadeLeft, target));
}

}  // namespace

// Matrix files written whole. A file is reached as a plain open reaches it (the kernel
// follows links under its protections and gives a new file its directory's default ACL);
// the run's own file under one name is replaced by a rename once the new file is
// complete and flushed, so a failure (or a kill) while writing leaves the old file as it
// was and no temporary file behind; a new file takes its name only once complete (from a
// file without a name or a private one, never over a file that appeared meanwhile); a
// device or a pipe is written straight. Any other file (a link, other names, another's
// owner, extended attributes a new file would not carry the same, a directory that takes
// no new file or refuses the rename) is written in place, keeping its inode, owner and
// ACL: the
// complete new contents are gathered first, the growth reserved, the old contents backed
// up and the warning before every copy names both; a failed copy writes the old contents
// back, and where that fails too the backup and the new contents are kept and named.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "amat_test_support.h"
#include "datafiles/amat_messages.h"
#include "datafiles/amatrix.h"
#include "datafiles/whole_file.h"
#include "datafiles/whole_file_calls.h"
#include "whole_file_test_support.h"
#include "datafiles/whole_file_temporary.h"

namespace {

using namespace wholefiletest;

// The paths of the files in the directories given (not below them).
std::set<std::string> filesIn(const std::vector<fs::path>& dirs) {
  std::set<std::string> files;
  for (const fs::path& d : dirs)
    for (const auto& e : fs::directory_iterator(d)) files.insert(e.path().string());
  return files;
}

// The in-place warning as printed for path and the refusal error.
std::string inPlaceWarning(const std::string& path, int error) {
  return amattest::format(amatMsgPutInPlace, path.c_str(), std::strerror(error));
}

// The error of a file for whose old contents no place took a backup: each place tried
// ("" for beside it) with its refusal.
std::string noBackupMessage(const std::string& path,
                            const std::vector<std::pair<std::string, int>>& places) {
  std::string text = formatWhole(amatMsgPutNoBackup, path);
  for (const auto& [directory, error] : places)
    text += directory.empty()
                ? amattest::format(amatMsgPutNoBackupBeside, std::strerror(error))
                : amattest::format(amatMsgPutNoBackupIn, directory.c_str(), std::strerror(error));
  return text;
}

// The file is in the directory for temporary files ($TMPDIR, set by the fixture).
bool inTemporaryDirectory(const std::string& path) {
  const char* directory = std::getenv("TMPDIR");
  return directory != nullptr && fs::path(path).parent_path() == fs::path(directory);
}


class WholeFileWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.file("trfinal.txt");
    ASSERT_EQ(writeValues(path, {7}), 0) << LastErrorText;
    ASSERT_EQ(readFile(path), oldText);
    captureMessages();
  }
  void TearDown() override {
    currentState().host.messageCallback = nullptr;
  }
  const SavedStandIns saved;
  TemporaryDirectory dir;
  TemporaryDirectory scratch;   // $TMPDIR meanwhile: backups whose directory takes none
  TemporaryDirectoryVariable temporaryDirectory{scratch.path()};
  std::string path;
};


// The rename of the next writes fails with this error (0: the rename is done).
int injectedRenameError = 0;
int refusingRename(const char* from, const char* to, unsigned flags) {
  if (injectedRenameError == 0) return renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
  errno = injectedRenameError;
  return -1;
}

// The file's access control list as the kernel keeps it ("" for none).
std::string aclOf(const std::string& file) {
  std::string value(4096, '\0');
  const ssize_t n = getxattr(file.c_str(), "system.posix_acl_access", value.data(), value.size());
  value.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return value;
}

// Why ACLs cannot be set on files in dir ("" where they can).
std::string aclRefusal(const TemporaryDirectory& dir) {
  const ProgramResult probe =
      runCommand("command -v setfacl >/dev/null || { echo 'no setfacl'; exit 1; }\n"
                 ": > probe && setfacl -m u:1234:rw probe 2>&1; code=$?; rm -f probe; exit $code",
                 dir);
  if (probe.exitCode == 0) return "";
  return probe.out.empty() ? "setfacl failed" : probe.out;
}

// ---------------------------------------------------------------------------
// Stand-ins of the creation of private files, the reservation and the writes into the
// target that follow a script and record what they saw.

struct Script {
  int createError = 0;              // creations beside the target (not in $TMPDIR or
                                    // /tmp) fail with this
  int backupError = 0;              // creations of backups fail with this, anywhere
  int backupErrorBeside = 0;        // creations of backups beside the target fail so
  int backupErrorInTmp = 0;         // creations of backups in /tmp fail so
  std::string replaceBy;            // the reservation first renames this file over the
                                    // target's name
  off_t failFrom = -1;              // writes at or past this offset fail with ENOSPC, as
                                    // writes into holes on a full volume do (-1: none)
  bool truncateTemporary = false;   // the reservation empties the temporary file first,
                                    // so that the copy's first read of it fails
  int reserveInterruptions = 0;     // the reservation answers EINTR this often first
  int reserveError = 0;             // then fails with this (0: fallocate decides)
  bool allocateBeforeFailing = false;  // a failing reservation first allocates the room,
                                       // as ext4 leaves it when it runs out part way
  bool refuseAllocated = false;     // a reservation of a range the file has already
                                    // allocated fails with ENOSPC, as on xfs where less is
                                    // free than the range's length
  off_t oldSize = 0;                // the target's size before the copy
  off_t roomBeyondEnd = -1;         // bytes that fit beyond the old end (-1: any number)
  size_t writeSize = 0;             // bytes a write takes at most (0: all it is given)
  int failingWrite = 0;             // this write (1 for the first) fails with writeError
  bool failLaterWrites = false;     // and so do all after it (the writing back too)
  int writeError = EIO;             // the error of those writes
  std::string target;               // the file written
  std::string newContents;          // what it is to hold
  // Recorded:
  int creations = 0;
  std::vector<std::string> created; // the paths of all creations tried
  std::string temporary;            // the path of the last temporary file tried
  std::string backup;               // the path of the last backup tried
  int createFlags = 0;
  mode_t createMode = 0;
  int reservations = 0;
  off_t reservedFrom = -1;          // the offset of the last reservation
  bool allocated = false;           // the failing reservation did allocate the room
  int writes = 0;
  bool tailBeforeHead = false;      // at the first write below the old end, the new
                                    // contents beyond it were in place
  bool headWritten = false;
  std::string targetAtFirstWrite;   // the target's bytes at the first write
  std::string backupAtFirstWrite;   // the backup's bytes then ("" where there is none)
};
Script script;

int scriptedCreate(const char* path, int flags, mode_t mode) {
  script.creations++;
  script.created.push_back(path);
  // A file without a name (O_TMPFILE) is made in the directory path names, beside the
  // target: it is no private file that a test could read back by its path.
  const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
  if (!unnamed) (isBackup(path) ? script.backup : script.temporary) = path;
  script.createFlags = flags;
  script.createMode = mode;
  const bool inTmp = !unnamed && fs::path(path).parent_path() == fs::path("/tmp");
  const bool beside = unnamed || (!inTmp && !inTemporaryDirectory(path));
  int error = isBackup(path) ? script.backupError : 0;
  if (error == 0 && isBackup(path))
    error = beside ? script.backupErrorBeside : inTmp ? script.backupErrorInTmp : 0;
  if (error == 0 && beside) error = script.createError;
  if (error != 0) {
    errno = error;
    return -1;
  }
  return open(path, flags, mode);
}

int scriptedReserve(int fd, int mode, off_t offset, off_t length) {
  script.reservations++;
  script.reservedFrom = offset;
  if (!script.replaceBy.empty() &&
      std::rename(script.replaceBy.c_str(), script.target.c_str()) != 0)
    ADD_FAILURE() << "cannot rename " << script.replaceBy;
  if (script.truncateTemporary && truncate(script.temporary.c_str(), 0) != 0)
    ADD_FAILURE() << "cannot empty " << script.temporary;
  if (script.reserveInterruptions > 0) {
    script.reserveInterruptions--;
    errno = EINTR;
    return -1;
  }
  struct stat status {};
  if (script.refuseAllocated && fstat(fd, &status) == 0 &&
      offset < status.st_size) {
    errno = ENOSPC;
    return -1;
  }
  if (script.reserveError == 0) return fallocate(fd, mode, offset, length);
  if (script.allocateBeforeFailing) script.allocated = fallocate(fd, mode, offset, length) == 0;
  errno = script.reserveError;
  return -1;
}

ssize_t scriptedWrite(int fd, const void* data, size_t size, off_t offset) {
  if (script.writeSize > 0) size = std::min(size, script.writeSize);
  if (script.writes++ == 0) {
    script.targetAtFirstWrite = readFile(script.target);
    if (!script.backup.empty()) script.backupAtFirstWrite = readFile(script.backup);
  }
  if (script.writes == script.failingWrite ||
      (script.failLaterWrites && script.failingWrite > 0 && script.writes > script.failingWrite)) {
    errno = script.writeError;
    return -1;
  }
  if (offset < script.oldSize && !script.headWritten) {
    script.headWritten = true;
    const std::string now = readFile(script.target);
    const size_t end = static_cast<size_t>(script.oldSize);
    script.tailBeforeHead = script.newContents.size() > end && now.size() > end &&
                            now.substr(end) == script.newContents.substr(end);
  }
  if (script.failFrom >= 0) {
    if (offset >= script.failFrom) {
      errno = ENOSPC;
      return -1;
    }
    size = std::min<size_t>(size, static_cast<size_t>(script.failFrom - offset));
  }
  if (script.roomBeyondEnd >= 0) {
    const off_t limit = script.oldSize + script.roomBeyondEnd;
    if (offset >= limit) {
      errno = ENOSPC;
      return -1;
    }
    size = std::min<size_t>(size, static_cast<size_t>(limit - offset));
  }
  return pwrite(fd, data, size, offset);
}

// Stand-ins of the reservation and the filling of private files (backups, kept new
// contents): each fails with the error given for the place of the file created last
// (0: done), as a full volume or a copy-on-write one without room answers.
struct PrivateFailures {
  int reserve[3] = {};   // beside the target, in $TMPDIR, in /tmp
  int fill[3] = {};
};
PrivateFailures privateFailures;

int placeOfLastCreated() {
  const std::string& file = script.created.empty() ? std::string() : script.created.back();
  if (fs::path(file).parent_path() == fs::path("/tmp")) return 2;
  return inTemporaryDirectory(file) ? 1 : 0;
}

int scriptedReservePrivate(int fd, int mode, off_t offset, off_t length) {
  const int error = privateFailures.reserve[placeOfLastCreated()];
  if (error == 0) return fallocate(fd, mode, offset, length);
  errno = error;
  return -1;
}

ssize_t scriptedFillPrivate(int fd, const void* data, size_t size, off_t offset) {
  const int error = privateFailures.fill[placeOfLastCreated()];
  if (error == 0) return pwrite(fd, data, size, offset);
  errno = error;
  return -1;
}

// The matrix file of values as written beside by the rename.
std::string contentsOf(const std::vector<double>& values) {
  TemporaryDirectory beside;
  EXPECT_EQ(writeValues(beside.file("x.txt"), values), 0) << LastErrorText;
  return readFile(beside.file("x.txt"));
}

// ---------------------------------------------------------------------------
// The new contents arrive in a new file (another inode): the old file was never
// opened for writing, so there was no moment at which it was empty or partial.
TEST_F(WholeFileWrite, NewFileReplacesTheOldByRename) {
  const ino_t before = statusOf(path).st_ino;
  ASSERT_EQ(writeValues(path, {1, 2}), 0) << LastErrorText;
  EXPECT_EQ(readFile(path), newText);
  EXPECT_NE(statusOf(path).st_ino, before);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"trfinal.txt"});
}

// A matrix that cannot be written after others were: the message names the file as
// always, the old file keeps its bytes and the temporary file is gone.
TEST_F(WholeFileWrite, FailureAfterPartOfTheDataKeepsTheOldFile) {
  EXPECT_EQ(writeThenFail(path), 1);
  EXPECT_EQ(std::string(LastErrorText), amattest::format(amatMsgPutVoid, "v", 1L, 1L, path.c_str()));
  EXPECT_EQ(readFile(path), oldText);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"trfinal.txt"});
}

// A write that the system refuses (the file-size limit, as a full disk would) while
// the data reach the file: in a child process, whose limit does not touch the tests.
// The limit holds for every place that could keep the new contents, and the error says
// so.
TEST_F(WholeFileWrite, WriteErrorKeepsTheOldFile) {
  std::fflush(stdout);
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
    limit.rlim_cur = 4096;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
    std::vector<double> values(20000, 0.25);
    if (writeValues(path, values) != 1) _exit(4);
    const std::string expected =
        amattest::format(amatMsgPutWriteKept, path.c_str(), "File too large") +
        amatMsgPutRefusedPlaces + amattest::format(amatMsgPutNoBackupBeside, "File too large") +
        amattest::format(amatMsgPutNoBackupIn, scratch.path().c_str(), "File too large") +
        amattest::format(amatMsgPutNoBackupIn, "/tmp", "File too large") + amatMsgPutNotKept;
    _exit(expected == LastErrorText ? 0 : 5);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(readFile(path), oldText);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"trfinal.txt"});
}

// The replaced file keeps the old one's permissions and owner; a new file gets the
// permissions of any new file (0666 less the umask).
TEST_F(WholeFileWrite, PermissionsAndOwnerOfTheOldFileStay) {
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(path.c_str(), 1234, 2345), 0);
  }
  ASSERT_EQ(writeValues(path, {1, 2}), 0) << LastErrorText;
  const struct stat replaced = statusOf(path);
  EXPECT_EQ(replaced.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(replaced.st_uid, 1234u);
    EXPECT_EQ(replaced.st_gid, 2345u);
  }

  const mode_t mask = umask(022);
  const std::string fresh = dir.file("new.txt");
  ASSERT_EQ(writeValues(fresh, {1, 2}), 0) << LastErrorText;
  umask(mask);
  EXPECT_EQ(statusOf(fresh).st_mode & 07777, 0644u);
  EXPECT_EQ(readFile(fresh), newText);
}

// Through a symbolic link, also one into another directory, the file it leads to is
// written in place as a plain open writes it: it keeps its inode and gets the new
// contents, the link stays, and the temporary file and the backup are made beside the
// link, none in the directory of the file. A dangling link is followed as an open
// follows it, creating the file it names.
TEST_F(WholeFileWrite, SymbolicLinkIsWrittenThroughKeepingItsFile) {
  wholeFileCreate = scriptedCreate;
  script = Script{};
  fs::create_directory(dir / "kept");
  const std::string real = dir.file("kept/state.txt");
  ASSERT_EQ(writeValues(real, {7}), 0);
  const ino_t before = statusOf(real).st_ino;
  for (const std::string& target : {std::string("kept/state.txt"), real}) {
    SCOPED_TRACE(target);
    fs::remove(dir / "link.txt");
    fs::create_symlink(target, dir / "link.txt");
    writeFile(real, oldText);
    ASSERT_EQ(writeValues(dir.file("link.txt"), {1, 2}), 0) << LastErrorText;
    EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
    EXPECT_EQ(readFile(real), newText);
    EXPECT_EQ(statusOf(real).st_ino, before);
    EXPECT_EQ(entries(dir / "kept"), std::vector<std::string>{"state.txt"});
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"kept", "link.txt", "trfinal.txt"}));
    EXPECT_FALSE(script.created.empty());
    for (const std::string& created : script.created)
      EXPECT_EQ(fs::path(created).parent_path(), dir.path()) << created;
  }
  EXPECT_NE(capturedMessages().find(
                amattest::format(amatMsgPutInPlaceSymbolic, dir.file("link.txt").c_str())),
            std::string::npos)
      << capturedMessages();

  fs::create_symlink("kept/missing.txt", dir / "dangling.txt");
  ASSERT_EQ(writeValues(dir.file("dangling.txt"), {1, 2}), 0) << LastErrorText;
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.txt"));
  EXPECT_EQ(readFile(dir / "kept/missing.txt"), newText);
}

// A link another user planted in a sticky world-writable directory is not followed by
// this run where the kernel protects such links (fs.protected_symlinks): the write is
// refused as `> link` is (the new contents are kept elsewhere and named), and the file
// the link leads to keeps its contents.
TEST_F(WholeFileWrite, LinkPlantedInAStickyDirectoryIsRefusedAsTheKernelRefusesIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  if (readFile("/proc/sys/fs/protected_symlinks").substr(0, 1) != "1")
    GTEST_SKIP() << "fs.protected_symlinks is off on this system";
  const std::string shared = dir.file("shared");
  fs::create_directory(shared);
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  const std::string planted = shared + "/trinver.txt";
  const int code = exitCodeAsNobody([&] { return symlink(path.c_str(), planted.c_str()) == 0 ? 0 : 1; });
  if (code == 99) GTEST_SKIP() << "cannot act as the user nobody";
  ASSERT_EQ(code, 0);
  EXPECT_EQ(writeValues(planted, {1, 2}), 1);
  // The open's reason comes first; the name is a link this process may not follow, so
  // the error says that nothing was written under it.
  EXPECT_TRUE(std::string(LastErrorText)
                  .starts_with(amattest::format(amatMsgPutOpenKeptNew, planted.c_str(),
                                                std::strerror(EACCES))))
      << LastErrorText;
  EXPECT_NE(std::string(LastErrorText).find("The complete new contents are kept in file"),
            std::string::npos)
      << LastErrorText;
  EXPECT_EQ(readFile(path), oldText);
}

// A new file gets the mode and ACL that any new file gets in its directory: under a
// default ACL the same as a file `touch` makes there, not 0666 less the umask.
TEST_F(WholeFileWrite, NewFileGetsTheModeAndAclOfItsDirectory) {
  const std::string refusal = aclRefusal(dir);
  if (!refusal.empty()) GTEST_SKIP() << "ACLs cannot be set here: " << refusal;
  fs::create_directory(dir / "shared");
  ASSERT_EQ(runCommand("setfacl -d -m u::rw,g::r,o::---,m::rw shared && touch shared/touched", dir)
                .exitCode,
            0);
  const mode_t mask = umask(022);
  const std::string fresh = dir.file("shared/new.txt");
  const int code = writeValues(fresh, {1, 2});
  umask(mask);
  ASSERT_EQ(code, 0) << LastErrorText;
  const std::string touched = dir.file("shared/touched");
  EXPECT_EQ(statusOf(fresh).st_mode & 07777, statusOf(touched).st_mode & 07777);
  EXPECT_EQ(statusOf(fresh).st_mode & 07777, 0660u);
  EXPECT_EQ(aclOf(fresh), aclOf(touched));
  EXPECT_EQ(readFile(fresh), newText);
  EXPECT_EQ(entries(dir / "shared"), (std::vector<std::string>{"new.txt", "touched"}));
}

// A file with an ACL keeps it, and its inode: it is written in place, after a warning.
TEST_F(WholeFileWrite, FileWithAnAclKeepsIt) {
  const std::string refusal = aclRefusal(dir);
  if (!refusal.empty()) GTEST_SKIP() << "ACLs cannot be set here: " << refusal;
  ASSERT_EQ(runCommand("setfacl -m u:1234:rw,g:2345:r trfinal.txt", dir).exitCode, 0);
  const std::string acl = aclOf(path);
  ASSERT_NE(acl, "");
  const struct stat before = statusOf(path);
  ASSERT_EQ(writeValues(path, {1, 2}), 0) << LastErrorText;
  EXPECT_EQ(readFile(path), newText);
  EXPECT_EQ(aclOf(path), acl);
  EXPECT_EQ(statusOf(path).st_ino, before.st_ino);
  EXPECT_EQ(statusOf(path).st_mode, before.st_mode);
  EXPECT_NE(capturedMessages().find(amattest::format(amatMsgPutInPlaceAttributes, path.c_str(),
                                                     "an access control list")),
            std::string::npos)
      << capturedMessages();
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"trfinal.txt"});
}
// A pipe (like a device) is written, not replaced: it is still a pipe afterwards and
// its reader gets the file.
TEST_F(WholeFileWrite, PipeIsWrittenInPlace) {
  const std::string pipe = dir.file("pipe");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // Open for reading and writing: the writer's open then finds a reader and does not wait.
  const int reader = open(pipe.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(writeValues(pipe, {1, 2}), 0) << LastErrorText;
  EXPECT_TRUE(S_ISFIFO(statusOf(pipe).st_mode));
  std::string received(1000, '\0');
  const ssize_t n = read(reader, received.data(), received.size());
  close(reader);
  ASSERT_GT(n, 0);
  received.resize(static_cast<size_t>(n));
  EXPECT_EQ(received, newText);
}

// Refused targets give the open's reason and are left as they were (the new contents
// are kept elsewhere, named by the error: amat_kept_test). Another user who plants files
// under the names a process's temporary file would get if they could be foreseen
// (".NAME.PID.0.tmp" to ".NAME.PID.99.tmp") keeps no write from succeeding, and the
// planted files are left alone.
TEST_F(WholeFileWrite, RefusedTargetsAndTakenTemporaryNames) {
  const std::string directory = dir.file("adir");
  fs::create_directory(directory);
  EXPECT_EQ(writeValues(directory, {1}), 1);
  EXPECT_TRUE(std::string(LastErrorText)
                  .starts_with(amattest::format(amatMsgPutOpenKeptNew, directory.c_str(),
                                                "Is a directory")))
      << LastErrorText;
  const std::string missing = dir.file("nodir/x.txt");
  EXPECT_EQ(writeValues(missing, {1}), 1);
  EXPECT_TRUE(std::string(LastErrorText)
                  .starts_with(amattest::format(amatMsgPutOpenKeptNew, missing.c_str(),
                                                "No such file or directory")))
      << LastErrorText;
  for (const std::string& kept : filesIn({dir.path(), scratch.path()}))
    if (kept.ends_with(".tmp")) fs::remove(kept);
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"adir", "trfinal.txt"}));
  EXPECT_TRUE(fs::is_empty(directory));

  std::vector<std::string> planted;
  for (int n = 0; n < 100; n++) {
    planted.push_back(dir.file(".trfinal.txt." + std::to_string(getpid()) + "." +
                               std::to_string(n) + ".tmp"));
    writeFile(planted.back(), "user's own");
  }
  ASSERT_EQ(writeValues(path, {1, 2}), 0) << LastErrorText;
  EXPECT_EQ(readFile(path), newText);
  for (const std::string& name : planted) EXPECT_EQ(readFile(name), "user's own");
  EXPECT_EQ(entries(dir.path()).size(), 102u);
}

// The helper on its own: a discarded file leaves the target untouched, a committed one
// replaces it.
TEST_F(WholeFileWrite, DiscardLeavesTheTargetCommitReplacesIt) {
  WholeFile whole;
  ASSERT_EQ(wholeFileOpen(path.c_str(), 0, &whole), WholeFileOpen::opened);
  std::fputs("partial", whole.stream);
  std::fflush(whole.stream);
  EXPECT_EQ(readFile(path), oldText);  // the new data are elsewhere while being written
  EXPECT_EQ(entries(dir.path()).size(), 2u);
  wholeFileDiscard(&whole);
  EXPECT_EQ(readFile(path), oldText);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"trfinal.txt"});

  ASSERT_EQ(wholeFileOpen(path.c_str(), 1, &whole), WholeFileOpen::opened);
  std::fputs("whole", whole.stream);
  EXPECT_EQ(readFile(path), oldText);
  ASSERT_EQ(wholeFileCommit(&whole), WholeFileCommit::committed);
  EXPECT_EQ(readFile(path), "whole");
  EXPECT_EQ(whole.stream, nullptr);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"trfinal.txt"});
}

// A file with a second name is written in place: both names see the new contents, the
// inode stays, and the warning says why.
TEST_F(WholeFileWrite, HardLinkedFileIsWrittenInPlace) {
  const std::string other = dir.file("kept.txt");
  ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
  const ino_t before = statusOf(path).st_ino;
  ASSERT_EQ(writeValues(path, {1, 2}), 0) << LastErrorText;
  EXPECT_EQ(readFile(path), newText);
  EXPECT_EQ(readFile(other), newText);
  EXPECT_EQ(statusOf(path).st_ino, before);
  EXPECT_EQ(statusOf(path).st_nlink, 2u);
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"kept.txt", "trfinal.txt"}));
  EXPECT_EQ(inPlaceWarnings(), 1);
  EXPECT_NE(capturedMessages().find(amattest::format(amatMsgPutInPlaceLinked, path.c_str())),
            std::string::npos)
      << capturedMessages();
}

// Another user's file that the user nobody may write (root's, or another user's in a
// group nobody is a member of) keeps its owner, group, mode and inode: it is written in
// place, with a warning before each of two writes that says why (its owner cannot be
// given to a new file, or its directory takes no new file; the backup then goes to the
// directory for temporary files). A file nobody may write but not read (0222) cannot be
// backed up, and the write fails before the file is touched.
TEST_F(WholeFileWrite, AnotherUsersFileKeepsItsOwnerGroupAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  constexpr gid_t sharedGroup = 2345;
  enum class Expect { ownerRefused, directoryRefused, noBackup };
  const struct {
    const char* name;
    mode_t directoryMode;
    uid_t owner;
    gid_t group;
    mode_t fileMode;
    Expect expect;
  } cases[] = {
      {"root's file in a sticky directory", 01777, 0, 0, 0666, Expect::ownerRefused},
      {"root's file in a directory nobody may not write", 0755, 0, 0, 0666,
       Expect::directoryRefused},
      {"a group's shared file in its group-writable directory", 0775, 1234, sharedGroup, 0660,
       Expect::ownerRefused},
      {"root's file that nobody may write, not read", 01777, 0, 0, 0222, Expect::noBackup},
  };
  ASSERT_EQ(chmod(scratch.path().c_str(), 01777), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(path, oldText);
    ASSERT_EQ(chown(path.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(chmod(path.c_str(), c.fileMode), 0);
    ASSERT_EQ(chown(dir.path().c_str(), c.owner, c.group), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), c.directoryMode), 0);
    const ino_t before = statusOf(path).st_ino;
    const std::string warning =
        c.expect == Expect::directoryRefused
            ? inPlaceWarning(path, EACCES)
            : amattest::format(amatMsgPutInPlaceOwner, path.c_str(), std::strerror(EPERM));
    // Old contents that cannot be read for a backup: the error says why and names the
    // private file beside the file that keeps the complete new contents.
    const auto unreadable = [&] {
      std::string kept;
      for (const std::string& name : entries(dir.path()))
        if (name.ends_with(".tmp")) kept = dir.file(name);
      return amattest::format(amatMsgPutUnreadable, path.c_str(), std::strerror(EACCES)) +
             formatWhole(amatMsgPutCopyKept, kept);
    };
    const int code = exitCodeAsNobody(
        [&] {
          captureMessages();
          if (c.expect == Expect::noBackup)
            return writeValues(path, {1, 2}) == 1 && unreadable() == LastErrorText &&
                           inPlaceWarnings() == 0
                       ? 0
                       : 4;
          if (writeValues(path, {7}) != 0 || writeValues(path, {1, 2}) != 0) {
            std::fputs(LastErrorText, stderr);
            return 1;
          }
          if (inPlaceWarnings() != 2) return 2;
          return capturedMessages().find(warning) != std::string::npos ? 0 : 3;
        },
        {sharedGroup});
    ASSERT_EQ(chown(dir.path().c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0700), 0);
    if (code == 99) GTEST_SKIP() << "cannot act as the user nobody";
    EXPECT_EQ(code, 0) << "1: a write failed, 2: not two warnings, 3: another warning, "
                          "4: not refused before the copy, or the new contents not kept";
    EXPECT_EQ(readFile(path), c.expect == Expect::noBackup ? oldText : newText);
    const struct stat after = statusOf(path);
    EXPECT_EQ(after.st_ino, before);
    EXPECT_EQ(after.st_uid, c.owner);
    EXPECT_EQ(after.st_gid, c.group);
    EXPECT_EQ(after.st_mode & 07777, c.fileMode);
    std::vector<std::string> left = entries(dir.path());
    if (c.expect == Expect::noBackup) {
      ASSERT_EQ(left.size(), 2u);
      const std::string kept = dir.file(left[0]);
      EXPECT_TRUE(kept.ends_with(".tmp")) << kept;
      EXPECT_EQ(readFile(kept), newText);
      EXPECT_EQ(statusOf(kept).st_uid, 65534u);
      EXPECT_EQ(statusOf(kept).st_mode & 07777, 0600u);
      fs::remove(kept);
      left = entries(dir.path());
    }
    EXPECT_EQ(left, std::vector<std::string>{"trfinal.txt"});
    EXPECT_TRUE(fs::is_empty(scratch.path()));
  }
}

// A rename refused as for a file mounted on its own (EBUSY), on another file system
// (EXDEV) or in a sticky directory (EPERM): the complete data go into the target (same
// inode, the old contents gone), the temporary file and the backup are removed, and the
// warning comes before every copy.
TEST_F(WholeFileWrite, RefusedRenameWritesTheTargetInPlace) {
  wholeFileRename = refusingRename;
  const ino_t before = statusOf(path).st_ino;
  std::vector<double> big(5000, 0.5);
  for (const int refusal : {EBUSY, EXDEV, EPERM}) {
    SCOPED_TRACE(refusal);
    injectedRenameError = refusal;
    ASSERT_EQ(writeValues(path, big), 0) << LastErrorText;
    injectedRenameError = 0;
    ASSERT_EQ(writeValues(dir.file("expected.txt"), big), 0) << LastErrorText;
    EXPECT_EQ(readFile(path), readFile(dir.file("expected.txt")));
    injectedRenameError = refusal;
    ASSERT_EQ(writeValues(path, {1, 2}), 0) << LastErrorText;
    EXPECT_EQ(readFile(path), newText);
    EXPECT_EQ(statusOf(path).st_ino, before);
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"expected.txt", "trfinal.txt"}));
  }
  injectedRenameError = 0;
  EXPECT_EQ(inPlaceWarnings(), 6);
  EXPECT_NE(capturedMessages().find(inPlaceWarning(path, EBUSY)), std::string::npos)
      << capturedMessages();
}
// A rename that fails otherwise (here a directory entry that finds no room) is reported
// as the rename, naming the file and the reason; the file keeps its old contents and the
// temporary file keeps the new ones and is named. With the helper on its own, a target
// replaced by a directory in the meantime: the directory is left alone and the temporary
// file kept.
TEST_F(WholeFileWrite, FailedRenameIsReportedAsTheRename) {
  wholeFileRename = refusingRename;
  injectedRenameError = ENOSPC;
  EXPECT_EQ(writeValues(path, {1, 2}), 1);
  injectedRenameError = 0;
  const std::vector<std::string> left = privateFiles(dir.path());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(std::string(LastErrorText),
            amattest::format(amatMsgPutRename, path.c_str(), std::strerror(ENOSPC)) +
                formatWhole(amatMsgPutCopyKept, dir.file(left[0])));
  EXPECT_EQ(readFile(path), oldText);
  EXPECT_EQ(readFile(dir / left[0]), newText);
  fs::remove(dir / left[0]);
  EXPECT_EQ(inPlaceWarnings(), 0);

  WholeFile whole;
  ASSERT_EQ(wholeFileOpen(path.c_str(), 0, &whole), WholeFileOpen::opened);
  std::fputs("whole", whole.stream);
  ASSERT_EQ(unlink(path.c_str()), 0);
  fs::create_directory(path);
  writeFile(dir / "trfinal.txt" / "inside", "kept");
  EXPECT_EQ(wholeFileCommit(&whole), WholeFileCommit::nameIsDirectory);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(readFile(dir / "trfinal.txt" / "inside"), "kept");
  ASSERT_NE(whole.temporary, nullptr);
  EXPECT_EQ(readFile(whole.temporary), "whole");
  const std::string kept = whole.temporary;
  wholeFileDiscard(&whole);
  EXPECT_EQ(readFile(kept), "whole");
}

// ---------------------------------------------------------------------------
// The reservation, the private files and the copy into a target step by step, through
// the stand-ins above.

// Where the growth of a file written in place cannot be reserved, the file keeps its old
// contents, and what the failed reservation allocated is given back. The complete new
// contents are kept and named: the temporary file that gathered them, or where they were
// gathered in memory, a private file in the first place with room (beside the file,
// $TMPDIR, /tmp); where no place takes them, the error lists each place's refusal.
TEST_F(WholeFileWrite, NewContentsThatDoNotFitAreKeptAndNamed) {
  ASSERT_EQ(link(path.c_str(), dir.file("kept.txt").c_str()), 0);
  const std::string scratchPath = scratch.path().string();
  const struct {
    const char* name;
    bool memory;      // the directory refuses the temporary file
    int keptError;    // private files get no room in $TMPDIR and /tmp (0: they do)
  } cases[] = {
      {"gathered in a temporary file", false, 0},
      {"gathered in memory, kept in $TMPDIR", true, 0},
      {"gathered in memory, no place keeps them", true, ENOSPC},
  };
  const std::vector<double> values = valuesFrom(0.5, 30000);
  const std::string newContents = contentsOf(values);
  wholeFileCreate = scriptedCreate;
  wholeFileReserve = scriptedReserve;
  wholeFileReservePrivate = scriptedReservePrivate;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(path, oldText);
    script = Script{};
    script.reserveError = ENOSPC;
    script.allocateBeforeFailing = true;
    script.createError = c.memory ? EACCES : 0;
    privateFailures = PrivateFailures{{0, c.keptError, c.keptError}, {}};
    const blkcnt_t blocksBefore = statusOf(path).st_blocks;
    EXPECT_EQ(writeValues(path, values), 1);
    std::string message = formatWhole(amatMsgPutNoRoom, path, ENOSPC);
    std::set<std::string> left = {path, dir.file("kept.txt")};
    if (c.keptError == 0) {
      message += formatWhole(amatMsgPutCopyKept, script.temporary);
      EXPECT_EQ(readFile(script.temporary), newContents);
      EXPECT_EQ(statusOf(script.temporary).st_mode & 07777, 0600u);
      EXPECT_EQ(fs::path(script.temporary).parent_path(),
                c.memory ? scratch.path() : dir.path());
      left.insert(script.temporary);
    } else {
      message += amatMsgPutRefusedPlaces +
                 amattest::format(amatMsgPutNoBackupBeside, std::strerror(EACCES)) +
                 amattest::format(amatMsgPutNoBackupIn, scratchPath.c_str(),
                                  std::strerror(ENOSPC)) +
                 amattest::format(amatMsgPutNoBackupIn, "/tmp", std::strerror(ENOSPC)) +
                 amatMsgPutNotKept;
    }
    EXPECT_EQ(std::string(LastErrorText), message);
    EXPECT_EQ(readFile(path), oldText);
    EXPECT_EQ(filesIn({dir.path(), scratch.path()}), left);
    for (const std::string& file : left)
      if (file != path && file != dir.file("kept.txt")) fs::remove(file);
    if (script.allocated) {
      EXPECT_EQ(statusOf(path).st_blocks, blocksBefore);
    }
  }
}

// A reservation interrupted by a signal is made again, not taken for a lack of room.
TEST_F(WholeFileWrite, InterruptedReservationIsRetried) {
  ASSERT_EQ(link(path.c_str(), dir.file("kept.txt").c_str()), 0);
  script = Script{};
  script.reserveInterruptions = 2;
  wholeFileReserve = scriptedReserve;
  ASSERT_EQ(writeValues(path, {1, 2}), 0) << LastErrorText;
  EXPECT_EQ(readFile(path), newText);
  EXPECT_EQ(script.reservations, 3);
}

// A file system that cannot reserve room (ext2: EOPNOTSUPP) on a nearly full volume,
// where only writes beyond the old end need new blocks: that part is written first, and
// where it does not fit the target is cut back to its old contents, untouched before,
// and the temporary file with the new contents is kept and named.
TEST_F(WholeFileWrite, WithoutReservableRoomThePartBeyondTheOldEndGoesFirst) {
  const std::vector<double> small = {7};
  const std::vector<double> large = valuesFrom(0.5, 3000);
  const struct {
    const char* name;
    const std::vector<double>& oldValues;
    const std::vector<double>& newValues;
    off_t roomBeyondEnd;
    bool fits;
  } cases[] = {
      {"no room beyond the old end", small, large, 0, false},
      {"room for a part beyond the old end", small, large, 1000, false},
      {"room for all of it", small, large, -1, true},
      {"new contents shorter, no room beyond the old end", large, small, 0, true},
  };
  const std::string other = dir.file("kept.txt");
  ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
  wholeFileCreate = scriptedCreate;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wholeFileReserve = saved.of(wholeFileReserve);
    wholeFileWriteInPlace = saved.of(wholeFileWriteInPlace);
    ASSERT_EQ(writeValues(path, c.oldValues), 0) << LastErrorText;
    const std::string oldContents = readFile(path);
    script = Script{};
    script.reserveError = EOPNOTSUPP;
    script.oldSize = static_cast<off_t>(oldContents.size());
    script.roomBeyondEnd = c.roomBeyondEnd;
    script.target = path;
    script.newContents = contentsOf(c.newValues);
    wholeFileReserve = scriptedReserve;
    wholeFileWriteInPlace = scriptedWrite;
    EXPECT_EQ(writeValues(path, c.newValues), c.fits ? 0 : 1);
    if (c.fits) {
      EXPECT_EQ(readFile(path), script.newContents);
    } else {
      EXPECT_EQ(std::string(LastErrorText),
                amattest::format(amatMsgPutNoRoom, path.c_str(), std::strerror(ENOSPC)) +
                    formatWhole(amatMsgPutCopyKept, script.temporary));
      EXPECT_EQ(readFile(path), oldContents);
      EXPECT_EQ(readFile(script.temporary), script.newContents);
      EXPECT_FALSE(script.headWritten);
      fs::remove(script.temporary);
    }
    if (c.fits && script.newContents.size() > oldContents.size()) {
      EXPECT_TRUE(script.tailBeforeHead);
    }
    EXPECT_EQ(readFile(other), readFile(path));
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"kept.txt", "trfinal.txt"}));
  }
}

// A file system that answers ENOSPC to a reservation of a range the file already has
// (xfs, where less is free than the range's length): only the growth beyond the old end
// is reserved, so that a rewrite in place of the same size or shorter asks for none and a
// longer one for its growth alone, and each fits.
TEST_F(WholeFileWrite, OnlyTheGrowthIsReserved) {
  ASSERT_EQ(link(path.c_str(), dir.file("kept.txt").c_str()), 0);
  wholeFileReserve = scriptedReserve;
  const struct {
    const char* name;
    std::vector<double> oldValues;
    std::vector<double> newValues;
    bool grows;
  } cases[] = {
      {"same size", {1, 2}, {3, 4}, false},
      {"shorter", valuesFrom(0.5, 300), {1, 2}, false},
      {"longer", {7}, valuesFrom(0.5, 300), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    script = Script{};
    ASSERT_EQ(writeValues(path, c.oldValues), 0) << LastErrorText;
    const off_t oldSize = statusOf(path).st_size;
    script = Script{};
    script.refuseAllocated = true;
    ASSERT_EQ(writeValues(path, c.newValues), 0) << LastErrorText;
    EXPECT_EQ(readFile(path), contentsOf(c.newValues));
    EXPECT_EQ(script.reservations, c.grows ? 1 : 0);
    if (c.grows) {
      EXPECT_EQ(script.reservedFrom, oldSize);
    }
  }
}

// Every temporary file is created owner-only and exclusively. The one that replaces the
// target has the target's mode and, where this process may give it away, its owner
// before any data reach it; the one of a copy in place stays private (the run's own,
// owner-only), also when it is kept after a failed copy, and also where the target's
// extended attributes are found to differ only once it has the target's mode and owner.
// A new file is made as the open makes the name: mode 0666, less the umask.
TEST_F(WholeFileWrite, TemporaryFileIsPrivateOrHasTheTargetsModeBeforeAnyData) {
  const bool root = geteuid() == 0;
  const struct {
    const char* name;
    bool linked;      // the target has a second name
    bool attribute;   // the target carries an attribute a new file would not
    mode_t mode;
  } cases[] = {
      {"replaced, 0600", false, false, 0600},
      {"replaced, 0640", false, false, 0640},
      {"hard-linked, 0640", true, false, 0640},
      {"hard-linked, 0604", true, false, 0604},
      {"with an attribute, 0644", false, true, 0644},
  };
  wholeFileCreate = scriptedCreate;
  const mode_t mask = umask(022);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory own;
    const std::string target = own.file("trfinal.txt");
    writeFile(target, oldText);
    ASSERT_EQ(chmod(target.c_str(), c.mode), 0);
    if (root) {
      ASSERT_EQ(chown(target.c_str(), 1234, 2345), 0);
    }
    if (c.linked) {
      ASSERT_EQ(link(target.c_str(), own.file("kept.txt").c_str()), 0);
    }
    if (c.attribute && setxattr(target.c_str(), "user.origin", "day1", 4, 0) != 0) {
      std::cout << "[  SKIPPED ] " << c.name << ": " << std::strerror(errno) << "\n";
      continue;
    }
    const bool inPlace = c.linked || c.attribute;
    script = Script{};
    WholeFile whole;
    ASSERT_EQ(wholeFileOpen(target.c_str(), 0, &whole), WholeFileOpen::opened);
    EXPECT_EQ(script.createMode, 0600u);
    EXPECT_EQ(script.createFlags & (O_CREAT | O_EXCL), O_CREAT | O_EXCL);
    const struct stat before = statusOf(script.temporary);
    EXPECT_EQ(before.st_size, 0);
    EXPECT_EQ(before.st_mode & 07777, inPlace ? 0600u : c.mode);
    EXPECT_EQ(before.st_uid, root && !inPlace ? 1234u : geteuid());
    std::fputs(newText, whole.stream);
    if (inPlace) {
      // The copy fails at its second write and the old contents are written back: the
      // temporary file stays, private.
      script.target = target;
      script.failingWrite = 2;
      script.writeSize = 10;
      script.oldSize = static_cast<off_t>(std::strlen(oldText));
      wholeFileWriteInPlace = scriptedWrite;
      EXPECT_EQ(wholeFileCommit(&whole), WholeFileCommit::copyUnchanged);
      EXPECT_EQ(readFile(target), oldText);
      EXPECT_EQ(readFile(script.temporary), newText);
      EXPECT_EQ(statusOf(script.temporary).st_mode & 07777, 0600u);
      wholeFileDiscard(&whole);
      wholeFileWriteInPlace = saved.of(wholeFileWriteInPlace);
    } else {
      EXPECT_EQ(wholeFileCommit(&whole), WholeFileCommit::committed);
      EXPECT_EQ(statusOf(target).st_mode & 07777, c.mode);
    }
  }

  umask(027);
  script = Script{};
  WholeFile whole;
  const std::string fresh = dir.file("new.txt");
  ASSERT_EQ(wholeFileOpen(fresh.c_str(), 0, &whole), WholeFileOpen::opened);
  EXPECT_EQ(script.creations, 1);
  EXPECT_EQ(script.createMode, 0666u);
  EXPECT_EQ(script.createFlags & O_TMPFILE, O_TMPFILE);
  EXPECT_FALSE(fs::exists(fresh));
  EXPECT_EQ(wholeFileCommit(&whole), WholeFileCommit::committed);
  umask(mask);
  EXPECT_EQ(statusOf(fresh).st_mode & 07777, 0640u);
}

// The temporary file's name: the target's name, the process id and a random part no
// other user can foresee, ".trfinal.txt.PID.XXXXXX.tmp", another one at each write.
TEST_F(WholeFileWrite, TemporaryNamesAreUnforeseeable) {
  wholeFileCreate = scriptedCreate;
  std::vector<std::string> names;
  for (int n = 0; n < 4; n++) {
    script = Script{};
    ASSERT_EQ(writeValues(path, {1, 2}), 0) << LastErrorText;
    names.push_back(fs::path(script.temporary).filename().string());
    EXPECT_EQ(fs::path(script.temporary).parent_path(), dir.path());
  }
  const std::string start = ".trfinal.txt." + std::to_string(getpid()) + ".";
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ASSERT_EQ(name.size(), start.size() + 6 + 4);
    EXPECT_EQ(name.substr(0, start.size()), start);
    EXPECT_EQ(name.substr(start.size() + 6), ".tmp");
    for (const char c : name.substr(start.size(), 6)) EXPECT_TRUE(std::isalnum(c)) << c;
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"trfinal.txt"});
}

// Where every name tried for the temporary file beside the name is taken (after a
// bounded number of tries), that place refused the new contents: they are kept in
// $TMPDIR, and the error says that no temporary file could be made beside the name, what
// the name holds (the old contents; a file a dangling link led to, made by the open, goes
// again: nothing was written under the name), lists the place beside it with its refusal
// and names the file that keeps them. A new file that can have neither a file without a
// name nor a private name is created under its name and written straight, and nothing is
// said of old contents it never had.
TEST_F(WholeFileWrite, EveryTemporaryNameTakenKeepsTheNewContentsInTheTemporaryDirectory) {
  const struct {
    const char* name;
    bool dangling;          // the name is a dangling link to made.txt
    const char* heading;
  } cases[] = {{"the run's own file", false, amatMsgPutNoTemporary},
               {"a dangling link", true, amatMsgPutNoTemporaryNew}};
  wholeFileCreate = scriptedCreate;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.dangling ? dir.file("link.txt") : path;
    if (c.dangling) fs::create_symlink("made.txt", name);
    script = Script{};
    script.createError = EEXIST;
    EXPECT_EQ(writeValues(name, {1, 2}), 1);
    const std::string kept = keptFileNamed(LastErrorText);
    EXPECT_EQ(std::string(LastErrorText),
              formatWhole(c.heading, name) + amatMsgPutRefusedPlaces +
                  amattest::format(amatMsgPutNoBackupBeside, std::strerror(EEXIST)) +
                  formatWhole(amatMsgPutCopyKept, kept));
    EXPECT_TRUE(inTemporaryDirectory(kept)) << kept;
    EXPECT_EQ(readFile(kept), newText);
    fs::remove(kept);
    EXPECT_GT(script.creations, 1);
    EXPECT_LE(script.creations, 1000);
    EXPECT_EQ(readFile(path), oldText);
    if (c.dangling) {
      EXPECT_TRUE(fs::is_symlink(name));
      EXPECT_FALSE(fs::exists(dir / "made.txt"));
      fs::remove(name);
    }
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"trfinal.txt"});
  }

  script = Script{};
  script.createError = EEXIST;
  const std::string fresh = dir.file("new.txt");
  ASSERT_EQ(writeValues(fresh, {1, 2}), 0) << LastErrorText;
  EXPECT_GT(script.creations, 1);
  EXPECT_EQ(readFile(fresh), newText);
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"new.txt", "trfinal.txt"}));
}

// A new file whose directory takes neither a file without a name nor a private name
// beside it is written straight into the file the open created (the same inode); where
// the write fails or is discarded, that file is removed again, but not a file that has
// taken its name meanwhile.
TEST_F(WholeFileWrite, NewFileIsWrittenStraightAndRemovedWhereTheWriteFails) {
  wholeFileCreate = scriptedCreate;
  script = Script{};
  script.createError = EACCES;
  const std::string fresh = dir.file("new.txt");
  WholeFile whole;
  ASSERT_EQ(wholeFileOpen(fresh.c_str(), 0, &whole), WholeFileOpen::opened);
  const ino_t created = statusOf(fresh).st_ino;
  std::fputs(newText, whole.stream);
  EXPECT_EQ(wholeFileCommit(&whole), WholeFileCommit::committed);
  EXPECT_EQ(readFile(fresh), newText);
  EXPECT_EQ(statusOf(fresh).st_ino, created);
  EXPECT_GT(script.creations, 0);

  fs::remove(fresh);
  EXPECT_EQ(writeThenFail(fresh), 1);
  EXPECT_FALSE(fs::exists(fresh));

  ASSERT_EQ(wholeFileOpen(fresh.c_str(), 0, &whole), WholeFileOpen::opened);
  fs::remove(fresh);
  writeFile(fresh, "another's");
  wholeFileDiscard(&whole);
  EXPECT_EQ(readFile(fresh), "another's");
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"new.txt", "trfinal.txt"}));
}

// Creations of a new file without a name (O_TMPFILE) are refused, as where the file
// system or the kernel has none; other creations are done.
int refusingUnnamed(const char* path, int flags, mode_t mode) {
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return open(path, flags, mode);
}

// A rename that cannot refuse to replace (RENAME_NOREPLACE: EINVAL), as on a file
// system that has no such rename; other renames are done.
int renameWithoutNoReplace(const char* from, const char* to, unsigned flags) {
  if ((flags & RENAME_NOREPLACE) != 0) {
    errno = EINVAL;
    return -1;
  }
  return renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}

// The ways a new file is gathered before it takes its name (null: the system's call).
struct NewFileWay {
  const char* name;
  int (*create)(const char*, int, mode_t);
  int (*rename)(const char*, const char*, unsigned);
};
const NewFileWay newFileWays[] = {
    {"without a name", nullptr, nullptr},
    {"under a private name", refusingUnnamed, nullptr},
    {"under a private name, linked", refusingUnnamed, renameWithoutNoReplace}};

// A run killed (SIGKILL) while it writes a new file leaves nothing under the name: the
// data go into a file without a name, or under a private name beside it, which takes the
// name only once complete. Without a name, nothing at all is left; a private file stays
// beside the name as the rename of an existing file leaves it. The new file gets the
// mode of a file a plain open makes (0666 less the umask) whichever way it goes.
TEST_F(WholeFileWrite, NewFileTakesItsNameOnlyComplete) {
  const std::string fresh = dir.file("new.txt");
  const std::string part(100000, 'x');
  const mode_t mask = umask(027);
  for (const NewFileWay& way : newFileWays) {
    SCOPED_TRACE(way.name);
    for (const std::string& name : privateFiles(dir.path())) fs::remove(dir / name);
    fs::remove(fresh);
    wholeFileCreate = way.create != nullptr ? way.create : saved.of(wholeFileCreate);
    wholeFileRename = way.rename != nullptr ? way.rename : saved.of(wholeFileRename);
    std::fflush(stdout);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      WholeFile whole;
      if (wholeFileOpen(fresh.c_str(), 0, &whole) != WholeFileOpen::opened) _exit(3);
      std::fputs(part.c_str(), whole.stream);
      std::fflush(whole.stream);
      raise(SIGKILL);
      _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_FALSE(fs::exists(fresh));
    const std::vector<std::string> left = privateFiles(dir.path());
    if (way.create == nullptr) {
      EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"trfinal.txt"});
    } else {
      ASSERT_EQ(left.size(), 1u);
      EXPECT_EQ(readFile(dir / left[0]), part);
      EXPECT_EQ(statusOf(dir.file(left[0])).st_mode & 07777, 0640u);
    }

    ASSERT_EQ(writeValues(fresh, {1, 2}), 0) << LastErrorText;
    EXPECT_EQ(readFile(fresh), newText);
    EXPECT_EQ(statusOf(fresh).st_mode & 07777, 0640u);
    EXPECT_EQ(statusOf(fresh).st_nlink, 1u);
    EXPECT_EQ(privateFiles(dir.path()), left);
  }
  umask(mask);
}

// A file that appears under the name of a new file while it is written is not replaced
// blindly: it is written as that file would have been, the data gathered poured into its
// way. The run's own file under one name is replaced by a rename and keeps its mode; one
// with another name is written in place, after the warning; a dangling link is followed.
TEST_F(WholeFileWrite, FileAppearingUnderTheNameOfANewOneIsWrittenAsThatFile) {
  enum class Appears { ownFile, otherName, danglingLink };
  const struct {
    const char* name;
    Appears appears;
  } cases[] = {{"the run's own file, mode 0640", Appears::ownFile},
               {"a file with another name", Appears::otherName},
               {"a dangling symbolic link", Appears::danglingLink}};
  for (const NewFileWay& way : newFileWays) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(way.name) + ", " + c.name);
      TemporaryDirectory own;
      const std::string fresh = own.file("new.txt");
      wholeFileCreate = way.create != nullptr ? way.create : saved.of(wholeFileCreate);
      wholeFileRename = way.rename != nullptr ? way.rename : saved.of(wholeFileRename);
      captureMessages();
      WholeFile whole;
      ASSERT_EQ(wholeFileOpen(fresh.c_str(), 0, &whole), WholeFileOpen::opened);
      std::fputs(newText, whole.stream);
      const std::string kept = own.file("kept.txt");
      if (c.appears == Appears::danglingLink) {
        fs::create_symlink("kept.txt", fresh);
      } else {
        writeFile(fresh, oldText);
        ASSERT_EQ(chmod(fresh.c_str(), 0640), 0);
        if (c.appears == Appears::otherName) {
          ASSERT_EQ(link(fresh.c_str(), kept.c_str()), 0);
        }
      }
      const ino_t appeared = statusOf(fresh).st_ino;
      ASSERT_EQ(wholeFileCommit(&whole), WholeFileCommit::committed) << std::strerror(errno);
      EXPECT_EQ(readFile(fresh), newText);
      switch (c.appears) {
        case Appears::ownFile:
          EXPECT_NE(statusOf(fresh).st_ino, appeared);
          EXPECT_EQ(statusOf(fresh).st_mode & 07777, 0640u);
          EXPECT_EQ(inPlaceWarnings(), 0) << capturedMessages();
          EXPECT_EQ(entries(own.path()), std::vector<std::string>{"new.txt"});
          break;
        case Appears::otherName:
          EXPECT_EQ(statusOf(fresh).st_ino, appeared);
          EXPECT_EQ(readFile(kept), newText);
          EXPECT_NE(capturedMessages().find(
                        amattest::format(amatMsgPutInPlaceLinked, fresh.c_str())),
                    std::string::npos)
              << capturedMessages();
          EXPECT_EQ(entries(own.path()), (std::vector<std::string>{"kept.txt", "new.txt"}));
          break;
        case Appears::danglingLink:
          EXPECT_TRUE(fs::is_symlink(fresh));
          EXPECT_EQ(readFile(kept), newText);
          EXPECT_EQ(entries(own.path()), (std::vector<std::string>{"kept.txt", "new.txt"}));
          break;
      }
    }
  }
}

// What the flush stand-in saw: each flush, whether of a directory, and what the name held
// then ("-" where nothing was under it).
struct Flushed {
  bool directory;
  std::string atName;
};
std::vector<Flushed> flushes;
std::string flushedName;      // the name whose contents are recorded
int failingFileFlush = 0;     // the next flush of a file fails with this (0: done)
int failingDirectoryFlush = 0;   // flushes of a directory fail with this (0: done)

int observedFlush(int fd, bool directory) {
  struct stat status {};
  EXPECT_EQ(fstat(fd, &status), 0);
  EXPECT_EQ(S_ISDIR(status.st_mode), directory);
  flushes.push_back({directory, fs::exists(flushedName) ? readFile(flushedName) : "-"});
  const int error = directory ? failingDirectoryFlush : failingFileFlush;
  if (!directory) failingFileFlush = 0;
  if (error != 0) {
    errno = error;
    return -1;
  }
  return directory ? fsync(fd) : fdatasync(fd);
}

// The complete new contents are flushed to the disk before they take the name (by the
// link or rename of a new file, or the rename over an existing one), and the directory
// after. A flush that fails before fails the write with a line of its own: the old file
// (or no file) stays, and the complete contents stay in a flushed copy of them that the
// error names (the file that could not be flushed goes). A directory that cannot be
// flushed after does not undo a write whose contents are in place.
TEST_F(WholeFileWrite, ContentsAreFlushedBeforeTheyTakeTheName) {
  wholeFileFlush = observedFlush;
  const std::string fresh = dir.file("new.txt");
  const struct {
    const char* name;
    std::string target;
    int (*create)(const char*, int, mode_t);
    std::string before;   // what the name holds before ("-": nothing)
  } cases[] = {
      {"a new file without a name", fresh, nullptr, "-"},
      {"a new file under a private name", fresh, refusingUnnamed, "-"},
      {"an existing file replaced", path, nullptr, oldText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wholeFileCreate = c.create != nullptr ? c.create : saved.of(wholeFileCreate);
    flushedName = c.target;

    failingFileFlush = 0;
    failingDirectoryFlush = 0;
    flushes.clear();
    ASSERT_EQ(writeValues(c.target, {1, 2}), 0) << LastErrorText;
    ASSERT_EQ(flushes.size(), 2u);
    EXPECT_FALSE(flushes[0].directory);
    EXPECT_EQ(flushes[0].atName, c.before);
    EXPECT_TRUE(flushes[1].directory);
    EXPECT_EQ(flushes[1].atName, newText);

    // The flush finds the volume full (a network file system that allocates at the flush).
    writeFile(c.target, oldText);
    if (c.before == "-") fs::remove(c.target);
    failingFileFlush = ENOSPC;
    flushes.clear();
    EXPECT_EQ(writeValues(c.target, {1, 2}), 1);
    // The failed flush, then the copy that keeps the contents, flushed with its directory.
    ASSERT_EQ(flushes.size(), 3u);
    EXPECT_FALSE(flushes[1].directory);
    EXPECT_TRUE(flushes[2].directory);
    EXPECT_EQ(fs::exists(c.target) ? readFile(c.target) : "-", c.before);
    const std::vector<std::string> kept = privateFiles(dir.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(readFile(dir / kept[0]), newText);
    EXPECT_EQ(std::string(LastErrorText),
              formatWhole(c.before == "-" ? amatMsgPutFlushNew : amatMsgPutFlushOld, c.target,
                          ENOSPC) +
                  formatWhole(amatMsgPutCopyKept, dir.file(kept[0])));
    fs::remove(dir / kept[0]);

    failingFileFlush = 0;
    failingDirectoryFlush = EIO;
    ASSERT_EQ(writeValues(c.target, {1, 2}), 0) << LastErrorText;
    EXPECT_EQ(readFile(c.target), newText);
    if (c.before == "-") fs::remove(c.target);
  }
  failingDirectoryFlush = 0;
}

// ---------------------------------------------------------------------------
// The naming of a new file and the name of the run's own file just before its rename.

// What the link stand-in answers: each link (linkat, and link after a rename without
// replacing) with its flags, and its refusal (0: done by the system).
struct Linked {
  int flags;
  std::string from;
};
std::vector<Linked> links;
int linkError = 0;                 // every link fails with this (0: none does)
int emptyPathError = 0;            // a link of a descriptor (AT_EMPTY_PATH) fails so
std::function<void()> beforeLink;  // done before the first link answers (then cleared)

int refusingLink(int fromDirectory, const char* from, int toDirectory, const char* to,
                 int flags) {
  links.push_back({flags, from});
  if (beforeLink) {
    const std::function<void()> act = std::move(beforeLink);
    beforeLink = nullptr;
    act();
  }
  const int error = (flags & AT_EMPTY_PATH) != 0 && emptyPathError != 0 ? emptyPathError
                                                                         : linkError;
  if (error != 0) {
    errno = error;
    return -1;
  }
  return linkat(fromDirectory, from, toDirectory, to, flags);
}

// A rename without replacing (RENAME_NOREPLACE) answers this; other renames are done.
int noReplaceError = 0;
int refusingNoReplace(const char* from, const char* to, unsigned flags) {
  if ((flags & RENAME_NOREPLACE) != 0) {
    errno = noReplaceError;
    return -1;
  }
  return renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}

// Creations of exactly this path fail with EDQUOT, and where refuseUnnamed is set,
// creations of a file without a name with EOPNOTSUPP; all others are done.
std::string refusedCreation;
bool refuseUnnamed = false;
int refusingNameCreate(const char* path, int flags, mode_t mode) {
  if (path == refusedCreation || (refuseUnnamed && (flags & O_TMPFILE) == O_TMPFILE)) {
    errno = path == refusedCreation ? EDQUOT : EOPNOTSUPP;
    return -1;
  }
  return open(path, flags, mode);
}

// Done at the first flush of a file's contents (then cleared), before it is flushed.
std::function<void()> beforeFlush;
int actingFlush(int fd, bool directory) {
  if (!directory && beforeFlush) {
    const std::function<void()> act = std::move(beforeFlush);
    beforeFlush = nullptr;
    act();
  }
  return directory ? fsync(fd) : fdatasync(fd);
}

// The /proc path of an unnamed file is linked where a link of its descriptor
// (AT_EMPTY_PATH) is refused, as older kernels refuse it (ENOENT) to a process without
// CAP_DAC_READ_SEARCH.
TEST_F(WholeFileWrite, UnnamedFileIsLinkedThroughProcWhereItsDescriptorIsNot) {
  wholeFileLink = refusingLink;
  links.clear();
  linkError = 0;
  emptyPathError = ENOENT;
  const std::string fresh = dir.file("new.txt");
  ASSERT_EQ(writeValues(fresh, {1, 2}), 0) << LastErrorText;
  emptyPathError = 0;
  EXPECT_EQ(readFile(fresh), newText);
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].flags, AT_EMPTY_PATH);
  EXPECT_EQ(links[1].flags, AT_SYMLINK_FOLLOW);
  EXPECT_TRUE(links[1].from.starts_with("/proc/self/fd/")) << links[1].from;
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"new.txt", "trfinal.txt"}));
}

// Where the file system takes the new file but names it neither way (a kernel or filter
// without renameat2, a file system without rename flags or hard links), the name is
// created exclusively and the complete contents copied into it: the new file is written,
// with the mode a plain open gives it, and no private file is left. A file appearing
// under the name before that creation is written as that file; where the creation fails
// too, the complete contents stay in a private file that the error names.
TEST_F(WholeFileWrite, NewFileNamedNeitherWayIsCopiedUnderItsName) {
  const struct {
    const char* name;
    bool unnamed;      // gathered without a name (else under a private name)
    int noReplace;     // the rename without replacing answers this
    int link;          // every link answers this
  } cases[] = {
      {"unnamed, both links refused (EPERM)", true, 0, EPERM},
      {"unnamed, no hard links (EOPNOTSUPP)", true, 0, EOPNOTSUPP},
      {"private, no renameat2 (ENOSYS), links refused (EPERM)", false, ENOSYS, EPERM},
      {"private, no rename flags (EINVAL), no hard links (EOPNOTSUPP)", false, EINVAL,
       EOPNOTSUPP},
      {"private, no rename flags (EINVAL), links ENOSYS", false, EINVAL, ENOSYS},
      {"private, no rename flags (EINVAL), too many links (EMLINK)", false, EINVAL, EMLINK},
  };
  const std::string fresh = dir.file("new.txt");
  const mode_t mask = umask(027);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wholeFileCreate = refusingNameCreate;
    refuseUnnamed = !c.unnamed;
    wholeFileRename = refusingNoReplace;
    wholeFileLink = refusingLink;
    noReplaceError = c.noReplace;
    linkError = c.link;
    emptyPathError = 0;
    links.clear();

    fs::remove(fresh);
    ASSERT_EQ(writeValues(fresh, {1, 2}), 0) << LastErrorText;
    EXPECT_EQ(readFile(fresh), newText);
    EXPECT_EQ(statusOf(fresh).st_mode & 07777, 0640u);
    EXPECT_EQ(statusOf(fresh).st_nlink, 1u);
    EXPECT_FALSE(links.empty());
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"new.txt", "trfinal.txt"}));

    // The run's own file appears under the name before the creation: it is replaced.
    fs::remove(fresh);
    beforeLink = [&] { writeFile(fresh, oldText); };
    ASSERT_EQ(writeValues(fresh, {1, 2}), 0) << LastErrorText;
    EXPECT_EQ(readFile(fresh), newText);
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"new.txt", "trfinal.txt"}));

    // The creation fails too (a quota): nothing under the name, the contents kept.
    fs::remove(fresh);
    refusedCreation = fresh;
    EXPECT_EQ(writeValues(fresh, {1, 2}), 1);
    refusedCreation.clear();
    EXPECT_FALSE(fs::exists(fresh));
    const std::vector<std::string> kept = privateFiles(dir.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(readFile(dir / kept[0]), newText);
    EXPECT_EQ(std::string(LastErrorText),
              formatWhole(amatMsgPutName, fresh, EDQUOT) +
                  formatWhole(amatMsgPutCopyKept, dir.file(kept[0])));
    fs::remove(dir / kept[0]);
  }
  linkError = 0;
  refuseUnnamed = false;
  umask(mask);
}

// A directory that takes the name while the new contents are written: they are kept in a
// private file, which the error names, and the error says that the name is a directory
// now; for the run's own file too, without saying that it keeps its old contents.
TEST_F(WholeFileWrite, DirectoryTakingTheNameKeepsTheNewContents) {
  wholeFileFlush = actingFlush;
  struct Case {
    const char* name;
    int (*create)(const char*, int, mode_t);
    int (*rename)(const char*, const char*, unsigned);
    bool exists;   // the run's own file is under the name before
  };
  const Case cases[] = {
      {"a new file without a name", nullptr, nullptr, false},
      {"a new file under a private name", refusingUnnamed, nullptr, false},
      {"a new file under a private name, linked", refusingUnnamed, renameWithoutNoReplace,
       false},
      {"the run's own file", nullptr, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory own;
    const std::string target = own.file("new.txt");
    if (c.exists) writeFile(target, oldText);
    wholeFileCreate = c.create != nullptr ? c.create : saved.of(wholeFileCreate);
    wholeFileRename = c.rename != nullptr ? c.rename : saved.of(wholeFileRename);
    beforeFlush = [&] {
      fs::remove(target);
      fs::create_directory(target);
    };
    EXPECT_EQ(writeValues(target, {1, 2}), 1);
    EXPECT_TRUE(fs::is_directory(target));
    const std::string kept = keptFileNamed(LastErrorText);
    EXPECT_EQ(std::string(LastErrorText), formatWhole(amatMsgPutNameDirectory, target) +
                                              formatWhole(amatMsgPutCopyKept, kept));
    ASSERT_TRUE(fs::exists(kept)) << LastErrorText;
    EXPECT_EQ(readFile(kept), newText);
    EXPECT_EQ(fs::path(kept).parent_path(), own.path());
  }
}

// The run's own file is renamed over only while its name still leads to it after the
// flush: a file put under the name meanwhile is written by its own way (a hard link in
// place, the file a symbolic link leads to, another user's file keeping its owner).
TEST_F(WholeFileWrite, FileSwappedUnderTheNameBeforeTheRenameIsWrittenByItsOwnWay) {
  wholeFileFlush = actingFlush;
  enum class Swap { hardLink, symbolicLink, anotherOwner };
  const struct {
    const char* name;
    Swap swap;
  } cases[] = {{"a hard link", Swap::hardLink},
               {"a symbolic link", Swap::symbolicLink},
               {"another user's file", Swap::anotherOwner}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.swap == Swap::anotherOwner && geteuid() != 0) continue;
    TemporaryDirectory own;
    const std::string target = own.file("trfinal.txt");
    const std::string other = own.file("other.txt");
    writeFile(target, oldText);
    beforeFlush = [&] {
      fs::remove(target);
      switch (c.swap) {
        case Swap::hardLink:
          writeFile(other, oldText);
          EXPECT_EQ(link(other.c_str(), target.c_str()), 0);
          break;
        case Swap::symbolicLink:
          writeFile(other, oldText);
          fs::create_symlink("other.txt", target);
          break;
        case Swap::anotherOwner:
          writeFile(target, oldText);
          EXPECT_EQ(chown(target.c_str(), 1000, 1000), 0);
          break;
      }
    };
    ASSERT_EQ(writeValues(target, {1, 2}), 0) << LastErrorText;
    EXPECT_EQ(readFile(target), newText);
    switch (c.swap) {
      case Swap::hardLink:
        EXPECT_EQ(readFile(other), newText);
        EXPECT_EQ(statusOf(target).st_ino, statusOf(other).st_ino);
        break;
      case Swap::symbolicLink:
        EXPECT_TRUE(fs::is_symlink(target));
        EXPECT_EQ(readFile(other), newText);
        break;
      case Swap::anotherOwner:
        EXPECT_EQ(statusOf(target).st_uid, 1000u);
        EXPECT_EQ(statusOf(target).st_gid, 1000u);
        break;
    }
    EXPECT_EQ(privateFiles(own.path()), std::vector<std::string>{});
  }
}

// A file that appears under a new file's name just before its creation is opened as a
// plain open opens it, without O_CREAT, which fs.protected_regular refuses for another
// user's file in a sticky directory that a plain open writes: the opens of the name are
// seen through their stand-in, and where this system protects such files (and the test
// may act as another user), the other user's file is written too.
TEST_F(WholeFileWrite, FileAppearingBeforeTheCreationIsOpenedWithoutCreating) {
  static std::vector<int> nameOpens;
  nameOpens.clear();
  wholeFileOpenName = [](const char* path, int flags, mode_t mode) {
    nameOpens.push_back(flags);
    return open(path, flags, mode);
  };
  TemporaryDirectory shared;
  ASSERT_EQ(chmod(shared.path().c_str(), 01777), 0);
  const std::string other = shared.file("other.txt");
  const std::string fresh = shared.file("new.txt");
  writeFile(other, oldText);
  ASSERT_EQ(chmod(other.c_str(), 0666), 0);
  // The new file gets neither a file without a name nor a private name (the directory
  // refuses both), and the other file is linked under its name meanwhile.
  refusedCreation = other;
  wholeFileCreate = [](const char* path, int flags, mode_t mode) {
    const fs::path directory = fs::path(refusedCreation).parent_path();
    const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
    if (!unnamed && !(fs::path(path).parent_path() == directory &&
                      std::string(path).ends_with(".tmp")))
      return open(path, flags, mode);
    if (link(refusedCreation.c_str(), (directory / "new.txt").c_str()) != 0 && errno != EEXIST)
      return -1;
    errno = EACCES;
    return -1;
  };
  ASSERT_EQ(writeValues(fresh, {1, 2}), 0) << LastErrorText;
  EXPECT_EQ(readFile(other), newText);
  // The name reached (nothing there), created exclusively, reached again and the file
  // there opened as itself.
  constexpr int kind = O_PATH | O_CREAT | O_EXCL;
  ASSERT_EQ(nameOpens.size(), 4u);
  EXPECT_EQ(nameOpens[0] & kind, O_PATH);
  EXPECT_EQ(nameOpens[1] & kind, O_CREAT | O_EXCL);
  EXPECT_EQ(nameOpens[2] & kind, O_PATH);
  EXPECT_EQ(nameOpens[3] & kind, 0);

  const std::string protection = readFile("/proc/sys/fs/protected_regular");
  if (geteuid() != 0 || protection.empty() || protection[0] == '0') {
    refusedCreation.clear();
    return;
  }
  fs::remove(fresh);
  writeFile(other, oldText);
  ASSERT_EQ(chown(other.c_str(), 1000, 1000), 0);
  EXPECT_EQ(exitCodeAsNobody([&] { return writeValues(fresh, {1, 2}); }), 0);
  refusedCreation.clear();
  EXPECT_EQ(readFile(other), newText);
}

// The extended attributes of the file and of a new file beside it are compared, name and
// value, not counted: a file made by a first write in a directory with a default ACL
// carries the ACL a new file there gets, and a second write replaces it by a rename
// (another inode, no warning). An attribute the new file would not carry keeps the file
// in place, and the warning names it: a user attribute by its name, a security label set
// by hand as a security label (where this system lets one be set).
TEST_F(WholeFileWrite, AttributesAreComparedNotCounted) {
  const std::string refusal = aclRefusal(dir);
  if (!refusal.empty()) GTEST_SKIP() << "ACLs cannot be set here: " << refusal;
  fs::create_directory(dir / "shared");
  ASSERT_EQ(runCommand("setfacl -d -m u::rw,u:1234:rw,g::r,o::---,m::rw shared", dir).exitCode, 0);
  const std::string shared = dir.file("shared/state.txt");
  ASSERT_EQ(writeValues(shared, {7}), 0) << LastErrorText;
  ASSERT_NE(aclOf(shared), "");
  const ino_t first = statusOf(shared).st_ino;
  ASSERT_EQ(writeValues(shared, {1, 2}), 0) << LastErrorText;
  EXPECT_EQ(readFile(shared), newText);
  EXPECT_NE(statusOf(shared).st_ino, first);
  EXPECT_EQ(inPlaceWarnings(), 0) << capturedMessages();
  EXPECT_EQ(entries(dir / "shared"), std::vector<std::string>{"state.txt"});

  const struct {
    const char* attribute;
    const char* value;
    const char* named;   // in the warning
  } cases[] = {
      {"user.origin", "day1", "user.origin"},
      {"security.selinux", "system_u:object_r:user_home_t:s0", "a security label"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attribute);
    writeFile(path, oldText);
    if (setxattr(path.c_str(), c.attribute, c.value, std::strlen(c.value), 0) != 0) {
      std::cout << "[  SKIPPED ] " << c.attribute << " cannot be set here: "
                << std::strerror(errno) << "\n";
      continue;
    }
    captureMessages();
    const ino_t before = statusOf(path).st_ino;
    ASSERT_EQ(writeValues(path, {1, 2}), 0) << LastErrorText;
    EXPECT_EQ(readFile(path), newText);
    EXPECT_EQ(statusOf(path).st_ino, before);
    EXPECT_EQ(inPlaceWarnings(), 1);
    EXPECT_NE(capturedMessages().find(
                  amattest::format(amatMsgPutInPlaceAttributes, path.c_str(), c.named)),
              std::string::npos)
        << capturedMessages();
    EXPECT_NE(capturedMessages().find(std::string("(") + c.named + ")"), std::string::npos)
        << capturedMessages();
    ASSERT_EQ(removexattr(path.c_str(), c.attribute), 0);
  }

  // Several attributes are each named; a list cut for want of room always ends in "...",
  // also where the names leave room for "..." only without the last one.
  const auto numbered = [](int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; i++) names.push_back("user.origin-of-this-state-" + std::to_string(i));
    return names;
  };
  const auto ofLengths = [](std::vector<size_t> lengths) {
    std::vector<std::string> names;
    for (size_t i = 0; i < lengths.size(); i++)
      names.push_back("user." + std::string(lengths[i] - 5, static_cast<char>('a' + i)));
    return names;
  };
  const struct {
    const char* name;
    std::vector<std::string> names;
    bool cut;   // more than the warning holds
  } lists[] = {
      {"two names", numbered(2), false},
      {"forty names", numbered(40), true},
      {"names of 90, 103 and 125 characters", ofLengths({90, 103, 125}), true},
  };
  for (const auto& list : lists) {
    SCOPED_TRACE(list.name);
    writeFile(path, oldText);
    for (const std::string& name : list.names)
      ASSERT_EQ(setxattr(path.c_str(), name.c_str(), "day1", 4, 0), 0) << std::strerror(errno);
    captureMessages();
    ASSERT_EQ(writeValues(path, {1, 2}), 0) << LastErrorText;
    EXPECT_EQ(readFile(path), newText);
    const std::string& text = capturedMessages();
    const size_t named = static_cast<size_t>(std::count_if(
        list.names.begin(), list.names.end(),
        [&](const std::string& name) { return text.find(name) != std::string::npos; }));
    if (!list.cut) {
      EXPECT_EQ(named, list.names.size()) << text;
    } else {
      EXPECT_GT(named, 0u) << text;
      EXPECT_LT(named, list.names.size()) << text;
      EXPECT_NE(text.find(", ...)."), std::string::npos) << text;
    }
    for (const std::string& name : list.names) removexattr(path.c_str(), name.c_str());
  }
}

// The temporary file's and the backup's paths are named whole in the warning and in the
// failed copy's message, however long their directory (the copy and its writing back
// refused by a file system turned read-only). Where the error text cannot hold a line, a
// warning of its own names the file and the error text points there.
TEST_F(WholeFileWrite, LongPathsAreNamedWhole) {
  for (const int levels : {3, 12}) {
    SCOPED_TRACE(levels);
    fs::path deep = dir.path();
    for (int i = 0; i < levels; i++) deep /= std::string(200, static_cast<char>('a' + i));
    fs::create_directories(deep);
    const std::string real = (deep / "state.txt").string();
    writeFile(real, oldText);
    ASSERT_EQ(link(real.c_str(), (deep / "kept.txt").c_str()), 0);
    captureMessages();
    script = Script{};
    script.target = real;
    script.oldSize = static_cast<off_t>(std::strlen(oldText));
    script.failingWrite = 2;
    script.failLaterWrites = true;
    script.writeError = EROFS;
    script.writeSize = 10;
    wholeFileCreate = scriptedCreate;
    wholeFileWriteInPlace = scriptedWrite;
    EXPECT_EQ(writeValues(real, {1, 2}), 1);
    wholeFileWriteInPlace = saved.of(wholeFileWriteInPlace);
    ASSERT_GT(script.temporary.size(), 600u);
    ASSERT_GT(script.backup.size(), 600u);
    for (const std::string& warned : {formatWhole(amatMsgPutInPlaceKept, script.temporary),
                                      formatWhole(amatMsgPutInPlaceBackup, script.backup)}) {
      EXPECT_NE(capturedMessages().find(warned), std::string::npos) << capturedMessages();
    }
    EXPECT_NE(capturedMessages().find(formatWhole(amatMsgPutInPlaceLinked, real)),
              std::string::npos)
        << capturedMessages();
    EXPECT_NE(capturedMessages().find("File \"" + real + "\" is written in place"),
              std::string::npos)
        << capturedMessages();
    // The error's first lines name the path whole, in the error text where they fit,
    // else in a warning of their own to which the error text points.
    const std::string copyError = formatWhole(amatMsgPutCopy, real, EROFS);
    std::string expected = copyError;
    if (copyError.size() >= sizeof LastErrorText) {
      expected = amatMsgPutErrorAbove;
      EXPECT_NE(capturedMessages().find(copyError), std::string::npos) << capturedMessages();
    }
    const struct {
      std::string line;
      const char* above;
    } kept[] = {{formatWhole(amatMsgPutCopyKept, script.temporary), amatMsgPutCopyKeptAbove},
                {formatWhole(amatMsgPutBackupKept, script.backup), amatMsgPutBackupKeptAbove}};
    for (const auto& k : kept) {
      if (expected.size() + k.line.size() < sizeof LastErrorText) {
        expected += k.line;
      } else {
        expected += k.above;
        EXPECT_NE(capturedMessages().find(k.line), std::string::npos) << capturedMessages();
      }
    }
    EXPECT_EQ(std::string(LastErrorText), expected);
    EXPECT_EQ(readFile(script.temporary), newText);
    EXPECT_EQ(readFile(script.backup), oldText);
  }
}

// Every error of a file written whole names its path whole: in the error text where it
// fits there, else in a warning of its own that the error text points to; a file that
// keeps the new contents is named after it the same way. A rename that failed with an
// error that says the mount is gone, and every temporary name beside the file taken,
// list the place beside the file as refusing the new contents, which a copy in $TMPDIR
// keeps.
TEST_F(WholeFileWrite, EveryErrorNamesALongPathWhole) {
  enum class Failure { noTemporary, rename, renameLost, noRoom, noBackup };
  const struct {
    Failure failure;
    const char* name;
  } failures[] = {{Failure::noTemporary, "every temporary name taken"},
                  {Failure::rename, "failed rename"},
                  {Failure::renameLost, "rename whose answer was lost"},
                  {Failure::noRoom, "no room for the growth"},
                  {Failure::noBackup, "no backup"}};
  wholeFileRename = refusingRename;
  wholeFileCreate = scriptedCreate;
  wholeFileReserve = scriptedReserve;
  for (const int levels : {4, 12}) {
    fs::path deep = dir.path();
    for (int i = 0; i < levels; i++) deep /= std::string(200, static_cast<char>('a' + i));
    fs::create_directories(deep);
    const std::string real = (deep / "trfinal.txt").string();
    for (const auto& f : failures) {
      SCOPED_TRACE(std::string(f.name) + ", levels " + std::to_string(levels));
      fs::remove(deep / "other.txt");
      writeFile(real, oldText);
      if (f.failure == Failure::noRoom || f.failure == Failure::noBackup) {
        ASSERT_EQ(link(real.c_str(), (deep / "other.txt").c_str()), 0);
      }
      captureMessages();
      script = Script{};
      script.target = real;
      script.reserveError = f.failure == Failure::noRoom ? ENOSPC : 0;
      script.backupError = f.failure == Failure::noBackup ? ENOSPC : 0;
      script.createError = f.failure == Failure::noTemporary ? EEXIST : 0;
      injectedRenameError = f.failure == Failure::rename       ? ENOSPC
                            : f.failure == Failure::renameLost ? EIO
                                                               : 0;
      EXPECT_EQ(writeValues(real, valuesFrom(0.5, 20)), 1);
      injectedRenameError = 0;
      // (The file that keeps the new contents, before contentsOf writes a file of its own.)
      const std::string temporary = script.temporary;
      const std::string error =
          f.failure == Failure::noTemporary  ? formatWhole(amatMsgPutNoTemporary, real)
          : f.failure == Failure::rename     ? formatWhole(amatMsgPutRename, real, ENOSPC)
          : f.failure == Failure::renameLost ? formatWhole(amatMsgPutRenameLost, real, EIO)
          : f.failure == Failure::noRoom ? formatWhole(amatMsgPutNoRoom, real, ENOSPC)
                                         : noBackupMessage(real, {{"", ENOSPC},
                                                                  {scratch.path().string(), ENOSPC},
                                                                  {"/tmp", ENOSPC}});
      ASSERT_GT(real.size(), 800u);
      std::string expected = error;
      if (error.size() >= sizeof LastErrorText) {
        expected = amatMsgPutErrorAbove;
        EXPECT_NE(capturedMessages().find(error), std::string::npos) << capturedMessages();
      }
      if (f.failure == Failure::renameLost || f.failure == Failure::noTemporary) {
        const int refusal = f.failure == Failure::renameLost ? EIO : EEXIST;
        // The places follow the heading: after a failed commit in the error text, after a
        // failed open in the warning with the heading where that is too long.
        if (f.failure == Failure::renameLost || expected == error)
          expected += std::string(amatMsgPutRefusedPlaces) +
                      amattest::format(amatMsgPutNoBackupBeside, std::strerror(refusal));
        EXPECT_TRUE(inTemporaryDirectory(temporary)) << temporary;
        EXPECT_EQ(readFile(temporary), contentsOf(valuesFrom(0.5, 20)));
        EXPECT_EQ(privateFiles(deep), std::vector<std::string>{});
      }
      const std::string kept = formatWhole(amatMsgPutCopyKept, temporary);
      if (expected.size() + kept.size() < sizeof LastErrorText) {
        expected += kept;
      } else {
        expected += amatMsgPutCopyKeptAbove;
        EXPECT_NE(capturedMessages().find(kept), std::string::npos) << capturedMessages();
      }
      fs::remove(temporary);
      EXPECT_EQ(std::string(LastErrorText), expected);
      EXPECT_NE((LastErrorText + capturedMessages()).find("file \"" + real + "\""),
                std::string::npos);
      EXPECT_EQ(readFile(real), oldText);
    }
  }
}

// A copy in place that fails (its writes refused by a file system turned read-only)
// writes the old contents back from the backup, and the message says the file keeps
// them; it names the temporary file only where that holds the complete new contents (not
// after a failed read of it, which removes it); new contents gathered in memory are kept
// in a file of their own, which it names. Where the writing back fails too, the file is
// incomplete, and the message names the backup that keeps the old contents and the file
// that keeps the new ones.
TEST_F(WholeFileWrite, FailedCopyWritesTheOldContentsBack) {
  const struct {
    const char* name;
    bool memory;              // the directory refuses the temporary file
    bool failFirstRead;
    int failingWrite;
    bool failWritingBack;
  } cases[] = {
      {"first read of the temporary file", false, true, 0, false},
      {"first write", false, false, 1, false},
      {"first write, data in memory", true, false, 1, false},
      {"second write", false, false, 2, false},
      {"second write, data in memory", true, false, 2, false},
      {"second write and the writing back", false, false, 2, true},
      {"second write and the writing back, data in memory", true, false, 2, true},
  };
  const std::string other = dir.file("kept.txt");
  ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
  const std::vector<double> values = valuesFrom(1.5, 10);
  const std::string newContents = contentsOf(values);
  wholeFileCreate = scriptedCreate;
  wholeFileReserve = scriptedReserve;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(path, oldText);
    script = Script{};
    script.createError = c.memory ? EACCES : 0;
    script.truncateTemporary = c.failFirstRead;
    script.failingWrite = c.failingWrite;
    script.failLaterWrites = c.failWritingBack;
    script.writeError = EROFS;
    // The first 60 bytes written reach where the old and the new contents differ.
    script.writeSize = 60;
    script.target = path;
    script.oldSize = static_cast<off_t>(std::strlen(oldText));
    wholeFileWriteInPlace = scriptedWrite;
    EXPECT_EQ(writeValues(path, values), 1);
    wholeFileWriteInPlace = saved.of(wholeFileWriteInPlace);
    const bool restored = !c.failWritingBack;
    // A temporary file found shorter than it was reads as EIO.
    const int error = c.failFirstRead ? EIO : EROFS;
    std::string message = amattest::format(restored ? amatMsgPutCopyUnchanged : amatMsgPutCopy,
                                           path.c_str(), std::strerror(error));
    std::set<std::string> kept;
    // The complete new contents are kept wherever the copy failed: gathered in memory,
    // in a file of their own in $TMPDIR (the directory takes none).
    if (!c.failFirstRead) {
      if (c.memory) {
        EXPECT_TRUE(inTemporaryDirectory(script.temporary)) << script.temporary;
      }
      message += formatWhole(amatMsgPutCopyKept, script.temporary);
      kept.insert(script.temporary);
      EXPECT_EQ(readFile(script.temporary), newContents);
    }
    if (!restored) {
      message += formatWhole(amatMsgPutBackupKept, script.backup);
      kept.insert(script.backup);
      EXPECT_EQ(readFile(script.backup), oldText);
    }
    EXPECT_EQ(std::string(LastErrorText), message);
    if (script.writes > 0) {
      EXPECT_EQ(script.backupAtFirstWrite, oldText);
    }
    if (restored) {
      EXPECT_EQ(readFile(path), oldText);
    } else {
      EXPECT_NE(readFile(path), oldText);
    }
    std::set<std::string> left = {path, other};
    left.insert(kept.begin(), kept.end());
    EXPECT_EQ(filesIn({dir.path(), scratch.path()}), left);
    for (const std::string& file : kept) fs::remove(file);
  }
}

// The backup is tried beside the file, in $TMPDIR (where set), then in /tmp. Where no
// place takes it, the write fails before the file is touched (no byte written, no
// warning, the growth reserved given back, no backup left behind), the error names each
// place with its refusal, and the complete new contents stay in the temporary file,
// which it names.
TEST_F(WholeFileWrite, NoBackupFailsBeforeTheFileIsTouchedKeepingTheNewContents) {
  ASSERT_EQ(link(path.c_str(), dir.file("kept.txt").c_str()), 0);
  const std::string missing = dir.file("missing");
  const std::string plainFile = dir.file("kept.txt");
  const std::string scratchPath = scratch.path().string();
  const struct {
    const char* name;
    std::string temporaryDirectory;
    int backupError, besideError, tmpError;
    std::vector<std::pair<std::string, int>> refusals;   // empty: the backup is made
  } cases[] = {
      {"no room anywhere", scratchPath, ENOSPC, 0, 0,
       {{"", ENOSPC}, {scratchPath, ENOSPC}, {"/tmp", ENOSPC}}},
      {"$TMPDIR missing, /tmp refuses", missing, 0, EACCES, EDQUOT,
       {{"", EACCES}, {missing, ENOENT}, {"/tmp", EDQUOT}}},
      {"$TMPDIR a file, /tmp refuses", plainFile, 0, EROFS, EACCES,
       {{"", EROFS}, {plainFile, ENOTDIR}, {"/tmp", EACCES}}},
      {"$TMPDIR missing, /tmp takes it", missing, 0, EACCES, 0, {}},
  };
  wholeFileCreate = scriptedCreate;
  wholeFileWriteInPlace = scriptedWrite;
  const std::vector<double> values = valuesFrom(0.5, 3000);
  const std::string newContents = contentsOf(values);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(path, oldText);
    setenv("TMPDIR", c.temporaryDirectory.c_str(), 1);
    captureMessages();
    script = Script{};
    script.backupError = c.backupError;
    script.backupErrorBeside = c.besideError;
    script.backupErrorInTmp = c.tmpError;
    script.target = path;
    const blkcnt_t blocksBefore = statusOf(path).st_blocks;
    const int code = writeValues(path, values);
    if (c.refusals.empty()) {
      EXPECT_EQ(code, 0) << LastErrorText;
      EXPECT_EQ(readFile(path), newContents);
      EXPECT_EQ(fs::path(script.backup).parent_path(), fs::path("/tmp"));
      EXPECT_NE(capturedMessages().find(formatWhole(amatMsgPutInPlaceBackup, script.backup)),
                std::string::npos)
          << capturedMessages();
      EXPECT_FALSE(fs::exists(script.backup));
      EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"kept.txt", "trfinal.txt"}));
      continue;
    }
    EXPECT_EQ(code, 1);
    EXPECT_EQ(std::string(LastErrorText), noBackupMessage(path, c.refusals) +
                                              formatWhole(amatMsgPutCopyKept, script.temporary));
    EXPECT_EQ(readFile(path), oldText);
    EXPECT_EQ(statusOf(path).st_blocks, blocksBefore);
    EXPECT_EQ(script.writes, 0);
    EXPECT_EQ(inPlaceWarnings(), 0);
    EXPECT_EQ(readFile(script.temporary), newContents);
    EXPECT_EQ(statusOf(script.temporary).st_mode & 07777, 0600u);
    EXPECT_EQ(filesIn({dir.path(), scratch.path()}),
              (std::set<std::string>{path, dir.file("kept.txt"), script.temporary}));
    fs::remove(script.temporary);
  }
}

// Without /proc (a chroot, a minimal container) the old contents are read through the
// file's name, where it still leads to the file written; where it leads to another file
// by then, they are not read from it: the file is not touched and the error says why.
TEST_F(WholeFileWrite, WithoutProcTheOldContentsAreReadByTheName) {
  const std::string noProc = dir.file("no-proc") + "/self/fd";
  wholeFileOwnDescriptors = noProc.c_str();
  const std::string other = dir.file("kept.txt");
  ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
  EXPECT_EQ(writeValues(path, {1, 2}), 0) << LastErrorText;
  EXPECT_EQ(readFile(other), newText);
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"kept.txt", "trfinal.txt"}));

  // The name replaced by another file before the backup is made.
  const std::string newcomer = dir.file("newcomer.txt");
  writeFile(newcomer, "another file\n");
  wholeFileCreate = scriptedCreate;
  wholeFileReserve = scriptedReserve;
  script = Script{};
  script.target = path;
  script.replaceBy = newcomer;
  EXPECT_EQ(writeValues(path, valuesFrom(1.5, 10)), 1);
  EXPECT_EQ(std::string(LastErrorText),
            formatWhole(amatMsgPutUnreadableMoved, path) +
                formatWhole(amatMsgPutCopyKept, script.temporary));
  EXPECT_EQ(readFile(other), newText);
  EXPECT_EQ(readFile(path), "another file\n");
  EXPECT_EQ(readFile(script.temporary), contentsOf(valuesFrom(1.5, 10)));
  EXPECT_EQ(script.reservations, 1);
}

// A stale handle of a network file system (ESTALE from the open of the old contents; the
// private file that gathered the new ones opens) is no name leading to another file: the
// error gives the system's own text, with or without /proc. It says the mount is gone:
// the place beside the file is listed as refusing the new contents with that text, the
// private file there goes, and a copy in $TMPDIR keeps them.
int staleOpen(const char* path, int flags) {
  if (isKept(path)) return open(path, flags);
  errno = ESTALE;
  return -1;
}

TEST_F(WholeFileWrite, StaleHandleIsReportedWithTheSystemsText) {
  ASSERT_EQ(link(path.c_str(), dir.file("kept.txt").c_str()), 0);
  const std::string noProc = dir.file("no-proc") + "/self/fd";
  wholeFileCreate = scriptedCreate;
  wholeFileOpenForReading = staleOpen;
  for (const bool proc : {true, false}) {
    SCOPED_TRACE(proc ? "with /proc" : "without /proc");
    wholeFileOwnDescriptors = proc ? saved.of(wholeFileOwnDescriptors) : noProc.c_str();
    script = Script{};
    EXPECT_EQ(writeValues(path, {1, 2}), 1);
    EXPECT_EQ(std::string(LastErrorText),
              formatWhole(amatMsgPutUnreadable, path, ESTALE) + amatMsgPutRefusedPlaces +
                  amattest::format(amatMsgPutNoBackupBeside, std::strerror(ESTALE)) +
                  formatWhole(amatMsgPutCopyKept, script.temporary));
    EXPECT_EQ(readFile(path), oldText);
    EXPECT_TRUE(inTemporaryDirectory(script.temporary)) << script.temporary;
    EXPECT_EQ(readFile(script.temporary), newText);
    EXPECT_EQ(privateFiles(dir.path()), std::vector<std::string>{});
    fs::remove(script.temporary);
  }
}

// A copy that fails part way (a volume too full to fill the file's holes) writes back
// only what it changed: the holes it never reached are not written, so the writing back
// succeeds where writing the whole old contents would fail as the copy did. The file
// keeps its old contents and size, the error says so and names the file that keeps the
// new ones; the backup is removed.
TEST_F(WholeFileWrite, FailedCopyWritesBackOnlyWhatItChanged) {
  const std::string other = dir.file("kept.txt");
  ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
  ASSERT_EQ(writeValues(path, valuesFrom(0.5, 3000)), 0) << LastErrorText;
  const std::string oldContents = readFile(path);
  const std::vector<double> values = valuesFrom(2.5, 3000);
  wholeFileCreate = scriptedCreate;
  wholeFileWriteInPlace = scriptedWrite;
  script = Script{};
  script.target = path;
  script.oldSize = static_cast<off_t>(oldContents.size());
  script.failFrom = 20000;   // beyond the first step of the copy (16 kB)
  captureMessages();
  EXPECT_EQ(writeValues(path, values), 1);
  EXPECT_EQ(std::string(LastErrorText),
            amattest::format(amatMsgPutCopyUnchanged, path.c_str(), std::strerror(ENOSPC)) +
                formatWhole(amatMsgPutCopyKept, script.temporary));
  EXPECT_EQ(readFile(path), oldContents);
  EXPECT_EQ(readFile(script.temporary), contentsOf(values));
  EXPECT_EQ(filesIn({dir.path(), scratch.path()}),
            (std::set<std::string>{path, other, script.temporary}));
}

// The warning names the backup only once it holds the old contents (filled, flushed and
// closed): no message names a file that never held them.
std::string backupAtWarning = "(none)";
int recordBackupAtWarning(int type, const char* text) {
  captureMessage(type, text);
  if (std::strstr(text, "is written in place") != nullptr && !script.backup.empty())
    backupAtWarning = readFile(script.backup);
  return 0;
}

TEST_F(WholeFileWrite, WarningNamesTheBackupOnceItHoldsTheOldContents) {
  ASSERT_EQ(link(path.c_str(), dir.file("kept.txt").c_str()), 0);
  wholeFileCreate = scriptedCreate;
  script = Script{};
  backupAtWarning = "(none)";
  captureMessages();
  currentState().host.messageCallback = recordBackupAtWarning;
  ASSERT_EQ(writeValues(path, {1, 2}), 0) << LastErrorText;
  EXPECT_EQ(backupAtWarning, oldText);
  EXPECT_EQ(inPlaceWarnings(), 1);
  EXPECT_NE(capturedMessages().find(formatWhole(amatMsgPutInPlaceBackup, script.backup)),
            std::string::npos)
      << capturedMessages();
}

// A backup is named only once it holds the old contents: one that got its room but could
// not be filled (a copy-on-write volume without room, a failing device) is named by no
// message; the warning, given once, names the backup that took them. Where no place
// takes the backup (no room, or none can be filled), no warning names one: the error
// lists the places, and the file is not touched.
TEST_F(WholeFileWrite, BackupIsNamedOnlyOnceItHoldsTheOldContents) {
  ASSERT_EQ(link(path.c_str(), dir.file("kept.txt").c_str()), 0);
  const std::string scratchPath = scratch.path().string();
  const struct {
    const char* name;
    PrivateFailures failures;
    int warned;   // the backup the warning names, in the order created (-1: none)
    int error;    // where none: the refusal of every place
  } cases[] = {
      {"no room beside", {{ENOSPC, 0, 0}, {}}, 1, 0},
      {"the one beside cannot be filled", {{}, {ENOSPC, 0, 0}}, 1, 0},
      {"the one beside fails at a write", {{}, {EIO, 0, 0}}, 1, 0},
      {"no room anywhere", {{ENOSPC, ENOSPC, ENOSPC}, {}}, -1, ENOSPC},
      {"none can be filled", {{}, {ENOSPC, ENOSPC, ENOSPC}}, -1, ENOSPC},
  };
  wholeFileCreate = scriptedCreate;
  wholeFileReservePrivate = scriptedReservePrivate;
  wholeFileFillPrivate = scriptedFillPrivate;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(path, oldText);
    script = Script{};
    privateFailures = c.failures;
    captureMessages();
    const int code = writeValues(path, {1, 2});
    std::vector<std::string> backups;
    for (const std::string& file : script.created)
      if (isBackup(file)) backups.push_back(file);
    const std::string& text = capturedMessages();
    for (size_t k = 0; k < backups.size(); k++) {
      const bool warned = static_cast<int>(k) == c.warned;
      EXPECT_EQ(text.find(backups[k]) != std::string::npos, warned) << k << "\n" << text;
      EXPECT_EQ(text.find(formatWhole(amatMsgPutInPlaceBackup, backups[k])) != std::string::npos,
                warned)
          << k << "\n" << text;
      EXPECT_FALSE(fs::exists(backups[k])) << backups[k];
    }
    if (c.warned < 0) {
      EXPECT_EQ(code, 1);
      EXPECT_EQ(inPlaceWarnings(), 0) << text;
      EXPECT_EQ(std::string(LastErrorText),
                noBackupMessage(path, {{"", c.error}, {scratchPath, c.error}, {"/tmp", c.error}}) +
                    formatWhole(amatMsgPutCopyKept, script.temporary));
      EXPECT_EQ(readFile(path), oldText);
      fs::remove(script.temporary);
      continue;
    }
    EXPECT_EQ(code, 0) << LastErrorText;
    EXPECT_EQ(readFile(path), newText);
    EXPECT_EQ(inPlaceWarnings(), 1) << text;
    EXPECT_GT(backups.size(), static_cast<size_t>(c.warned)) << text;
  }
}

// The flushes of a copy in place: the temporary file with the new contents (which the
// warning names) and the backup, then the backup's directory (so that its name survives
// a power loss), reach their devices before the first byte of the file is written, and
// the file reaches its own before the backup is removed. A flush interrupted by a signal
// is made again. Where the temporary file's flush fails, the file is not touched and the
// temporary file is kept and named; where the backup's fails, the backup counts as not
// made (the file untouched, the new contents kept); where the file's fails, the new
// contents may not all be on its device, and it may hold its old or its new contents,
// or not all of them: the error says so (a flush failure, not an incomplete copy), and
// the new contents and the backup are both kept and named. The flushes fail with EIO,
// which says the mount is gone: where the backup's or the file's flush fails, the new
// contents are kept in a copy in $TMPDIR (flushed last), the place beside the file listed
// as refusing them, and the temporary file beside it goes.
struct Flushes {
  std::string failing;               // the flush of this ("*": of each) fails with error
  int error = 0;                     // (EINTR: once each, then done)
  std::set<std::string> interrupted; // flushes that answered EINTR
  std::vector<std::string> events;   // the flushes done ("temporary", "backup", "backup's
                                     // directory", "target") and "write" (the first)
  bool backupThereAtTargetFlush = false;
};
Flushes inPlaceFlushes;

bool sameFile(int fd, const std::string& path) {
  struct stat opened {}, named {};
  return !path.empty() && fstat(fd, &opened) == 0 && stat(path.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

int observedInPlaceFlush(int fd, bool directory) {
  std::string what;
  if (directory) {
    if (!script.backup.empty() && sameFile(fd, fs::path(script.backup).parent_path().string()))
      what = "backup's directory";
  } else if (sameFile(fd, script.temporary)) {
    what = "temporary";
  } else if (sameFile(fd, script.backup)) {
    what = "backup";
  } else if (sameFile(fd, script.target)) {
    what = "target";
    inPlaceFlushes.backupThereAtTargetFlush = fs::exists(script.backup);
  }
  if (what.empty()) return directory ? fsync(fd) : fdatasync(fd);
  Flushes& f = inPlaceFlushes;
  if (f.failing == "*" || f.failing == what) {
    if (f.error == EINTR && f.interrupted.insert(what).second) {
      errno = EINTR;
      return -1;
    }
    if (f.error != EINTR) {
      f.events.push_back(what);
      errno = f.error;
      return -1;
    }
  }
  f.events.push_back(what);
  return directory ? fsync(fd) : fdatasync(fd);
}

ssize_t flushObservedWrite(int fd, const void* data, size_t size, off_t offset) {
  if (script.writes++ == 0) inPlaceFlushes.events.push_back("write");
  return pwrite(fd, data, size, offset);
}

TEST_F(WholeFileWrite, ContentsAndBackupReachTheirDevicesBeforeTheCopy) {
  const std::string other = dir.file("kept.txt");
  ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
  const std::string scratchPath = scratch.path().string();
  const std::vector<std::string> inOrder = {"temporary", "backup", "backup's directory",
                                            "write", "target"};
  const struct {
    const char* name;
    const char* failing;
    int error;
  } cases[] = {{"all flushed", "", 0},
               {"every flush interrupted once", "*", EINTR},
               {"the temporary file's flush fails", "temporary", EIO},
               {"the backup's flush fails", "backup", EIO},
               {"the file's flush fails", "target", EIO}};
  wholeFileCreate = scriptedCreate;
  wholeFileWriteInPlace = flushObservedWrite;
  wholeFileFlush = observedInPlaceFlush;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(path, oldText);
    script = Script{};
    script.target = path;
    // Only beside and in $TMPDIR: /tmp refuses backups here.
    script.backupErrorInTmp = EACCES;
    inPlaceFlushes = Flushes{};
    inPlaceFlushes.failing = c.failing;
    inPlaceFlushes.error = c.error;
    captureMessages();
    const int code = writeValues(path, {1, 2});
    const std::string failing = c.failing;
    if (c.error == 0 || c.error == EINTR) {
      EXPECT_EQ(code, 0) << LastErrorText;
      EXPECT_EQ(inPlaceFlushes.events, inOrder);
      EXPECT_TRUE(inPlaceFlushes.backupThereAtTargetFlush);
      EXPECT_EQ(readFile(path), newText);
      EXPECT_EQ(filesIn({dir.path(), scratch.path()}), (std::set<std::string>{path, other}));
    } else if (failing == "temporary") {
      EXPECT_EQ(code, 1);
      // Every copy of the unflushed file fails its flush too (beside it, in $TMPDIR, in
      // /tmp): no flushed file keeps the new contents, and none is left.
      EXPECT_EQ(inPlaceFlushes.events,
                (std::vector<std::string>{"temporary", "temporary", "temporary", "temporary"}));
      EXPECT_EQ(std::string(LastErrorText),
                formatWhole(amatMsgPutFlushOld, path, EIO) + amatMsgPutRefusedPlaces +
                    amattest::format(amatMsgPutNoBackupBeside, std::strerror(EIO)) +
                    amattest::format(amatMsgPutNoBackupIn, scratchPath.c_str(),
                                     std::strerror(EIO)) +
                    amattest::format(amatMsgPutNoBackupIn, "/tmp", std::strerror(EIO)) +
                    amatMsgPutNotKept);
      EXPECT_EQ(inPlaceWarnings(), 0) << capturedMessages();
      EXPECT_EQ(readFile(path), oldText);
      EXPECT_EQ(fs::path(script.temporary).parent_path(), fs::path("/tmp"));
      EXPECT_FALSE(fs::exists(script.temporary));
      EXPECT_EQ(filesIn({dir.path(), scratch.path()}), (std::set<std::string>{path, other}));
    } else if (failing == "backup") {
      EXPECT_EQ(code, 1);
      EXPECT_EQ(inPlaceFlushes.events,
                (std::vector<std::string>{"temporary", "backup", "backup", "temporary"}));
      EXPECT_EQ(std::string(LastErrorText),
                noBackupMessage(path, {{"", EIO}, {scratchPath, EIO}, {"/tmp", EACCES}}) +
                    amatMsgPutRefusedPlaces +
                    amattest::format(amatMsgPutNoBackupBeside, std::strerror(EIO)) +
                    formatWhole(amatMsgPutCopyKept, script.temporary));
      EXPECT_EQ(readFile(path), oldText);
      EXPECT_TRUE(inTemporaryDirectory(script.temporary)) << script.temporary;
      EXPECT_EQ(readFile(script.temporary), newText);
      EXPECT_EQ(filesIn({dir.path(), scratch.path()}),
                (std::set<std::string>{path, other, script.temporary}));
      fs::remove(script.temporary);
    } else {
      EXPECT_EQ(code, 1);
      std::vector<std::string> events = inOrder;
      events.push_back("temporary");
      EXPECT_EQ(inPlaceFlushes.events, events);
      EXPECT_EQ(std::string(LastErrorText),
                formatWhole(amatMsgPutCopyNotFlushed, path, EIO) + amatMsgPutRefusedPlaces +
                    amattest::format(amatMsgPutNoBackupBeside, std::strerror(EIO)) +
                    formatWhole(amatMsgPutCopyKept, script.temporary) +
                    formatWhole(amatMsgPutBackupKept, script.backup));
      EXPECT_TRUE(inTemporaryDirectory(script.temporary)) << script.temporary;
      EXPECT_EQ(readFile(script.temporary), newText);
      EXPECT_EQ(readFile(script.backup), oldText);
      EXPECT_EQ(filesIn({dir.path(), scratch.path()}),
                (std::set<std::string>{path, other, script.temporary, script.backup}));
      fs::remove(script.temporary);
      fs::remove(script.backup);
    }
  }
}

// A private file's name keeps at most 100 bytes of the target's name, cut where a UTF-8
// character begins: a name shown or typed back as text holds no half character.
TEST_F(WholeFileWrite, PrivateNamesCutNoCharacterInHalf) {
  const auto repeated = [](const std::string& text, int count) {
    std::string all;
    for (int i = 0; i < count; i++) all += text;
    return all;
  };
  const std::string twoBytes = "\xC3\xA9", threeBytes = "\xE2\x82\xAC",
                    fourBytes = "\xF0\x9D\x84\x9E";
  const struct {
    const char* name;
    std::string target;
    size_t kept;   // bytes of it in the private name
  } cases[] = {
      {"'.x' and 60 two-byte characters", ".x" + repeated(twoBytes, 60), 100},
      {"'x' and 60 two-byte characters", "x" + repeated(twoBytes, 60), 99},
      {"'xy' and 40 three-byte characters", "xy" + repeated(threeBytes, 40), 98},
      {"'x' and 30 four-byte characters", "x" + repeated(fourBytes, 30), 97},
      {"120 ASCII characters", std::string(120, 'a'), 100},
      {"120 bytes that are no UTF-8", std::string(120, '\x80'), 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char* created = nullptr;
    const int fd = createPrivateFile(dir.file(c.target).c_str(), temporarySuffix,
                                     PrivatePlace::beside, &created);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    close(fd);
    const std::string name = fs::path(created).filename().string();
    EXPECT_EQ(name.substr(0, c.kept + 2 + std::to_string(getpid()).size() + 1),
              "." + c.target.substr(0, c.kept) + "." + std::to_string(getpid()) + ".");
    unlink(created);
    std::free(created);
  }
}

// A target whose temporary file's path would pass the system's limit (PATH_MAX) is
// written in place from memory, its backup made in the directory for temporary files,
// and the warning says why.
TEST_F(WholeFileWrite, TooLongTemporaryPathIsSaidInTheWarning) {
  // A directory path that leaves room for "/trfinal.txt" and not for the temporary
  // file's 20 or so characters more.
  const size_t targetLength = PATH_MAX - 10;
  fs::path deep = dir.path();
  while (deep.string().size() + 1 + 250 + 12 < targetLength) deep /= std::string(250, 'd');
  deep /= std::string(targetLength - deep.string().size() - 1 - 12, 'e');
  fs::create_directories(deep);
  const std::string target = (deep / "trfinal.txt").string();
  ASSERT_EQ(target.size(), targetLength);
  writeFile(target, oldText);
  ASSERT_EQ(readFile(target), oldText);
  ASSERT_EQ(writeValues(target, {1, 2}), 0) << LastErrorText;
  EXPECT_EQ(readFile(target), newText);
  EXPECT_NE(capturedMessages().find(amattest::format(amatMsgPutInPlaceLongName, target.c_str(),
                                                     std::strerror(ENAMETOOLONG))),
            std::string::npos)
      << capturedMessages();
  EXPECT_EQ(entries(deep), std::vector<std::string>{"trfinal.txt"});
  EXPECT_TRUE(fs::is_empty(scratch.path()));
}

// The old contents beyond what the copy has reached stay until the last byte is
// written: the excess is cut after it, never by emptying the target first.
TEST_F(WholeFileWrite, TargetIsCutOnlyAfterTheLastByte) {
  ASSERT_EQ(writeValues(path, valuesFrom(0.5, 3000)), 0) << LastErrorText;
  const std::string oldContents = readFile(path);
  const std::vector<double> shorter = valuesFrom(1.5, 1000);
  script = Script{};
  script.target = path;
  script.oldSize = static_cast<off_t>(oldContents.size());
  script.newContents = contentsOf(shorter);
  ASSERT_GT(script.newContents.size(), 16384u);
  ASSERT_LT(script.newContents.size(), oldContents.size());
  ASSERT_EQ(link(path.c_str(), dir.file("kept.txt").c_str()), 0);
  wholeFileWriteInPlace = scriptedWrite;
  ASSERT_EQ(writeValues(path, shorter), 0) << LastErrorText;
  EXPECT_EQ(script.targetAtFirstWrite, oldContents);
  EXPECT_GT(script.writes, 1);
  EXPECT_EQ(readFile(path), script.newContents);
}


// ---------------------------------------------------------------------------
// Every kind of existing target under every failure, checked against one rule: at every
// moment the target holds its old contents or its complete new contents, except while a
// copy into it runs after a warning that names the backup of the old contents (and the
// temporary file of the new ones); after a failed copy it holds its old contents again,
// or, where they cannot be written back, the backup and the new contents are kept and
// named. A failed copy fails with EIO, which says the mount is gone: new contents
// gathered beside the target are then kept in a copy in $TMPDIR instead, the place beside
// it listed as refusing them. The stand-ins of the creations, of the reservation and of
// the writes into the target look at the files at those moments; the end state is
// checked after each case.

enum class Target {
  single, hardLinked, renameEperm, renameEbusy, renameExdev, noNewFile, symbolicLink
};
enum class Failure {
  none, noRoomForTemporary, quotaForTemporary, temporaryWrite, noRoomInTarget, noBackup, copy,
  copyAndWriteBack, discard, unreservable, noRoomUnreservable
};

// What the stand-ins saw (reset for each case).
struct Observed {
  std::string target;        // the file that is written (through a link: its file)
  std::string temporary;     // the last temporary file created (its path)
  std::string gathered;      // the first one: where the new contents were gathered
  std::string backup;        // the last backup created (its path)
  std::string oldContents, newContents;
  int createError = 0;       // creations outside $TMPDIR fail with this (0: done)
  int backupError = 0;       // creations of backups fail with this (0: done)
  int reserveError = 0;      // the reservation fails with this (0: done)
  bool failCopy = false;     // the second write into the target fails (EIO)
  bool failWriteBack = false;   // and so do all after it (the writing back)
  bool failBeyondOldEnd = false;   // writes beyond the old end fail (ENOSPC)
  int reservations = 0;
  bool oldAtReservation = true;   // the target held its old contents at each reservation
  int writes = 0;
  int reservationsAtFirstWrite = 0;
  int warningsAtFirstWrite = -1;
  bool temporaryCompleteAtFirstWrite = false;
  bool backupCompleteAtFirstWrite = false;
};
Observed observed;

int observedCreate(const char* path, int flags, mode_t mode) {
  int error = isBackup(path) ? observed.backupError : 0;
  if (error == 0 && !inTemporaryDirectory(path)) error = observed.createError;
  if (error != 0) {
    errno = error;
    return -1;
  }
  (isBackup(path) ? observed.backup : observed.temporary) = path;
  if (!isBackup(path) && observed.gathered.empty()) observed.gathered = path;
  return open(path, flags, mode);
}

int observedReserve(int fd, int mode, off_t offset, off_t length) {
  observed.reservations++;
  if (readFile(observed.target) != observed.oldContents) observed.oldAtReservation = false;
  if (observed.reserveError != 0) {
    errno = observed.reserveError;
    return -1;
  }
  return fallocate(fd, mode, offset, length);
}

ssize_t observedWrite(int fd, const void* data, size_t size, off_t offset) {
  if (observed.writes++ == 0) {
    observed.reservationsAtFirstWrite = observed.reservations;
    observed.warningsAtFirstWrite = inPlaceWarnings();
    observed.temporaryCompleteAtFirstWrite =
        fs::exists(observed.temporary) && readFile(observed.temporary) == observed.newContents;
    observed.backupCompleteAtFirstWrite =
        fs::exists(observed.backup) && readFile(observed.backup) == observed.oldContents;
  }
  const off_t oldEnd = static_cast<off_t>(observed.oldContents.size());
  if (observed.failBeyondOldEnd && offset + static_cast<off_t>(size) > oldEnd) {
    if (offset >= oldEnd) {
      errno = ENOSPC;
      return -1;
    }
    size = static_cast<size_t>(oldEnd - offset);
  }
  if (observed.writes == 1) {
    // A part only, so that a failure of the next write leaves the target cut.
    return pwrite(fd, data, std::min<size_t>(size, 100), offset);
  }
  if ((observed.failCopy && observed.writes == 2) ||
      (observed.failWriteBack && observed.writes > 2)) {
    errno = EIO;
    return -1;
  }
  return pwrite(fd, data, size, offset);
}

// Writes values to path under a file-size limit of 4096 bytes (SIGXFSZ ignored, as a
// shell's "trap '' XFSZ; ulimit -f 4" does); the limit is lifted again afterwards.
int writeValuesLimited(const std::string& path, const std::vector<double>& values) {
  struct rlimit saved {};
  getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit limit = saved;
  limit.rlim_cur = 4096;
  void (*const savedHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &limit);
  const int code = writeValues(path, values);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, savedHandler);
  return code;
}

TEST_F(WholeFileWrite, EveryTargetUnderEveryFailureHoldsOldOrNewContents) {
  // The new contents, over 16 kB (more than one step of a copy) and over the limit of
  // writeValuesLimited; the complete file is the one written beside, by the rename.
  std::vector<double> values(3000);
  for (size_t i = 0; i < values.size(); i++) values[i] = 0.5 + static_cast<double>(i);
  TemporaryDirectory reference;
  ASSERT_EQ(writeValues(reference.file("new.txt"), values), 0) << LastErrorText;
  const std::string newContents = readFile(reference.file("new.txt"));
  ASSERT_GT(newContents.size(), 16384u);
  wholeFileRename = refusingRename;
  wholeFileCreate = observedCreate;
  wholeFileReserve = observedReserve;
  wholeFileWriteInPlace = observedWrite;

  const struct {
    Target kind;
    const char* name;
    int renameError;
    bool copies;   // the new contents are copied into the target
  } targets[] = {
      {Target::single, "single name", 0, false},
      {Target::hardLinked, "hard-linked", 0, true},
      {Target::renameEperm, "rename refused (EPERM)", EPERM, true},
      {Target::renameEbusy, "rename refused (EBUSY)", EBUSY, true},
      {Target::renameExdev, "rename refused (EXDEV)", EXDEV, true},
      {Target::noNewFile, "directory takes no new file", 0, true},
      {Target::symbolicLink, "symbolic link", 0, true},
  };
  const struct {
    Failure failure;
    const char* name;
  } failures[] = {{Failure::none, "none"},
                  {Failure::noRoomForTemporary, "no room for the temporary file"},
                  {Failure::quotaForTemporary, "quota reached by the temporary file"},
                  {Failure::temporaryWrite, "a failed write into the temporary file"},
                  {Failure::noRoomInTarget, "no room in the target"},
                  {Failure::noBackup, "no room for the backup"},
                  {Failure::copy, "a failed copy"},
                  {Failure::copyAndWriteBack, "a failed copy and writing back"},
                  {Failure::discard, "discard"},
                  {Failure::unreservable, "a file system that cannot reserve room"},
                  {Failure::noRoomUnreservable,
                   "no room beyond the old end where room cannot be reserved"}};
  int caseNumber = 0;
  for (const auto& t : targets) {
    for (const auto& f : failures) {
      const Failure failure = f.failure;
      SCOPED_TRACE(std::string(t.name) + ", failure: " + f.name);
      const bool memory = t.kind == Target::noNewFile;   // no temporary file can be made
      const bool temporaryRefused =
          failure == Failure::noRoomForTemporary || failure == Failure::quotaForTemporary;
      if (memory && temporaryRefused) continue;   // its temporary file is refused already

      // The case's own directory with the old file (and its other name or link).
      const fs::path caseDir = dir / ("case" + std::to_string(caseNumber++));
      fs::create_directories(caseDir / "kept");
      const std::string written = (caseDir / "trfinal.txt").string();
      observed = Observed{};
      observed.target = written;
      std::string otherName;
      if (t.kind == Target::symbolicLink) {
        observed.target = (caseDir / "kept" / "state.txt").string();
        writeFile(observed.target, oldText);
        fs::create_symlink("kept/state.txt", written);
      } else {
        writeFile(written, oldText);
      }
      if (t.kind == Target::hardLinked) {
        otherName = (caseDir / "day1.txt").string();
        ASSERT_EQ(link(written.c_str(), otherName.c_str()), 0);
      }
      const std::vector<fs::path> places = {caseDir, caseDir / "kept", scratch.path()};
      const std::set<std::string> filesBefore = filesIn(places);
      observed.oldContents = oldText;
      observed.newContents = newContents;
      if (memory) observed.createError = EACCES;
      if (failure == Failure::noRoomForTemporary) observed.createError = ENOSPC;
      if (failure == Failure::quotaForTemporary) observed.createError = EDQUOT;
      if (failure == Failure::noRoomInTarget) observed.reserveError = ENOSPC;
      if (failure == Failure::noBackup) observed.backupError = ENOSPC;
      if (failure == Failure::unreservable || failure == Failure::noRoomUnreservable)
        observed.reserveError = EOPNOTSUPP;
      observed.failBeyondOldEnd = failure == Failure::noRoomUnreservable;
      observed.failCopy = failure == Failure::copy || failure == Failure::copyAndWriteBack;
      observed.failWriteBack = failure == Failure::copyAndWriteBack;
      injectedRenameError = t.renameError;
      captureMessages();

      int code = 0;
      if (failure == Failure::discard) {
        WholeFile whole;
        ASSERT_EQ(wholeFileOpen(written.c_str(), 0, &whole), WholeFileOpen::opened);
        std::fputs(newContents.c_str(), whole.stream);
        std::fflush(whole.stream);
        wholeFileDiscard(&whole);
        code = 1;
      } else if (failure == Failure::temporaryWrite) {
        code = writeValuesLimited(written, values);
      } else {
        code = writeValues(written, values);
      }
      injectedRenameError = 0;

      // What each case must end with: the new contents, or the old ones with the
      // message of the failed step (a failed copy written back names the temporary file
      // that keeps the new contents), or, where the writing back failed too, the old and
      // the new contents kept in the files the message names.
      const bool unreservable =
          failure == Failure::unreservable || failure == Failure::noRoomUnreservable;
      const bool copyRuns = t.copies && (failure == Failure::none || failure == Failure::copy ||
                                         failure == Failure::copyAndWriteBack || unreservable);
      const bool succeeds = failure == Failure::none || failure == Failure::unreservable ||
                            (!t.copies && (failure == Failure::noRoomInTarget ||
                                           failure == Failure::noBackup ||
                                           failure == Failure::copy ||
                                           failure == Failure::copyAndWriteBack || unreservable));
      const bool lost = t.copies && failure == Failure::copyAndWriteBack;
      std::string message;
      std::set<std::string> kept;
      if (temporaryRefused) {
        // No room beside the name even for the temporary file: the new contents are kept
        // in $TMPDIR, named.
        message = amattest::format(amatMsgPutNoSpace, written.c_str()) +
                  amattest::format(amatMsgPutNoBackupBeside,
                                   std::strerror(observed.createError)) +
                  amattest::format(amatMsgPutCopyKept, observed.temporary.c_str());
        kept.insert(observed.temporary);
        EXPECT_EQ(fs::path(observed.temporary).parent_path(), scratch.path());
        EXPECT_EQ(readFile(observed.temporary), newContents);
      } else if (failure == Failure::temporaryWrite) {
        // Gathered in memory, the new contents fit under the limit nowhere either.
        message = memory ? amattest::format(amatMsgPutNoRoom, written.c_str(),
                                            std::strerror(EFBIG)) +
                               amatMsgPutRefusedPlaces +
                               amattest::format(amatMsgPutNoBackupBeside, std::strerror(EACCES)) +
                               amattest::format(amatMsgPutNoBackupIn,
                                                scratch.path().string().c_str(),
                                                std::strerror(EFBIG)) +
                               amattest::format(amatMsgPutNoBackupIn, "/tmp",
                                                std::strerror(EACCES)) +
                               amatMsgPutNotKept
                         : amattest::format(amatMsgPutWriteKept, written.c_str(),
                                            std::strerror(EFBIG)) +
                               amatMsgPutRefusedPlaces +
                               amattest::format(amatMsgPutNoBackupBeside, std::strerror(EFBIG)) +
                               amattest::format(amatMsgPutNoBackupIn,
                                                scratch.path().string().c_str(),
                                                std::strerror(EFBIG)) +
                               amattest::format(amatMsgPutNoBackupIn, "/tmp",
                                                std::strerror(EFBIG)) +
                               amatMsgPutNotKept;
      } else if ((failure == Failure::noRoomInTarget || failure == Failure::noRoomUnreservable) &&
                 t.copies) {
        // The complete new contents are kept: the temporary file, or gathered in memory,
        // a file of their own in $TMPDIR.
        message = amattest::format(amatMsgPutNoRoom, written.c_str(), std::strerror(ENOSPC)) +
                  amattest::format(amatMsgPutCopyKept, observed.temporary.c_str());
        kept.insert(observed.temporary);
      } else if (failure == Failure::noBackup && t.copies) {
        message = noBackupMessage(written, {{"", ENOSPC},
                                            {scratch.path().string(), ENOSPC},
                                            {"/tmp", ENOSPC}}) +
                  amattest::format(amatMsgPutCopyKept, observed.temporary.c_str());
        kept.insert(observed.temporary);
      } else if ((failure == Failure::copy || lost) && t.copies) {
        // The new contents are kept in a file of their own in $TMPDIR: gathered in memory,
        // or gathered beside the target, which after EIO is listed as refusing them. A
        // writing back that fails with EIO too may have been carried out or not: the file
        // may hold its old contents, the new ones or a part of them.
        message = amattest::format(lost ? amatMsgPutCopyUnknown : amatMsgPutCopyUnchanged,
                                   written.c_str(), std::strerror(EIO));
        if (!memory)
          message += std::string(amatMsgPutRefusedPlaces) +
                     amattest::format(amatMsgPutNoBackupBeside, std::strerror(EIO));
        message += amattest::format(amatMsgPutCopyKept, observed.temporary.c_str());
        kept.insert(observed.temporary);
        EXPECT_EQ(fs::path(observed.temporary).parent_path(), scratch.path());
        EXPECT_EQ(readFile(observed.temporary), newContents);
        if (lost) {
          message += amattest::format(amatMsgPutBackupKept, observed.backup.c_str());
          kept.insert(observed.backup);
        }
      }

      EXPECT_EQ(code, succeeds ? 0 : 1);
      if (failure != Failure::discard) {
        EXPECT_EQ(std::string(code == 0 ? "" : LastErrorText), message);
      }
      EXPECT_TRUE(observed.oldAtReservation);
      if (lost) {
        // Cut after the warning; the files it named keep both contents.
        EXPECT_NE(readFile(observed.target), oldText);
        EXPECT_EQ(readFile(observed.temporary), newContents);
        EXPECT_EQ(readFile(observed.backup), oldText);
      } else {
        EXPECT_EQ(readFile(observed.target), succeeds ? newContents : oldText);
      }
      std::set<std::string> filesAfter = filesBefore;
      filesAfter.insert(kept.begin(), kept.end());
      EXPECT_EQ(filesIn(places), filesAfter);
      if (copyRuns) {
        // The room was reserved, the old contents backed up, then the warning given,
        // naming the backup and any temporary file, before the first byte.
        EXPECT_EQ(observed.reservationsAtFirstWrite, 1);
        EXPECT_EQ(inPlaceWarnings(), 1);
        EXPECT_EQ(observed.warningsAtFirstWrite, 1);
        EXPECT_TRUE(observed.backupCompleteAtFirstWrite);
        const std::string warning =
            t.kind == Target::hardLinked
                ? amattest::format(amatMsgPutInPlaceLinked, written.c_str())
            : t.kind == Target::symbolicLink
                ? amattest::format(amatMsgPutInPlaceSymbolic, written.c_str())
                : inPlaceWarning(written, memory ? EACCES : t.renameError);
        EXPECT_NE(capturedMessages().find(warning), std::string::npos) << capturedMessages();
        EXPECT_NE(capturedMessages().find(
                      amattest::format(amatMsgPutInPlaceBackup, observed.backup.c_str())),
                  std::string::npos)
            << capturedMessages();
        const std::string keptLine =
            amattest::format(amatMsgPutInPlaceKept, observed.gathered.c_str());
        EXPECT_EQ(capturedMessages().find(keptLine) != std::string::npos, !memory)
            << capturedMessages();
        if (!memory) {
          EXPECT_TRUE(observed.temporaryCompleteAtFirstWrite);
        }
        // Nothing of either lies in the directory of a link's file.
        EXPECT_EQ(fs::path(observed.backup).parent_path(), memory ? scratch.path() : caseDir);
      } else {
        // Nothing was cut, so nothing is warned.
        EXPECT_EQ(inPlaceWarnings(), 0) << capturedMessages();
        EXPECT_EQ(observed.writes, 0);
      }
      if (!otherName.empty()) {
        EXPECT_EQ(readFile(otherName), readFile(written));
      }
      if (t.kind == Target::symbolicLink) {
        EXPECT_TRUE(fs::is_symlink(written));
      }
      for (const std::string& file : kept) fs::remove(file);
    }
  }
}

}  // namespace

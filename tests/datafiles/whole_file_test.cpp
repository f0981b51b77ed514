// Matrix files written whole: the new file replaces the old one by a rename once it is
// complete, so a failure (or a kill) while writing leaves the old file as it was and no
// temporary file behind; permissions, owner and symbolic links of the old file stay;
// devices, pipes and hard-linked files are written in place, and so, after a warning
// once a run, is a file whose directory takes no new file or refuses the rename.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "amat_test_support.h"
#include "datafiles/amat_messages.h"
#include "datafiles/amatrix.h"
#include "datafiles/whole_file.h"

namespace {

struct stat statusOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status;
}

// The names in a directory, sorted.
std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Writes a file of class "Atarvrun" holding the one matrix "x" with the values given.
int writeValues(const std::string& path, std::vector<double> values) {
  Amatrix m{};
  amatInit(&m, "x", static_cast<int>(values.size()), 1, doubleMatrix, values.data());
  const AmatPutItem items[] = {{&m, 0, nullptr, nullptr}};
  return amatPutAll(path.c_str(), 0, "Atarvrun", "1.4", nullptr, items, 1);
}

const char* const oldText = "#1\nchar Aclass(3,8)\nAtarvrun\n1.4\n \n\ndouble x(1,1)\n  7\n\n";
const char* const newText = "#1\nchar Aclass(3,8)\nAtarvrun\n1.4\n \n\ndouble x(2,1)\n  1\n  2\n\n";

// How often the in-place warning was printed since captureMessages().
int inPlaceWarnings() {
  const std::string& text = capturedMessages();
  int count = 0;
  for (size_t at = text.find("is written in place"); at != std::string::npos;
       at = text.find("is written in place", at + 1))
    count++;
  return count;
}

// The in-place warning as printed for path and the refusal error.
std::string inPlaceWarning(const std::string& path, int error) {
  return amattest::format(amatMsgPutInPlace, path.c_str(), std::strerror(error));
}

class WholeFileWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.file("trfinal.txt");
    ASSERT_EQ(writeValues(path, {7}), 0) << LastErrorText;
    ASSERT_EQ(readFile(path), oldText);
    currentState().resultFile.inPlaceWarned = 0;
    captureMessages();
  }
  void TearDown() override {
    currentState().host.messageCallback = nullptr;
    wholeFileRename = savedRename;
  }
  TemporaryDirectory dir;
  std::string path;
  int (*const savedRename)(const char*, const char*) = wholeFileRename;
};

// The rename of the next writes fails with this error (0: the rename is done).
int injectedRenameError = 0;
int refusingRename(const char* from, const char* to) {
  if (injectedRenameError == 0) return std::rename(from, to);
  errno = injectedRenameError;
  return -1;
}

// Runs work in a child process as the user nobody (no capability left to pass over
// permissions or the sticky bit) and gives its exit code: 0 when work gave 0, 99 when
// the user could not be changed.
int exitCodeAsNobody(const std::function<int()>& work) {
  constexpr uid_t nobody = 65534;
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setresgid(nobody, nobody, nobody) != 0 ||
        setresuid(nobody, nobody, nobody) != 0)
      _exit(99);
    _exit(work());
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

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
  std::vector<double> big(5000, 0.25);
  Amatrix good{}, bad{};
  amatInit(&good, "big", 5000, 1, doubleMatrix, big.data());
  amatInit(&bad, "v", 1, 1, voidMatrix, big.data());
  const AmatPutItem items[] = {{&good, 0, nullptr, nullptr}, {&bad, 0, nullptr, nullptr}};
  EXPECT_EQ(amatPutAll(path.c_str(), 0, "Atarvrun", "1.4", nullptr, items, 2), 1);
  EXPECT_EQ(std::string(LastErrorText), amattest::format(amatMsgPutVoid, "v", 1L, 1L, path.c_str()));
  EXPECT_EQ(readFile(path), oldText);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"trfinal.txt"});
}

// A write that the system refuses (the file-size limit, as a full disk would) while
// the data reach the file: in a child process, whose limit does not touch the tests.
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
    const std::string expected = amattest::format(amatMsgPutFailed, "x", 20000L, 1L, path.c_str(),
                                                  "File too large");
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

// Through a symbolic link the file it leads to is replaced (in its own directory) and
// the link stays; a dangling link is written through, creating the file it names.
TEST_F(WholeFileWrite, SymbolicLinkStaysAndItsFileIsReplaced) {
  fs::create_directory(dir / "kept");
  const std::string real = dir.file("kept/state.txt");
  ASSERT_EQ(writeValues(real, {7}), 0);
  const ino_t before = statusOf(real).st_ino;
  fs::create_symlink("kept/state.txt", dir / "link.txt");
  ASSERT_EQ(writeValues(dir.file("link.txt"), {1, 2}), 0) << LastErrorText;
  EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
  EXPECT_EQ(readFile(real), newText);
  EXPECT_NE(statusOf(real).st_ino, before);
  EXPECT_EQ(entries(dir / "kept"), std::vector<std::string>{"state.txt"});

  fs::create_symlink("kept/missing.txt", dir / "dangling.txt");
  ASSERT_EQ(writeValues(dir.file("dangling.txt"), {1, 2}), 0) << LastErrorText;
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.txt"));
  EXPECT_EQ(readFile(dir / "kept/missing.txt"), newText);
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

// Refused targets give the open message as before and leave nothing behind; a user's
// file that happens to have the temporary file's first name is left alone.
TEST_F(WholeFileWrite, RefusedTargetsAndTakenTemporaryNames) {
  const std::string directory = dir.file("adir");
  fs::create_directory(directory);
  EXPECT_EQ(writeValues(directory, {1}), 1);
  EXPECT_EQ(std::string(LastErrorText),
            amattest::format(amatMsgPutOpen, directory.c_str(), "Is a directory"));
  const std::string missing = dir.file("nodir/x.txt");
  EXPECT_EQ(writeValues(missing, {1}), 1);
  EXPECT_EQ(std::string(LastErrorText),
            amattest::format(amatMsgPutOpen, missing.c_str(), "No such file or directory"));
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"adir", "trfinal.txt"}));
  EXPECT_TRUE(fs::is_empty(directory));

  const std::string taken = dir.file(".trfinal.txt." + std::to_string(getpid()) + ".0.tmp");
  writeFile(taken, "user's own");
  ASSERT_EQ(writeValues(path, {1, 2}), 0) << LastErrorText;
  EXPECT_EQ(readFile(path), newText);
  EXPECT_EQ(readFile(taken), "user's own");
  EXPECT_EQ(entries(dir.path()).size(), 3u);
}

// The helper on its own: a discarded file leaves the target untouched, a committed one
// replaces it.
TEST_F(WholeFileWrite, DiscardLeavesTheTargetCommitReplacesIt) {
  WholeFile whole;
  ASSERT_EQ(wholeFileOpen(path.c_str(), 0, &whole), 0);
  std::fputs("partial", whole.stream);
  std::fflush(whole.stream);
  EXPECT_EQ(readFile(path), oldText);  // the new data are elsewhere while being written
  EXPECT_EQ(entries(dir.path()).size(), 2u);
  wholeFileDiscard(&whole);
  EXPECT_EQ(readFile(path), oldText);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"trfinal.txt"});

  ASSERT_EQ(wholeFileOpen(path.c_str(), 1, &whole), 0);
  std::fputs("whole", whole.stream);
  EXPECT_EQ(readFile(path), oldText);
  ASSERT_EQ(wholeFileCommit(&whole), 0);
  EXPECT_EQ(readFile(path), "whole");
  EXPECT_EQ(whole.stream, nullptr);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"trfinal.txt"});
}

// A file with a second name is written in place: both names see the new contents, the
// inode stays, nothing is warned.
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
  EXPECT_EQ(inPlaceWarnings(), 0);
}

// Another user's writable file (0666, owned by root) written by the user nobody: in a
// sticky world-writable directory the rename over it is refused (EPERM), in a directory
// nobody may not write the temporary file cannot be created (EACCES). Either way the
// data go into the file itself, with the warning once for two writes.
TEST_F(WholeFileWrite, AnotherUsersFileIsWrittenInPlaceWhereTheDirectoryRefuses) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  struct Case {
    mode_t directoryMode;
    int refusal;
  };
  for (const Case c : {Case{01777, EPERM}, Case{0755, EACCES}}) {
    SCOPED_TRACE(c.directoryMode);
    ASSERT_EQ(writeValues(path, {7}), 0) << LastErrorText;
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), c.directoryMode), 0);
    const ino_t before = statusOf(path).st_ino;
    const int code = exitCodeAsNobody([&] {
      currentState().resultFile.inPlaceWarned = 0;
      captureMessages();
      if (writeValues(path, {7}) != 0 || writeValues(path, {1, 2}) != 0) {
        std::fputs(LastErrorText, stderr);
        return 1;
      }
      if (inPlaceWarnings() != 1) return 2;
      return capturedMessages().find(inPlaceWarning(path, c.refusal)) != std::string::npos ? 0 : 3;
    });
    ASSERT_EQ(chmod(dir.path().c_str(), 0700), 0);
    if (code == 99) GTEST_SKIP() << "cannot act as the user nobody";
    EXPECT_EQ(code, 0) << "1: a write failed, 2: not one warning, 3: another warning";
    EXPECT_EQ(readFile(path), newText);
    EXPECT_EQ(statusOf(path).st_ino, before);
    EXPECT_EQ(statusOf(path).st_uid, 0u);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"trfinal.txt"});
  }
}

// A rename refused as for a file mounted on its own (EBUSY), on another file system
// (EXDEV) or in a sticky directory (EPERM): the complete data go into the target (same
// inode, the old contents gone), the temporary file is removed, one warning a run.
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
  EXPECT_EQ(inPlaceWarnings(), 1);
  EXPECT_NE(capturedMessages().find(inPlaceWarning(path, EBUSY)), std::string::npos)
      << capturedMessages();
}

// A rename that fails otherwise is reported as the rename, naming the file and the
// reason; the file keeps its old contents and the temporary file is gone. With the
// helper on its own, a target replaced by a directory in the meantime (EISDIR).
TEST_F(WholeFileWrite, FailedRenameIsReportedAsTheRename) {
  wholeFileRename = refusingRename;
  injectedRenameError = EIO;
  EXPECT_EQ(writeValues(path, {1, 2}), 1);
  injectedRenameError = 0;
  EXPECT_EQ(std::string(LastErrorText),
            amattest::format(amatMsgPutRename, path.c_str(), std::strerror(EIO)));
  EXPECT_EQ(readFile(path), oldText);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"trfinal.txt"});
  EXPECT_EQ(inPlaceWarnings(), 0);

  WholeFile whole;
  ASSERT_EQ(wholeFileOpen(path.c_str(), 0, &whole), 0);
  std::fputs("whole", whole.stream);
  ASSERT_EQ(unlink(path.c_str()), 0);
  fs::create_directory(path);
  writeFile(dir / "trfinal.txt" / "inside", "kept");
  EXPECT_EQ(wholeFileCommit(&whole), wholeFileRenameFailed);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(readFile(dir / "trfinal.txt" / "inside"), "kept");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"trfinal.txt"});
}

}  // namespace

// The gathered new contents of a file written whole are read back through a read-only
// descriptor of their own, opened where a mount that stores a file at its close answers
// at once: a private file once the descriptor that wrote it is closed. A FUSE mount of an
// object store without a write cache holds a read-only open of a file still open for
// writing for seconds and then refuses it; the stand-in here refuses such an open at
// once and counts it. A private file whose mode refuses its owner reading is read back
// through a second descriptor of the writing one, as before.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "amat_test_support.h"
#include "datafiles/whole_file_calls.h"
#include "whole_file_test_support.h"

namespace {

using namespace wholefiletest;

int refusedOpens = 0;   // read-only opens of a file this process still had open for writing
int duplicates = 0;     // second descriptors of a writing one

// Whether this process holds a descriptor open for writing of the file status describes.
bool openForWriting(const struct stat& status) {
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
    const int fd = std::stoi(e.path().filename().string());
    const int flags = fcntl(fd, F_GETFL);
    struct stat open {};
    if (flags != -1 && (flags & O_ACCMODE) != O_RDONLY && fstat(fd, &open) == 0 &&
        open.st_dev == status.st_dev && open.st_ino == status.st_ino)
      return true;
  }
  return false;
}

// The mount's read-only open: refused (ENOENT, after its wait) while the file is open for
// writing.
int refuseWhileWritten(const char* path, int flags) {
  struct stat status {};
  if ((flags & O_ACCMODE) == O_RDONLY && stat(path, &status) == 0 && S_ISREG(status.st_mode) &&
      openForWriting(status)) {
    refusedOpens++;
    errno = ENOENT;
    return -1;
  }
  return open(path, flags);
}

// The mount has no unnamed files: a new file is gathered under a private name.
int refuseUnnamed(const char* path, int flags, mode_t mode) {
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return open(path, flags, mode);
}

int countedDuplicate(int fd) {
  duplicates++;
  return fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

class WholeFileReader : public ::testing::Test {
 protected:
  void SetUp() override {
    wholeFileOpenForReading = refuseWhileWritten;
    wholeFileCreate = refuseUnnamed;
    wholeFileDuplicate = countedDuplicate;
    refusedOpens = 0;
    duplicates = 0;
  }
  const SavedStandIns saved;
  TemporaryDirectory dir;
  TemporaryDirectory scratch;   // $TMPDIR meanwhile
  TemporaryDirectoryVariable temporaryDirectory{scratch.path()};
};

// A new file (gathered under a private name) and the run's own file (replaced by the
// rename of its temporary file) are read back without an open the mount would hold and
// refuse, and through a descriptor of their own.
TEST_F(WholeFileReader, PrivateFileIsReadBackOnceClosed) {
  struct Case {
    const char* name;
    bool existing;   // the run's own file is under the name
  };
  for (const Case& c : {Case{"a new file", false}, Case{"the run's own file", true}}) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.existing ? "own.txt" : "new.txt");
    if (c.existing) writeFile(path, oldText);
    refusedOpens = 0;
    duplicates = 0;
    EXPECT_EQ(writeValues(path, {1, 2}), 0) << LastErrorText;
    EXPECT_EQ(readFile(path), newText);
    EXPECT_EQ(refusedOpens, 0);
    EXPECT_EQ(duplicates, 0);
    EXPECT_EQ(privateFiles(dir.path()), std::vector<std::string>{});
  }
}

// The run's own file whose mode lets its owner write but not read it: the temporary file
// takes that mode, so the run (as the user nobody, whom no capability lets read it) reads
// it back through a second descriptor of the writing one, opened before the close, and
// replaces the file.
TEST_F(WholeFileReader, FileItsOwnerCannotReadIsWritten) {
  const fs::path open = dir / "open";
  fs::create_directory(open);
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  const std::string path = (open / "trfinal.txt").string();
  writeFile(path, oldText);
  ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(path.c_str(), 0200), 0);
  const int code = exitCodeAsNobody([&] { return writeValues(path, {1, 2}); });
  if (code == 99) GTEST_SKIP() << "the user could not be changed";
  EXPECT_EQ(code, 0);
  EXPECT_EQ(readFile(path), newText);
  EXPECT_EQ(statusOf(path).st_mode & 07777, 0200u);
  EXPECT_EQ(privateFiles(open), std::vector<std::string>{});
}

}  // namespace

// Extended attributes that cannot be listed. A file system that refuses the list for
// every file alike (a FUSE mount of an object store answers EIO) shows no attribute a
// rename could lose: the run's own file there is replaced by a rename, as on a file system
// without extended attributes. A list refused for one of the two files only, or for each
// with another error, or one that keeps growing while read, leaves the old file's
// attributes unknown: it is written in place, after the warning that names them.
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "amat_test_support.h"
#include "datafiles/amat_messages.h"
#include "datafiles/amatrix.h"
#include "datafiles/whole_file_calls.h"
#include "whole_file_stand_ins.h"

namespace {

const char* const oldText = "#1\nchar Aclass(3,8)\nAtarvrun\n1.4\n \n\ndouble x(1,1)\n  7\n\n";
const char* const newText = "#1\nchar Aclass(3,8)\nAtarvrun\n1.4\n \n\ndouble x(2,1)\n  1\n  2\n\n";

// Writes a file of class "Atarvrun" holding the one matrix "x" with the values given.
int writeValues(const std::string& path, std::vector<double> values) {
  Amatrix m{};
  amatInit(&m, "x", static_cast<int>(values.size()), 1, doubleMatrix, values.data());
  const AmatPutItem items[] = {{&m, 0, nullptr, nullptr}};
  return amatPutAll(path.c_str(), 0, "Atarvrun", "1.4", nullptr, items, 1);
}

ino_t inodeOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status.st_ino;
}

// The list's answers: the old file's (the inode oldInode) and any other file's, the new
// one beside it. 0 lists the file's attributes as the file system has them; ERANGE
// gives a size and then refuses every list for want of room, as a list that grows
// between the two calls does.
ino_t oldInode = 0;
int oldFileError = 0;
int newFileError = 0;

ssize_t listAttributes(int fd, char* list, size_t size) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return -1;
  const int error = status.st_ino == oldInode ? oldFileError : newFileError;
  if (error == 0) return flistxattr(fd, list, size);
  if (error == ERANGE && list == nullptr) return 64;
  errno = error;
  return -1;
}

class ListedAttributes : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.file("trfinal.txt");
    ASSERT_EQ(writeValues(path, {7}), 0) << LastErrorText;
    ASSERT_EQ(readFile(path), oldText);
    oldInode = inodeOf(path);
    wholeFileListAttributes = listAttributes;
    captureMessages();
  }
  void TearDown() override {
    currentState().host.messageCallback = nullptr;
  }
  const wholefiletest::SavedStandIns saved;
  TemporaryDirectory dir;
  std::string path;
};

TEST_F(ListedAttributes, ListsRefusedAlikeLetTheFileBeReplaced) {
  const struct {
    const char* name;
    int oldError;
    int newError;
    bool renamed;   // else written in place, after the warning
  } cases[] = {
      {"EIO for both files (an object-store mount)", EIO, EIO, true},
      {"EACCES for both files", EACCES, EACCES, true},
      {"no attributes on the file system", ENOTSUP, ENOTSUP, true},
      {"EIO for the old file only", EIO, 0, false},
      {"EIO for the new file only", 0, EIO, false},
      {"EIO for the old file, EACCES for the new", EIO, EACCES, false},
      {"lists that keep growing", ERANGE, ERANGE, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(path, oldText);
    oldInode = inodeOf(path);
    oldFileError = c.oldError;
    newFileError = c.newError;
    captureMessages();
    ASSERT_EQ(writeValues(path, {1, 2}), 0) << LastErrorText;
    EXPECT_EQ(readFile(path), newText);
    EXPECT_EQ(inodeOf(path) != oldInode, c.renamed);
    const std::string warning = amattest::format(amatMsgPutInPlaceAttributes, path.c_str(),
                                                 "extended attributes that cannot be read");
    if (c.renamed)
      EXPECT_EQ(capturedMessages(), "");
    else
      EXPECT_NE(capturedMessages().find(warning), std::string::npos) << capturedMessages();
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path()))
      names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"trfinal.txt"});
  }
}

// An attribute the old file shows still keeps it from being replaced where only the new
// file's list is refused: the rename would lose what the file system shows.
TEST_F(ListedAttributes, ShownAttributeIsKeptWhereTheNewListIsRefused) {
  if (setxattr(path.c_str(), "user.origin", "day1", 4, 0) != 0)
    GTEST_SKIP() << "user attributes cannot be set here: " << std::strerror(errno);
  oldFileError = 0;
  newFileError = EIO;
  ASSERT_EQ(writeValues(path, {1, 2}), 0) << LastErrorText;
  EXPECT_EQ(readFile(path), newText);
  EXPECT_EQ(inodeOf(path), oldInode);
  char value[16] = {};
  EXPECT_EQ(getxattr(path.c_str(), "user.origin", value, sizeof value - 1), 4);
  EXPECT_STREQ(value, "day1");
  EXPECT_NE(capturedMessages().find("extended attributes that cannot be read"), std::string::npos)
      << capturedMessages();
}

}  // namespace

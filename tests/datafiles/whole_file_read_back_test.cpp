// The read back of the file under a name after a copy in place on a FUSE mount
// (whatHolds): only a regular file that holds exactly the new contents, no byte more or
// less, counts as holding them, whether they are read from the private file that gathered
// them or from memory; a failing read tells nothing, and nor does a read back any call of
// which meets a mount that lost its server (its open, its look, its close), whatever its
// reads gave.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "datafiles/whole_file_calls.h"
#include "datafiles/whole_file_look.h"
#include "whole_file_stand_ins.h"
#include "whole_file_test_support.h"

namespace {

using namespace wholefiletest;

ssize_t readFailing(int, void*, size_t, off_t) {
  errno = EIO;
  return -1;
}

// An sshfs mount whose server is lost during the read back: every read answers no bytes,
// as at the end of the file, and only the close tells (ECONNABORTED).
ssize_t readNothing(int, void*, size_t, off_t) { return 0; }
int (*systemClose)(int) = nullptr;
int closeAborted(int fd) {
  systemClose(fd);
  errno = ECONNABORTED;
  return -1;
}
int closeInterrupted(int fd) {
  systemClose(fd);
  errno = EINTR;
  return -1;
}

int openError = 0;   // the error the open of the read back answers
int openFailing(const char*, int) {
  errno = openError;
  return -1;
}
int statusLost(int, struct stat*) {
  errno = ENOTCONN;
  return -1;
}

// A FUSE daemon's reads, which may answer fewer bytes than asked for: on the descriptors
// in shortOn, 1, 2, ... 7 bytes at most in turn; on others, as asked.
int shortOn[2] = {-1, -1};
size_t shortReads = 0;
ssize_t readShort(int fd, void* data, size_t size, off_t offset) {
  if (fd == shortOn[0] || fd == shortOn[1]) size = std::min(size, shortReads++ % 7 + 1);
  return pread(fd, data, size, offset);
}

class WholeFileReadBack : public ::testing::Test {
 protected:
  // The private file that gathered contents, open for reading (-1 where it cannot be).
  int gatheredFile(const std::string& contents) const {
    const std::string gathered = dir.file("gathered");
    writeFile(gathered, contents);
    return open(gathered.c_str(), O_RDONLY | O_CLOEXEC);
  }

  const SavedStandIns saved;
  TemporaryDirectory dir;
};

TEST_F(WholeFileReadBack, OnlyExactlyTheContentsUnderTheNameCount) {
  // Longer than one read of the comparison, so that a difference past it is seen.
  std::string contents(40000, 'a');
  contents[20000] = 'b';
  const int reader = gatheredFile(contents);
  ASSERT_GE(reader, 0);
  std::string changed = contents;
  changed[39999] = 'c';
  // Ending one byte early (or at once) and going on one byte past the contents, with
  // every byte before the same: only the end of the file tells.
  const std::string shorter = contents.substr(0, contents.size() - 1);
  const std::string name = dir.file("name");
  const struct {
    const char* name;
    std::string under;   // the file under the name; "" for none, "/" for a directory
    ReadBack expected;
  } cases[] = {{"the contents", contents, ReadBack::contents},
               {"one byte more", contents + "x", ReadBack::other},
               {"one byte less", contents.substr(1), ReadBack::other},
               {"ending one byte early", shorter, ReadBack::other},
               {"a byte changed at the end", changed, ReadBack::other},
               {"nothing", "", ReadBack::other},
               {"a directory", "/", ReadBack::other}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(name);
    if (c.under == "/")
      fs::create_directory(name);
    else if (!c.under.empty())
      writeFile(name, c.under);
    const off_t size = static_cast<off_t>(contents.size());
    EXPECT_EQ(whatHolds(name.c_str(), ByteSource{reader, nullptr}, size), c.expected);
    EXPECT_EQ(whatHolds(name.c_str(), ByteSource{-1, contents.data()}, size), c.expected);
  }
  // Empty contents under an empty file, but not other contents; a read that fails tells
  // nothing.
  fs::remove_all(name);
  writeFile(name, "");
  EXPECT_EQ(whatHolds(name.c_str(), ByteSource{-1, ""}, 0), ReadBack::contents);
  EXPECT_EQ(whatHolds(name.c_str(), ByteSource{-1, contents.data()},
                      static_cast<off_t>(contents.size())),
            ReadBack::other);
  EXPECT_EQ(whatHolds(name.c_str(), ByteSource{-1, "x"}, 1), ReadBack::other);
  writeFile(name, "xy");
  EXPECT_EQ(whatHolds(name.c_str(), ByteSource{-1, "x"}, 1), ReadBack::other);
  EXPECT_EQ(whatHolds(name.c_str(), ByteSource{-1, ""}, 0), ReadBack::other);
  writeFile(name, contents);
  wholeFileRead = readFailing;
  EXPECT_EQ(whatHolds(name.c_str(), ByteSource{-1, contents.data()},
                      static_cast<off_t>(contents.size())),
            ReadBack::unknown);
  EXPECT_EQ(errno, EIO);
  close(reader);
}

// The file under the name ends one byte early or goes on one byte past the contents
// (within a read of the comparison, 16384 bytes, at the end of one and past it):
// compareRange itself finds it other, as it finds the contents the same.
TEST_F(WholeFileReadBack, TheComparisonEndsExactlyWhereTheContentsDo) {
  const size_t sizes[] = {1, 100, 16384, 32768, 40000};
  for (const size_t size : sizes) {
    SCOPED_TRACE(size);
    std::string contents(size, 'a');
    contents.back() = 'z';
    const std::string name = dir.file("name");
    const struct {
      const char* name;
      std::string under;
      SameBytes expected;
    } cases[] = {{"the contents", contents, SameBytes::same},
                 {"one byte more", contents + "z", SameBytes::differ},
                 {"a zero byte more", contents + std::string(1, '\0'), SameBytes::differ},
                 {"one byte less", contents.substr(0, size - 1), SameBytes::differ}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      writeFile(name, c.under);
      const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      EXPECT_EQ(compareRange(ByteSource{-1, contents.data()}, fd, static_cast<off_t>(size)),
                c.expected);
      close(fd);
    }
  }
}

// Reads that answer fewer bytes than asked for, of the source (the private file that
// gathered the contents), of the file read back or of both: the comparison reads on until
// the range is complete, so that the same bytes are the same and a byte changed, one more
// or one less differ; a source that ends before the size still fails (EIO).
TEST_F(WholeFileReadBack, ShortReadsAreReadOnToTheEndOfTheRange) {
  // Past one read of the comparison (16384 bytes), with bytes that tell offsets apart.
  std::string contents(20000, '\0');
  for (size_t i = 0; i < contents.size(); i++) contents[i] = static_cast<char>('a' + i % 23);
  const int source = gatheredFile(contents);
  ASSERT_GE(source, 0);
  std::string changed = contents;
  changed[16390] = '!';
  const off_t size = static_cast<off_t>(contents.size());
  const struct {
    const char* name;
    std::string under;   // the file read back
    off_t size;          // the range compared
    SameBytes expected;
  } cases[] = {{"the contents", contents, size, SameBytes::same},
               {"a byte changed", changed, size, SameBytes::differ},
               {"one byte more", contents + "a", size, SameBytes::differ},
               {"one byte less", contents.substr(0, contents.size() - 1), size, SameBytes::differ},
               {"the source ending early", contents + "a", size + 1, SameBytes::failed}};
  const std::string name = dir.file("name");
  wholeFileRead = readShort;
  for (const char* side : {"source", "read back", "both"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(side) + ": " + c.name);
      writeFile(name, c.under);
      const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      shortOn[0] = std::string(side) != "read back" ? source : -1;
      shortOn[1] = std::string(side) != "source" ? fd : -1;
      errno = 0;
      EXPECT_EQ(compareRange(ByteSource{source, nullptr}, fd, c.size), c.expected);
      if (c.expected == SameBytes::failed) {
        EXPECT_EQ(errno, EIO);
      }
      close(fd);
    }
  }
  close(source);
}

// sshfs without its server answers the read back's reads with no bytes, as at the end of
// the file, and its close with ECONNABORTED: the read back tells nothing (the close's
// error), not that the name holds something else; so too where only the close fails so
// after reads that found the contents. A close that fails otherwise (interrupted) of a
// descriptor that only read changes nothing.
TEST_F(WholeFileReadBack, ACloseThatLostTheMountMakesTheReadBackUnknown) {
  const std::string contents = "the new contents\n";
  const std::string name = dir.file("name");
  writeFile(name, contents);
  const ByteSource source{-1, contents.data()};
  const off_t size = static_cast<off_t>(contents.size());
  systemClose = saved.of(wholeFileClose);
  wholeFileClose = closeAborted;
  wholeFileRead = readNothing;
  errno = 0;
  EXPECT_EQ(whatHolds(name.c_str(), source, size), ReadBack::unknown);
  EXPECT_EQ(errno, ECONNABORTED);
  wholeFileRead = saved.of(wholeFileRead);
  errno = 0;
  EXPECT_EQ(whatHolds(name.c_str(), source, size), ReadBack::unknown);
  EXPECT_EQ(errno, ECONNABORTED);
  // A directory under the name, its close failing so: unknown too.
  const std::string directory = dir.file("directory");
  fs::create_directory(directory);
  EXPECT_EQ(whatHolds(directory.c_str(), source, size), ReadBack::unknown);
  EXPECT_EQ(errno, ECONNABORTED);
  // A read that failed first keeps its error.
  wholeFileRead = readFailing;
  EXPECT_EQ(whatHolds(name.c_str(), source, size), ReadBack::unknown);
  EXPECT_EQ(errno, EIO);
  wholeFileRead = saved.of(wholeFileRead);
  wholeFileClose = closeInterrupted;
  EXPECT_EQ(whatHolds(name.c_str(), source, size), ReadBack::contents);
}

// An open of the read back that fails as a failing device, a mount that lost its server or
// a refusal does, or a look at it that fails so, tells nothing either (its error); a name
// that leads nowhere holds something else.
TEST_F(WholeFileReadBack, AFailedOpenOrLookOfTheReadBackIsUnknown) {
  const std::string contents = "the new contents\n";
  const std::string name = dir.file("name");
  writeFile(name, contents);
  const ByteSource source{-1, contents.data()};
  const off_t size = static_cast<off_t>(contents.size());
  wholeFileOpenForReading = openFailing;
  for (const int error : {EIO, ENOTCONN, ECONNABORTED, EACCES, ESTALE}) {
    SCOPED_TRACE(error);
    openError = error;
    EXPECT_EQ(whatHolds(name.c_str(), source, size), ReadBack::unknown);
    EXPECT_EQ(errno, error);
  }
  openError = ENOENT;
  EXPECT_EQ(whatHolds(name.c_str(), source, size), ReadBack::other);
  wholeFileOpenForReading = saved.of(wholeFileOpenForReading);
  wholeFileStatus = statusLost;
  EXPECT_EQ(whatHolds(name.c_str(), source, size), ReadBack::unknown);
  EXPECT_EQ(errno, ENOTCONN);
}

}  // namespace

// The read back of the file under a name after a copy in place on a FUSE mount
// (whatHolds): only a regular file that holds exactly the new contents, no byte more or
// less, counts as holding them, whether they are read from the private file that gathered
// them or from memory; a failing read tells nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

class WholeFileReadBack : public ::testing::Test {
 protected:
  const SavedStandIns saved;
  TemporaryDirectory dir;
};

TEST_F(WholeFileReadBack, OnlyExactlyTheContentsUnderTheNameCount) {
  // Longer than one read of the comparison, so that a difference past it is seen.
  std::string contents(40000, 'a');
  contents[20000] = 'b';
  const std::string gathered = dir.file("gathered");
  writeFile(gathered, contents);
  const int reader = open(gathered.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  std::string changed = contents;
  changed[39999] = 'c';
  const std::string name = dir.file("name");
  const struct {
    const char* name;
    std::string under;   // the file under the name; "" for none, "/" for a directory
    ReadBack expected;
  } cases[] = {{"the contents", contents, ReadBack::contents},
               {"one byte more", contents + "x", ReadBack::other},
               {"one byte less", contents.substr(1), ReadBack::other},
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
  // Empty contents under an empty file; a read that fails tells nothing.
  fs::remove_all(name);
  writeFile(name, "");
  EXPECT_EQ(whatHolds(name.c_str(), ByteSource{-1, ""}, 0), ReadBack::contents);
  writeFile(name, contents);
  wholeFileRead = readFailing;
  EXPECT_EQ(whatHolds(name.c_str(), ByteSource{-1, contents.data()},
                      static_cast<off_t>(contents.size())),
            ReadBack::unknown);
  EXPECT_EQ(errno, EIO);
  close(reader);
}

}  // namespace

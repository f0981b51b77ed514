// What the tests of a name that another program changes during a whole-file write share:
// the moves onto the name, a look at it that fails once, and a fixture whose stand-ins,
// directory of the name and $TMPDIR are its own.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "amat_test_support.h"
#include "datafiles/amat_messages.h"
#include "whole_file_stand_ins.h"
#include "whole_file_test_support.h"

namespace wholefiletest {

// What another program puts under the name, once it moved the file there to aside.txt.
enum class Move {
  file,           // a file of its own (a 12-byte table)
  directory,      // a directory
  linkToOther,    // a symbolic link to another file, elsewhere.txt
  linkToOpened,   // a symbolic link to the file opened, aside.txt
  nothing,        // nothing: the name is taken away
};

inline const char* const tableText = "x 12 bytes.\n";
inline const char* const elsewhereText = "elsewhere\n";

inline void moveOntoName(Move move, const TemporaryDirectory& dir, const std::string& name) {
  ASSERT_EQ(std::rename(name.c_str(), dir.file("aside.txt").c_str()), 0);
  switch (move) {
    case Move::file:
      writeFile(dir.file("table.txt"), tableText);
      ASSERT_EQ(std::rename(dir.file("table.txt").c_str(), name.c_str()), 0);
      break;
    case Move::directory:
      fs::create_directory(name);
      break;
    case Move::linkToOther:
      writeFile(dir.file("elsewhere.txt"), elsewhereText);
      fs::create_symlink("elsewhere.txt", name);
      break;
    case Move::linkToOpened:
      fs::create_symlink("aside.txt", name);
      break;
    case Move::nothing:
      break;
  }
}

// The look at this path whose turn is failingTurn (1 for the first) fails with EIO, as
// on a failing device; failingTurn is 0 once it did.
inline std::string failingLook;
inline int failingTurn = 0;
inline int lookUpFailingOnce(const char* path, struct stat* status) {
  if (failingTurn > 0 && failingLook == path && --failingTurn == 0) {
    errno = EIO;
    return -1;
  }
  return lstat(path, status);
}

// The name trfinal.txt in a directory of its own, $TMPDIR another one; every stand-in
// given back as it was found when the test ends.
class MovedNameTest : public ::testing::Test {
 protected:
  // The file the error text names as keeping the new contents, in $TMPDIR or beside the
  // name, holds them (and goes).
  void expectKept(const std::string& kept) {
    EXPECT_EQ(readFile(kept), newText) << kept;
    fs::remove(kept);
  }

  // The backup the error text names holds the old contents of the file written (and goes).
  void expectBackupKept(const std::string& text) {
    const std::string backup = fileNamedBy(text, amatMsgPutBackupKept);
    ASSERT_NE(backup, "") << text;
    EXPECT_EQ(readFile(backup), oldText) << backup;
    fs::remove(backup);
  }

  const SavedStandIns saved;
  TemporaryDirectory dir;
  TemporaryDirectory scratch;   // $TMPDIR
  TemporaryDirectoryVariable temporaryDirectory{scratch.path()};
  std::string name = dir.file("trfinal.txt");
};

}  // namespace wholefiletest

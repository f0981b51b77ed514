// A name that another program changes while the run writes the file under it whole: a
// file, a directory or a symbolic link moved onto the name, or the name taken away,
// after the run opened the file under it (before its look at the name) or before the
// commit. The file opened, which no name leads to any more (here still reachable as
// aside.txt), is never written: the run writes what is under the name by then by its
// own way (a symbolic link that leads to the file opened: in place, with its warning),
// or fails with the complete new contents kept and named, and succeeds only with them
// under the name. A look at the name that fails is not taken for a symbolic link:
// nothing is written, and the new contents are kept in $TMPDIR.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "amat_test_support.h"
#include "datafiles/amat_messages.h"
#include "datafiles/amatrix.h"
#include "datafiles/whole_file.h"
#include "datafiles/whole_file_calls.h"
#include "whole_file_test_support.h"

namespace {

using namespace wholefiletest;

// What another program puts under the name, once it moved the file there to aside.txt.
enum class Move {
  file,           // a file of its own (a 12-byte table)
  directory,      // a directory
  linkToOther,    // a symbolic link to another file, elsewhere.txt
  linkToOpened,   // a symbolic link to the file opened, aside.txt
  nothing,        // nothing: the name is taken away
};

const char* const tableText = "x 12 bytes.\n";
const char* const elsewhereText = "elsewhere\n";

void moveOntoName(Move move, const TemporaryDirectory& dir, const std::string& name) {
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

// The open of the name, after which the move is made (once) where it opened the file
// under it (without creating one).
int (*systemOpenName)(const char*, int, mode_t) = nullptr;
std::function<void()> afterNameOpen;
int openNameThenMove(const char* path, int flags, mode_t mode) {
  const int fd = systemOpenName(path, flags, mode);
  if (fd >= 0 && (flags & O_CREAT) == 0 && afterNameOpen) {
    const std::function<void()> move = std::move(afterNameOpen);
    afterNameOpen = nullptr;
    move();
  }
  return fd;
}

// The look at this path whose turn is failingTurn (1 for the first) fails with EIO, as
// on a failing device; failingTurn is 0 once it did.
std::string failingLook;
int failingTurn = 0;
int lookUpFailingOnce(const char* path, struct stat* status) {
  if (failingTurn > 0 && failingLook == path && --failingTurn == 0) {
    errno = EIO;
    return -1;
  }
  return lstat(path, status);
}

// The creation of private files in this directory is refused (EACCES): the new contents
// are gathered in memory, and kept copies go to $TMPDIR.
std::string refusingDirectory;
int createRefusedInDirectory(const char* path, int flags, mode_t mode) {
  const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
  if ((unnamed ? fs::path(path) : fs::path(path).parent_path()) == fs::path(refusingDirectory)) {
    errno = EACCES;
    return -1;
  }
  return open(path, flags, mode);
}

class WholeFileMovedName : public ::testing::Test {
 protected:
  void SetUp() override {
    name = dir.file("trfinal.txt");
    writeFile(name, oldText);
    systemOpenName = saved.of(wholeFileOpenName);
    wholeFileOpenName = openNameThenMove;
    captureMessages();
  }
  void TearDown() override {
    afterNameOpen = nullptr;
    failingTurn = 0;
    currentState().host.messageCallback = nullptr;
  }

  // The file the error text names as keeping the new contents, in $TMPDIR or beside the
  // name, holds them (and goes).
  void expectKept(const std::string& kept) {
    EXPECT_EQ(readFile(kept), newText) << kept;
    fs::remove(kept);
  }

  bool warnedSymbolicLink() const {
    return capturedMessages().find(formatWhole(amatMsgPutInPlaceSymbolic, name)) !=
           std::string::npos;
  }

  const SavedStandIns saved;
  TemporaryDirectory dir;
  TemporaryDirectory scratch;   // $TMPDIR
  TemporaryDirectoryVariable temporaryDirectory{scratch.path()};
  std::string name;
};

// Moved between the run's open of the run's own file and its look at the name: what is
// under the name then is written by its own way (the table renamed over, the file a link
// leads to in place), or the run fails with the new contents kept (a directory, nothing
// there); the file opened keeps its old contents, but where a link under the name leads
// to it: it is written in place, with the warning of a symbolic link, as before.
TEST_F(WholeFileMovedName, MovedAfterTheOpenIsWrittenByItsOwnWayOrKept) {
  const struct {
    const char* name;
    Move move;
    bool committed;
    const char* error;    // the error's first lines (the name, ENOENT), for a failure
    bool symbolicLink;    // the warning of a symbolic link is printed
  } cases[] = {
      {"a file", Move::file, true, nullptr, false},
      {"a directory", Move::directory, false, amatMsgPutNameDirectory, false},
      {"a link to another file", Move::linkToOther, true, nullptr, true},
      {"a link to the file opened", Move::linkToOpened, true, nullptr, true},
      {"nothing", Move::nothing, false, amatMsgPutName, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    captureMessages();
    afterNameOpen = [&] { moveOntoName(c.move, dir, name); };
    EXPECT_EQ(writeValues(name, {1, 2}), c.committed ? 0 : 1) << LastErrorText;
    EXPECT_FALSE(afterNameOpen) << "the name was not opened";
    EXPECT_EQ(warnedSymbolicLink(), c.symbolicLink) << capturedMessages();
    EXPECT_EQ(readFile(dir.file("aside.txt")), c.move == Move::linkToOpened ? newText : oldText);
    switch (c.move) {
      case Move::file:
        EXPECT_EQ(readFile(name), newText);
        break;
      case Move::directory:
        EXPECT_TRUE(fs::is_directory(name));
        break;
      case Move::linkToOther:
        EXPECT_TRUE(fs::is_symlink(name));
        EXPECT_EQ(readFile(dir.file("elsewhere.txt")), newText);
        break;
      case Move::linkToOpened:
        EXPECT_TRUE(fs::is_symlink(name));
        break;
      case Move::nothing:
        EXPECT_FALSE(fs::exists(fs::symlink_status(name)));
        break;
    }
    if (!c.committed) {
      const std::string kept = keptFileNamed(LastErrorText);
      EXPECT_EQ(std::string(LastErrorText),
                formatWhole(c.error, name, ENOENT) + formatWhole(amatMsgPutCopyKept, kept));
      expectKept(kept);
    }
    EXPECT_EQ(privateFiles(dir.path()), std::vector<std::string>{});
    fs::remove_all(name);
    fs::rename(dir / "aside.txt", name);
    writeFile(name, oldText);
    fs::remove(dir / "elsewhere.txt");
  }
}

// Moved after the open looked at the name and before the commit, onto the name of a file
// written in place (it has a second name), its new contents gathered in a private file
// beside it or, where its directory takes none, in memory: the commit looks at the name
// again, and the file opened (still second.txt) keeps its old contents but where a link
// under the name leads to it.
TEST_F(WholeFileMovedName, MovedBeforeTheCommitOfACopyInPlaceIsWrittenByItsOwnWayOrKept) {
  const struct {
    const char* name;
    Move move;
    WholeFileCommit result;
  } cases[] = {
      {"a file", Move::file, WholeFileCommit::committed},
      {"a directory", Move::directory, WholeFileCommit::nameIsDirectory},
      {"a link to another file", Move::linkToOther, WholeFileCommit::committed},
      {"a link to the file opened", Move::linkToOpened, WholeFileCommit::committed},
      {"nothing", Move::nothing, WholeFileCommit::nameFailed},
  };
  const std::string second = dir.file("second.txt");
  for (const bool memory : {false, true}) {
    wholeFileCreate = memory ? createRefusedInDirectory : saved.of(wholeFileCreate);
    refusingDirectory = dir.path().string();
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (memory ? ", gathered in memory" : ""));
      ASSERT_EQ(link(name.c_str(), second.c_str()), 0);
      WholeFile whole;
      ASSERT_EQ(wholeFileOpen(name.c_str(), 0, &whole), WholeFileOpen::opened);
      ASSERT_EQ(whole.way, WholeFileWay::inPlace);
      std::fputs(newText, whole.stream);
      moveOntoName(c.move, dir, name);
      const WholeFileCommit result = wholeFileCommit(&whole);
      EXPECT_EQ(result, c.result) << std::strerror(errno);
      EXPECT_EQ(readFile(second), c.move == Move::linkToOpened ? newText : oldText);
      if (c.move == Move::file) {
        EXPECT_EQ(readFile(name), newText);
      }
      if (c.move == Move::linkToOther) {
        EXPECT_EQ(readFile(dir.file("elsewhere.txt")), newText);
      }
      if (result != WholeFileCommit::committed) {
        ASSERT_NE(whole.temporary, nullptr);
        if (memory) {
          EXPECT_EQ(fs::path(whole.temporary).parent_path(), scratch.path());
        }
        expectKept(whole.temporary);
        wholeFileDiscard(&whole);
      }
      EXPECT_EQ(privateFiles(dir.path()), std::vector<std::string>{});
      EXPECT_EQ(privateFiles(scratch.path()), std::vector<std::string>{});
      fs::remove_all(name);
      fs::remove(dir / "aside.txt");
      fs::remove(dir / "elsewhere.txt");
      fs::rename(second, name);
      writeFile(name, oldText);
    }
  }
}

// A look at the name that fails (EIO: a failing device), after the open of the run's own
// file or before the commit of a copy in place (a file with a second name), is not taken
// for a symbolic link: nothing is written, and the new contents are kept in $TMPDIR, the
// place beside the name listed with that error.
TEST_F(WholeFileMovedName, FailedLookIsNoSymbolicLink) {
  const struct {
    const char* name;
    bool secondName;
    int turn;              // the look that fails
    const char* heading;   // the error's first lines
  } cases[] = {{"after the open", false, 1, amatMsgPutOpenKeptUnknown},
               {"before the commit", true, 2, amatMsgPutName}};
  wholeFileLookUp = lookUpFailingOnce;
  const std::string second = dir.file("second.txt");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    captureMessages();
    if (c.secondName) {
      ASSERT_EQ(link(name.c_str(), second.c_str()), 0);
    }
    failingLook = name;
    failingTurn = c.turn;
    EXPECT_EQ(writeValues(name, {1, 2}), 1);
    EXPECT_EQ(failingTurn, 0) << "the name was not looked at";
    EXPECT_FALSE(warnedSymbolicLink()) << capturedMessages();
    const std::string kept = keptFileNamed(LastErrorText);
    EXPECT_EQ(std::string(LastErrorText),
              formatWhole(c.heading, name, EIO) + amatMsgPutRefusedPlaces +
                  amattest::format(amatMsgPutNoBackupBeside, std::strerror(EIO)) +
                  formatWhole(amatMsgPutCopyKept, kept));
    EXPECT_EQ(fs::path(kept).parent_path(), scratch.path());
    expectKept(kept);
    EXPECT_EQ(readFile(name), oldText);
    EXPECT_EQ(privateFiles(dir.path()), std::vector<std::string>{});
    fs::remove(second);
  }
}

}  // namespace

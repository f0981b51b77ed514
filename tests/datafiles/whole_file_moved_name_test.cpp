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
#include "whole_file_moved_support.h"
#include "whole_file_test_support.h"

namespace {

using namespace wholefiletest;

// Moves a new table onto the name (12 bytes, a file of its own under one name).
void moveTableOnto(const TemporaryDirectory& dir, const std::string& name) {
  writeFile(dir.file("table.txt"), tableText);
  ASSERT_EQ(std::rename(dir.file("table.txt").c_str(), name.c_str()), 0);
}

// The open of the name, after which the move is made (once) where it opened the file
// under it (without creating one), or where it made a file through a dangling link
// (afterCreatingOpen); and after each of the next tablesToMove opens of a file under it,
// a new table is moved onto the name.
int (*systemOpenName)(const char*, int, mode_t) = nullptr;
std::function<void()> afterNameOpen;
std::function<void()> afterCreatingOpen;
int tablesToMove = 0;
std::function<void()> moveTable;
int openNameThenMove(const char* path, int flags, mode_t mode) {
  const int fd = systemOpenName(path, flags, mode);
  // The descriptor that only reaches the name (O_PATH) opens nothing yet.
  if ((flags & O_PATH) != 0) return fd;
  std::function<void()>& once = (flags & O_CREAT) == 0 ? afterNameOpen : afterCreatingOpen;
  if (fd >= 0 && once) {
    const std::function<void()> move = std::move(once);
    once = nullptr;
    move();
  }
  if (fd >= 0 && (flags & O_CREAT) == 0 && tablesToMove > 0) {
    tablesToMove--;
    moveTable();
  }
  return fd;
}

// The look at the name whose turn is movingTurn (1 for the first) comes after the move.
std::function<void()> beforeLook;
int movingTurn = 0;
std::string movingLook;
int lookUpMovingBefore(const char* path, struct stat* status) {
  if (movingTurn > 0 && movingLook == path && --movingTurn == 0) beforeLook();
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

// Another program puts a FIFO under the name (made beside it, renamed onto it), leaving
// the file that was there under its other names; the test holds the FIFO open for reading
// and writing (pipeReader), so that a writer's open of it does not wait for a reader.
int pipeReader = -1;
void putPipeOnto(const TemporaryDirectory& dir, const std::string& name) {
  const std::string made = dir.file("pipe.made");
  ASSERT_EQ(mkfifo(made.c_str(), 0600), 0);
  pipeReader = open(made.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(pipeReader, 0);
  ASSERT_EQ(std::rename(made.c_str(), name.c_str()), 0);
}

// What the pipe holds, read without waiting.
std::string readPipe() {
  std::string held(65536, '\0');
  const ssize_t n = read(pipeReader, held.data(), held.size());
  held.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return held;
}

// The opens of the file under pipeName for reading and writing and the access mode of
// its last open (the run reaches the name with O_PATH first, then opens what it reached
// through /proc/self/fd). The FIFO is put there just before the run reaches the name
// (pipeBeforeOpen), or just after its open for reading and writing (pipeAfterOpen): from
// then on, as a FUSE mount answers for a node whose type changed, every look at that
// descriptor fails with EIO.
std::string pipeName;
bool pipeBeforeOpen = false;
bool pipeAfterOpen = false;
ino_t replacedNode = 0;      // the file under the name before the FIFO, once it came
int lastAccessMode = -1;
std::function<void()> putPipe;
int openNameAroundPipe(const char* path, int flags, mode_t mode) {
  if (pipeBeforeOpen && pipeName == path) {
    pipeBeforeOpen = false;
    putPipe();
  }
  const bool opens = (flags & O_PATH) == 0 && opensFileUnder(path, pipeName);
  const int fd = systemOpenName(path, flags, mode);
  if (opens) lastAccessMode = flags & O_ACCMODE;
  struct stat opened {};
  if (opens && (flags & O_ACCMODE) == O_RDWR && pipeAfterOpen && fstat(fd, &opened) == 0) {
    pipeAfterOpen = false;
    replacedNode = opened.st_ino;
    putPipe();
  }
  return fd;
}
int statusAroundPipe(int fd, struct stat* status) {
  struct stat now {};
  if (replacedNode != 0 && fstat(fd, &now) == 0 && now.st_ino == replacedNode) {
    errno = EIO;
    return -1;
  }
  return fstat(fd, status);
}

class WholeFileMovedName : public MovedNameTest {
 protected:
  void SetUp() override {
    writeFile(name, oldText);
    systemOpenName = saved.of(wholeFileOpenName);
    wholeFileOpenName = openNameThenMove;
    captureMessages();
  }
  void TearDown() override {
    if (pipeReader >= 0) close(pipeReader);
    pipeReader = -1;
    pipeBeforeOpen = pipeAfterOpen = false;
    replacedNode = 0;
    afterNameOpen = nullptr;
    afterCreatingOpen = nullptr;
    tablesToMove = 0;
    movingTurn = 0;
    failingTurn = 0;
    currentState().host.messageCallback = nullptr;
  }

  bool warnedSymbolicLink() const {
    return capturedMessages().find(formatWhole(amatMsgPutInPlaceSymbolic, name)) !=
           std::string::npos;
  }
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
// file, before the commit of a copy in place (a file with a second name), or in the
// commit's open of a table moved onto the name after the open, is not taken for a
// symbolic link: nothing is written, and the new contents are kept in $TMPDIR, the place
// beside the name listed with that error (the commit's way to write them again and the
// places that refused them outlive the failed open of the table).
TEST_F(WholeFileMovedName, FailedLookIsNoSymbolicLink) {
  const struct {
    const char* name;
    bool secondName;
    bool tableMoved;       // a table is moved onto the name after its open
    int turn;              // the look that fails
    const char* heading;   // the error's first lines
  } cases[] = {{"after the open", false, false, 1, amatMsgPutOpenKeptUnknown},
               {"before the commit", true, false, 2, amatMsgPutName},
               {"at the open of a table moved onto the name", false, true, 2, amatMsgPutName}};
  wholeFileLookUp = lookUpFailingOnce;
  const std::string second = dir.file("second.txt");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    captureMessages();
    if (c.secondName) {
      ASSERT_EQ(link(name.c_str(), second.c_str()), 0);
    }
    if (c.tableMoved) afterNameOpen = [&] { moveOntoName(Move::file, dir, name); };
    failingLook = name;
    failingTurn = c.turn;
    EXPECT_EQ(writeValues(name, {1, 2}), 1);
    EXPECT_EQ(failingTurn, 0) << "the name was not looked at";
    EXPECT_FALSE(afterNameOpen) << "the name was not opened";
    EXPECT_FALSE(warnedSymbolicLink()) << capturedMessages();
    const std::string kept = keptFileNamed(LastErrorText);
    EXPECT_EQ(std::string(LastErrorText),
              formatWhole(c.heading, name, EIO) + amatMsgPutRefusedPlaces +
                  amattest::format(amatMsgPutNoBackupBeside, std::strerror(EIO)) +
                  formatWhole(amatMsgPutCopyKept, kept));
    EXPECT_EQ(fs::path(kept).parent_path(), scratch.path());
    expectKept(kept);
    EXPECT_EQ(readFile(name), c.tableMoved ? tableText : oldText);
    if (c.tableMoved) {
      EXPECT_EQ(readFile(dir.file("aside.txt")), oldText);
    }
    EXPECT_EQ(privateFiles(dir.path()), std::vector<std::string>{});
    fs::remove(second);
    if (c.tableMoved) fs::rename(dir / "aside.txt", name);
  }
}

// A dangling symbolic link under the name: the run's open makes the file it names
// (made.txt), and another program moves a table onto the name right after that open,
// before the open's look at the name, or before the commit's. The table is written by
// its own way (replaced by a rename: a file of the run's own under one name), and the
// file made, still empty, goes again, the name's old target as before the run: nothing
// of the run's is left, and nothing is said.
TEST_F(WholeFileMovedName, FileMadeThroughADanglingLinkGoesWhereATableTookTheName) {
  const struct {
    const char* name;
    bool atCreation;   // right after the open made the file
    int lookTurn;      // else before this look at the name (the first: the open's, which
                       // finds the link)
  } cases[] = {{"right after the open made it", true, 0},
               {"before the open's look", false, 2},
               {"before the commit's look", false, 3}};
  wholeFileLookUp = lookUpMovingBefore;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& entry : entries(dir.path())) fs::remove(dir / entry);
    fs::create_symlink("made.txt", name);
    captureMessages();
    const auto move = [&] { moveTableOnto(dir, name); };
    if (c.atCreation) afterCreatingOpen = move;
    beforeLook = move;
    movingLook = name;
    movingTurn = c.lookTurn;
    EXPECT_EQ(writeValues(name, {1, 2}), 0) << LastErrorText;
    EXPECT_FALSE(afterCreatingOpen) << "no file was made";
    EXPECT_EQ(movingTurn, 0) << "the name was not looked at";
    EXPECT_EQ(capturedMessages(), "");
    EXPECT_FALSE(fs::is_symlink(name));
    EXPECT_EQ(readFile(name), newText);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"trfinal.txt"});
  }
}

// Another program moves a new table onto the name after every open of it: the commit
// opens the name again for the file under it at most eight times, then gives up (EEXIST,
// as where the name kept being taken), nothing written under it and the new contents
// kept beside it. The stand-in stops moving at last, so that a commit without the bound
// would end too, writing the last table.
TEST_F(WholeFileMovedName, NameTakenAfterEveryOpenEndsAtTheBound) {
  constexpr int moves = 50;
  tablesToMove = moves;
  moveTable = [&] { moveTableOnto(dir, name); };
  EXPECT_EQ(writeValues(name, {1, 2}), 1);
  // The run's open and the commit's eight opens again, each followed by a move.
  EXPECT_EQ(moves - tablesToMove, 1 + 8);
  const std::string kept = keptFileNamed(LastErrorText);
  EXPECT_EQ(std::string(LastErrorText),
            formatWhole(amatMsgPutName, name, EEXIST) + formatWhole(amatMsgPutCopyKept, kept));
  EXPECT_EQ(readFile(name), tableText);
  EXPECT_EQ(privateFiles(dir.path()), std::vector<std::string>{fs::path(kept).filename()});
  expectKept(kept);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"trfinal.txt"});
}

// A FIFO put under the name of a file with a second name, or of a symbolic link to a
// file, right after the run opened the file for reading and writing: on a FUSE mount the
// look at that descriptor then fails (EIO), so the open fails. The open reached a regular file, not the pipe: the complete new contents are
// kept (from $TMPDIR on, after an error that may say the mount is gone) and named, the
// file opened keeps its old contents, and nothing is written into the pipe.
TEST_F(WholeFileMovedName, PipePutUnderTheNameAfterTheOpenKeepsTheNewContents) {
  wholeFileOpenName = openNameAroundPipe;
  wholeFileStatus = statusAroundPipe;
  const std::string second = dir.file("second.txt");
  const std::string target = dir.file("target.txt");
  for (const bool symbolic : {false, true}) {
    SCOPED_TRACE(symbolic ? "a symbolic link" : "a second name");
    fs::remove(name);
    if (symbolic) {
      writeFile(target, oldText);
      fs::create_symlink("target.txt", name);
    } else {
      writeFile(name, oldText);
      ASSERT_EQ(link(name.c_str(), second.c_str()), 0);
    }
    captureMessages();
    pipeName = name;
    pipeAfterOpen = true;
    putPipe = [&] { putPipeOnto(dir, name); };
    EXPECT_EQ(writeValues(name, {1, 2}), 1);
    EXPECT_FALSE(pipeAfterOpen) << "the file was not opened for reading and writing";
    const std::string kept = keptFileNamed(LastErrorText);
    EXPECT_EQ(std::string(LastErrorText),
              formatWhole(amatMsgPutOpenKeptUnknown, name, EIO) + amatMsgPutRefusedPlaces +
                  amattest::format(amatMsgPutNoBackupBeside, std::strerror(EIO)) +
                  formatWhole(amatMsgPutCopyKept, kept));
    EXPECT_EQ(fs::path(kept).parent_path(), scratch.path());
    expectKept(kept);
    EXPECT_TRUE(S_ISFIFO(statusOf(name).st_mode));
    EXPECT_EQ(readPipe(), "");
    EXPECT_EQ(readFile(symbolic ? target : second), oldText);
    EXPECT_EQ(privateFiles(dir.path()), std::vector<std::string>{});
    close(pipeReader);
    pipeReader = -1;
    replacedNode = 0;
    for (const std::string& other : {second, target}) fs::remove(other);
  }
}

// A FIFO put under the name of a file with a second name just before the run's open of
// it: the open reaches the pipe, which is opened as a plain open opens it, for writing
// alone, and written straight; the file that was under the name keeps its old contents.
TEST_F(WholeFileMovedName, PipePutUnderTheNameBeforeItsOpenIsOpenedAsAPlainOpenOpensIt) {
  wholeFileOpenName = openNameAroundPipe;
  const std::string second = dir.file("second.txt");
  ASSERT_EQ(link(name.c_str(), second.c_str()), 0);
  pipeName = name;
  pipeBeforeOpen = true;
  putPipe = [&] { putPipeOnto(dir, name); };
  EXPECT_EQ(writeValues(name, {1, 2}), 0) << LastErrorText;
  EXPECT_FALSE(pipeBeforeOpen) << "the name was not opened";
  EXPECT_EQ(lastAccessMode, O_WRONLY);
  EXPECT_TRUE(S_ISFIFO(statusOf(name).st_mode));
  EXPECT_EQ(readPipe(), newText);
  EXPECT_EQ(readFile(second), oldText);
  EXPECT_EQ(privateFiles(dir.path()), std::vector<std::string>{});
}

}  // namespace

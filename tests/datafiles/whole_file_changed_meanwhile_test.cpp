// What another program changes meanwhile under the name of a file written whole, where one
// check of the writer alone tells it:
// - on a FUSE mount that numbers a file by its path, a file moved onto the name shows the
//   number of the file opened there; each look before a copy in place (the open's, the
//   commit's before the backup, the one immediately before the first write) tells it by
//   its size alone, or by its modification time alone (seconds or nanoseconds), and the
//   file under the name is written by its own way, the file opened untouched and never
//   said to be written in place;
// - after a copy in place through a symbolic link whose name changed meanwhile, the error
//   names the file the link led to only while that path still leads to the file written
//   (on a FUSE mount: while a read of that path shows the new contents), and the backup
//   of its old contents;
// - a copy given up before its first write (the name changed) cuts only the growth it
//   reserved, warns of nothing: a file another program grew or cut meanwhile keeps what
//   it holds;
// - where the commit's open of a file that took the name of a new one fails, the places
//   that refused a copy of the new contents before stay said, none tried again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "amat_test_support.h"
#include "datafiles/amat_messages.h"
#include "datafiles/amatrix.h"
#include "datafiles/whole_file.h"
#include "datafiles/whole_file_calls.h"
#include "whole_file_moved_support.h"
#include "whole_file_test_support.h"

namespace {

using namespace wholefiletest;

// What another program does, once: right after the run's open of a file under the name,
// at the look at the name immediately before the first write in place (its backup made,
// before the warning), after the flush of the file written in place (writtenInode: the
// copy complete), at the link that names a new file.
std::function<void()> afterNameOpen;
std::function<void()> atLookBeforeFirstWrite;
std::function<void()> afterWrittenFlush;
std::function<void()> atLink;
ino_t writtenInode = 0;

void actOnce(std::function<void()>& action) {
  if (!action) return;
  const std::function<void()> act = std::move(action);
  action = nullptr;
  act();
}

int (*systemOpenName)(const char*, int, mode_t) = nullptr;
int openNameThenAct(const char* path, int flags, mode_t mode) {
  const int fd = systemOpenName(path, flags, mode);
  if (fd >= 0 && (flags & O_CREAT) == 0) actOnce(afterNameOpen);
  return fd;
}

// A look at path where a backup is beside it is the look immediately before the first
// write in place: the copy's preparation made the backup, and only the warning and the
// copy come after that look (the next look, after the copy, is past the first write).
void actAtLookBeforeFirstWrite(const char* path) {
  if (!atLookBeforeFirstWrite) return;
  for (const std::string& entry : entries(fs::path(path).parent_path())) {
    if (entry[0] == '.' && isBackup(entry)) {
      actOnce(atLookBeforeFirstWrite);
      return;
    }
  }
}

int (*systemFlush)(int, bool) = nullptr;
int flushThenAct(int fd, bool directory) {
  const int flushed = systemFlush(fd, directory);
  struct stat status {};
  if (!directory && fstat(fd, &status) == 0 && status.st_ino == writtenInode)
    actOnce(afterWrittenFlush);
  return flushed;
}

// A file system without hard links (EPERM).
int linkRefused(int, const char*, int, const char*, int) {
  actOnce(atLink);
  errno = EPERM;
  return -1;
}

// A FUSE mount that numbers a file by its path: every file is on it, and once numbering,
// the file moved onto a name (movedFile, as the system numbers it) shows the number of the
// file that had the name before (shownNumber), in every look at it: by its name, through a
// link, through a descriptor. The look at a name (lookUpByPath, on every file system)
// first does what another program does at the look before the first write.
bool numbering = false;
struct stat movedFile {};
struct stat shownNumber {};

void numberByPath(int looked, struct stat* status) {
  if (looked != 0 || !numbering || status->st_dev != movedFile.st_dev ||
      status->st_ino != movedFile.st_ino)
    return;
  status->st_dev = shownNumber.st_dev;
  status->st_ino = shownNumber.st_ino;
}
int fuseFileSystem(int fd, struct statfs* system) {
  const int looked = fstatfs(fd, system);
  if (looked == 0) system->f_type = 0x65735546;
  return looked;
}
int lookUpByPath(const char* path, struct stat* status) {
  actAtLookBeforeFirstWrite(path);
  const int looked = lstat(path, status);
  numberByPath(looked, status);
  return looked;
}
int followByPath(const char* path, struct stat* status) {
  const int looked = stat(path, status);
  numberByPath(looked, status);
  return looked;
}
int statusByPath(int fd, struct stat* status) {
  const int looked = fstat(fd, status);
  numberByPath(looked, status);
  return looked;
}

// From now on, moved shows the number of the file before (both paths of this moment).
void numberAs(const std::string& moved, const std::string& before) {
  movedFile = statusOf(moved);
  shownNumber = statusOf(before);
  numbering = true;
}

// The creation of private files: refused (EACCES) in every place while refusingPrivate;
// the first one beside the name after noRoomBeside is set refused for want of room
// (ENOSPC). The name itself, and a file without a name, are created as the system does.
std::string createdName;
bool refusingPrivate = false;
bool noRoomBeside = false;
int (*systemCreate)(const char*, int, mode_t) = nullptr;
int createRefusingPrivate(const char* path, int flags, mode_t mode) {
  const bool privateFile = (flags & O_TMPFILE) != O_TMPFILE && createdName != path;
  if (privateFile && refusingPrivate) {
    errno = EACCES;
    return -1;
  }
  if (privateFile && noRoomBeside &&
      fs::path(path).parent_path() == fs::path(createdName).parent_path()) {
    noRoomBeside = false;
    errno = ENOSPC;
    return -1;
  }
  return systemCreate(path, flags, mode);
}

// Moves a file of bytes onto name (table.txt beside it, renamed), modified when given.
void moveBytesOntoName(const TemporaryDirectory& dir, const std::string& name,
                       const std::string& bytes, const timespec* modified = nullptr) {
  const std::string table = dir.file("table.txt");
  writeFile(table, bytes);
  if (modified != nullptr) {
    const timespec times[2] = {{0, UTIME_OMIT}, *modified};
    ASSERT_EQ(utimensat(AT_FDCWD, table.c_str(), times, 0), 0);
  }
  ASSERT_EQ(std::rename(table.c_str(), name.c_str()), 0);
}

class WholeFileChangedMeanwhile : public MovedNameTest {
 protected:
  void SetUp() override {
    systemOpenName = saved.of(wholeFileOpenName);
    systemFlush = saved.of(wholeFileFlush);
    systemCreate = saved.of(wholeFileCreate);
    wholeFileOpenName = openNameThenAct;
    wholeFileFlush = flushThenAct;
    wholeFileLookUp = lookUpByPath;
    captureMessages();
  }
  void TearDown() override {
    afterNameOpen = nullptr;
    atLookBeforeFirstWrite = nullptr;
    afterWrittenFlush = nullptr;
    atLink = nullptr;
    numbering = false;
    refusingPrivate = false;
    noRoomBeside = false;
    failingTurn = 0;
    currentState().host.messageCallback = nullptr;
  }

  // Stands in a FUSE mount that numbers a file by its path (numberAs).
  void onMountNumberingByPath() {
    wholeFileFileSystem = fuseFileSystem;
    wholeFileFollow = followByPath;
    wholeFileStatus = statusByPath;
  }
};

// On a FUSE mount that numbers a file by its path, another program moves a file onto the
// name of a file with a second name, which is to be written in place: after the run's open
// of the name (before the open's look), before the commit, or at the look immediately
// before the first write (after the backup, before the warning). The moved file shows the
// number of the file opened and differs from it in its size alone, or in its modification
// time alone (the seconds, or the nanoseconds): each look tells it from the file opened.
// The open notes the name as changed; a move before the commit is told by the commit's
// look, before any backup is made. The moved file is written by its own way (replaced by a
// rename: a file of its own under one name); the file opened keeps its old contents, and
// no warning says it is written in place (the warning comes after the last look).
TEST_F(WholeFileChangedMeanwhile, OnAMountNumberingByPathEachLookBeforeTheCopyTellsSizeOrTime) {
  onMountNumberingByPath();
  enum class Look { open, commit, firstWrite };
  enum class Differs { size, seconds, nanoseconds };
  const struct {
    const char* name;
    Look look;
  } looks[] = {{"at the open", Look::open},
               {"at the commit", Look::commit},
               {"before the first write", Look::firstWrite}};
  const struct {
    const char* name;
    Differs differs;
  } differences[] = {{"in size alone", Differs::size},
                     {"in the seconds of its time alone", Differs::seconds},
                     {"in the nanoseconds of its time alone", Differs::nanoseconds}};
  const std::string second = dir.file("second.txt");
  for (const auto& l : looks) {
    for (const auto& d : differences) {
      SCOPED_TRACE(std::string("moved onto the name ") + l.name + ", differing " + d.name);
      writeFile(name, oldText);
      ASSERT_EQ(link(name.c_str(), second.c_str()), 0);
      // The file opened as its descriptor shows it at the move (before any write into it).
      const auto move = [&] {
        const struct stat opened = statusOf(second);
        timespec modified = opened.st_mtim;
        if (d.differs == Differs::seconds) modified.tv_sec += 1;
        if (d.differs == Differs::nanoseconds) modified.tv_nsec ^= 1;
        const off_t size = d.differs == Differs::size ? opened.st_size + 1 : opened.st_size;
        const std::string bytes(static_cast<size_t>(size), 'y');
        moveBytesOntoName(dir, name, bytes, &modified);
        const struct stat moved = statusOf(name);
        EXPECT_EQ(moved.st_mtim.tv_sec, modified.tv_sec);
        EXPECT_EQ(moved.st_mtim.tv_nsec, modified.tv_nsec);
        numberAs(name, second);
      };
      if (l.look == Look::open) afterNameOpen = move;
      bool backupMade = false;   // a look at the name was made with a backup beside it
      atLookBeforeFirstWrite = [&] {
        backupMade = true;
        if (l.look == Look::firstWrite) move();
      };
      captureMessages();
      WholeFile whole;
      ASSERT_EQ(wholeFileOpen(name.c_str(), 0, &whole), WholeFileOpen::opened);
      EXPECT_TRUE(whole.numberedByPath);
      EXPECT_EQ(whole.reason, l.look == Look::open ? WholeFileReason::nameChanged
                                                   : WholeFileReason::otherNames);
      std::fputs(newText, whole.stream);
      if (l.look == Look::commit) move();
      const WholeFileCommit result = wholeFileCommit(&whole);
      EXPECT_EQ(result, WholeFileCommit::committed) << std::strerror(errno);
      if (result != WholeFileCommit::committed) {
        if (whole.temporary != nullptr) fs::remove(whole.temporary);
        wholeFileDiscard(&whole);
      }
      EXPECT_FALSE(afterNameOpen) << "the move was not made";
      EXPECT_EQ(backupMade, l.look == Look::firstWrite)
          << "a backup is made only where the move comes after the commit's look";
      EXPECT_EQ(readFile(name), newText);
      EXPECT_EQ(readFile(second), oldText);
      EXPECT_EQ(inPlaceWarnings(), 0) << capturedMessages();
      EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"second.txt", "trfinal.txt"}));
      EXPECT_EQ(entries(scratch.path()), std::vector<std::string>{});
      numbering = false;
      afterNameOpen = nullptr;
      atLookBeforeFirstWrite = nullptr;
      for (const std::string& entry : entries(dir.path())) fs::remove(dir / entry);
    }
  }
}

// A copy in place through a symbolic link (trfinal.txt -> target.txt), complete and
// flushed, when another program takes the link away and with it the target's path: the
// write fails, a copy of the new contents kept in $TMPDIR and the backup of the old ones
// kept, and the error names target.txt as the file written only where that path still
// leads to it: not where the file written was moved away from it, nor where another file
// took it. On a mount that numbers a file by its path, the error says only that the name
// does not hold the new contents, and names target.txt where a read of it shows them: not
// where another file took it (that file showing the number of the file written, differing
// from it in size).
TEST_F(WholeFileChangedMeanwhile, LinkTargetIsNamedOnlyWhileItsPathLeadsToTheFileWritten) {
  enum class Target { stays, movedAway, anotherFile };
  // The mount's cases come last: its stand-ins stay.
  const struct {
    const char* name;
    Target target;
    bool numbered;   // on a mount numbering by path
  } cases[] = {{"the target stays", Target::stays, false},
               {"the target moved away", Target::movedAway, false},
               {"another file under the target's path", Target::anotherFile, false},
               {"on a mount numbering by path, the target stays", Target::stays, true},
               {"on a mount numbering by path, another file under the target's path",
                Target::anotherFile, true}};
  const std::string target = dir.file("target.txt");
  const std::string moved = dir.file("moved.txt");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.numbered) onMountNumberingByPath();
    writeFile(target, oldText);
    fs::create_symlink("target.txt", name);
    const std::string targetPath = fs::canonical(target).string();
    writtenInode = statusOf(target).st_ino;
    afterWrittenFlush = [&] {
      fs::remove(name);
      if (c.target == Target::stays) return;
      ASSERT_EQ(std::rename(target.c_str(), moved.c_str()), 0);
      if (c.target == Target::movedAway) return;
      writeFile(target, elsewhereText);
      if (c.numbered) numberAs(target, moved);
    };
    captureMessages();
    EXPECT_EQ(writeValues(name, {1, 2}), 1);
    EXPECT_FALSE(afterWrittenFlush) << "the copy was not flushed";
    const bool stays = c.target == Target::stays;
    const std::string kept = keptFileNamed(LastErrorText);
    const std::string backup = fileNamedBy(LastErrorText, amatMsgPutBackupKept);
    EXPECT_EQ(std::string(LastErrorText),
              formatWhole(c.numbered ? amatMsgPutNameNotHeldInPlace : amatMsgPutNameChangedInPlace,
                          name) +
                  (stays ? formatWhole(amatMsgPutWrittenUnder, targetPath) : std::string()) +
                  formatWhole(amatMsgPutCopyKept, kept) +
                  formatWhole(amatMsgPutBackupKept, backup));
    EXPECT_EQ(fs::path(kept).parent_path(), scratch.path());
    expectKept(kept);
    expectBackupKept(LastErrorText);
    EXPECT_EQ(readFile(stays ? target : moved), newText);
    if (c.target == Target::anotherFile) {
      EXPECT_EQ(readFile(target), elsewhereText);
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(name)));
    EXPECT_EQ(privateFiles(dir.path()), std::vector<std::string>{});
    numbering = false;
    for (const std::string& entry : entries(dir.path())) fs::remove(dir / entry);
  }
}

// A copy in place that grows a file with a second name (its growth reserved beyond the old
// end) is given up before its first write: at the look immediately before it (the backup
// made), another program moves a table onto the name, having grown the file opened by a
// line, cut it short, or left it as it was. The table is written by its own way; the file
// opened loses only the growth that the run reserved (its blocks are as before the run)
// and keeps whatever the other program made of it; no warning says it is written in place.
TEST_F(WholeFileChangedMeanwhile, AbandonedCopyCutsOnlyTheGrowthItReserved) {
  enum class Change { none, grown, cut };
  const std::string old = oldText;
  const struct {
    const char* name;
    Change change;
    std::string holds;   // what the file opened holds after the run
  } cases[] = {{"left as it was", Change::none, old},
               {"grown by a line", Change::grown, old + "more\n"},
               {"cut short", Change::cut, old.substr(0, 10)}};
  const std::vector<double> values = valuesFrom(1, 5000);
  std::string expected;
  {
    TemporaryDirectory elsewhere;
    ASSERT_EQ(writeValues(elsewhere.file("x.txt"), values), 0) << LastErrorText;
    expected = readFile(elsewhere.file("x.txt"));
  }
  const std::string second = dir.file("second.txt");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(name, oldText);
    ASSERT_EQ(link(name.c_str(), second.c_str()), 0);
    const blkcnt_t blocks = statusOf(second).st_blocks;
    atLookBeforeFirstWrite = [&] {
      // The growth is reserved by now, beyond the old end.
      EXPECT_GT(statusOf(second).st_blocks, blocks);
      if (c.change == Change::grown) {
        std::FILE* file = std::fopen(second.c_str(), "a");
        ASSERT_NE(file, nullptr);
        std::fputs("more\n", file);
        ASSERT_EQ(std::fclose(file), 0);
      }
      if (c.change == Change::cut) {
        ASSERT_EQ(truncate(second.c_str(), 10), 0);
      }
      moveBytesOntoName(dir, name, tableText);
    };
    captureMessages();
    EXPECT_EQ(writeValues(name, values), 0) << LastErrorText;
    EXPECT_FALSE(atLookBeforeFirstWrite) << "no copy in place was prepared";
    EXPECT_EQ(inPlaceWarnings(), 0) << capturedMessages();
    EXPECT_EQ(readFile(name), expected);
    EXPECT_EQ(readFile(second), c.holds);
    if (c.change == Change::none) {
      EXPECT_EQ(statusOf(second).st_blocks, blocks);
    }
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"second.txt", "trfinal.txt"}));
    for (const std::string& entry : entries(dir.path())) fs::remove(dir / entry);
  }
}

// A new file on a file system without hard links: its unnamed file cannot be linked to the
// name, every place (beside it, $TMPDIR, /tmp) refuses the private copy kept meanwhile
// (EACCES), and another program moves a table onto the name before the copy under it. The
// commit opens the name again to write the table by its own way, and that open fails: at
// its look at the name (EIO, a failing device) or for want of room for its temporary file
// beside the name (ENOSPC). The write fails with that error, the table untouched, and the
// error lists the places that refused to keep the new contents, as they refused them: none
// is tried again.
TEST_F(WholeFileChangedMeanwhile, PlacesThatRefusedTheContentsOutliveAFailedOpenOfTheName) {
  const struct {
    const char* name;
    int error;   // why the open of the table fails
  } cases[] = {{"its look at the name fails", EIO},
               {"no room beside the name for its temporary file", ENOSPC}};
  wholeFileLink = linkRefused;
  wholeFileCreate = createRefusingPrivate;
  wholeFileLookUp = lookUpFailingOnce;
  createdName = name;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    atLink = [&] {
      moveBytesOntoName(dir, name, tableText);
      refusingPrivate = true;
    };
    afterNameOpen = [&] {
      refusingPrivate = false;
      if (c.error == EIO) {
        failingLook = name;
        failingTurn = 1;
      } else {
        noRoomBeside = true;
      }
    };
    EXPECT_EQ(writeValues(name, {1, 2}), 1);
    EXPECT_FALSE(atLink) << "the new file was not linked";
    EXPECT_FALSE(afterNameOpen) << "the name was not opened again";
    EXPECT_EQ(failingTurn, 0) << "the name was not looked at";
    EXPECT_FALSE(noRoomBeside) << "no temporary file was made beside the name";
    const std::string refused = std::strerror(EACCES);
    EXPECT_EQ(std::string(LastErrorText),
              formatWhole(amatMsgPutName, name, c.error) + amatMsgPutRefusedPlaces +
                  amattest::format(amatMsgPutNoBackupBeside, refused.c_str()) +
                  amattest::format(amatMsgPutNoBackupIn, scratch.path().c_str(), refused.c_str()) +
                  amattest::format(amatMsgPutNoBackupIn, "/tmp", refused.c_str()) +
                  amatMsgPutNotKept);
    EXPECT_EQ(readFile(name), tableText);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"trfinal.txt"});
    EXPECT_EQ(entries(scratch.path()), std::vector<std::string>{});
    fs::remove(name);
  }
}

}  // namespace

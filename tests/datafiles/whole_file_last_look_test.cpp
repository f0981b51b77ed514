// The looks at the name of a file written in place during its copy: another program puts
// a file, a directory or nothing under the name while the run prepares the copy (at the
// reservation of its growth, at the warning that names the backup) or while it copies
// (after its first write, after the copy); or a look there fails. The run never reports
// success unless the name holds the new contents: before the first write what is under
// the name is written by its own way, the backup made for the file no longer under it
// removed and no warning printed that it is written in place; during or after the copy
// the write fails, the other program's file untouched, the file written holding the new
// contents, a copy of them kept in $TMPDIR and the backup of its old contents kept. On a
// FUSE mount that numbers a file by its path the looks compare size and modification
// time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "amat_test_support.h"
#include "datafiles/amat_messages.h"
#include "datafiles/amatrix.h"
#include "datafiles/whole_file_calls.h"
#include "whole_file_moved_support.h"
#include "whole_file_test_support.h"

namespace {

using namespace wholefiletest;

// The points of a copy in place at which the move is made (once): the flush of the new
// contents gathered beside the name (before the copy looks at the file written), the
// reservation of its growth (before the backup), the warning (after the look before the
// first write), the first write in place, the flush of the file written (the copy
// complete).
enum class During { contentsFlush, reservation, warning, firstWrite, flushWritten };

std::function<void()> duringCopy;
During movePoint = During::reservation;
ino_t writtenInode = 0;   // the file written in place

void moveAt(During point) {
  if (movePoint != point || !duringCopy) return;
  const std::function<void()> move = std::move(duringCopy);
  duringCopy = nullptr;
  move();
}

int (*systemReserve)(int, int, off_t, off_t) = nullptr;
int reserveThenMove(int fd, int mode, off_t offset, off_t length) {
  moveAt(During::reservation);
  return systemReserve(fd, mode, offset, length);
}

ssize_t (*systemWriteInPlace)(int, const void*, size_t, off_t) = nullptr;
ssize_t writeInPlaceThenMove(int fd, const void* data, size_t size, off_t offset) {
  const ssize_t n = systemWriteInPlace(fd, data, size, offset);
  moveAt(During::firstWrite);
  return n;
}

int (*systemFlush)(int, bool) = nullptr;
int flushThenMove(int fd, bool directory) {
  const int flushed = systemFlush(fd, directory);
  struct stat status {};
  if (!directory && fstat(fd, &status) == 0)
    moveAt(status.st_ino == writtenInode ? During::flushWritten : During::contentsFlush);
  return flushed;
}

int captureThenMove(int kind, const char* text) {
  captureMessage(kind, text);
  if (std::strstr(text, "is written in place") != nullptr) moveAt(During::warning);
  return 0;
}

// A FUSE mount that numbers a file by its path: every file is on it, and a file under
// numberedName shows the number (device and inode) of the file first looked at there.
std::string numberedName;
bool numbering = false;
struct stat numberOfName {};
int fuseFileSystem(int fd, struct statfs* system) {
  const int looked = fstatfs(fd, system);
  if (looked == 0) system->f_type = 0x65735546;
  return looked;
}
int lookUpNumberedByPath(const char* path, struct stat* status) {
  const int looked = lstat(path, status);
  if (looked == 0 && numbering && numberedName == path) {
    status->st_dev = numberOfName.st_dev;
    status->st_ino = numberOfName.st_ino;
  }
  return looked;
}

// A FUSE mount built on libfuse's path interface (sshfs, mergerfs): the look through the
// descriptor of the file written (writtenInode) and an open of it through /proc/self/fd
// are answered by the path its node has (answeredPath), whatever file is there by now.
std::string answeredPath;
bool answersWritten(int fd) {
  struct stat status {};
  return fstat(fd, &status) == 0 && status.st_ino == writtenInode;
}
int statusByPath(int fd, struct stat* status) {
  if (answersWritten(fd)) return stat(answeredPath.c_str(), status);
  return fstat(fd, status);
}
bool refusingReadWrite = false;   // the mount refuses an open for reading and writing
bool refusedReadWrite(int flags) {
  if (!refusingReadWrite || (flags & O_ACCMODE) != O_RDWR) return false;
  errno = EACCES;
  return true;
}
int openNameRefusingReadWrite(const char* path, int flags, mode_t mode) {
  return refusedReadWrite(flags) ? -1 : open(path, flags, mode);
}
int openByPath(const char* path, int flags) {
  if (refusedReadWrite(flags)) return -1;
  int fd = -1;
  if (std::sscanf(path, "/proc/self/fd/%d", &fd) == 1 && answersWritten(fd))
    return open(answeredPath.c_str(), flags);
  return open(path, flags);
}

// The read back after the copy (the first open of readBackName once readBackArmed is set,
// at the flush of the file written) on a mount answering by path: its open fails with
// readBackOpenError where set; else, with readBackLost, its reads answer no bytes and its
// close ECONNABORTED, as sshfs does once its server is lost; otherwise its reads answer
// the old contents, as a mount that answers from an older state.
std::string readBackName;
bool readBackArmed = false;
int readBackOpenError = 0;
bool readBackLost = false;
int readBackFd = -1;
int openReadingBack(const char* path, int flags) {
  if (!readBackArmed || readBackName != path) return openByPath(path, flags);
  readBackArmed = false;
  if (readBackOpenError != 0) {
    errno = readBackOpenError;
    return -1;
  }
  readBackFd = openByPath(path, flags);
  return readBackFd;
}
ssize_t (*systemRead)(int, void*, size_t, off_t) = nullptr;
ssize_t readReadBack(int fd, void* data, size_t size, off_t offset) {
  if (fd < 0 || fd != readBackFd) return systemRead(fd, data, size, offset);
  if (readBackLost) return 0;
  const std::string old = oldText;
  if (offset >= static_cast<off_t>(old.size())) return 0;
  const size_t n = std::min(size, old.size() - static_cast<size_t>(offset));
  std::memcpy(data, old.data() + offset, n);
  return static_cast<ssize_t>(n);
}
int (*systemClose)(int) = nullptr;
int closeReadBack(int fd) {
  if (fd < 0 || fd != readBackFd) return systemClose(fd);
  readBackFd = -1;
  systemClose(fd);
  if (!readBackLost) return 0;
  errno = ECONNABORTED;
  return -1;
}

// A mount whose server is lost with the failing look (failingTurn 0 by then): every flush
// of a file on it (below goneMount) fails as such a mount answers.
std::string goneMount;
int flushFailingOnGoneMount(int fd, bool directory) {
  char link[64];
  char path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, path, sizeof path - 1);
  if (!goneMount.empty() && failingTurn == 0 && length > 0 &&
      std::string(path, static_cast<size_t>(length)).rfind(goneMount, 0) == 0) {
    errno = ENOTCONN;
    return -1;
  }
  return systemFlush(fd, directory);
}

// The rename over refusedRenameOver is refused with EXDEV, as across mounts: the run's
// own file under that name is then written in place.
std::string refusedRenameOver;
int (*systemRename)(const char*, const char*, unsigned) = nullptr;
int renameRefusedOverName(const char* from, const char* to, unsigned flags) {
  if (refusedRenameOver.empty() || refusedRenameOver != to) return systemRename(from, to, flags);
  errno = EXDEV;
  return -1;
}

// The next write in place fails with failingWriteError, writing nothing (once).
int failingWriteError = 0;
ssize_t writeInPlaceFailingOnce(int fd, const void* data, size_t size, off_t offset) {
  if (failingWriteError == 0) return systemWriteInPlace(fd, data, size, offset);
  errno = failingWriteError;
  failingWriteError = 0;
  return -1;
}

class WholeFileLastLook : public MovedNameTest {
 protected:
  void SetUp() override {
    captureMessages();
  }
  void TearDown() override {
    duringCopy = nullptr;
    refusingReadWrite = false;
    numbering = false;
    readBackArmed = false;
    readBackFd = -1;
    failingTurn = 0;
    refusedRenameOver.clear();
    failingWriteError = 0;
    goneMount.clear();
    currentState().host.messageCallback = nullptr;
  }

  // A FUSE mount built on libfuse's path interface (statusByPath, openByPath; the open
  // for reading and writing refused while refusingReadWrite), the moves made at the
  // flushes (flushThenMove).
  void answerByPath() {
    systemFlush = saved.of(wholeFileFlush);
    wholeFileFlush = flushThenMove;
    wholeFileFileSystem = fuseFileSystem;
    wholeFileStatus = statusByPath;
    wholeFileOpenName = openNameRefusingReadWrite;
    wholeFileOpenForReading = openByPath;
  }

  // At point, the file written (under answeredPath) moved aside to aside.txt and a file
  // holding table renamed onto its path, as another program replaces a file.
  void replaceWrittenAt(During point, const std::string& table) {
    movePoint = point;
    duringCopy = [this, table] {
      ASSERT_EQ(std::rename(answeredPath.c_str(), dir.file("aside.txt").c_str()), 0);
      writeFile(dir.file("table.txt"), table);
      ASSERT_EQ(std::rename(dir.file("table.txt").c_str(), answeredPath.c_str()), 0);
    };
  }

  // The file to be written in place under the name: one with a second name (second.txt),
  // or the file target.txt that a symbolic link under the name leads to.
  void layOut(bool symbolic) {
    if (symbolic) {
      writeFile(dir.file("target.txt"), oldText);
      fs::create_symlink("target.txt", name);
    } else {
      writeFile(name, oldText);
      ASSERT_EQ(link(name.c_str(), dir.file("second.txt").c_str()), 0);
    }
  }
};

// Moved during a copy in place, of a file with a second name (second.txt) or of the file a
// symbolic link under the name leads to (target.txt): before the look before the first
// write (at the reservation of its growth) what is under the name by then is written by
// its own way (the file opened keeps its old contents, its backup goes, and no warning
// said it was written in place); after that look (at the warning), during or after the
// copy the write fails, nothing under the name touched, the file written holding the new
// contents (named where the link's path still leads to it), a copy of them kept in
// $TMPDIR and the backup of its old contents kept and named.
TEST_F(WholeFileLastLook, MovedDuringACopyInPlaceIsNeverASuccessUnderAnotherFile) {
  systemReserve = saved.of(wholeFileReserve);
  systemWriteInPlace = saved.of(wholeFileWriteInPlace);
  systemFlush = saved.of(wholeFileFlush);
  wholeFileReserve = reserveThenMove;
  wholeFileWriteInPlace = writeInPlaceThenMove;
  wholeFileFlush = flushThenMove;
  const struct {
    const char* name;
    During point;
  } points[] = {{"at the reservation", During::reservation},
                {"at the warning", During::warning},
                {"after the first write", During::firstWrite},
                {"after the copy", During::flushWritten}};
  const struct {
    const char* name;
    Move move;
  } moves[] = {
      {"a file", Move::file}, {"a directory", Move::directory}, {"nothing", Move::nothing}};
  const std::string second = dir.file("second.txt");
  const std::string target = dir.file("target.txt");
  for (const bool symbolic : {false, true}) {
    for (const auto& p : points) {
      for (const auto& m : moves) {
        SCOPED_TRACE(std::string(symbolic ? "a symbolic link, " : "a second name, ") + m.name +
                     " " + p.name);
        fs::remove_all(name);
        ASSERT_NO_FATAL_FAILURE(layOut(symbolic));
        const std::string written = symbolic ? target : second;
        writtenInode = statusOf(written).st_ino;
        movePoint = p.point;
        duringCopy = [&] { moveOntoName(m.move, dir, name); };
        captureMessages();
        currentState().host.messageCallback = captureThenMove;
        const int code = writeValues(name, {1, 2});
        EXPECT_FALSE(duringCopy) << "the point was not reached";
        const bool beforeCopy = p.point == During::reservation;
        const bool committed = beforeCopy && m.move == Move::file;
        EXPECT_EQ(code, committed ? 0 : 1) << LastErrorText;
        EXPECT_EQ(readFile(written), beforeCopy ? oldText : newText);
        EXPECT_EQ(inPlaceWarnings(), beforeCopy ? 0 : 1) << capturedMessages();
        switch (m.move) {
          case Move::file:
            EXPECT_EQ(readFile(name), committed ? newText : tableText);
            break;
          case Move::directory:
            EXPECT_TRUE(fs::is_directory(name));
            EXPECT_TRUE(fs::is_empty(name));
            break;
          default:
            EXPECT_FALSE(fs::exists(fs::symlink_status(name)));
            break;
        }
        if (!committed) {
          const std::string kept = keptFileNamed(LastErrorText);
          std::string expected;
          if (beforeCopy) {
            expected = formatWhole(m.move == Move::directory ? amatMsgPutNameDirectory
                                                             : amatMsgPutName,
                                   name, ENOENT);
          } else {
            expected = formatWhole(amatMsgPutNameChangedInPlace, name);
            if (symbolic)
              expected += formatWhole(amatMsgPutWrittenUnder, fs::canonical(target).string());
            EXPECT_EQ(fs::path(kept).parent_path(), scratch.path());
          }
          expected += formatWhole(amatMsgPutCopyKept, kept);
          if (!beforeCopy) {
            const std::string backup = fileNamedBy(LastErrorText, amatMsgPutBackupKept);
            expected += formatWhole(amatMsgPutBackupKept, backup);
            expectBackupKept(LastErrorText);
          }
          EXPECT_EQ(std::string(LastErrorText), expected);
          expectKept(kept);
        }
        // No private file left: the backup of the file no longer under the name is gone.
        for (const std::string& entry : entries(dir.path()))
          EXPECT_NE(entry[0], '.') << entry;
        EXPECT_EQ(entries(scratch.path()), std::vector<std::string>{});
        fs::remove_all(name);
        for (const char* other : {"aside.txt", "second.txt", "target.txt"})
          fs::remove(dir / other);
      }
    }
  }
}

// On a FUSE mount that numbers a file by its path, a table moved onto the name after the
// copy shows the number of the file written there: the look tells it by its size and
// modification time and the write fails, the table untouched, the backup kept; no look
// there shows which file was written, so none is named as holding the new contents.
// Without a move the copy in place commits (the name read back holds them).
TEST_F(WholeFileLastLook, OnAMountNumberingByPathTheLookComparesSizeAndTime) {
  systemFlush = saved.of(wholeFileFlush);
  wholeFileFlush = flushThenMove;
  wholeFileFileSystem = fuseFileSystem;
  wholeFileLookUp = lookUpNumberedByPath;
  numberedName = name;
  const std::string second = dir.file("second.txt");
  for (const bool moved : {false, true}) {
    SCOPED_TRACE(moved ? "a table moved onto the name" : "no move");
    writeFile(name, oldText);
    ASSERT_EQ(link(name.c_str(), second.c_str()), 0);
    writtenInode = statusOf(second).st_ino;
    movePoint = During::flushWritten;
    duringCopy = nullptr;
    if (moved)
      duringCopy = [&] {
        numberOfName = statusOf(name);
        moveOntoName(Move::file, dir, name);
        numbering = true;
      };
    captureMessages();
    const int code = writeValues(name, {1, 2});
    EXPECT_FALSE(duringCopy) << "the point was not reached";
    EXPECT_EQ(readFile(second), newText);
    if (moved) {
      EXPECT_EQ(code, 1);
      EXPECT_EQ(readFile(name), tableText);
      const std::string kept = keptFileNamed(LastErrorText);
      const std::string backup = fileNamedBy(LastErrorText, amatMsgPutBackupKept);
      EXPECT_EQ(std::string(LastErrorText), formatWhole(amatMsgPutNameNotHeldInPlace, name) +
                                                formatWhole(amatMsgPutCopyKept, kept) +
                                                formatWhole(amatMsgPutBackupKept, backup));
      expectKept(kept);
      expectBackupKept(LastErrorText);
    } else {
      EXPECT_EQ(code, 0) << LastErrorText;
      EXPECT_EQ(readFile(name), newText);
    }
    numbering = false;
    for (const std::string& entry : entries(dir.path()))
      EXPECT_NE(entry[0], '.') << entry;
    fs::remove(name);
    fs::remove(dir / "aside.txt");
    fs::remove(second);
  }
}

// On a mount that answers the look through the descriptor by path, a table moved onto the
// name (a file with a second name, or the run's own file whose rename over it is refused)
// or onto the file a symbolic link under it leads to (target.txt) between the open and
// the copy, or after the copy, is seen by every look as the file written: only the read
// back of the name tells. The write fails, the table untouched and the file written
// holding the new contents, named nowhere as holding them; a copy of them is kept in
// $TMPDIR and the backup, read through the run's own descriptor to its end (for the
// run's own file, the one that opens it again once the rename is refused), holds all the
// old contents of the file written, whatever size the look showed (a table shorter or
// longer than the file moved there before that look): no file is cut or lengthened and
// no input/output error is said. Where the mount refuses the open for reading and
// writing, the backup is read by path: the warning and the error say what it may hold
// (here the longer file moved there, whole). Without a move it commits.
TEST_F(WholeFileLastLook, OnAMountAnsweringByPathTheNameIsReadBack) {
  answerByPath();
  systemReserve = saved.of(wholeFileReserve);
  wholeFileReserve = reserveThenMove;
  systemRename = saved.of(wholeFileRename);
  wholeFileRename = renameRefusedOverName;
  const std::string second = dir.file("second.txt");
  const std::string target = dir.file("target.txt");
  const std::string longer(200, 'y');
  const struct {
    const char* name;
    bool moved;
    During point;
    bool byPath;   // the open for reading and writing refused: the backup read by path
    std::string table;   // what is moved onto the path of the file written
  } points[] = {
      {"no move", false, During::reservation, false, tableText},
      {"moved before the copy", true, During::reservation, false, tableText},
      {"moved after the copy", true, During::flushWritten, false, tableText},
      {"moved before the copy, read by path", true, During::reservation, true, longer},
      {"a shorter file moved before the look at the size", true, During::contentsFlush, false,
       tableText},
      {"a longer file moved before the look at the size", true, During::contentsFlush, false,
       longer}};
  const struct {
    const char* name;
    bool symbolic;   // a symbolic link under the name leads to the file written
    bool own;        // the run's own file under the name, its rename over it refused
  } layouts[] = {{"a second name, ", false, false},
                 {"a symbolic link, ", true, false},
                 {"the run's own file, its rename refused, ", false, true}};
  for (const auto& l : layouts) {
    for (const auto& p : points) {
      // The run's own file goes in place only once the rename, after the flush of the new
      // contents, is refused: a file moved there before that flush is written by its own
      // way.
      if (l.own && p.point == During::contentsFlush) continue;
      SCOPED_TRACE(std::string(l.name) + p.name);
      const std::string other = p.table;
      if (l.own)
        writeFile(name, oldText);
      else
        ASSERT_NO_FATAL_FAILURE(layOut(l.symbolic));
      refusedRenameOver = l.own ? name : std::string();
      answeredPath = l.symbolic ? target : name;
      writtenInode = statusOf(answeredPath).st_ino;
      refusingReadWrite = p.byPath;
      duringCopy = nullptr;
      if (p.moved) replaceWrittenAt(p.point, other);
      captureMessages();
      const int code = writeValues(name, {1, 2});
      EXPECT_FALSE(duringCopy) << "the point was not reached";
      if (p.moved) {
        EXPECT_EQ(code, 1);
        EXPECT_EQ(readFile(answeredPath), other);
        EXPECT_EQ(readFile(name), other);
        EXPECT_EQ(readFile(dir.file("aside.txt")), newText);
        const std::string kept = keptFileNamed(LastErrorText);
        const char* const backupLine = p.byPath ? amatMsgPutBackupKeptByPath : amatMsgPutBackupKept;
        const std::string backup = fileNamedBy(LastErrorText, backupLine);
        EXPECT_EQ(std::string(LastErrorText), formatWhole(amatMsgPutNameNotHeldInPlace, name) +
                                                  formatWhole(amatMsgPutCopyKept, kept) +
                                                  formatWhole(backupLine, backup));
        EXPECT_NE(capturedMessages().find(formatWhole(
                      p.byPath ? amatMsgPutInPlaceBackupByPath : amatMsgPutInPlaceBackup, backup)),
                  std::string::npos)
            << capturedMessages();
        EXPECT_EQ(fs::path(kept).parent_path(), scratch.path());
        expectKept(kept);
        EXPECT_EQ(readFile(backup), p.byPath ? other : std::string(oldText));
        fs::remove(backup);
      } else {
        EXPECT_EQ(code, 0) << LastErrorText;
        EXPECT_EQ(readFile(name), newText);
      }
      for (const std::string& entry : entries(dir.path()))
        EXPECT_NE(entry[0], '.') << entry;
      EXPECT_EQ(entries(scratch.path()), std::vector<std::string>{});
      for (const char* other : {"trfinal.txt", "aside.txt", "second.txt", "target.txt"})
        fs::remove(dir / other);
    }
  }
}

// No place takes a backup (each answers ENOSPC).
int (*systemCreate)(const char*, int, mode_t) = nullptr;
int createNoBackup(const char* path, int flags, mode_t mode) {
  const std::string created = path;
  if (created.find(".bak") != std::string::npos) {
    errno = ENOSPC;
    return -1;
  }
  return systemCreate(path, flags, mode);
}

// On a mount that answers the look through the descriptor by path, a table shorter or
// longer than the file written moved onto its path before the copy looks at its size,
// and then no place takes the backup: the file written is not touched, neither cut to
// the table's size nor lengthened to it (the size it showed is another file's), and the
// table keeps what it holds.
TEST_F(WholeFileLastLook, OnAMountAnsweringByPathAFailedBackupCutsNothing) {
  answerByPath();
  systemCreate = saved.of(wholeFileCreate);
  wholeFileCreate = createNoBackup;
  for (const std::string& table : {std::string(tableText), std::string(200, 'y')}) {
    for (const bool symbolic : {false, true}) {
      SCOPED_TRACE(std::string(symbolic ? "a symbolic link, " : "a second name, ") +
                   std::to_string(table.size()) + " bytes moved there");
      ASSERT_NO_FATAL_FAILURE(layOut(symbolic));
      answeredPath = symbolic ? dir.file("target.txt") : name;
      writtenInode = statusOf(answeredPath).st_ino;
      replaceWrittenAt(During::contentsFlush, table);
      EXPECT_EQ(writeValues(name, {1, 2}), 1);
      EXPECT_FALSE(duringCopy) << "the point was not reached";
      EXPECT_EQ(std::string(LastErrorText).rfind(formatWhole(amatMsgPutNoBackup, name), 0), 0u)
          << LastErrorText;
      EXPECT_EQ(readFile(dir.file("aside.txt")), oldText);
      EXPECT_EQ(readFile(answeredPath), table);
      const std::string kept = keptFileNamed(LastErrorText);
      expectKept(kept);
      for (const char* other : {"trfinal.txt", "aside.txt", "second.txt", "target.txt"})
        fs::remove(dir / other);
    }
  }
}

// On a mount that answers the look through the descriptor by path, a table shorter (12
// bytes) or longer (200 bytes) than the file written, or an empty one, moved onto its path
// before the copy looks at its size, and then the first write of the copy fails without
// writing: on a full volume (ENOSPC) the new contents do not fit, on a failing device
// (EIO) the copy is said to have failed, and either way the file written keeps its old
// contents exactly (the old size its write back and its cut use is the one its backup
// read, not the table's; no look at its size, which answers for the table, makes it
// incomplete), the table keeps what it holds, the backup goes and the new contents are
// kept and named (beside the name; after EIO, which may say that the mount is gone, in
// $TMPDIR, the place beside the name listed with that error).
TEST_F(WholeFileLastLook, OnAMountAnsweringByPathAFailedFirstWriteKeepsTheOldContents) {
  answerByPath();
  systemWriteInPlace = saved.of(wholeFileWriteInPlace);
  wholeFileWriteInPlace = writeInPlaceFailingOnce;
  const struct {
    const char* name;
    int error;
    const char* heading;   // the error's first lines
    bool mountGone;        // the new contents kept from $TMPDIR on
  } failures[] = {{"a full volume", ENOSPC, amatMsgPutNoRoom, false},
                  {"a failing device", EIO, amatMsgPutCopyUnchanged, true}};
  for (const std::string& table : {std::string(tableText), std::string(200, 'y'), std::string()}) {
    for (const auto& f : failures) {
      for (const bool symbolic : {false, true}) {
        SCOPED_TRACE(std::string(symbolic ? "a symbolic link, " : "a second name, ") +
                     std::to_string(table.size()) + " bytes moved there, " + f.name);
        ASSERT_NO_FATAL_FAILURE(layOut(symbolic));
        answeredPath = symbolic ? dir.file("target.txt") : name;
        writtenInode = statusOf(answeredPath).st_ino;
        replaceWrittenAt(During::contentsFlush, table);
        failingWriteError = f.error;
        EXPECT_EQ(writeValues(name, {1, 2}), 1);
        EXPECT_FALSE(duringCopy) << "the point was not reached";
        EXPECT_EQ(failingWriteError, 0) << "nothing was written in place";
        const std::string kept = keptFileNamed(LastErrorText);
        const std::string besideRefused =
            f.mountGone ? amatMsgPutRefusedPlaces +
                              amattest::format(amatMsgPutNoBackupBeside, std::strerror(f.error))
                        : std::string();
        EXPECT_EQ(std::string(LastErrorText), formatWhole(f.heading, name, f.error) +
                                                  besideRefused +
                                                  formatWhole(amatMsgPutCopyKept, kept));
        EXPECT_EQ(fs::path(kept).parent_path(), f.mountGone ? scratch.path() : dir.path());
        EXPECT_EQ(readFile(dir.file("aside.txt")), oldText);
        EXPECT_EQ(readFile(answeredPath), table);
        expectKept(kept);
        for (const std::string& entry : entries(dir.path()))
          EXPECT_NE(entry[0], '.') << entry;
        EXPECT_EQ(entries(scratch.path()), std::vector<std::string>{});
        // Each case starts in an empty directory, whatever a failed one left.
        for (const std::string& entry : entries(dir.path())) fs::remove_all(dir / entry);
      }
    }
  }
}

// On a mount answering by path, the read back after the copy of a file with a second name
// meets a mount that lost its server: its reads answer no bytes and its close
// ECONNABORTED (sshfs), or its open fails (EIO, ENOTCONN; or EACCES): what the name holds
// is not known, which the error says with that call's error, not that another program
// changed it; the name holds the new contents, a copy of them is kept in $TMPDIR and the
// backup of the old contents is kept. A read back answered from an older state says only
// that the name does not read back as the new contents.
TEST_F(WholeFileLastLook, ReadBackOnALostMountIsNotAnotherFile) {
  answerByPath();
  systemRead = saved.of(wholeFileRead);
  systemClose = saved.of(wholeFileClose);
  wholeFileOpenForReading = openReadingBack;
  wholeFileRead = readReadBack;
  wholeFileClose = closeReadBack;
  const std::string second = dir.file("second.txt");
  const struct {
    const char* name;
    int openError;
    bool lost;
    int error;   // the error said; 0 where the name is said not to read back as them
  } cases[] = {{"reads answer no bytes, the close ECONNABORTED", 0, true, ECONNABORTED},
               {"the open fails with EIO", EIO, false, EIO},
               {"the open fails with ENOTCONN", ENOTCONN, false, ENOTCONN},
               {"the open fails with EACCES", EACCES, false, EACCES},
               {"reads answer the old contents", 0, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(name, oldText);
    ASSERT_EQ(link(name.c_str(), second.c_str()), 0);
    answeredPath = name;
    readBackName = name;
    writtenInode = statusOf(name).st_ino;
    readBackOpenError = c.openError;
    readBackLost = c.lost;
    readBackFd = -1;
    movePoint = During::flushWritten;
    duringCopy = [] { readBackArmed = true; };
    captureMessages();
    EXPECT_EQ(writeValues(name, {1, 2}), 1);
    EXPECT_FALSE(duringCopy) << "the copy was not flushed";
    EXPECT_FALSE(readBackArmed) << "the name was not read back";
    readBackArmed = false;
    EXPECT_EQ(readFile(name), newText);
    EXPECT_EQ(readFile(second), newText);
    const std::string kept = keptFileNamed(LastErrorText);
    const std::string backup = fileNamedBy(LastErrorText, amatMsgPutBackupKept);
    const std::string heading = c.error != 0
                                    ? formatWhole(amatMsgPutNameUnknownInPlace, name, c.error)
                                    : formatWhole(amatMsgPutNameNotHeldInPlace, name);
    EXPECT_EQ(std::string(LastErrorText), heading + formatWhole(amatMsgPutCopyKept, kept) +
                                              formatWhole(amatMsgPutBackupKept, backup));
    EXPECT_EQ(fs::path(kept).parent_path(), scratch.path());
    expectKept(kept);
    expectBackupKept(LastErrorText);
    for (const std::string& entry : entries(dir.path()))
      EXPECT_NE(entry[0], '.') << entry;
    EXPECT_EQ(entries(scratch.path()), std::vector<std::string>{});
    fs::remove(name);
    fs::remove(second);
  }
}

// A look at the name of a file with a second name that fails (EIO: a failing device)
// before the first write in place writes nothing: the new contents are kept in $TMPDIR,
// the place beside the name listed with that error. Where the last look, after the copy,
// fails, the write is no success either: the name may lead to the file written, and a
// copy of the new contents is kept in $TMPDIR. (The looks: after the open, before the
// copy's preparation, before its first write, after the copy.)
TEST_F(WholeFileLastLook, FailedLookBeforeOrAfterTheCopyIsNoSuccess) {
  const struct {
    const char* name;
    int turn;              // the look that fails
    const char* heading;   // the error's first lines
    bool copied;           // the file written holds the new contents
    bool gone;             // from that look on, no file beside the name can be flushed
  } cases[] = {{"before the first write", 3, amatMsgPutName, false, false},
               {"before the first write, the mount gone", 3, amatMsgPutName, false, true},
               {"after the copy", 4, amatMsgPutNameUnknownInPlace, true, false}};
  wholeFileLookUp = lookUpFailingOnce;
  systemFlush = saved.of(wholeFileFlush);
  wholeFileFlush = flushFailingOnGoneMount;
  const std::string second = dir.file("second.txt");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    goneMount = c.gone ? dir.path().string() + "/" : std::string();
    writeFile(name, oldText);
    ASSERT_EQ(link(name.c_str(), second.c_str()), 0);
    failingLook = name;
    failingTurn = c.turn;
    EXPECT_EQ(writeValues(name, {1, 2}), 1);
    EXPECT_EQ(failingTurn, 0) << "the name was not looked at";
    const std::string kept = keptFileNamed(LastErrorText);
    const std::string besideRefused =
        c.copied ? std::string()
                 : amatMsgPutRefusedPlaces +
                       amattest::format(amatMsgPutNoBackupBeside, std::strerror(EIO));
    // After the copy the backup of the old contents stays, named.
    const std::string backup =
        c.copied ? formatWhole(amatMsgPutBackupKept,
                               fileNamedBy(LastErrorText, amatMsgPutBackupKept))
                 : std::string();
    EXPECT_EQ(std::string(LastErrorText), formatWhole(c.heading, name, EIO) + besideRefused +
                                              formatWhole(amatMsgPutCopyKept, kept) + backup);
    EXPECT_EQ(fs::path(kept).parent_path(), scratch.path());
    expectKept(kept);
    if (c.copied) expectBackupKept(LastErrorText);
    EXPECT_EQ(readFile(name), c.copied ? newText : oldText);
    for (const std::string& entry : entries(dir.path()))
      EXPECT_NE(entry[0], '.') << entry;
    fs::remove(second);
  }
}

}  // namespace

// A mount that loses its server while a file written whole is put in place: after the
// private file beside the name was written and closed, its read-back, the look at it, its
// flush or the naming call (the rename over the run's own file, the rename or link that
// names a new file, the exclusive creation of the name) fails with ENOTCONN or EIO, and
// every later call on the directory fails so too; $TMPDIR is healthy. The run holds the
// contents: a complete, flushed copy written again from them is kept in $TMPDIR and
// named; no place is listed but with its own refusal; the message says what the name may
// hold, and every private file left on the lost mount is named. Where only the naming
// call's answer was lost (carried out, the mount alive), a look tells that it was done.
// A write of a copy in place whose answer was lost may have been carried out: the file
// keeps its old contents only where they were written back over its range and flushed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "amat_test_support.h"
#include "datafiles/amat_messages.h"
#include "datafiles/amatrix.h"
#include "datafiles/whole_file_calls.h"
#include "datafiles/whole_file_temporary.h"
#include "whole_file_test_support.h"

namespace {

using namespace wholefiletest;

// The call at which the mount is lost: also the looks (fstat) at the file written in
// place and at the descriptor that reads its old contents for the backup, and the first
// write of the copy in place from the file's start (the head) or, where its growth cannot
// be reserved, beyond its old end (the tail, written first).
enum class Trigger {
  readBack,
  look,
  flush,
  rename,
  link,
  createName,
  backupTarget,
  backupReader,
  headWrite,
  tailWrite,
};

const char* triggerName(Trigger t) {
  switch (t) {
    case Trigger::readBack: return "read-back";
    case Trigger::look: return "look";
    case Trigger::flush: return "flush";
    case Trigger::rename: return "rename";
    case Trigger::link: return "link";
    case Trigger::createName: return "creation of the name";
    case Trigger::backupTarget: return "backup's look at the file";
    case Trigger::backupReader: return "backup's look at its reader";
    case Trigger::headWrite: return "copy's write of the head";
    case Trigger::tailWrite: return "copy's write of the tail";
  }
  return "";
}

// The mount of the name's directory, as the stand-ins see it.
struct LostMount {
  std::string dir;             // the directory, with its slash
  std::string name;            // the file written
  Trigger at = Trigger::flush;
  int error = 0;
  bool carriedOut = false;     // the triggering call is carried out, then reported failed
  bool staysAlive = false;     // only that answer is lost: the calls after it work
  bool refuseNaming = false;   // renames and links on the mount answer EPERM (it names no
                               // file that way), so that the name is created for a copy
  bool noUnnamed = false;      // no unnamed file (O_TMPFILE) on the mount
  // Recorded:
  bool armed = false;          // the stream that gathered the contents was closed
  int backupReader = -1;       // the descriptor that reads the old contents for the backup
  bool dead = false;
  bool fired = false;
  std::vector<std::string> flushed;   // files flushed without error
};
LostMount mount;

bool onMount(const std::string& path) { return path.rfind(mount.dir, 0) == 0; }
bool fdOnMount(int fd) { return onMount(pathOfDescriptor(fd)); }

enum class Verdict { fail, carryOutAndFail, carryOut };

// What a call on the mount (or elsewhere: carried out) does: a dead mount fails it; the
// call at which the mount is lost, once armed, kills it (or only loses its answer).
Verdict verdict(bool onIt, bool isTrigger) {
  if (!onIt) return Verdict::carryOut;
  if (mount.dead) return Verdict::fail;
  if (mount.armed && isTrigger && !mount.fired) {
    mount.fired = true;
    mount.dead = !mount.staysAlive;
    return mount.carriedOut ? Verdict::carryOutAndFail : Verdict::fail;
  }
  return Verdict::carryOut;
}

int lost() {
  errno = mount.error;
  return -1;
}

// Carries out result = call() as the verdict says.
template <class Call>
auto judged(Verdict v, Call call) -> decltype(call()) {
  if (v == Verdict::fail) return lost();
  const auto result = call();
  if (v == Verdict::carryOutAndFail) return lost();
  return result;
}

int mountFlush(int fd, bool directory) {
  const std::string path = pathOfDescriptor(fd);
  const int result = judged(verdict(onMount(path), !directory && mount.at == Trigger::flush),
                            [&] { return directory ? fsync(fd) : fdatasync(fd); });
  if (result == 0 && !directory) mount.flushed.push_back(path);
  return result;
}

// The backup's looks come once its reader is open: at the file written (the name's, the
// second name's alike) and at that reader.
bool backupLook(int fd) {
  if (mount.backupReader < 0) return false;
  if (mount.at == Trigger::backupReader) return fd == mount.backupReader;
  return mount.at == Trigger::backupTarget && fd != mount.backupReader &&
         pathOfDescriptor(fd) == mount.name;
}

int mountStatus(int fd, struct stat* status) {
  return judged(verdict(fdOnMount(fd), mount.at == Trigger::look || backupLook(fd)),
                [&] { return fstat(fd, status); });
}

int mountOpenForReading(const char* path, int flags) {
  const int fd = judged(verdict(onMount(path), mount.at == Trigger::readBack),
                        [&] { return open(path, flags); });
  // The backup's reader (by /proc/self/fd, or by the name): the file written; a private
  // file read back has a name of its own.
  if (fd >= 0 && pathOfDescriptor(fd) == mount.name) mount.backupReader = fd;
  return fd;
}

int mountRename(const char* from, const char* to, unsigned flags) {
  const Verdict v = verdict(onMount(to), mount.at == Trigger::rename);
  if (v == Verdict::carryOut && onMount(to) && mount.refuseNaming) {
    errno = EPERM;
    return -1;
  }
  return judged(v, [&] { return renameat2(AT_FDCWD, from, AT_FDCWD, to, flags); });
}

int mountLink(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) {
  const Verdict v = verdict(onMount(to), mount.at == Trigger::link);
  if (v == Verdict::carryOut && onMount(to) && mount.refuseNaming) {
    errno = EPERM;
    return -1;
  }
  return judged(v, [&] { return linkat(fromDirectory, from, toDirectory, to, flags); });
}

int mountCreate(const char* path, int flags, mode_t mode) {
  const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
  const std::string where = unnamed ? std::string(path) + "/" : std::string(path);
  const Verdict v = verdict(onMount(where), mount.at == Trigger::createName && path == mount.name);
  if (v == Verdict::carryOut && unnamed && mount.noUnnamed) {
    errno = EOPNOTSUPP;
    return -1;
  }
  if (v == Verdict::carryOutAndFail) {
    const int fd = open(path, flags, mode);
    if (fd >= 0) close(fd);
    return lost();
  }
  return judged(v, [&] { return open(path, flags, mode); });
}

int mountClose(int fd) {
  const bool onIt = fdOnMount(fd);
  const int access = fcntl(fd, F_GETFL);
  const bool reachedOnly = access != -1 && (access & O_PATH) != 0;
  const int result = close(fd);
  if (onIt && mount.dead) return lost();
  // The first close on the mount of a descriptor that reads or writes is the stream's
  // (the open's descriptor that only reached the name goes before it): from there the
  // mount may be lost.
  if (onIt && !reachedOnly) mount.armed = true;
  return result;
}

int mountLookUp(const char* path, struct stat* status) {
  return judged(verdict(onMount(path), false), [&] { return lstat(path, status); });
}
int mountFollow(const char* path, struct stat* status) {
  return judged(verdict(onMount(path), false), [&] { return stat(path, status); });
}
int mountRemove(const char* path) {
  return judged(verdict(onMount(path), false), [&] { return unlink(path); });
}
int mountOpenName(const char* path, int flags, mode_t mode) {
  return judged(verdict(onMount(path), false), [&] { return open(path, flags, mode); });
}
ssize_t mountRead(int fd, void* data, size_t size, off_t offset) {
  return judged(verdict(fdOnMount(fd), false), [&] { return pread(fd, data, size, offset); });
}
ssize_t mountFill(int fd, const void* data, size_t size, off_t offset) {
  return judged(verdict(fdOnMount(fd), false), [&] { return pwrite(fd, data, size, offset); });
}
int mountDuplicate(int fd) {
  return judged(verdict(fdOnMount(fd), false), [&] { return fcntl(fd, F_DUPFD_CLOEXEC, 0); });
}
ssize_t mountWriteInPlace(int fd, const void* data, size_t size, off_t offset) {
  const bool trigger = mount.at == (offset == 0 ? Trigger::headWrite : Trigger::tailWrite);
  return judged(verdict(fdOnMount(fd), trigger), [&] { return pwrite(fd, data, size, offset); });
}
int mountTruncate(int fd, off_t size) {
  return judged(verdict(fdOnMount(fd), false), [&] { return ftruncate(fd, size); });
}
// Where the mount is to be lost at the tail, it reserves no room (ext2 and FUSE answer
// EOPNOTSUPP): the tail is written first.
int mountReserve(int fd, int mode, off_t offset, off_t length) {
  if (mount.at == Trigger::tailWrite && fdOnMount(fd)) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return judged(verdict(fdOnMount(fd), false), [&] { return fallocate(fd, mode, offset, length); });
}

// The ways a file is put in place: the run's own file replaced, a new file named (by a
// private name or unnamed), a file with a second name written in place, and the file that
// a dangling symbolic link under the name leads to, made by the run and written in place.
enum class Way { own, privateName, unnamed, inPlace, madeThroughLink };

class WholeFileLostMount : public ::testing::Test {
 protected:
  void SetUp() override {
    own = dir.file("trfinal.txt");
    fresh = dir.file("new.txt");
    wholeFileFlush = mountFlush;
    wholeFileStatus = mountStatus;
    wholeFileOpenForReading = mountOpenForReading;
    wholeFileRename = mountRename;
    wholeFileLink = mountLink;
    wholeFileCreate = mountCreate;
    wholeFileClose = mountClose;
    wholeFileLookUp = mountLookUp;
    wholeFileFollow = mountFollow;
    wholeFileRemove = mountRemove;
    wholeFileOpenName = mountOpenName;
    wholeFileRead = mountRead;
    wholeFileFillPrivate = mountFill;
    wholeFileDuplicate = mountDuplicate;
    wholeFileWriteInPlace = mountWriteInPlace;
    wholeFileTruncate = mountTruncate;
    wholeFileReserve = mountReserve;
    captureMessages();
  }
  void TearDown() override {
    currentState().host.messageCallback = nullptr;
    standIns.restore();
    LeftFiles left = takeLeftFiles();
    releaseLeftFiles(&left);
  }

  // Writes {1, 2} by the way given, the mount lost at the call given. Returns the exit.
  int write(Way way, Trigger at, int error, bool carriedOut, bool staysAlive) {
    for (const std::string& name : entries(dir.path())) fs::remove(dir / name);
    for (const std::string& name : entries(scratch.path())) fs::remove(scratch / name);
    if (way == Way::own || way == Way::inPlace) writeFile(own, oldText);
    if (way == Way::inPlace) fs::create_hard_link(own, second);
    if (way == Way::madeThroughLink) fs::create_symlink("made.txt", own);
    mount = LostMount{};
    mount.dir = dir.path().string() + "/";
    mount.name = way == Way::own || way == Way::inPlace ? own
                 : way == Way::madeThroughLink          ? made
                                                        : fresh;
    mount.at = at;
    mount.error = error;
    mount.carriedOut = carriedOut;
    mount.staysAlive = staysAlive;
    mount.refuseNaming = at == Trigger::createName;
    mount.noUnnamed = way != Way::unnamed;
    return writeValues(way == Way::madeThroughLink ? own : mount.name, {1, 2});
  }

  TemporaryDirectory dir;       // the mount
  TemporaryDirectory scratch;   // $TMPDIR, healthy
  TemporaryDirectoryVariable temporaryDirectory{scratch.path()};
  std::string own, fresh;
  const std::string second = dir.file("second.txt");   // the second name of a file in place
  const std::string made = dir.file("made.txt");       // the file a dangling link leads to
  SavedStandIns standIns;
};

// Whether the text holds the line.
bool holds(const std::string& text, const std::string& line) {
  return text.find(line) != std::string::npos;
}

// Every case: the way, the call at which the mount is lost, and the heading the error
// starts with.
struct Case {
  Way way;
  Trigger at;
  const char* heading;
};
const Case cases[] = {
    {Way::own, Trigger::readBack, amatMsgPutWriteKept},
    {Way::own, Trigger::look, amatMsgPutWriteKept},
    {Way::own, Trigger::flush, amatMsgPutFlushOld},
    {Way::own, Trigger::rename, amatMsgPutRenameLost},
    {Way::privateName, Trigger::readBack, amatMsgPutWriteKeptNew},
    {Way::privateName, Trigger::look, amatMsgPutWriteKeptNew},
    {Way::privateName, Trigger::flush, amatMsgPutFlushNew},
    {Way::privateName, Trigger::rename, amatMsgPutNameLost},
    {Way::privateName, Trigger::createName, amatMsgPutNameLost},
    {Way::unnamed, Trigger::flush, amatMsgPutFlushNew},
    {Way::unnamed, Trigger::link, amatMsgPutNameLost},
    {Way::unnamed, Trigger::createName, amatMsgPutNameLost},
};

bool namingCall(Trigger t) {
  return t == Trigger::rename || t == Trigger::link || t == Trigger::createName;
}

std::string wayName(Way way) {
  return way == Way::own           ? "the run's own file"
         : way == Way::privateName ? "a private name"
         : way == Way::unnamed     ? "an unnamed file"
         : way == Way::inPlace     ? "a file in place"
                                   : "a file its dangling link made";
}

// The mount lost for good at each call: the complete new contents are kept in a flushed,
// named copy in $TMPDIR; no place is listed but the lost mount with its own refusal; the
// message says what the name may hold, which the name then holds; every private file
// left beside the name is named.
TEST_F(WholeFileLostMount, CompleteContentsAreKeptWhereverTheMountIsLost) {
  for (const Case& c : cases) {
    for (const int error : {ENOTCONN, ECONNABORTED, EIO}) {
      for (const bool carriedOut : {false, true}) {
        if (carriedOut && !namingCall(c.at)) continue;
        SCOPED_TRACE(wayName(c.way) + ", lost at the " + triggerName(c.at) + " (" +
                     std::strerror(error) + (carriedOut ? ", carried out)" : ")"));
        EXPECT_EQ(write(c.way, c.at, error, carriedOut, false), 1);
        EXPECT_TRUE(mount.fired);
        const std::string text = LastErrorText;
        if (std::getenv("SHOW_LOST_MOUNT") != nullptr) std::printf("%s\n", text.c_str());
        EXPECT_EQ(text.rfind(formatWhole(c.heading, mount.name, error), 0), 0u) << text;
        // A complete copy, flushed, in $TMPDIR.
        const std::string kept = keptFileNamed(text);
        EXPECT_FALSE(kept.empty()) << text;
        if (kept.empty()) continue;
        EXPECT_EQ(fs::path(kept).parent_path(), scratch.path()) << text;
        EXPECT_EQ(readFile(kept), newText);
        EXPECT_NE(std::find(mount.flushed.begin(), mount.flushed.end(), kept),
                  mount.flushed.end());
        // Only the lost mount refused, with its own error; $TMPDIR refused nothing.
        EXPECT_FALSE(holds(text, amatMsgPutNotKept)) << text;
        EXPECT_FALSE(holds(text, "  in \"")) << text;
        if (holds(text, amatMsgPutRefusedPlaces)) {
          EXPECT_TRUE(holds(text, amattest::format(amatMsgPutNoBackupBeside,
                                                   std::strerror(error))))
              << text;
        }
        // The name holds what the message says.
        if (c.way == Way::own) {
          const std::string now = readFile(own);
          if (c.heading == amatMsgPutRenameLost)
            EXPECT_TRUE(now == oldText || now == newText);
          else
            EXPECT_EQ(now, oldText);
        } else if (c.heading == amatMsgPutNameLost) {
          if (fs::exists(fresh)) {
            const std::string now = readFile(fresh);
            EXPECT_TRUE(now.empty() || now == newText) << now;
          }
        } else {
          EXPECT_FALSE(fs::exists(fresh));
        }
        // Every private file left on the mount is named: as one that may hold the new
        // contents, or that may have been left.
        for (const std::string& name : privateFiles(dir.path())) {
          const std::string file = dir.file(name);
          EXPECT_TRUE(holds(text, formatWhole(amatMsgPutLeftMayHold, file, error)) ||
                      holds(text, formatWhole(amatMsgPutLeftMayBeMade, file, error)))
              << file << "\n" << text;
        }
      }
    }
  }
}

// Only the naming call's answer was lost: it was carried out and the mount works on. A
// look at the name tells that the rename or the link was done (the write commits, nothing
// left); an exclusive creation of the name that made it leaves the name holding an empty
// file, which the message says it may hold, and a copy written again in $TMPDIR keeps the
// new contents (the mount said it is gone: the private file there is not trusted, and
// goes).
TEST_F(WholeFileLostMount, NamingCallWhoseAnswerWasLostIsLookedAfter) {
  for (const Case& c : cases) {
    if (!namingCall(c.at)) continue;
    for (const int error : {ENOTCONN, ECONNABORTED, EIO}) {
      SCOPED_TRACE(wayName(c.way) + ", answer of the " + triggerName(c.at) + " lost (" +
                   std::strerror(error) + ")");
      const int exit = write(c.way, c.at, error, true, true);
      EXPECT_TRUE(mount.fired);
      if (c.at != Trigger::createName) {
        EXPECT_EQ(exit, 0) << LastErrorText;
        EXPECT_EQ(readFile(mount.name), newText);
        EXPECT_EQ(privateFiles(dir.path()), std::vector<std::string>{});
        continue;
      }
      EXPECT_EQ(exit, 1);
      const std::string text = LastErrorText;
      const std::string kept = keptFileNamed(text);
      ASSERT_FALSE(kept.empty()) << text;
      EXPECT_EQ(text, formatWhole(amatMsgPutNameLost, fresh, error) + amatMsgPutRefusedPlaces +
                          amattest::format(amatMsgPutNoBackupBeside, std::strerror(error)) +
                          formatWhole(amatMsgPutCopyKept, kept));
      EXPECT_EQ(fs::path(kept).parent_path(), scratch.path());
      EXPECT_EQ(readFile(kept), newText);
      EXPECT_EQ(readFile(fresh), "");
      EXPECT_EQ(privateFiles(dir.path()), std::vector<std::string>{});
    }
  }
}

// The mount lost at a look (fstat) of the backup of a file written in place (it has a
// second name): at the file written or at the descriptor that reads its old contents,
// opened by /proc/self/fd or, without /proc, by the name. A look that fails tells nothing
// of where the name leads: the error gives its own reason, never a name that leads to
// another file; the file keeps its old contents, and a complete, flushed copy written
// again from what the run holds is kept in $TMPDIR, the place beside the name listed
// with that reason; the private file left on the mount is named.
TEST_F(WholeFileLostMount, LostAtTheBackupsLookIsNoMovedName) {
  const std::string noProc = scratch.file("no-proc") + "/self/fd";
  for (const Trigger at : {Trigger::backupTarget, Trigger::backupReader}) {
    for (const bool proc : {true, false}) {
      wholeFileOwnDescriptors = proc ? standIns.of(wholeFileOwnDescriptors) : noProc.c_str();
      for (const int error : {ENOTCONN, ECONNABORTED, EIO, ESTALE, ETIMEDOUT}) {
        SCOPED_TRACE(std::string("lost at the ") + triggerName(at) +
                     (proc ? "" : ", without /proc") + " (" + std::strerror(error) + ")");
        EXPECT_EQ(write(Way::inPlace, at, error, false, false), 1);
        EXPECT_TRUE(mount.fired);
        const std::string text = LastErrorText;
        if (std::getenv("SHOW_LOST_MOUNT") != nullptr) std::printf("%s\n", text.c_str());
        const std::string kept = keptFileNamed(text);
        ASSERT_FALSE(kept.empty()) << text;
        const std::vector<std::string> left = privateFiles(dir.path());
        ASSERT_EQ(left.size(), 1u) << text;
        EXPECT_EQ(text, formatWhole(amatMsgPutUnreadable, own, error) + amatMsgPutRefusedPlaces +
                            amattest::format(amatMsgPutNoBackupBeside, std::strerror(error)) +
                            formatWhole(amatMsgPutCopyKept, kept) +
                            formatWhole(amatMsgPutLeftMayHold, dir.file(left[0]), error));
        EXPECT_FALSE(holds(text, "another file")) << text;
        EXPECT_EQ(fs::path(kept).parent_path(), scratch.path());
        EXPECT_EQ(readFile(kept), newText);
        EXPECT_NE(std::find(mount.flushed.begin(), mount.flushed.end(), kept),
                  mount.flushed.end());
        EXPECT_EQ(readFile(own), oldText);
        EXPECT_EQ(readFile(second), oldText);
        EXPECT_EQ(privateFiles(scratch.path()), std::vector<std::string>{fs::path(kept).filename()});
        for (const fs::path& place : {dir.path(), scratch.path()})
          for (const std::string& name : entries(place)) EXPECT_FALSE(isBackup(name)) << name;
      }
    }
  }
}

// A write of a copy in place carried out by the mount, whose answer was lost (a FUSE
// daemon killed right after it wrote): the write at the file's start (the head), or the
// one beyond the old end where the growth cannot be reserved (the tail, written first).
// Where the mount answers again afterwards, the old contents are written back over that
// write's range too, the file cut and flushed: it keeps its old contents, which the error
// says, and the backup goes. Where the mount is gone, nothing can be written back: the
// error says the file may hold its old contents, the new ones or a part of them (a file
// the run made through a dangling link had none), never that it keeps them nor that the
// new contents do not fit, and the backup stays, named as holding the old contents. The
// new contents are kept in a copy in $TMPDIR either way.
TEST_F(WholeFileLostMount, CopyWriteWhoseAnswerWasLostMayHaveChangedTheFile) {
  const struct {
    Way way;
    Trigger at;
    bool staysAlive;
    const char* heading;
  } lostWrites[] = {
      {Way::inPlace, Trigger::headWrite, true, amatMsgPutCopyUnchanged},
      {Way::inPlace, Trigger::headWrite, false, amatMsgPutCopyUnknown},
      {Way::inPlace, Trigger::tailWrite, true, amatMsgPutCopyUnchanged},
      {Way::inPlace, Trigger::tailWrite, false, amatMsgPutCopyUnknown},
      {Way::madeThroughLink, Trigger::headWrite, true, amatMsgPutCopyUnchangedMade},
      {Way::madeThroughLink, Trigger::headWrite, false, amatMsgPutCopyUnknownMade},
  };
  for (const auto& c : lostWrites) {
    for (const int error : {ENOTCONN, ECONNABORTED, EIO}) {
      SCOPED_TRACE(wayName(c.way) + ", answer of the " + triggerName(c.at) + " lost (" +
                   std::strerror(error) +
                   (c.staysAlive ? "), the mount answers again" : "), the mount gone"));
      captureMessages();
      EXPECT_EQ(write(c.way, c.at, error, true, c.staysAlive), 1);
      EXPECT_TRUE(mount.fired);
      const std::string text = LastErrorText;
      if (std::getenv("SHOW_LOST_MOUNT") != nullptr) std::printf("%s\n", text.c_str());
      EXPECT_EQ(text.rfind(formatWhole(c.heading, own, error), 0), 0u) << text;
      EXPECT_FALSE(holds(text, "do not fit")) << text;
      const std::string kept = keptFileNamed(text);
      ASSERT_FALSE(kept.empty()) << text;
      EXPECT_EQ(fs::path(kept).parent_path(), scratch.path()) << text;
      EXPECT_EQ(readFile(kept), newText);
      // The backup the warning named (a made file, empty, has none).
      const std::string backup = fileNamedBy(capturedMessages(), amatMsgPutInPlaceBackup);
      EXPECT_EQ(backup.empty(), c.way == Way::madeThroughLink) << capturedMessages();
      if (c.staysAlive) {
        // Written back and flushed: the file holds its old contents (a made file, none: it
        // went again), and the backup went.
        EXPECT_NE(std::find(mount.flushed.begin(), mount.flushed.end(), mount.name),
                  mount.flushed.end());
        if (c.way == Way::inPlace) {
          EXPECT_EQ(readFile(own), oldText);
          EXPECT_EQ(readFile(second), oldText);
        } else {
          EXPECT_FALSE(fs::exists(made));
        }
        if (!backup.empty()) {
          EXPECT_FALSE(fs::exists(backup));
        }
      } else {
        EXPECT_FALSE(holds(text, "keeps its old contents")) << text;
        if (!backup.empty()) {
          EXPECT_TRUE(holds(text, formatWhole(amatMsgPutBackupKept, backup))) << text;
          EXPECT_EQ(readFile(backup), oldText);
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// A new file written straight under its name (its directory takes no private file beside
// it) on a mount lost during the write (part way, or at the close that stores it): its
// removal fails, or not even a look at it is possible. The name may hold a part of the
// new contents, which the error says; a complete copy is kept in $TMPDIR.

struct StraightWrite {
  std::string dir;     // with its slash
  int failingWrite;    // the stream's write that fails first (0: none, the close fails)
  bool lookFails;      // once lost, looks fail too, else only removals
  int writes = 0;
  bool dead = false;
};
StraightWrite straight;

bool onMountOf(int fd) { return pathOfDescriptor(fd).rfind(straight.dir, 0) == 0; }

int refusingPrivateFiles(const char* path, int flags, mode_t mode) {
  const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
  if ((std::string(path) + (unnamed ? "/" : "")).rfind(straight.dir, 0) == 0) {
    errno = EACCES;
    return -1;
  }
  return open(path, flags, mode);
}

ssize_t writeLostPartWay(int fd, const void* data, size_t size) {
  if (onMountOf(fd) && ++straight.writes >= straight.failingWrite && straight.failingWrite > 0) {
    straight.dead = true;
    errno = ENOTCONN;
    return -1;
  }
  return ::write(fd, data, size);
}

int closeLost(int fd) {
  const bool lostHere = onMountOf(fd) && straight.failingWrite == 0 && !straight.dead;
  const int result = close(fd);
  if (!lostHere) return result;
  straight.dead = true;
  errno = ENOTCONN;
  return -1;
}

int removeLost(const char* path) {
  if (straight.dead && std::string(path).rfind(straight.dir, 0) == 0) {
    errno = ENOTCONN;
    return -1;
  }
  return unlink(path);
}

int lookLost(const char* path, struct stat* status) {
  if (straight.dead && straight.lookFails && std::string(path).rfind(straight.dir, 0) == 0) {
    errno = ENOTCONN;
    return -1;
  }
  return lstat(path, status);
}

TEST_F(WholeFileLostMount, NewFileWrittenStraightThatCannotBeRemovedMayHoldAPart) {
  standIns.restore();
  const std::vector<double> values = valuesFrom(0.5, 3000);
  std::string complete;
  {
    TemporaryDirectory other;
    ASSERT_EQ(writeValues(other.file("x.txt"), values), 0) << LastErrorText;
    complete = readFile(other.file("x.txt"));
  }
  wholeFileCreate = refusingPrivateFiles;
  wholeFileWrite = writeLostPartWay;
  wholeFileClose = closeLost;
  wholeFileRemove = removeLost;
  wholeFileLookUp = lookLost;
  for (const int failingWrite : {2, 0}) {
    for (const bool lookFails : {false, true}) {
      SCOPED_TRACE(std::string(failingWrite > 0 ? "lost part way" : "lost at the close") +
                   (lookFails ? ", no look" : ", no removal"));
      fs::remove(fresh);
      for (const std::string& name : entries(scratch.path())) fs::remove(scratch / name);
      straight = StraightWrite{dir.path().string() + "/", failingWrite, lookFails};
      EXPECT_EQ(writeValues(fresh, values), 1);
      const std::string text = LastErrorText;
      EXPECT_EQ(text.rfind(formatWhole(amatMsgPutWritePart, fresh, ENOTCONN), 0), 0u) << text;
      const std::string kept = keptFileNamed(text);
      ASSERT_FALSE(kept.empty()) << text;
      EXPECT_EQ(fs::path(kept).parent_path(), scratch.path());
      EXPECT_EQ(readFile(kept), complete);
      // A part is there indeed, or all of it.
      const std::string part = readFile(fresh);
      EXPECT_FALSE(part.empty());
      EXPECT_EQ(complete.rfind(part, 0), 0u);
    }
  }
}

// An exclusive creation of a private file whose answer was lost (ENOTCONN, ECONNABORTED,
// EIO) may have made it: it is noted as maybe left under its name, also where a look
// would find the name free (on a mount that is gone that look may come from a cache).
// Another error notes nothing.
TEST_F(WholeFileLostMount, PrivateFileWhoseCreationLostItsAnswerIsNotedAsMaybeLeft) {
  standIns.restore();
  static bool made = false;   // the creation is carried out before its answer is lost
  static int error = 0;
  wholeFileCreate = [](const char* path, int flags, mode_t mode) {
    if (made) close(open(path, flags, mode));
    errno = error;
    return -1;
  };
  const struct {
    int error;
    bool made, lookFails;
    bool noted;
  } cases[] = {
      {ENOTCONN, true, false, true},  {EIO, true, false, true},
      {ENOTCONN, false, true, true},  {EIO, false, false, true},
      {ECONNABORTED, false, false, true}, {EACCES, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(std::strerror(c.error)) + (c.made ? ", made" : "") +
                 (c.lookFails ? ", no look" : ""));
    made = c.made;
    error = c.error;
    wholeFileLookUp = c.lookFails ? [](const char*, struct stat*) { return lost(); }
                                  : standIns.of(wholeFileLookUp);
    mount.error = ENOTCONN;
    char* created = nullptr;
    EXPECT_EQ(createPrivateFile(fresh.c_str(), temporarySuffix, PrivatePlace::beside, &created),
              -1);
    EXPECT_EQ(errno, c.error);
    LeftFiles left = takeLeftFiles();
    const std::vector<std::string> files = privateFiles(dir.path());
    if (c.noted) {
      ASSERT_EQ(left.count, 1);
      EXPECT_EQ(left.kind[0], LeftKind::mayBeMade);
      EXPECT_EQ(left.error[0], c.error);
      if (c.made) {
        EXPECT_EQ(files, std::vector<std::string>{fs::path(left.path[0]).filename()});
      }
    } else {
      EXPECT_EQ(left.count, 0);
    }
    releaseLeftFiles(&left);
    for (const std::string& name : files) fs::remove(dir / name);
  }
}

// ---------------------------------------------------------------------------
// The file that gathered the new contents cannot be looked at once written (a lost
// mount), so that the writer reads it through a second descriptor of the writing one,
// whose close is then the file's last: on a mount that stores a file at its close, the
// store. That close fails. Where the file took the name, the write failed: the name may
// hold either contents or not all of the new ones; where it was to keep them (a file with
// a second name written in place, which keeps its old contents), it is not named as
// keeping them. A copy written again
// from what the run holds is kept in $TMPDIR, the name's directory listed with the
// close's refusal.

std::string storeDir;   // the lost mount, with its slash
int lastDescriptor = -1;

bool gatheredFile(int fd) {
  const std::string path = pathOfDescriptor(fd);
  if (path.rfind(storeDir, 0) != 0) return false;
  const char first = path[storeDir.size()];
  return first == '.' || first == '#';   // a private name, or an unnamed file
}

TEST_F(WholeFileLostMount, LastCloseOfTheGatheredFileThatFailsIsAFailedStore) {
  standIns.restore();
  storeDir = dir.path().string() + "/";
  // The look at the written file fails; the second descriptor's close fails.
  wholeFileStatus = [](int fd, struct stat* status) {
    const int result = fstat(fd, status);
    if (result == 0 && gatheredFile(fd) && status->st_size > 0) {
      errno = EIO;
      return -1;
    }
    return result;
  };
  wholeFileDuplicate = [](int fd) { return lastDescriptor = fcntl(fd, F_DUPFD_CLOEXEC, 0); };
  wholeFileClose = [](int fd) {
    const int result = close(fd);
    if (fd != lastDescriptor) return result;
    lastDescriptor = -1;
    errno = EIO;
    return -1;
  };
  static bool refuseUnnamed = false;
  wholeFileCreate = [](const char* path, int flags, mode_t mode) {
    if ((refuseUnnamed && (flags & O_TMPFILE) == O_TMPFILE) ||
        std::string(path).ends_with(backupSuffix)) {
      errno = (flags & O_TMPFILE) == O_TMPFILE ? EOPNOTSUPP : ENOSPC;
      return -1;
    }
    return open(path, flags, mode);
  };
  enum Layout { ownFile, privateName, unnamed, secondName };
  for (const Layout layout : {ownFile, privateName, unnamed, secondName}) {
    SCOPED_TRACE(layout);
    for (const std::string& name : entries(dir.path())) fs::remove(dir / name);
    for (const std::string& name : entries(scratch.path())) fs::remove(scratch / name);
    const std::string& name = layout == ownFile || layout == secondName ? own : fresh;
    if (name == own) writeFile(own, oldText);
    if (layout == secondName) fs::create_hard_link(own, dir.file("other.txt"));
    refuseUnnamed = layout == privateName;
    EXPECT_EQ(writeValues(name, {1, 2}), 1);
    EXPECT_EQ(lastDescriptor, -1);   // the close that stores came
    const std::string text = LastErrorText;
    if (layout == ownFile) {
      EXPECT_EQ(text.rfind(formatWhole(amatMsgPutCopyNotFlushed, own, EIO), 0), 0u) << text;
    } else if (layout == privateName || layout == unnamed) {
      EXPECT_EQ(text.rfind(formatWhole(amatMsgPutCopyNotFlushedMade, fresh, EIO), 0), 0u) << text;
    }
    if (layout == secondName) {
      EXPECT_TRUE(holds(text, "(it keeps its old contents)")) << text;
      EXPECT_EQ(readFile(own), oldText);
    }
    EXPECT_TRUE(holds(text, amatMsgPutRefusedPlaces)) << text;
    EXPECT_TRUE(holds(text, amattest::format(amatMsgPutNoBackupBeside, std::strerror(EIO)))) << text;
    const std::string kept = keptFileNamed(text);
    ASSERT_FALSE(kept.empty()) << text;
    EXPECT_EQ(fs::path(kept).parent_path(), scratch.path()) << text;
    EXPECT_EQ(readFile(kept), newText);
    EXPECT_EQ(privateFiles(dir.path()), std::vector<std::string>{});
  }
}

// A new file created under its name (its directory takes no private file) on a lost
// mount: where the look at the created file fails, it cannot be told from another and is
// not removed after a failed write, and the error says that the name may hold a part of
// the new contents; where the exclusive creation of the name lost its answer, the name
// may hold an empty file the run made, never its old contents.
TEST_F(WholeFileLostMount, NewFileCreatedUnderItsNameThatCannotBeToldIsSaid) {
  standIns.restore();
  straight = StraightWrite{dir.path().string() + "/", 0, false};
  wholeFileCreate = refusingPrivateFiles;
  static std::string name;
  name = fresh;
  // The exclusive creation of the name: carried out, its answer lost.
  wholeFileOpenName = [](const char* path, int flags, mode_t mode) {
    const int fd = open(path, flags, mode);
    if (fd < 0 || (flags & O_EXCL) == 0) return fd;
    close(fd);
    errno = EIO;
    return -1;
  };
  EXPECT_EQ(writeValues(fresh, {1, 2}), 1);
  std::string text = LastErrorText;
  EXPECT_EQ(text.rfind(formatWhole(amatMsgPutOpenKeptNew, fresh, EIO), 0), 0u) << text;
  EXPECT_TRUE(holds(text, formatWhole(amatMsgPutLeftMayBeMade, fresh, EIO))) << text;
  EXPECT_FALSE(holds(text, "keeps its old contents")) << text;
  EXPECT_EQ(readFile(keptFileNamed(text)), newText);
  EXPECT_EQ(readFile(fresh), "");

  // The created file cannot be looked at, and its write fails.
  fs::remove(fresh);
  wholeFileOpenName = standIns.of(wholeFileOpenName);
  wholeFileStatus = [](int fd, struct stat* status) {
    if (pathOfDescriptor(fd) == name) {
      errno = EIO;
      return -1;
    }
    return fstat(fd, status);
  };
  wholeFileWrite = [](int fd, const void* data, size_t size) -> ssize_t {
    if (pathOfDescriptor(fd) == name) {
      errno = EIO;
      return -1;
    }
    return ::write(fd, data, size);
  };
  EXPECT_EQ(writeValues(fresh, {1, 2}), 1);
  text = LastErrorText;
  EXPECT_EQ(text.rfind(formatWhole(amatMsgPutWritePart, fresh, EIO), 0), 0u) << text;
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_EQ(readFile(keptFileNamed(text)), newText);
}

}  // namespace

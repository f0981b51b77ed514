// The error sweep of files written whole: for each layout of files under a name (a new
// file named each way or created under its name, the run's own file, a file with a second
// name and its backup in each place, symbolic links, contents gathered in memory, no
// /proc, the run's own file on a FUSE mount that refuses the rename over it, a list of
// matrices as the input file holds), every system call the writer makes
// through its stand-ins (every one of its list) fails in turn with each error a system
// gives, and the process is ended at each call in turn. Then failures that do not stop at
// one call: from each call on, every call on the name's directory fails (EIO, ENOTCONN,
// ENOSPC, EROFS: a device that died, a mount that lost its server) while $TMPDIR and /tmp
// still work, and every call fails wherever it goes (EIO); from each exclusive creation
// of a private file beside the name on, every such creation answers EEXIST (every name
// there taken) while $TMPDIR and /tmp still take one; each call fails (EIO) with, in
// a run of its own, each later call of the recovery path it leads to failing too (EIO,
// ENOSPC); and each naming call (a rename, a link, an exclusive create) is carried out
// and then reported failed (ENOTCONN, EIO: a mount that lost the answer), alone or with
// the name's directory failing from it on. Each run checks that the failures it set
// fired (the target, the second call, every later call a persistent failure reaches), and
// each sweep that some did.
//
// After every run the name holds its old or its complete new contents (where more than
// one call failed, a part only where the error says it may, with a backup of the old
// contents named); complete new contents are kept in a flushed file the error names (or
// the error says no place kept them, listing every place whose private copy of them
// failed among those that refused; never where only the name's directory failed or took
// no private file, $TMPDIR and /tmp working); a file named as keeping them holds them; a
// place is listed as refusing only where a call there failed; success comes only with the
// new contents under the name and never after a failed write, flush or close of the file
// under it (a close after a flush too: a mount may store the file at its close; a call
// made again excuses only an interrupted one, EINTR; a flush after a failed flush of the
// same file does not count); no private file is left that no message names; every message
// says truthfully what the files hold ("keeps its old contents", "nothing was written
// under it", "was not touched", "is incomplete", a part said where the name may hold one,
// a backup named holds the old contents); no descriptor is left open; after a persistent
// failure the run makes at most deadCallLimit calls on the dead directory (bar the
// bounded tries of private names that are all taken).
//
// What it does not cover: the order in which data reach a device (a write-back flushed
// before its backup goes, a directory flushed after a rename) cannot be seen on tmpfs,
// where the runs go; the tests of that order stay with the writer's own tests. A
// sanitized build fails every call with five errors in turn and, of the pairs, every
// third second call (see errorsPerCall and pairStride).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "amat_test_support.h"
#include "datafiles/amat_messages.h"
#include "datafiles/amatrix.h"
#include "datafiles/whole_file_calls.h"
#include "datafiles/whole_file_temporary.h"
#include "whole_file_test_support.h"

namespace {

using namespace wholefiletest;

// ---------------------------------------------------------------------------
// The stand-ins (every one of the writer's, from its list), each a kind of call.

enum Kind {
#define SWEEP_KIND(slot, system, descriptor) kind_##slot,
  STAND_IN_CALLS(SWEEP_KIND)
#undef SWEEP_KIND
      kindCount
};

const char* const kindNames[] = {
#define SWEEP_NAME(slot, system, descriptor) #slot,
    STAND_IN_CALLS(SWEEP_NAME)
#undef SWEEP_NAME
};

// The stand-ins in place, to be put back after a run.
struct StandIns {
#define SWEEP_FIELD(slot, system, descriptor) decltype(slot) slot##_ = slot;
  STAND_IN_CALLS(SWEEP_FIELD)
#undef SWEEP_FIELD
  const char* ownDescriptors = wholeFileOwnDescriptors;
  void restore() const {
#define SWEEP_RESTORE(slot, system, descriptor) slot = slot##_;
    STAND_IN_CALLS(SWEEP_RESTORE)
#undef SWEEP_RESTORE
    wholeFileOwnDescriptors = ownDescriptors;
  }
};

// What the interception does with the calls of a run.
enum class Mode {
  count,   // counts them only
  fail,    // call `target` fails with `error` (returns -1, errno set), and `second` with
           // `secondError` where set; from `target` on, the calls `persistent` reaches
  kill,    // the process ends (SIGKILL) at call `target`, before it happens
};

// Which calls fail from the target on, as a device that died or a mount that lost its
// server fails every call from some point on.
enum class Persistent {
  none,        // the target only
  directory,   // every call on the name's directory ($TMPDIR and /tmp still work)
  everywhere,  // every call
  takenBeside,   // every exclusive creation of a private file in the name's directory
                 // answers EEXIST: every name there is taken ($TMPDIR and /tmp still work)
};

// One call as the run made it.
struct Call {
  int kind;
  int fd;               // the descriptor it acts on, -1 for none
  bool naming = false;  // a rename, a link or an exclusive create of a name
  bool privateBeside = false;   // an exclusive creation of a private file in the name's
                                // directory
  bool dead = false;    // after the target, on what the persistent failure reaches
  bool failed = false;  // the stand-in answered it with an error
  bool carriedOut = false;   // a naming call whose answer was lost: it was done
};

// A call that the tap failed: the file of its descriptor (path and identity, where it has
// one) and, for a flush, whether of a directory.
struct Failure {
  long call = 0;
  int kind = -1;
  int error = 0;
  int fd = -1;
  std::string path;
  bool hasFile = false;
  dev_t device = 0;
  ino_t inode = 0;
  bool directory = false;
  bool writable = false;   // its descriptor was open for writing (for a close: and data
                           // had been sent to its file, as a close can lose no other)
  bool redone = false;     // the same call on the same file came again after it (EINTR)
};

struct Tap {
  Mode mode = Mode::count;
  long target = 0;
  int error = 0;
  long second = 0;   // a second call to fail (a pair), 0 for none
  int secondError = 0;
  Persistent persistent = Persistent::none;
  bool answerLost = false;   // a naming target is carried out, then reported failed
  bool targetOnDirectory = false;   // the target acted on the name's directory
  // With answerLost: after the target, a look (lstat, stat) at a path it named answers
  // what was there before it, as a cache on a mount that is gone may.
  bool staleLooks = false;
  std::map<std::string, std::pair<std::optional<struct stat>, std::optional<struct stat>>> before;
  std::vector<Call> calls;
  std::vector<Failure> failures;
  std::set<std::pair<dev_t, ino_t>> flushed;       // files whose flush succeeded
  std::set<std::pair<dev_t, ino_t>> flushFailed;   // files a flush of which failed
  // Files data were sent to (a write, a reservation or a cut through any descriptor,
  // answered or failed).
  std::set<std::pair<dev_t, ino_t>> sentData;
  // The directories of private files whose creation, filling or flush failed.
  std::set<std::string> refusingPlaces;
  // The places a failed call reached: the paths it took and the files it acted on, each
  // with its directory.
  std::set<std::string> failedPlaces;
};
Tap tap;

std::string layoutDirectory;   // the directory of the name

bool inLayoutDirectory(const char* path) {
  return fs::path(path).parent_path() == fs::path(layoutDirectory) ||
         std::string(path) == layoutDirectory;
}

// The path of the file open as fd, without the mark of a file without a name.
std::string pathOfFile(int fd) {
  std::string path = pathOfDescriptor(fd);
  const std::string deleted = " (deleted)";
  if (path.ends_with(deleted)) path.resize(path.size() - deleted.size());
  return path;
}

// Whether the call with these arguments acts on the name's directory: a path in it (or
// the directory itself, or a path in /proc/self/fd of a file there), or a descriptor of a
// file or of the directory there.
template <typename... A>
bool onLayoutDirectory(int fd, A... args) {
  bool on = fd >= 0 && inLayoutDirectory(pathOfFile(fd).c_str());
  const auto look = [&](auto argument) {
    if constexpr (std::is_same_v<decltype(argument), const char*>) {
      if (argument == nullptr || argument[0] == '\0') return;
      const std::string path = argument;
      const std::string own = "/proc/self/fd/";
      if (path.starts_with(own) && inLayoutDirectory(pathOfFile(std::atoi(path.c_str() + own.size())).c_str()))
        on = true;
      if (inLayoutDirectory(argument)) on = true;
    }
  };
  (look(args), ...);
  return on;
}

// The file identity of descriptor fd, where it has one.
std::optional<std::pair<dev_t, ino_t>> identityOf(int fd) {
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0) return std::nullopt;
  return std::make_pair(status.st_dev, status.st_ino);
}

// Notes the places a failed call reached: the file of its descriptor and the paths it
// took (for a path among this process's own descriptors, /proc/self/fd or a layout's
// stand-in for it, the file it reaches too), each with its directory.
template <typename... A>
void failedIn(int fd, A... args) {
  const auto reached = [](const std::string& path) {
    tap.failedPlaces.insert(path);
    tap.failedPlaces.insert(fs::path(path).parent_path().string());
  };
  if (fd >= 0) reached(pathOfFile(fd));
  const auto reachedArgument = [&](auto argument) {
    if constexpr (std::is_same_v<decltype(argument), const char*>) {
      if (argument == nullptr) return;
      reached(argument);
      const std::string own = std::string(wholeFileOwnDescriptors) + "/";
      if (std::string(argument).starts_with(own))
        reached(pathOfFile(std::atoi(argument + own.size())));
    }
  };
  (reachedArgument(args), ...);
}

// Whether a call with these arguments creates a private file (".NAME.PID.XXXXXX.tmp" or
// ".bak") exclusively in the name's directory.
template <typename... A>
bool createsPrivateBeside(int kind, A... args) {
  if constexpr (std::is_same_v<std::tuple<A...>, std::tuple<const char*, int, mode_t>>) {
    const char* path = std::get<0>(std::tie(args...));
    const int flags = std::get<1>(std::tie(args...));
    return kind == kind_wholeFileCreate && (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL) &&
           (flags & O_TMPFILE) != O_TMPFILE && inLayoutDirectory(path) &&
           fs::path(path).filename().string().starts_with(".");
  }
  return false;
}

// Counts the call; returns the error it is to fail with (the failure recorded), 0 where it
// is made, or ends the process where it is the one to end at.
template <typename... A>
int callComes(int kind, int fd, bool directory, bool naming, A... args) {
  tap.calls.push_back({kind, fd, naming});
  tap.calls.back().privateBeside = createsPrivateBeside(kind, args...);
  const long n = static_cast<long>(tap.calls.size());
  // An interrupted call made again on the same file: the interruption did not stand.
  for (Failure& f : tap.failures)
    if (f.error == EINTR && kind == f.kind && kind != kind_wholeFileClose && fd >= 0 &&
        f.hasFile && fd == f.fd && identityOf(fd) == std::make_pair(f.device, f.inode))
      f.redone = true;
  if (tap.mode == Mode::count) return 0;
  if (tap.mode == Mode::kill) {
    if (n == tap.target) raise(SIGKILL);
    return 0;
  }
  // What the persistent failure reaches is judged apart from the failing, so that a run
  // can check that every such call did fail.
  const bool dead = n > tap.target && (tap.persistent == Persistent::everywhere ||
                                       (tap.persistent == Persistent::directory &&
                                        onLayoutDirectory(fd, args...)) ||
                                       (tap.persistent == Persistent::takenBeside &&
                                        tap.calls.back().privateBeside));
  tap.calls.back().dead = dead;
  if (fd >= 0 && (kind == kind_wholeFileWrite || kind == kind_wholeFileWriteInPlace ||
                  kind == kind_wholeFileFillPrivate || kind == kind_amatRowsWriteAt ||
                  kind == kind_wholeFileTruncate || kind == kind_wholeFileReserve ||
                  kind == kind_wholeFileReservePrivate))
    if (const auto id = identityOf(fd)) tap.sentData.insert(*id);
  int error = 0;
  if (n == tap.target) {
    error = tap.error;
    tap.targetOnDirectory = onLayoutDirectory(fd, args...);
  } else if (n == tap.second) {
    error = tap.secondError;
  } else if (dead) {
    error = tap.error;
  }
  if (error == 0) return 0;
  Failure f;
  f.call = n;
  f.kind = kind;
  f.error = error;
  f.fd = fd;
  f.directory = directory;
  if (fd >= 0) {
    f.path = pathOfFile(fd);
    if (const auto id = identityOf(fd)) {
      f.hasFile = true;
      f.device = id->first;
      f.inode = id->second;
    }
    const int flags = fcntl(fd, F_GETFL);
    f.writable = flags != -1 && (flags & O_ACCMODE) != O_RDONLY &&
                 (kind != kind_wholeFileClose ||
                  (f.hasFile && tap.sentData.count({f.device, f.inode}) != 0));
  }
  failedIn(fd, args...);
  // A private file the failure refused: its place.
  std::string privatePath = f.path;
  if constexpr (sizeof...(A) >= 1)
    if constexpr (std::is_same_v<std::tuple_element_t<0, std::tuple<A...>>, const char*>)
      if (kind == kind_wholeFileCreate) privatePath = std::get<0>(std::tie(args...));
  const bool privateCall = kind == kind_wholeFileCreate || kind == kind_wholeFileFillPrivate ||
                           kind == kind_wholeFileReservePrivate ||
                           (kind == kind_wholeFileFlush && !directory);
  if (privateCall && error != EINTR && isKept(privatePath) &&
      fs::path(privatePath).filename().string().starts_with("."))
    tap.refusingPlaces.insert(fs::path(privatePath).parent_path().string());
  if (kind == kind_wholeFileFlush && !directory && f.hasFile && error != EINTR) {
    tap.flushFailed.insert({f.device, f.inode});
    tap.flushed.erase({f.device, f.inode});
  }
  tap.failures.push_back(f);
  return error;
}

// Whether a call with these arguments names a file: a rename, a link, an exclusive
// create of a name (not of a file without one).
template <typename... A>
bool namesAFile(int kind, A... args) {
  if (kind == kind_wholeFileRename || kind == kind_wholeFileLink) return true;
  if constexpr (std::is_same_v<std::tuple<A...>, std::tuple<const char*, int, mode_t>>) {
    const int flags = std::get<1>(std::tie(args...));
    return (kind == kind_wholeFileCreate || kind == kind_wholeFileOpenName) &&
           (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL) && (flags & O_TMPFILE) != O_TMPFILE;
  }
  return false;
}

// The stand-in over Slot (the address of a stand-in pointer): counts each call, fails it
// or ends the process as the tap says, and otherwise calls the stand-in it replaced. A
// failed close closes the descriptor all the same, as close(2) leaves it; a naming call
// whose answer is lost is carried out first (a file it creates is closed again). A flush
// counts as done only for a file no flush of which failed before.
// Remembers what each path a naming call names held before it (lstat, stat).
template <typename... A>
void rememberNamed(A... args) {
  const auto remember = [](auto argument) {
    if constexpr (std::is_same_v<decltype(argument), const char*>) {
      if (argument == nullptr || argument[0] == '\0') return;
      struct stat status {};
      std::optional<struct stat> link, followed;
      if (lstat(argument, &status) == 0) link = status;
      if (stat(argument, &status) == 0) followed = status;
      tap.before[argument] = {link, followed};
    }
  };
  (remember(args), ...);
}

template <auto Slot>
struct Counted;
template <typename R, typename... A, R (**Slot)(A...)>
struct Counted<Slot> {
  static inline R (*original)(A...) = nullptr;
  static inline int kind = 0;
  static inline bool descriptor = false;
  static R call(A... args) {
    int fd = -1;
    bool directory = false;
    if constexpr (sizeof...(A) >= 1) {
      if constexpr (std::is_same_v<std::tuple_element_t<0, std::tuple<A...>>, int>)
        if (descriptor) fd = std::get<0>(std::tie(args...));
    }
    if constexpr (std::is_same_v<std::tuple<A...>, std::tuple<int, bool>>)
      directory = std::get<1>(std::tie(args...));
    const bool naming = namesAFile(kind, args...);
    const int error = callComes(kind, fd, directory, naming, args...);
    const long n = static_cast<long>(tap.calls.size());
    if (error != 0) tap.calls.back().failed = true;
    if constexpr (std::is_same_v<R, int>)
      if (error != 0 && naming && tap.answerLost && n == tap.target) {
        if (tap.staleLooks) rememberNamed(args...);
        const int done = original(args...);
        tap.calls[static_cast<size_t>(n - 1)].carriedOut = done >= 0;
        if ((kind == kind_wholeFileCreate || kind == kind_wholeFileOpenName) && done >= 0) close(done);
      }
    if constexpr (std::is_same_v<std::tuple<A...>, std::tuple<const char*, struct stat*>>)
      if (error == 0 && n > tap.target && tap.staleLooks &&
          (kind == kind_wholeFileLookUp || kind == kind_wholeFileFollow)) {
        const auto [path, status] = std::tie(args...);
        const auto found = tap.before.find(path);
        if (found != tap.before.end()) {
          const std::optional<struct stat>& was =
              kind == kind_wholeFileLookUp ? found->second.first : found->second.second;
          if (!was) {
            errno = ENOENT;
            return -1;
          }
          *status = *was;
          return 0;
        }
      }
    if (error == 0) {
      const R result = original(args...);
      // A failure of the system's own, or of a layout's stand-in: a refusal there too.
      bool failed = false;
      if constexpr (std::is_pointer_v<R>)
        failed = result == nullptr;
      else
        failed = result < 0;
      if (failed) failedIn(fd, args...);
      if (kind == kind_wholeFileFlush && !directory && result == 0)
        if (const auto id = identityOf(fd); id && tap.flushFailed.count(*id) == 0)
          tap.flushed.insert(*id);
      return result;
    }
    if (kind == kind_wholeFileClose) original(args...);
    errno = error;
    if constexpr (std::is_pointer_v<R>)
      return nullptr;
    else
      return static_cast<R>(-1);
  }
};

template <auto Slot>
void intercept(int kind, bool descriptor) {
  Counted<Slot>::original = *Slot;
  Counted<Slot>::kind = kind;
  Counted<Slot>::descriptor = descriptor;
  *Slot = Counted<Slot>::call;
}

// Puts the counting stand-in over every stand-in in place (the layout's own included).
void interceptAll(Mode mode, long target, int error, Persistent persistent = Persistent::none,
                  long second = 0, int secondError = 0, bool answerLost = false,
                  bool staleLooks = false) {
  tap = Tap{};
  tap.answerLost = answerLost;
  tap.staleLooks = staleLooks;
  tap.mode = mode;
  tap.target = target;
  tap.error = error;
  tap.persistent = persistent;
  tap.second = second;
  tap.secondError = secondError;
  tap.calls.reserve(512);
#define SWEEP_INTERCEPT(slot, system, descriptor) intercept<&slot>(kind_##slot, descriptor);
  STAND_IN_CALLS(SWEEP_INTERCEPT)
#undef SWEEP_INTERCEPT
}

// ---------------------------------------------------------------------------
// The directories of the runs: the layout's directory and $TMPDIR, on tmpfs where
// /dev/shm is one (a flush need not reach a disk), else under /tmp.

std::string makeDirectory() {
  struct statfs status {};
  const bool memory = statfs("/dev/shm", &status) == 0 &&
                      static_cast<unsigned long>(status.f_type) == TMPFS_MAGIC &&
                      access("/dev/shm", W_OK) == 0;
  std::string pattern = memory ? "/dev/shm/tarvrun-sweep-XXXXXX" : "/tmp/tarvrun-sweep-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

// The names in directory, sorted ("" entries none).
std::vector<std::string> namesIn(const std::string& directory) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& e : fs::directory_iterator(directory, ignored))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The basenames of the files of the layouts: their private files in /tmp begin with them.
const char* const fileNames[] = {"trfinal.txt", "target.txt", "other.txt", "input.txt"};

// The private files of process pid in /tmp (".NAME.PID.XXXXXX.tmp" or ".bak").
std::vector<std::string> privateFilesInTmp(pid_t pid) {
  std::vector<std::string> found;
  const std::string mark = "." + std::to_string(pid) + ".";
  for (const std::string& name : namesIn("/tmp")) {
    if (name.find(mark) == std::string::npos) continue;
    for (const char* file : fileNames)
      if (name.starts_with(std::string(".") + file + ".")) found.push_back("/tmp/" + name);
  }
  return found;
}

void emptyDirectory(const std::string& directory) {
  std::error_code ignored;
  for (const std::string& name : namesIn(directory)) fs::remove_all(directory + "/" + name, ignored);
}

// The bytes of the file at path, following links; none where no file is there.
std::optional<std::string> contentsAt(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return readFile(path);
}

int openDescriptors() {
  int count = 0;
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
    (void)e;
    count++;
  }
  return count;
}

// ---------------------------------------------------------------------------
// The layouts' own stand-ins: what their file systems refuse.

// A file system without unnamed files (O_TMPFILE).
int refuseUnnamed(const char* path, int flags, mode_t mode) {
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return open(path, flags, mode);
}
// Links refused (no capability to link an open file).
int refuseLink(int, const char*, int, const char*, int) {
  errno = EPERM;
  return -1;
}
// Renames without replacing refused (a file system without RENAME_NOREPLACE).
int refuseNoReplace(const char* from, const char* to, unsigned flags) {
  if ((flags & RENAME_NOREPLACE) != 0) {
    errno = EINVAL;
    return -1;
  }
  return renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}
// The name's directory refuses a backup (".bak") beside it.
int refuseBackupBeside(const char* path, int flags, mode_t mode) {
  if (std::string(path).ends_with(backupSuffix) && inLayoutDirectory(path)) {
    errno = EACCES;
    return -1;
  }
  return open(path, flags, mode);
}
// Every place refuses a backup: no room.
int refuseEveryBackup(const char* path, int flags, mode_t mode) {
  if (std::string(path).ends_with(backupSuffix)) {
    errno = ENOSPC;
    return -1;
  }
  return open(path, flags, mode);
}
// Whether this process has the file status describes open.
bool openInProcess(const struct stat& status) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
    struct stat open {};
    if (stat(entry.path().c_str(), &open) == 0 && open.st_dev == status.st_dev &&
        open.st_ino == status.st_ino)
      return true;
  }
  return false;
}
// A FUSE file system that hides an open file renamed over (no hard removal): it renames
// the file aside (".fuse_hidden...") and then renames over the name, two calls on its
// server; the server is lost between them (ENOTCONN).
int hideOpenFileRenamedOver(const char* from, const char* to, unsigned flags) {
  struct stat replaced {};
  if (lstat(to, &replaced) == 0 && S_ISREG(replaced.st_mode) && openInProcess(replaced)) {
    const std::string hidden =
        (fs::path(to).parent_path() / ".fuse_hidden0000000200000001").string();
    if (rename(to, hidden.c_str()) != 0) return -1;
    errno = ENOTCONN;
    return -1;
  }
  return renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}
// A FUSE mount (its magic, 0x65735546), where a file may be numbered by its path: the
// looks compare size and time too, the file written in place reads its backup through
// the descriptor that writes it and the name is read back after the copy. Its renames over an
// existing file are refused (EPERM), so that the run's own file is opened again and
// written in place.
int fuseFileSystem(int fd, struct statfs* system) {
  const int looked = fstatfs(fd, system);
  if (looked == 0) system->f_type = 0x65735546;
  return looked;
}
int refuseRenameOver(const char* from, const char* to, unsigned flags) {
  struct stat replaced {};
  if ((flags & RENAME_NOREPLACE) == 0 && lstat(to, &replaced) == 0) {
    errno = EPERM;
    return -1;
  }
  return renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}
// On a FUSE mount, another program puts a FIFO under the name of a file with a second
// name right after the run opened that file for reading and writing (once a run): from
// then on the mount answers every look at that file's node with EIO, as the kernel does
// for a node whose type changed. An open of a FIFO here never waits for a reader (no
// reader: ENXIO).
struct PipeAfterOpen {
  std::string name;           // the name the FIFO takes
  bool armed = false;         // the FIFO is still to come
  ino_t replaced = 0;         // the file under the name before the FIFO, once it came
} pipeAfterOpen;
int openNamePipeAfterOpen(const char* path, int flags, mode_t mode) {
  struct stat named {};
  if (stat(path, &named) == 0 && S_ISFIFO(named.st_mode)) flags |= O_NONBLOCK;
  const bool opens = (flags & O_PATH) == 0 && opensFileUnder(path, pipeAfterOpen.name);
  const int fd = open(path, flags, mode);
  struct stat opened {};
  if (pipeAfterOpen.armed && opens && (flags & O_ACCMODE) == O_RDWR && fd >= 0 &&
      fstat(fd, &opened) == 0) {
    pipeAfterOpen.armed = false;
    pipeAfterOpen.replaced = opened.st_ino;
    const std::string made = fs::path(pipeAfterOpen.name).parent_path() / ".pipe.made";
    if (mkfifo(made.c_str(), 0600) == 0) std::rename(made.c_str(), pipeAfterOpen.name.c_str());
  }
  return fd;
}
int statusPipeAfterOpen(int fd, struct stat* status) {
  struct stat now {};
  if (pipeAfterOpen.replaced != 0 && fstat(fd, &now) == 0 && now.st_ino == pipeAfterOpen.replaced) {
    errno = EIO;
    return -1;
  }
  return fstat(fd, status);
}
// The name's directory takes no new file (the data are gathered in memory).
int refuseDirectory(const char* path, int flags, mode_t mode) {
  if (inLayoutDirectory(path)) {
    errno = EACCES;
    return -1;
  }
  return open(path, flags, mode);
}

// ---------------------------------------------------------------------------
// The writes.

// A list of matrices as an input file holds them (doubles with row comments, integers,
// texts), with n variables.
int writeList(const std::string& path, int n) {
  double experiment[7] = {0, 1, 0, 500, 1e-4, 0, 8};
  int settings[13] = {1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<std::string> nameTexts(static_cast<size_t>(n));
  std::vector<const char*> names(static_cast<size_t>(n));
  std::vector<double> values(static_cast<size_t>(n) * 4);
  for (int i = 0; i < n; i++) {
    nameTexts[static_cast<size_t>(i)] = "body.part" + std::to_string(i) + ".position";
    names[static_cast<size_t>(i)] = nameTexts[static_cast<size_t>(i)].c_str();
    for (int c = 0; c < 4; c++) values[static_cast<size_t>(i + c * n)] = i * 0.5 + c;
  }
  size_t longest = 0;
  for (const std::string& t : nameTexts) longest = std::max(longest, t.size());
  Amatrix mExperiment{}, mSettings{}, mName{}, mValue{};
  amatInit(&mExperiment, "experiment", 7, 1, doubleMatrix, experiment);
  amatInit(&mSettings, "settings", 13, 1, integerMatrix, settings);
  amatInit(&mName, "initialName", n, static_cast<int>(longest), charMatrix, names.data());
  amatInit(&mValue, "initialValue", n, 4, doubleMatrix, values.data());
  const AmatPutItem items[] = {
      {&mExperiment, 0, nullptr, "#    Experiment parameters"},
      {&mSettings, 0, nullptr, "#    Output settings"},
      {&mName, 0, nullptr, "\n#    Names of initial variables"},
      {&mValue, 4, names.data(), nullptr},
  };
  return amatPutAll(path.c_str(), 0, "Atarvrun", "1.4", "sweep", items, 4);
}

int writeNew(const std::string& path) { return writeValues(path, valuesFrom(1, 3000)); }
int writeNewList(const std::string& path) { return writeList(path, 600); }

// ---------------------------------------------------------------------------
// The layouts.

struct Layout {
  const char* name;
  // Makes the files (the writer's own stand-ins in place) and then sets the layout's own
  // stand-ins.
  void (*setup)(const std::string& directory);
  int (*write)(const std::string& path);
  const char* file;   // the name written, in the directory
  bool straightCopy;  // a new file copied straight under its name
  bool inPlace;       // written in place (a kill may cut it where a backup holds the old)
  bool dangling;      // a dangling link under the name
  bool commits = true;   // the clean run commits (not where no place takes a backup)
  bool created = false;  // a new file created under its name and written straight there
  const char* holder = nullptr;   // where another program puts a FIFO under the name: the
                                  // file's other name, whose contents the checks read in
                                  // place of the name's
};

void nothing(const std::string&) {}
void ownFile(const std::string& d) { writeValues(d + "/trfinal.txt", {7}); }
void secondName(const std::string& d) {
  ownFile(d);
  link((d + "/trfinal.txt").c_str(), (d + "/other.txt").c_str());
}

const Layout layouts[] = {
    {"NewFileLinkedUnnamed", nothing, writeNew, "trfinal.txt", false, false, false},
    {"NewFileRenamedFromPrivateName",
     [](const std::string&) { wholeFileCreate = refuseUnnamed; }, writeNew, "trfinal.txt", false,
     false, false},
    {"NewFileCopiedStraight",
     [](const std::string&) {
       wholeFileLink = refuseLink;
       wholeFileRename = refuseNoReplace;
     },
     writeNew, "trfinal.txt", true, false, false},
    {"OwnFileRenamedOver", ownFile, writeNew, "trfinal.txt", false, false, false},
    {"OwnFileHiddenWhenRenamedOverOpen",
     [](const std::string& d) {
       ownFile(d);
       wholeFileRename = hideOpenFileRenamedOver;
     },
     writeNew, "trfinal.txt", false, false, false},
    {"SecondNameBackupBeside", secondName, writeNew, "trfinal.txt", false, true, false},
    {"SecondNameOldLarger",
     [](const std::string& d) {
       writeValues(d + "/trfinal.txt", valuesFrom(0.5, 6000));
       link((d + "/trfinal.txt").c_str(), (d + "/other.txt").c_str());
     },
     writeNew, "trfinal.txt", false, true, false},
    {"SecondNameBackupInTemporaryDirectory",
     [](const std::string& d) {
       secondName(d);
       wholeFileCreate = refuseBackupBeside;
     },
     writeNew, "trfinal.txt", false, true, false},
    {"SecondNameNoBackup",
     [](const std::string& d) {
       secondName(d);
       wholeFileCreate = refuseEveryBackup;
     },
     writeNew, "trfinal.txt", false, true, false, false},
    {"SymbolicLinkToFile",
     [](const std::string& d) {
       writeValues(d + "/target.txt", {7});
       symlink("target.txt", (d + "/trfinal.txt").c_str());
     },
     writeNew, "trfinal.txt", false, true, false},
    {"NewFileCreatedUnderName",
     [](const std::string&) { wholeFileCreate = refuseDirectory; }, writeNew, "trfinal.txt",
     false, false, false, true, true},
    {"DanglingLink",
     [](const std::string& d) { symlink("target.txt", (d + "/trfinal.txt").c_str()); }, writeNew,
     "trfinal.txt", false, false, true},
    {"GatheredInMemory",
     [](const std::string& d) {
       ownFile(d);
       wholeFileCreate = refuseDirectory;
     },
     writeNew, "trfinal.txt", false, true, false},
    {"NoProcSecondName",
     [](const std::string& d) {
       secondName(d);
       static std::string missing;
       missing = d + "/no-proc/self/fd";
       wholeFileOwnDescriptors = missing.c_str();
     },
     writeNew, "trfinal.txt", false, true, false},
    {"OwnFileOnFuseMountRenameRefused",
     [](const std::string& d) {
       ownFile(d);
       wholeFileFileSystem = fuseFileSystem;
       wholeFileRename = refuseRenameOver;
     },
     writeNew, "trfinal.txt", false, true, false},
    {"SecondNameOnFuseMountPipeAfterTheOpen",
     [](const std::string& d) {
       secondName(d);
       wholeFileFileSystem = fuseFileSystem;
       pipeAfterOpen = PipeAfterOpen{d + "/trfinal.txt", true};
       wholeFileOpenName = openNamePipeAfterOpen;
       wholeFileStatus = statusPipeAfterOpen;
     },
     writeNew, "trfinal.txt", false, true, false, false, false, "other.txt"},
    {"InputFileOverExisting", [](const std::string& d) { writeList(d + "/input.txt", 3); },
     writeNewList, "input.txt", false, false, false},
};
constexpr size_t layoutCount = std::size(layouts);

const int sweptErrors[] = {EIO,   ENOSPC, EDQUOT, EROFS,  EACCES,     EPERM,  ENOTCONN, ESTALE,
                           EFBIG, EINTR,  EAGAIN, ENOSYS, EOPNOTSUPP, EINVAL, ENOMEM};

// ---------------------------------------------------------------------------
// The violations found, grouped by layout, call kind, error and check.

struct Violation {
  long call;
  std::string kind, error, check, detail;
};
struct Group {
  long count = 0;
  Violation example;
};
// By layout, then check and call kind, then error.
std::map<std::string, std::map<std::string, std::map<std::string, Group>>> violations;
long runsMade = 0;
long layoutsSwept = 0;
// The most calls a run made on the dead directory after a persistent failure, and the
// most it may make (a mount whose calls fail slowly is left soon).
long deadCallsMost = 0;
constexpr long deadCallLimit = 36;

// The error's symbol, for the report.
std::string errorName(int error) {
  const char* name = strerrorname_np(error);
  return name != nullptr ? name : std::to_string(error);
}

// ---------------------------------------------------------------------------
// A run and its checks.

class Sweep {
 public:
  // label: the layout and the kind of sweep, by which its violations are grouped.
  Sweep(const Layout& layout, std::string label) : layout_(layout), label_(std::move(label)) {
    directory_ = makeDirectory();
    scratch_ = makeDirectory();
    name_ = directory_ + "/" + layout.file;
    held_ = directory_ + "/" + (layout.holder != nullptr ? layout.holder : layout.file);
  }
  ~Sweep() {
    cleanUp({getpid()});
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
    fs::remove_all(scratch_, ignored);
  }

  // The new contents as the write makes them of a new file, with no stand-in changed.
  void learnNewContents() {
    cleanUp({getpid()});
    ASSERT_EQ(layout_.write(scratch_ + "/reference"), 0) << LastErrorText;
    newBytes_ = readFile(scratch_ + "/reference");
    cleanUp({getpid()});
  }

  // The clean run: its calls, which must commit the new contents (where the layout
  // lets them: its checks are those of every run).
  long countCalls() {
    const Outcome outcome = runHere(Mode::count, 0, 0);
    EXPECT_EQ(outcome.code, layout_.commits ? 0 : 1) << layout_.name << ": " << outcome.error;
    calls_ = outcome.calls;
    // A layout of the new file created under its name takes that way: its exclusive open.
    if (layout_.created) {
      EXPECT_TRUE(std::any_of(calls_.begin(), calls_.end(), [](const Call& c) {
        return c.kind == kind_wholeFileOpenName && c.naming;
      })) << layout_.name << ": the name was not created exclusively";
    }
    // TARVRUN_SWEEP_CALLS set: the calls of the clean run are listed, to read a report by.
    if (std::getenv("TARVRUN_SWEEP_CALLS") != nullptr) {
      std::printf("%s:", layout_.name);
      for (size_t i = 0; i < calls_.size(); i++)
        std::printf(" %zu:%s", i + 1, kindNames[calls_[i].kind] + std::strlen("wholeFile"));
      std::printf("\n");
    }
    return static_cast<long>(outcome.calls.size());
  }

  // Call `call` fails with error; from it on, the calls persistent reaches fail too, and
  // call `second` fails with secondError where given. Returns the calls the run made.
  std::vector<Call> failAt(long call, int error, Persistent persistent = Persistent::none,
                           long second = 0, int secondError = 0) {
    return runHere(Mode::fail, call, error, persistent, second, secondError).calls;
  }

  // Call `call`, a naming one, is carried out and then reported failed with error (its
  // answer lost); from it on, the calls persistent reaches fail too, and with staleLooks
  // a look at a path it named answers what was there before it.
  std::vector<Call> loseAnswerAt(long call, int error, Persistent persistent,
                                 bool staleLooks = false) {
    return runHere(Mode::fail, call, error, persistent, 0, 0, true, staleLooks).calls;
  }

  // The calls of the clean run.
  const std::vector<Call>& cleanCalls() const { return calls_; }

  // Ends a child process at call, then checks what it left.
  void killAt(long call) {
    temporaryVariable_.emplace(scratch_);
    prepare();
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child == 0) {
      captureMessages();
      currentState().messages.closed = true;
      interceptAll(Mode::kill, call, 0);
      const int code = layout_.write(name_);
      _exit(code == 0 ? 0 : 1);
    }
    runsMade++;
    int status = 0;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + hangLimit;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
      const pid_t done = waitpid(child, &status, WNOHANG);
      if (done == child) {
        ended = true;
      } else {
        usleep(200);
      }
    }
    saved_.restore();
    const std::string kind = call <= static_cast<long>(calls_.size())
                                 ? kindNames[calls_[static_cast<size_t>(call - 1)].kind]
                                 : "?";
    if (!ended) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      record(call, kind, "kill", "6: no hang", "the killed run hung");
    } else if (WIFSIGNALED(status) && WTERMSIG(status) != SIGKILL) {
      record(call, kind, "kill", "6: no crash",
             std::string("the run ended by signal ") + strsignal(WTERMSIG(status)));
    }
    checkName(call, kind, "kill", child);
    cleanUp({getpid(), child});
    temporaryVariable_.reset();
  }

 private:
  struct Outcome {
    int code = 0;
    std::string error;
    std::vector<Call> calls;
  };

  // Empties the directories, removes this process's (and the children's) private files
  // in /tmp.
  void cleanUp(const std::vector<pid_t>& pids) {
    emptyDirectory(directory_);
    emptyDirectory(scratch_);
    std::error_code ignored;
    for (const pid_t pid : pids)
      for (const std::string& file : privateFilesInTmp(pid)) fs::remove(file, ignored);
  }

  // Makes the layout's files and stand-ins; records the old contents and the names.
  void prepare() {
    saved_ = StandIns{};
    layoutDirectory = directory_;
    layout_.setup(directory_);
    oldBytes_ = contentsAt(held_);
    known_.clear();
    for (const std::string& n : namesIn(directory_)) known_.insert(n);
    known_.insert(layout_.file);
    if (layout_.dangling) known_.insert("target.txt");
  }

  Outcome runHere(Mode mode, long call, int error, Persistent persistent = Persistent::none,
                  long second = 0, int secondError = 0, bool answerLost = false,
                  bool staleLooks = false) {
    Outcome outcome;
    {
      TemporaryDirectoryVariable variable{scratch_};
      prepare();
      captureMessages();
      // The messages go to the capture only, not to the console.
      const bool closed = currentState().messages.closed;
      currentState().messages.closed = true;
      LastErrorText[0] = '\0';
      const int descriptors = openDescriptors();
      interceptAll(mode, call, error, persistent, second, secondError, answerLost, staleLooks);
      std::snprintf(current, sizeof current, "%s, call %ld, %s, then call %ld, %s",
                    label_.c_str(), call, errorName(error).c_str(), second,
                    errorName(secondError).c_str());
      alarm(static_cast<unsigned>(hangLimit.count()));
      outcome.code = layout_.write(name_);
      alarm(0);
      saved_.restore();
      outcome.error = LastErrorText;
      outcome.calls = tap.calls;
      currentState().host.messageCallback = nullptr;
      currentState().messages.closed = closed;
      runsMade++;
      const std::string kind =
          mode == Mode::count ? "clean"
          : call <= static_cast<long>(tap.calls.size())
              ? kindNames[tap.calls[static_cast<size_t>(call - 1)].kind]
              : "?";
      std::string errorText = mode == Mode::count ? "none" : errorName(error);
      if (persistent == Persistent::directory) errorText += " from it on in the directory";
      if (persistent == Persistent::takenBeside)
        errorText += " from it on at each private creation in the directory";
      if (persistent == Persistent::everywhere) errorText += " from it on";
      if (answerLost) errorText += " after the call was carried out";
      if (staleLooks) errorText += ", looks at what it named stale";
      if (second != 0)
        errorText += " then " +
                     (second <= static_cast<long>(tap.calls.size())
                          ? std::string(kindNames[tap.calls[static_cast<size_t>(second - 1)].kind])
                          : std::string("?")) +
                     " " + errorName(secondError);
      if (mode == Mode::fail) checkInjections(call, kind, errorText, second);
      if (openDescriptors() != descriptors)
        record(call, kind, errorText, "7: descriptors closed",
               std::to_string(openDescriptors() - descriptors) + " descriptor(s) left open");
      persistent_ = persistent;
      answerLost_ = answerLost;
      checkRun(call, kind, errorText, outcome);
      cleanUp({getpid()});
    }
    return outcome;
  }

  // 0: the sweep's own failures fired: the target (the run made it), the second call of a
  // pair where the run made it, every call after the target that a persistent failure
  // reaches; and the run left the dead directory soon (item 9).
  void checkInjections(long call, const std::string& kind, const std::string& error,
                       long second) {
    const long made = static_cast<long>(tap.calls.size());
    if (call > made || !tap.calls[static_cast<size_t>(call - 1)].failed)
      record(call, kind, error, "0: call reached",
             call > made ? "the run made fewer calls" : "the target call did not fail");
    if (second != 0 && second <= made && !tap.calls[static_cast<size_t>(second - 1)].failed)
      record(call, kind, error, "0: second call failed", "the second call did not fail");
    long dead = 0;
    for (long n = call + 1; n <= made; n++) {
      const Call& c = tap.calls[static_cast<size_t>(n - 1)];
      if (!c.dead) continue;
      dead++;
      if (!c.failed) {
        record(call, kind, error, "0: every call after a persistent failure fails",
               "call " + std::to_string(n) + ", " + kindNames[c.kind] + ", was made");
        break;
      }
    }
    // Private names all taken are tried a bounded number of times each, by design.
    if (tap.persistent == Persistent::takenBeside) return;
    deadCallsMost = std::max(deadCallsMost, dead);
    if (dead > deadCallLimit)
      record(call, kind, error, "9: a dead directory left soon",
             std::to_string(dead) + " calls on the dead directory after the failure");
  }

  void record(long call, const std::string& kind, const std::string& error,
              const std::string& check, const std::string& detail) {
    Group& group = violations[label_]["[" + check + "] " + kind][error];
    if (group.count++ == 0) group.example = {call, kind, error, check, detail};
  }

  // Where a file other than the name holds these bytes: a private file in the directory,
  // $TMPDIR or /tmp.
  bool privateFileHolds(const std::string& bytes, const std::vector<pid_t>& pids) {
    std::vector<std::string> files;
    for (const std::string& n : namesIn(directory_))
      if (known_.count(n) == 0) files.push_back(directory_ + "/" + n);
    for (const std::string& n : namesIn(scratch_)) files.push_back(scratch_ + "/" + n);
    for (const pid_t pid : pids)
      for (const std::string& f : privateFilesInTmp(pid)) files.push_back(f);
    for (const std::string& f : files)
      if (contentsAt(f) == bytes) return true;
    return false;
  }

  // 1: the name holds its old or its complete new contents (a new name: nothing or
  // them). After a kill a straight copy, or the copy into a file made through a dangling
  // link, may be cut short where a complete private copy is kept, a copy in place may be
  // cut short where a backup holds the old contents (the warning says so), and a file
  // made through a dangling link may be empty (the open makes it, as a plain open does).
  void checkName(long call, const std::string& kind, const std::string& error,
                 pid_t killed = 0, const std::string* messages = nullptr) {
    const std::optional<std::string> now = contentsAt(held_);
    if (now == oldBytes_ || now == newBytes_) return;
    if (killed) {
      const std::vector<pid_t> processes = {getpid(), killed};
      if ((layout_.straightCopy || layout_.dangling) && privateFileHolds(newBytes_, processes))
        return;
      if (layout_.inPlace && oldBytes_ && privateFileHolds(*oldBytes_, processes)) return;
      if (layout_.dangling && now == std::string()) return;
      // Written straight under the name it created, as a plain open writes a file: a
      // beginning of the new contents.
      if (layout_.created && (!now || newBytes_.starts_with(*now))) return;
    }
    // A file the open made through a dangling link, still empty, that a message names as
    // left: nothing was written under the name, as a plain open leaves it.
    if (messages != nullptr && madeFileLeftEmpty(now, *messages)) return;
    // An exclusive create of the name whose answer was lost may have left it empty,
    // where the error says the name may hold that.
    if (messages != nullptr && answerLost_ && now == std::string() && !oldBytes_ &&
        saysMayHoldPart(*messages))
      return;
    // Where more than one call failed (a device that died, a recovery that failed too),
    // the name may be left holding a part, where the error says so and names a backup
    // of the old contents.
    if (messages != nullptr && tap.failures.size() > 1 && saysMayHoldPart(*messages) &&
        (!oldBytes_ || messages->find(backupBefore()) != std::string::npos))
      return;
    record(call, kind, error, "1: name holds old or new",
           now ? "the name holds " + std::to_string(now->size()) + " other bytes (old " +
                     std::to_string(oldBytes_ ? oldBytes_->size() : 0) + ", new " +
                     std::to_string(newBytes_.size()) + ")" +
                     (messages != nullptr && !messages->empty() ? "\n" + *messages : "")
               : "the name holds nothing");
  }

  // Whether the name leads to an empty file that the open made through a dangling link
  // and a message names as left (it could not be removed again): by its own path, or by
  // the name where its path could not be resolved; or, where the name had no file, an
  // empty one that an exclusive create whose answer was lost may have left, as a message
  // says.
  bool madeFileLeftEmpty(const std::optional<std::string>& now, const std::string& messages) const {
    if (now != std::string()) return false;
    const auto says = [&](const char* format, const std::string& path) {
      const std::string line = formatWhole(format, path);   // up to the reason
      return messages.find(line.substr(0, line.find(": "))) != std::string::npos;
    };
    if (!oldBytes_ && says(amatMsgPutLeftMayBeMade, name_)) return true;
    if (!layout_.dangling) return false;
    for (const std::string& path : {directory_ + "/target.txt", name_})
      if (says(amatMsgPutLeft, path)) return true;
    return false;
  }

  // Whether the messages say the name may hold a part of the new contents, or not all of
  // its old or new ones.
  static bool saysMayHoldPart(const std::string& messages) {
    for (const char* words : {"(it is incomplete)", "part of", "may hold", "not all of them"})
      if (messages.find(words) != std::string::npos) return true;
    return false;
  }

  // The text of amatMsgPutBackupKept before the path.
  static std::string backupBefore() {
    const std::string line = formatWhole(amatMsgPutBackupKept, "\x01");
    return line.substr(0, line.find('\x01'));
  }

  // Whether a failure stood: not an interruption the writer made again.
  static bool stood(const Failure& f) { return !(f.error == EINTR && f.redone); }

  // Whether a failed call of this kind may have lost data the file was to store. A close
  // of a descriptor that wrote may, even after a flush of the file succeeded: a mount
  // that stores a file at its close (an object store) fails the store there.
  static bool storesData(const Failure& f) {
    return f.kind == kind_wholeFileWrite || f.kind == kind_wholeFileWriteInPlace ||
           f.kind == kind_wholeFileFillPrivate || f.kind == kind_amatRowsWriteAt ||
           (f.kind == kind_wholeFileClose && f.writable) ||
           (f.kind == kind_wholeFileFlush && !f.directory);
  }

  void checkRun(long call, const std::string& kind, const std::string& error,
                const Outcome& outcome) {
    const std::string messages = outcome.error + capturedMessages();
    const std::string shown = outcome.error.empty() ? capturedMessages() : outcome.error;
    const std::optional<std::string> now = contentsAt(held_);
    const bool holdsNew = now == newBytes_;
    const bool holdsOld = oldBytes_.has_value() && now == oldBytes_;
    const bool nothingThere = !oldBytes_.has_value() && !now.has_value();
    // (An empty file made through a dangling link and named as left: as before, nothing
    // written.)
    const bool asBefore = now == oldBytes_ || madeFileLeftEmpty(now, messages);
    auto fail = [&](const std::string& check, const std::string& what) {
      record(call, kind, error, check, what + (shown.empty() ? "" : "\n" + shown));
    };

    checkName(call, kind, error, 0, &messages);

    // 3: success only with the new contents under the name, and not after a failed
    // write, flush or close of the file now under it (unless interrupted and made again).
    if (outcome.code == 0) {
      if (!holdsNew) fail("3: success only with the new contents", "success, but the name does not hold the new contents");
      struct stat named {};
      const bool found = stat(held_.c_str(), &named) == 0;
      for (const Failure& f : tap.failures)
        if (found && stood(f) && storesData(f) && f.hasFile && named.st_dev == f.device &&
            named.st_ino == f.inode) {
          fail("3: no success after a failed write, flush or close",
               "success after the failed " + std::string(kindNames[f.kind]) + " (" +
                   errorName(f.error) + ") of the file now under the name");
          break;
        }
    } else {
      // 2: the complete new contents are kept in the file the error names, never in one
      // whose flush or close failed, or the error says no place kept them. A file named
      // as keeping them holds them, even where the name took them after all (a naming
      // call whose answer was lost).
      std::string kept = keptFileNamed(outcome.error);
      if (kept.empty()) kept = keptFileNamed(capturedMessages());
      if (!kept.empty()) {
        if (contentsAt(kept) != newBytes_)
          fail("2: kept file holds the new contents",
               "the file named as keeping them, " + kept + ", holds " +
                   (contentsAt(kept) ? std::to_string(contentsAt(kept)->size()) + " other bytes"
                                     : std::string("nothing")));
        struct stat keeper {};
        if (stat(kept.c_str(), &keeper) == 0 &&
            tap.flushed.count({keeper.st_dev, keeper.st_ino}) == 0)
          fail("2: kept file was flushed and closed",
               "the file named as keeping them, " + kept +
                   ", was never flushed, or a flush of it failed");
        for (const Failure& f : tap.failures)
          if (stood(f) && f.path == kept &&
              ((f.kind == kind_wholeFileFlush && !f.directory) ||
               (f.kind == kind_wholeFileClose && f.writable))) {
            fail("2: kept file was flushed and closed",
                 "the file named as keeping them failed its " + std::string(kindNames[f.kind]));
            break;
          }
      } else if (!holdsNew && outcome.error.find(amatMsgPutNotKept) == std::string::npos) {
        fail("2: new contents kept or said not kept",
             "the error names no file keeping the new contents and does not say none could");
      }
      // Where only the name's directory failed or took no private file (or one naming
      // call lost its answer), $TMPDIR and /tmp still take a copy: the contents are kept
      // in one.
      if (kept.empty() && !holdsNew &&
          (persistent_ == Persistent::directory || persistent_ == Persistent::takenBeside ||
           answerLost_))
        fail("2: kept where $TMPDIR or /tmp works",
             "no file keeps the new contents while $TMPDIR and /tmp work");
      // After a call on the name's mount says it is gone, nothing there is trusted to keep
      // them: the copy is in $TMPDIR or /tmp.
      if (!kept.empty() && answerLost_ && tap.targetOnDirectory &&
          fs::path(kept).parent_path() == fs::path(directory_))
        fail("2: kept in $TMPDIR or /tmp after a lost answer",
             "the file named as keeping them, " + kept + ", is on the mount that is gone");
      // 8: a place is listed as refusing only where a call there failed.
      const std::string listedIn = "\n  in \"";
      for (size_t at = messages.find(listedIn); at != std::string::npos;
           at = messages.find(listedIn, at + 1)) {
        const size_t begin = at + listedIn.size();
        const std::string place = messages.substr(begin, messages.find('"', begin) - begin);
        if (tap.failedPlaces.count(place) == 0)
          fail("8: a place listed only with its own refusal",
               "\"" + place + "\" is listed, but no call there failed");
      }
      if (messages.find("\n  beside it: ") != std::string::npos &&
          tap.failedPlaces.count(directory_) == 0)
        fail("8: a place listed only with its own refusal",
             "\"beside it\" is listed, but no call in the name's directory failed");
      // Where no place kept them, every place whose private file of the new contents
      // failed is listed among the places that refused them.
      if (kept.empty() && messages.find(amatMsgPutNotKept) != std::string::npos) {
        for (const std::string& place : tap.refusingPlaces) {
          const bool listed =
              place == directory_
                  ? messages.find("  beside it: ") != std::string::npos
                  : messages.find("  in \"" + place + "\":") != std::string::npos;
          if (!listed)
            fail("8: every refusing place listed", "the refusal in " + place + " is not listed");
        }
      }
    }

    // 4: no private file left that no message names.
    std::vector<std::string> left;
    for (const std::string& n : namesIn(directory_))
      if (known_.count(n) == 0) left.push_back(directory_ + "/" + n);
    for (const std::string& n : namesIn(scratch_)) left.push_back(scratch_ + "/" + n);
    for (const std::string& f : privateFilesInTmp(getpid())) left.push_back(f);
    for (const std::string& f : left)
      if (messages.find("\"" + f + "\"") == std::string::npos)
        fail("4: private files named", "left unnamed: " + f);

    // 5: each message says what the file holds.
    if (messages.find("keeps its old contents") != std::string::npos && !holdsOld)
      fail("5: \"keeps its old contents\" true", "the name does not hold its old contents");
    if (messages.find("nothing was written under") != std::string::npos && !asBefore)
      fail("5: \"nothing was written\" true",
           now ? "the name holds " + std::to_string(now->size()) + " bytes" : "?");
    if (messages.find("was not touched") != std::string::npos && !asBefore)
      fail("5: \"was not touched\" true",
           now ? "the name holds " + std::to_string(now->size()) + " other bytes"
               : "the name holds nothing now");
    // (A file whose flush or close failed may hold anything on its device, whatever the
    // system shows: "incomplete" is true of it.)
    bool storeFailed = false;
    struct stat named {};
    if (stat(held_.c_str(), &named) == 0)
      for (const Failure& f : tap.failures)
        if (stood(f) && f.hasFile && f.device == named.st_dev && f.inode == named.st_ino &&
            ((f.kind == kind_wholeFileFlush && !f.directory) ||
             (f.kind == kind_wholeFileClose && f.writable)))
          storeFailed = true;
    if (messages.find("(it is incomplete)") != std::string::npos && !storeFailed &&
        (holdsOld || holdsNew || nothingThere))
      fail("5: \"is incomplete\" true",
           holdsOld ? "the name holds its old contents" : holdsNew ? "the name holds the new contents" : "there is no file");
    if (messages.find("it holds the new contents") != std::string::npos && !holdsNew)
      fail("5: \"holds the new contents\" true", "the name does not hold the new contents");
    if (outcome.code != 0 && !asBefore && !holdsNew && !saysMayHoldPart(messages))
      fail("5: a part under the name said",
           now ? "the name holds " + std::to_string(now->size()) +
                     " bytes, neither old nor new, and no message says it may hold a part"
               : "the name holds nothing now, and no message says so");
    // No run here reads a byte past the end of the file written: a failed read of its old
    // contents is said as one, never as a file that kept growing or read longer than it
    // showed.
    for (const char* growing : {amatMsgPutGrowing, amatMsgPutGrowingByPath}) {
      const std::string text = growing;
      if (messages.find(text.substr(text.find("in place: "))) != std::string::npos)
        fail("5: \"kept growing\" only past the size shown", "a file said to grow");
    }
    const std::string before = backupBefore();
    for (size_t at = messages.find(before); at != std::string::npos;
         at = messages.find(before, at + 1)) {
      const size_t begin = at + before.size();
      const std::string backup = messages.substr(begin, messages.find('"', begin) - begin);
      if (contentsAt(backup) != oldBytes_)
        fail("5: backup named holds the old contents", "the backup named, " + backup + ", does not");
    }
  }

  const Layout& layout_;
  std::string label_;
  std::string directory_, scratch_, name_;
  std::string held_;   // the file whose contents the checks read: the name's, or where
                       // another program puts a FIFO there, the file's other name
  std::string newBytes_;
  std::optional<std::string> oldBytes_;
  std::set<std::string> known_;
  std::vector<Call> calls_;
  Persistent persistent_ = Persistent::none;   // of the run being checked
  bool answerLost_ = false;
  StandIns saved_;
  std::optional<TemporaryDirectoryVariable> temporaryVariable_;

 public:
  static inline char current[512] = {};
};

// An in-process run that does not end is reported by the layout, call and error it ran.
void onAlarm(int) {
  const char heading[] = "sweep: a run did not end within 30 s: ";
  write(2, heading, sizeof heading - 1);
  write(2, Sweep::current, std::strlen(Sweep::current));
  write(2, "\n", 1);
  _exit(2);
}

// How many errors each call gets: all of them in a plain build; five in turn in a
// sanitized one (several times slower), from a start that moves with the call, so that
// each error still fails some calls of every kind. The environment variable
// TARVRUN_SWEEP_ERRORS sets the number.
size_t errorsPerCall() {
  const char* limit = std::getenv("TARVRUN_SWEEP_ERRORS");
  const size_t all = std::size(sweptErrors);
#if defined(__SANITIZE_ADDRESS__)
  if (limit == nullptr) return 5;
#endif
  if (limit == nullptr) return all;
  const long n = std::atol(limit);
  return n > 0 && static_cast<size_t>(n) < all ? static_cast<size_t>(n) : all;
}

// Fails the test with the violations the sweep labelled label found, grouped by check and
// call kind, then by error, with an example of each.
void reportViolations(const std::string& label, long count) {
  const auto found = violations.find(label);
  if (found == violations.end()) return;
  std::ostringstream report;
  size_t distinct = 0;
  for (const auto& [key, byError] : found->second) distinct += byError.size();
  report << distinct << " distinct violation(s) (check, call kind, error) in " << count
         << " calls:\n";
  int shown = 0;
  for (const auto& [key, byError] : found->second) {
    if (++shown > 30) {
      report << "... and " << found->second.size() - 30 << " more checks and call kinds\n";
      break;
    }
    report << "- " << key << ":";
    for (const auto& [error, group] : byError) report << " " << error << "(" << group.count << ")";
    const Violation& v = byError.begin()->second.example;
    report << "\n    e.g. call " << v.call << ", " << v.error << ": " << v.detail << "\n";
  }
  ADD_FAILURE() << report.str();
}

class WholeFileSweep : public ::testing::TestWithParam<size_t> {};

TEST_P(WholeFileSweep, EveryCallFailsAndEndsTheRunInTurn) {
  const Layout& layout = layouts[GetParam()];
  signal(SIGALRM, onAlarm);
  Sweep sweep(layout, layout.name);
  sweep.learnNewContents();
  const long count = sweep.countCalls();
  ASSERT_GT(count, 0);
  layoutsSwept++;
  const size_t errors = errorsPerCall();
  for (long call = 1; call <= count; call++) {
    // Each call gets errors in turn from a rotating start, so that a limit still gives
    // every error to some call of each kind.
    for (size_t e = 0; e < errors; e++)
      sweep.failAt(call, sweptErrors[(static_cast<size_t>(call) + e) % std::size(sweptErrors)]);
    sweep.killAt(call);
  }
  reportViolations(layout.name, count);
}

INSTANTIATE_TEST_SUITE_P(Layouts, WholeFileSweep, ::testing::Range<size_t>(0, layoutCount),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return std::string(layouts[info.param].name);
                         });

// The errors of a device that died or a mount that lost its server.
const int persistentErrors[] = {EIO, ENOTCONN, ENOSPC, EROFS};
long persistentRuns = 0;
long persistentRunsFailingLater = 0;   // of them, runs in which a call after the target failed

// Whether a call of the run after call `target` failed.
bool failedAfter(const std::vector<Call>& calls, long target) {
  for (size_t n = static_cast<size_t>(target); n < calls.size(); n++)
    if (calls[n].failed) return true;
  return false;
}

class WholeFileSweepPersistent : public ::testing::TestWithParam<size_t> {};

// From each call on, every call on the name's directory fails (with each error of a
// device that died), $TMPDIR and /tmp still working; then every call fails, wherever it
// goes.
TEST_P(WholeFileSweepPersistent, EveryCallFromEachOnFails) {
  const Layout& layout = layouts[GetParam()];
  const std::string label = std::string(layout.name) + " (persistent)";
  signal(SIGALRM, onAlarm);
  Sweep sweep(layout, label);
  sweep.learnNewContents();
  const long count = sweep.countCalls();
  ASSERT_GT(count, 0);
  // The runs in which a call after the target failed, by mode: a persistent failure that
  // fails the target alone fails the test.
  long laterInDirectory = 0, laterEverywhere = 0;
  for (long call = 1; call <= count; call++) {
    for (const int error : persistentErrors) {
      if (failedAfter(sweep.failAt(call, error, Persistent::directory), call)) laterInDirectory++;
      persistentRuns++;
    }
    if (failedAfter(sweep.failAt(call, EIO, Persistent::everywhere), call)) laterEverywhere++;
    persistentRuns++;
  }
  persistentRunsFailingLater += laterInDirectory + laterEverywhere;
  EXPECT_GT(laterInDirectory, 0) << "no call after the first failed in the directory";
  EXPECT_GT(laterEverywhere, 0) << "no call after the first failed";
  reportViolations(label, count);
}

INSTANTIATE_TEST_SUITE_P(Layouts, WholeFileSweepPersistent, ::testing::Range<size_t>(0, layoutCount),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return std::string(layouts[info.param].name);
                         });

long takenRuns = 0;

class WholeFileSweepNamesTaken : public ::testing::TestWithParam<size_t> {};

// From each exclusive creation of a private file in the name's directory on, every such
// creation answers EEXIST, as where every name tried there is taken: that place refuses
// them (after a bounded number of names), and new contents that do not take the name are
// kept in $TMPDIR or /tmp.
TEST_P(WholeFileSweepNamesTaken, EveryPrivateNameBesideTakenFromEachCreationOn) {
  const Layout& layout = layouts[GetParam()];
  const std::string label = std::string(layout.name) + " (names taken)";
  signal(SIGALRM, onAlarm);
  Sweep sweep(layout, label);
  sweep.learnNewContents();
  const long count = sweep.countCalls();
  ASSERT_GT(count, 0);
  for (long call = 1; call <= count; call++) {
    if (!sweep.cleanCalls()[static_cast<size_t>(call - 1)].privateBeside) continue;
    sweep.failAt(call, EEXIST, Persistent::takenBeside);
    takenRuns++;
  }
  reportViolations(label, count);
}

INSTANTIATE_TEST_SUITE_P(Layouts, WholeFileSweepNamesTaken,
                         ::testing::Range<size_t>(0, layoutCount),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return std::string(layouts[info.param].name);
                         });

long pairRuns = 0;
long pairRunsFailingSecond = 0;   // of them, runs that reached and failed the second call

// Which second calls of a recovery path a pair takes: every one in a plain build; in a
// sanitized one (several times slower) every third, from a start that moves with the
// first call, so that each call of a path still fails after some first failures.
size_t pairStride() {
#if defined(__SANITIZE_ADDRESS__)
  return 3;
#else
  return 1;
#endif
}

class WholeFileSweepPairs : public ::testing::TestWithParam<size_t> {};

// Each call fails (EIO), and then, in a run of its own, each later call of the recovery
// path that failure takes fails too (EIO, ENOSPC).
TEST_P(WholeFileSweepPairs, EachCallOfARecoveryFailsToo) {
  const Layout& layout = layouts[GetParam()];
  const std::string label = std::string(layout.name) + " (pairs)";
  signal(SIGALRM, onAlarm);
  Sweep sweep(layout, label);
  sweep.learnNewContents();
  const long count = sweep.countCalls();
  ASSERT_GT(count, 0);
  const size_t stride = pairStride();
  const long secondsBefore = pairRunsFailingSecond;
  for (long first = 1; first <= count; first++) {
    const long recovery = static_cast<long>(sweep.failAt(first, EIO).size());
    for (long second = first + 1; second <= recovery; second++) {
      if (static_cast<size_t>(second + first) % stride != 0) continue;
      for (const int error : {EIO, ENOSPC}) {
        const std::vector<Call> calls = sweep.failAt(first, EIO, Persistent::none, second, error);
        if (static_cast<long>(calls.size()) >= second &&
            calls[static_cast<size_t>(second - 1)].failed)
          pairRunsFailingSecond++;
        pairRuns++;
      }
    }
  }
  EXPECT_GT(pairRunsFailingSecond, secondsBefore) << "no pair failed its second call";
  reportViolations(label, count);
}

INSTANTIATE_TEST_SUITE_P(Layouts, WholeFileSweepPairs, ::testing::Range<size_t>(0, layoutCount),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return std::string(layouts[info.param].name);
                         });

long answerLostRuns = 0;
long answerLostCarriedOut = 0;   // of them, runs whose naming call was done

class WholeFileSweepAnswerLost : public ::testing::TestWithParam<size_t> {};

// Each naming call (a rename, a link, an exclusive create) is carried out and then
// reported failed (ENOTCONN, ECONNABORTED from a FUSE daemon that died, EIO), as a
// network or FUSE mount that loses the answer does; alone, alone with the looks at what
// it named answering from before it (a cache the failed call did not update), and with
// every later call on the name's directory failing too (the mount gone). A message then
// says what the files hold, as after any failure, and a copy of the new contents is
// kept in $TMPDIR or /tmp.
TEST_P(WholeFileSweepAnswerLost, EachNamingCallIsDoneAndReportedFailed) {
  const Layout& layout = layouts[GetParam()];
  const std::string label = std::string(layout.name) + " (answer lost)";
  signal(SIGALRM, onAlarm);
  Sweep sweep(layout, label);
  sweep.learnNewContents();
  const long count = sweep.countCalls();
  ASSERT_GT(count, 0);
  long carriedOut = 0;   // runs whose naming call was done before its answer was lost
  for (long call = 1; call <= count; call++) {
    if (!sweep.cleanCalls()[static_cast<size_t>(call - 1)].naming) continue;
    for (const int error : {ENOTCONN, ECONNABORTED, EIO})
      for (const auto& [persistent, stale] : {std::pair{Persistent::none, false},
                                             std::pair{Persistent::none, true},
                                             std::pair{Persistent::directory, false}}) {
        const std::vector<Call> calls = sweep.loseAnswerAt(call, error, persistent, stale);
        if (static_cast<long>(calls.size()) >= call && calls[static_cast<size_t>(call - 1)].carriedOut)
          carriedOut++;
        answerLostRuns++;
      }
  }
  EXPECT_GT(carriedOut, 0) << "no naming call was carried out before its answer was lost";
  answerLostCarriedOut += carriedOut;
  reportViolations(label, count);
}

INSTANTIATE_TEST_SUITE_P(Layouts, WholeFileSweepAnswerLost, ::testing::Range<size_t>(0, layoutCount),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return std::string(layouts[info.param].name);
                         });

// ---------------------------------------------------------------------------
// The result file: written in place from its open on (a run's result is the run's own
// file), its header first, then the rows by positioned writes with the header's count
// rewritten after each, then the close. Every call fails in turn with each error, every
// call from each on fails (EIO: a device that died), and the process is ended at each
// call in turn (each run checks that its failures fired: the target, and every later call
// where they persist): a write that reports success holds every row,
// and none follows a failed write or close of the file (bar an interrupted one, made
// again); a failure is said; a file the process was killed over reads as a prefix of its
// rows (the header never counts a row the file does not hold).

constexpr int resultRows = 40;   // rows of three doubles: beyond a stream's buffer in text

// Writes the result file: its name and a matrix of constants, then the rows of data_2,
// row r holding r, 2r, 3r. Returns 0 where every step succeeded.
int writeResult(const std::string& path, int binary) {
  AmatPutFile file;
  if (amatPutOpen(path.c_str(), binary, 1, "Atrajectory", "1.1", "rows", &file) != 0) return 1;
  char time[] = "Time", x[] = "x", y[] = "y";
  char* names[] = {time, x, y};
  Amatrix name{}, constants{};
  amatInit(&name, "name", 3, 0, charMatrix, names);
  double values[] = {0, 1, 42, 42};
  amatInit(&constants, "data_1", 2, 2, doubleMatrix, values);
  bool ok = amatPutMatrix(&file, name) == 0 && amatPutMatrix(&file, constants) == 0 &&
            amatPutRinit(&file, "data_2", 3, binary ? doubleRowMatrix : doubleMatrix) == 0;
  for (int r = 0; ok && r < resultRows; r++) {
    const double row[3] = {1.0 * r, 2.0 * r, 3.0 * r};
    ok = amatPutRdouble(&file, row) == 0;
  }
  if (ok) ok = amatPutRclose(&file) == 0;
  const bool closed = amatPutClose(&file) == 0;
  return ok && closed ? 0 : 1;
}

// The rows of data_2 in the result file at path, each checked to be what writeResult
// wrote: their number, or -1 where the file holds no readable data_2.
int rowsReadBack(const std::string& path) {
  AmatFile file;
  if (amatGetOpen(path.c_str(), "Atrajectory", "1.1", &file) != 0) return -1;
  int rows = -1;
  Amatrix m[3] = {};
  if (amatGetNext(&file, &m[0]) == 0 && amatGetNext(&file, &m[1]) == 0 &&
      amatGetNext(&file, &m[2]) == 0 && (m[2].nrow == 0 || m[2].ncol == 3)) {
    rows = m[2].nrow;
    const double* v = static_cast<const double*>(m[2].data);
    if (rows > 0 && m[2].type != doubleMatrix) rows = -1;
    for (int r = 0; r < m[2].nrow; r++)
      for (int c = 0; c < 3; c++)
        if (v[r + c * m[2].nrow] != (c + 1.0) * r) rows = -1;
  }
  // A matrix of rows without any yet: the reader refuses it as empty, but its header is
  // whole.
  if (rows < 0 && m[0].nrow > 0 && m[2].nrow == 0 && m[2].ncol == 3) rows = 0;
  amatGetClose(&file);
  for (Amatrix& each : m) amatFree(&each);
  return rows;
}

class ResultFileSweep : public ::testing::TestWithParam<int> {};

TEST_P(ResultFileSweep, EveryCallFailsAndEndsTheWriteInTurn) {
  const int binary = GetParam();
  const std::string directory = makeDirectory();
  const std::string path = directory + "/trres.mat";
  StandIns saved;
  captureMessages();
  std::vector<std::string> found;
  const auto record = [&](const std::string& text) {
    if (found.size() < 20) found.push_back(text);
  };

  interceptAll(Mode::count, 0, 0);
  const int clean = writeResult(path, binary);
  const long count = static_cast<long>(tap.calls.size());
  const std::vector<Call> calls = tap.calls;
  saved.restore();
  if (std::getenv("TARVRUN_SWEEP_CALLS") != nullptr) {
    std::printf("%s result file:", binary ? "binary" : "text");
    for (size_t i = 0; i < calls.size(); i++)
      std::printf(" %zu:%s", i + 1, kindNames[calls[i].kind]);
    std::printf("\n");
  }
  ASSERT_EQ(clean, 0) << LastErrorText;
  ASSERT_EQ(rowsReadBack(path), resultRows);
  const std::string complete = readFile(path);
  ASSERT_GT(count, resultRows);
  layoutsSwept++;

  const size_t errors = errorsPerCall();
  long laterFailed = 0;   // persistent runs in which a call after the target failed
  for (long call = 1; call <= count; call++) {
    const std::string kind = kindNames[calls[static_cast<size_t>(call - 1)].kind];
    // Each error once at this call alone, then EIO from this call on (a device that
    // died: every later call fails too).
    for (size_t e = 0; e <= errors; e++) {
      const bool persistent = e == errors;
      const int error =
          persistent ? EIO : sweptErrors[(static_cast<size_t>(call) + e) % std::size(sweptErrors)];
      const std::string where = "call " + std::to_string(call) + " " + kind + " " +
                                errorName(error) + (persistent ? " from it on" : "");
      fs::remove(path);
      LastErrorText[0] = '\0';
      const int before = openDescriptors();
      interceptAll(Mode::fail, call, error,
                   persistent ? Persistent::everywhere : Persistent::none);
      const int code = writeResult(path, binary);
      const Tap run = tap;
      saved.restore();
      runsMade++;
      if (persistent) persistentRuns++;
      if (persistent && failedAfter(run.calls, call)) {
        persistentRunsFailingLater++;
        laterFailed++;
      }
      // The run's own failures fired: the target, and every call after it where the
      // failure persists.
      const long made = static_cast<long>(run.calls.size());
      if (call > made)
        record(where + ": the run made fewer calls than the target");
      else if (!run.calls[static_cast<size_t>(call - 1)].failed)
        record(where + ": the target call did not fail");
      for (long n = call + 1; persistent && n <= made; n++)
        if (!run.calls[static_cast<size_t>(n - 1)].failed) {
          record(where + ": call " + std::to_string(n) + ", " +
                 kindNames[run.calls[static_cast<size_t>(n - 1)].kind] + ", was made");
          break;
        }
      if (openDescriptors() != before) record(where + ": a descriptor was left open");
      if (code != 0) {
        if (LastErrorText[0] == '\0') record(where + ": a failure without an error text");
        continue;
      }
      if (readFile(path) != complete) record(where + ": success, but the file is not complete");
      for (const Failure& f : run.failures) {
        const bool stores = f.kind == kind_wholeFileWrite || f.kind == kind_amatRowsWriteAt ||
                            f.kind == kind_wholeFileClose;
        if (stores && f.writable && !(f.error == EINTR && f.redone)) {
          record(where + ": success after a failed " + kindNames[f.kind] + " of the file");
          break;
        }
      }
    }

    fs::remove(path);
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child == 0) {
      currentState().messages.closed = true;
      interceptAll(Mode::kill, call, 0);
      _exit(writeResult(path, binary));
    }
    runsMade++;
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFSIGNALED(status) && WTERMSIG(status) != SIGKILL)
      record("kill at call " + std::to_string(call) + ": ended by signal " +
             strsignal(WTERMSIG(status)));
    // The headers reach the file in one write, when the rows begin: before it the file is
    // empty; after it, it reads as a prefix of the rows.
    std::error_code noFile;
    const auto size = fs::file_size(path, noFile);
    const int rows = rowsReadBack(path);
    if (!noFile && size > 0 && (rows < 0 || rows > resultRows))
      record("kill at call " + std::to_string(call) + " " + kind +
             ": the file does not read as a prefix of the rows");
  }
  std::error_code ignored;
  fs::remove_all(directory, ignored);
  std::string report;
  for (const std::string& line : found) report += line + "\n";
  EXPECT_TRUE(found.empty()) << report;
  EXPECT_GT(laterFailed, 0) << "no call after the first failed in a run of a device that died";
}

INSTANTIATE_TEST_SUITE_P(Forms, ResultFileSweep, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param ? "Binary" : "Text");
                         });

// The count of runs, once all layouts ran.
class SweepCount : public ::testing::Environment {
 public:
  void TearDown() override {
    std::printf("sweep: %ld runs, %ld layouts (%ld runs of persistent failures, %ld of "
                "names taken beside, %ld of pairs, %ld of answers lost)\n",
                runsMade, layoutsSwept, persistentRuns, takenRuns, pairRuns, answerLostRuns);
    std::printf("sweep: a later call failed in %ld persistent runs, the second call in %ld "
                "pairs, the naming call was done in %ld runs of answers lost; at most %ld "
                "calls on a dead directory after its failure\n",
                persistentRunsFailingLater, pairRunsFailingSecond, answerLostCarriedOut,
                deadCallsMost);
  }
};
::testing::Environment* const sweepCount = ::testing::AddGlobalTestEnvironment(new SweepCount);

}  // namespace

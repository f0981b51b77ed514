// The status files an earlier action left: the look at what is under a status name, the
// move aside to a private name, the second look there, and the removal or the put-back.
#include "shell/earlier_status_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/messages.h"
#include "common/random_name_part.h"
#include "common/regular_file_open.h"
#include "shell/control_files.h"
#include "shell/signal_safe_text.h"

namespace {

// A name whose file changes under it at every look is looked at this many times in a
// row, and this many private names are tried for its move aside.
constexpr int removalAttempts = 100;

// What is said of an earlier verdict file left beside this run's verdict, which it
// contradicts (a supervisor may look only at which name exists): its name, then why it
// is left, then this run's verdict file.
constexpr const char* VerdictLeftHead = "Error: status file \"";
constexpr const char* VerdictNotRemovedText = "\" from an earlier run cannot be removed (";
constexpr const char* VerdictNotRemovedTail = "): it contradicts this run's \"";
constexpr const char* VerdictTableText =
    "\" is a file the run reads: not removed; it contradicts this run's \"";
constexpr const char* VerdictOtherText =
    "\" holds no status text: not removed; it contradicts this run's \"";
// A name that cannot be looked at (a lost server, a failing device) may hold an earlier
// verdict or nothing (the run may have removed it at its start): said as unchecked.
constexpr const char* UncheckedText = "\" cannot be checked (";
constexpr const char* UncheckedTail =
    "): an earlier run's verdict may be left there, contradicting this run's \"";
// At the start of an action its own verdict is not known yet: what is left is only not
// its own.
constexpr const char* StartNotRemovedTail = "): it is not this run's verdict\n";
constexpr const char* StartUncheckedTail = "): an earlier run's verdict may be left there\n";

// What a look at st found, numbered by its path or not (its text is set by the caller).
LookedAtFile lookedAt(const struct stat& st, bool numberedByPath) {
  return {true, {st.st_dev, st.st_ino}, st.st_size, st.st_mtim, numberedByPath, 0, {}};
}

// True when the file a look found (b) is the one an earlier look found (a): on a FUSE
// mount the same device and status text, elsewhere the same device, inode, size and
// modification time.
bool sameLookedAtFile(const LookedAtFile& a, const LookedAtFile& b) {
  if (!a.present || !b.present || a.file.device != b.file.device) return false;
  if (a.numberedByPath || b.numberedByPath)
    return a.length == b.length &&
           std::memcmp(a.text, b.text, static_cast<size_t>(a.length)) == 0;
  return a.file.inode == b.file.inode && a.size == b.size &&
         a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
}

// The room of a private name of a status name (".success.<pid>.XXXXXX.old").
constexpr size_t privateNameSize = 64;

// The private name to which the status name path is moved aside before it is removed,
// beside it: ".<path>.<process ID>.<random part>.old", so that one left by a killed run
// says whose it was, and another user of the directory cannot foresee and take it.
// Async-signal-safe.
void privateNameOf(const char* path, char* name, size_t size, int attempt) {
  char random[randomNamePartLength + 1];
  randomNamePart(random, randomNamePartLength, attempt);
  size_t used = appendText(name, size, 0, ".");
  used = appendText(name, size, used, path);
  used = appendText(name, size, used, ".");
  used = appendNumber(name, size, used, static_cast<int>(getpid()));
  used = appendText(name, size, used, ".");
  used = appendText(name, size, used, random);
  appendText(name, size, used, ".old");
}

// Moves the status name path aside to a private name of the run's (privateNameOf) with
// one rename, into aside (privateNameSize bytes), trying another name where one is
// taken. 0 when moved, else the errno of the move (ENOENT: nothing under the name).
int moveToPrivateName(const char* path, char* aside) {
  for (int attempt = 0; attempt < removalAttempts; ++attempt) {
    privateNameOf(path, aside, privateNameSize, attempt);
    // Where the rename cannot refuse to replace, a name taken already is not tried.
    struct stat taken;
    if (lstat(aside, &taken) == 0) continue;
    if (renameAside(path, aside)) return 0;
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

// Gives the file under the private name aside its name path again, never over a file
// that took the name meanwhile: a rename without replacing or, where the kernel or the
// file system has none, a second name and the removal of the private one. 0, or the
// errno of the failure (EEXIST: the name is taken). Async-signal-safe.
int putBack(const char* aside, const char* path) {
  if (renameat2(AT_FDCWD, aside, AT_FDCWD, path, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (link(aside, path) != 0) return errno;
  unlink(aside);
  return 0;
}

// What is said of a file moved aside from a status name that can be neither removed
// nor put back: its names and the reason.
constexpr const char* KeptAsideText = "\" was moved aside to \"";
constexpr const char* KeptAsideReasonText = "\" and cannot be put back (";
constexpr const char* KeptAsideTail = "): what was under the name is kept there\n";

// Puts the file moved aside to aside back under path (putBack); where it cannot be, it
// is kept under the private name, which is said at once on standard error.
void putBackOrSay(const char* aside, const char* path) {
  const int error = putBack(aside, path);
  if (error == 0) return;
  char message[512];
  size_t used = appendText(message, sizeof message, 0, VerdictLeftHead);
  used = appendText(message, sizeof message, used, path);
  used = appendText(message, sizeof message, used, KeptAsideText);
  used = appendText(message, sizeof message, used, aside);
  used = appendText(message, sizeof message, used, KeptAsideReasonText);
  used = appendText(message, sizeof message, used, removalReasonText(error));
  used = appendText(message, sizeof message, used, KeptAsideTail);
  writeAll(STDERR_FILENO, message, used);
}

}  // namespace

int lookAtStatusName(const char* path, LookedAtFile* found) {
  found->present = false;
  struct stat st;
  if (lstat(path, &st) != 0) return errno == ENOENT ? statusTextHeld : errno;
  *found = lookedAt(st, false);
  const bool link = S_ISLNK(st.st_mode);
  if (link && stat(path, &st) != 0)
    // A dangling link, a loop of links: the removal rule decides.
    return errno == ENOENT || errno == ELOOP || errno == ENOTDIR ? statusTextHeld : errno;
  if (!S_ISREG(st.st_mode)) return statusTextNotRegular;
  // Opened only where the name still reaches a regular file: a FIFO put there since the
  // look is never opened, so that no writer of it loses what it wrote.
  bool other = false;
  const int fd = openRegularFile(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, &st, &other);
  if (fd < 0 && !other) return errno == ENOENT ? statusTextHeld : errno;
  char text[statusTextBytes];
  long length = 0;
  int look = statusTextNotRegular;
  if (fd >= 0) look = fstat(fd, &st) != 0 ? errno : statusTextOf(fd, st, text, &length);
  // The file reached, which is the one under the name unless it was replaced since the
  // lstat.
  if (!link && look <= 0) {
    *found = lookedAt(st, fd >= 0 && onFuseMount(fd));
    found->length = length;
    std::memcpy(found->text, text, static_cast<size_t>(length));
  }
  if (fd >= 0) close(fd);
  return look;
}

int removeLookedAt(const char* path, const LookedAtFile& found) {
  if (!found.present) return removalDone;
  char aside[privateNameSize];
  const int moved = moveToPrivateName(path, aside);
  if (moved == ENOENT) return removalDone;
  if (moved != 0) return mountGoneError(moved) ? moved : removeRegularFile(path);
  LookedAtFile again;
  if (lookAtStatusName(aside, &again) != statusTextHeld || !sameLookedAtFile(found, again)) {
    putBackOrSay(aside, path);
    return removalLookAgain;
  }
  if (unlink(aside) == 0 || errno == ENOENT) return removalDone;
  // Not removed: back under its name, where it is said as an earlier status file left.
  const int error = errno;
  putBackOrSay(aside, path);
  return error;
}

int removeEarlierStatusFile(const char* path, int* look) {
  *look = statusTextHeld;
  if (controlNameReadByRun(path))
    return tableFileUnderControlName(path) ? removalTableFileKept : removalDone;
  int outcome = removalDone;
  for (int attempt = 0; attempt < removalAttempts; ++attempt) {
    *look = statusFileGivenUp(path);
    if (*look != 0) return removalDone;
    LookedAtFile found;
    *look = lookAtStatusName(path, &found);
    if (*look > 0) {
      noteStatusFileError(path, *look);
      // What the run cannot read may be a user's file (a table at mode 0200, another
      // user's file): the name is neither removed nor written for the rest of the run.
      if (*look == EACCES) giveUpStatusFile(path, *look);
      return removalDone;
    }
    // What the look does not read (no regular file) the removal rule leaves.
    if (*look == statusTextNotRegular) return removalNotRegular;
    if (*look != statusTextHeld) return removalDone;
    outcome = removeLookedAt(path, found);
    if (outcome != removalLookAgain) break;
  }
  // A name whose file changed at every look is left as it is now.
  if (outcome == removalLookAgain) outcome = EAGAIN;
  noteStatusFileError(path, outcome);
  return outcome;
}

void sayEarlierStatusFileLeft(const char* path, int outcome, bool unchecked) {
  char message[512];
  size_t used = appendText(message, sizeof message, 0, VerdictLeftHead);
  used = appendText(message, sizeof message, used, path);
  used = appendText(message, sizeof message, used,
                    unchecked ? UncheckedText : VerdictNotRemovedText);
  used = appendText(message, sizeof message, used, removalReasonText(outcome));
  used = appendText(message, sizeof message, used,
                    unchecked ? StartUncheckedTail : StartNotRemovedTail);
  writeAll(STDERR_FILENO, message, used);
}

void removeEarlierVerdict(const char* earlier, const char* verdict) {
  // A name the run reads is never looked into here; any other goes only when it holds
  // a status text.
  int look = statusTextHeld;
  const int outcome = removeEarlierStatusFile(earlier, &look);
  if (look == statusTextHeld && outcome == removalDone) return;
  char message[512];
  size_t used = appendText(message, sizeof message, 0, VerdictLeftHead);
  used = appendText(message, sizeof message, used, earlier);
  if (look > 0) {
    used = appendText(message, sizeof message, used, UncheckedText);
    used = appendText(message, sizeof message, used, removalReasonText(look));
    used = appendText(message, sizeof message, used, UncheckedTail);
  } else if (look == statusTextOther) {
    used = appendText(message, sizeof message, used, VerdictOtherText);
  } else if (outcome == removalTableFileKept) {
    used = appendText(message, sizeof message, used, VerdictTableText);
  } else {
    used = appendText(message, sizeof message, used, VerdictNotRemovedText);
    used = appendText(message, sizeof message, used, removalReasonText(outcome));
    used = appendText(message, sizeof message, used, VerdictNotRemovedTail);
  }
  used = appendText(message, sizeof message, used, verdict);
  used = appendText(message, sizeof message, used, "\"\n");
  // write, not stdio: a signal handler may be the caller.
  writeAll(STDERR_FILENO, message, used);
}

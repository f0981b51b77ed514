// The naming of a new file written whole: link of the unnamed file, rename without
// replacing of the private one, and their fallbacks.
#include "datafiles/whole_file_naming.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "datafiles/byte_range_copy.h"
#include "datafiles/whole_file_calls.h"
#include "datafiles/whole_file_temporary.h"

namespace {

// A refusal to give a file a name by a link or a rename without replacing that another
// way may still overcome: anything but a name taken (EEXIST). Besides no such call or
// flag (ENOSYS, EINVAL, EOPNOTSUPP), no hard links (EPERM, EMLINK), no /proc (ENOENT) or
// another file system (EXDEV), FUSE file systems over object stores answer a link with
// EIO; a directory that takes no new name at all (EACCES, EROFS, ENOSPC) refuses the
// creation of the name as well, which then says so.
bool namingRefused(int error) { return error != EEXIST; }

// Gives the complete unnamed file open as fd the name path, never over a file under it:
// by linkat of the descriptor (AT_EMPTY_PATH, which needs CAP_DAC_READ_SEARCH on older
// kernels: ENOENT, or EPERM), else of its path in /proc. Returns 0, or -1 with errno set
// (EEXIST: a file has the name).
int linkUnnamed(int fd, const char* path) {
  if (wholeFileLink(fd, "", AT_FDCWD, path, AT_EMPTY_PATH) == 0) return 0;
  if (errno != ENOENT && errno != EPERM) return -1;
  char proc[64];
  procPath(fd, proc, sizeof proc);
  if (proc[0] == '\0') {
    errno = ENOENT;
    return -1;
  }
  return wholeFileLink(AT_FDCWD, proc, AT_FDCWD, path, AT_SYMLINK_FOLLOW);
}

// Gives the complete private file from the name path, never over a file under it: by
// rename without replacing, or where the kernel (ENOSYS) or the file system (EINVAL) has
// no such rename, by a second name and the removal of the first. Returns 0, or -1 with
// errno set (EEXIST: a file has the name).
int renameNoReplace(const char* from, const char* path) {
  if (wholeFileRename(from, path, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  if (wholeFileLink(AT_FDCWD, from, AT_FDCWD, path, 0) != 0) return -1;
  // Where the private name cannot be removed, it stays beside the file (noted as left);
  // the file has its name.
  removeMadeName(from);
  return 0;
}

// The straight way at the commit, for a file system that names the complete new file
// neither way: the name is created exclusively (never over anything: EEXIST where a file
// took it), with mode 0666 as a plain open creates it, and the contents of reader are
// copied into it, flushed and closed; a failed close is a failed write (a file system
// that stores the file at its close). Where any step fails, the name is removed again
// after its close, while it still is the file made; where that cannot be done or not
// even told (a mount that lost its server fails the look and the removal too), or the
// step failed with an error that says the mount is gone (answerMayBeLost),
// notes->partUnderName is set: the name may hold a part of the contents, or all of them.
// Where the creation fails where it may have been carried out (answerMayBeLost),
// notes->answerLost is set: the name may hold something (an empty file, or what an
// earlier naming call put there); where the creation makes the name, it is cleared (no
// naming call before made it). Returns 0, or -1 with errno set.
int copyUnderName(int reader, const char* path, NamingNotes* notes) {
  struct stat gathered {};
  if (wholeFileStatus(reader, &gathered) != 0) return -1;
  const int fd = wholeFileCreate(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                                 newFileMode);
  if (fd < 0) {
    // A creation whose answer was lost may have made the name, empty; a look that finds
    // the name free may come from a cache.
    if (answerMayBeLost(errno)) notes->answerLost = true;
    return -1;
  }
  notes->answerLost = false;   // the name was free: no naming call before made it
  struct stat made {};
  const bool known = wholeFileStatus(fd, &made) == 0;
  CopyProgress copy;
  copyRange(ByteSource{reader, nullptr}, wholeFileWriteInPlace, fd, 0, gathered.st_size, &copy);
  int error = copy.error;
  if (error == 0 && wholeFileSync(fd, false) != 0) error = errno;
  if (wholeFileClose(fd) != 0 && error == 0) error = errno;
  // A name removed before its close could come back on a file system that stores the
  // file at its close: it goes only now. A file not known by its device and inode is
  // not removed: the name may lead to another's file by now. After an error that says
  // the mount is gone, a look that finds the name free may come from a cache: the name
  // may still hold what reached it.
  if (error != 0 && (!(known && removeNameOf(path, made.st_dev, made.st_ino, false)) ||
                     answerMayBeLost(error)))
    notes->partUnderName = true;
  errno = error;
  return error == 0 ? 0 : -1;
}

// The private file privateFile (closed by now, and open as reader too) opened again to be
// read, where it still is that file: a FUSE file system over an object store (rclone
// without its cache) reads no file through a descriptor that wrote it. Returns the new
// descriptor, or reader where it cannot be opened so; the caller closes a new one.
int openToRead(int reader, const char* privateFile) {
  struct stat gathered {};
  if (wholeFileStatus(reader, &gathered) != 0) return reader;
  const int fd =
      openSameFile(privateFile, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, gathered);
  return fd >= 0 ? fd : reader;
}

}  // namespace

void procPath(int fd, char* out, size_t size) {
  const int n = std::snprintf(out, size, "/proc/self/fd/%d", fd);
  if (n < 0 || static_cast<size_t>(n) >= size || faccessat(AT_FDCWD, out, F_OK,
                                                           AT_SYMLINK_NOFOLLOW) != 0)
    out[0] = '\0';
}

int createUnnamed(const char* path) {
  char* directory = directoryOf(path);
  if (directory == nullptr) return -1;
  const int fd = wholeFileCreate(directory, O_TMPFILE | O_RDWR | O_CLOEXEC, newFileMode);
  const int error = errno;
  std::free(directory);
  if (fd < 0) {
    errno = error;
    return -1;
  }
  char proc[64];
  procPath(fd, proc, sizeof proc);
  if (proc[0] == '\0') {
    wholeFileClose(fd);
    errno = ENOENT;
    return -1;
  }
  return fd;
}

int nameNewFile(int reader, bool unnamed, char** privateFile, const char* path,
                NamingNotes* notes, const ContentsAgain& again) {
  *notes = NamingNotes{};
  int named = unnamed ? linkUnnamed(reader, path) : renameNoReplace(*privateFile, path);
  if (named != 0 && answerMayBeLost(errno)) {
    // The call may have been carried out though its answer was lost: it was where the
    // name leads to the file (a private name left after a link goes then); no other
    // look tells, as it may come from a cache.
    if (nameLeadsTo(path, reader)) {
      named = 0;
      if (*privateFile != nullptr) removeMadeName(*privateFile);
    } else {
      notes->answerLost = true;
    }
  }
  if (named != 0 && namingRefused(errno)) {
    // A complete private copy stays meanwhile, so that a run killed during the copy
    // under the name leaves the contents complete; where no place takes it, the copy
    // goes on without (it is the only way left).
    if (unnamed && *privateFile == nullptr)
      keepCopyOfFile(reader, path, privateFile, &notes->keptRefusals, again);
    const int source = unnamed ? reader : openToRead(reader, *privateFile);
    named = copyUnderName(source, path, notes);
    if (source != reader) {
      const int error = errno;   // the copy's
      wholeFileClose(source);
      errno = error;
    }
    // The private file goes only once the copy under the name is complete.
    if (named == 0 && *privateFile != nullptr) removeMadeName(*privateFile);
  } else if (named == 0 && unnamed && *privateFile != nullptr) {
    removeMadeName(*privateFile);   // a copy kept during an earlier copy under the name
  }
  if (named != 0) return -1;
  std::free(*privateFile);
  *privateFile = nullptr;
  return 0;
}

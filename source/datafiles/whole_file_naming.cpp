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
#include "datafiles/whole_file.h"

namespace {

// A refusal to give a file a name by this way that another way may still overcome: no
// such call or flag (ENOSYS, EINVAL, EOPNOTSUPP), no hard links (EPERM, EMLINK), no
// /proc or the private file gone (ENOENT), another file system (EXDEV). A name taken
// (EEXIST) or a directory that takes no new name (EACCES, EROFS, ENOSPC) is not one.
bool namingRefused(int error) {
  return error == ENOSYS || error == EINVAL || error == EOPNOTSUPP || error == EPERM ||
         error == EMLINK || error == ENOENT || error == EXDEV;
}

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
  if (unlink(from) != 0) {
    // The private name stays beside the file; the file has its name.
  }
  return 0;
}

// Removes the file open as fd under path where the name still is that file. Keeps errno.
void removeCopy(int fd, const char* path) {
  struct stat opened {};
  if (fstat(fd, &opened) == 0) removeNameOf(path, opened.st_dev, opened.st_ino);
}

// The straight way at the commit, for a file system that names the complete new file
// neither way: the name is created exclusively (never over anything: EEXIST where a file
// took it), with mode 0666 as a plain open creates it, and the contents of reader are
// copied into it and flushed; a name the copy or flush fails on is removed again. A run
// killed during the copy leaves part of the contents under the name. Returns 0, or -1
// with errno set.
int copyUnderName(int reader, const char* path) {
  struct stat gathered {};
  if (fstat(reader, &gathered) != 0) return -1;
  const int fd = wholeFileCreate(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                                 newFileMode);
  if (fd < 0) return -1;
  CopyProgress copy;
  copyRange(ByteSource{reader, nullptr}, pwrite, fd, 0, gathered.st_size, &copy);
  int error = copy.error;
  if (error == 0) {
    if (wholeFileSync(fd, false) != 0) error = errno;
  }
  if (error != 0) removeCopy(fd, path);
  // Flushed: the contents are on the device whatever the close says.
  close(fd);
  errno = error;
  return error == 0 ? 0 : -1;
}

int linkFile(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) {
  return linkat(fromDirectory, from, toDirectory, to, flags);
}

}  // namespace

void removeNameOf(const char* path, dev_t device, ino_t inode) {
  const int error = errno;
  struct stat named {};
  if (lstat(path, &named) == 0 && S_ISREG(named.st_mode) && named.st_dev == device &&
      named.st_ino == inode)
    unlink(path);
  errno = error;
}

int (*wholeFileLink)(int fromDirectory, const char* from, int toDirectory, const char* to,
                     int flags) = linkFile;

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
    close(fd);
    errno = ENOENT;
    return -1;
  }
  return fd;
}

int nameNewFile(int reader, const char* privateFile, const char* path) {
  const int named = privateFile == nullptr ? linkUnnamed(reader, path)
                                           : renameNoReplace(privateFile, path);
  if (named == 0) return 0;
  if (!namingRefused(errno)) return -1;
  if (copyUnderName(reader, path) != 0) return -1;
  if (privateFile != nullptr) unlink(privateFile);
  return 0;
}

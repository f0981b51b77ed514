// The backup of a file written in place: its old contents read through a read-only
// descriptor of the same inode and stored in a private file.
#include "datafiles/whole_file_backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "datafiles/whole_file_temporary.h"

namespace {

// Opens the file that target has open, read-only, through /proc/self/fd: the kernel
// checks the permission to read it as for any open, and the descriptor reaches that very
// file whatever its name leads to now. Returns the descriptor, or -1 with errno set.
int openForReading(int target) {
  char name[64];
  std::snprintf(name, sizeof name, "/proc/self/fd/%d", target);
  const int reader = open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (reader < 0) return -1;
  struct stat opened {}, read {};
  if (fstat(target, &opened) != 0 || fstat(reader, &read) != 0 ||
      opened.st_dev != read.st_dev || opened.st_ino != read.st_ino) {
    close(reader);
    errno = ESTALE;
    return -1;
  }
  return reader;
}

}  // namespace

bool makeBackup(const char* path, int target, off_t oldSize, WholeFileBackup* backup) {
  *backup = WholeFileBackup{};
  const int reader = openForReading(target);
  if (reader < 0) return false;
  backup->fd =
      storePrivateCopy(path, backupSuffix, ByteSource{reader, nullptr}, oldSize, &backup->path);
  const int error = errno;
  close(reader);
  errno = error;
  return backup->fd >= 0;
}

void removeBackup(WholeFileBackup* backup) {
  if (backup->fd >= 0) close(backup->fd);
  if (backup->path != nullptr) unlink(backup->path);
  std::free(backup->path);
  *backup = WholeFileBackup{};
}

char* keepBackup(WholeFileBackup* backup) {
  if (backup->fd >= 0) close(backup->fd);
  char* path = backup->path;
  *backup = WholeFileBackup{};
  return path;
}

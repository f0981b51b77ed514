// The backup of a file written in place: its old contents read to their end through a
// descriptor of the same inode and stored in a private file flushed to its device.
#include "datafiles/whole_file_backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "common/regular_file_open.h"
#include "datafiles/whole_file_calls.h"

namespace {

// Opens the file that target has open, read-only: through /proc/self/fd, where the kernel
// checks the permission to read it as for any open and the descriptor reaches that very
// file whatever its name leads to now; where there is no /proc (a chroot, a minimal
// container), by its name, not blocking on a FIFO found there by now. Either is used
// only where it is the file target has open (*moved set otherwise, errno ESTALE). A look
// at either descriptor that fails keeps its own error (a mount that lost its server): it
// tells nothing of where the name leads. Returns the descriptor, or -1 with errno set.
int openForReading(const char* path, int target, bool* moved) {
  constexpr int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY;
  char name[PATH_MAX];
  int reader = -1;
  if (ownDescriptorPath(wholeFileOwnDescriptors, target, name, sizeof name))
    reader = wholeFileOpenForReading(name, flags);
  else
    errno = ENAMETOOLONG;
  if (reader < 0 && (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG))
    reader = wholeFileOpenForReading(path, flags | O_NONBLOCK);
  if (reader < 0) return -1;
  struct stat opened {}, read {};
  const bool looked = wholeFileStatus(target, &opened) == 0 && wholeFileStatus(reader, &read) == 0;
  if (looked && opened.st_dev == read.st_dev && opened.st_ino == read.st_ino) return reader;
  const int error = looked ? ESTALE : errno;
  wholeFileClose(reader);
  *moved = looked;
  errno = error;
  return -1;
}

}  // namespace

BackupResult makeBackup(const char* path, int target, bool readable, off_t shownSize,
                        WholeFileBackup* backup, PrivateCopyNotes* notes) {
  *backup = WholeFileBackup{};
  notes->refusals = PlaceRefusals{};
  notes->readFailed = false;
  notes->grew = false;
  bool moved = false;
  const int reader = readable ? target : openForReading(path, target, &moved);
  if (reader < 0) {
    notes->readFailed = true;
    return moved ? BackupResult::nameMoved : BackupResult::unreadable;
  }
  backup->fd = storeCopyToSourceEnd(path, backupSuffix, reader, shownSize, &backup->path, notes);
  const int error = errno;
  if (reader != target) wholeFileClose(reader);
  errno = error;
  backup->size = notes->stored;
  if (backup->fd >= 0) return BackupResult::made;
  if (notes->grew) return BackupResult::growing;
  return notes->readFailed ? BackupResult::unreadable : BackupResult::noPlace;
}

void removeBackup(WholeFileBackup* backup) {
  if (backup->fd >= 0) wholeFileClose(backup->fd);
  if (backup->path != nullptr) removeMadeName(backup->path);
  std::free(backup->path);
  *backup = WholeFileBackup{};
}

char* keepBackup(WholeFileBackup* backup) {
  if (backup->fd >= 0) wholeFileClose(backup->fd);
  char* path = backup->path;
  *backup = WholeFileBackup{};
  return path;
}

// The copy in place: flush the gathered new contents, reserve the growth, back up the
// old contents (the warning naming the backup once it has its room, before it is
// filled), write the new contents over the file, cut it to their size and flush it; on a
// failure write back the old contents the copy overwrote, and where even that fails keep
// both the backup and the new contents. Where the file is not touched (no room, no
// backup), the new contents are kept.
#include "datafiles/whole_file_copy.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/messages.h"
#include "datafiles/amat_messages.h"
#include "datafiles/whole_file.h"
#include "datafiles/whole_file_backup.h"
#include "datafiles/whole_file_temporary.h"

namespace {

int reserveRoom(int fd, int mode, off_t offset, off_t length) {
  return fallocate(fd, mode, offset, length);
}
ssize_t writeAt(int fd, const void* data, size_t size, off_t offset) {
  return pwrite(fd, data, size, offset);
}

// The reason a file goes in place, as the warning's first lines say it, the path whole:
// formatted into text of size bytes (none: only measured). Returns the length of the
// whole text.
int formatReason(const WholeFile& file, char* text, size_t size) {
  const char* error = std::strerror(file.refusal);
  switch (file.reason) {
    case WholeFileReason::symbolicLink:
      return std::snprintf(text, size, amatMsgPutInPlaceSymbolic, file.path);
    case WholeFileReason::otherNames:
      return std::snprintf(text, size, amatMsgPutInPlaceLinked, file.path);
    case WholeFileReason::foreignOwner:
      return std::snprintf(text, size, amatMsgPutInPlaceOwner, file.path, error);
    case WholeFileReason::attributes:
      return std::snprintf(text, size, amatMsgPutInPlaceAttributes, file.path, file.attributes);
    case WholeFileReason::directoryRefusal:
      if (file.refusal == ENAMETOOLONG)
        return std::snprintf(text, size, amatMsgPutInPlaceLongName, file.path, error);
      break;
    case WholeFileReason::none:
    case WholeFileReason::renameRefusal:
      break;
  }
  return std::snprintf(text, size, amatMsgPutInPlace, file.path, error);
}

// Says, before every copy in place, that file goes in place and why, and where the
// complete new contents (a temporary file) and the old ones (the backup, once its name
// is known and before it is filled) are meanwhile, each path whole however long: the
// text is sized from them. Where no memory is left for it, a short warning without the
// names is all.
void warnInPlace(const WholeFile& file, const char* backup) {
  const int reasonLength = formatReason(file, nullptr, 0);
  if (reasonLength < 0) return;
  size_t size = static_cast<size_t>(reasonLength) + 1;
  if (file.temporary != nullptr) size += sizeof amatMsgPutInPlaceKept + std::strlen(file.temporary);
  if (backup != nullptr) size += sizeof amatMsgPutInPlaceBackup + std::strlen(backup);
  char* text = static_cast<char*>(std::malloc(size));
  if (text == nullptr) {
    printMessage(messageWarning, amatMsgPutInPlaceNoMemory);
    return;
  }
  size_t used = static_cast<size_t>(formatReason(file, text, size));
  if (file.temporary != nullptr)
    used += static_cast<size_t>(
        std::snprintf(text + used, size - used, amatMsgPutInPlaceKept, file.temporary));
  if (backup != nullptr) std::snprintf(text + used, size - used, amatMsgPutInPlaceBackup, backup);
  printMessage(messageWarning, text);
  std::free(text);
}

// What the backup's notes tell warnWithBackup: the file written, and whether the warning
// has named a backup yet.
struct BackupWarning {
  const WholeFile* file = nullptr;
  bool warned = false;
};

// Says that the old contents of file are kept in backup instead of the backup the warning
// named, which could not be filled; the paths whole however long.
void warnBackupInstead(const WholeFile& file, const char* backup) {
  const size_t size = sizeof amatMsgPutBackupInstead + std::strlen(file.path) + std::strlen(backup);
  char* text = static_cast<char*>(std::malloc(size));
  if (text == nullptr) return;
  std::snprintf(text, size, amatMsgPutBackupInstead, file.path, backup);
  printMessage(messageWarning, text);
  std::free(text);
}

// Called by makeBackup with each backup once it has its room, before filling it: the
// warning names the first, so that a run killed meanwhile leaves no private file that
// nothing named; a later one (the first could not be filled) is named by a line of its
// own.
void warnWithBackup(const char* backup, void* context) {
  BackupWarning& warning = *static_cast<BackupWarning*>(context);
  if (warning.warned) {
    warnBackupInstead(*warning.file, backup);
    return;
  }
  warnInPlace(*warning.file, backup);
  warning.warned = true;
}

// Outcomes of reserveGrowth.
enum class Room {
  reserved,        // the growth is reserved, or there is none
  notReservable,   // the file system cannot reserve room (ext2)
  missing,         // the new contents do not fit (errno set)
};

// Reserves the room by which the file grows from oldSize to size bytes, within the
// file-size limit, by fallocate of the range beyond the old end only and keeping the
// size, so that it keeps its old contents. A range already allocated is never asked for
// again: xfs answers ENOSPC for one where less is free than its length, though writing
// over it needs nothing new. A block file system (ext4) keeps what a failed fallocate
// allocated past the end, so the file is then cut to its old size: that size is
// unchanged, so the cut frees only those blocks. Returns the outcome (errno set for
// Room::missing).
Room reserveGrowth(int to, off_t oldSize, off_t size) {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<rlim_t>(size) > limit.rlim_cur) {
    errno = EFBIG;
    return Room::missing;
  }
  if (size <= oldSize) return Room::reserved;
  int reserved = -1;
  do {
    reserved = wholeFileReserve(to, FALLOC_FL_KEEP_SIZE, oldSize, size - oldSize);
  } while (reserved != 0 && errno == EINTR);
  if (reserved == 0) return Room::reserved;
  if (errno == EOPNOTSUPP || errno == ENOSYS) return Room::notReservable;
  const int error = errno;
  if (ftruncate(to, oldSize) != 0) {
    // The blocks past the end stay allocated; the contents are as they were.
  }
  errno = error;
  return Room::missing;
}

// Closes fd and gives result, keeping errno.
WholeFileCommit closeWith(int fd, WholeFileCommit result) {
  const int error = errno;
  close(fd);
  errno = error;
  return result;
}

// After a failed copy, or where no backup could be made or the new contents do not fit:
// the temporary file stays where it holds the complete new contents (readable and
// writable by its owner), and is removed where it could not be read whole; new contents
// gathered in memory are kept in a private file of their own, flushed, where
// keepGathered says so (the file left incomplete or not written at all; where no place
// takes them, they are lost, and *refusals, where given, says why each place refused).
void keepNewContents(WholeFile* file, int from, bool complete, bool keepGathered,
                     PlaceRefusals* refusals = nullptr) {
  if (file->temporary != nullptr) {
    struct stat status {};
    if (!complete) {
      unlink(file->temporary);
      std::free(file->temporary);
      file->temporary = nullptr;
    } else if (fstat(from, &status) == 0 &&
               fchmod(from, (status.st_mode & 07777) | S_IRUSR | S_IWUSR) != 0) {
      // Not this process's file: it stays as it is.
    }
    return;
  }
  if (!keepGathered) return;
  const int error = errno;
  PrivateCopyNotes notes;
  notes.flush = true;
  const int kept =
      storePrivateCopy(file->path, temporarySuffix, ByteSource{-1, file->memory},
                       static_cast<off_t>(file->memorySize), &file->temporary, &notes);
  if (kept >= 0) {
    close(kept);
  } else if (refusals != nullptr) {
    *refusals = notes.refusals;
  }
  errno = error;
}

}  // namespace

int (*wholeFileReserve)(int fd, int mode, off_t offset, off_t length) = reserveRoom;
ssize_t (*wholeFileWriteInPlace)(int fd, const void* data, size_t size, off_t offset) = writeAt;

WholeFileCommit commitInPlace(WholeFile* file, int from) {
  const int to = file->targetFd;
  file->targetFd = -1;
  const ByteSource source{from, file->memory};
  struct stat status {};
  off_t size = static_cast<off_t>(file->memorySize);
  if (from >= 0) {
    if (fstat(from, &status) != 0) return closeWith(to, WholeFileCommit::copyUnchanged);
    size = status.st_size;
  }
  if (fstat(to, &status) != 0) return closeWith(to, WholeFileCommit::copyUnchanged);
  const off_t oldSize = status.st_size;

  // 1. The temporary file that holds the complete new contents reaches its device, which
  // the warning names as holding them, before a byte of the file is overwritten.
  if (from >= 0 && wholeFileSync(from, false) != 0) {
    keepNewContents(file, from, true, false);
    return closeWith(to, WholeFileCommit::flushFailed);
  }

  // 2. The room for the growth. Where the new contents do not fit, they are kept in a
  // file that the error names.
  const Room room = reserveGrowth(to, oldSize, size);
  if (room == Room::missing) {
    keepNewContents(file, from, true, true, &file->backupRefusals);
    return closeWith(to, WholeFileCommit::noRoom);
  }

  // 3. The backup of the old contents (an empty file needs none), named by the warning
  // once it has its room, before it is filled, and flushed to its device before the file
  // is touched. Without one the file is not touched, and the new contents are kept in a
  // private file.
  WholeFileBackup backup;
  if (oldSize > 0) {
    BackupWarning warning;
    warning.file = file;
    PrivateCopyNotes notes;
    notes.created = warnWithBackup;
    notes.context = &warning;
    const BackupResult made = makeBackup(file->path, to, oldSize, &backup, &notes);
    if (made != BackupResult::made) {
      const int error = errno;
      if (ftruncate(to, oldSize) != 0) {
        // The growth reserved stays allocated past the end; the contents are as they were.
      }
      close(to);
      file->backupRefusals = notes.refusals;
      keepNewContents(file, from, true, true);
      errno = error;
      return made == BackupResult::unreadable  ? WholeFileCommit::unreadable
             : made == BackupResult::nameMoved ? WholeFileCommit::nameMoved
                                               : WholeFileCommit::noBackup;
    }
  } else {
    warnInPlace(*file, nullptr);
  }

  // 4. The copy. Without reserved room only the part beyond the old end needs new
  // blocks: written first, it shows whether the new contents fit before any old byte is
  // overwritten. The file's data reach its device before the backup is removed.
  CopyProgress tail, head;
  off_t headEnd = size;
  if (room == Room::notReservable && size > oldSize) {
    copyRange(source, wholeFileWriteInPlace, to, oldSize, size, &tail);
    headEnd = oldSize;
  }
  if (tail.error == 0) copyRange(source, wholeFileWriteInPlace, to, 0, headEnd, &head);
  int error = tail.error != 0 ? tail.error : head.error;
  if (error == 0 && ftruncate(to, size) != 0) error = errno;
  if (error == 0) {
    if (wholeFileSync(to, false) != 0) error = errno;
    if (close(to) != 0 && error == 0) error = errno;
    if (error == 0) {
      removeBackup(&backup);
      return WholeFileCommit::committed;
    }
    // The new contents may not have reached the file's device, and the file can no
    // longer be written: both the new and the old contents are kept.
    keepNewContents(file, from, true, true);
    file->backup = keepBackup(&backup);
    errno = error;
    return WholeFileCommit::copyFailed;
  }

  // 5. The copy failed: the old contents are written back over what it changed (from the
  // start to the end of its last write; a failed write changes nothing), and the file is
  // cut to its old size (freeing what was written or reserved past it). Only those bytes
  // are written: holes beyond them, which the write back would have to fill, stay holes.
  bool restored = true;
  if (head.changed && backup.fd >= 0) {
    CopyProgress back;
    const off_t changedEnd = head.reached < oldSize ? head.reached : oldSize;
    copyRange(ByteSource{backup.fd, nullptr}, wholeFileWriteInPlace, to, 0, changedEnd, &back);
    restored = back.error == 0;
  }
  if (ftruncate(to, oldSize) != 0) restored = false;
  if (close(to) != 0 && (tail.changed || head.changed)) restored = false;
  const bool noRoom = !head.changed && tail.error != 0 && !tail.readFailed;
  keepNewContents(file, from, !tail.readFailed && !head.readFailed, !restored || noRoom,
                  noRoom ? &file->backupRefusals : nullptr);
  if (restored) {
    removeBackup(&backup);
    errno = error;
    // Where the growth written first did not fit, the new contents do not fit.
    return noRoom ? WholeFileCommit::noRoom : WholeFileCommit::copyUnchanged;
  }
  file->backup = keepBackup(&backup);
  errno = error;
  return WholeFileCommit::copyFailed;
}

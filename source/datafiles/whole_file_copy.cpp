// The copy in place: flush the gathered new contents, reserve the growth, back up the
// old contents (the warning naming the backup once it holds them), write the new
// contents over the file, cut it to their size, flush and close it; on a failure write
// back the old contents the copy overwrote, and where even that fails keep both the
// backup and the new contents. Wherever the copy does not commit, the complete new
// contents are kept in a file that the error names (or it says that no place took them).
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
#include "datafiles/whole_file_backup.h"
#include "datafiles/whole_file_calls.h"
#include "datafiles/whole_file_record.h"
#include "datafiles/whole_file_temporary.h"

namespace {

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
    case WholeFileReason::nameChanged:   // never copied in place (commitInPlaceUnderName)
      break;
  }
  return std::snprintf(text, size, amatMsgPutInPlace, file.path, error);
}

}  // namespace

void warnInPlace(const WholeFile& file, const char* backup) {
  const char* const backupLine =
      file.backupByPath ? amatMsgPutInPlaceBackupByPath : amatMsgPutInPlaceBackup;
  const int reasonLength = formatReason(file, nullptr, 0);
  if (reasonLength < 0) return;
  size_t size = static_cast<size_t>(reasonLength) + 1;
  if (file.temporary != nullptr) size += sizeof amatMsgPutInPlaceKept + std::strlen(file.temporary);
  if (backup != nullptr) size += std::strlen(backupLine) + 1 + std::strlen(backup);
  char* text = static_cast<char*>(std::malloc(size));
  if (text == nullptr) {
    printMessage(messageWarning, amatMsgPutInPlaceNoMemory);
    return;
  }
  size_t used = static_cast<size_t>(formatReason(file, text, size));
  if (file.temporary != nullptr)
    used += static_cast<size_t>(
        std::snprintf(text + used, size - used, amatMsgPutInPlaceKept, file.temporary));
  if (backup != nullptr) std::snprintf(text + used, size - used, backupLine, backup);
  printMessage(messageWarning, text);
  std::free(text);
}

namespace {
// Whether a failed write or reservation says that its place is full: no block or inode
// left, a quota reached, the file-size limit. Only then do the new contents not fit.
bool placeIsFull(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

// Whether the copy stopped at a write that failed with an error after which it may have
// been carried out (answerMayBeLost: a mount that lost its server, or its answer): that
// write may have changed its range.
bool writeAnswerLost(const CopyProgress& progress) {
  return progress.error != 0 && !progress.readFailed && answerMayBeLost(progress.error);
}

// Outcomes of reserveGrowth.
enum class Room {
  reserved,        // the growth is reserved, or there is none
  notReservable,   // the file system cannot reserve room (ext2)
  missing,         // the new contents do not fit (errno set)
  failed,          // the reservation failed otherwise (a failing device, a lost mount;
                   // errno set)
};

// Frees the room reserved past the end of the file `to`, which the copy does not write
// (or no longer), by a cut to its size, oldSize, which it keeps: only where the file
// still has that size (a file that another program changed meanwhile keeps what it
// holds), and never on a FUSE mount (numbered): there the look at the run's own
// descriptor may answer for another file under its path, and the cut would lengthen or
// shorten the file written. Where no cut is made or it fails, the room stays allocated
// past the end; the contents are as they were. Keeps errno.
void releaseGrowth(int to, off_t oldSize, bool numbered) {
  const int error = errno;
  struct stat status {};
  if (!numbered && wholeFileStatus(to, &status) == 0 && status.st_size == oldSize)
    wholeFileTruncate(to, oldSize);
  errno = error;
}

// Reserves the room by which the file grows from oldSize to size bytes, within the
// file-size limit, by fallocate of the range beyond the old end only and keeping the
// size, so that it keeps its old contents. A range already allocated is never asked for
// again: xfs answers ENOSPC for one where less is free than its length, though writing
// over it needs nothing new. A block file system (ext4) keeps what a failed fallocate
// allocated past the end, so that is freed again (releaseGrowth; not on a FUSE mount:
// numbered). Returns the outcome (errno set for Room::missing and Room::failed).
Room reserveGrowth(int to, off_t oldSize, off_t size, bool numbered) {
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
  releaseGrowth(to, oldSize, numbered);
  return placeIsFull(error) ? Room::missing : Room::failed;
}

// Closes fd, a file whose contents are as they were, and gives result, keeping errno.
WholeFileCommit closeWith(int fd, WholeFileCommit result) {
  const int error = errno;
  wholeFileClose(fd);
  errno = error;
  return result;
}

// Wherever the copy does not commit, the complete new contents (size bytes) stay where
// they were gathered: the temporary file (readable and writable by its owner), written
// whole and flushed before the copy began, so that it keeps them even where a read of it
// failed during the copy (a failed read says nothing of what the file holds); only one
// that is shorter by now (cut by another process) holds no complete contents and is
// removed. Contents gathered in memory get a private file of their own
// (keepCompleteContents; where no place takes it, file->keptRefusals says why each
// refused). Keeps errno.
void keepGatheredContents(WholeFile* file, int from, off_t size) {
  const int error = errno;
  struct stat status {};
  if (file->temporary != nullptr && wholeFileStatus(from, &status) == 0) {
    if (status.st_size < size) {
      removeMadeName(file->temporary);
      std::free(file->temporary);
      file->temporary = nullptr;
    } else if (wholeFileChangeMode(from, (status.st_mode & 07777) | S_IRUSR | S_IWUSR) != 0) {
      // Not this process's file: it stays as it is.
    }
  } else if (file->temporary == nullptr && file->memory != nullptr) {
    PlaceRefusals refusals;
    if (!keepCompleteContents(file->path, ByteSource{-1, file->memory},
                              static_cast<off_t>(file->memorySize), &file->temporary, &refusals))
      file->keptRefusals = refusals;
  }
  errno = error;
}

}  // namespace

WholeFileCommit prepareInPlace(WholeFile* file, int from, InPlaceCopy* copy) {
  *copy = InPlaceCopy{};
  const int to = file->targetFd;
  file->targetFd = -1;
  struct stat status {};
  off_t size = static_cast<off_t>(file->memorySize);
  // 1. The temporary file that holds the complete new contents reaches its device, which
  // the warning names as holding them, before a byte of the file is overwritten, and
  // before any failure names it as keeping them. Where it cannot, a flushed copy of it
  // keeps them (or the error says that no place took one).
  if (from >= 0 &&
      !flushPrivateFile(from, file->path, &file->temporary, &file->keptRefusals, file->again))
    return closeWith(to, WholeFileCommit::flushFailed);
  if (from >= 0) {
    if (wholeFileStatus(from, &status) != 0) return closeWith(to, WholeFileCommit::copyUnchanged);
    size = status.st_size;
  }
  if (wholeFileStatus(to, &status) != 0) {
    keepGatheredContents(file, from, size);
    return closeWith(to, WholeFileCommit::copyUnchanged);
  }
  // The size the file shows serves the reservation alone: on a FUSE mount the look may
  // answer for another file moved under its path. The old size that the copy, its write
  // back and its cut use is the one the backup's read finds.
  const off_t shownSize = status.st_size;
  const bool numbered = file->numberedByPath;

  // 2. The room for the growth. Where the new contents do not fit, or the reservation
  // fails otherwise, they are kept in a file that the error names.
  const Room room = reserveGrowth(to, shownSize, size, numbered);
  if (room == Room::missing || room == Room::failed) {
    keepGatheredContents(file, from, size);
    return closeWith(to, room == Room::missing ? WholeFileCommit::noRoom
                                               : WholeFileCommit::copyUnchanged);
  }

  // 3. The backup of the old contents (an empty file needs none; on a FUSE mount the
  // file is read whatever size it shows), filled, flushed to its device and stored
  // (closed) before the file is touched; only then may the warning name it, so that no
  // message names a file that never held them. Without one the file is not touched,
  // and the new contents are kept in a private file; so too where its reads went on far
  // past the size it showed (another program keeps writing it: a backup of it would
  // fill every place in turn, and no copy could hold its contents).
  WholeFileBackup backup;
  if (shownSize > 0 || numbered) {
    PrivateCopyNotes notes;
    const BackupResult made =
        makeBackup(file->path, to, file->targetReadable, shownSize, &backup, &notes);
    if (made != BackupResult::made) {
      const int error = errno;
      if (room == Room::reserved && size > shownSize) releaseGrowth(to, shownSize, numbered);
      wholeFileClose(to);
      file->backupRefusals = notes.refusals;
      keepGatheredContents(file, from, size);
      errno = error;
      return made == BackupResult::unreadable  ? WholeFileCommit::unreadable
             : made == BackupResult::nameMoved ? WholeFileCommit::nameMoved
             : made == BackupResult::growing   ? WholeFileCommit::oldContentsGrowing
                                               : WholeFileCommit::noBackup;
    }
    if (backup.size == 0) removeBackup(&backup);
  }
  const off_t oldSize = backup.size;
  file->backupByPath = backup.path != nullptr && numbered && !file->targetReadable;
  // Where the file held more or less than it showed, the growth reserved is not the
  // growth: the part beyond the old end is then written first.
  const bool reserved = room == Room::reserved && oldSize == shownSize;
  *copy = InPlaceCopy{to, from, size, oldSize, reserved, numbered, backup};
  return WholeFileCommit::committed;
}

void abandonInPlace(InPlaceCopy* copy) {
  const int error = errno;
  // Only the growth reserved past its old end goes (releaseGrowth).
  if (copy->size > copy->oldSize && copy->reserved)
    releaseGrowth(copy->to, copy->oldSize, copy->numberedByPath);
  wholeFileClose(copy->to);
  copy->to = -1;
  removeBackup(&copy->backup);
  errno = error;
}

WholeFileCommit copyInPlace(WholeFile* file, InPlaceCopy* copy, struct stat* written, bool* known,
                            int* writtenError) {
  const int to = copy->to;
  copy->to = -1;
  const int from = copy->from;
  const off_t size = copy->size;
  const off_t oldSize = copy->oldSize;
  const ByteSource source{from, file->memory};
  WholeFileBackup& backup = copy->backup;
  *known = false;
  *writtenError = 0;

  // 4. The copy. Without reserved room only the part beyond the old end needs new
  // blocks: written first, it shows whether the new contents fit before any old byte is
  // overwritten. The file's data reach its device, and are stored by its close; the
  // backup stays for the caller, who removes it only once the last look at the name
  // passed.
  CopyProgress tail, head;
  off_t headEnd = size;
  if (!copy->reserved && size > oldSize) {
    copyRange(source, wholeFileWriteInPlace, to, oldSize, size, &tail);
    headEnd = oldSize;
  }
  if (tail.error == 0) copyRange(source, wholeFileWriteInPlace, to, 0, headEnd, &head);
  int error = tail.error != 0 ? tail.error : head.error;
  if (error == 0 && wholeFileTruncate(to, size) != 0) {
    // A refused cut of a file that has the new size already (it did not shrink) changed
    // nothing: it holds the new contents, whole.
    error = errno;
    struct stat copied {};
    if (wholeFileStatus(to, &copied) == 0 && copied.st_size == size) error = 0;
  }
  if (error == 0) {
    if (wholeFileSync(to, false) != 0) error = errno;
    // What the file holds now, as the last look at its name is to find it: on a mount
    // that numbers a file by its path, its size and the time of this write.
    if (error == 0) {
      *known = wholeFileStatus(to, written) == 0;
      if (!*known) *writtenError = errno;
    }
    if (wholeFileClose(to) != 0 && error == 0) error = errno;
    // The backup stays for the last look at the name (the caller's).
    if (error == 0) return WholeFileCommit::committed;
    // The new contents may not have reached the file's device (or the store behind it,
    // which may still hold the old ones), and it can no longer be written: both the new
    // and the old contents are kept.
    keepGatheredContents(file, from, size);
    file->backup = keepBackup(&backup);
    errno = error;
    return WholeFileCommit::copyNotFlushed;
  }

  // 5. The copy failed: the old contents are written back over what it changed (from the
  // start to the end of its last write that succeeded; a write that failed with an error
  // after which it may have been carried out, a mount that lost its server or only its
  // answer, may have changed its range too, which the write back then covers), the file
  // is cut to its old size (freeing what was written or reserved past it), and a file
  // that changed is flushed to its device before its backup is removed: where that flush
  // fails, the old contents may not be stored and the backup stays. Only those bytes are
  // written: holes beyond them, which the write back would have to fill, stay holes.
  // Whether the file holds its old contents is judged from what the copy changed and
  // the size the file has: a file system that refuses the cut (a FUSE mount that writes
  // no file in place) leaves a file it never changed as it was. Where a write whose
  // answer was lost may have grown the file, only the cut undoes that: no look tells it,
  // as it may be answered from a cache. On a FUSE mount (numberedByPath) no look at its
  // size counts at all: one built on libfuse's path interface answers even the look
  // through the run's own descriptor for whatever file another program moved under its
  // path meanwhile, whose size would make a file that holds its old contents whole look
  // incomplete (and a full volume no longer say that the new contents do not fit), or
  // one the copy lengthened look restored. There the file holds its old contents by
  // what the run's own calls did: where the copy's writes may have grown it past its old
  // end (a write beyond it that changed the file or whose answer was lost, a write from
  // the start that reached or may have reached past it), only a cut that succeeded
  // undoes that; where they did not, the write back alone decides, and a file nothing
  // was written into keeps them.
  // Where nothing could be written back (the backup could not be read), the file is not
  // cut either: the cut would only lose more of the new contents, and leave a file of
  // the old size that holds none of the old ones.
  // What a file not written back whole holds is known (incomplete) only where every call
  // on it answered; else it may hold its old contents, the new ones or a part of them.
  const bool headLost = writeAnswerLost(head);
  const bool tailLost = writeAnswerLost(tail);
  const bool headChanged = head.changed || headLost;
  const bool changed = headChanged || tail.changed || tailLost;
  const bool grownUnseen = tailLost || (headLost && head.failedEnd > oldSize);
  const bool grown = grownUnseen || tail.changed || head.reached > oldSize;
  bool answered = !headLost && !tailLost;
  bool restored = true;
  bool writtenBack = true;
  if (headChanged && backup.fd >= 0) {
    CopyProgress back;
    const off_t headReached = headLost ? head.failedEnd : head.reached;
    const off_t changedEnd = headReached < oldSize ? headReached : oldSize;
    copyRange(ByteSource{backup.fd, nullptr}, wholeFileWriteInPlace, to, 0, changedEnd, &back);
    restored = back.error == 0;
    writtenBack = back.changed || changedEnd == 0;
    if (writeAnswerLost(back)) answered = false;
  }
  const bool cut = writtenBack && wholeFileTruncate(to, oldSize) == 0;
  struct stat now {};
  if (copy->numberedByPath) {
    if (grown && !cut) restored = false;
  } else if (grownUnseen ? !cut
                         : wholeFileStatus(to, &now) == 0 ? now.st_size != oldSize
                                                          : !cut && changed) {
    restored = false;
  }
  if (changed && wholeFileSync(to, false) != 0) {
    restored = false;
    answered = false;
  }
  if (wholeFileClose(to) != 0 && changed) {
    restored = false;
    answered = false;
  }
  // Where the growth written first did not fit (its place full), the new contents do
  // not fit.
  const bool noRoom = !headChanged && !tail.readFailed && placeIsFull(tail.error);
  keepGatheredContents(file, from, size);
  if (restored) {
    removeBackup(&backup);
    errno = error;
    return noRoom ? WholeFileCommit::noRoom : WholeFileCommit::copyUnchanged;
  }
  file->backup = keepBackup(&backup);
  file->copyUnknown = !answered;
  errno = error;
  return WholeFileCommit::copyFailed;
}

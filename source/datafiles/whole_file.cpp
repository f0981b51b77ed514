// Files written whole: the name opened as a plain open opens it, the way chosen from what
// that open found, the data gathered, and at the commit one switch over the way.
#include "datafiles/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "common/regular_file_open.h"
#include "datafiles/whole_file_attributes.h"
#include "datafiles/whole_file_calls.h"
#include "datafiles/whole_file_copy.h"
#include "datafiles/whole_file_look.h"
#include "datafiles/whole_file_naming.h"
#include "datafiles/whole_file_rename.h"
#include "datafiles/whole_file_temporary.h"

namespace {

constexpr int writeFlags = O_WRONLY | O_CLOEXEC | O_NOCTTY;
constexpr int readWriteFlags = O_RDWR | O_CLOEXEC | O_NOCTTY;
// Reaches a file without opening it for reading or writing (O_NONBLOCK: the open for
// writing that signals interrupt gives the descriptor back as it is).
constexpr int reachFlags = O_PATH | O_CLOEXEC | O_NONBLOCK;
constexpr int nameAttempts = 8;    // times a new file tries its name that a file took and
                                   // gave up again meanwhile

// Opens the file under path for writing as `> path` does, without cutting it and without
// creating it, and for reading too where it is a regular file that this run may read:
// a copy in place then reads its backup through the very descriptor it writes. A FUSE
// mount built on libfuse's path interface resolves every open by the path the file has
// then, so that an open for reading made later could reach another file moved there
// meanwhile; and a look at the file's size through the descriptor is answered by the
// path too, so the backup reads it to its end.
// The name is reached first with O_PATH, which reads and writes nothing and is no end of
// a pipe, and the descriptor's look tells what it reached; that very file is then opened
// through this process's descriptors. No open of the name itself can then serve a pipe
// that another program put under it after a look: a FIFO opened for reading and writing
// counts as its own writer and reader, so that the close of such an open would give the
// pipe's reader an end of stream and throw away what its writer wrote. A regular file is
// opened for reading and writing, or for writing alone where this run may not read it or
// the mount opens no file for both; anything else reached (a FIFO, a device) for writing
// alone, as a plain open opens it (a FIFO's open waits for its reader). Where this
// process cannot reach its descriptors (no /proc), the plain open for writing by the
// name. Returns the descriptor, or -1 with errno set; *straight tells that the open
// reached a device or a pipe itself and failed there: that stream's own failure.
int openWritingAndReading(const char* path, bool* straight) {
  *straight = false;
  const int reached = wholeFileOpenName(path, reachFlags, 0);
  if (reached < 0) return -1;
  struct stat status {};
  char own[PATH_MAX];
  int fd = -1;
  if (wholeFileStatus(reached, &status) == 0) {
    if (ownDescriptorPath(wholeFileOwnDescriptors, reached, own, sizeof own)) {
      if (S_ISREG(status.st_mode)) fd = wholeFileOpenName(own, readWriteFlags, 0);
      if (fd < 0) fd = wholeFileOpenName(own, writeFlags, 0);
    } else {
      errno = ENAMETOOLONG;
    }
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG))
      fd = wholeFileOpenName(path, writeFlags, 0);
    else if (fd < 0)
      *straight = !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
  }
  // The descriptor that only reached the file opened nothing: its close stores nothing.
  const int error = errno;
  wholeFileClose(reached);
  errno = error;
  return fd;
}

// Whether fd was opened for reading too (openWritingAndReading).
bool readsToo(int fd) {
  const int flags = wholeFileAccessMode(fd);
  return flags != -1 && (flags & O_ACCMODE) == O_RDWR;
}

// Opens path for writing as `> path` does, without cutting it and without creating it: the
// existing file (without O_CREAT, so that a system that keeps this process from creating
// files in another user's sticky directory, fs.protected_regular, still lets it write a
// file there that it may write), or through a dangling symbolic link the file the link
// names, created as a plain open creates it (*made: its path, the caller's to free; null
// otherwise; *madeFile: the open made a file). That path is resolved through this
// process's descriptor of the file made, as the kernel names it, since another program
// may have put something else under the name by then; where there is no /proc, through
// the name (a file under it by then is never taken for the one made: its removal looks
// at its identity). The open is one that the termination signal and the interrupt key
// reach while it waits for the reader of a FIFO. Returns the descriptor, or -1 with errno
// set; *absent tells that no file is under the name (ENOENT, the name not a link), and
// *straight that the open reached a device or a pipe and failed there (see
// openWritingAndReading). A made file whose path cannot be resolved (a failing device)
// could not be removed again, nor named by its own path: the open fails with the
// resolution's error, and the file is noted as left under the name that leads to it.
int openExistingName(const char* path, bool* absent, char** made, bool* madeFile,
                     bool* straight) {
  *absent = false;
  *made = nullptr;
  *madeFile = false;
  const int fd = openWritingAndReading(path, straight);
  if (fd >= 0 || errno != ENOENT) return fd;
  struct stat named {};
  if (wholeFileLookUp(path, &named) == 0 && S_ISLNK(named.st_mode)) {
    const int created = wholeFileOpenName(path, writeFlags | O_CREAT, newFileMode);
    if (created < 0) return created;
    *madeFile = true;
    char own[PATH_MAX];
    if (ownDescriptorPath(wholeFileOwnDescriptors, created, own, sizeof own))
      *made = wholeFileResolve(own, nullptr);
    if (*made == nullptr) *made = wholeFileResolve(path, nullptr);
    if (*made != nullptr) return created;
    const int error = errno != 0 ? errno : EIO;
    wholeFileClose(created);
    noteLeftFile(path, error);
    errno = error;
    return -1;
  }
  *absent = true;
  errno = ENOENT;
  return -1;
}

// Removes the file the open made through a dangling symbolic link (file->madeTarget)
// while it still is that file, a regular one, and empty: nothing was written into it,
// and the link is dangling again as before the run. Where it is no longer empty, its
// path stays in the record for the error to name; where it is no longer the file made,
// nothing of the run's is left there. Where not even a look at it is possible (a mount
// that lost its server), it may still be there: it is noted as left (noteLeftFile).
// Keeps errno.
void removeMadeTarget(WholeFile* file) {
  if (file->madeTarget == nullptr) return;
  const int error = errno;
  struct stat status {};
  const bool looked = wholeFileLookUp(file->madeTarget, &status) == 0;
  if (!looked && errno != ENOENT && errno != ENOTDIR) noteLeftFile(file->madeTarget, errno);
  const bool same = looked && S_ISREG(status.st_mode) && status.st_dev == file->device &&
                    status.st_ino == file->inode;
  if (same && status.st_size == 0) removeMadeName(file->madeTarget);
  if (!same || status.st_size == 0) {
    std::free(file->madeTarget);
    file->madeTarget = nullptr;
  }
  errno = error;
}

void release(WholeFile* file) {
  std::free(file->temporary);
  std::free(file->linkTarget);
  std::free(file->madeTarget);
  std::free(file->memory);
  std::free(file->backup);
  if (file->targetFd >= 0) wholeFileClose(file->targetFd);
  *file = WholeFile{};
}

// Releases the record after a failed open and gives WholeFileOpen::failed, keeping errno,
// madeThroughLink and answerLost: a file the open made (or an exclusive creation of the
// name whose answer was lost may have made) had no old contents, which the error then
// does not claim for it; and openedStraight: an open that failed on a device or a pipe
// is that stream's own failure.
WholeFileOpen failOpen(WholeFile* file) {
  const int error = errno;
  if (file->stream != nullptr) std::fclose(file->stream);
  file->stream = nullptr;
  if (file->temporary != nullptr) removeMadeName(file->temporary);
  removeMadeTarget(file);
  const bool made = file->madeThroughLink;
  const bool lost = file->answerLost;
  const bool straight = file->openedStraight;
  release(file);
  file->madeThroughLink = made;
  file->answerLost = lost;
  file->openedStraight = straight;
  errno = error;
  return WholeFileOpen::failed;
}

// Removes the file the open created, where the name still is that file (not replaced or
// turned into a link meanwhile). Returns false where the name may still lead to it (its
// removal or the look at it failed, or the look at the created file failed, so that the
// file under the name cannot be told from it and stays): it may hold a part of the new
// contents. So also after the write failed with an error that says the mount is gone
// (failure, answerMayBeLost): a look that finds the name free may come from a cache.
// Keeps errno.
bool removeCreated(const WholeFile& file, int failure) {
  const bool gone = file.createdKnown ? removeNameOf(file.path, file.device, file.inode, false)
                                      : nameIsFree(file.path);
  return gone && !answerMayBeLost(failure);
}

// A failure to create the temporary file that is the directory's refusal (its
// permissions, a read-only file system, a name too long for it), not a lack of room: the
// file may then still be written in place.
bool refusedCreation(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == ENAMETOOLONG;
}

// Why the existing regular file open under path (status) cannot be replaced by a new file
// without that showing, as far as the file alone tells (*reason): its name is a symbolic
// link that leads to it, it has other names; or the name no longer leads to it
// (nameChanged: another program put something else there, or took the name away, after
// the open; numbered: the file lies on a FUSE mount, where the look compares its size and
// time too). Returns false, errno set, where the look at the name fails: the name cannot
// be told to lead to the file, which is then not written.
bool fileAgainstRename(const char* path, const struct stat& status, bool numbered,
                       WholeFileReason* reason) {
  switch (whereNameLeads(path, openedFile(status, numbered))) {
    case NameLeads::itself:
      *reason = status.st_nlink != 1 ? WholeFileReason::otherNames : WholeFileReason::none;
      return true;
    case NameLeads::throughLink:
      *reason = WholeFileReason::symbolicLink;
      return true;
    case NameLeads::elsewhere:
      *reason = WholeFileReason::nameChanged;
      return true;
    case NameLeads::unknown:
      break;
  }
  return false;
}

// Makes the temporary file (temp) look as the old file (status, open as target) does,
// before any data reach it: its owner and group where they differ (*refusal: why that
// was refused) and its mode; it then stands in for the file where it carries the same
// extended attributes (a default ACL of the directory gives both the same ACL once both
// have the same mode; a security module, the same label), else differing says what
// differs and the temporary file is made private again (the run's own, owner-only), as
// a copy in place keeps it. Returns the reason against the rename, none where it stands
// in for the file.
WholeFileReason takeOver(int temp, int target, const struct stat& status, int* refusal,
                         char* differing, size_t size) {
  struct stat own {};
  if (wholeFileStatus(temp, &own) != 0 ||
      ((own.st_uid != status.st_uid || own.st_gid != status.st_gid) &&
       wholeFileChangeOwner(temp, status.st_uid, status.st_gid) != 0) ||
      wholeFileChangeMode(temp, status.st_mode & 07777) != 0) {
    *refusal = errno;
    return WholeFileReason::foreignOwner;
  }
  if (sameAttributes(temp, target, differing, size)) return WholeFileReason::none;
  if (wholeFileChangeMode(temp, S_IRUSR | S_IWUSR) != 0 ||
      ((own.st_uid != status.st_uid || own.st_gid != status.st_gid) &&
       wholeFileChangeOwner(temp, own.st_uid, own.st_gid) != 0)) {
    // It keeps the old file's owner and mode then: it shows no more than the file does.
  }
  return WholeFileReason::attributes;
}

// The way of an existing regular file (status) open as file->targetFd: the temporary
// file beside it, or memory where its directory refuses one, takes the data. Where the
// look at the name fails, the open fails with its error. Returns opened, failed or
// noTemporary with errno set.
WholeFileOpen openGathering(WholeFile* file, const struct stat& status, const char* mode) {
  file->numberedByPath = numberedByPath(file->targetFd);
  if (!fileAgainstRename(file->path, status, file->numberedByPath, &file->reason))
    return failOpen(file);
  const int temp = createPrivateFile(file->path, temporarySuffix, PrivatePlace::beside,
                                     &file->temporary);
  if (temp < 0) {
    const int error = errno;
    // No room for it (no block, no inode, a quota), every name taken, or another
    // failure: the write fails and the file stays as it was.
    if (!refusedCreation(error)) {
      failOpen(file);
      errno = error;
      return error == EEXIST ? WholeFileOpen::noTemporary : WholeFileOpen::failed;
    }
    // A directory that takes no new file: the data are gathered in memory.
    if (file->reason == WholeFileReason::none) {
      file->reason = WholeFileReason::directoryRefusal;
      file->refusal = error;
    }
    file->way = WholeFileWay::inPlace;
    file->stream = open_memstream(&file->memory, &file->memorySize);
    return file->stream != nullptr ? WholeFileOpen::opened : failOpen(file);
  }
  if (file->reason == WholeFileReason::none)
    file->reason = takeOver(temp, file->targetFd, status, &file->refusal, file->attributes,
                            sizeof file->attributes);
  // The temporary file of a copy in place stays private (owner-only, the run's own).
  file->way = file->reason == WholeFileReason::none ? WholeFileWay::renamed : WholeFileWay::inPlace;
  file->stream = wholeFileStream(temp, mode);
  file->streamFd = temp;
  if (file->stream == nullptr) {
    const int error = errno;
    wholeFileClose(temp);
    errno = error;
    return failOpen(file);
  }
  return WholeFileOpen::opened;
}

// The way of the file open as fd under file->path, which existed (or a plain open
// created through a dangling link): straight into a device or pipe, else as
// openGathering chooses. Returns as wholeFileOpen does; fd is closed or kept in the
// record.
WholeFileOpen openExisting(WholeFile* file, int fd, const char* mode) {
  struct stat status {};
  // Whatever the name showed before its open, the descriptor tells what it reached.
  file->openedStraight = false;
  if (wholeFileStatus(fd, &status) != 0) {
    const int error = errno;
    // A file the open made through a dangling link is known by its resolved path then,
    // so that the failure removes it again (failOpen): it was not there before the run.
    // Where that look fails too, the file cannot be told from another: it is noted as
    // left, not removed.
    if (file->madeTarget != nullptr) {
      if (wholeFileLookUp(file->madeTarget, &status) == 0) {
        file->device = status.st_dev;
        file->inode = status.st_ino;
      } else {
        if (errno != ENOENT && errno != ENOTDIR) noteLeftFile(file->madeTarget, errno);
        std::free(file->madeTarget);
        file->madeTarget = nullptr;
      }
    }
    wholeFileClose(fd);
    errno = error;
    return failOpen(file);
  }
  file->device = status.st_dev;
  file->inode = status.st_ino;
  if (S_ISREG(status.st_mode)) {
    file->targetFd = fd;
    const WholeFileOpen opened = openGathering(file, status, mode);
    file->targetReadable = file->numberedByPath && readsToo(fd);
    return opened;
  }
  file->way = WholeFileWay::straight;
  file->openedStraight = true;
  file->stream = wholeFileStream(fd, mode);
  file->streamFd = fd;
  file->intoName = file->stream != nullptr;
  if (file->stream != nullptr) return WholeFileOpen::opened;
  const int error = errno;
  wholeFileClose(fd);
  errno = error;
  return failOpen(file);
}

// The way of a new file (no file under the name): without a name, else under a private
// name beside it, each made as the open would make the name; where the directory allows
// neither (no O_TMPFILE or no /proc, and no private file made beside the name), created
// under its name exclusively (mode 0666, as a plain open creates it) and written
// straight. Where a file appears under the name before that creation (EEXIST), it is
// opened as a plain open opens it (without O_CREAT: see openExistingName) and written as
// an existing file. Returns as wholeFileOpen does.
WholeFileOpen openNew(WholeFile* file, const char* mode) {
  const char* name = std::strrchr(file->path, '/');
  const bool named = (name != nullptr ? name[1] : file->path[0]) != '\0';
  int fd = named ? createUnnamed(file->path) : -1;
  if (fd >= 0) {
    file->way = WholeFileWay::unnamed;
  } else {
    fd = named ? createPrivateFile(file->path, temporarySuffix, PrivatePlace::beside,
                                   &file->temporary, newFileMode)
               : -1;
    if (fd >= 0) file->way = WholeFileWay::privateName;
  }
  if (fd < 0) {
    fd = wholeFileOpenName(file->path, writeFlags | O_CREAT | O_EXCL, newFileMode);
    // A creation whose answer was lost may have made the name: it may be left, empty,
    // and a file under it is no old contents of it (answerLost).
    if (fd < 0) noteIfMaybeMade(file->path, errno);
    if (fd < 0 && answerMayBeLost(errno)) file->answerLost = true;
    if (fd < 0 && errno == EEXIST) {
      bool absent = false;
      fd = openExistingName(file->path, &absent, &file->madeTarget, &file->madeThroughLink,
                            &file->openedStraight);
      return fd >= 0 ? openExisting(file, fd, mode) : failOpen(file);
    }
    if (fd < 0) return failOpen(file);
    file->way = WholeFileWay::created;
    struct stat status {};
    if (wholeFileStatus(fd, &status) == 0) {
      file->device = status.st_dev;
      file->inode = status.st_ino;
      file->createdKnown = true;
    }
  }
  file->stream = wholeFileStream(fd, mode);
  file->streamFd = fd;
  if (file->stream != nullptr) return WholeFileOpen::opened;
  const int error = errno;
  wholeFileClose(fd);
  if (file->way == WholeFileWay::created) removeCreated(*file, error);
  errno = error;
  return failOpen(file);
}

constexpr int readFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// A read-only descriptor of the file that gathered the new contents (written: its status,
// null where it could not be had), opened while the writing one is still open: an unnamed
// file through this process's descriptors (it has no other name), a private file whose
// mode refuses its owner reading by its path (a privileged run may still read it), each
// used only where it is that file. The descriptor that wrote them is then the only one
// that writes, and its close, checked, is where a file system that stores a file at its
// close says whether it took them; the close of a read-only descriptor stores nothing.
// Where no such open is possible (no /proc, a mode that refuses reading), a second
// descriptor of the writing one (*duplicate set: its close is then the file's last).
// Returns it, or -1 with errno set.
int openReader(const WholeFile& file, const struct stat* written, bool* duplicate) {
  *duplicate = false;
  if (written != nullptr) {
    char own[PATH_MAX];
    const char* path = file.temporary;
    int flags = readFlags;
    if (path != nullptr)
      flags |= O_NOFOLLOW;
    else if (ownDescriptorPath(wholeFileOwnDescriptors, file.streamFd, own, sizeof own))
      path = own;
    const int fd = path != nullptr ? openSameFile(path, flags, *written) : -1;
    if (fd >= 0) return fd;
  }
  *duplicate = true;
  return wholeFileDuplicate(file.streamFd);
}

// The private file that gathered the new contents (file->temporary, written: its status
// before the close) opened again by its path once the writing descriptor is closed, used
// only where it is that file. A FUSE mount of an object store without a write cache
// holds a read-only open of a file that is still open for writing for seconds and then
// refuses it; after the close it answers at once. Where the open fails, the private file
// goes while its name still leads to it (a name that leads to another file by now is not
// the run's; one that cannot be looked at is noted as left) and the record no longer
// names it. Returns the descriptor, or -1 with errno set.
int reopenClosed(WholeFile* file, const struct stat& written) {
  const int fd = openSameFile(file->temporary, readFlags | O_NOFOLLOW, written);
  if (fd >= 0) return fd;
  const int error = errno;
  // Written whole and closed, it may hold the new contents where it cannot go.
  removeNameOf(file->temporary, written.st_dev, written.st_ino, true, LeftKind::mayHoldNew);
  std::free(file->temporary);
  file->temporary = nullptr;
  errno = error;
  return -1;
}

// Closes the stream, keeping for a temporary or unnamed file a descriptor of its own in
// *reader (read back by a copy in place, flushed or linked): a private file that its
// owner may read is opened again by its path after the checked close (reopenClosed), any
// other before the close (openReader; *lastClose set where it is a second descriptor of
// the writing one, whose close is then the file's last and is checked as the store).
// Returns committed, or writeFailed where the data did not all reach it or it cannot be
// read back, with *error set.
WholeFileCommit closeStream(WholeFile* file, int* reader, int* error, bool* lastClose) {
  errno = 0;
  *lastClose = false;
  WholeFileCommit result = WholeFileCommit::committed;
  if (std::fflush(file->stream) != 0 || std::ferror(file->stream) != 0)
    result = WholeFileCommit::writeFailed;
  *error = errno;
  *reader = -1;
  const bool gathered = file->temporary != nullptr || file->way == WholeFileWay::unnamed;
  struct stat written {};
  const bool known = result == WholeFileCommit::committed && gathered &&
                     wholeFileStatus(file->streamFd, &written) == 0;
  const bool afterClose = known && file->temporary != nullptr && (written.st_mode & S_IRUSR) != 0;
  if (result == WholeFileCommit::committed && gathered && !afterClose) {
    *reader = openReader(*file, known ? &written : nullptr, lastClose);
    if (*reader < 0) {
      result = WholeFileCommit::writeFailed;
      *error = errno;
    }
  }
  if (std::fclose(file->stream) != 0 && result == WholeFileCommit::committed) {
    result = WholeFileCommit::writeFailed;
    *error = errno;
  }
  file->stream = nullptr;
  file->streamFd = -1;
  if (result == WholeFileCommit::committed && afterClose) {
    *reader = reopenClosed(file, written);
    if (*reader < 0) {
      result = WholeFileCommit::writeFailed;
      *error = errno;
    }
  }
  return result;
}

// Flushes the complete new contents (open as reader) to the disk before they take a
// name, so that after a power loss the name leads to them whole and not to blocks never
// written. Where the flush of a private file fails, only a flushed copy of it is named as
// keeping them (flushPrivateFile); an unnamed file's copy is wholeFileCommit's. Returns
// committed, or flushFailed with errno set.
WholeFileCommit flushContents(WholeFile* file, int reader) {
  const bool flushed =
      file->temporary != nullptr
          ? flushPrivateFile(reader, file->path, &file->temporary, &file->keptRefusals,
                             file->again)
          : wholeFileSync(reader, false) == 0;
  return flushed ? WholeFileCommit::committed : WholeFileCommit::flushFailed;
}

WholeFileCommit commitToExisting(WholeFile* file, int reader, bool* again);
WholeFileCommit commitInPlaceUnderName(WholeFile* file, int reader);

// Whether the private file lies beside the name path, in its directory (not in $TMPDIR
// or /tmp): both paths name the directory alike, as the private file's is made of the
// name's.
bool besideName(const char* file, const char* path) {
  const char* const fileSlash = std::strrchr(file, '/');
  const char* const pathSlash = std::strrchr(path, '/');
  const size_t fileLength = fileSlash != nullptr ? static_cast<size_t>(fileSlash - file) : 0;
  const size_t pathLength = pathSlash != nullptr ? static_cast<size_t>(pathSlash - path) : 0;
  return fileLength == pathLength && std::strncmp(file, path, fileLength) == 0;
}

// The error with which a call on the name's mount said that the mount is gone
// (answerMayBeLost): the write's last error, or a naming call's (answerLost), or one
// that refused a private file beside the name; 0 where none did.
int goneMountErrorOf(const WholeFile& file, int error) {
  if (answerMayBeLost(error)) return error;
  for (const PlaceRefusals* refusals : {&file.keptRefusals, &file.backupRefusals})
    for (int k = 0; k < refusals->count; k++)
      if (refusals->place[k] == PrivatePlace::beside && answerMayBeLost(refusals->error[k]))
        return refusals->error[k];
  return file.answerLost ? EIO : 0;
}

// A call of the write failed with error, one that says the name's mount is gone
// (answerMayBeLost; also a naming call that may have been carried out: file->answerLost).
// No look there tells where the new contents are (it may be answered from a cache), and
// a private file there may be lost with its server, flushed or not. So a copy written
// again from what the run holds (file->again) is kept from $TMPDIR on (then /tmp; beside
// the name is listed with error), and the private file of the new contents on that mount
// (file->temporary: for a private name the file that may be under the name by now; for
// an unnamed file the private copy kept during the copy under the name) goes once that
// copy is kept; where it cannot go, or no copy is kept, it is noted as one that may hold
// them, never named as keeping them. Without a way to write them again, they are copied
// from reader. keptRefusals says why each place refused. Keeps errno.
void keepOffGoneMount(WholeFile* file, int reader, int error) {
  const int saved = errno;
  char* const own = file->temporary;
  file->temporary = nullptr;
  if (file->again.write != nullptr)
    keepWrittenAgainAfter(file->path, error, file->again, &file->temporary, &file->keptRefusals);
  else
    keepCopyOfFile(reader, file->path, &file->temporary, &file->keptRefusals);
  if (own != nullptr) {
    if (file->temporary != nullptr)
      removeMadeName(own, LeftKind::mayHoldNew);
    else
      noteLeftFile(own, error, LeftKind::mayHoldNew);
    std::free(own);
  }
  errno = saved;
}

// The file to be replaced (file.device, file.inode), opened again for writing by its name
// as the open opened it, where the name still leads to it. Returns the descriptor, or -1
// with errno set.
int reopenTarget(const WholeFile& file) {
  bool straight = false;
  const int fd = openWritingAndReading(file.path, &straight);
  if (fd < 0) return -1;
  struct stat status {};
  if (wholeFileStatus(fd, &status) == 0 && S_ISREG(status.st_mode) &&
      status.st_dev == file.device && status.st_ino == file.inode)
    return fd;
  wholeFileClose(fd);
  errno = ESTALE;
  return -1;
}

// The rename of the complete temporary file over the name, once flushed, where the name
// still leads to the file opened; where another file took its place, that one is written
// by its own way. Where the rename is refused, the data go into the file itself; where
// it fails otherwise, the temporary file keeps them; where it cannot be flushed, a
// flushed copy of it does (flushContents). Returns as wholeFileCommit does, errno set.
WholeFileCommit commitRename(WholeFile* file, int reader) {
  const WholeFileCommit flushed = flushContents(file, reader);
  if (flushed != WholeFileCommit::committed) return flushed;
  if (!nameStillOpened(*file)) {
    bool again = false;
    const WholeFileCommit result = commitToExisting(file, reader, &again);
    if (!again) return result;
  }
  // The run's own descriptor of the file goes before the rename over it: a FUSE file
  // system that hides an open file renamed over (renaming it aside first) would make the
  // rename two calls on its server, and a server lost between them would leave nothing
  // under the name. The descriptor wrote nothing: its close stores nothing.
  if (file->targetFd >= 0) {
    wholeFileClose(file->targetFd);
    file->targetFd = -1;
  }
  switch (renameOver(file)) {
    case RenameOutcome::renamed:
      return WholeFileCommit::committed;
    case RenameOutcome::isDirectory:
      return WholeFileCommit::nameIsDirectory;
    case RenameOutcome::failed:
      // Where its answer may have been lost, the rename was carried out where the name
      // leads to the new file; any other look may come from a cache: the name may hold
      // either contents (or none, where another holder of the old file made the file
      // system hide it first).
      if (answerMayBeLost(errno)) {
        if (nameLeadsTo(file->path, reader)) {
          std::free(file->temporary);
          file->temporary = nullptr;
          flushDirectoryOf(file->path);
          return WholeFileCommit::committed;
        }
        file->answerLost = true;
      }
      return WholeFileCommit::renameFailed;
    case RenameOutcome::refused:
      break;
  }
  // Refused: the data go into the file itself, opened again where the name still leads
  // to it; else into whatever is under the name by now, by its own way.
  file->targetFd = reopenTarget(*file);
  file->targetReadable = file->targetFd >= 0 && file->numberedByPath && readsToo(file->targetFd);
  if (file->targetFd < 0) {
    bool again = false;
    return commitToExisting(file, reader, &again);
  }
  return commitInPlaceUnderName(file, reader);
}

// Writes the data gathered in the file open as reader, from its start, into stream.
// Returns true, or false with errno set.
bool pourInto(int reader, std::FILE* stream) {
  char buffer[16384];
  for (off_t offset = 0;;) {
    const ssize_t n = wholeFileRead(reader, buffer, sizeof buffer, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (std::fwrite(buffer, 1, static_cast<size_t>(n), stream) != static_cast<size_t>(n))
      return false;
    offset += n;
  }
}

WholeFileCommit commitWay(WholeFile* file, int reader);
bool keepsNewContents(WholeFileCommit result);

// A file appeared under the name of the new file before it could take it, or took the
// place of the file to be replaced or written in place: the name is opened as a plain
// open opens it and written as that file, the data gathered so far (open as reader)
// poured into the way it takes, never a new file's again. The private file of the new
// contents stays until that way committed; where the way fails, it keeps them (unless a
// private file of that way does) and the failure is nameFailed, with the system's
// reason. A file the open made through a dangling link goes again while it is still
// empty. Returns as wholeFileCommit does, errno set; where the name cannot be opened,
// nameIsDirectory or nameFailed, the private file kept; where no file is under the name
// by now (*again), nameFailed; where the name was opened again nameAttempts times
// already (another program keeps putting files under it), nameFailed with EEXIST.
WholeFileCommit commitToExisting(WholeFile* file, int reader, bool* again) {
  *again = false;
  if (file->opensAgain >= nameAttempts) {
    errno = EEXIST;
    return WholeFileCommit::nameFailed;
  }
  file->opensAgain++;
  bool absent = false;
  char* made = nullptr;
  bool madeFile = false;
  bool straight = false;
  const int fd = openExistingName(file->path, &absent, &made, &madeFile, &straight);
  if (fd < 0) {
    *again = absent;
    return errno == EISDIR ? WholeFileCommit::nameIsDirectory : WholeFileCommit::nameFailed;
  }
  if (file->targetFd >= 0) {
    wholeFileClose(file->targetFd);
    file->targetFd = -1;
  }
  char* const own = file->temporary;   // the private file of the new contents, if any
  const char* const path = file->path;
  file->temporary = nullptr;
  removeMadeTarget(file);
  std::free(file->madeTarget);
  file->madeThroughLink = madeFile;
  file->madeTarget = made;
  WholeFileCommit result = WholeFileCommit::writeFailed;
  int error = 0;
  // What the commit noted so far, which the open of the file under the name releases
  // where it fails (its look at the name on a mount that lost its server, say): the way
  // to write the new contents again, so that a copy of them is kept off that mount, the
  // places that refused them already, and what the name may hold.
  const ContentsAgain writeAgain = file->again;
  const PlaceRefusals kept = file->keptRefusals;
  const PlaceRefusals backups = file->backupRefusals;
  const int opens = file->opensAgain;
  const bool answerLost = file->answerLost;
  const bool partUnderName = file->partUnderName;
  if (openExisting(file, fd, "w") != WholeFileOpen::opened) {
    error = errno;
    file->path = path;
    file->again = writeAgain;
    file->keptRefusals = kept;
    file->backupRefusals = backups;
    file->opensAgain = opens;
    file->answerLost = file->answerLost || answerLost;
    file->partUnderName = partUnderName;
  } else {
    const bool poured = pourInto(reader, file->stream);
    error = errno;
    int gathered = -1;
    int closing = 0;
    bool lastClose = false;
    result = closeStream(file, &gathered, &closing, &lastClose);
    // The pour's own failure (a file-size limit, a reader gone) is the reason; the close
    // of a stream already in error says nothing more.
    if (!poured)
      result = WholeFileCommit::writeFailed;
    else
      error = closing;
    if (result == WholeFileCommit::committed) {
      result = commitWay(file, gathered);
      error = errno;
    }
    // The last close of the file that took the name stores it on some mounts: where
    // it fails, the name may hold either contents or a part of the new ones, and the
    // first private file keeps them (without one, wholeFileCommit's copy).
    if (gathered >= 0 && wholeFileClose(gathered) != 0 && lastClose &&
        result == WholeFileCommit::committed && file->way == WholeFileWay::renamed) {
      result = WholeFileCommit::copyNotFlushed;
      error = errno;
    }
  }
  if (result == WholeFileCommit::committed) {
    if (own != nullptr) removeMadeName(own);
    std::free(own);
  } else {
    // The first private file (complete and flushed) keeps the new contents; the way's
    // own, if any, goes. Without one (an unnamed file), the way's keeps them, or
    // wholeFileCommit copies them.
    if (own != nullptr) {
      if (file->temporary != nullptr) removeMadeName(file->temporary);
      std::free(file->temporary);
      file->temporary = own;
    } else if (!keepsNewContents(result) && file->temporary != nullptr) {
      removeMadeName(file->temporary);
      std::free(file->temporary);
      file->temporary = nullptr;
    }
    if (!keepsNewContents(result)) result = WholeFileCommit::nameFailed;
  }
  errno = error != 0 ? error : EIO;
  if (result == WholeFileCommit::committed) errno = 0;
  return result;
}

// Gives the complete new file, once flushed, its name, never over a file under it (see
// nameNewFile); where a file appeared there meanwhile, writes that one instead. Returns
// as wholeFileCommit does, errno set.
WholeFileCommit commitNew(WholeFile* file, int reader) {
  const WholeFileCommit flushed = flushContents(file, reader);
  if (flushed != WholeFileCommit::committed) return flushed;
  for (int attempt = 0; attempt < nameAttempts; attempt++) {
    NamingNotes notes;
    if (nameNewFile(reader, file->way == WholeFileWay::unnamed, &file->temporary, file->path,
                    &notes, file->again) == 0) {
      flushDirectoryOf(file->path);
      return WholeFileCommit::committed;
    }
    // The places that refused the private copy of an unnamed file are said where it is
    // kept elsewhere, or not at all (and are not tried again).
    file->partUnderName = notes.partUnderName;
    file->answerLost = notes.answerLost;
    if (notes.keptRefusals.count > 0) file->keptRefusals = notes.keptRefusals;
    if (errno != EEXIST) return WholeFileCommit::nameFailed;
    bool again = false;
    const WholeFileCommit result = commitToExisting(file, reader, &again);
    if (!again) return result;
  }
  errno = EEXIST;
  return WholeFileCommit::nameFailed;
}

// The outcomes after which the complete new contents stay in a private file that the
// caller names.
bool keepsNewContents(WholeFileCommit result) {
  switch (result) {
    case WholeFileCommit::flushFailed:
    case WholeFileCommit::nameFailed:
    case WholeFileCommit::nameIsDirectory:
    case WholeFileCommit::copyFailed:
    case WholeFileCommit::copyUnchanged:
    case WholeFileCommit::copyNotFlushed:
    case WholeFileCommit::noBackup:
    case WholeFileCommit::unreadable:
    case WholeFileCommit::nameMoved:
    case WholeFileCommit::oldContentsGrowing:
    case WholeFileCommit::nameChangedInPlace:
    case WholeFileCommit::noRoom:
    case WholeFileCommit::renameFailed:
      return true;
    case WholeFileCommit::committed:
    case WholeFileCommit::writeFailed:
      return false;
  }
  return false;
}

// Contents gathered in memory (the name's directory took no private file) put in a
// flushed private copy (storePrivateCopy: beside the name, in $TMPDIR or in /tmp), which
// then stands for them as the private file that gathered them would: file->temporary
// names it, *reader reads it (the caller's to close), the memory is released. Returns
// false where no place took it (file->keptRefusals then says why each refused), errno
// set.
bool memoryIntoPrivateFile(WholeFile* file, int* reader) {
  PrivateCopyNotes notes;
  char* copy = nullptr;
  *reader = storePrivateCopy(file->path, temporarySuffix, ByteSource{-1, file->memory},
                             static_cast<off_t>(file->memorySize), &copy, &notes);
  if (*reader < 0) {
    file->keptRefusals = notes.refusals;
    return false;
  }
  file->temporary = copy;
  std::free(file->memory);
  file->memory = nullptr;
  file->memorySize = 0;
  return true;
}

// Where the name leads now for the file written in place, open as fd (status: its look
// after the copy, null before it): the file opened, known by its device and inode and on
// a FUSE mount by its size and time as well (before the copy as its descriptor shows them
// now; after it as the copy left them). Where fd cannot be looked at on such a mount,
// nowhere known (errno set).
NameLeads nameLeadsNow(const WholeFile& file, int fd, const struct stat* status) {
  struct stat now {};
  if (status == nullptr && file.numberedByPath) {
    if (wholeFileStatus(fd, &now) != 0) return NameLeads::unknown;
    status = &now;
  }
  OpenedFile opened;
  opened.device = file.device;
  opened.inode = file.inode;
  if (status != nullptr) opened = openedFile(*status, file.numberedByPath);
  return whereNameLeads(file.path, opened);
}

// The look once more after the copy in place (written: the file's look after it, null
// where that failed with writtenError). Where the name still leads to the file written as
// the look before the copy found it, the write is complete: committed. On a FUSE mount no
// look at attributes shows that (a mount built on libfuse's path interface answers the
// descriptor's look by the path, as it answers the name's: a file moved onto that path
// is seen by both), so there the file the name leads to is also read back and compared
// with the new contents, byte for byte: only where it holds exactly them is the write
// complete, and a symbolic link's target is named as holding them only where its read
// shows them too. Otherwise (another
// program put a file, a directory or a link under the name during the copy, or took it
// away; or the look failed) nothing now under the name is touched, and the write fails
// with nameChangedInPlace: the file written holds the complete new contents, named where
// the path a symbolic link led to still leads to it (file->linkTarget), and a copy is
// kept away from the name's directory, from $TMPDIR on (keepCopyAway), in place of the
// private file beside the name; where no place takes it, that file keeps them (or for
// contents gathered in memory a copy from beside the name on). Returns the outcome, errno
// set.
WholeFileCommit lookAfterCopy(WholeFile* file, int reader, off_t size, const struct stat* written,
                              int writtenError) {
  const NameLeads expected =
      file->reason == WholeFileReason::symbolicLink ? NameLeads::throughLink : NameLeads::itself;
  NameLeads leads = NameLeads::unknown;
  int lookError = writtenError;
  if (written != nullptr || !file->numberedByPath) {
    leads = nameLeadsNow(*file, -1, written);
    lookError = leads == NameLeads::unknown ? errno : 0;
  }
  const ByteSource contents{reader, file->memory};
  if (leads == expected && file->numberedByPath) {
    const ReadBack held = whatHolds(file->path, contents, size);
    if (held == ReadBack::unknown) lookError = errno != 0 ? errno : EIO;
    if (held != ReadBack::contents)
      leads = held == ReadBack::unknown ? NameLeads::unknown : NameLeads::elsewhere;
  }
  if (leads == expected) {
    std::free(file->linkTarget);
    file->linkTarget = nullptr;
    errno = 0;
    return WholeFileCommit::committed;
  }
  if (leads == NameLeads::unknown && lookError == 0) lookError = EIO;
  file->lastLookError = lookError;
  if (file->linkTarget != nullptr) {
    struct stat target {};
    const bool still =
        file->numberedByPath
            ? whatHolds(file->linkTarget, contents, size) == ReadBack::contents
            : written != nullptr && wholeFileLookUp(file->linkTarget, &target) == 0 &&
                  isOpenedFile(target, openedFile(*written, false));
    if (!still) {
      std::free(file->linkTarget);
      file->linkTarget = nullptr;
    }
  }
  char* away = nullptr;
  PlaceRefusals refusals;
  if (keepCopyAway(file->path, contents, size, file->again, &away, &refusals)) {
    if (file->temporary != nullptr) removeMadeName(file->temporary);
    std::free(file->temporary);
    file->temporary = away;
  } else {
    file->keptRefusals = refusals;
    if (file->temporary == nullptr && file->memory != nullptr) {
      PlaceRefusals more;
      if (!keepCompleteContents(file->path, ByteSource{-1, file->memory},
                                static_cast<off_t>(file->memorySize), &file->temporary, &more))
        file->keptRefusals = more;
    }
  }
  errno = lookError != 0 ? lookError : ESTALE;
  return WholeFileCommit::nameChangedInPlace;
}

// The copy in place (prepareInPlace, copyInPlace), where the name still leads to the file
// opened as it did at the open: it is that file, or for the reason symbolicLink a
// symbolic link under it leads to it. The name is looked at before the copy's
// preparation, again after it (the backup made), immediately before the warning and the
// first write in place, and once more after the copy (lookAfterCopy), after which the
// backup goes where the write is complete and is kept otherwise. Where it leads
// elsewhere before the copy or did so at the open (nameChanged: another program put
// another file, a directory or a link under it, or took it away), the file opened is
// under the name no more and is not written (a backup made for it goes): the file under
// the name is written by its own way instead (commitToExisting; a directory:
// nameIsDirectory; nothing there: nameFailed). Where the look at the name fails, nothing
// is written: nameFailed with the look's error. The private file that gathered the
// contents is flushed first (flushContents), contents gathered in memory are put in a
// flushed private copy (memoryIntoPrivateFile): from it they are poured, and it keeps
// them where that fails. Returns as wholeFileCommit does, errno set.
WholeFileCommit commitInPlaceUnderName(WholeFile* file, int reader) {
  NameLeads leads = NameLeads::elsewhere;
  bool contentsFlushed = false;   // the private file was flushed by the prepared copy
  if (file->reason != WholeFileReason::nameChanged) {
    const NameLeads opened = file->reason == WholeFileReason::symbolicLink
                                 ? NameLeads::throughLink
                                 : NameLeads::itself;
    leads = nameLeadsNow(*file, file->targetFd, nullptr);
    if (leads == opened) {
      InPlaceCopy copy;
      const WholeFileCommit prepared = prepareInPlace(file, reader, &copy);
      if (prepared != WholeFileCommit::committed) return prepared;
      leads = nameLeadsNow(*file, copy.to, nullptr);
      if (leads == opened) {
        // The file a link leads to, by its path, for the error where the name changes
        // during the copy.
        if (file->reason == WholeFileReason::symbolicLink)
          file->linkTarget = wholeFileResolve(file->path, nullptr);
        // The warning only now: where this look finds the name moved, the file opened is
        // not written in place, and no message says it is.
        warnInPlace(*file, copy.backup.path);
        struct stat written {};
        bool known = false;
        int writtenError = 0;
        const off_t size = copy.size;
        const WholeFileCommit copied = copyInPlace(file, &copy, &written, &known, &writtenError);
        if (copied != WholeFileCommit::committed) return copied;
        const WholeFileCommit looked =
            lookAfterCopy(file, reader, size, known ? &written : nullptr, writtenError);
        // The backup goes only once the last look passed: a write that fails keeps the
        // file's old contents, named.
        const int error = errno;
        if (looked == WholeFileCommit::committed)
          removeBackup(&copy.backup);
        else
          file->backup = keepBackup(&copy.backup);
        errno = error;
        return looked;
      }
      abandonInPlace(&copy);
      contentsFlushed = true;
    }
  }
  const int lookError = leads == NameLeads::unknown ? errno : 0;
  // The private file is flushed before it is poured from or named as keeping them; once
  // the prepared copy flushed it, not again: where the look failed because the mount is
  // gone, a second flush would only fail too and hide the look's own error.
  int copy = -1;
  if (reader >= 0) {
    if (!contentsFlushed) {
      const WholeFileCommit flushed = flushContents(file, reader);
      if (flushed != WholeFileCommit::committed) return flushed;
    }
  } else if (!memoryIntoPrivateFile(file, &copy)) {
    if (lookError != 0) errno = lookError;
    return WholeFileCommit::nameFailed;
  }
  WholeFileCommit result = WholeFileCommit::nameFailed;
  if (lookError != 0) {
    errno = lookError;
  } else {
    bool again = false;
    result = commitToExisting(file, copy >= 0 ? copy : reader, &again);
  }
  if (copy >= 0) {
    const int error = errno;
    wholeFileClose(copy);
    errno = error;
  }
  return result;
}

// Puts the new contents, complete in the stream's file (reader) or memory, in place by
// the way chosen. Returns as wholeFileCommit does, errno set.
WholeFileCommit commitWay(WholeFile* file, int reader) {
  switch (file->way) {
    case WholeFileWay::straight:
    case WholeFileWay::created:
      return WholeFileCommit::committed;
    case WholeFileWay::unnamed:
    case WholeFileWay::privateName:
      return commitNew(file, reader);
    case WholeFileWay::renamed:
      return commitRename(file, reader);
    case WholeFileWay::inPlace:
      return commitInPlaceUnderName(file, reader);
  }
  return WholeFileCommit::committed;
}

// The last close of the file that gathered the new contents (a second descriptor of the
// writing one, where no read-only one could be had: closeStream) failed with closeError:
// on a mount that stores a file at its close it may not hold them. Where that file took
// the name (a new file named, the run's own file replaced), the name may hold either
// contents or a part of the new ones: copyNotFlushed. Where it was to keep them
// (file->temporary still names it, gathered), it is not named as keeping them and goes
// (noted where it cannot go). Either way a copy written again from what the run holds
// keeps them, from the place after the name's directory on, which is listed with
// closeError. Returns the outcome.
WholeFileCommit afterFailedStore(WholeFile* file, WholeFileCommit result, const char* gathered,
                                 int closeError) {
  const bool named = result == WholeFileCommit::committed &&
                     (file->way == WholeFileWay::unnamed || file->way == WholeFileWay::privateName ||
                      file->way == WholeFileWay::renamed);
  const bool keeping = keepsNewContents(result) && file->temporary != nullptr &&
                       gathered != nullptr && std::strcmp(file->temporary, gathered) == 0;
  if (!named && !keeping) return result;
  if (keeping) {
    removeMadeName(file->temporary, LeftKind::mayHoldNew);
    std::free(file->temporary);
    file->temporary = nullptr;
  }
  keepWrittenAgainAfter(file->path, closeError, file->again, &file->temporary,
                        &file->keptRefusals);
  return named ? WholeFileCommit::copyNotFlushed : result;
}

}  // namespace

WholeFileOpen wholeFileOpen(const char* path, int binary, WholeFile* file) {
  *file = WholeFile{};
  file->path = path;
  const char* mode = binary ? "wb" : "w";
  bool absent = false;
  const int fd = openExistingName(path, &absent, &file->madeTarget, &file->madeThroughLink,
                                  &file->openedStraight);
  if (fd >= 0) return openExisting(file, fd, mode);
  if (absent) return openNew(file, mode);
  return failOpen(file);
}

WholeFileCommit wholeFileCommit(WholeFile* file) {
  if (file->stream == nullptr) {
    release(file);
    errno = EBADF;
    return WholeFileCommit::writeFailed;
  }
  int reader = -1;
  int error = 0;
  bool partLeft = false;   // a new file created under its name that may still be there
  bool lastClose = false;  // the reader's close is the gathered file's last (its store)
  // The gathered file's private name, to tell it from a copy that keeps the contents.
  char* gathered = file->temporary != nullptr ? strdup(file->temporary) : nullptr;
  WholeFileCommit result = closeStream(file, &reader, &error, &lastClose);
  if (result == WholeFileCommit::committed) {
    result = commitWay(file, reader);
    error = errno;
  } else if (file->way == WholeFileWay::created) {
    partLeft = !removeCreated(*file, error);
  }
  // A file made through a dangling link that did not take the new contents goes again.
  if (result != WholeFileCommit::committed) removeMadeTarget(file);
  // An unnamed file that could not be flushed or named keeps its contents in a private
  // copy (beside the name, in $TMPDIR or in /tmp), flushed with its directory as every
  // kept copy is: it has no name to keep. Where no place takes it, keptRefusals says
  // why each refused, or that it could not be read (and where they refused a copy
  // already, none is tried again). After an error that says the name's mount is gone,
  // neither it nor a private file beside the name keeps them: a copy written again does,
  // from $TMPDIR on.
  const bool notNamed = result == WholeFileCommit::flushFailed ||
                        result == WholeFileCommit::nameFailed ||
                        result == WholeFileCommit::nameIsDirectory ||
                        result == WholeFileCommit::copyNotFlushed;
  // (The ESTALE of nameMoved is the writer's own: the name leads to another file. After
  // nameChangedInPlace the copy is kept away from the name's directory already.)
  const int goneError = keepsNewContents(result) && result != WholeFileCommit::nameMoved &&
                                result != WholeFileCommit::nameChangedInPlace
                            ? goneMountErrorOf(*file, error)
                            : 0;
  // Where every place refused a copy already, none is tried again.
  const bool keptOnMount = file->temporary != nullptr
                               ? besideName(file->temporary, file->path)
                               : notNamed && file->keptRefusals.count == 0;
  if (goneError != 0 && keptOnMount)
    keepOffGoneMount(file, reader, goneError);
  else if (notNamed && file->temporary == nullptr && file->keptRefusals.count == 0 && reader >= 0)
    keepCopyOfFile(reader, file->path, &file->temporary, &file->keptRefusals, file->again);
  if (reader >= 0 && wholeFileClose(reader) != 0 && lastClose) {
    const int closeError = errno;
    result = afterFailedStore(file, result, gathered, closeError);
    if (result == WholeFileCommit::copyNotFlushed) error = closeError;
  }
  std::free(gathered);
  const bool kept = keepsNewContents(result);
  if (!kept) {
    if (file->temporary != nullptr) removeMadeName(file->temporary);
    release(file);
    file->partUnderName = partLeft;
  }
  errno = result != WholeFileCommit::committed ? (error != 0 ? error : EIO) : 0;
  return result;
}

void wholeFileDiscard(WholeFile* file) {
  const int error = errno;
  bool partLeft = false;
  if (file->stream != nullptr) {
    std::fclose(file->stream);
    file->stream = nullptr;
    if (file->temporary != nullptr) removeMadeName(file->temporary);
    if (file->way == WholeFileWay::created) partLeft = !removeCreated(*file, error);
    removeMadeTarget(file);
  }
  release(file);
  file->partUnderName = partLeft;
  errno = error;
}

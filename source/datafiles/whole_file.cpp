// Files written whole: the name opened as a plain open opens it, the way chosen from what
// that open found, the data gathered, and at the commit one switch over the way.
#include "datafiles/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "common/waiting_open.h"
#include "datafiles/whole_file_copy.h"
#include "datafiles/whole_file_temporary.h"

namespace {

int renameFile(const char* from, const char* to) { return std::rename(from, to); }

// The one open of the target's name (path, flags and mode as open(2) takes them), one
// that the termination signal and the interrupt key reach while it waits for the reader
// of a FIFO.
int openName(const char* path, int flags, mode_t mode) {
  return openForWriting(path, flags, mode);
}

// Opens path for writing as `> path` does, without cutting it: the existing file first,
// without O_CREAT (so that a system that keeps this process from creating files in
// another user's sticky directory, fs.protected_regular, still lets it write a file
// there that it may write); where there is none, a new one with mode 0666 (less the
// umask, or as the directory's default ACL says), exclusively, so that *created tells
// that this open made it; where a name appeared meanwhile (a dangling symbolic link),
// as a plain open follows it. Returns the descriptor, or -1 with errno set.
int openAsWriter(const char* path, bool* created) {
  constexpr int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY;
  constexpr mode_t newMode = 0666;
  *created = false;
  int fd = openName(path, flags, 0);
  if (fd >= 0 || errno != ENOENT) return fd;
  fd = openName(path, flags | O_CREAT | O_EXCL, newMode);
  if (fd >= 0) {
    *created = true;
    return fd;
  }
  if (errno != EEXIST) return -1;
  return openName(path, flags | O_CREAT, newMode);
}

void release(WholeFile* file) {
  std::free(file->temporary);
  std::free(file->memory);
  std::free(file->backup);
  if (file->targetFd >= 0) close(file->targetFd);
  *file = WholeFile{};
}

// Releases the record after a failed open and gives wholeFileOpenFailed, keeping errno.
int failOpen(WholeFile* file) {
  const int error = errno;
  if (file->stream != nullptr) std::fclose(file->stream);
  file->stream = nullptr;
  if (file->temporary != nullptr) unlink(file->temporary);
  release(file);
  errno = error;
  return wholeFileOpenFailed;
}

// Removes the file the open created, where the name still is that file (not replaced or
// turned into a link meanwhile). Keeps errno.
void removeCreated(const WholeFile& file) {
  const int error = errno;
  struct stat status {};
  if (lstat(file.path, &status) == 0 && S_ISREG(status.st_mode) && status.st_dev == file.device &&
      status.st_ino == file.inode)
    unlink(file.path);
  errno = error;
}

// A failure to create the temporary file that is the directory's refusal (its
// permissions, a read-only file system, a name too long for it), not a lack of room: the
// file may then still be written in place.
bool refusedCreation(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == ENAMETOOLONG;
}

// The file open as fd carries an extended attribute (an ACL among them); a file system
// without them carries none. Where the list cannot be read, it is taken to carry some.
bool hasAttributes(int fd) {
  const ssize_t size = flistxattr(fd, nullptr, 0);
  return size > 0 || (size < 0 && errno != ENOTSUP && errno != ENOSYS);
}

// Why the existing regular file open as fd under path (status) cannot be replaced by a
// new file without that showing, as far as the file alone tells: its name is a link (or
// no longer leads to it), it has other names, it carries extended attributes.
WholeFileReason fileAgainstRename(const char* path, int fd, const struct stat& status) {
  struct stat named {};
  if (lstat(path, &named) != 0 || named.st_dev != status.st_dev || named.st_ino != status.st_ino)
    return WholeFileReason::symbolicLink;
  if (status.st_nlink != 1) return WholeFileReason::otherNames;
  if (hasAttributes(fd)) return WholeFileReason::attributes;
  return WholeFileReason::none;
}

// Makes the temporary file (temp) look as the old file (status) does, before any data
// reach it: its owner and group where they differ (*refusal: why that was refused) and
// its mode. A new file beside it that the directory gives attributes (a default ACL)
// cannot. Returns the reason against the rename, none where it stands in for the file.
WholeFileReason takeOver(int temp, const struct stat& status, int* refusal) {
  struct stat own {};
  if (hasAttributes(temp)) return WholeFileReason::attributes;
  if (fstat(temp, &own) != 0 ||
      ((own.st_uid != status.st_uid || own.st_gid != status.st_gid) &&
       fchown(temp, status.st_uid, status.st_gid) != 0) ||
      fchmod(temp, status.st_mode & 07777) != 0) {
    *refusal = errno;
    return WholeFileReason::foreignOwner;
  }
  return WholeFileReason::none;
}

// The way of an existing regular file (status) open as file->targetFd: the temporary
// file beside it, or memory where its directory refuses one, takes the data. Returns
// wholeFileOpened, wholeFileOpenFailed or wholeFileNoTemporary with errno set.
int openGathering(WholeFile* file, const struct stat& status, const char* mode) {
  file->reason = fileAgainstRename(file->path, file->targetFd, status);
  const int temp = createPrivateFile(file->path, temporarySuffix, PrivatePlace::beside,
                                     &file->temporary);
  if (temp < 0) {
    const int error = errno;
    // No room for it (no block, no inode, a quota), every name taken, or another
    // failure: the write fails and the file stays as it was.
    if (!refusedCreation(error)) {
      failOpen(file);
      errno = error;
      return error == EEXIST ? wholeFileNoTemporary : wholeFileOpenFailed;
    }
    // A directory that takes no new file: the data are gathered in memory.
    if (file->reason == WholeFileReason::none) {
      file->reason = WholeFileReason::directoryRefusal;
      file->refusal = error;
    }
    file->way = WholeFileWay::inPlace;
    file->stream = open_memstream(&file->memory, &file->memorySize);
    return file->stream != nullptr ? wholeFileOpened : failOpen(file);
  }
  if (file->reason == WholeFileReason::none) file->reason = takeOver(temp, status, &file->refusal);
  // The temporary file of a copy in place stays private (owner-only, the run's own).
  file->way = file->reason == WholeFileReason::none ? WholeFileWay::renamed : WholeFileWay::inPlace;
  file->stream = fdopen(temp, mode);
  if (file->stream == nullptr) {
    const int error = errno;
    close(temp);
    errno = error;
    return failOpen(file);
  }
  return wholeFileOpened;
}

// Closes the stream, keeping for a temporary file a descriptor of its own in *reader
// (read back by a copy in place, whatever mode it was given). Returns
// wholeFileCommitted, or wholeFileWriteFailed where the data did not all reach it, with
// *error set.
int closeStream(WholeFile* file, int* reader, int* error) {
  errno = 0;
  int result = wholeFileCommitted;
  if (std::fflush(file->stream) != 0 || std::ferror(file->stream) != 0)
    result = wholeFileWriteFailed;
  *error = errno;
  *reader = -1;
  if (result == wholeFileCommitted && file->temporary != nullptr) {
    *reader = dup(fileno(file->stream));
    if (*reader < 0) {
      result = wholeFileWriteFailed;
      *error = errno;
    }
  }
  if (std::fclose(file->stream) != 0 && result == wholeFileCommitted) {
    result = wholeFileWriteFailed;
    *error = errno;
  }
  file->stream = nullptr;
  return result;
}

// The rename of the complete temporary file over the name. Where the directory refuses
// it (sticky, the file mounted on its own, another file system below it), the data go
// into the file itself. Returns as wholeFileCommit does, errno set.
int commitRename(WholeFile* file, int reader) {
  if (wholeFileRename(file->temporary, file->path) == 0) {
    std::free(file->temporary);
    file->temporary = nullptr;
    return wholeFileCommitted;
  }
  const int refusal = errno;
  if (refusal != EPERM && refusal != EBUSY && refusal != EXDEV) return wholeFileRenameFailed;
  file->way = WholeFileWay::inPlace;
  file->reason = WholeFileReason::renameRefusal;
  file->refusal = refusal;
  return commitInPlace(file, reader);
}

}  // namespace

int (*wholeFileRename)(const char* from, const char* to) = renameFile;

int wholeFileOpen(const char* path, int binary, WholeFile* file) {
  *file = WholeFile{};
  file->path = path;
  const char* mode = binary ? "wb" : "w";
  bool created = false;
  const int fd = openAsWriter(path, &created);
  if (fd < 0) return wholeFileOpenFailed;
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return wholeFileOpenFailed;
  }
  file->device = status.st_dev;
  file->inode = status.st_ino;
  if (S_ISREG(status.st_mode) && !created) {
    file->targetFd = fd;
    return openGathering(file, status, mode);
  }
  // A device or pipe, or a new file: the data go straight into it.
  file->way = created ? WholeFileWay::created : WholeFileWay::straight;
  file->stream = fdopen(fd, mode);
  if (file->stream != nullptr) return wholeFileOpened;
  const int error = errno;
  close(fd);
  if (created) removeCreated(*file);
  release(file);
  errno = error;
  return wholeFileOpenFailed;
}

int wholeFileCommit(WholeFile* file) {
  if (file->stream == nullptr) {
    release(file);
    errno = EBADF;
    return wholeFileWriteFailed;
  }
  int reader = -1;
  int error = 0;
  int result = closeStream(file, &reader, &error);
  if (result == wholeFileCommitted) {
    switch (file->way) {
      case WholeFileWay::straight:
      case WholeFileWay::created:
        break;
      case WholeFileWay::renamed:
        result = commitRename(file, reader);
        error = errno;
        break;
      case WholeFileWay::inPlace:
        result = commitInPlace(file, reader);
        error = errno;
        break;
    }
  } else if (file->way == WholeFileWay::created) {
    removeCreated(*file);
  }
  if (reader >= 0) close(reader);
  const bool kept = result == wholeFileCopyFailed || result == wholeFileCopyUnchanged ||
                    result == wholeFileNoBackup || result == wholeFileUnreadable;
  if (!kept) {
    if (file->temporary != nullptr) unlink(file->temporary);
    release(file);
  }
  errno = result != wholeFileCommitted ? (error != 0 ? error : EIO) : 0;
  return result;
}

void wholeFileDiscard(WholeFile* file) {
  const int error = errno;
  if (file->stream != nullptr) {
    std::fclose(file->stream);
    file->stream = nullptr;
    if (file->temporary != nullptr) unlink(file->temporary);
    if (file->way == WholeFileWay::created) removeCreated(*file);
  }
  release(file);
  errno = error;
}

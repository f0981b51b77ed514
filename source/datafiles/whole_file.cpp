// Files written whole: a temporary file beside the target, created exclusively, takes
// the data and replaces the target by a rename once it is complete; where the directory
// refuses that, the complete data are written into the target in place.
#include "datafiles/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/messages.h"
#include "common/simulator_state.h"
#include "datafiles/amat_messages.h"

namespace {

int renameFile(const char* from, const char* to) { return std::rename(from, to); }

// The temporary file is ".<name>.<process id>.<attempt>.tmp" beside the target: hidden,
// named after the target so that one left behind by a killed run says whose it was,
// and created with O_EXCL, so that no existing file is ever opened in its place.
constexpr size_t nameRoom = 100;      // characters of the target's name kept in it
constexpr size_t suffixRoom = 48;     // the dots, the process id, the attempt, ".tmp"
constexpr int temporaryAttempts = 100;
constexpr size_t copyBufferSize = 16384;   // bytes moved at a time by copyInPlace

void release(WholeFile* file) {
  std::free(file->target);
  std::free(file->temporary);
  *file = WholeFile{};
}

// Opens path itself from its start, as a plain writer does.
int openInPlace(const char* path, int binary, WholeFile* file) {
  release(file);
  file->stream = std::fopen(path, binary ? "wb" : "w");
  return file->stream != nullptr ? 0 : -1;
}

// Opens the existing file path from its start without O_CREAT: a system that keeps
// this process from creating files in another user's sticky directory
// (fs.protected_regular) then still lets it write the file it may write.
int openExisting(const char* path, int binary, WholeFile* file) {
  release(file);
  const int fd = open(path, O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return -1;
  file->stream = fdopen(fd, binary ? "wb" : "w");
  if (file->stream != nullptr) return 0;
  const int error = errno;
  close(fd);
  errno = error;
  return -1;
}

// Says, once a run, that path goes in place because its directory took no new file or
// refused the rename (error: the refusal): the safety of the rename is lost for it.
void warnInPlace(const char* path, int error) {
  int& warned = currentState().resultFile.inPlaceWarned;
  if (warned != 0) return;
  warned = 1;
  printMessageFormat(messageWarning, amatMsgPutInPlace, path, std::strerror(error));
}

// Writes size bytes to fd, however the system splits them. Returns false with errno set.
bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Writes the complete temporary file into target in place: the target is opened for
// writing and cut to nothing, every byte is written and the close is checked. Returns
// 0, or -1 with errno set.
int copyInPlace(const char* temporary, const char* target) {
  const int from = open(temporary, O_RDONLY | O_CLOEXEC);
  if (from < 0) return -1;
  const int to = open(target, O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (to < 0) {
    const int error = errno;
    close(from);
    errno = error;
    return -1;
  }
  char buffer[copyBufferSize];
  int error = 0;
  for (;;) {
    const ssize_t n = read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    if (!writeAll(to, buffer, static_cast<size_t>(n))) {
      error = errno;
      break;
    }
  }
  close(from);
  if (close(to) != 0 && error == 0) error = errno;
  errno = error;
  return error == 0 ? 0 : -1;
}

// Creates the temporary file beside target (mode 0666 less the umask, as for any new
// file); its path goes into *temporary. Returns the descriptor, or -1 with errno set.
int createTemporary(const char* target, char** temporary) {
  const char* slash = std::strrchr(target, '/');
  const size_t directoryLength = slash != nullptr ? static_cast<size_t>(slash + 1 - target) : 0;
  const char* name = target + directoryLength;
  const size_t kept = strnlen(name, nameRoom);
  const size_t size = directoryLength + kept + suffixRoom;
  char* path = static_cast<char*>(std::malloc(size));
  if (path == nullptr) {
    errno = ENOMEM;
    return -1;
  }
  for (int attempt = 0; attempt < temporaryAttempts; attempt++) {
    std::snprintf(path, size, "%.*s.%.*s.%ld.%d.tmp", static_cast<int>(directoryLength), target,
                  static_cast<int>(kept), name, static_cast<long>(getpid()), attempt);
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      *temporary = path;
      return fd;
    }
    if (errno != EEXIST) break;
  }
  const int error = errno;
  std::free(path);
  errno = error;
  return -1;
}

// The temporary file takes over the old file's permissions and, where this process may
// give it away, its owner: the replaced file looks as the old one did. Failures leave
// the file as created (owned by this process, mode from the umask).
void keepAttributes(int fd, const struct stat& old) {
  if ((old.st_uid != geteuid() || old.st_gid != getegid()) && fchown(fd, old.st_uid, old.st_gid) != 0) {
    // Not permitted: the new file stays this process's own.
  }
  if (fchmod(fd, old.st_mode & 07777) != 0) {
    // The mode given at creation stays.
  }
}

}  // namespace

int (*wholeFileRename)(const char* from, const char* to) = renameFile;

int wholeFileOpen(const char* path, int binary, WholeFile* file) {
  *file = WholeFile{};
  struct stat status {};
  bool exists = lstat(path, &status) == 0;
  if (!exists && errno != ENOENT) return openInPlace(path, binary, file);
  if (exists && S_ISLNK(status.st_mode)) {
    // The file the link leads to is replaced and the link stays, as when the file was
    // written through the link. A dangling link is written through as before (the
    // file it names is created).
    file->target = realpath(path, nullptr);
    if (file->target == nullptr || stat(file->target, &status) != 0)
      return openInPlace(path, binary, file);
  } else {
    file->target = strdup(path);
    if (file->target == nullptr) {
      errno = ENOMEM;
      return -1;
    }
  }
  const char* slash = std::strrchr(file->target, '/');
  const bool noName = (slash != nullptr ? slash[1] : file->target[0]) == '\0';
  // Devices and pipes are written, not replaced; a file this process may not write is
  // refused by the open as before, not replaced behind its permissions.
  if (noName || (exists && (!S_ISREG(status.st_mode) || access(file->target, W_OK) != 0)))
    return openInPlace(path, binary, file);
  // A file with other names (hard links) is written in place, so that every name sees
  // the new contents.
  if (exists && status.st_nlink > 1) return openExisting(path, binary, file);

  const int fd = createTemporary(file->target, &file->temporary);
  if (fd < 0) {
    const int error = errno;
    // A directory that takes no new file may still hold a file that can be written
    // (checked above); a new file is left to the open, which names the refusal.
    if (exists) {
      if (openExisting(path, binary, file) != 0) return -1;
      warnInPlace(path, error);
      return 0;
    }
    if (error == EACCES || error == EPERM || error == ENAMETOOLONG)
      return openInPlace(path, binary, file);
    release(file);
    errno = error;
    return -1;
  }
  file->path = path;
  if (exists) keepAttributes(fd, status);
  file->stream = fdopen(fd, binary ? "wb" : "w");
  if (file->stream == nullptr) {
    const int error = errno;
    close(fd);
    unlink(file->temporary);
    release(file);
    errno = error;
    return -1;
  }
  return 0;
}

int wholeFileCommit(WholeFile* file) {
  if (file->stream == nullptr) {
    release(file);
    errno = EBADF;
    return wholeFileWriteFailed;
  }
  errno = 0;
  int result = wholeFileCommitted;
  if (std::fflush(file->stream) != 0 || std::ferror(file->stream) != 0)
    result = wholeFileWriteFailed;
  int error = errno;
  if (std::fclose(file->stream) != 0 && result == wholeFileCommitted) {
    result = wholeFileWriteFailed;
    error = errno;
  }
  file->stream = nullptr;
  bool renamed = false;
  if (result == wholeFileCommitted && file->temporary != nullptr) {
    renamed = wholeFileRename(file->temporary, file->target) == 0;
    const int refusal = errno;
    if (!renamed && (refusal == EPERM || refusal == EBUSY || refusal == EXDEV)) {
      // The directory keeps the target from being replaced (sticky, the file mounted on
      // its own, another file system below it): the data go into the target itself.
      if (copyInPlace(file->temporary, file->target) == 0) {
        warnInPlace(file->path, refusal);
      } else {
        result = wholeFileWriteFailed;
        error = errno;
      }
    } else if (!renamed) {
      result = wholeFileRenameFailed;
      error = refusal;
    }
  }
  if (file->temporary != nullptr && !renamed) unlink(file->temporary);
  release(file);
  errno = result != wholeFileCommitted ? (error != 0 ? error : EIO) : 0;
  return result;
}

void wholeFileDiscard(WholeFile* file) {
  const int error = errno;
  if (file->stream != nullptr) std::fclose(file->stream);
  if (file->temporary != nullptr) unlink(file->temporary);
  release(file);
  errno = error;
}

// Files written whole: a temporary file beside the target, created exclusively, takes
// the data and replaces the target by a rename once it is complete.
#include "datafiles/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The temporary file is ".<name>.<process id>.<attempt>.tmp" beside the target: hidden,
// named after the target so that one left behind by a killed run says whose it was,
// and created with O_EXCL, so that no existing file is ever opened in its place.
constexpr size_t nameRoom = 100;      // characters of the target's name kept in it
constexpr size_t suffixRoom = 48;     // the dots, the process id, the attempt, ".tmp"
constexpr int temporaryAttempts = 100;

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

  const int fd = createTemporary(file->target, &file->temporary);
  if (fd < 0) {
    // A directory that takes no new file may still hold a file that can be written.
    if (errno == EACCES || errno == EPERM || errno == ENAMETOOLONG)
      return openInPlace(path, binary, file);
    const int error = errno;
    release(file);
    errno = error;
    return -1;
  }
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
    return -1;
  }
  errno = 0;
  bool failed = std::fflush(file->stream) != 0 || std::ferror(file->stream) != 0;
  int error = errno;
  if (std::fclose(file->stream) != 0 && !failed) {
    failed = true;
    error = errno;
  }
  file->stream = nullptr;
  if (!failed && file->temporary != nullptr && std::rename(file->temporary, file->target) != 0) {
    failed = true;
    error = errno;
  }
  if (failed && file->temporary != nullptr) unlink(file->temporary);
  release(file);
  errno = failed ? (error != 0 ? error : EIO) : 0;
  return failed ? -1 : 0;
}

void wholeFileDiscard(WholeFile* file) {
  const int error = errno;
  if (file->stream != nullptr) std::fclose(file->stream);
  if (file->temporary != nullptr) unlink(file->temporary);
  release(file);
  errno = error;
}

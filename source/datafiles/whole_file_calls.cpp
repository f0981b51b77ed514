// The system calls of whole-file writes behind their stand-ins, and the flush again where
// interrupted.
#include "datafiles/whole_file_calls.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "common/waiting_open.h"

namespace {

int createFile(const char* path, int flags, mode_t mode) { return open(path, flags, mode); }
int renameFile(const char* from, const char* to, unsigned flags) {
  return renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}
int linkFile(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) {
  return linkat(fromDirectory, from, toDirectory, to, flags);
}
// fsync of a directory, fdatasync of a file; a file system that cannot flush (some FUSE
// file systems answer ENOSYS or EINVAL) has nothing to wait for.
int flushFile(int fd, bool directory) {
  if ((directory ? fsync(fd) : fdatasync(fd)) == 0 || errno == ENOSYS || errno == EINVAL ||
      errno == EOPNOTSUPP)
    return 0;
  return -1;
}
int reserveRoom(int fd, int mode, off_t offset, off_t length) {
  return fallocate(fd, mode, offset, length);
}
ssize_t writeAt(int fd, const void* data, size_t size, off_t offset) {
  return pwrite(fd, data, size, offset);
}
int closeFile(int fd) { return close(fd); }
int truncateFile(int fd, off_t size) { return ftruncate(fd, size); }
int openFile(const char* path, int flags) { return open(path, flags); }
ssize_t listAttributes(int fd, char* list, size_t size) { return flistxattr(fd, list, size); }
ssize_t getAttribute(int fd, const char* name, void* value, size_t size) {
  return fgetxattr(fd, name, value, size);
}
ssize_t readAt(int fd, void* data, size_t size, off_t offset) {
  return pread(fd, data, size, offset);
}
ssize_t writeOn(int fd, const void* data, size_t size) { return write(fd, data, size); }
int statusOf(int fd, struct stat* status) { return fstat(fd, status); }
int lookUp(const char* path, struct stat* status) { return lstat(path, status); }
int removeName(const char* path) { return unlink(path); }
int duplicate(int fd) { return fcntl(fd, F_DUPFD_CLOEXEC, 0); }
int changeOwner(int fd, uid_t owner, gid_t group) { return fchown(fd, owner, group); }
int changeMode(int fd, mode_t mode) { return fchmod(fd, mode); }
int follow(const char* path, struct stat* status) { return stat(path, status); }
int accessMode(int fd) { return fcntl(fd, F_GETFL); }
char* resolve(const char* path, char* resolved) { return realpath(path, resolved); }
off64_t seekTo(int fd, off64_t offset, int whence) { return lseek64(fd, offset, whence); }
int fileSystemOf(int fd, struct statfs* system) { return fstatfs(fd, system); }

// The stream's descriptor travels as its cookie.
int descriptorOf(void* cookie) { return static_cast<int>(reinterpret_cast<intptr_t>(cookie)); }

// Writes the whole buffer, however the system splits it, again where interrupted: a
// stream takes a short count for a failure, so a part is written on until the write
// fails itself and sets its errno. Returns the bytes written (never a negative count:
// a stream takes none).
ssize_t streamWrite(void* cookie, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = wholeFileWrite(descriptorOf(cookie), data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      break;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}
int streamSeek(void* cookie, off64_t* position, int whence) {
  const off64_t reached = wholeFileSeek(descriptorOf(cookie), *position, whence);
  if (reached < 0) return -1;
  *position = reached;
  return 0;
}
int streamClose(void* cookie) { return wholeFileClose(descriptorOf(cookie)); }

}  // namespace

#define WHOLE_FILE_DEFINE(standIn, system, descriptor) decltype(standIn) standIn = system;
WHOLE_FILE_STAND_INS(WHOLE_FILE_DEFINE)
#undef WHOLE_FILE_DEFINE
const char* wholeFileOwnDescriptors = "/proc/self/fd";

int wholeFileSync(int fd, bool directory) {
  int flushed = -1;
  do {
    flushed = wholeFileFlush(fd, directory);
  } while (flushed != 0 && errno == EINTR);
  return flushed;
}

std::FILE* wholeFileStream(int fd, const char* mode) {
  const cookie_io_functions_t functions{nullptr, streamWrite, streamSeek, streamClose};
  return fopencookie(reinterpret_cast<void*>(static_cast<intptr_t>(fd)), mode, functions);
}

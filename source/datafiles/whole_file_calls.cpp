// The system calls of whole-file writes behind their stand-ins, and the flush again where
// interrupted.
#include "datafiles/whole_file_calls.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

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

}  // namespace

int (*wholeFileOpenName)(const char* path, int flags, mode_t mode) = openForWriting;
int (*wholeFileCreate)(const char* path, int flags, mode_t mode) = createFile;
int (*wholeFileRename)(const char* from, const char* to, unsigned flags) = renameFile;
int (*wholeFileLink)(int fromDirectory, const char* from, int toDirectory, const char* to,
                     int flags) = linkFile;
int (*wholeFileFlush)(int fd, bool directory) = flushFile;
int (*wholeFileReserve)(int fd, int mode, off_t offset, off_t length) = reserveRoom;
ssize_t (*wholeFileWriteInPlace)(int fd, const void* data, size_t size, off_t offset) = writeAt;
int (*wholeFileReservePrivate)(int fd, int mode, off_t offset, off_t length) = reserveRoom;
ssize_t (*wholeFileFillPrivate)(int fd, const void* data, size_t size, off_t offset) = writeAt;
int (*wholeFileClose)(int fd) = closeFile;
int (*wholeFileTruncate)(int fd, off_t size) = truncateFile;
int (*wholeFileOpenForReading)(const char* path, int flags) = openFile;
const char* wholeFileOwnDescriptors = "/proc/self/fd";
ssize_t (*wholeFileListAttributes)(int fd, char* list, size_t size) = listAttributes;

int wholeFileSync(int fd, bool directory) {
  int flushed = -1;
  do {
    flushed = wholeFileFlush(fd, directory);
  } while (flushed != 0 && errno == EINTR);
  return flushed;
}

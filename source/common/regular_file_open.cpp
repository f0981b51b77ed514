// Opening a name only where it reaches a regular file: reached with O_PATH, looked at,
// opened again as itself.
#include "common/regular_file_open.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

bool ownDescriptorPath(const char* descriptors, int fd, char* path, std::size_t size) {
  std::size_t used = 0;
  for (const char* c = descriptors; *c != '\0'; ++c) {
    if (used + 1 >= size) return false;
    path[used++] = *c;
  }
  char digits[16];
  int count = 0;
  unsigned number = fd < 0 ? 0u : static_cast<unsigned>(fd);
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0 && count < static_cast<int>(sizeof digits));
  if (used + 1 + static_cast<std::size_t>(count) >= size) return false;
  path[used++] = '/';
  while (count > 0) path[used++] = digits[--count];
  path[used] = '\0';
  return true;
}

int openRegularFile(const char* path, int flags, struct stat* reached, bool* other) {
  *other = false;
  const int name = open(path, O_PATH | O_CLOEXEC | (flags & O_NOFOLLOW));
  if (name < 0) return -1;
  int fd = -1;
  int error = 0;
  if (fstat(name, reached) != 0) {
    error = errno;
  } else if (!S_ISREG(reached->st_mode)) {
    *other = true;
  } else {
    // The descriptor's entry is a link of its own: O_NOFOLLOW would refuse it.
    char own[64];
    if (ownDescriptorPath("/proc/self/fd", name, own, sizeof own))
      fd = open(own, flags & ~O_NOFOLLOW);
    else
      errno = ENOENT;
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) fd = open(path, flags);
    if (fd < 0) error = errno;
  }
  close(name);
  errno = error;
  return fd;
}

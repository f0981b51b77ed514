// The open for writing that signals can interrupt: a non-blocking open in place of the
// kernel's wait for the reader of a FIFO or for the holder of a lease on a regular file,
// and a wait in short sleeps between the hook's answers.
#include "common/waiting_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

// Process-wide, as the signals are: set once by the program that handles them.
OpenWaitHook openWaitHook = nullptr;

namespace {

// The longest sleep between two looks for the reader. A signal ends the sleep at once
// (nanosleep is never restarted), so this bounds only how late a reader is noticed.
constexpr long waitSliceNanoseconds = 50'000'000;

bool isFifo(const char* path) {
  struct stat status;
  return stat(path, &status) == 0 && S_ISFIFO(status.st_mode);
}

bool isRegularFile(const char* path) {
  struct stat status;
  return stat(path, &status) == 0 && S_ISREG(status.st_mode);
}

// Whether a plain open would wait where the non-blocking one failed with error: ENXIO
// for a FIFO that no reader has opened (elsewhere, a socket or an absent device: an
// error of its own); EWOULDBLOCK for a regular file on which another process holds a
// lease (a file server's delegation or oplock). The failed open has begun the lease's
// break: the holder is told to give the lease up, and the kernel breaks it itself after
// /proc/sys/fs/lease-break-time.
bool plainOpenWaits(const char* path, int error) {
  if (error == ENXIO) return isFifo(path);
  if (error == EWOULDBLOCK) return isRegularFile(path);
  return false;
}

// Clears O_NONBLOCK of the descriptor; closes it and returns -1 with errno on failure.
int blocking(int fd) {
  const int status = fcntl(fd, F_GETFL);
  if (status != -1 && fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != -1) return fd;
  const int error = errno;
  close(fd);
  errno = error;
  return -1;
}

}  // namespace

int openForWriting(const char* path, int flags, mode_t mode) {
  for (;;) {
    const int fd = open(path, flags | O_NONBLOCK, mode);
    if (fd >= 0) return (flags & O_NONBLOCK) != 0 ? fd : blocking(fd);
    const int error = errno;
    if ((flags & O_NONBLOCK) != 0 || !plainOpenWaits(path, error)) {
      errno = error;
      return -1;
    }
    if (openWaitHook != nullptr && openWaitHook() != 0) {
      errno = EINTR;
      return -1;
    }
    const timespec slice{0, waitSliceNanoseconds};
    nanosleep(&slice, nullptr);
  }
}

std::FILE* openStreamForWriting(const char* path) {
  const int fd = openForWriting(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* stream = fdopen(fd, "w");
  if (stream == nullptr) {
    const int error = errno;
    close(fd);
    errno = error;
  }
  return stream;
}

// The byte copy: reads in blocks of one size, each written whole before the next is read.
#include "datafiles/byte_range_copy.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "datafiles/whole_file_calls.h"

namespace {

constexpr size_t copyBufferSize = 16384;   // bytes moved at a time

// Writes size bytes to fd at offset by write, however the system splits them, again where
// a write is interrupted; *progress records each part that reached the file. Returns
// false with errno set.
bool writeAllAt(ssize_t (*write)(int, const void*, size_t, off_t), int fd, const char* data,
                size_t size, off_t offset, CopyProgress* progress) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      progress->failedEnd = offset + static_cast<off_t>(size);
      return false;
    }
    progress->changed = true;
    data += n;
    size -= static_cast<size_t>(n);
    offset += n;
    progress->reached = offset;
  }
  return true;
}

// Reads at most count bytes of source at offset, *data pointing at them (in buffer, or in
// the source's memory). Returns their number, 0 at the end of a descriptor, or -1 with
// errno set; an interrupted read is made again.
ssize_t readSource(const ByteSource& source, char* buffer, size_t count, off_t offset,
                   const char** data) {
  if (source.fd < 0) {
    *data = source.memory + offset;
    return static_cast<ssize_t>(count);
  }
  *data = buffer;
  for (;;) {
    const ssize_t n = wholeFileRead(source.fd, buffer, count, offset);
    if (n >= 0 || errno != EINTR) return n;
  }
}

// Reads count bytes of source at offset into buffer (or points *data at them in the
// source's memory), however the system splits the reads. Returns count, fewer where the
// source ends first, or -1 with errno set.
ssize_t readSourceWhole(const ByteSource& source, char* buffer, size_t count, off_t offset,
                        const char** data) {
  if (source.fd < 0) return readSource(source, buffer, count, offset, data);
  size_t got = 0;
  while (got < count) {
    const char* part = nullptr;
    const ssize_t n = readSource(source, buffer + got, count - got,
                                 offset + static_cast<off_t>(got), &part);
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  *data = buffer;
  return static_cast<ssize_t>(got);
}

}  // namespace

void copyRange(const ByteSource& source, ssize_t (*write)(int, const void*, size_t, off_t),
               int to, off_t begin, off_t end, CopyProgress* progress, CopyEnd until) {
  char buffer[copyBufferSize];
  const bool bounded = until == CopyEnd::bound;
  progress->reached = begin;
  // Up to a bound, one byte past it is asked for too: the source must end there.
  for (off_t offset = begin; offset < end || (bounded && offset == end);) {
    const size_t want = offset < end ? static_cast<size_t>(end - offset) : 1;
    const char* data = nullptr;
    const ssize_t n =
        readSource(source, buffer, want < sizeof buffer ? want : sizeof buffer, offset, &data);
    if (n == 0 && bounded) return;
    if (n <= 0 || offset == end) {
      // A read that failed, a source shorter than it was, or one still going on past
      // the bound (it keeps growing).
      progress->error = n < 0 ? errno : n == 0 ? EIO : EFBIG;
      progress->readFailed = true;
      progress->pastBound = n > 0;
      return;
    }
    if (!writeAllAt(write, to, data, static_cast<size_t>(n), offset, progress)) {
      progress->error = errno;
      return;
    }
    offset += n;
  }
}

SameBytes compareRange(const ByteSource& source, int fd, off_t size) {
  char buffer[copyBufferSize];
  char read[copyBufferSize];
  for (off_t offset = 0; offset <= size;) {
    // One byte past the end is asked for too: the file must end there.
    const size_t want = offset < size ? static_cast<size_t>(size - offset) : 1;
    const size_t count = want < sizeof read ? want : sizeof read;
    ssize_t n = -1;
    do {
      n = wholeFileRead(fd, read, count, offset);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return SameBytes::failed;
    if (offset == size) return n == 0 ? SameBytes::same : SameBytes::differ;
    if (n == 0) return SameBytes::differ;
    // The same bytes of the source, however many reads they take.
    const char* data = nullptr;
    const ssize_t m = readSourceWhole(source, buffer, static_cast<size_t>(n), offset, &data);
    if (m < 0) return SameBytes::failed;
    if (m != n) {
      errno = EIO;   // the source shorter than it was
      return SameBytes::failed;
    }
    if (std::memcmp(data, read, static_cast<size_t>(n)) != 0) return SameBytes::differ;
    offset += n;
  }
  return SameBytes::same;
}

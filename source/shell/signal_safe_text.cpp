// Text for the error stream where stdio may not be used.
#include "shell/signal_safe_text.h"

#include <unistd.h>

// Needs used < size on entry, because the terminator is written at buffer[used] even when no
// character fits. Text that is too long is cut silently.
std::size_t appendText(char* buffer, std::size_t size, std::size_t used, const char* text) {
  while (*text != '\0' && used + 1 < size) buffer[used++] = *text++;
  buffer[used] = '\0';
  return used;
}

std::size_t appendNumber(char* buffer, std::size_t size, std::size_t used, int value) {
  char reversed[16];
  int count = 0;
  unsigned magnitude = value < 0 ? 0u : static_cast<unsigned>(value);
  // Digits arrive lowest first and are copied out backwards; the do loop makes 0 yield one digit.
  do {
    reversed[count++] = static_cast<char>('0' + magnitude % 10u);
    magnitude /= 10u;
  } while (magnitude != 0u);
  while (count > 0 && used + 1 < size) buffer[used++] = reversed[--count];
  buffer[used] = '\0';
  return used;
}

void writeAll(int fd, const char* text, std::size_t length) {
  while (length > 0) {
    const ssize_t written = write(fd, text, length);
    // Stopping at 0 as well prevents an endless loop.
    if (written <= 0) return;
    text += written;
    length -= static_cast<std::size_t>(written);
  }
}

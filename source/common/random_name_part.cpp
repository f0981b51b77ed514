// The random part of a private file name.
#include "common/random_name_part.h"

#include <sys/random.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>

// Fills a buffer with random alphanumeric characters, taking bytes from the kernel or, failing
// that, from a mixed seed, and mapping both through one alphabet. A length above the limit is cut,
// so the terminator then lands at out[6].
void randomNamePart(char* out, size_t length, int attempt) {
  static constexpr char alphabet[] =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  unsigned char bytes[randomNamePartLength] = {};
  if (length > randomNamePartLength) length = randomNamePartLength;
  // A short count fails this test like an error, and the fallback then rewrites every byte.
  if (getrandom(bytes, length, GRND_NONBLOCK) != static_cast<ssize_t>(length)) {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t state = static_cast<uint64_t>(now.tv_sec) * 1000000000u +
                     static_cast<uint64_t>(now.tv_nsec) +
                     (static_cast<uint64_t>(getpid()) << 40) + static_cast<uint64_t>(attempt);
    for (size_t i = 0; i < length; i++) {
      state += 0x9e3779b97f4a7c15u;
      uint64_t z = state;
      z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
      z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
      bytes[i] = static_cast<unsigned char>(z ^ (z >> 31));
    }
  }
  // Subtracting 1 leaves out the terminator, giving 62 characters: byte 200 gives index 14, 'E'.
  for (size_t i = 0; i < length; i++) out[i] = alphabet[bytes[i] % (sizeof alphabet - 1)];
  out[length] = '\0';
}

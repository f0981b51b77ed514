/*
 * Copies a text into a sized field and tells from the first uncopied character whether it was cut.
 */
#include "common/bounded_copy.h"

#include <cstring>

bool copyBounded(char* to, std::size_t size, const char* from) {
  if (size == 0) return false;
  if (from == nullptr) from = "";
  const std::size_t n = strnlen(from, size - 1);
  std::memcpy(to, from, n);
  to[n] = '\0';
  return from[n] == '\0';
}

// Integer and exponent texts written directly: the digits of an integer by division,
// those of a double by the correctly rounded conversion of the standard library, which
// gives the digits printf gives for the same precision.
#include "common/number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Copies the text right-aligned in width characters; the length, or -1 when it does not
// fit into size.
int aligned(char* out, int size, const char* text, int length, int width) {
  const int padding = width > length ? width - length : 0;
  if (length + padding > size) return -1;
  std::memset(out, ' ', static_cast<size_t>(padding));
  std::memcpy(out + padding, text, static_cast<size_t>(length));
  return length + padding;
}

}  // namespace

int integerText(char* out, int size, long v, int width) {
  // The magnitude as unsigned, so that the most negative value has one too.
  unsigned long magnitude = v < 0 ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
  // A long has at most 19 digits: the power of ten never passes 10^19, which an unsigned
  // long holds.
  int length = v < 0 ? 2 : 1;
  for (unsigned long power = 10; magnitude >= power; power *= 10) ++length;
  const int padding = width > length ? width - length : 0;
  if (length + padding > size) return -1;
  // Short padding as one copy of a whole run of blanks when the room allows it (the
  // digits then overwrite its end), a longer one blank by blank.
  constexpr int blankRun = 16;
  const bool runFits = padding <= blankRun && size >= blankRun;
  if (runFits) std::memcpy(out, "                ", blankRun);
  char* p = out + padding + length;
  if (magnitude < 10) {
    *--p = static_cast<char>('0' + magnitude);  // the common short case without division
  } else {
    do {
      *--p = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
  }
  if (v < 0) *--p = '-';
  if (!runFits)
    while (p > out) *--p = ' ';
  return length + padding;
}

int exponentText(char* out, int size, double v, int width, int precision) {
  if (precision < 0 || precision > largestExponentPrecision) return -1;
  // "-d." + digits + "E+ddd"
  char text[largestExponentPrecision + 16];
  int length;
  if (!std::isfinite(v)) {
    length = 0;
    if (std::signbit(v)) text[length++] = '-';
    std::memcpy(text + length, std::isnan(v) ? "NAN" : "INF", 3);
    length += 3;
  } else {
    const std::to_chars_result r =
        std::to_chars(text, text + sizeof text, v, std::chars_format::scientific, precision);
    if (r.ec != std::errc()) return -1;
    length = static_cast<int>(r.ptr - text);
    // The exponent letter stands at most five characters from the end ("e+308").
    for (int k = length - 1; k >= 0 && k >= length - 6; --k) {
      if (text[k] == 'e') {
        text[k] = 'E';
        break;
      }
    }
  }
  return aligned(out, size, text, length, width);
}

// Scanners of texts at 1-based positions.
#include "runtime/text_scanners.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/library_wrappers.h"
#include "runtime/modelica_external.h"
#include "runtime/work_memory.h"

namespace {

// Numbers are read from at most this many characters.
constexpr int numberTextLimit = 100;

// The character at 1-based position i, '\0' outside the text.
struct TextCursor {
  const char* text;
  long length;
  // The range test lets the scanners look ahead of or behind the text without checks of their own:
  // a 0 ends their loops. The cast keeps bytes above 127 from turning into negative character
  // codes.
  int at(long i) const { return i >= 1 && i <= length ? static_cast<unsigned char>(text[i - 1]) : 0; }
};

// The cursor borrows the text, so it must not outlive it; a null pointer is scanned as an empty
// text.
TextCursor cursorOf(const char* text) {
  text = NullToEmptyString(text);
  return {text, static_cast<long>(std::strlen(text))};
}

long countDigits(const TextCursor& t, long i) {
  long n = 0;
  while (t.at(i + n) != 0 && isDigitChar(t.at(i + n))) ++n;
  return n;
}

// A start outside the text reads as 0 and comes back unchanged: index 9 in "ab" gives 9, not 3.
long skipBlanks(const TextCursor& t, long i) {
  while (t.at(i) != 0 && isSpaceChar(t.at(i))) ++i;
  return i;
}

// A new text of the n characters from position i.
char* newText(const TextCursor& t, long i, long n) {
  // The allocation must hold n + 1 bytes, since the terminating zero is written at result[n].
  char* result = ModelicaAllocateString(n);
  if (n > 0) std::memcpy(result, t.text + (i - 1), static_cast<size_t>(n));
  result[n] = '\0';
  return result;
}

}  // namespace

int skipBlanksAt(const char* text, int index) {
  return static_cast<int>(skipBlanks(cursorOf(text), index));
}

int countDigitsAt(const char* text, int index) {
  return static_cast<int>(countDigits(cursorOf(text), index));
}

char* scanIdentifierAt(const char* text, int startIndex, int* nextIndex) {
  const TextCursor t = cursorOf(text);
  const long i = skipBlanks(t, startIndex);
  if (t.at(i) == 0 || !isAlphaChar(t.at(i))) {
    *nextIndex = startIndex;
    return ModelicaAllocateString(0);
  }
  // The first letter is already tested. In "  x1+" from position 1, i is 3, n grows to 2 and
  // nextIndex becomes 5.
  long n = 1;
  while (t.at(i + n) != 0 && (isAlphaChar(t.at(i + n)) || isDigitChar(t.at(i + n)) ||
                              t.at(i + n) == '_'))
    ++n;
  *nextIndex = static_cast<int>(i + n);
  return newText(t, i, n);
}

int scanIntegerAt(const char* text, int startIndex, int isUnsigned, int* nextIndex) {
  const TextCursor t = cursorOf(text);
  const long i = skipBlanks(t, startIndex);
  const long s = (t.at(i) == '+' || t.at(i) == '-') ? 1 : 0;
  *nextIndex = startIndex;
  if (isUnsigned == 1 && s == 1) return 0;
  const long n = countDigits(t, i + s);
  // The character behind the digits decides: "12.5" and "12e3" are refused whole instead of being
  // read as 12.
  const int after = t.at(i + s + n);
  // At most 99 characters pass, which leaves room for the terminating zero in digits.
  if (n <= 0 || s + n >= numberTextLimit || after == '.' || after == 'e' || after == 'E')
    return 0;
  char digits[numberTextLimit];
  std::memcpy(digits, t.text + (i - 1), static_cast<size_t>(s + n));
  digits[s + n] = '\0';
  // Read with range checking: a number outside the int range does not match.
  errno = 0;
  const long value = std::strtol(digits, nullptr, 10);
  // Both tests are needed: where long is wider than int, 3000000000 converts without an error and
  // only the comparison refuses it; where they are equally wide, errno reports it.
  if (errno != 0 || value < INT_MIN || value > INT_MAX) return 0;
  *nextIndex = static_cast<int>(i + s + n);
  return static_cast<int>(value);
}

double scanRealAt(const char* text, int startIndex, int isUnsigned, int* nextIndex) {
  const TextCursor t = cursorOf(text);
  const long i = skipBlanks(t, startIndex);
  *nextIndex = startIndex;
  // Counts the characters accepted so far, sign included: "-1.5e3" grows it to 1, 2, 3, 4, 5 and
  // 6, so a match at position 1 sets nextIndex to 7.
  long length = 0;
  if (t.at(i) == '+' || t.at(i) == '-') {
    if (isUnsigned == 1) return 0.0;
    length = 1;
  }
  // No digits are required here, so ".5" goes on to the point with length 0.
  length += countDigits(t, i + length);
  if (t.at(i + length) == '.') {
    ++length;
    length += countDigits(t, i + length);
  }
  if (t.at(i + length) == 'e' || t.at(i + length) == 'E') {
    ++length;
    if (t.at(i + length) == '+' || t.at(i + length) == '-') ++length;
    const long exponentDigits = countDigits(t, i + length);
    // "2e" is refused as a whole, not read as 2 with the mark left over.
    if (exponentDigits == 0) return 0.0;
    length += exponentDigits;
  }
  if (length <= 0 || length >= numberTextLimit) return 0.0;
  char number[numberTextLimit];
  std::memcpy(number, t.text + (i - 1), static_cast<size_t>(length));
  number[length] = '\0';
  double value = 0.0;
  // The scan above also lets a lone sign or point through, so the conversion has the last word;
  // nextIndex moves only after it succeeds.
  if (sscanDouble(number, &value) != 1) return 0.0;
  *nextIndex = static_cast<int>(i + length);
  return value;
}

char* scanQuotedStringAt(const char* text, int startIndex, int* nextIndex) {
  const TextCursor t = cursorOf(text);
  const long i = skipBlanks(t, startIndex);
  *nextIndex = startIndex;
  if (t.at(i) != '"') return ModelicaAllocateString(0);
  // Starting behind the opening quote means that the look back at end - 1 never leaves the quoted
  // text by more than that quote.
  long end = i + 1;
  while (t.at(end) != 0 && !(t.at(end) == '"' && t.at(end - 1) != '\\')) ++end;
  // The loop also stops at the end of the text, so an unclosed quote does not match, and neither
  // does an empty pair.
  if (t.at(end) != '"' || end == i + 1) return ModelicaAllocateString(0);
  *nextIndex = static_cast<int>(end + 1);
  // For "ab" in quotes at position 1, end is 4: two characters are copied from position 2, without
  // the quotes, and nextIndex is 5.
  return newText(t, i + 1, end - i - 1);
}

// Texts of a declared length: printing with a value, blank handling, abbreviated names.
#include "common/fixed_text.h"

#include <cstdio>
#include <cstring>

#include "common/bounded_copy.h"
#include "common/messages.h"

namespace {

// Copies a declared-length text up to the limit or its terminator, without trailing
// blanks but keeping at least one character. Returns the copied length.
int copyTrimmed(char* to, const char* text, int length, int limit) {
  // The limit leaves out the terminator, so the target needs limit + 1 characters. A null text or
  // a negative length gives an empty string. An all-blank text shrinks to a single blank.
  int n = length < limit ? length : limit;
  if (n < 0 || !text) n = 0;
  n = static_cast<int>(strnlen(text ? text : "", static_cast<size_t>(n)));
  while (n > 1 && text[n - 1] == ' ') --n;
  if (n > 0) memcpy(to, text, static_cast<size_t>(n));
  to[n] = '\0';
  return n;
}

// Must stay at least as large as the biggest line buffer below, since emit sizes its copy from it
// and adds two characters for the line end and the terminator.
constexpr int lineLimit = 400;   // the longest line the printers below build

// One line: type 0 as an information line, any other type to the message sink with its
// line end, so that consecutive texts (a diagnostic block) stay separate lines.
void emit(int type, const char* line) {
  if (type == 0) {
    printMessageLine(line);
    return;
  }
  char text[lineLimit + 2];
  snprintf(text, sizeof text, "%s\n", line);
  writeMessageText(type, text);
}

// Appends to a line buffer, bounded.
void append(char* line, size_t size, const char* format, double value) {
  // A result that doesn't fit is cut by snprintf; a line that is already full stays unchanged.
  size_t used = strlen(line);
  if (used + 1 < size) snprintf(line + used, size - used, format, value);
}

}  // namespace

// Unlike emit, this adds no line end for nonzero types, so the text has to bring its own.
void printCText(int type, const char* text) {
  if (type == 0)
    printMessageLine(text ? text : "");
  else
    writeMessageText(type, text ? text : "");
}

void printFixedText(int type, const char* text, int length) {
  char line[200];
  copyTrimmed(line, text, length, 198);
  emit(type, line);
}

void printFixedTextLine(const char* text, int length) { printFixedText(0, text, length); }

void printFixedTextReal(int type, const char* text, const double* value, int length) {
  char line[200];
  // The cut at 178 leaves 21 characters for the value. " %G" needs at most 14, as in "
  // -1.23457E-308", so the number is never truncated.
  copyTrimmed(line, text, length, 178);
  append(line, sizeof line, " %G", value ? *value : 0.0);
  emit(type, line);
}

void printFixedTextRealLine(const char* text, const double* value, int length) {
  printFixedTextReal(0, text, value, length);
}

void printFixedTextRealText(int type, const char* text, const double* value, const char* text2,
                            int length, int length2) {
  char line[199];
  char second[199];
  copyTrimmed(line, text, length, 198);
  // The value and the second text share what the first leaves free. A first text of 198 characters
  // fills the buffer, and both are then dropped.
  append(line, sizeof line, " %G", value ? *value : 0.0);
  copyTrimmed(second, text2, length2, 198);
  size_t used = strlen(line);
  if (used + 1 < sizeof line) copyBounded(line + used, sizeof line - used, second);
  emit(type, line);
}

void printFixedTextRealTextLine(const char* text, const double* value, const char* text2,
                                int length, int length2) {
  printFixedTextRealText(0, text, value, text2, length, length2);
}

void printFixedTextInteger(int type, const char* text, const int* value, int length) {
  char line[200];
  // An int takes at most 11 characters with its sign, so 183 plus the blank and the digits stays
  // below 200.
  copyTrimmed(line, text, length, 183);
  size_t used = strlen(line);
  snprintf(line + used, sizeof line - used, " %ld", static_cast<long>(value ? *value : 0));
  emit(type, line);
}

void printFixedTextIntegerLine(const char* text, const int* value, int length) {
  printFixedTextInteger(0, text, value, length);
}

void printFixedTextVector(int type, const char* text, const double* values, const int* n,
                          int length) {
  constexpr int lastColumn = 180;
  char line[400];
  copyTrimmed(line, text, length, 198);
  size_t used = strlen(line);
  snprintf(line + used, sizeof line - used, "{");
  int count = n ? *n : 0;
  for (int k = 0; k < count && values; ++k) {
    used = strlen(line);
    // A value is added only while the line is shorter than 179 characters; the closing brace
    // therefore always finds room.
    if (used < static_cast<size_t>(lastColumn - 1)) {
      snprintf(line + used, sizeof line - used, k + 1 < count ? " %G," : " %G", values[k]);
    }
    // Breaks after every fifth value, but only if more follow, so the closing brace never stands
    // alone on a line. Seven values give "{ a, b, c, d, e," and then "  f, g }".
    if ((k + 1) % 5 == 0 && k + 1 < count) {
      emit(type, line);
      snprintf(line, sizeof line, " ");
    }
  }
  used = strlen(line);
  snprintf(line + used, sizeof line - used, " }");
  emit(type, line);
}

void printFixedTextVectorLine(const char* text, const double* values, const int* n, int length) {
  printFixedTextVector(0, text, values, n, length);
}

int firstNonBlank(const char* text, int length) {
  for (int k = 0; text && k < length; ++k)
    if (text[k] != ' ') return k + 1;
  return 0;
}

// Returns a position counted from 1, which is also the trimmed length: "AB  " with length 4 gives
// 2. Zero means blank, empty or null. A terminator inside the length counts as non-blank.
int lastNonBlank(const char* text, int length) {
  for (int k = length - 1; text && k >= 0; --k)
    if (text[k] != ' ') return k + 1;
  return 0;
}

void lengthWithoutTrailingBlanks(const char* text, int* result, int length) {
  int n = lastNonBlank(text, length);
  *result = n < 1 ? 1 : n;
}

void integerToText(const int* value, char* field, int* result, int length) {
  if (!field || length <= 0) {
    if (result) *result = 0;
    return;
  }
  char digits[32];
  int n = snprintf(digits, sizeof digits, "%ld", static_cast<long>(value ? *value : 0));
  // A number that is too long is replaced by stars rather than cut, which would show a wrong
  // value: 1234 in a field of 3 becomes "***" with result 3. The field gets no terminator.
  if (n > length) {
    memset(field, '*', static_cast<size_t>(length));
    *result = length;
    return;
  }
  memcpy(field, digits, static_cast<size_t>(n));
  memset(field + n, ' ', static_cast<size_t>(length - n));
  *result = n;
}

void abbreviatedNameMatch(const char* name, const char* list, const int* count, int* match,
                          int* index, int nameLength, int entryLength) {
  *match = matchNone;
  *index = 0;
  int n = lastNonBlank(name, nameLength);
  // A name longer than an entry can't match, and comparing it would run into the following entry.
  if (n > entryLength || n == 0 || !list) return;
  int found = 0, foundIndex = 0;
  for (int k = 0; k < (count ? *count : 0); ++k) {
    const char* entry = list + static_cast<size_t>(k) * static_cast<size_t>(entryLength);
    if (strncmp(entry, name, static_cast<size_t>(n)) != 0) continue;
    // The name covers the whole entry, so this match wins at once, even over earlier entries that
    // it merely abbreviates. With "STEP" and "STOP", "STEP" is exact, "STE" is unique with index
    // 1, and "ST" matches several and leaves index 0.
    if (lastNonBlank(entry, entryLength) <= n) {
      *match = matchExact;
      *index = k + 1;
      return;
    }
    ++found;
    foundIndex = k + 1;
  }
  if (found == 1) {
    *match = matchUnique;
    *index = foundIndex;
  } else if (found > 1) {
    *match = matchSeveral;
  }
}

void lookupAbbreviatedName(char* name, const int* mode, const char* list, const int* count,
                           int* index, int* error, int nameLength, int entryLength) {
  *error = 0;
  int match = 0;
  abbreviatedNameMatch(name, list, count, &match, index, nameLength, entryLength);
  // An unknown or ambiguous name is left untouched, with index 0.
  if (match != matchExact && match != matchUnique) {
    *error = 2;
    return;
  }
  int m = mode ? *mode : 0;
  // Mode 0 only reports the index. A positive mode also writes the full entry into name, and a
  // negative one moves to the next entry first.
  if (m == 0) return;
  // Wraps round at the end: of three entries, 2 leads to 3 and 3 to 1. A match implies that count
  // and list are not null, so both can be used unchecked from here on.
  if (m < 0) *index = (*index >= *count) ? 1 : *index + 1;
  const char* entry = list + static_cast<size_t>(*index - 1) * static_cast<size_t>(entryLength);
  // The name field takes the entry, blank padded or cut to its declared length.
  for (int k = 0; k < nameLength; ++k) name[k] = k < entryLength ? entry[k] : ' ';
}

int unitIoStub() { return 0; }

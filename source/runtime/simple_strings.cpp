// Concatenation and the String conversions of Real, Integer and Boolean values.
#include "runtime/simple_strings.h"

#include <cstdio>
#include <cstring>

#include "runtime/work_memory.h"
#include "common/model_error.h"

namespace {

// Every conversion formats into this many bytes; the limits keep the texts shorter.
constexpr int conversionBufferSize = 100;
// Widths and digit counts must stay below this magnitude.
constexpr int conversionLimit = 40;

// A copy of the formatted text in the simple-string area.
char* keepText(const char* text) {
  const size_t length = std::strlen(text);
  char* result = SimpleStringAlloc(static_cast<int64_t>(length));
  std::memcpy(result, text, length + 1);
  return result;
}

bool widthAllowed(int width) { return width < conversionLimit && width > -conversionLimit; }

void checkWidthAndPrecision(int width, int precision) {
  modelAssert(widthAllowed(width) && precision < conversionLimit, "precision<40 && minwidth<40",
              "");
}

void checkWidth(int width) { modelAssert(widthAllowed(width), "minwidth<40", ""); }

// Largest width or precision written into a built format: any value from 100 on already
// makes the text too long for the buffer (or, for %g, ends no earlier than at 100 digits),
// so the result does not change, and printf never sees a number that overflows an int.
constexpr int formatNumberClamp = 100;

// Reads the digits at *p into a clamped number and appends it to the built format.
void copyClampedNumber(const char*& p, char*& out) {
  long value = 0;
  while (*p >= '0' && *p <= '9') {
    value = value * 10 + (*p - '0');
    if (value > formatNumberClamp) value = formatNumberClamp;
    ++p;
  }
  out += std::snprintf(out, 8, "%ld", value);
}

// Builds "%" and the format into built (room for 1 + strlen(format) + 1 bytes) when the
// format is one floating-point conversion; false otherwise.
bool buildRealFormat(const char* format, char* built) {
  const char* p = format;
  char* out = built;
  *out++ = '%';
  while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr) *out++ = *p++;
  if (*p >= '1' && *p <= '9') copyClampedNumber(p, out);
  if (*p == '.') {
    *out++ = *p++;
    if (*p >= '0' && *p <= '9') copyClampedNumber(p, out);
  }
  if (*p == '\0' || std::strchr("eEfFgG", *p) == nullptr || p[1] != '\0') return false;
  *out++ = *p;
  *out = '\0';
  return true;
}

}  // namespace

char* StringConcat(const char* a, const char* b) {
  a = NullToEmptyString(a);
  b = NullToEmptyString(b);
  const size_t lengthA = std::strlen(a), lengthB = std::strlen(b);
  char* result = SimpleStringAlloc(static_cast<int64_t>(lengthA + lengthB));
  std::memmove(result, a, lengthA);
  std::memmove(result + lengthA, b, lengthB);
  result[lengthA + lengthB] = '\0';
  return result;
}

char* RealToString(double x, int leftJustified, int minimumLength) {
  checkWidthAndPrecision(minimumLength, 6);
  char buffer[conversionBufferSize];
  std::snprintf(buffer, sizeof buffer, leftJustified ? "%-*.*g" : "%*.*g", minimumLength, 6, x);
  return keepText(buffer);
}

char* RealToStringDigits(double x, int leftJustified, int minimumLength, int significantDigits) {
  checkWidthAndPrecision(minimumLength, significantDigits);
  char buffer[conversionBufferSize];
  std::snprintf(buffer, sizeof buffer, leftJustified ? "%-*.*g" : "%*.*g", minimumLength,
                significantDigits, x);
  return keepText(buffer);
}

char* RealToStringPrecision(double x, int minimumLength, int significantDigits) {
  return RealToStringDigits(x, 0, minimumLength, significantDigits);
}

char* RealToStringFormat(double x, const char* format) {
  format = NullToEmptyString(format);
  char* built = SimpleStringAlloc(static_cast<int64_t>(std::strlen(format)) + 1);
  if (!buildRealFormat(format, built)) {
    char message[300];
    std::snprintf(message, sizeof message,
                  "String(x, format=\"%.200s\") requires one conversion e, E, f, F, g or G",
                  format);
    modelAssert(0, "validRealFormat(format)", message);
  }
  char buffer[conversionBufferSize];
  buffer[conversionBufferSize - 1] = '\0';
  const int length = std::snprintf(buffer, sizeof buffer, built, x);
  modelAssert(length >= 0 && length < conversionBufferSize, "buf[99]=='\\0'", "");
  return keepText(buffer);
}

char* IntegerToString(int i, int leftJustified, int minimumLength) {
  checkWidth(minimumLength);
  char buffer[conversionBufferSize];
  std::snprintf(buffer, sizeof buffer, leftJustified ? "%-*ld" : "%*ld", minimumLength,
                static_cast<long>(i));
  return keepText(buffer);
}

char* IntegerToStringPrecision(int i, int minimumLength, int digits) {
  checkWidthAndPrecision(minimumLength, digits);
  char buffer[conversionBufferSize];
  std::snprintf(buffer, sizeof buffer, "%*.*ld", minimumLength, digits, static_cast<long>(i));
  return keepText(buffer);
}

char* BooleanToString(int b, int leftJustified, int minimumLength) {
  checkWidth(minimumLength);
  char buffer[conversionBufferSize];
  std::snprintf(buffer, sizeof buffer, leftJustified ? "%-*s" : "%*s", minimumLength,
                b != 0 ? "true" : "false");
  return keepText(buffer);
}

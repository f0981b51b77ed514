// Thin wrappers of the platform's standard library.
#include "common/library_wrappers.h"

#include <cctype>
#include <cstdlib>

// Text that does not start with a number gives 0, the same as a real "0"; trailing text is
// ignored, so "12abc" gives 12.
double atofWrapper(const char* text) { return atof(text); }
int atoiWrapper(const char* text) { return atoi(text); }

// The cast keeps a negative char within the range <cctype> accepts: -28 is looked up as 228. EOF
// (-1) thereby becomes the character 255. A match is any nonzero value, not necessarily 1.
int isAlnumChar(int c) { return isalnum(static_cast<unsigned char>(c)); }
int isAlphaChar(int c) { return isalpha(static_cast<unsigned char>(c)); }
int isDigitChar(int c) { return isdigit(static_cast<unsigned char>(c)); }
int isUpperChar(int c) { return isupper(static_cast<unsigned char>(c)); }
int isLowerChar(int c) { return islower(static_cast<unsigned char>(c)); }
int isSpaceChar(int c) { return isspace(static_cast<unsigned char>(c)); }
// The result lies in 0 to 255, so a negative char does not come back negative.
int toUpperChar(int c) { return toupper(static_cast<unsigned char>(c)); }
int toLowerChar(int c) { return tolower(static_cast<unsigned char>(c)); }

// The result is the length the whole text needs, not what was stored: "abcdef" with size 4 leaves
// "abc" and returns 6. A result of size or more therefore means truncation, a negative one a
// format error.
int formatTextArgs(char* buffer, size_t size, const char* format, va_list args) {
  if (!buffer || size == 0) return 0;
  int n = vsnprintf(buffer, size, format, args);
  buffer[size - 1] = '\0';
  return n;
}

int formatText(char* buffer, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = formatTextArgs(buffer, size, format, args);
  va_end(args);
  return n;
}

// Uses up args; the caller still has to call va_end and must not read from the list again.
int printToFileArgs(FILE* file, const char* format, va_list args) {
  return vfprintf(file, format, args);
}

int printToFile(FILE* file, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vfprintf(file, format, args);
  va_end(args);
  return n;
}

// At the end of the input the count is EOF, which is nonzero, so compare with 1; without a
// conversion *value keeps its old content.
int fscanDouble(FILE* file, double* value) { return fscanf(file, " %lg", value); }
int sscanDouble(const char* text, double* value) { return sscanf(text, " %lg", value); }
int fscanFloat(FILE* file, float* value) { return fscanf(file, " %g", value); }
int sscanFloat(const char* text, float* value) { return sscanf(text, " %g", value); }
int sscanInt(const char* text, int* value) { return sscanf(text, " %d", value); }
int fscanInt(FILE* file, int* value) { return fscanf(file, " %d", value); }
// A count below 3 means that the remaining outputs were not assigned.
int fscanThreeDoubles(FILE* file, double* a, double* b, double* c) {
  return fscanf(file, " %lg %lg %lg", a, b, c);
}
int fscanThreeInts(FILE* file, int* a, int* b, int* c) {
  return fscanf(file, " %d %d %d", a, b, c);
}
// A word longer than 255 characters is split: its rest stays in the stream for the next read.
int fscanWord(FILE* file, char* word) { return fscanf(file, "%255s", word); }

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// The format may use fewer than four conversions, as surplus pointers are ignored, but each one
// must match the type its pointer really refers to.
int sscanFormat(const char* text, const char* format, void* a, void* b, void* c, void* d) {
  return sscanf(text, format, a, b, c, d);
}
int sscanFormat1(const char* text, const char* format, void* a) {
  return sscanf(text, format, a);
}
#pragma GCC diagnostic pop

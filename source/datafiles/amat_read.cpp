// Reading matrix files: opening with the class check, the headers of the text form
// and of MAT level 4, and the data of one matrix with type conversion, dimension
// checks and the continued read of a matrix that grows while it is read.
//
// Sizes and names in a file are outside input: dimensions are checked for overflow
// and, for regular files, against the bytes that remain before anything is allocated,
// and a caller's storage is never written past the dimensions of its request.
#include <sys/stat.h>

#include <bit>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "datafiles/amat_io.h"
#include "common/int_conversion.h"
#include "datafiles/amat_messages.h"
#include "datafiles/amatrix.h"
#include "common/messages.h"

static_assert(std::endian::native == std::endian::little,
              "MAT level 4 files are read as little-endian data");

// The program installs its poll of the termination signal here (interrupts.cpp).
int (*amatStopHook)() = nullptr;

namespace {

// The next character of the stream. The program reads a matrix file from one thread only:
// the characters are taken without the stream's lock (which would cost more than the
// character itself).
inline int nextChar(std::FILE* f) { return getc_unlocked(f); }

// White space as the "C" locale (the program's) has it, without the library call.
inline bool isSpace(int c) {
  return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

constexpr int declarationLineLimit = 199;  // characters of a text declaration line
constexpr int binaryNameLimit = 101;       // longer stored names are compared on 100 characters
constexpr int binaryNameCompared = 100;
constexpr int transposedChunk = 20;        // values per read of transposed binary data
constexpr int plainChunk = 1024;           // values per read when converting
constexpr int minRowCapacity = 10;
constexpr size_t numberTokenLimit = 400;   // characters of one text number

// Header of the matrix about to be read.
struct Header {
  char* name;     // name read (owned), null when the request's name was compared
  long nrow;      // rows of the matrix (after the transposed swap)
  long ncol;      // columns
  int type;       // integerMatrix, realMatrix, doubleMatrix or charMatrix
  int precision;  // binary precision digit P
};

bool isRowType(int type) { return type == realRowMatrix || type == doubleRowMatrix; }

// The stop hook: polled before every header, every row of text numbers and every row
// allocated, so that a file that never ends (a device, a pipe fed without end) can be
// stopped.
bool stopRequested() { return amatStopHook != nullptr && amatStopHook() != 0; }

// Names of the file types in the type-mismatch messages.
const char* fileTypeWord(int type) {
  switch (type) {
    case integerMatrix: return "integer";
    case realMatrix: return "real";
    case doubleMatrix: return "double";
    case charMatrix: return "char";
    default: return "unknown";
  }
}

size_t fileElementSize(int fileType) { return fileType == doubleMatrix ? 8 : 4; }

// Bytes left in a regular file after the current position, -1 when unknown.
long long remainingBytes(std::FILE* f) {
  struct stat st;
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  long pos = std::ftell(f);
  if (pos < 0) return -1;
  return st.st_size > pos ? static_cast<long long>(st.st_size) - pos : 0;
}

// Skips white space and "#" comments; returns the next character (left in the stream)
// or EOF.
int skipSpaceAndComments(std::FILE* f) {
  for (;;) {
    int c = nextChar(f);
    if (c == EOF) return EOF;
    if (c == '#') {
      do c = nextChar(f);
      while (c != '\n' && c != EOF);
      if (c == EOF) return EOF;
      continue;
    }
    if (isSpace(c)) continue;
    std::ungetc(c, f);
    return c;
  }
}

// Overflow of rows x columns: the element count must fit an int.
bool tooLarge(long nrow, long ncol) {
  if (nrow > INT_MAX || ncol > INT_MAX) return true;
  if (nrow <= 0 || ncol <= 0) return false;
  return static_cast<long long>(nrow) * ncol > INT_MAX;
}

// ---------------------------------------------------------------------------
// Headers.

int readTextHeader(AmatFile* file, const char* requestName, Header& h) {
  std::FILE* f = file->stream;
  const char* path = amatText(file->path);
  if (skipSpaceAndComments(f) == EOF) {
    if (std::ferror(f)) {
      setLastErrorText(amatMsgHeaderRead, path, amatSystemError());
      return amatError;
    }
    setLastErrorText(amatMsgHeaderRead, path, amatEofAtHeader);
    return amatEndOfFile;
  }
  char line[declarationLineLimit + 1];
  if (std::fgets(line, sizeof line, f) == nullptr) {
    if (std::ferror(f)) {
      setLastErrorText(amatMsgHeaderRead, path, amatSystemError());
      return amatError;
    }
    setLastErrorText(amatMsgHeaderRead, path, amatEofReached);
    return amatEndOfFile;
  }
  char typeWord[11];
  char name[101];
  long rows = 0, cols = 0;
  int items = std::sscanf(line, "%10s %100[^( \t](%ld,%ld)", typeWord, name, &rows, &cols);
  int type = 0;
  if (items == 4) {
    if (std::strcmp(typeWord, "int") == 0) type = integerMatrix;
    else if (std::strcmp(typeWord, "float") == 0) type = realMatrix;
    else if (std::strcmp(typeWord, "double") == 0) type = doubleMatrix;
    else if (std::strcmp(typeWord, "char") == 0) type = charMatrix;
  }
  if (type == 0) {
    setLastErrorText(amatMsgDeclaration, path, line);
    return amatError;
  }
  if (requestName != nullptr) {
    if (std::strcmp(requestName, name) != 0) {
      setLastErrorText(amatMsgDeclarationName, path, line, requestName);
      return amatMismatch;
    }
    h.name = nullptr;
  } else {
    h.name = strdup(name);
    if (h.name == nullptr) {
      setLastErrorText(amatMsgNameStorage, path, static_cast<long>(std::strlen(name) + 1),
                       amatSystemError());
      return amatError;
    }
  }
  if (tooLarge(rows, cols)) {
    setLastErrorText(amatMsgTooLarge, requestName != nullptr ? requestName : h.name, rows, cols,
                     path);
    std::free(h.name);
    h.name = nullptr;
    return amatError;
  }
  h.nrow = rows < INT_MIN ? INT_MIN : rows;
  h.ncol = cols < INT_MIN ? INT_MIN : cols;
  h.type = type;
  h.precision = 0;
  return amatOk;
}

int readBinaryHeader(AmatFile* file, const char* requestName, Header& h) {
  std::FILE* f = file->stream;
  const char* path = amatText(file->path);
  int32_t word[5];
  size_t got = std::fread(word, 1, sizeof word, f);
  if (got != sizeof word) {
    if (std::ferror(f)) {
      setLastErrorText(amatMsgHeaderRead, path, amatSystemError());
      return amatError;
    }
    setLastErrorText(amatMsgHeaderRead, path, amatEofReached);
    // Nothing read: the normal end of the file; a partial header is a damaged file.
    return got == 0 ? amatEndOfFile : amatError;
  }
  int32_t typeWord = word[0], mrows = word[1], ncols = word[2], imagf = word[3],
          namlen = word[4];
  if (typeWord / 1000 != 0) {
    setLastErrorText(amatMsgIncorrectFormat, path);
    return amatError;
  }
  // The stored length counts the name's terminating zero byte, so it is at least 1.
  if (namlen < 1) {
    setLastErrorText(amatMsgNameLength, path, static_cast<long>(namlen));
    return amatError;
  }
  long long left = remainingBytes(f);
  if (left >= 0 && namlen > left) {
    setLastErrorText(amatMsgHeaderRead, path, amatEofReached);
    return amatError;
  }

  // Name.
  const char* shown;
  if (requestName != nullptr) {
    char stored[binaryNameLimit + 1];
    size_t toRead = namlen > binaryNameLimit ? binaryNameCompared : static_cast<size_t>(namlen);
    if (std::fread(stored, 1, toRead, f) != toRead) {
      setLastErrorText(amatMsgHeaderRead, path, std::ferror(f) ? amatSystemError() : amatEofReached);
      return amatError;
    }
    stored[toRead] = '\0';
    if (namlen > binaryNameLimit && std::fseek(f, namlen - binaryNameCompared, SEEK_CUR) != 0) {
      setLastErrorText(amatMsgHeaderRead, path, amatSystemError());
      return amatError;
    }
    if (std::strcmp(stored, requestName) != 0) {
      setLastErrorText(amatMsgBinaryName, stored, path, requestName);
      return amatMismatch;
    }
    h.name = nullptr;
    shown = requestName;
  } else {
    size_t size = namlen > 1 ? static_cast<size_t>(namlen) : 1;
    // One byte more than stored: a name without its zero byte is still terminated.
    char* name = static_cast<char*>(std::malloc(size + 1));
    if (name == nullptr) {
      setLastErrorText(amatMsgNameStorage, path, static_cast<long>(size), amatSystemError());
      return amatError;
    }
    if (std::fread(name, 1, static_cast<size_t>(namlen), f) != static_cast<size_t>(namlen)) {
      setLastErrorText(amatMsgHeaderRead, path, std::ferror(f) ? amatSystemError() : amatEofReached);
      std::free(name);
      return amatError;
    }
    name[namlen] = '\0';
    h.name = name;
    shown = name;
  }

  auto fail = [&h]() {
    std::free(h.name);
    h.name = nullptr;
    return static_cast<int>(amatError);
  };
  if (imagf != 0) {
    setLastErrorText(amatMsgComplex, shown, path, static_cast<long>(imagf));
    return fail();
  }
  int precision = (typeWord % 1000 % 100) / 10;
  int flag = typeWord % 10;
  int type = 0;
  if (flag == 1) {
    type = charMatrix;
  } else if (flag != 0) {
    setLastErrorText(amatMsgTypeFlag, flag, shown, path);
    return fail();
  } else if (precision == 0) {
    type = doubleMatrix;
  } else if (precision == 1) {
    type = realMatrix;
  } else if (precision == 2) {
    type = integerMatrix;
  } else {
    setLastErrorText(amatMsgNumericPrecision, precision, shown, path);
    return fail();
  }
  long rows = file->transposed ? ncols : mrows;
  long cols = file->transposed ? mrows : ncols;
  if (tooLarge(rows, cols)) {
    setLastErrorText(amatMsgTooLarge, shown, rows, cols, path);
    return fail();
  }
  h.nrow = rows;
  h.ncol = cols;
  h.type = type;
  h.precision = precision;
  return amatOk;
}

int readHeader(AmatFile* file, const char* requestName, Header& h) {
  h = Header{};
  if (stopRequested()) {
    setLastErrorText(amatMsgStopped, amatText(file->path));
    return amatError;
  }
  if (file->format == 0) return readTextHeader(file, requestName, h);
  if (file->format == 1) return readBinaryHeader(file, requestName, h);
  setLastErrorText(amatMsgFileFormat, amatText(file->path), static_cast<long>(file->format));
  return amatError;
}

// ---------------------------------------------------------------------------
// Storing values into the target layout.

// Where the values of the matrix go.
struct Target {
  int type;      // target type
  void* data;    // plain: the element array; rows: the row pointer array
  long nrow;     // rows of the column-by-column layout
};

bool putDouble(const Target& t, long i, long j, double v) {
  switch (t.type) {
    case integerMatrix:
      return doubleToInt(v, static_cast<int32_t*>(t.data) + i + j * t.nrow);
    case realMatrix: static_cast<float*>(t.data)[i + j * t.nrow] = static_cast<float>(v); break;
    case doubleMatrix: static_cast<double*>(t.data)[i + j * t.nrow] = v; break;
    case realRowMatrix: static_cast<float**>(t.data)[i][j] = static_cast<float>(v); break;
    case doubleRowMatrix: static_cast<double**>(t.data)[i][j] = v; break;
    default: return false;
  }
  return true;
}

bool putFloat(const Target& t, long i, long j, float v) {
  switch (t.type) {
    case realMatrix: static_cast<float*>(t.data)[i + j * t.nrow] = v; return true;
    case realRowMatrix: static_cast<float**>(t.data)[i][j] = v; return true;
    default: return putDouble(t, i, j, v);
  }
}

bool putInt(const Target& t, long i, long j, int32_t v) {
  if (t.type == integerMatrix) {
    static_cast<int32_t*>(t.data)[i + j * t.nrow] = v;
    return true;
  }
  if (t.type == realMatrix || t.type == realRowMatrix) return putFloat(t, i, j, static_cast<float>(v));
  return putDouble(t, i, j, v);
}

// One value of a binary block of the file type.
bool putRaw(const Target& t, long i, long j, int fileType, const unsigned char* bytes) {
  if (fileType == integerMatrix) {
    int32_t v;
    std::memcpy(&v, bytes, 4);
    return putInt(t, i, j, v);
  }
  if (fileType == realMatrix) {
    float v;
    std::memcpy(&v, bytes, 4);
    return putFloat(t, i, j, v);
  }
  double v;
  std::memcpy(&v, bytes, 8);
  return putDouble(t, i, j, v);
}

// Element size of a plain target type.
size_t targetElementSize(int type) { return type == doubleMatrix || type == doubleRowMatrix ? 8 : 4; }

// ---------------------------------------------------------------------------
// Data.

// Context of one matrix read, for the messages.
struct ReadContext {
  AmatFile* file;
  const char* name;
  long nrow, ncol;
};

int numericDataError(const ReadContext& c, int result) {
  setLastErrorText(amatMsgNumericData, c.name, c.nrow, c.ncol, amatText(c.file->path));
  return result;
}

// Reads one number token (up to white space, a comment or the end of the file) and
// converts it as the platform's formatted reading of a double (or float) does. A
// finite number beyond the largest value (the writer's 16-digit form of the largest
// double, for one) reads as the largest value, not as infinity. Returns false when the
// token is no number.
bool readNumberToken(std::FILE* f, bool asFloat, double* value) {
  char token[numberTokenLimit + 1];
  size_t n = 0;
  int c = nextChar(f);
  while (c != EOF && !isSpace(c) && c != '#') {
    if (n == numberTokenLimit) return false;
    token[n++] = static_cast<char>(c);
    c = nextChar(f);
  }
  if (c != EOF) std::ungetc(c, f);
  token[n] = '\0';
  if (n == 0) return false;
  if (!asFloat) {
    // A plain decimal number (the writer's forms) by the standard library's exact
    // conversion, which is cheaper than strtod and gives the same double; anything else
    // (a sign "+", hexadecimal, infinity, NaN, a value out of range) as before.
    double v;
    const std::from_chars_result r = std::from_chars(token, token + n, v);
    if (r.ec == std::errc() && r.ptr == token + n && std::isfinite(v)) {
      *value = v;
      return true;
    }
  }
  char* end = nullptr;
  errno = 0;
  if (asFloat) {
    float v = std::strtof(token, &end);
    if (errno == ERANGE && std::isinf(v)) v = std::copysign(FLT_MAX, v);
    *value = v;
  } else {
    double v = std::strtod(token, &end);
    if (errno == ERANGE && std::isinf(v)) v = std::copysign(DBL_MAX, v);
    *value = v;
  }
  return end == token + n;
}

// Text numbers, row by row, rows first .. nrow-1.
int readTextNumbers(const ReadContext& c, const Target& t, int fileType, long first) {
  std::FILE* f = c.file->stream;
  for (long i = first; i < c.nrow; i++) {
    if (stopRequested()) {
      setLastErrorText(amatMsgStopped, amatText(c.file->path));
      return amatError;
    }
    for (long j = 0; j < c.ncol; j++) {
      if (skipSpaceAndComments(f) == EOF) {
        setLastErrorText(amatMsgHeaderRead, amatText(c.file->path),
                         std::ferror(f) ? amatSystemError() : amatEofAtHeader);
        return std::ferror(f) ? amatError : amatEndOfFile;
      }
      double v;
      if (!readNumberToken(f, fileType == realMatrix, &v))
        return numericDataError(c, std::feof(f) ? amatEndOfFile : amatError);
      bool stored;
      if (fileType == realMatrix) {
        stored = putFloat(t, i, j, static_cast<float>(v));
      } else {
        if (fileType == integerMatrix) v = std::trunc(v);
        stored = putDouble(t, i, j, v);
      }
      if (!stored) return numericDataError(c, amatError);
    }
  }
  return amatOk;
}

// Data that end early: the file ended (3), or it cannot be read (4).
int shortReadResult(std::FILE* f) { return std::ferror(f) || !std::feof(f) ? amatError : amatEndOfFile; }

// Binary numbers. Not transposed: column by column, all rows. Transposed: row by row
// from row first, in chunks.
int readBinaryNumbers(const ReadContext& c, const Target& t, int fileType, long first) {
  std::FILE* f = c.file->stream;
  size_t size = fileElementSize(fileType);
  unsigned char buffer[plainChunk * 8];
  if (!c.file->transposed) {
    long long total = static_cast<long long>(c.nrow) * c.ncol;
    if (!isRowType(t.type) && t.type == fileType) {
      if (std::fread(t.data, size, static_cast<size_t>(total), f) != static_cast<size_t>(total))
        return numericDataError(c, shortReadResult(f));
      return amatOk;
    }
    long long k = 0;
    while (k < total) {
      size_t n = static_cast<size_t>(total - k < plainChunk ? total - k : plainChunk);
      if (std::fread(buffer, size, n, f) != n) return numericDataError(c, shortReadResult(f));
      for (size_t e = 0; e < n; e++, k++) {
        if (!putRaw(t, k % c.nrow, k / c.nrow, fileType, buffer + e * size))
          return numericDataError(c, amatError);
      }
    }
    return amatOk;
  }
  for (long i = first; i < c.nrow; i++) {
    if (fileType == realMatrix && isRowType(t.type) && stopRequested()) {
      setLastErrorText(amatMsgStopped, amatText(c.file->path));
      return amatError;
    }
    for (long j = 0; j < c.ncol;) {
      size_t n = static_cast<size_t>(c.ncol - j < transposedChunk ? c.ncol - j : transposedChunk);
      if (std::fread(buffer, size, n, f) != n) return numericDataError(c, shortReadResult(f));
      for (size_t e = 0; e < n; e++, j++) {
        if (!putRaw(t, i, j, fileType, buffer + e * size)) return numericDataError(c, amatError);
      }
    }
  }
  return amatOk;
}

// Stores one character row (length characters of text) into rows[i]; a row stripped to
// nothing stays null. Returns false when the row cannot be allocated.
bool storeCharRow(char** rows, long i, const char* text, size_t length, long* longest) {
  length = strnlen(text, length);
  rows[i] = nullptr;
  if (length == 0) return true;
  char* row = static_cast<char*>(std::malloc(length + 1));
  if (row == nullptr) return false;
  std::memcpy(row, text, length);
  row[length] = '\0';
  rows[i] = row;
  if (static_cast<long>(length) > *longest) *longest = static_cast<long>(length);
  return true;
}

void releaseCharRows(char** rows, long count) {
  for (long i = 0; i < count; i++) {
    std::free(rows[i]);
    rows[i] = nullptr;
  }
}

// Text character rows: one line per row, at most ncol + 1 characters kept; a trailing
// carriage return (a file written with CR LF line ends) is not part of the row.
int readTextCharRows(const ReadContext& c, char** rows, long* longest) {
  std::FILE* f = c.file->stream;
  const char* path = amatText(c.file->path);
  long long left = remainingBytes(f);
  size_t keep = static_cast<size_t>(c.ncol) + 1;
  if (left >= 0 && static_cast<long long>(keep) > left) keep = static_cast<size_t>(left) + 1;
  char* line = static_cast<char*>(std::malloc(keep + 2));
  if (line == nullptr) {
    setLastErrorText(amatMsgTextStorage, c.name, c.nrow, c.ncol, path, static_cast<long>(keep + 2));
    return amatError;
  }
  *longest = 0;
  for (long i = 0; i < c.nrow; i++) {
    size_t stored = 0, length = 0;
    bool lastWasCR = false;
    int ch = nextChar(f);
    if (ch == EOF) {
      setLastErrorText(amatMsgTextRow, c.name, c.nrow, c.ncol, path,
                       std::ferror(f) ? amatSystemError() : amatEofReached);
      releaseCharRows(rows, i);
      std::free(line);
      return shortReadResult(f);
    }
    while (ch != EOF && ch != '\n') {
      if (stored < keep + 1) line[stored++] = static_cast<char>(ch);
      lastWasCR = ch == '\r';
      length++;
      ch = nextChar(f);
    }
    if (ch == EOF && std::ferror(f)) {
      setLastErrorText(amatMsgTextRow, c.name, c.nrow, c.ncol, path, amatSystemError());
      releaseCharRows(rows, i);
      std::free(line);
      return amatError;
    }
    size_t effective = lastWasCR ? length - 1 : length;
    size_t kept = effective < keep ? effective : keep;
    line[kept] = '\0';
    // Rows of a text file keep their characters; only an empty line is an empty row.
    rows[i] = nullptr;
    char* row = static_cast<char*>(std::malloc(kept + 1));
    if (row == nullptr) {
      setLastErrorText(amatMsgTextStorage, c.name, c.nrow, c.ncol, path, static_cast<long>(kept + 1));
      releaseCharRows(rows, i);
      std::free(line);
      return amatError;
    }
    std::memcpy(row, line, kept + 1);
    rows[i] = row;
    long rowLength = static_cast<long>(strnlen(row, kept));
    if (rowLength > *longest) *longest = rowLength;
  }
  std::free(line);
  return amatOk;
}

// Strips trailing white space (stripBlanks) or trailing zero bytes.
size_t stripRow(const char* text, size_t length, int stripBlanks) {
  while (length > 0) {
    unsigned char last = static_cast<unsigned char>(text[length - 1]);
    if (stripBlanks ? std::isspace(last) == 0 : last != '\0') break;
    length--;
  }
  return length;
}

// A character code stored as a double; codes outside 0..255 become zero bytes.
char codeFromDouble(double v) {
  return v >= 0.0 && v <= 255.0 ? static_cast<char>(static_cast<unsigned char>(v)) : '\0';
}

int readBinaryCharRows(const ReadContext& c, int precision, int stripBlanks, char** rows,
                       long* longest) {
  std::FILE* f = c.file->stream;
  const char* path = amatText(c.file->path);
  if (precision != 0 && precision != 5) {
    setLastErrorText(amatMsgCharPrecision, precision, c.name, c.nrow, c.ncol, path);
    return amatError;
  }
  size_t codeSize = precision == 0 ? 8 : 1;
  size_t count = static_cast<size_t>(c.nrow) * static_cast<size_t>(c.ncol);
  long long left = remainingBytes(f);
  if (left >= 0 && static_cast<long long>(count * codeSize) > left) {
    setLastErrorText(amatMsgTextRow, c.name, c.nrow, c.ncol, path, amatEofReached);
    return amatEndOfFile;
  }
  // Not transposed: all codes at once; transposed: one row at a time.
  size_t chunk = c.file->transposed ? static_cast<size_t>(c.ncol) : count;
  unsigned char* codes = static_cast<unsigned char*>(std::malloc(chunk * codeSize + 1));
  char* row = static_cast<char*>(std::malloc(static_cast<size_t>(c.ncol) + 1));
  auto fail = [&](long made) {
    releaseCharRows(rows, made);
    std::free(codes);
    std::free(row);
    return static_cast<int>(amatError);
  };
  if (codes == nullptr || row == nullptr) {
    setLastErrorText(amatMsgTextStorage, c.name, c.nrow, c.ncol, path,
                     static_cast<long>(chunk * codeSize + 1));
    return fail(0);
  }
  auto codeAt = [&](size_t k) {
    if (codeSize == 1) return static_cast<char>(codes[k]);
    double v;
    std::memcpy(&v, codes + k * 8, 8);
    return codeFromDouble(v);
  };
  if (!c.file->transposed && std::fread(codes, codeSize, count, f) != count) {
    setLastErrorText(amatMsgTextRow, c.name, c.nrow, c.ncol, path,
                     std::ferror(f) ? amatSystemError() : amatEofReached);
    fail(0);
    return shortReadResult(f);
  }
  *longest = 0;
  for (long i = 0; i < c.nrow; i++) {
    if (c.file->transposed) {
      if (std::fread(codes, codeSize, chunk, f) != chunk) {
        setLastErrorText(amatMsgTextRow, c.name, c.nrow, c.ncol, path,
                         std::ferror(f) ? amatSystemError() : amatEofReached);
        fail(i);
        return shortReadResult(f);
      }
      for (long j = 0; j < c.ncol; j++) row[j] = codeAt(static_cast<size_t>(j));
    } else {
      for (long j = 0; j < c.ncol; j++) row[j] = codeAt(static_cast<size_t>(i + j * c.nrow));
    }
    size_t length = stripRow(row, static_cast<size_t>(c.ncol), stripBlanks);
    if (!storeCharRow(rows, i, row, length, longest)) {
      setLastErrorText(amatMsgTextStorage, c.name, c.nrow, c.ncol, path,
                       static_cast<long>(length + 1));
      return fail(i);
    }
  }
  std::free(codes);
  std::free(row);
  return amatOk;
}

// The stored data must fit in what remains of a regular file.
bool dataFitsFile(const ReadContext& c, int fileType, int format) {
  long long left = remainingBytes(c.file->stream);
  if (left < 0) return true;
  long long count = static_cast<long long>(c.nrow) * c.ncol;
  if (format == 1) return count * static_cast<long long>(fileElementSize(fileType)) <= left;
  return count <= left;  // every text number takes at least one character
}

// Allocates every null row pointer among rows from..to-1 of a row matrix (polling the
// stop hook); made[i - from], when given, marks the rows it allocated (without it every
// row must be null). On failure the rows it allocated are released again.
int allocateRows(const ReadContext& c, void** rows, long from, long to, size_t rowBytes,
                 unsigned char* made) {
  auto undo = [&](long end) {
    for (long k = from; k < end; k++) {
      if (made == nullptr || made[k - from]) {
        std::free(rows[k]);
        rows[k] = nullptr;
      }
    }
  };
  for (long i = from; i < to; i++) {
    if (made != nullptr) made[i - from] = 0;
    if (stopRequested()) {
      undo(i);
      setLastErrorText(amatMsgStopped, amatText(c.file->path));
      return amatError;
    }
    if (rows[i] != nullptr) continue;
    rows[i] = std::malloc(rowBytes > 0 ? rowBytes : 1);
    if (rows[i] == nullptr) {
      undo(i);
      setLastErrorText(amatMsgNumericStorage, c.name, c.nrow, c.ncol, amatText(c.file->path),
                       c.nrow * c.ncol);
      return amatError;
    }
    if (made != nullptr) made[i - from] = 1;
  }
  return amatOk;
}

// Numeric data by the file's form.
int readNumbers(const ReadContext& c, const Target& t, int fileType, long first) {
  if (c.file->format == 0) return readTextNumbers(c, t, fileType, first);
  return readBinaryNumbers(c, t, fileType, first);
}

// The continued read of a row matrix: the rows held so far stay, the rows added since
// are read from the kept position.
int continueRowMatrix(const ReadContext& c, Amatrix* m, int fileType, const long* position) {
  long held = m->nrow;
  long first = m->firstRow < 0 ? 0 : (m->firstRow > held ? held : m->firstRow);
  const char* path = amatText(c.file->path);
  if (c.nrow < held) {
    setLastErrorText(amatMsgRowsShrunk, c.name, c.nrow, c.ncol, path, held);
    return amatError;
  }
  if (c.ncol != m->ncol) {
    setLastErrorText(amatMsgColumnRequired, c.name, c.nrow, c.ncol, path,
                     static_cast<long>(m->ncol));
    return amatMismatch;
  }
  // Text and transposed data run row after row and are read from the kept position;
  // a not-transposed block interleaves the rows and is read whole.
  bool rowWise = c.file->format == 0 || c.file->transposed;
  if (!rowWise) first = 0;
  if (!dataFitsFile(c, fileType, c.file->format) && !rowWise)
    return numericDataError(c, amatEndOfFile);
  if (c.nrow > m->rowCapacity) {
    long capacity = 2L * m->rowCapacity > c.nrow ? 2L * m->rowCapacity : c.nrow;
    void** grown = static_cast<void**>(std::realloc(m->data, static_cast<size_t>(capacity) * sizeof(void*)));
    if (grown == nullptr) {
      setLastErrorText(amatMsgNumericStorage, c.name, c.nrow, c.ncol, path, c.nrow * c.ncol);
      return amatError;
    }
    for (long i = m->rowCapacity; i < capacity; i++) grown[i] = nullptr;
    m->data = grown;
    m->rowCapacity = static_cast<int>(capacity);
  }
  void** rows = static_cast<void**>(m->data);
  int r = allocateRows(c, rows, held, c.nrow,
                       static_cast<size_t>(c.ncol) * targetElementSize(m->type), nullptr);
  if (r != amatOk) return r;
  if (rowWise && std::fseek(c.file->stream, *position, SEEK_SET) != 0) {
    r = numericDataError(c, amatError);
  } else {
    Target t{m->type, m->data, c.nrow};
    r = readNumbers(c, t, fileType, first);
  }
  if (r != amatOk) {
    for (long i = held; i < c.nrow; i++) { std::free(rows[i]); rows[i] = nullptr; }
    return r;
  }
  m->nrow = static_cast<int>(c.nrow);
  m->firstRow = m->nrow;
  return amatOk;
}

}  // namespace

// ---------------------------------------------------------------------------

int amatGetMatrix(AmatFile* file, Amatrix* m, int realType, const long* position, int stripBlanks) {
  if (file == nullptr || file->stream == nullptr || m == nullptr) {
    setLastErrorText(amatMsgFileFormat, file != nullptr ? amatText(file->path) : "",
                     file != nullptr ? static_cast<long>(file->format) : -1L);
    return amatError;
  }
  const char* path = amatText(file->path);

  // A continued read looks at data appended since the stream last read: drop what the
  // stream holds buffered (a seek inside the buffer would keep the old bytes).
  if (position != nullptr && !file->peeked) {
    long here = std::ftell(file->stream);
    std::fflush(file->stream);
    if (here >= 0) std::fseek(file->stream, here, SEEK_SET);
  }

  // 1. Header: the one read ahead, or the next one.
  Header h{};
  if (file->peeked) {
    file->peeked = 0;
    h.name = file->header.name;
    file->header.name = nullptr;
    h.nrow = file->header.nrow;
    h.ncol = file->header.ncol;
    h.type = file->header.type;
    h.precision = file->peekedPrecision;
  } else {
    int r = readHeader(file, m->name, h);
    if (r != amatOk) return r;
  }
  const char* shown = m->name != nullptr ? m->name : amatText(h.name);
  auto fail = [&h](int result) {
    std::free(h.name);
    return result;
  };
  long rows = h.nrow, cols = h.ncol;
  bool callerStorage = m->data != nullptr;
  bool continued = position != nullptr && callerStorage;

  // 2. Checks. Type and sign are checked also in a continued read: storage depends on them.
  int request = m->type;
  bool requestNumeric = request == integerMatrix || request == realMatrix ||
                        request == doubleMatrix || isRowType(request);
  if (requestNumeric && h.type == charMatrix) {
    setLastErrorText(amatMsgNotNumeric, shown, rows, cols, path, "char");
    return fail(amatMismatch);
  }
  if (request == charMatrix && h.type != charMatrix) {
    setLastErrorText(amatMsgNotChar, shown, rows, cols, path, fileTypeWord(h.type));
    return fail(amatMismatch);
  }
  if (rows < 0) {
    setLastErrorText(amatMsgRowNegative, rows, shown, path);
    return fail(amatError);
  }
  if (cols < 0) {
    setLastErrorText(amatMsgColumnNegative, cols, shown, path);
    return fail(amatError);
  }

  // 3. Target type. Caller storage for doubles receives doubles also from a float file.
  int target;
  switch (request) {
    case voidMatrix:
      target = h.type;
      if ((h.type == realMatrix || h.type == doubleMatrix) &&
          (realType == realMatrix || realType == doubleMatrix))
        target = realType;
      break;
    case integerMatrix:
    case realMatrix:
    case charMatrix:
    case realRowMatrix: target = request; break;
    case doubleMatrix: target = h.type == realMatrix && !callerStorage ? realMatrix : doubleMatrix; break;
    case doubleRowMatrix:
      target = h.type == realMatrix && !callerStorage ? realRowMatrix : doubleRowMatrix;
      break;
    default:
      setLastErrorText(amatMsgRequestType, shown, rows, cols, path, static_cast<long>(request));
      return fail(amatError);
  }

  bool empty = rows == 0 || cols == 0;
  if (!continued) {
    // A caller's row array cannot describe more rows than it holds, also without elements.
    long capacity = m->nrow < 0 ? -static_cast<long>(m->nrow) : m->nrow;
    if (empty && callerStorage && (target == charMatrix || isRowType(target)) && capacity > 0 &&
        rows > capacity) {
      setLastErrorText(amatMsgRowBound, shown, rows, cols, path, capacity);
      return fail(amatMismatch);
    }
    if (empty) {
      setLastErrorText(amatMsgZeroElements, shown, rows, cols, path);
      if (m->name == nullptr) m->name = h.name;
      else std::free(h.name);
      m->nrow = static_cast<int>(rows);
      m->ncol = static_cast<int>(cols);
      m->type = target;
      m->firstRow = 0;
      return amatEmpty;
    }
    if (m->nrow > 0 && rows != m->nrow) {
      setLastErrorText(amatMsgRowRequired, shown, rows, cols, path, static_cast<long>(m->nrow));
      return fail(amatMismatch);
    }
    if (m->ncol > 0 && cols != m->ncol) {
      setLastErrorText(amatMsgColumnRequired, shown, rows, cols, path, static_cast<long>(m->ncol));
      return fail(amatMismatch);
    }
    if (m->nrow < 0 && rows > -static_cast<long>(m->nrow)) {
      setLastErrorText(amatMsgRowBound, shown, rows, cols, path, -static_cast<long>(m->nrow));
      return fail(amatMismatch);
    }
    if (m->ncol < 0 && cols > -static_cast<long>(m->ncol)) {
      setLastErrorText(amatMsgColumnBound, shown, rows, cols, path, -static_cast<long>(m->ncol));
      return fail(amatMismatch);
    }
  }

  ReadContext c{file, shown, rows, cols};

  // 5. Continued read of a row matrix.
  if (continued && isRowType(target) && request == target) {
    int r = continueRowMatrix(c, m, h.type, position);
    if (r != amatOk) return fail(r);
    if (m->name == nullptr) m->name = h.name;
    else std::free(h.name);
    return amatOk;
  }

  // Caller storage: its size is that of the request, which must be fully given; the
  // matrix on file must fit it (a continued read skipped the dimension checks).
  if (callerStorage) {
    if (m->nrow == 0 || (m->ncol == 0 && target != charMatrix) || m->type == voidMatrix) {
      setLastErrorText(amatMsgStorageNotDefined, shown, rows, cols, path,
                       static_cast<long>(m->nrow), static_cast<long>(m->ncol),
                       amatTypeName(m->type));
      return fail(amatError);
    }
    long rowCapacity = m->nrow < 0 ? -static_cast<long>(m->nrow) : m->nrow;
    long colCapacity = m->ncol < 0 ? -static_cast<long>(m->ncol) : m->ncol;
    if (rows > rowCapacity) {
      setLastErrorText(amatMsgRowBound, shown, rows, cols, path, rowCapacity);
      return fail(amatMismatch);
    }
    if (target != charMatrix && cols > colCapacity) {
      setLastErrorText(amatMsgColumnBound, shown, rows, cols, path, colCapacity);
      return fail(amatMismatch);
    }
    if (empty) {
      if (m->name == nullptr) m->name = h.name;
      else std::free(h.name);
      m->nrow = static_cast<int>(rows);
      m->ncol = static_cast<int>(cols);
      m->type = target;
      setLastErrorText(amatMsgZeroElements, shown, rows, cols, path);
      return amatEmpty;
    }
  }

  // A file too short for the data it declares fails as its read would, before storage
  // for it is allocated.
  if (target != charMatrix && !dataFitsFile(c, h.type, file->format)) {
    if (file->format == 1) return fail(numericDataError(c, amatEndOfFile));
    setLastErrorText(amatMsgHeaderRead, path, amatEofAtHeader);
    return fail(amatEndOfFile);
  }
  // Every text row takes at least one character (text) or one code byte per element
  // (binary).
  if (target == charMatrix) {
    long long left = remainingBytes(file->stream);
    long long least = file->format == 0 ? rows : static_cast<long long>(rows) * cols;
    if (left >= 0 && least > left) {
      setLastErrorText(amatMsgTextRow, shown, rows, cols, path, amatEofReached);
      return fail(amatEndOfFile);
    }
  }

  // 4. Storage.
  void* data = m->data;
  long long count = static_cast<long long>(rows) * cols;
  int rowCapacity = m->rowCapacity;
  // Rows of a row matrix this call allocates (into caller storage only where a row
  // pointer was null), released on failure.
  unsigned char* made = nullptr;
  if (target == charMatrix) {
    if (!callerStorage) data = std::calloc(static_cast<size_t>(rows), sizeof(char*));
  } else if (isRowType(target)) {
    size_t rowBytes = static_cast<size_t>(cols) * targetElementSize(target);
    if (!callerStorage) {
      rowCapacity = rows > minRowCapacity ? static_cast<int>(rows) : minRowCapacity;
      data = std::calloc(static_cast<size_t>(rowCapacity), sizeof(void*));
    }
    made = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(rows)));
    if (data != nullptr && made != nullptr) {
      int r = allocateRows(c, static_cast<void**>(data), 0, rows, rowBytes, made);
      if (r != amatOk) {
        if (!callerStorage) std::free(data);
        std::free(made);
        return fail(r);
      }
    } else {
      if (!callerStorage) std::free(data);
      data = nullptr;
    }
  } else if (!callerStorage) {
    data = std::malloc(static_cast<size_t>(count) * targetElementSize(target));
  }
  if (data == nullptr) {
    std::free(made);
    setLastErrorText(amatMsgNumericStorage, shown, rows, cols, path, static_cast<long>(count));
    return fail(amatError);
  }
  auto release = [&]() {
    if (isRowType(target)) {
      void** rowArray = static_cast<void**>(data);
      for (long i = 0; i < rows; i++) {
        if (made[i]) {
          std::free(rowArray[i]);
          rowArray[i] = nullptr;
        }
      }
    }
    if (!callerStorage) std::free(data);
  };

  // 6.-9. Data.
  int r;
  long longest = cols;
  if (target == charMatrix) {
    char** rowArray = static_cast<char**>(data);
    if (file->format == 0) r = readTextCharRows(c, rowArray, &longest);
    else r = readBinaryCharRows(c, h.precision, stripBlanks, rowArray, &longest);
  } else {
    Target t{target, data, rows};
    r = readNumbers(c, t, h.type, 0);
  }
  if (r != amatOk) {
    release();
    std::free(made);
    return fail(r);
  }
  std::free(made);

  // 10. The record takes what was read.
  if (m->name == nullptr) m->name = h.name;
  else std::free(h.name);
  m->nrow = static_cast<int>(rows);
  m->ncol = static_cast<int>(target == charMatrix ? longest : cols);
  m->type = target;
  m->data = data;
  if (isRowType(target)) {
    m->rowCapacity = callerStorage ? (rowCapacity > m->nrow ? rowCapacity : m->nrow) : rowCapacity;
    m->firstRow = m->nrow;
  } else {
    m->firstRow = 0;
  }
  return amatOk;
}

int amatGetNext(AmatFile* file, Amatrix* m) { return amatGetMatrix(file, m, 0, nullptr, 1); }

int amatGetNextPrec(AmatFile* file, Amatrix* m, int realType) {
  return amatGetMatrix(file, m, realType, nullptr, 1);
}

int amatGetMore(AmatFile* file, Amatrix* m, int realType, const long* position) {
  return amatGetMatrix(file, m, realType, position, 1);
}

char* amatGetNextName(AmatFile* file, int* endOfFile) {
  if (endOfFile != nullptr) *endOfFile = 0;
  if (file == nullptr || file->stream == nullptr) {
    setLastErrorText(amatMsgFileFormat, file != nullptr ? amatText(file->path) : "",
                     file != nullptr ? static_cast<long>(file->format) : -1L);
    return nullptr;
  }
  std::free(file->header.name);
  file->header = Amatrix{};
  file->peeked = 0;
  Header h{};
  int r = readHeader(file, nullptr, h);
  if (r != amatOk) {
    if (r == amatEndOfFile && endOfFile != nullptr) *endOfFile = 1;
    return nullptr;
  }
  char* copy = strdup(h.name);
  if (copy == nullptr) {
    setLastErrorText(amatMsgNameStorage, amatText(file->path),
                     static_cast<long>(std::strlen(h.name) + 1), amatSystemError());
    std::free(h.name);
    return nullptr;
  }
  file->header.name = h.name;
  file->header.nrow = static_cast<int>(h.nrow);
  file->header.ncol = static_cast<int>(h.ncol);
  file->header.type = h.type;
  file->peekedPrecision = h.precision;
  file->peeked = 1;
  return copy;
}

std::FILE* amatGetClose(AmatFile* file) {
  if (file == nullptr || file->stream == nullptr) return nullptr;
  // The caller can only compare the stream returned: keep its value, not the object.
  std::uintptr_t stream = reinterpret_cast<std::uintptr_t>(file->stream);
  std::fclose(file->stream);
  std::free(file->path);
  amatFree(&file->classMatrix);
  std::free(file->header.name);
  *file = AmatFile{};
  return reinterpret_cast<std::FILE*>(stream);
}

namespace {

// Hands row k of the class matrix over to the caller.
char* takeClassRow(AmatFile* file, int k) {
  if (file == nullptr || file->classMatrix.data == nullptr || file->classMatrix.nrow <= k)
    return nullptr;
  char** rows = static_cast<char**>(file->classMatrix.data);
  char* row = rows[k];
  rows[k] = nullptr;
  return row;
}

// Closes a handle whose opening failed and returns the result.
int failOpen(AmatFile* file, int result) {
  if (file->stream != nullptr) {
    amatGetClose(file);
  } else {
    std::free(file->path);
    amatFree(&file->classMatrix);
    *file = AmatFile{};
  }
  return result;
}

const char* classRow(const Amatrix& m, int k) {
  return amatText(static_cast<char**>(m.data)[k]);
}

// The open failure (amatMsgOpenFailed) with the path whole: in LastErrorText where it
// fits, else printed as a warning of its own that LastErrorText points to.
void setOpenFailure(const char* path, const char* reason) {
  const int length = std::snprintf(nullptr, 0, amatMsgOpenFailed, path, reason);
  if (length >= 0 && static_cast<size_t>(length) < sizeof LastErrorText) {
    setLastErrorText(amatMsgOpenFailed, path, reason);
    return;
  }
  const size_t size = static_cast<size_t>(length) + 1;
  char* text = length >= 0 ? static_cast<char*>(std::malloc(size)) : nullptr;
  if (text == nullptr) {
    setLastErrorText(amatMsgOpenFailed, path, reason);
    return;
  }
  std::snprintf(text, size, amatMsgOpenFailed, path, reason);
  printMessage(messageWarning, text);
  std::free(text);
  setLastErrorText(amatMsgOpenFailedAbove, reason);
}

}  // namespace

char* amatGetClassName(AmatFile* file) { return takeClassRow(file, 0); }
char* amatGetVersion(AmatFile* file) { return takeClassRow(file, 1); }
char* amatGetDescription(AmatFile* file) { return takeClassRow(file, 2); }

int amatGetOpen(const char* path, const char* className, const char* version, AmatFile* file) {
  if (file == nullptr) return 5;
  *file = AmatFile{};
  const char* shownPath = amatText(path);
  errno = 0;
  // Text and binary files read alike here: one binary stream serves both forms.
  std::FILE* f = path != nullptr ? std::fopen(path, "rb") : nullptr;
  if (f == nullptr) {
    setOpenFailure(shownPath, path != nullptr ? amatSystemError() : "no file name");
    return 5;
  }
  file->stream = f;
  int c = nextChar(f);
  if (c == EOF) {
    setLastErrorText(amatMsgFirstChar, shownPath, std::ferror(f) ? amatSystemError() : amatEofReached);
    return failOpen(file, 5);
  }
  if (c == '#') {
    file->format = 0;
    c = nextChar(f);
    if (c == EOF) {
      if (std::ferror(f)) {
        setLastErrorText(amatMsgHeaderRead, shownPath, amatSystemError());
        return failOpen(file, 5);
      }
      setLastErrorText(amatMsgHeaderRead, shownPath, amatEofReached);
      return failOpen(file, 4);
    }
    if (c != '1') {
      setLastErrorText(amatMsgFirstLine, shownPath, "1", c);
      return failOpen(file, 5);
    }
  } else {
    // Binary: the first byte goes back into the stream. The file is never reopened,
    // so a pipe or FIFO reads as a regular file does.
    if (std::ungetc(c, f) == EOF) {
      setLastErrorText(amatMsgHeaderRead, shownPath, amatSystemError());
      return failOpen(file, 5);
    }
    file->format = 1;
  }
  file->path = strdup(path);
  if (file->path == nullptr) {
    setLastErrorText(amatMsgOpenNoStorage, shownPath, amatSystemError());
    return failOpen(file, 5);
  }
  if (className != nullptr && std::strcmp(className, "NoClass") == 0) return 0;

  // The class matrix: a character matrix of any name and size.
  amatInit(&file->classMatrix, nullptr, 0, 0, charMatrix, nullptr);
  int r = amatGetMatrix(file, &file->classMatrix, 0, nullptr, 1);
  if (r == amatMismatch) return failOpen(file, 1);
  if (r == amatEndOfFile) return failOpen(file, 4);
  if (r == amatError) return failOpen(file, 5);
  const Amatrix& cm = file->classMatrix;
  const char* name = amatText(cm.name);
  if (std::strcmp(name, "class") != 0 && std::strcmp(name, "Aclass") != 0) {
    setLastErrorText(amatMsgClassMatrixName, shownPath, name);
    return failOpen(file, 2);
  }
  if (cm.nrow < 3 || cm.data == nullptr) {
    setLastErrorText(amatMsgClassRows, shownPath);
    return failOpen(file, 5);
  }
  if (className == nullptr || std::strcmp(classRow(cm, 0), className) != 0) {
    setLastErrorText(amatMsgClassName, shownPath, classRow(cm, 0), amatText(className));
    return failOpen(file, 2);
  }
  if (version != nullptr && std::strcmp(classRow(cm, 1), version) != 0) {
    setLastErrorText(amatMsgVersion, shownPath, classRow(cm, 1), version);
    return failOpen(file, 3);
  }
  if (cm.nrow >= 4 && std::strcmp(classRow(cm, 3), "binTrans") == 0) file->transposed = 1;
  return 0;
}

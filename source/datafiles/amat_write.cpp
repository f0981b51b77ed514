// Writing matrix files: opening a file of a class (which writes its class matrix),
// writing whole matrices in the text layout or as MAT level 4, and the one-call
// writers of a list of matrices and of a single matrix, which replace a file whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "datafiles/amat_io.h"
#include "datafiles/amat_messages.h"
#include "datafiles/amatrix.h"
#include "datafiles/whole_file.h"
#include "datafiles/whole_file_calls.h"
#include "common/messages.h"
#include "common/number_text.h"

namespace {

constexpr int maxTextNameLength = 100;     // what the text reader accepts
constexpr int integersPerLine = 7;
constexpr int floatsPerLine = 5;
constexpr int doubleLineLimit = 70;        // a double row breaks after a line this long
constexpr double floatLimit = 3.4028234663852886e+38;   // FLT_MAX
constexpr double doubleLimit = 1.7976931348623157e+308;  // DBL_MAX
constexpr double integralFloatLimit = 100000;            // integral values printed as integers
constexpr double integerColumnLimit = 10000000;          // 7 digits
constexpr int binaryChunk = 1024;
constexpr size_t outputBufferSize = 16384;
constexpr size_t numberRoom = 64;          // room asked for one number text
constexpr int doubleTextWidth = 23;        // " %23.15E": no text is wider
constexpr unsigned memoEntries = 64;
constexpr int blankRun = 16;
constexpr char blankRunText[blankRun + 1] = "                ";

// MAT level 4 type words: M*1000 + O*100 + P*10 + T.
constexpr int32_t matTypeDouble = 0;
constexpr int32_t matTypeFloat = 10;
constexpr int32_t matTypeInteger = 20;
constexpr int32_t matTypeChar = 51;

// Text output gathered in a buffer and handed to the stream in large pieces, with the
// first failure and its error number.
struct Output {
  std::FILE* f;
  bool failed;
  int error;
  size_t used;
  char buffer[outputBufferSize];
};

void fail(Output& o, int error) {
  o.failed = true;
  o.error = error;
}

// Hands the gathered text to the stream.
void flush(Output& o) {
  if (!o.failed && o.used > 0 && std::fwrite(o.buffer, 1, o.used, o.f) != o.used) fail(o, errno);
  o.used = 0;
}

// Room for n more characters (n at most the buffer's size) at the end of the buffer.
char* room(Output& o, size_t n) {
  if (o.used + n > sizeof o.buffer) flush(o);
  return o.buffer + o.used;
}

void put(Output& o, const void* data, size_t n) {
  if (o.failed || n == 0) return;
  if (o.used + n > sizeof o.buffer) {
    flush(o);
    if (n > sizeof o.buffer) {
      if (!o.failed && std::fwrite(data, 1, n, o.f) != n) fail(o, errno);
      return;
    }
  }
  std::memcpy(o.buffer + o.used, data, n);
  o.used += n;
}

void put(Output& o, const char* text) { put(o, text, std::strlen(text)); }

void put(Output& o, char c) {
  if (o.used == sizeof o.buffer) flush(o);
  o.buffer[o.used++] = c;
}

// n copies of the character c.
void putRun(Output& o, char c, long n) {
  while (n > 0 && !o.failed) {
    size_t piece = n < static_cast<long>(sizeof o.buffer) ? static_cast<size_t>(n) : sizeof o.buffer;
    std::memset(room(o, piece), c, piece);
    o.used += piece;
    n -= static_cast<long>(piece);
  }
}

// "%*ld" (width at most numberRoom - 21).
void putInteger(Output& o, long v, int width) {
  if (o.failed) return;
  int n = integerText(room(o, numberRoom), numberRoom, v, width);
  if (n < 0) fail(o, EOVERFLOW);
  else o.used += static_cast<size_t>(n);
}

// " %*ld" and then `blanks` blanks (at most blankRun; width at most numberRoom - 40).
void putSpacedInteger(Output& o, long v, int width, int blanks) {
  if (o.failed) return;
  char* p = room(o, numberRoom);
  // One digit with its sign (most of the entries' kinds, categories and types): the field
  // as two runs of blanks and the digit over them, without the general conversion.
  if (v > -10 && v < 10) {
    const int field = width > (v < 0 ? 2 : 1) ? width : (v < 0 ? 2 : 1);
    if (1 + field + blanks <= 2 * blankRun) {
      std::memcpy(p, blankRunText, blankRun);
      std::memcpy(p + blankRun, blankRunText, blankRun);
      p[field] = static_cast<char>('0' + (v < 0 ? -v : v));
      if (v < 0) p[field - 1] = '-';
      o.used += static_cast<size_t>(1 + field + blanks);
      return;
    }
  }
  p[0] = ' ';
  int n = integerText(p + 1, static_cast<int>(numberRoom) - 1 - blankRun, v, width);
  if (n < 0) {
    fail(o, EOVERFLOW);
    return;
  }
  // A whole run of blanks in one copy; those beyond `blanks` are not counted.
  std::memcpy(p + 1 + n, blankRunText, blankRun);
  o.used += static_cast<size_t>(1 + n + blanks);
}

// "%*.*E" (width at most numberRoom - largestExponentPrecision - 8).
void putExponent(Output& o, double v, int width, int precision) {
  if (o.failed) return;
  int n = exponentText(room(o, numberRoom), numberRoom, v, width, precision);
  if (n < 0) fail(o, EOVERFLOW);
  else o.used += static_cast<size_t>(n);
}

// Texts of the values of one double matrix already written, by a hash of their bits:
// the initial values repeat a few values many times, and a value with the same bits
// has the same text.
struct ExponentMemo {
  struct Entry {
    uint64_t bits;
    int length;  // 0: empty
    char text[doubleTextWidth];
  };
  Entry entries[memoEntries];
};

// " %23.15E".
void putDouble(Output& o, ExponentMemo& memo, double v) {
  if (o.failed) return;
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  ExponentMemo::Entry& e = memo.entries[(bits ^ (bits >> 29) ^ (bits >> 47)) % memoEntries];
  if (e.length == 0 || e.bits != bits) {
    int n = exponentText(e.text, doubleTextWidth, v, doubleTextWidth, 15);
    if (n < 0) {
      e.length = 0;
      fail(o, EOVERFLOW);
      return;
    }
    e.bits = bits;
    e.length = n;
  }
  char* p = room(o, doubleTextWidth + 1);
  p[0] = ' ';
  std::memcpy(p + 1, e.text, doubleTextWidth);  // every text is exactly this wide
  o.used += doubleTextWidth + 1;
}

// "<type> <name>(<rows>,<cols>)\n".
void putDeclaration(Output& o, const char* type, const char* name, long rows, long cols) {
  put(o, type);
  put(o, ' ');
  put(o, name);
  put(o, '(');
  putInteger(o, rows, 0);
  put(o, ',');
  putInteger(o, cols, 0);
  put(o, ")\n", 2);
}

int digitCount(unsigned long long v) {
  int digits = 1;
  while (v >= 10) {
    v /= 10;
    digits++;
  }
  return digits;
}

double limitValue(double v, double limit) {
  if (std::isnan(v)) return -limit;
  if (v > limit) return limit;
  if (v < -limit) return -limit;
  return v;
}

// Whether v has no fractional part (as modf finds it): every double of magnitude 2^52
// or more and the infinities have none, NaN has one.
bool isIntegral(double v) {
  constexpr double noFractionFrom = 4503599627370496.0;  // 2^52
  if (!(std::fabs(v) < noFractionFrom)) return !std::isnan(v);
  return static_cast<double>(static_cast<long long>(v)) == v;
}

// Element (i, j) of a numeric matrix as a double.
double element(const Amatrix& m, long i, long j) {
  switch (m.type) {
    case integerMatrix: return static_cast<const int32_t*>(m.data)[i + j * m.nrow];
    case realMatrix: return static_cast<const float*>(m.data)[i + j * m.nrow];
    case doubleMatrix: return static_cast<const double*>(m.data)[i + j * m.nrow];
    case realRowMatrix: return static_cast<float* const*>(m.data)[i][j];
    default: return static_cast<double* const*>(m.data)[i][j];
  }
}

const char* rowText(const Amatrix& m, long i) {
  return amatText(static_cast<char* const*>(m.data)[i]);
}

size_t longestRow(const Amatrix& m) {
  size_t longest = 0;
  for (long i = 0; i < m.nrow; i++) {
    size_t n = std::strlen(rowText(m, i));
    if (n > longest) longest = n;
  }
  return longest;
}

void rowComment(Output& o, const char* const* rowComments, long i, int offset) {
  if (rowComments == nullptr || rowComments[i] == nullptr) return;
  if (offset > 0) {
    if (offset - 1 + 2 <= blankRun) {
      // One copy of a run of blanks, "# " over its end.
      char* p = room(o, blankRun);
      std::memcpy(p, blankRunText, blankRun);
      p[offset - 1] = '#';
      o.used += static_cast<size_t>(offset + 1);
    } else {
      putRun(o, ' ', offset - 1);
      put(o, "# ", 2);
    }
  }
  put(o, rowComments[i]);
}

// ---------------------------------------------------------------------------
// Text layout.

void writeTextIntegers(Output& o, const Amatrix& m, const char* const* rowComments, int offset) {
  const int32_t* v = static_cast<const int32_t*>(m.data);
  long long count = static_cast<long long>(m.nrow) * m.ncol;
  unsigned long long largest = 0;
  bool negative = false;
  for (long long k = 0; k < count; k++) {
    long long x = v[k];
    if (x < 0) negative = true;
    unsigned long long magnitude = static_cast<unsigned long long>(x < 0 ? -x : x);
    if (magnitude > largest) largest = magnitude;
  }
  int width = digitCount(largest) + (negative ? 1 : 0);
  putDeclaration(o, "int", m.name, m.nrow, m.ncol);
  for (long i = 0; i < m.nrow; i++) {
    for (long j = 0; j < m.ncol; j++) {
      putSpacedInteger(o, v[i + j * m.nrow], width, 0);
      if ((j + 1) % integersPerLine == 0 && j + 1 < m.ncol) put(o, "\n    ", 5);
    }
    rowComment(o, rowComments, i, offset);
    put(o, '\n');
  }
  put(o, '\n');
}

void writeTextFloats(Output& o, const Amatrix& m, const char* const* rowComments, int offset) {
  putDeclaration(o, "float", m.name, m.nrow, m.ncol);
  for (long i = 0; i < m.nrow; i++) {
    for (long j = 0; j < m.ncol; j++) {
      double v = limitValue(element(m, i, j), floatLimit);
      if (isIntegral(v) && v >= -integralFloatLimit && v <= integralFloatLimit) {
        putSpacedInteger(o, static_cast<long>(v), 7, 7);  // " %7ld       "
      } else {
        put(o, ' ');
        putExponent(o, v, 14, 7);  // " %14.7E"
      }
      if ((j + 1) % floatsPerLine == 0 && j + 1 < m.ncol) put(o, "\n    ", 5);
    }
    rowComment(o, rowComments, i, offset);
    put(o, '\n');
  }
  put(o, '\n');
}

// Returns false when the column widths cannot be allocated.
bool writeTextDoubles(Output& o, const Amatrix& m, const char* const* rowComments, int offset) {
  bool limited = m.type == doubleMatrix;
  auto value = [&](long i, long j) {
    return limited ? limitValue(static_cast<const double*>(m.data)[i + j * m.nrow], doubleLimit)
                   : static_cast<double* const*>(m.data)[i][j];
  };
  // Integer width of every column; 0: the column is not integral.
  int* width = static_cast<int*>(std::calloc(m.ncol > 0 ? static_cast<size_t>(m.ncol) : 1, sizeof(int)));
  if (width == nullptr) return false;
  for (long j = 0; j < m.ncol; j++) {
    double largest = 0;
    bool integral = true;
    for (long i = 0; i < m.nrow && integral; i++) {
      double v = value(i, j);
      integral = isIntegral(v) && std::fabs(v) < integerColumnLimit;
      if (integral && std::fabs(v) > largest) largest = std::fabs(v);
    }
    width[j] = integral ? digitCount(static_cast<unsigned long long>(largest)) : 0;
  }
  ExponentMemo* memo = static_cast<ExponentMemo*>(std::calloc(1, sizeof(ExponentMemo)));
  if (memo == nullptr) {
    std::free(width);
    return false;
  }
  putDeclaration(o, "double", m.name, m.nrow, m.ncol);
  for (long i = 0; i < m.nrow; i++) {
    int lineLength = 0;
    for (long j = 0; j < m.ncol; j++) {
      double v = value(i, j);
      if (width[j] > 0) {
        putSpacedInteger(o, static_cast<long>(v), width[j] + 1, 0);  // " %*ld"
        lineLength += width[j] + 2;
      } else if (isIntegral(v) && v >= -integralFloatLimit && v <= integralFloatLimit) {
        putSpacedInteger(o, static_cast<long>(v), 7, 16);  // " %7ld                "
        lineLength += 24;
      } else {
        putDouble(o, *memo, v);
        lineLength += 24;
      }
      if (lineLength > doubleLineLimit && j + 1 < m.ncol) {
        put(o, '\n');
        lineLength = 0;
      }
    }
    rowComment(o, rowComments, i, offset);
    put(o, '\n');
  }
  put(o, '\n');
  std::free(memo);
  std::free(width);
  return true;
}

void writeTextChars(Output& o, const Amatrix& m) {
  long columns = m.ncol == 0 || m.nrow == 0 ? static_cast<long>(longestRow(m)) : m.ncol;
  putDeclaration(o, "char", m.name, m.nrow, columns);
  for (long i = 0; i < m.nrow; i++) {
    put(o, rowText(m, i));
    put(o, '\n');
  }
  put(o, '\n');
}

// ---------------------------------------------------------------------------
// MAT level 4.

void writeItems(Output& o, const void* data, size_t size, size_t count) { put(o, data, size * count); }

void writeBinaryHeader(Output& o, int32_t type, long rows, long cols, bool transposed,
                       const char* name) {
  size_t nameLength = std::strlen(name) + 1;
  int32_t header[5] = {type, static_cast<int32_t>(transposed ? cols : rows),
                       static_cast<int32_t>(transposed ? rows : cols), 0,
                       static_cast<int32_t>(nameLength)};
  writeItems(o, header, sizeof header[0], 5);
  writeItems(o, name, 1, nameLength);
}

void writeBinaryNumbers(Output& o, const Amatrix& m, bool transposed) {
  int32_t type;
  size_t size;
  switch (m.type) {
    case integerMatrix: type = matTypeInteger; size = 4; break;
    case realMatrix:
    case realRowMatrix: type = matTypeFloat; size = 4; break;
    default: type = matTypeDouble; size = 8; break;
  }
  writeBinaryHeader(o, type, m.nrow, m.ncol, transposed, m.name);
  bool rowStorage = m.type == realRowMatrix || m.type == doubleRowMatrix;
  if (!transposed && !rowStorage) {
    writeItems(o, m.data, size, static_cast<size_t>(m.nrow) * static_cast<size_t>(m.ncol));
    return;
  }
  if (transposed && rowStorage) {
    void* const* rows = static_cast<void* const*>(m.data);
    for (long i = 0; i < m.nrow; i++) writeItems(o, rows[i], size, static_cast<size_t>(m.ncol));
    return;
  }
  // Gathered element by element: row storage column by column, or a plain matrix row by row.
  unsigned char buffer[binaryChunk * 8];
  size_t used = 0;
  long outer = transposed ? m.nrow : m.ncol;
  long inner = transposed ? m.ncol : m.nrow;
  for (long a = 0; a < outer; a++) {
    for (long b = 0; b < inner; b++) {
      long i = transposed ? a : b;
      long j = transposed ? b : a;
      const void* source;
      switch (m.type) {
        case integerMatrix: source = static_cast<const int32_t*>(m.data) + i + j * m.nrow; break;
        case realMatrix: source = static_cast<const float*>(m.data) + i + j * m.nrow; break;
        case doubleMatrix: source = static_cast<const double*>(m.data) + i + j * m.nrow; break;
        case realRowMatrix: source = static_cast<float* const*>(m.data)[i] + j; break;
        default: source = static_cast<double* const*>(m.data)[i] + j; break;
      }
      std::memcpy(buffer + used * size, source, size);
      if (++used == binaryChunk) {
        writeItems(o, buffer, size, used);
        used = 0;
      }
    }
  }
  writeItems(o, buffer, size, used);
}

// Returns false when the row lengths cannot be allocated.
bool writeBinaryChars(Output& o, const Amatrix& m, bool transposed, char pad) {
  const long rows = m.nrow > 0 ? m.nrow : 0;
  size_t* lengths = static_cast<size_t*>(std::malloc(sizeof(size_t) * static_cast<size_t>(rows > 0 ? rows : 1)));
  if (lengths == nullptr) return false;
  size_t width = 0;
  for (long i = 0; i < rows; i++) {
    lengths[i] = std::strlen(rowText(m, i));
    if (lengths[i] > width) width = lengths[i];
  }
  writeBinaryHeader(o, matTypeChar, m.nrow, static_cast<long>(width), transposed, m.name);
  if (transposed) {
    for (long i = 0; i < rows; i++) {
      put(o, rowText(m, i), lengths[i]);
      putRun(o, pad, static_cast<long>(width - lengths[i]));
    }
  } else {
    // Column by column: character c of every row, the pad beyond a row's end.
    for (size_t c = 0; c < width && !o.failed; c++) {
      for (long i = 0; i < rows; i++) put(o, c < lengths[i] ? rowText(m, i)[c] : pad);
    }
  }
  std::free(lengths);
  return true;
}

const char* handlePath(const AmatPutFile* putFile) {
  return putFile->path != nullptr ? putFile->path : "stdout";
}

}  // namespace

int amatPutMatrixExt(AmatPutFile* putFile, Amatrix m, const char* comment,
                     const char* const* rowComments, int offset, char pad) {
  const char* name = amatText(m.name);
  long rows = m.nrow, cols = m.ncol;
  if (putFile == nullptr || putFile->stream == nullptr) {
    setLastErrorText(amatMsgPutClosed, name);
    return 1;
  }
  const char* path = handlePath(putFile);
  if (m.type == voidMatrix) {
    setLastErrorText(amatMsgPutVoid, name, rows, cols, path);
    return 1;
  }
  if (m.type < 0 || m.type > doubleRowMatrix) {
    setLastErrorText(amatMsgPutType, name, rows, cols, path, static_cast<long>(m.type));
    return 1;
  }
  if (m.name == nullptr) {
    setLastErrorText(amatMsgPutNoName, path);
    return 1;
  }
  size_t nameLength = std::strlen(m.name);
  if (putFile->format == 0 && (nameLength == 0 || nameLength > maxTextNameLength)) {
    setLastErrorText(amatMsgPutLongName, name, path);
    return 1;
  }
  bool hasElements = rows > 0 && (cols > 0 || m.type == charMatrix);
  if (rows < 0 || cols < 0 || nameLength >= INT_MAX || (hasElements && m.data == nullptr)) {
    setLastErrorText(amatMsgPutBadMatrix, name, rows, cols, path);
    return 1;
  }

  // The buffer is large: it lives on the heap.
  Output* output = static_cast<Output*>(std::malloc(sizeof(Output)));
  if (output == nullptr) {
    setLastErrorText(amatMsgPutFailed, name, rows, cols, path, amatNotEnoughMemory);
    return 1;
  }
  Output& o = *output;
  o.f = putFile->stream;
  o.failed = false;
  o.error = 0;
  o.used = 0;
  if (putFile->format == 0) {
    if (comment != nullptr && comment[0] != '\0') {
      put(o, comment);
      put(o, '\n');
    }
    switch (m.type) {
      case integerMatrix: writeTextIntegers(o, m, rowComments, offset); break;
      case realMatrix:
      case realRowMatrix: writeTextFloats(o, m, rowComments, offset); break;
      case doubleMatrix:
      case doubleRowMatrix:
        if (!writeTextDoubles(o, m, rowComments, offset)) {
          flush(o);
          std::free(output);
          setLastErrorText(amatMsgPutFailed, name, rows, cols, path, amatNotEnoughMemory);
          return 1;
        }
        break;
      default: writeTextChars(o, m); break;
    }
  } else {
    bool transposed = putFile->transposed != 0;
    if (m.type != charMatrix) {
      writeBinaryNumbers(o, m, transposed);
    } else if (!writeBinaryChars(o, m, transposed, pad)) {
      flush(o);
      std::free(output);
      setLastErrorText(amatMsgPutFailed, name, rows, cols, path, amatNotEnoughMemory);
      return 1;
    }
  }
  flush(o);
  if (!o.failed && std::ferror(putFile->stream)) fail(o, errno);
  const bool failed = o.failed;
  const int error = o.error;
  std::free(output);
  if (failed) {
    setLastErrorText(amatMsgPutFailed, name, rows, cols, path, std::strerror(error));
    return 1;
  }
  return 0;
}

int amatPutMatrixComment(AmatPutFile* putFile, Amatrix m, const char* comment,
                         const char* const* rowComments, int offset) {
  return amatPutMatrixExt(putFile, m, comment, rowComments, offset, ' ');
}

int amatPutMatrix(AmatPutFile* putFile, Amatrix m) {
  return amatPutMatrixExt(putFile, m, nullptr, nullptr, 0, ' ');
}

int amatPutMatrixPad(AmatPutFile* putFile, Amatrix m, char pad) {
  return amatPutMatrixExt(putFile, m, nullptr, nullptr, 0, pad);
}

namespace {

// Writes the start of a file on an open handle: the first line of the text form and,
// with a non-empty className, the class matrix; then sets the transposed flag. A
// failure closes the handle and gives 1.
int putFileStart(AmatPutFile* putFile, int binary, int bstruct, const char* className,
                 const char* version, const char* description) {
  putFile->format = binary ? 1 : 0;
  bool failed = false;
  int error = 0;
  if (putFile->format == 0 && std::fputs("#1\n", putFile->stream) < 0) {
    failed = true;
    error = errno;
  }
  if (!failed && className != nullptr && className[0] != '\0') {
    const char* rows[4] = {className, version != nullptr ? version : " ",
                           description != nullptr ? description : " ",
                           bstruct ? "binTrans" : "binNormal"};
    Amatrix classMatrix{};
    amatInit(&classMatrix, "Aclass", binary ? 4 : 3, 0, charMatrix, const_cast<char**>(rows));
    errno = 0;
    if (amatPutMatrixExt(putFile, classMatrix, nullptr, nullptr, 0, ' ') != 0) {
      failed = true;
      error = errno;
    }
  }
  if (failed) {
    setLastErrorText(amatMsgPutClass, amatText(className), handlePath(putFile),
                     std::strerror(error));
    amatPutClose(putFile);
    return 1;
  }
  putFile->transposed = bstruct ? 1 : 0;
  return 0;
}

// Writes every item of a write list (null matrices skipped); 0, or 1 at the first failure.
int putItems(AmatPutFile* putFile, const AmatPutItem* items, int count) {
  for (int k = 0; k < count; k++) {
    const AmatPutItem& item = items[k];
    if (item.matrix != nullptr &&
        amatPutMatrixExt(putFile, *item.matrix, item.comment, item.rowComments, item.offset,
                         ' ') != 0)
      return 1;
  }
  return 0;
}

// The message of a write list whose data did not reach the file, naming its last matrix.
void putFailed(const AmatPutItem* items, int count, const char* path) {
  const Amatrix* last = count > 0 ? items[count - 1].matrix : nullptr;
  setLastErrorText(amatMsgPutFailed, last != nullptr ? amatText(last->name) : "",
                   last != nullptr ? static_cast<long>(last->nrow) : 0L,
                   last != nullptr ? static_cast<long>(last->ncol) : 0L, path,
                   amatSystemError());
}

// Appends to LastErrorText the line (format, with one "%s") that names a file kept after
// a failed copy in place. A path too long for the room left there is printed whole in a
// warning of its own, to which the error text then points (above).
void appendKeptFile(const char* format, const char* above, const char* kept) {
  const size_t used = strnlen(LastErrorText, sizeof LastErrorText);
  const size_t size = std::strlen(format) + std::strlen(kept) + 1;
  if (used + size <= sizeof LastErrorText) {
    appendLastErrorText(format, kept);
    return;
  }
  char* line = static_cast<char*>(std::malloc(size));
  if (line == nullptr) {
    appendLastErrorText(format, kept);
    return;
  }
  std::snprintf(line, size, format, kept);
  printMessage(messageWarning, line);
  std::free(line);
  appendLastErrorText("%s", above);
}

// Sets LastErrorText to the error text of a whole-file write where it fits there whole;
// a longer one (a long path) is printed whole as a warning, to which the error text then
// points.
void setWholeFileError(const char* text) {
  if (std::strlen(text) < sizeof LastErrorText) {
    setLastErrorText("%s", text);
    return;
  }
  printMessage(messageWarning, text);
  setLastErrorText("%s", amatMsgPutErrorAbove);
}

// The error of a whole-file write from format, which takes the path whole ("%s") and the
// system's error (a format without it leaves it unused, as printf does).
void setPathError(const char* format, const char* path) {
  const char* error = amatSystemError();
  const size_t size = std::strlen(format) + std::strlen(path) + std::strlen(error) + 1;
  char* text = static_cast<char*>(std::malloc(size));
  if (text == nullptr) {
    setLastErrorText(format, path, error);
    return;
  }
  std::snprintf(text, size, format, path, error);
  setWholeFileError(text);
  std::free(text);
}

// The error of a whole-file write whose heading (format with "%s" for the path, and where
// it has a second "%s" for the system's error text error) is followed by a line for each
// place that refused a private copy of its contents (beside it, $TMPDIR, /tmp) with its
// refusal, after the line placesIntro where there is such a place (null: none); where
// none was tried, by the line of the place beside it with the refusal text fallback
// (null: no such line).
void setPlacesError(const char* heading, const char* path, const char* error,
                    const PlaceRefusals& refusals, const char* fallback,
                    const char* placesIntro = nullptr) {
  if (fallback == nullptr) fallback = "";
  if (placesIntro == nullptr || refusals.count == 0) placesIntro = "";
  size_t size = std::strlen(heading) + std::strlen(path) + std::strlen(error) +
                std::strlen(placesIntro) + 1;
  for (int k = 0; k < refusals.count; k++) {
    const char* directory = placeDirectory(refusals.place[k]);
    size += std::strlen(amatMsgPutNoBackupIn) + std::strlen(std::strerror(refusals.error[k])) +
            (directory != nullptr ? std::strlen(directory) : 0);
  }
  if (refusals.count == 0) size += std::strlen(amatMsgPutNoBackupBeside) + std::strlen(fallback);
  char* text = static_cast<char*>(std::malloc(size));
  if (text == nullptr) {
    setLastErrorText(heading, path, error);
    if (refusals.count == 0 && fallback[0] != '\0')
      appendLastErrorText(amatMsgPutNoBackupBeside, fallback);
    return;
  }
  // A heading without a second conversion leaves error unused, as printf does.
  size_t used = static_cast<size_t>(std::snprintf(text, size, heading, path, error));
  if (used < size) used += static_cast<size_t>(std::snprintf(text + used, size - used, "%s",
                                                              placesIntro));
  for (int k = 0; k < refusals.count && used < size; k++) {
    const char* directory = placeDirectory(refusals.place[k]);
    const char* error = std::strerror(refusals.error[k]);
    const int n = refusals.place[k] == PrivatePlace::beside || directory == nullptr
                      ? std::snprintf(text + used, size - used, amatMsgPutNoBackupBeside, error)
                      : std::snprintf(text + used, size - used, amatMsgPutNoBackupIn,
                                      directory, error);
    if (n > 0) used += static_cast<size_t>(n);
  }
  if (refusals.count == 0 && fallback[0] != '\0' && used < size)
    std::snprintf(text + used, size - used, amatMsgPutNoBackupBeside, fallback);
  setWholeFileError(text);
  std::free(text);
}

// Whether two lists of places refused the same way: the same places, each with the same
// refusal.
bool sameRefusals(const PlaceRefusals& a, const PlaceRefusals& b) {
  if (a.count != b.count) return false;
  for (int k = 0; k < a.count; k++)
    if (a.place[k] != b.place[k] || a.error[k] != b.error[k]) return false;
  return true;
}

// Appends to LastErrorText a line for each place that refused a private copy, with its
// refusal (the place lines of setPlacesError).
void appendPlaceLines(const PlaceRefusals& refusals) {
  for (int k = 0; k < refusals.count; k++) {
    const char* directory = placeDirectory(refusals.place[k]);
    const char* error = std::strerror(refusals.error[k]);
    if (refusals.place[k] == PrivatePlace::beside || directory == nullptr)
      appendLastErrorText(amatMsgPutNoBackupBeside, error);
    else
      appendLastErrorText(amatMsgPutNoBackupIn, directory, error);
  }
}

// What a call of amatPutAll writes: the start of the file and its items.
struct PutContents {
  const char* path;
  int binary;
  const char* className;
  const char* version;
  const char* description;
  const AmatPutItem* items;
  int count;
};

// Whether a failed write ran out of room where the data were going: no block or inode
// left on the volume, or the user's quota reached.
bool noRoomError(int error) { return error == ENOSPC || error == EDQUOT; }

// Writes the contents (context: the PutContents) again into stream, as the write did:
// the whole-file writer's way to have them again (ContentsAgain). Returns true where
// every byte reached the stream.
bool writeContentsAgain(std::FILE* stream, void* context) {
  const PutContents& c = *static_cast<const PutContents*>(context);
  AmatPutFile putFile;
  amatPutOpenStream(stream, c.path, &putFile);
  const bool failed =
      putFileStart(&putFile, c.binary, 0, c.className, c.version, c.description) != 0 ||
      putItems(&putFile, c.items, c.count) != 0;
  amatPutClose(&putFile);
  return !failed && std::fflush(stream) == 0 && std::ferror(stream) == 0;
}

// Where the new contents of a whole-file write were lost: at the open of the name or of
// the file that was to gather them, at the open where every name tried for that file
// beside the name was taken, or at a write into that file.
enum class LostAt { open, besideTaken, write };

// What the name of a whole-file write holds after its new contents were lost there.
enum class NameHolds {
  oldContents,   // the file that was under it, as it was
  nothing,       // no file: nothing was written under it
  unknown,       // not even a look at the name tells (no permission to search its
                 // directory, a failing device): only that the run did not touch it
  part,          // a new file written straight under it that could not be removed again,
                 // or not looked at: a part of the new contents
};

// Whether the place beside the name is among those that refused a private copy.
bool besideRefused(const PlaceRefusals& refusals) {
  for (int k = 0; k < refusals.count; k++)
    if (refusals.place[k] == PrivatePlace::beside) return true;
  return false;
}

// The new contents of path could not be put under the name: the open failed, or they
// did not reach the file that gathered them and are gone from there (error: the
// system's reason). The name holds what holds says.
// The contents, computed all the same, are written again into memory and kept
// (keepCompleteContents: in a private file in the first place that takes them, beside
// the name, $TMPDIR, /tmp, flushed to its device; after an error that says the name's
// mount is gone, or where every name tried beside it was taken, from $TMPDIR on, beside
// the name listed with that error), so that they are one rename away. The error gives the
// reason: where the volume had no room (no block or inode left, a quota) and the place
// beside the name did not take them either, that the new contents do not fit beside the
// name, followed by every place that refused; where every name beside it was taken, that
// no temporary file could be made there, followed by the places that refused; else the
// failed open or write with the system's reason, followed by the places that refused
// where any did. It says what the name holds and names the file that keeps the contents,
// or that none could.
void keepContentsAndSetError(const char* path, NameHolds holds, int error, const PutContents& c,
                             LostAt at = LostAt::write) {
  const ContentsAgain again{writeContentsAgain, const_cast<PutContents*>(&c)};
  PlaceRefusals refusals;
  char* kept = nullptr;
  if (answerMayBeLost(error) || at == LostAt::besideTaken) {
    // The name's mount is taken as gone, or the place beside it has no free name: the
    // copy goes to $TMPDIR, then /tmp.
    keepWrittenAgainAfter(path, error, again, &kept, &refusals);
  } else {
    size_t size = 0;
    char* bytes = contentsWrittenAgain(again, &size);
    if (bytes != nullptr) {
      keepCompleteContents(path, ByteSource{-1, bytes}, static_cast<off_t>(size), &kept,
                           &refusals);
      std::free(bytes);
    }
  }
  const bool existed = holds == NameHolds::oldContents;
  const bool keptBeside = kept != nullptr && !besideRefused(refusals);
  if (noRoomError(error) && !keptBeside && holds != NameHolds::unknown &&
      holds != NameHolds::part) {
    setPlacesError(existed ? amatMsgPutNoSpace : amatMsgPutNoSpaceNew, path, "", refusals,
                   std::strerror(error));
  } else {
    const char* heading =
        at == LostAt::open          ? (holds == NameHolds::unknown ? amatMsgPutOpenKeptUnknown
                                       : existed                   ? amatMsgPutOpenKept
                                                                   : amatMsgPutOpenKeptNew)
        : at == LostAt::besideTaken ? (holds == NameHolds::unknown ? amatMsgPutNoTemporaryUnknown
                                       : existed                   ? amatMsgPutNoTemporary
                                                                   : amatMsgPutNoTemporaryNew)
                                    : (existed                   ? amatMsgPutWriteKept
                                       : holds == NameHolds::part ? amatMsgPutWritePart
                                                                  : amatMsgPutWriteKeptNew);
    setPlacesError(heading, path, std::strerror(error), refusals, nullptr,
                   amatMsgPutRefusedPlaces);
  }
  if (kept != nullptr)
    appendKeptFile(amatMsgPutCopyKept, amatMsgPutCopyKeptAbove, kept);
  else
    appendLastErrorText("%s", amatMsgPutNotKept);
  std::free(kept);
}

}  // namespace

int amatPutOpen(const char* path, int binary, int bstruct, const char* className,
                const char* version, const char* description, AmatPutFile* putFile) {
  if (putFile == nullptr) return 1;
  *putFile = AmatPutFile{};
  bool named = path != nullptr && path[0] != '\0';
  if (named) {
    // A FIFO without reader (a result file read by another program) is waited for as
    // fopen would, but a termination or the interrupt key reaches the program meanwhile.
    // Its writes and its close reach the system through the writer's stand-ins.
    const int fd = wholeFileOpenName(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    std::FILE* f = fd >= 0 ? wholeFileStream(fd, "w") : nullptr;
    if (f == nullptr) {
      if (fd >= 0) {
        const int error = errno;
        wholeFileClose(fd);
        errno = error;
      }
      setLastErrorText(amatMsgPutOpen, path, amatSystemError());
      return 1;
    }
    putFile->stream = f;
    putFile->ownsStream = 1;
    putFile->fd = fd;
    putFile->path = strdup(path);
    if (putFile->path == nullptr) {
      setLastErrorText(amatMsgPutOpenStorage, path, amatSystemError());
      amatPutClose(putFile);
      return 1;
    }
  } else {
    putFile->stream = stdout;
  }
  return putFileStart(putFile, binary, bstruct, className, version, description);
}

void amatPutOpenStream(std::FILE* stream, const char* name, AmatPutFile* putFile) {
  if (putFile == nullptr) return;
  *putFile = AmatPutFile{};
  putFile->stream = stream;
  // The caller's name, kept and never released (the handle is not closed).
  putFile->path = const_cast<char*>(name != nullptr ? name : "");
  putFile->format = 0;
}

int amatPutClose(AmatPutFile* putFile) {
  if (putFile == nullptr || putFile->stream == nullptr) return 0;
  // Only a stream the handle opened is closed. The standard output stays open for the
  // rest of the program's output (it is only flushed); a handle on a caller's stream
  // carries the caller's name and leaves the stream to the caller.
  int failed = 0;
  if (putFile->ownsStream) {
    // The buffered matrices reach the file at the close, and a file system may store
    // the data only then (a full disk, a failing device, a network mount): a close that
    // fails leaves a file that may lack them.
    errno = 0;
    if (std::fclose(putFile->stream) != 0) {
      if (errno == 0) errno = EIO;
      setLastErrorText(amatMsgPutClose, amatText(putFile->path), amatSystemError());
      failed = 1;
    }
    std::free(putFile->path);
  } else if (putFile->path == nullptr) {
    std::fflush(putFile->stream);
  }
  std::free(putFile->rowName);
  std::free(putFile->rowBuffer);
  *putFile = AmatPutFile{};
  return failed;
}

namespace {

// The private files of a whole-file write that could not be removed: each named, with the
// reason, after the write's error (failed) or in a warning of its own where the write
// committed. Each line is formatted whole however long its path.
void sayLeftFiles(bool failed) {
  LeftFiles left = takeLeftFiles();
  for (int k = 0; k < left.count; k++) {
    const char* reason = std::strerror(left.error[k]);
    // What the file may hold: the new contents, nothing (maybe made), or it is left,
    // or may be (a removal whose answer was lost).
    const bool mayHaveBeenLeft =
        left.kind[k] == LeftKind::mayBeMade || left.kind[k] == LeftKind::mayBeLeft;
    const char* format = left.kind[k] == LeftKind::mayHoldNew ? amatMsgPutLeftMayHold
                         : mayHaveBeenLeft                    ? amatMsgPutLeftMayBeMade
                                                              : amatMsgPutLeft;
    const size_t size = std::strlen(format) + std::strlen(left.path[k]) + std::strlen(reason) + 1;
    char* line = static_cast<char*>(std::malloc(size));
    if (line == nullptr) continue;
    std::snprintf(line, size, format, left.path[k], reason);
    if (failed)
      appendKeptFile("%s", amatMsgPutLeftAbove, line);
    else
      printMessage(messageWarning, line);
    std::free(line);
  }
  if (left.unnamed > 0) {
    if (failed)
      appendLastErrorText(amatMsgPutLeftMore, left.unnamed);
    else
      printMessageFormat(messageWarning, amatMsgPutLeftMore, left.unnamed);
  }
  releaseLeftFiles(&left);
}

// amatPutAll for a file named path, written whole. 0, or 1 with LastErrorText set.
int putWhole(const char* path, int binary, const char* className, const char* version,
             const char* description, const AmatPutItem* items, int count) {
  AmatPutFile putFile;
  // A file is written whole: a device or a pipe straight; a new one takes its name once
  // complete; the run's own file under one name by a rename of the complete new file; any
  // other after its old contents are backed up. The handle writes on the stream the
  // writer gives and names the path in messages. Where the new contents cannot be put
  // under the name (its open fails, they do not reach the file that gathers them, or the
  // volume has no room for them at the commit), they are kept elsewhere
  // (keepContentsAndSetError).
  PutContents contents{path, binary, className, version, description, items, count};
  WholeFile whole;
  const WholeFileOpen opened = wholeFileOpen(path, binary, &whole);
  if (opened != WholeFileOpen::opened) {
    // The name, or the file that was to gather the new contents beside it, could not be
    // opened (a read-only file system, no permission, no room, a directory under the
    // name, a missing directory, a failing device), or every name tried for that file
    // was taken (noTemporary: the place beside the name refused them): the new contents
    // are kept elsewhere, as where they do not fit at a write. A device or a pipe that
    // the open itself reached, written straight, gathers nothing: its error stays the
    // open's. What the name shows after the failure decides nothing of that: another
    // program may have put a pipe there after the open reached a regular file, whose
    // new contents are kept as for any failed open. Where the look at the name fails
    // otherwise than for a missing name (no permission to search a directory, a failing
    // device), a file may be under it: the error says only that the run did not touch it.
    const bool taken = opened == WholeFileOpen::noTemporary;
    const int error = errno != 0 ? errno : EIO;
    if (!taken && whole.openedStraight) {
      errno = error;
      setLastErrorText(amatMsgPutOpen, path, amatSystemError());
      return 1;
    }
    struct stat named {};
    const bool found = wholeFileFollow(path, &named) == 0;
    const bool absent = !found && (errno == ENOENT || errno == ENOTDIR);
    // A file the open made through a dangling link had no old contents: where it could
    // not be removed again, it is named as left.
    // Nor has an empty file that an exclusive creation of the name whose answer was lost
    // may have made (named as maybe left).
    // After an error that says the mount is gone, a look there may come from a cache:
    // it tells nothing, and the error says only that the run did not touch the name.
    const bool made = whole.madeThroughLink || whole.answerLost;
    const bool looked = !answerMayBeLost(error);
    const NameHolds holds = made ? NameHolds::nothing
                            : looked && found && S_ISREG(named.st_mode) ? NameHolds::oldContents
                            : looked && (found || absent)               ? NameHolds::nothing
                                                                        : NameHolds::unknown;
    keepContentsAndSetError(path, holds, error, contents,
                            taken ? LostAt::besideTaken : LostAt::open);
    return 1;
  }
  // Where the gathered contents cannot be read back, or a naming call's answer was lost,
  // the writer has them written again from the items.
  whole.again = ContentsAgain{writeContentsAgain, &contents};
  // A device or a pipe is written straight: its data are not gathered beside the name.
  const bool gathered = whole.way != WholeFileWay::straight;
  const NameHolds holds =
      (whole.way == WholeFileWay::renamed || whole.way == WholeFileWay::inPlace) &&
              !whole.madeThroughLink
          ? NameHolds::oldContents
          : NameHolds::nothing;
  amatPutOpenStream(whole.stream, path, &putFile);
  errno = 0;
  if (putFileStart(&putFile, binary, 0, className, version, description) != 0 ||
      putItems(&putFile, items, count) != 0) {
    // Where the data did not reach the file that gathers them (no room, a failing
    // device, a file-size limit), they are kept elsewhere; a matrix that cannot be
    // written keeps its own error.
    const int error = errno != 0 ? errno : EIO;
    const bool lost = gathered && std::ferror(whole.stream) != 0;
    amatPutClose(&putFile);
    wholeFileDiscard(&whole);
    if (lost)
      keepContentsAndSetError(path, whole.partUnderName ? NameHolds::part : holds, error,
                              contents);
    return 1;
  }
  amatPutClose(&putFile);
  // Buffered data reach the file at the close: a failure there is a failed write (the new
  // contents of a gathered file are kept elsewhere); a failed rename, a file
  // without room for the growth, new contents that could not be flushed or take the name,
  // a file whose old contents could not be backed up and a failed copy in place name the
  // files that keep the new (and the old) contents.
  const WholeFileCommit result = wholeFileCommit(&whole);
  switch (result) {
    case WholeFileCommit::committed:
      return 0;
    case WholeFileCommit::writeFailed:
      if (gathered)
        keepContentsAndSetError(path, whole.partUnderName ? NameHolds::part : holds, errno,
                                contents);
      else
        putFailed(items, count, path);
      return 1;
    case WholeFileCommit::flushFailed: {
      // A file made through a dangling link had no old contents, and goes again.
      const bool fresh = whole.way == WholeFileWay::unnamed ||
                         whole.way == WholeFileWay::privateName || whole.madeThroughLink;
      setPathError(fresh ? amatMsgPutFlushNew : amatMsgPutFlushOld, path);
      break;
    }
    case WholeFileCommit::nameFailed:
      // Into a device or a pipe that took the name, part of them may have gone.
      // Where the copy under the name failed and the name could not be removed again,
      // it may hold a part of them, or all of them.
      // Where a naming call's answer was lost, it may hold them whole.
      setPathError(whole.intoName        ? amatMsgPutNameStraight
                   : whole.partUnderName ? amatMsgPutNameCopy
                   : whole.answerLost    ? amatMsgPutNameLost
                                         : amatMsgPutName,
                   path);
      break;
    case WholeFileCommit::nameIsDirectory:
      setPathError(amatMsgPutNameDirectory, path);
      break;
    case WholeFileCommit::renameFailed:
      setPathError(whole.answerLost ? amatMsgPutRenameLost : amatMsgPutRename, path);
      break;
    case WholeFileCommit::noRoom:
      setPathError(whole.madeThroughLink ? amatMsgPutNoRoomMade : amatMsgPutNoRoom, path);
      break;
    case WholeFileCommit::noBackup:
      setPlacesError(amatMsgPutNoBackup, path, "", whole.backupRefusals, amatSystemError());
      break;
    case WholeFileCommit::unreadable:
      setPathError(amatMsgPutUnreadable, path);
      break;
    case WholeFileCommit::nameMoved:
      setPathError(amatMsgPutUnreadableMoved, path);
      break;
    case WholeFileCommit::oldContentsGrowing:
      // On a FUSE mount the size it showed may be another file's, moved onto its name.
      setPathError(whole.numberedByPath ? amatMsgPutGrowingByPath : amatMsgPutGrowing, path);
      break;
    case WholeFileCommit::nameChangedInPlace:
      // On a FUSE mount no look shows which file was written (a read back found other
      // contents under the name).
      setPathError(whole.lastLookError != 0 ? amatMsgPutNameUnknownInPlace
                   : whole.numberedByPath   ? amatMsgPutNameNotHeldInPlace
                                            : amatMsgPutNameChangedInPlace,
                   path);
      if (whole.linkTarget != nullptr)
        appendKeptFile(amatMsgPutWrittenUnder, amatMsgPutWrittenUnderAbove, whole.linkTarget);
      break;
    case WholeFileCommit::copyFailed: {
      // A file made through a dangling link that was emptied again and removed leaves
      // the name as before the run: a dangling link, under which nothing was written.
      const int error = errno;
      struct stat named {};
      const bool dangling =
          whole.madeThroughLink && wholeFileFollow(path, &named) != 0 && errno == ENOENT;
      errno = error;
      // Where a call on it did not answer, what it holds is not known.
      const char* unknown =
          whole.madeThroughLink ? amatMsgPutCopyUnknownMade : amatMsgPutCopyUnknown;
      setPathError(dangling            ? amatMsgPutCopyUnchangedMade
                   : whole.copyUnknown ? unknown
                                       : amatMsgPutCopy,
                   path);
      break;
    }
    case WholeFileCommit::copyUnchanged:
      setPathError(whole.madeThroughLink ? amatMsgPutCopyUnchangedMade : amatMsgPutCopyUnchanged,
                   path);
      break;
    case WholeFileCommit::copyNotFlushed: {
      // A new file that took the name had no old contents either.
      const bool fresh = whole.madeThroughLink || whole.way == WholeFileWay::unnamed ||
                         whole.way == WholeFileWay::privateName;
      setPathError(fresh ? amatMsgPutCopyNotFlushedMade : amatMsgPutCopyNotFlushed, path);
      break;
    }
  }
  if (whole.temporary != nullptr) {
    // The places that refused a copy before the one that keeps them (a private file
    // that could not be flushed, copied elsewhere) come first, as where the write failed.
    if (whole.keptRefusals.count > 0) {
      appendLastErrorText("%s", amatMsgPutRefusedPlaces);
      appendPlaceLines(whole.keptRefusals);
    }
    appendKeptFile(amatMsgPutCopyKept, amatMsgPutCopyKeptAbove, whole.temporary);
  } else if (whole.keptRefusals.count > 0) {
    // No place kept the new contents: each place's refusal follows, after the line that
    // introduces them, where it is not the one the backup's lines above said already,
    // and the line that says so.
    const bool saidAbove = result == WholeFileCommit::noBackup &&
                           sameRefusals(whole.keptRefusals, whole.backupRefusals);
    if (!saidAbove)
      appendLastErrorText("%s", result == WholeFileCommit::noBackup ? amatMsgPutNotKeptRefusals
                                                                     : amatMsgPutRefusedPlaces);
    if (!saidAbove) appendPlaceLines(whole.keptRefusals);
    appendLastErrorText("%s", amatMsgPutNotKept);
  }
  if (whole.backup != nullptr)
    appendKeptFile(whole.backupByPath ? amatMsgPutBackupKeptByPath : amatMsgPutBackupKept,
                   whole.backupByPath ? amatMsgPutBackupKeptByPathAbove
                                      : amatMsgPutBackupKeptAbove,
                   whole.backup);
  if (whole.madeTarget != nullptr)
    appendKeptFile(amatMsgPutMadeLeft, amatMsgPutMadeLeftAbove, whole.madeTarget);
  wholeFileDiscard(&whole);
  return 1;
}

}  // namespace

int amatPutAll(const char* path, int binary, const char* className, const char* version,
               const char* description, const AmatPutItem* items, int count) {
  AmatPutFile putFile;
  if (path == nullptr || path[0] == '\0') {
    // The standard output.
    if (amatPutOpen(path, binary, 0, className, version, description, &putFile) != 0) return 1;
    bool failed = putItems(&putFile, items, count) != 0;
    if (!failed && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
      putFailed(items, count, "");
      failed = true;
    }
    amatPutClose(&putFile);
    return failed ? 1 : 0;
  }
  LeftFiles stale = takeLeftFiles();
  releaseLeftFiles(&stale);
  const int result = putWhole(path, binary, className, version, description, items, count);
  sayLeftFiles(result != 0);
  return result;
}

int amatPutFile(const char* path, int binary, Amatrix m) {
  const AmatPutItem item{&m, 0, nullptr, nullptr};
  return amatPutAll(path, binary, nullptr, nullptr, nullptr, &item, 1);
}

// Writing one real matrix row by row at the end of a "binTrans" file. The start of the
// matrix goes through the stream, which is then flushed; from there on every row is
// appended and the header rewritten in place by two positioned writes on the file
// descriptor, with no stream buffer between them, so that the file on disk is complete
// and readable after every row (the header never counts a row that is not written).
// A row whose append or header rewrite fails is a failed row.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "datafiles/amat_io.h"
#include "datafiles/amat_messages.h"
#include "datafiles/amatrix.h"
#include "common/messages.h"

static_assert(sizeof(int) == 4, "the MAT header words are written from the handle's ints");

ssize_t (*amatRowsWriteAt)(int fd, const void* data, size_t size, off_t offset) = pwrite;

namespace {

constexpr int maxTextNameLength = 100;
constexpr int floatsPerLine = 5;
constexpr int doublesPerLine = 3;
// Blanks after "(0,ncol)" in a text declaration: room for the growing row count.
constexpr int declarationRoom = 30;
constexpr int32_t matTypeDouble = 0;
constexpr int32_t matTypeFloat = 10;
// Bytes of one value in the text form: " %22.15E" needs at most 24 (" -d.dddE+ddd"), the
// continuation "\n    " 5 more per line; with room to spare.
constexpr long textBytesPerValue = 32;
// "(%ld,%ld) " of the text declaration.
constexpr int dimensionTextSize = 48;

const char* pathOf(const AmatPutFile* p) { return p->path != nullptr ? p->path : "stdout"; }

long rowsSoFar(const AmatPutFile* p) { return p->format == 1 ? p->header[2] : p->rowsWritten; }

// The descriptor the rows are written to: the file the handle opened, else the caller's
// stream's.
int rowDescriptor(const AmatPutFile* p) { return p->ownsStream ? p->fd : fileno(p->stream); }

// Writes all n bytes at the file position; false with errno set on failure.
bool writeAt(int fd, const char* bytes, long n, long position) {
  while (n > 0) {
    const ssize_t written = amatRowsWriteAt(fd, bytes, static_cast<size_t>(n), position);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) {
      errno = EIO;
      return false;
    }
    bytes += written;
    n -= written;
    position += written;
  }
  return true;
}

// Rewrites the dimensions (text) or the header (binary) at the kept position. 0 or the
// error number.
int rewriteHeader(AmatPutFile* p) {
  const int fd = rowDescriptor(p);
  errno = 0;
  bool ok;
  if (p->format == 1) {
    ok = writeAt(fd, reinterpret_cast<const char*>(p->header), sizeof p->header,
                 p->headerPosition);
  } else {
    char text[dimensionTextSize];
    const int n = std::snprintf(text, sizeof text, "(%ld,%ld) ", static_cast<long>(p->rowsWritten),
                                static_cast<long>(p->rowColumns));
    ok = n > 0 && n < static_cast<int>(sizeof text) && writeAt(fd, text, n, p->headerPosition);
    if (!ok && errno == 0) errno = EOVERFLOW;
  }
  return ok ? 0 : (errno != 0 ? errno : EIO);
}

// Appends text to the row buffer; false when it does not fit.
bool appendText(char* buffer, long size, long& used, const char* format, double value) {
  const int n = std::snprintf(buffer + used, static_cast<size_t>(size - used), format, value);
  if (n < 0 || n >= size - used) return false;
  used += n;
  return true;
}

// Builds one row in the row buffer in the file's form and row type; its length, or -1
// when it does not fit (errno set).
long formatRow(AmatPutFile* p, const float* floats, const double* doubles) {
  char* out = p->rowBuffer;
  const int n = p->rowColumns;
  auto value = [&](int j) { return floats != nullptr ? static_cast<double>(floats[j]) : doubles[j]; };
  if (p->format == 1) {
    if (p->rowType == realMatrix) {
      for (int j = 0; j < n; j++) {
        const float v = floats != nullptr ? floats[j] : static_cast<float>(doubles[j]);
        std::memcpy(out + j * sizeof v, &v, sizeof v);
      }
      return static_cast<long>(n * sizeof(float));
    }
    for (int j = 0; j < n; j++) {
      const double v = value(j);
      std::memcpy(out + j * sizeof v, &v, sizeof v);
    }
    return static_cast<long>(n * sizeof(double));
  }
  const bool isFloat = p->rowType == realMatrix;
  const int perLine = isFloat ? floatsPerLine : doublesPerLine;
  long used = 0;
  bool ok = true;
  for (int j = 0; j < n && ok; j++) {
    if (j > 0 && j % perLine == 0) {
      ok = used + 5 < p->rowBufferSize;
      if (ok) {
        std::memcpy(out + used, "\n    ", 5);
        used += 5;
      }
    }
    if (ok) {
      ok = isFloat ? appendText(out, p->rowBufferSize, used, " %14.7E",
                                static_cast<double>(static_cast<float>(value(j))))
                   : appendText(out, p->rowBufferSize, used, " %22.15E", value(j));
    }
  }
  if (ok && used + 1 < p->rowBufferSize) {
    out[used++] = '\n';
    return used;
  }
  errno = EOVERFLOW;
  return -1;
}

// Appends one row given as floats or doubles; the values are written in the row type.
int putRow(AmatPutFile* p, const float* floats, const double* doubles) {
  if (p == nullptr || p->stream == nullptr || p->rowName == nullptr || p->rowBuffer == nullptr) {
    setLastErrorText(amatMsgRowsWrite, p != nullptr ? rowsSoFar(p) + 1 : 1L,
                     p != nullptr ? amatText(p->rowName) : "", p != nullptr ? pathOf(p) : "",
                     amatMsgRowsNotStarted);
    return 1;
  }
  const long rowNumber = rowsSoFar(p) + 1;
  errno = 0;
  const long length = formatRow(p, floats, doubles);
  // The row must reach the file before the header counts it. A row that does not
  // (full disk, file-size limit) is a failure: the file would otherwise end short of
  // what the caller believes was stored.
  if (length < 0 || !writeAt(rowDescriptor(p), p->rowBuffer, length, p->rowEnd)) {
    setLastErrorText(amatMsgRowsWrite, rowNumber, p->rowName, pathOf(p), amatSystemError());
    return 1;
  }
  p->rowEnd += length;
  if (p->format == 1) p->header[2]++;
  else p->rowsWritten++;
  // A header that cannot be rewritten in place (a file that takes writes only at its
  // end, as some network mounts do: ESPIPE) does not count the row: the file on disk
  // lacks it as it would lack a row that was never written, and no later row can mend
  // that. The row is a failure, as on a pipe, where the start of the rows already fails.
  const int error = rewriteHeader(p);
  if (error != 0) {
    setLastErrorText(amatMsgRowsHeader, p->rowName, pathOf(p), std::strerror(error));
    return 1;
  }
  return 0;
}

// Releases the row-wise state of the handle.
void endRows(AmatPutFile* p) {
  std::free(p->rowName);
  p->rowName = nullptr;
  std::free(p->rowBuffer);
  p->rowBuffer = nullptr;
  p->rowBufferSize = 0;
}

}  // namespace

int amatPutRinit(AmatPutFile* putFile, const char* name, int ncol, int type) {
  const char* shownName = amatText(name);
  if (putFile == nullptr || putFile->stream == nullptr) {
    setLastErrorText(amatMsgPutClosed, shownName);
    return 1;
  }
  if (!putFile->ownsStream) {
    setLastErrorText("%s", amatMsgRowsNoFile1);
    appendLastErrorText(amatMsgRowsNoFile2, shownName);
    return 1;
  }
  const char* path = pathOf(putFile);
  if (type == realRowMatrix) type = realMatrix;
  if (type == doubleRowMatrix) type = doubleMatrix;
  if (type != realMatrix && type != doubleMatrix) {
    setLastErrorText(amatMsgRowsType, static_cast<long>(type), shownName, path);
    return 1;
  }
  if (!putFile->transposed) {
    setLastErrorText(amatMsgRowsNotTransposed, shownName, path);
    return 1;
  }
  if (name == nullptr) {
    setLastErrorText(amatMsgPutNoName, path);
    return 1;
  }
  size_t nameLength = std::strlen(name);
  if (putFile->format == 0 && (nameLength == 0 || nameLength > maxTextNameLength)) {
    setLastErrorText(amatMsgPutLongName, name, path);
    return 1;
  }
  if (ncol <= 0) {
    setLastErrorText(amatMsgRowsHeader, name, path, amatMsgRowsColumns);
    return 1;
  }
  if (putFile->format != 0 && putFile->format != 1) {
    setLastErrorText(amatMsgRowsFormat, name, path, static_cast<long>(putFile->format));
    return 1;
  }
  endRows(putFile);
  putFile->rowName = strdup(name);
  putFile->rowBufferSize = putFile->format == 1
                               ? static_cast<long>(ncol) * static_cast<long>(sizeof(double))
                               : static_cast<long>(ncol) * textBytesPerValue + 2;
  putFile->rowBuffer = static_cast<char*>(std::malloc(static_cast<size_t>(putFile->rowBufferSize)));
  if (putFile->rowName == nullptr || putFile->rowBuffer == nullptr) {
    setLastErrorText(amatMsgRowsNameStorage, path, name, amatSystemError());
    endRows(putFile);
    return 1;
  }
  putFile->rowColumns = ncol;
  putFile->rowType = type;
  putFile->rowsWritten = 0;

  std::FILE* f = putFile->stream;
  bool ok;
  errno = 0;
  if (putFile->format == 1) {
    putFile->headerPosition = std::ftell(f);
    putFile->header[0] = type == doubleMatrix ? matTypeDouble : matTypeFloat;
    putFile->header[1] = ncol;
    putFile->header[2] = 0;
    putFile->header[3] = 0;
    putFile->header[4] = static_cast<int>(nameLength + 1);
    ok = putFile->headerPosition >= 0 &&
         std::fwrite(putFile->header, sizeof putFile->header[0], 5, f) == 5 &&
         std::fwrite(name, 1, nameLength + 1, f) == nameLength + 1;
  } else {
    // The declaration reads "(0,ncol)" right after the name, so that the file is readable
    // before the first row; every row then rewrites "(rows,ncol) " at the same place.
    ok = std::fprintf(f, "%s %s", type == realMatrix ? "float" : "double", name) > 0;
    putFile->headerPosition = ok ? std::ftell(f) : -1;
    ok = ok && putFile->headerPosition >= 0 &&
         std::fprintf(f, "(0,%ld)%*s\n", static_cast<long>(ncol), declarationRoom, "") > 0;
  }
  // The stream is flushed here and not written again until the matrix is finished: the
  // rows follow by positioned writes from this end of the file.
  if (ok) ok = std::fflush(f) == 0;
  if (ok) {
    putFile->rowEnd = std::ftell(f);
    ok = putFile->rowEnd >= 0;
  }
  if (!ok) {
    setLastErrorText(amatMsgRowsHeader, name, path, amatSystemError());
    endRows(putFile);
    return 1;
  }
  return 0;
}

int amatPutRfloat(AmatPutFile* putFile, const float* row) { return putRow(putFile, row, nullptr); }

int amatPutRdouble(AmatPutFile* putFile, const double* row) { return putRow(putFile, nullptr, row); }

int amatPutRclose(AmatPutFile* putFile) {
  if (putFile == nullptr || putFile->stream == nullptr || putFile->rowName == nullptr) return 0;
  errno = 0;
  int error = 0;
  // Text form: the empty line after the matrix.
  if (putFile->format == 0) {
    if (writeAt(rowDescriptor(putFile), "\n", 1, putFile->rowEnd)) {
      putFile->rowEnd += 1;
    } else {
      error = errno != 0 ? errno : EIO;
    }
  }
  if (error == 0) error = rewriteHeader(putFile);
  // Whatever follows through the stream comes after the rows.
  if (error == 0 && std::fseek(putFile->stream, putFile->rowEnd, SEEK_SET) != 0)
    error = errno != 0 ? errno : EIO;
  if (error != 0) setLastErrorText(amatMsgRowsHeader, putFile->rowName, pathOf(putFile), std::strerror(error));
  endRows(putFile);
  return error != 0 ? 1 : 0;
}

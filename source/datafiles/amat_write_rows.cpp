// Writing one real matrix row by row at the end of a "binTrans" file: after every row
// the matrix header is rewritten in place and the stream flushed, so that the file on
// disk is complete and readable after every row.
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

namespace {

constexpr int maxTextNameLength = 100;
constexpr int floatsPerLine = 5;
constexpr int doublesPerLine = 3;
// Blanks after "(0,ncol)" in a text declaration: room for the growing row count.
constexpr int declarationRoom = 30;
constexpr int32_t matTypeDouble = 0;
constexpr int32_t matTypeFloat = 10;

const char* pathOf(const AmatPutFile* p) { return p->path != nullptr ? p->path : "stdout"; }

long rowsSoFar(const AmatPutFile* p) { return p->format == 1 ? p->header[2] : p->rowsWritten; }

// Rewrites the dimensions (text) or the header (binary) at the kept position and
// returns to the end. 0 or the error number.
int rewriteHeader(AmatPutFile* p) {
  std::FILE* f = p->stream;
  long end = std::ftell(f);
  if (end < 0 || std::fseek(f, p->headerPosition, SEEK_SET) != 0) return errno != 0 ? errno : EIO;
  bool ok;
  if (p->format == 1) {
    ok = std::fwrite(p->header, sizeof p->header[0], 5, f) == 5;
  } else {
    ok = std::fprintf(f, "(%ld,%ld) ", static_cast<long>(p->rowsWritten),
                      static_cast<long>(p->rowColumns)) > 0;
  }
  int error = ok ? 0 : (errno != 0 ? errno : EIO);
  if (std::fseek(f, end, SEEK_SET) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  return error;
}

// Appends one row given as floats or doubles; the values are written in the row type.
int putRow(AmatPutFile* p, const float* floats, const double* doubles) {
  if (p == nullptr || p->stream == nullptr || p->rowName == nullptr) {
    setLastErrorText(amatMsgRowsWrite, p != nullptr ? rowsSoFar(p) + 1 : 1L,
                     p != nullptr ? amatText(p->rowName) : "", p != nullptr ? pathOf(p) : "",
                     amatMsgRowsNotStarted);
    return 1;
  }
  std::FILE* f = p->stream;
  long rowNumber = rowsSoFar(p) + 1;
  int n = p->rowColumns;
  auto value = [&](int j) { return floats != nullptr ? static_cast<double>(floats[j]) : doubles[j]; };
  bool ok = true;
  errno = 0;
  if (p->format == 1) {
    if (p->rowType == realMatrix) {
      for (int j = 0; j < n && ok; j++) {
        float v = floats != nullptr ? floats[j] : static_cast<float>(doubles[j]);
        ok = std::fwrite(&v, sizeof v, 1, f) == 1;
      }
    } else if (doubles != nullptr) {
      ok = std::fwrite(doubles, sizeof(double), static_cast<size_t>(n), f) == static_cast<size_t>(n);
    } else {
      for (int j = 0; j < n && ok; j++) {
        double v = floats[j];
        ok = std::fwrite(&v, sizeof v, 1, f) == 1;
      }
    }
  } else {
    bool isFloat = p->rowType == realMatrix;
    int perLine = isFloat ? floatsPerLine : doublesPerLine;
    for (int j = 0; j < n && ok; j++) {
      if (j > 0 && j % perLine == 0) ok = std::fputs("\n    ", f) >= 0;
      if (!ok) break;
      if (isFloat) ok = std::fprintf(f, " %14.7E", static_cast<double>(static_cast<float>(value(j)))) > 0;
      else ok = std::fprintf(f, " %22.15E", value(j)) > 0;
    }
    if (ok) ok = std::fputs("\n", f) >= 0;
  }
  if (!ok) {
    setLastErrorText(amatMsgRowsWrite, rowNumber, p->rowName, pathOf(p), amatSystemError());
    return 1;
  }
  // The row must reach the file before the header counts it. A row that does not
  // (full disk, file-size limit) is a failure: the file would otherwise end short of
  // what the caller believes was stored.
  errno = 0;
  if (std::fflush(f) != 0) {
    setLastErrorText(amatMsgRowsWrite, rowNumber, p->rowName, pathOf(p), amatSystemError());
    return 1;
  }
  if (p->format == 1) p->header[2]++;
  else p->rowsWritten++;
  int error = rewriteHeader(p);
  if (std::fflush(f) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  // The row is written: a failed header rewrite is reported but not a failure.
  if (error != 0) setLastErrorText(amatMsgRowsHeader, p->rowName, pathOf(p), std::strerror(error));
  return 0;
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
  std::free(putFile->rowName);
  putFile->rowName = strdup(name);
  if (putFile->rowName == nullptr) {
    setLastErrorText(amatMsgRowsNameStorage, path, name, amatSystemError());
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
  if (ok) ok = std::fflush(f) == 0;
  if (!ok) {
    setLastErrorText(amatMsgRowsHeader, name, path, amatSystemError());
    std::free(putFile->rowName);
    putFile->rowName = nullptr;
    return 1;
  }
  return 0;
}

int amatPutRfloat(AmatPutFile* putFile, const float* row) { return putRow(putFile, row, nullptr); }

int amatPutRdouble(AmatPutFile* putFile, const double* row) { return putRow(putFile, nullptr, row); }

int amatPutRclose(AmatPutFile* putFile) {
  if (putFile == nullptr || putFile->stream == nullptr || putFile->rowName == nullptr) return 0;
  std::FILE* f = putFile->stream;
  errno = 0;
  int error = 0;
  if (putFile->format == 0 && std::fputs("\n", f) < 0) error = errno != 0 ? errno : EIO;
  if (error == 0) error = rewriteHeader(putFile);
  if (error == 0 && std::fflush(f) != 0) error = errno != 0 ? errno : EIO;
  if (error != 0) setLastErrorText(amatMsgRowsHeader, putFile->rowName, pathOf(putFile), std::strerror(error));
  std::free(putFile->rowName);
  putFile->rowName = nullptr;
  return error != 0 ? 1 : 0;
}

// The Modelica matrix-file functions: named matrices of a matrix file read into arrays of
// the array run time, and arrays written as named matrices.
#include "model/functions/matrix_file_functions.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/messages.h"
#include "common/model_error.h"
#include "datafiles/amatrix.h"
#include "runtime/array_reversal.h"
#include "runtime/integer_arrays.h"
#include "runtime/real_arrays.h"
#include "runtime/simple_strings.h"
#include "runtime/string_arrays.h"
#include "runtime/work_memory.h"

namespace {

// A reading handle, closed on every way out (a failed check unwinds through it).
struct ReadHandle {
  AmatFile file{};
  int openResult = 0;  // amatGetOpen's result
  explicit ReadHandle(const char* fileName) {
    openResult = amatGetOpen(fileName, "NoClass", nullptr, &file);
  }
  ~ReadHandle() { amatGetClose(&file); }
  ReadHandle(const ReadHandle&) = delete;
  ReadHandle& operator=(const ReadHandle&) = delete;
};

// A matrix read from a file, released on every way out.
struct HeldMatrix {
  Amatrix m{};
  HeldMatrix() = default;
  ~HeldMatrix() { amatFree(&m); }
  HeldMatrix(const HeldMatrix&) = delete;
  HeldMatrix& operator=(const HeldMatrix&) = delete;
};

// How a scan for a matrix ended.
struct Scan {
  int found = 0;          // 1 when the matrix was read
  int ret = 0;            // the last read result
  std::string errorText;  // LastErrorText after a read result of 2 or more
};

// Reads the matrices of an open file in order until the first named matrixName (held in
// out) or the first read result other than amatOk and amatEmpty.
Scan findMatrix(AmatFile& file, const char* matrixName, int stripBlanks, Amatrix& out) {
  Scan scan;
  for (;;) {
    Amatrix m{};
    scan.ret = amatGetMatrix(&file, &m, 0, nullptr, stripBlanks);
    if (scan.ret <= amatEmpty && m.name != nullptr && std::strcmp(m.name, matrixName) == 0) {
      out = m;
      scan.found = 1;
      return scan;
    }
    amatFree(&m);
    if (scan.ret > amatEmpty) {
      scan.errorText = LastErrorText;
      return scan;
    }
  }
}

// Element k (column by column) of a numeric matrix as double.
double storedReal(const Amatrix& m, int64_t k) {
  switch (m.type) {
    case integerMatrix:
      return static_cast<const int*>(m.data)[k];
    case realMatrix:
      return static_cast<const float*>(m.data)[k];
    default:
      return static_cast<const double*>(m.data)[k];
  }
}

// The dims of a read result (ndims 2: {nrow, ncol}; ndims 1: {nrow * ncol}) and its
// elements in row-major order, element (i, j) of the stored matrix from value(m, i + j*nrow).
template <class Element, class Value>
ArrayOf<Element> fillFromMatrix(ArrayOf<Element> res, const Amatrix& m, Value value) {
  const int64_t nrow = m.nrow, ncol = m.ncol;
  if (res.ndims == 2) {
    res.dims[0] = m.nrow;
    res.dims[1] = m.ncol;
  } else {
    res.dims[0] = static_cast<int>(nrow * ncol);
  }
  res.data = AllocElements<Element>(nrow * ncol);
  for (int64_t i = 0; i < nrow; ++i)
    for (int64_t j = 0; j < ncol; ++j) res.data[i * ncol + j] = value(m, i + j * nrow);
  return res;
}

bool numericType(int type) {
  return type == doubleMatrix || type == realMatrix || type == integerMatrix;
}

// RealReadMatrix (size: the rows and cols required) and RealReadArray (size null).
RealArray readReal(const char* fileName, const char* matrixName, int ndims, const int* size) {
  RealArray res = ArrayDimsOnly<double>(ndims, nullptr);
  ReadHandle handle(fileName);
  if (handle.openResult != 0) {
    const std::string text = LastErrorText;
    modelAssert(0, "ret==0", text.c_str());
  }
  modelAssert((ndims <= 2) && (ndims >= 1), "(ndims<=2)&&(ndims>=1)",
              "Current version can only read scalars, vectors, and matrices");
  HeldMatrix held;
  const Scan scan = findMatrix(handle.file, matrixName, 1, held.m);
  amatGetClose(&handle.file);
  modelAssert(scan.ret <= amatEmpty, "ret<=1", scan.errorText.c_str());
  modelAssert(scan.found, "found", "Read of matrix failed");
  const Amatrix& m = held.m;
  modelAssert(numericType(m.type),
              "amatrix.type==doubleMatrix || amatrix.type==realMatrix || "
              "amatrix.type==integerMatrix",
              "No string matrices allowed");
  if (size != nullptr)
    modelAssert(size[0] == m.nrow && size[1] == m.ncol, "rows==amatrix.nrow && cols==amatrix.ncol",
                "Matrix dimension incorrect");
  return fillFromMatrix(res, m, storedReal);
}

// The process-wide store of the texts read by StringReadArray: String arrays never own
// their texts, and these must stay valid for the rest of the process.
std::vector<std::unique_ptr<char[]>>& readTexts() {
  static std::vector<std::unique_ptr<char[]>> texts;
  return texts;
}

const char* keepText(const char* text) {
  const std::size_t length = std::strlen(text);
  std::unique_ptr<char[]> copy(new char[length + 1]);
  std::memcpy(copy.get(), text, length + 1);
  readTexts().push_back(std::move(copy));
  return readTexts().back().get();
}

const char* typeText(int type) {
  if (type == integerMatrix) return "Integer";
  if (type == realMatrix || type == doubleMatrix) return "Real";
  return "Unknown";
}

// Reads every matrix of an open file in order (results amatOk and amatEmpty), calling
// visit(matrix) for each; returns the number read.
template <class Visit>
int forEachMatrix(AmatFile& file, Visit visit) {
  int n = 0;
  for (;;) {
    HeldMatrix held;
    if (amatGetNext(&file, &held.m) > amatEmpty) return n;
    visit(held.m);
    ++n;
  }
}

// The opened writing handle, closed on every way out.
struct WriteHandle {
  AmatPutFile put{};
  int openResult = 1;
  // A binary file in normal layout without class matrix. An empty name would mean the
  // standard output: it is refused as a file that cannot be opened.
  explicit WriteHandle(const char* fileName) {
    if (fileName != nullptr && fileName[0] != '\0')
      openResult = amatPutOpen(fileName, 1, 0, "", nullptr, nullptr, &put);
  }
  ~WriteHandle() {
    if (put.stream != nullptr) amatPutClose(&put);
  }
  WriteHandle(const WriteHandle&) = delete;
  WriteHandle& operator=(const WriteHandle&) = delete;
};

// A 1 x 1 matrix of the item's scalar; 1 for an unknown type.
int writeScalar(AmatPutFile& put, const MatrixFileItem& item) {
  char* name = const_cast<char*>(item.name);
  switch (item.type) {
    case integerMatrix: {
      int value = item.integerValue;
      return amatPutMatrix(&put, Amatrix{name, 1, 1, integerMatrix, &value, 0, 0});
    }
    case doubleMatrix: {
      double value = item.realValue;
      return amatPutMatrix(&put, Amatrix{name, 1, 1, doubleMatrix, &value, 0, 0});
    }
    case charMatrix: {
      const char* rows[1] = {item.textValue != nullptr ? item.textValue : ""};
      const int width = static_cast<int>(std::strlen(rows[0]));
      return amatPutMatrixPad(&put, Amatrix{name, 1, width, charMatrix, rows, 0, 0}, '\0');
    }
    default:
      return 1;
  }
}

// The array viewed as rows x cols, copied column by column into a new array of dims
// {cols, rows} in work memory.
template <class Element>
ArrayOf<Element> columnMajorCopy(const MatrixFileItem& item) {
  ArrayOf<Element> a{item.ndims, const_cast<int*>(item.dims),
                     static_cast<Element*>(const_cast<void*>(item.data))};
  ArrayOf<Element> view = ArrayDimsOnly<Element>(2, nullptr);
  view.dims[0] = a.dims[0];
  view.dims[1] = a.ndims == 2 ? a.dims[1] : 1;
  view.data = a.data;
  const int reversed[] = {view.dims[1], view.dims[0]};
  ArrayOf<Element> copy = ArrayNewDims<Element>(2, reversed);
  ReverseDimsStepArray(copy, 0, view, 0, 1, 0);
  return copy;
}

// A vector of n as n x 1, a matrix as rows x cols, column by column; a String array as a
// char matrix of one text per element. 1 for an unknown type.
int writeArray(AmatPutFile& put, const MatrixFileItem& item) {
  char* name = const_cast<char*>(item.name);
  const int rows = item.dims[0], cols = item.ndims == 2 ? item.dims[1] : 1;
  switch (item.type) {
    case integerMatrix: {
      IntegerArray copy = columnMajorCopy<int>(item);
      return amatPutMatrix(&put, Amatrix{name, rows, cols, integerMatrix, copy.data, 0, 0});
    }
    case doubleMatrix: {
      RealArray copy = columnMajorCopy<double>(item);
      return amatPutMatrix(&put, Amatrix{name, rows, cols, doubleMatrix, copy.data, 0, 0});
    }
    case charMatrix: {
      // A char matrix holds one text per row: every element becomes a row, so that no
      // column of a String matrix is lost. Zero padding reads back as the texts written.
      StringArray copy = columnMajorCopy<const char*>(item);
      const int64_t n = static_cast<int64_t>(rows) * cols;
      size_t width = 0;
      for (int64_t k = 0; k < n; ++k) {
        if (copy.data[k] == nullptr) copy.data[k] = "";
        width = std::max(width, std::strlen(copy.data[k]));
      }
      return amatPutMatrixPad(
          &put,
          Amatrix{name, static_cast<int>(n), static_cast<int>(width), charMatrix, copy.data, 0, 0},
          '\0');
    }
    default:
      return 1;
  }
}

}  // namespace

RealArray RealReadMatrix(const char* fileName, const char* matrixName, int rows, int cols) {
  const int size[] = {rows, cols};
  return readReal(fileName, matrixName, 2, size);
}

RealArray RealReadArray(const char* fileName, const char* matrixName, int ndims) {
  return readReal(fileName, matrixName, ndims, nullptr);
}

double RealReadScalar(const char* fileName, const char* matrixName) {
  return RealScalar(RealReadArray(fileName, matrixName, 2));
}

IntegerArray ReadMatrixSize(const char* fileName, const char* matrixName) {
  IntegerArray res = IntegerArrayNewVector(2);
  ReadHandle handle(fileName);
  if (handle.openResult != 0) {
    const std::string text = LastErrorText;
    modelAssert(0, "ret==0", text.c_str());
  }
  HeldMatrix held;
  const Scan scan = findMatrix(handle.file, matrixName, 1, held.m);
  amatGetClose(&handle.file);
  modelAssert(scan.ret <= amatEmpty, "ret<=1", scan.errorText.c_str());
  modelAssert(scan.found, "found", "Read of matrix failed");
  res.data[0] = held.m.nrow;
  res.data[1] = held.m.ncol;
  return res;
}

IntegerArray IntegerReadArray(const char* fileName, const char* matrixName, int ndims) {
  IntegerArray res = ArrayDimsOnly<int>(ndims, nullptr);
  ReadHandle handle(fileName);
  modelAssert((ndims <= 2) && (ndims >= 1), "(ndims<=2)&&(ndims>=1)",
              "Current version can only read scalars, vectors, and matrices");
  HeldMatrix held;
  Scan scan;
  if (handle.openResult == 0) scan = findMatrix(handle.file, matrixName, 1, held.m);
  amatGetClose(&handle.file);
  modelAssert(scan.found, "found", "Read of matrix failed");
  modelAssert(held.m.type == integerMatrix, "amatrix.type==integerMatrix",
              "Integer matrix required");
  return fillFromMatrix(
      res, held.m, [](const Amatrix& m, int64_t k) { return static_cast<const int*>(m.data)[k]; });
}

int IntegerReadScalar(const char* fileName, const char* matrixName) {
  return IntegerScalar(IntegerReadArray(fileName, matrixName, 2));
}

StringArray StringReadArray(const char* fileName, const char* matrixName, int ndims) {
  StringArray res = ArrayDimsOnly<const char*>(ndims, nullptr);
  ReadHandle handle(fileName);
  HeldMatrix held;
  Scan scan;
  // Trailing blanks of the rows are kept.
  if (handle.openResult == 0) scan = findMatrix(handle.file, matrixName, 0, held.m);
  amatGetClose(&handle.file);
  if (handle.openResult == 0) modelAssert(scan.ret <= amatEmpty, "ret<=1", scan.errorText.c_str());
  modelAssert(scan.found, "found", "Read of matrix failed");
  modelAssert(held.m.type == charMatrix, "amatrix.type==charMatrix",
              "Only string matrices allowed");
  modelAssert((ndims <= 1) && (ndims >= 1), "(ndims<=1)&&(ndims>=1)",
              "Current version can only read scalars and vectors");
  const int n = held.m.nrow;
  res.dims[0] = n;
  res.data = StringAlloc(n);
  char** rows = static_cast<char**>(held.m.data);
  for (int i = 0; i < n; ++i)
    res.data[i] = keepText(rows != nullptr && rows[i] != nullptr ? rows[i] : "");
  return res;
}

const char* StringReadScalar(const char* fileName, const char* matrixName) {
  return StringScalar(StringReadArray(fileName, matrixName, 1));
}

StringArray ReadMatrixNames(const char* fileName) {
  int n = 0;
  {
    ReadHandle handle(fileName);
    if (handle.openResult != 0) {
      const std::string text = LastErrorText;
      modelAssert(0, "ret==0", text.c_str());
    }
    n = forEachMatrix(handle.file, [](const Amatrix&) {});
  }
  StringArray res = StringAssignScalar(StringArrayNewMatrix(n, 2), "");
  ReadHandle handle(fileName);
  if (handle.openResult != 0) return res;
  int k = 0;
  forEachMatrix(handle.file, [&](const Amatrix& m) {
    if (k >= n) return;  // the file grew between the two reads
    const char* name = m.name != nullptr ? m.name : "";
    char* copy = SimpleStringAlloc(static_cast<int64_t>(std::strlen(name)));
    std::strcpy(copy, name);
    res.data[2 * k] = copy;
    res.data[2 * k + 1] = typeText(m.type);
    ++k;
  });
  return res;
}

void WriteMatrices(const char* fileName, int n, const MatrixFileItem* items) {
  WriteHandle handle(fileName);
  modelAssert(handle.openResult == 0, "false", "failed to open output file");
  for (int i = 0; i < n; ++i) {
    const MatrixFileItem& item = items[i];
    modelAssert(item.ndims >= 0 && item.ndims <= 2, "ndims>=0 && ndims<=2",
                "Current version can only write scalars, vectors and matrices");
    int ret = 1;
    if (item.ndims == 0) {
      ret = writeScalar(handle.put, item);
    } else {
      const WorkMemoryMark mark = MarkWorkMemory();
      ret = writeArray(handle.put, item);
      RestoreWorkMemory(mark);
    }
    modelAssert(ret == 0, "ret==0", "Write of matrix must succeed");
  }
  amatPutClose(&handle.put);
}

int RealWriteMatrix(const char* fileName, const char* matrixName, RealArray mat, int append) {
  modelAssert(mat.ndims == 2, "mat.ndims==2", "Only writing of matrices");
  const WorkMemoryMark mark = MarkWorkMemory();
  const MatrixFileItem item = RealMatrixItem(matrixName, mat);
  RealArray copy = columnMajorCopy<double>(item);
  const Amatrix written{
      const_cast<char*>(matrixName), mat.dims[0], mat.dims[1], doubleMatrix, copy.data, 0, 0};
  int ret = 1;
  if (!append) {
    if (fileName != nullptr && fileName[0] != '\0') ret = amatPutFile(fileName, 1, written);
  } else {
    // Every other matrix of the file, in order (a matrix of the same name is dropped).
    std::vector<std::unique_ptr<HeldMatrix>> kept;
    {
      ReadHandle handle(fileName);
      if (handle.openResult == 0)
        for (;;) {
          auto held = std::make_unique<HeldMatrix>();
          if (amatGetNext(&handle.file, &held->m) > amatEmpty) break;
          if (held->m.name == nullptr || std::strcmp(held->m.name, matrixName) != 0)
            kept.push_back(std::move(held));
        }
    }
    WriteHandle handle(fileName);
    ret = handle.openResult;
    for (std::size_t k = 0; ret == 0 && k < kept.size(); ++k)
      ret = amatPutMatrix(&handle.put, kept[k]->m);
    if (ret == 0) ret = amatPutMatrix(&handle.put, written);
  }
  RestoreWorkMemory(mark);
  return ret == 0 ? 1 : 0;
}

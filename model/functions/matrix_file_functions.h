// The Modelica matrix-file functions that compiled Modelica functions call: reading named
// matrices of a matrix file (binary or text form) as arrays of the array run time, the
// size of a matrix, the names and types of all matrices of a file, and writing named
// scalars and arrays into a new file or one Real matrix into a file (optionally keeping
// its other matrices).
//
// Stored matrices are column-major, arrays row-major: element (i, j) of a stored matrix
// is element [i, j] of the array. Results live in the array work memory (dims first,
// elements second); every failed check ends in the model error report with the texts
// given below. Results 0 (a matrix) and 1 (an empty matrix) of the matrix reader are both
// matrices: a scan goes on past both and ends at the first other result (the end of the
// file included). Each call opens and closes the file itself.
#pragma once

#include <initializer_list>

#include "runtime/array_shape.h"

// The rows x cols matrix matrixName as doubles (integer and float matrices converted).
// Fails "ret==0" (open) and "ret<=1" (read, the end of the file included) with the
// reader's text; "amatrix.type==doubleMatrix || amatrix.type==realMatrix ||
// amatrix.type==integerMatrix" / "No string matrices allowed"; "rows==amatrix.nrow &&
// cols==amatrix.ncol" / "Matrix dimension incorrect".
RealArray RealReadMatrix(const char* fileName, const char* matrixName, int rows, int cols);
// {nrow, ncol} of matrixName, any type (the open and read failures of RealReadMatrix).
IntegerArray ReadMatrixSize(const char* fileName, const char* matrixName);
// n x 2: per matrix of the file in order its name (a copy in the simple-string area) and
// "Integer", "Real" (float or double) or "Unknown". Fails "ret==0" when the file does not
// open.
StringArray ReadMatrixNames(const char* fileName);
// The stored matrix as an array of 2 dims {nrow, ncol}, or with ndims 1 of nrow * ncol
// elements in the stored matrix's row-major order. As RealReadMatrix without the size
// check; ndims outside 1..2 fails "(ndims<=2)&&(ndims>=1)" / "Current version can only
// read scalars, vectors, and matrices".
RealArray RealReadArray(const char* fileName, const char* matrixName, int ndims);
// The only element of RealReadArray(..., 2) ("RealNrElements(a)==1" / "scalar requires
// exactly one element").
double RealReadScalar(const char* fileName, const char* matrixName);
// As RealReadArray for integer matrices only ("amatrix.type==integerMatrix" / "Integer
// matrix required"); a file that does not open or a failed read ends in "found" / "Read
// of matrix failed".
IntegerArray IntegerReadArray(const char* fileName, const char* matrixName, int ndims);
int IntegerReadScalar(const char* fileName, const char* matrixName);
// The rows of a char matrix as a vector of texts, trailing blanks kept (an absent row
// gives ""). The texts are copies that live for the rest of the process. Fails "found" /
// "Read of matrix failed" when the file does not open, "ret<=1" with the reader's text,
// "amatrix.type==charMatrix" / "Only string matrices allowed", "(ndims<=1)&&(ndims>=1)" /
// "Current version can only read scalars and vectors".
StringArray StringReadArray(const char* fileName, const char* matrixName, int ndims);
const char* StringReadScalar(const char* fileName, const char* matrixName);

// One named value for WriteMatrices: a scalar (ndims 0) or an array of 1 or 2 dims of the
// family given by type (integerMatrix 1, doubleMatrix 3, charMatrix 4).
struct MatrixFileItem {
  const char* name;       // the matrix name
  int type;               // AmatrixType of the value: 1 Integer, 3 Real, 4 String
  int ndims;              // 0 a scalar; 1 or 2 an array (others are refused)
  const int* dims;        // the array's dims
  const void* data;       // the array's elements (int, double or text pointers)
  int integerValue;       // the scalar of type 1
  double realValue;       // the scalar of type 3
  const char* textValue;  // the scalar of type 4
};
inline MatrixFileItem IntegerMatrixItem(const char* name, int value) {
  return {name, 1, 0, nullptr, nullptr, value, 0.0, nullptr};
}
inline MatrixFileItem RealMatrixItem(const char* name, double value) {
  return {name, 3, 0, nullptr, nullptr, 0, value, nullptr};
}
inline MatrixFileItem StringMatrixItem(const char* name, const char* value) {
  return {name, 4, 0, nullptr, nullptr, 0, 0.0, value};
}
inline MatrixFileItem IntegerMatrixItem(const char* name, IntegerArray a) {
  return {name, 1, a.ndims, a.dims, a.data, 0, 0.0, nullptr};
}
inline MatrixFileItem RealMatrixItem(const char* name, RealArray a) {
  return {name, 3, a.ndims, a.dims, a.data, 0, 0.0, nullptr};
}
inline MatrixFileItem StringMatrixItem(const char* name, StringArray a) {
  return {name, 4, a.ndims, a.dims, a.data, 0, 0.0, nullptr};
}

// Writes the n items into a new binary file without class matrix, in order: a scalar as
// a 1 x 1 matrix (a text as a one-row char matrix padded with zero bytes), a vector of n
// as n x 1, a matrix as rows x cols; a String matrix as a char matrix of rows * cols text
// rows in column-major order. Fails "false" / "failed to open output file", "ndims>=0 &&
// ndims<=2" / "Current version can only write scalars, vectors and matrices", and "ret==0"
// / "Write of matrix must succeed" for a type other than 1, 3, 4 or a failed write.
void WriteMatrices(const char* fileName, int n, const MatrixFileItem* items);
inline void WriteMatrices(const char* fileName, std::initializer_list<MatrixFileItem> items) {
  WriteMatrices(fileName, static_cast<int>(items.size()), items.begin());
}

// Writes the two-dimensional mat as the double matrix matrixName ("mat.ndims==2" / "Only
// writing of matrices"). Without append the binary file holds only this matrix; with
// append every matrix of the existing file whose name differs from matrixName is kept in
// its order before it. Returns 1 when written, 0 when the file could not be opened or a
// write failed.
int RealWriteMatrix(const char* fileName, const char* matrixName, RealArray mat, int append);

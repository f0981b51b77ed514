// The Real array family.
#include "runtime/real_arrays.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "common/int_conversion.h"
#include "runtime/work_memory.h"
#include "common/model_error.h"
#include "common/value_printers.h"

namespace {

int64_t count(RealArray a) { return RealNrElements(a); }

// A new array of a's shape (copy of the dims, fresh elements).
RealArray newLike(RealArray a) { return ArrayNewDims<double>(a.ndims, a.dims); }

// The Integer value of a double already rounded; NaN and values outside the int range
// are refused instead of being converted to an undefined value.
int checkedInt(double x) {
  int value = 0;
  modelAssert(doubleToInt(x, &value), "(x>=-2147483648.0)&&(x<2147483648.0)",
              "Integer conversion out of range");
  return value;
}

bool isZeroOrNaN(double x) { return x == 0.0 || std::isnan(x); }

}  // namespace

// --- Construction, views and copies -----------------------------------------------------------

RealArray RealArrayNewDims(int ndims, const int* dims) { return ArrayNewDims<double>(ndims, dims); }

RealArray RealArrayNewLike(RealArray a) { return newLike(a); }

RealArray RealArrayNewMatrix(int n, int m) {
  const int dims[] = {n, m};
  return RealArrayNewDims(2, dims);
}

RealArray RealArrayNewVector(int n) { return RealArrayNewDims(1, &n); }

RealArray RealArrayDimsOnly(int ndims, const int* dims) {
  return ArrayDimsOnly<double>(ndims, dims);
}

RealArray RealCopy(RealArray a) {
  RealArray res = newLike(a);
  RealCopyToStorage(res.data, a);
  return res;
}

void RealCopyToStorage(double* storage, RealArray a) {
  const int64_t n = count(a);
  for (int64_t k = 0; k < n; ++k) storage[k] = a.data[k];
}

RealArray RealVectorOfValues(int n, const double* values) {
  RealArray res = RealArrayNewVector(n);
  for (int k = 0; k < n; ++k) res.data[k] = values[k];
  return res;
}

RealArray RealArrayOfArrayList(int n, const RealArray* arrays) {
  if (n <= 0) return RealArrayNewVector(0);
  const RealArray first = arrays[0];
  RealArray res = ArrayDimsOnly<double>(first.ndims + 1, nullptr);
  res.dims[0] = n;
  for (int k = 0; k < first.ndims; ++k) res.dims[k + 1] = first.dims[k];
  res.data = RealAlloc(count(res));
  const int64_t block = count(first);
  for (int i = 0; i < n; ++i) {
    const RealArray next = arrays[i];
    modelAssert(RealMatchingSizes(first, next), "RealMatchingSizes(first,next)",
                "Arrays in array must be of equal sizes");
    for (int64_t k = 0; k < block; ++k) res.data[i * block + k] = next.data[k];
  }
  return res;
}

RealArray RealPromoteScalar(double x, int n) {
  double* element = RealAlloc(1);
  *element = x;
  RealArray res = ArrayDimsOnly<double>(n, nullptr);
  for (int k = 0; k < n; ++k) res.dims[k] = 1;
  res.data = element;
  return res;
}

RealArray RealPromote(RealArray a, int n) {
  modelAssert(n >= a.ndims, "n>=a.ndims", "Promote cannot decrease number of dimensions");
  RealArray res = ArrayDimsOnly<double>(n, nullptr);
  for (int k = 0; k < n; ++k) res.dims[k] = k < a.ndims ? a.dims[k] : 1;
  res.data = a.data;
  return res;
}

RealArray RealFillDims(double x, int ndims, const int* dims) {
  return RealAssignScalar(RealArrayNewDims(ndims, dims), x);
}

RealArray RealFillArrayDims(RealArray a, int ndims, const int* dims) {
  RealArray res = ArrayDimsOnly<double>(ndims + a.ndims, nullptr);
  for (int k = 0; k < ndims; ++k) res.dims[k] = dims[k];
  for (int k = 0; k < a.ndims; ++k) res.dims[ndims + k] = a.dims[k];
  res.data = RealAlloc(count(res));
  const int64_t blocks = ShapeElementCount(ndims, dims), block = count(a);
  for (int64_t i = 0; i < blocks; ++i)
    for (int64_t k = 0; k < block; ++k) res.data[i * block + k] = a.data[k];
  return res;
}

RealArray RealIdentity(int n) {
  RealArray res = RealArrayNewMatrix(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) res.data[i * n + j] = i == j ? 1.0 : 0.0;
  return res;
}

RealArray RealDiagonal(RealArray v) {
  modelAssert(v.ndims == 1, "a.ndims==1", "diagonal requires vector input");
  const int n = v.dims[0];
  RealArray res = RealIdentity(n);
  for (int i = 0; i < n; ++i) res.data[i * n + i] = v.data[i];
  return res;
}

RealArray RealLinspace(double x1, double x2, int n) {
  RealArray res = RealArrayNewVector(n);
  modelAssert(n >= 2, "n>=2", "Linspace number of point>=2");
  const double step = (x2 - x1) / (n - 1);
  for (int i = 0; i < n - 1; ++i) res.data[i] = x1 + i * step;
  res.data[n - 1] = x2;
  return res;
}

RealArray RealRange(double start, double stop, double step) {
  modelAssert(!isZeroOrNaN(step), "stride!=0", "range requires non-zero stride");
  double d = stop - start, s = step;
  if (step < 0) {
    d = -d;
    s = -step;
  }
  // A step or a distance that is not a whole number admits a few rounding units.
  double t = 0.0;
  if (std::floor(s) != s) t = std::fabs(d);
  if (std::floor(d) != d) t += std::fabs(start) + std::fabs(stop);
  const double counted = std::floor((d + t * 1.11022302462516e-16) / s) + 1.0;
  // In 64 bits: a count too large for the buffer fails there, a NaN one is empty.
  int64_t n = 0;
  if (counted >= 9.0e18)
    n = INT64_MAX;
  else if (counted > 0.0)
    n = static_cast<int64_t>(counted);
  RealArray res = ArrayDimsOnly<double>(1, nullptr);
  res.data = RealAlloc(n);
  res.dims[0] = static_cast<int>(n);
  for (int64_t i = 0; i < n; ++i) res.data[i] = start + i * step;
  return res;
}

// --- Element access and shape -------------------------------------------------------------

double RealGetAt(RealArray a, int n, const int* index) { return ArrayElement(a, n, index); }

void RealSetAt(double value, RealArray a, int n, const int* index) {
  ArrayElement(a, n, index) = value;
}

int RealSize(RealArray a, int i) { return ArraySize(a.ndims, a.dims, i); }

IntegerArray RealSizeVector(RealArray a) {
  IntegerArray res = ArrayNewDims<int>(1, &a.ndims);
  for (int k = 0; k < a.ndims; ++k) res.data[k] = a.dims[k];
  return res;
}

double RealScalar(RealArray a) {
  modelAssert(RealNrElements(a) == 1, "RealNrElements(a)==1", "scalar requires exactly one element");
  return a.data[0];
}

RealArray RealVector(RealArray a) {
  const int64_t n = count(a);
  RealArray res = ArrayDimsOnly<double>(1, nullptr);
  res.dims[0] = static_cast<int>(n);
  res.data = a.data;
  return res;
}

RealArray RealMatrix(RealArray a) {
  RealArray res = ArrayDimsOnly<double>(2, nullptr);
  res.dims[0] = a.ndims >= 1 ? a.dims[0] : 1;
  res.dims[1] = a.ndims >= 2 ? a.dims[1] : 1;
  res.data = a.data;
  modelAssert(RealNrElements(a) == RealNrElements(res), "RealNrElements(a)==RealNrElements(res)",
              "matrix requires size(x,i)=1 for i>2");
  return res;
}

void RealAssign(RealArray a, RealArray b) {
  modelAssert(RealMatchingSizes(a, b), "RealMatchingSizes(a,b)", "Array dimensions did not match");
  RealCopyToStorage(a.data, b);
}

RealArray RealAssignScalar(RealArray a, double x) {
  const int64_t n = count(a);
  for (int64_t k = 0; k < n; ++k) a.data[k] = x;
  return a;
}

void RealPrint(RealArray a) {
  printNameInteger("Dims: ", a.ndims);
  for (int k = 0; k < a.ndims; ++k) printNameInteger(" ", a.dims[k]);
  const int64_t n = count(a);
  for (int64_t k = 0; k < n; ++k) printMatrixElement("", static_cast<int>(k), 1, a.data[k]);
}

// --- Concatenation and rearrangement --------------------------------------------------------

RealArray RealCatList(int k, int n, const RealArray* arrays) {
  modelAssert(n >= 1, "n>=1", "cat requires at least one array");
  const RealArray first = arrays[0];
  modelAssert((k >= 1) && (k <= first.ndims), "(k>=1)&&(k<=first.ndims)",
              "Dimension out of range for cat");
  const int along = k - 1;
  RealArray res = ArrayDimsOnly<double>(first.ndims, first.dims);
  for (int i = 1; i < n; ++i) {
    const RealArray a = arrays[i];
    modelAssert(a.ndims == first.ndims, "a.ndims==first.ndims",
                "Number of dimensions must match for cat");
    for (int j = 0; j < first.ndims; ++j)
      if (j != along)
        modelAssert(first.dims[j] == a.dims[j], "first.dims[j]==a.dims[j]",
                    "Sizes must match for cat");
    res.dims[along] += a.dims[along];
  }
  res.data = RealAlloc(count(res));
  // L leading blocks, each of R rows along the dimension, each of T trailing elements.
  const int64_t leading = ShapeElementCount(along, res.dims);
  const int64_t trailing = ShapeElementCount(res.ndims - k, res.dims + k);
  const int64_t rows = res.dims[along];
  int64_t offset = 0;
  for (int i = 0; i < n; ++i) {
    const RealArray a = arrays[i];
    const int64_t own = a.dims[along];
    for (int64_t j = 0; j < leading; ++j)
      for (int64_t m = 0; m < own; ++m)
        for (int64_t l = 0; l < trailing; ++l)
          res.data[(j * rows + offset + m) * trailing + l] = a.data[(j * own + m) * trailing + l];
    offset += own;
  }
  return res;
}

RealArray RealTranspose(RealArray a) {
  modelAssert(a.ndims >= 2, "a.ndims>=2", "transpose requires ndims>=2");
  RealArray res = ArrayDimsOnly<double>(a.ndims, a.dims);
  res.dims[0] = a.dims[1];
  res.dims[1] = a.dims[0];
  res.data = RealAlloc(count(res));
  const int64_t rows = a.dims[0], columns = a.dims[1];
  const int64_t trailing = ShapeElementCount(a.ndims - 2, a.dims + 2);
  for (int64_t i = 0; i < columns; ++i)
    for (int64_t j = 0; j < rows; ++j)
      for (int64_t l = 0; l < trailing; ++l)
        res.data[(i * rows + j) * trailing + l] = a.data[(j * columns + i) * trailing + l];
  return res;
}

RealArray RealSymmetric(RealArray a) {
  modelAssert(a.ndims == 2, "a.ndims==2", "symmetric requires ndims==2");
  modelAssert(a.dims[0] == a.dims[1], "a.dims[0]==a.dims[1]", "symmetric requires square matrix");
  const int64_t n = a.dims[0];
  RealArray res = newLike(a);
  for (int64_t i = 0; i < n; ++i)
    for (int64_t j = 0; j < n; ++j) res.data[i * n + j] = j >= i ? a.data[i * n + j] : a.data[j * n + i];
  return res;
}

RealArray RealOuterProduct(RealArray a, RealArray b) {
  modelAssert(a.ndims == 1, "a.ndims==1", "Outerproduct require a vector as first argument");
  modelAssert(b.ndims == 1, "b.ndims==1", "Outerproduct require a vector as second argument");
  const int64_t n = a.dims[0], m = b.dims[0];
  RealArray res = RealArrayNewMatrix(a.dims[0], b.dims[0]);
  for (int64_t i = 0; i < n; ++i)
    for (int64_t j = 0; j < m; ++j) res.data[i * m + j] = a.data[i] * b.data[j];
  return res;
}

// --- Element-wise arithmetic ---------------------------------------------------------------

RealArray RealAddInto(RealArray res, RealArray a, RealArray b) {
  modelAssert(RealMatchingSizes(a, b), "RealMatchingSizes(a,b)",
              "Add of arrays require arguments of matching size");
  modelAssert(RealMatchingSizes(res, a), "RealMatchingSizes(res,a)",
              "Add of arrays require result of matching size");
  const int64_t n = count(a);
  for (int64_t k = 0; k < n; ++k) res.data[k] = a.data[k] + b.data[k];
  return res;
}

RealArray RealAdd(RealArray a, RealArray b) { return RealAddInto(newLike(a), a, b); }

RealArray RealSubtractInto(RealArray res, RealArray a, RealArray b) {
  modelAssert(RealMatchingSizes(a, b), "RealMatchingSizes(a,b)",
              "Subtract of arrays require arguments of matching size");
  modelAssert(RealMatchingSizes(res, a), "RealMatchingSizes(res,a)",
              "Subtract of arrays require result of matching size");
  const int64_t n = count(a);
  for (int64_t k = 0; k < n; ++k) res.data[k] = a.data[k] - b.data[k];
  return res;
}

RealArray RealSubtract(RealArray a, RealArray b) { return RealSubtractInto(newLike(a), a, b); }

RealArray RealScaleInto(RealArray res, double s, RealArray a) {
  modelAssert(RealMatchingSizes(res, a), "RealMatchingSizes(res,a)",
              "Array times scalar require result of matching size");
  const int64_t n = count(a);
  for (int64_t k = 0; k < n; ++k) res.data[k] = s * a.data[k];
  return res;
}

RealArray RealScale(double s, RealArray a) { return RealScaleInto(newLike(a), s, a); }

RealArray RealScaleDiv(RealArray a, double t) {
  modelAssert(!isZeroOrNaN(t), "t!=0", "Division by zero in function RealScaleDiv");
  return RealScale(1.0 / t, a);
}

RealArray RealNegateInto(RealArray res, RealArray a) {
  modelAssert(RealMatchingSizes(res, a), "RealMatchingSizes(res,a)",
              "Negating a matrix require result of matching size");
  const int64_t n = count(a);
  for (int64_t k = 0; k < n; ++k) res.data[k] = -a.data[k];
  return res;
}

RealArray RealNegate(RealArray a) { return RealNegateInto(newLike(a), a); }

// --- Reductions -------------------------------------------------------------------------------

double RealSum(RealArray a) {
  double sum = 0.0;
  const int64_t n = count(a);
  for (int64_t k = 0; k < n; ++k) sum += a.data[k];
  return sum;
}

double RealAbsSum(RealArray a) {
  double sum = 0.0;
  const int64_t n = count(a);
  for (int64_t k = 0; k < n; ++k) sum += std::fabs(a.data[k]);
  return sum;
}

double RealProduct(RealArray a) {
  double product = 1.0;
  const int64_t n = count(a);
  for (int64_t k = 0; k < n; ++k) product *= a.data[k];
  return product;
}

double RealMax(RealArray a) {
  const int64_t n = count(a);
  if (n <= 0) return -std::numeric_limits<double>::infinity();
  double value = a.data[0];
  for (int64_t k = 1; k < n; ++k)
    if (!(value >= a.data[k])) value = a.data[k];
  return value;
}

double RealMin(RealArray a) {
  const int64_t n = count(a);
  if (n <= 0) return std::numeric_limits<double>::infinity();
  double value = a.data[0];
  for (int64_t k = 1; k < n; ++k)
    if (value > a.data[k]) value = a.data[k];
  return value;
}

double RealDiff(RealArray a, RealArray b) {
  const int64_t maxElem = count(a);
  modelAssert(maxElem == RealNrElements(b), "max_elem==RealNrElements(b)", "Diff");
  double sum = 0.0;
  for (int64_t k = 0; k < maxElem; ++k)
    sum += std::fabs((a.data[k] - b.data[k]) / (std::fabs(a.data[k]) + 1.0));
  return sum;
}

// --- Matrix and vector algebra ----------------------------------------------------------------

RealArray RealMatrixMultiplyInto(RealArray res, RealArray a, RealArray b) {
  modelAssert(res.ndims == 2, "res.ndims==2", "Matrix multiply gives a matrix as result");
  modelAssert(a.ndims == 2, "a.ndims==2", "Matrix multiply requires that first operand is a matrix");
  modelAssert(b.ndims == 2, "b.ndims==2",
              "Matrix multiply requires that second operand is a matrix");
  modelAssert(res.dims[0] == a.dims[0], "res.dims[0]==a.dims[0]",
              "Matrix multiply requires that first dimension of result and first argument match");
  modelAssert(res.dims[1] == b.dims[1], "res.dims[1]==b.dims[1]",
              "Matrix multiply requires that second dimension of result and second argument "
              "match");
  modelAssert(a.dims[1] == b.dims[0], "a.dims[1]==b.dims[0]",
              "Matrix multiply requires that inner dimensions of operands match");
  const int64_t rows = a.dims[0], inner = a.dims[1], columns = b.dims[1];
  for (int64_t i = 0; i < rows; ++i)
    for (int64_t j = 0; j < columns; ++j) {
      double sum = 0.0;
      for (int64_t k = 0; k < inner; ++k) sum += a.data[i * inner + k] * b.data[k * columns + j];
      res.data[i * columns + j] = sum;
    }
  return res;
}

RealArray RealMatrixMultiply(RealArray a, RealArray b) {
  // The operands' ranks are tested before their sizes are read for the result.
  modelAssert(a.ndims == 2, "a.ndims==2", "Matrix multiply requires that first operand is a matrix");
  modelAssert(b.ndims == 2, "b.ndims==2",
              "Matrix multiply requires that second operand is a matrix");
  return RealMatrixMultiplyInto(RealArrayNewMatrix(a.dims[0], b.dims[1]), a, b);
}

RealArray RealMatrixTimesVectorInto(RealArray res, RealArray m, RealArray v) {
  const RealArray& a = m;
  const RealArray& b = v;
  modelAssert(a.ndims == 2, "a.ndims==2", "Matrix times vector requires a matrix as first operand");
  modelAssert(b.ndims == 1, "b.ndims==1",
              "Matrix times vector requires a vector as second operand");
  modelAssert(res.ndims == 1, "res.ndims==1", "Matrix times vector gives a vector result");
  modelAssert(res.dims[0] == a.dims[0], "res.dims[0]==a.dims[0]",
              "Matrix times vector: requires size(M*v,1)=size(M,1)");
  modelAssert(a.dims[1] == b.dims[0], "a.dims[1]==b.dims[0]",
              "Matrix times vector: requires size(M,2)==size(v,1)");
  const int64_t rows = a.dims[0], inner = a.dims[1];
  for (int64_t i = 0; i < rows; ++i) {
    double sum = 0.0;
    for (int64_t k = 0; k < inner; ++k) sum += a.data[i * inner + k] * b.data[k];
    res.data[i] = sum;
  }
  return res;
}

RealArray RealMatrixTimesVector(RealArray m, RealArray v) {
  modelAssert(m.ndims == 2, "a.ndims==2", "Matrix times vector requires a matrix as first operand");
  return RealMatrixTimesVectorInto(RealArrayNewVector(m.dims[0]), m, v);
}

RealArray RealVectorTimesMatrixInto(RealArray res, RealArray v, RealArray m) {
  const RealArray& a = v;
  const RealArray& b = m;
  modelAssert(a.ndims == 1, "a.ndims==1", "Vector times matrix requires a vector as first operand");
  modelAssert(b.ndims == 2, "b.ndims==2",
              "Vector times matrix requires a matrix as second operand");
  modelAssert(res.ndims == 1, "res.ndims==1", "Vector times matrix gives a vector result");
  modelAssert(res.dims[0] == b.dims[1], "res.dims[0]==b.dims[1]",
              "Vector times matrix: requires size(v*M,1)=size(M,2)");
  modelAssert(a.dims[0] == b.dims[0], "a.dims[0]==b.dims[0]",
              "Vector times matrix: requires size(v,1)=size(M,1)");
  const int64_t inner = b.dims[0], columns = b.dims[1];
  for (int64_t j = 0; j < columns; ++j) {
    double sum = 0.0;
    for (int64_t k = 0; k < inner; ++k) sum += a.data[k] * b.data[k * columns + j];
    res.data[j] = sum;
  }
  return res;
}

RealArray RealVectorTimesMatrix(RealArray v, RealArray m) {
  modelAssert(v.ndims == 1, "a.ndims==1", "Vector times matrix requires a vector as first operand");
  modelAssert(m.ndims == 2, "b.ndims==2",
              "Vector times matrix requires a matrix as second operand");
  return RealVectorTimesMatrixInto(RealArrayNewVector(m.dims[1]), v, m);
}

double RealScalarProduct(RealArray a, RealArray b) {
  modelAssert(a.ndims == 1, "a.ndims==1", "Scalar product requires vector as first operand");
  modelAssert(b.ndims == 1, "b.ndims==1", "Scalar product requires vector as second operand");
  modelAssert(a.dims[0] == b.dims[0], "a.dims[0]==b.dims[0]",
              "Scalar product requires vectors of matching size");
  double sum = 0.0;
  for (int k = 0; k < a.dims[0]; ++k) sum += a.data[k] * b.data[k];
  return sum;
}

RealArray RealCross(RealArray x, RealArray y) {
  RealArray res = RealArrayNewVector(3);
  modelAssert((x.ndims == 1) && (y.ndims == 1), "(x.ndims==1)&&(y.ndims==1)",
              "cross requires vector input");
  modelAssert(x.dims[0] == 3, "x.dims[0]==3", "cross requires 3-vector input for first argument");
  modelAssert(y.dims[0] == 3, "y.dims[0]==3", "cross requires 3-vector input for second argument");
  const double* a = x.data;
  const double* b = y.data;
  res.data[0] = a[1] * b[2] - a[2] * b[1];
  res.data[1] = a[2] * b[0] - a[0] * b[2];
  res.data[2] = a[0] * b[1] - a[1] * b[0];
  return res;
}

RealArray RealSkew(RealArray x) {
  RealArray res = RealArrayNewMatrix(3, 3);
  modelAssert(x.ndims == 1, "x.ndims==1", "skew requires vector input");
  modelAssert(x.dims[0] == 3, "x.dims[0]==3", "skew requires 3-vector input");
  const double* v = x.data;
  const double values[9] = {0.0, -v[2], v[1], v[2], 0.0, -v[0], -v[1], v[0], 0.0};
  for (int k = 0; k < 9; ++k) res.data[k] = values[k];
  return res;
}

RealArray RealPower(RealArray a, int n) {
  modelAssert(n >= 0, "n>=0", "Matrices can only be raised to positive integer");
  modelAssert(a.ndims == 2, "a.ndims==2",
              "Matrix raised to a positive integer requires a matrix as first operand");
  modelAssert(a.dims[0] == a.dims[1], "a.dims[0]==a.dims[1]",
              "Matrix raised to a positive integer requires a square matrix as first operand");
  if (n == 1) return a;
  if (n == 0) return RealIdentity(a.dims[0]);
  if (n % 2 == 0) {
    const RealArray p = RealPower(a, n / 2);
    return RealMatrixMultiplyInto(RealArrayNewMatrix(p.dims[0], p.dims[1]), p, p);
  }
  const RealArray p = RealPower(a, n - 1);
  return RealMatrixMultiplyInto(RealArrayNewMatrix(p.dims[0], a.dims[1]), p, a);
}

// --- Conversions between families -------------------------------------------------------------

RealArray RealFromInteger(IntegerArray a) {
  const int64_t n = IntegerNrElements(a);
  RealArray res{a.ndims, a.dims, RealAlloc(n)};
  for (int64_t k = 0; k < n; ++k) res.data[k] = a.data[k];
  return res;
}

IntegerArray IntegerFromReal(RealArray a) {
  const int64_t n = count(a);
  IntegerArray res{a.ndims, a.dims, IntegerAlloc(n)};
  for (int64_t k = 0; k < n; ++k) res.data[k] = checkedInt(std::floor(a.data[k]));
  return res;
}

IntegerArray IntegerArrayFromRealDataDims(const double* data, int ndims, const int* dims) {
  IntegerArray res = ArrayNewDims<int>(ndims, dims);
  const int64_t n = IntegerNrElements(res);
  for (int64_t k = 0; k < n; ++k) res.data[k] = checkedInt(std::trunc(data[k]));
  return res;
}

// The array operations shared by the three element families, written once over the
// element type and instantiated for double, int and const char*.
#include "runtime/array_operations.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "common/model_error.h"
#include "common/value_printers.h"
#include "runtime/work_memory.h"

namespace {

// Count as int64_t, so that the loops and the products of block sizes below are computed in 64
// bits even though each extent is an int.
template <class Element>
int64_t count(ArrayOf<Element> a) {
  return ShapeElementCount(a.ndims, a.dims);
}

// Gives new storage with the shape of a. The elements are not copied here, so the caller has to
// fill each of them.
template <class Element>
ArrayOf<Element> newLike(ArrayOf<Element> a) {
  return ArrayNewDims<Element>(a.ndims, a.dims);
}

// Compares the two shapes, not the elements. The result goes straight into modelAssert as its
// condition.
template <class Element>
int matching(ArrayOf<Element> a, ArrayOf<Element> b) {
  return ShapesMatch(a.ndims, a.dims, b.ndims, b.dims);
}

// Element arithmetic. Integer sums and products wrap modulo 2^32 instead of overflowing
// (the conversion of the unsigned result back to int is defined in C++20).
double plus(double a, double b) { return a + b; }
double minus(double a, double b) { return a - b; }
double times(double a, double b) { return a * b; }
double negated(double a) { return -a; }
double magnitude(double a) { return std::fabs(a); }
// The sum is formed in uint32_t because signed overflow is undefined: 2147483647 + 1 gives
// -2147483648 here.
int plus(int a, int b) {
  return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int minus(int a, int b) {
  return static_cast<int>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
// Keeps the low 32 bits of the product, so 65536 * 65536 gives 0.
int times(int a, int b) {
  return static_cast<int>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
// Subtracting from an unsigned zero keeps the lowest int defined: it has no positive counterpart
// and comes back unchanged.
int negated(int a) { return static_cast<int>(0u - static_cast<uint32_t>(a)); }
// Goes through the wrapping negation instead of std::abs, whose result is undefined for the lowest
// int.
int magnitude(int a) { return a < 0 ? negated(a) : a; }

// The start of a maximum (minimum) over no elements.
template <class Element>
Element lowestValue() {
  // double starts at minus infinity, below every finite element. int has no infinity and starts at
  // its lowest value, -2147483648.
  if constexpr (std::numeric_limits<Element>::has_infinity)
    return -std::numeric_limits<Element>::infinity();
  else
    return std::numeric_limits<Element>::lowest();
}
// The counterpart for a minimum: plus infinity for double, 2147483647 for int.
template <class Element>
Element highestValue() {
  if constexpr (std::numeric_limits<Element>::has_infinity)
    return std::numeric_limits<Element>::infinity();
  else
    return std::numeric_limits<Element>::max();
}

// The initialisers are positional, so their order must follow the member order of FamilyTexts.
// Each text is the condition shown when a check fails, which is why the three families have
// separate tables: the shared templates can then report the check under the name of their own
// element type.
const FamilyTexts realTexts = {
    "RealMatchingSizes(first,next)",
    "RealMatchingSizes(a,b)",
    "RealMatchingSizes(res,a)",
    "RealNrElements(a)==1",
    "RealNrElements(a)==RealNrElements(res)",
    "RealMatchingSizes(elemi,elem)",
};
const FamilyTexts integerTexts = {
    "IntegerMatchingSizes(first,next)",
    "IntegerMatchingSizes(a,b)",
    "IntegerMatchingSizes(res,a)",
    "IntegerNrElements(a)==1",
    "IntegerNrElements(a)==IntegerNrElements(res)",
    "IntegerMatchingSizes(elemi,elem)",
};
const FamilyTexts stringTexts = {
    "StringMatchingSizes(first,next)",
    "StringMatchingSizes(a,b)",
    "StringMatchingSizes(res,a)",
    "StringNrElements(a)==1",
    "StringNrElements(a)==StringNrElements(res)",
    "StringMatchingSizes(elemi,elem)",
};

}  // namespace

// The specialisations let a template pick its table through familyTexts<Element>(). They return
// references to constants with static lifetime, so a caller may keep the reference, as
// ArrayAddInto does.
template <>
const FamilyTexts& familyTexts<double>() {
  return realTexts;
}
template <>
const FamilyTexts& familyTexts<int>() {
  return integerTexts;
}
template <>
const FamilyTexts& familyTexts<const char*>() {
  return stringTexts;
}

// --- Construction, views and copies -----------------------------------------------------------

template <class Element>
ArrayOf<Element> ArrayCopy(ArrayOf<Element> a) {
  // The copy has its own data, so later writes to one array do not show in the other. For String
  // arrays the elements are pointers: the pointers are copied, and both arrays refer to the same
  // characters.
  ArrayOf<Element> res = newLike(a);
  const int64_t n = count(a);
  for (int64_t k = 0; k < n; ++k) res.data[k] = a.data[k];
  return res;
}

// Copies n values into a new vector, so the result does not depend on the lifetime of the caller's
// list. The address of n serves as the one-entry list of extents.
template <class Element>
ArrayOf<Element> ArrayVectorOfValues(int n, const Element* values) {
  ArrayOf<Element> res = ArrayNewDims<Element>(1, &n);
  for (int k = 0; k < n; ++k) res.data[k] = values[k];
  return res;
}

// Stacks n arrays of equal shape along a new first dimension. Two arrays of shape {2,3} give shape
// {2,2,3} with 12 elements; the block size is 6, so the second array fills positions 6 to 11.
template <class Element>
ArrayOf<Element> ArrayOfArrayList(int n, const ArrayOf<Element>* arrays) {
  // Without a first array there is no element shape to take over, so an empty list gives a vector
  // of length 0 whatever rank the caller had in mind.
  if (n <= 0) {
    const int none = 0;
    return ArrayNewDims<Element>(1, &none);
  }
  const ArrayOf<Element> first = arrays[0];
  ArrayOf<Element> res = ArrayDimsOnly<Element>(first.ndims + 1, nullptr);
  res.dims[0] = n;
  for (int k = 0; k < first.ndims; ++k) res.dims[k + 1] = first.dims[k];
  // The data can be allocated only now, because count reads the extents that the lines above
  // filled in.
  res.data = AllocElements<Element>(count(res));
  const int64_t block = count(first);
  for (int i = 0; i < n; ++i) {
    const ArrayOf<Element> next = arrays[i];
    // Each array is tested before its copy, since the loop below reads as many elements from it as
    // the first array holds. The first array is also compared with itself, which is harmless.
    modelAssert(matching(first, next), familyTexts<Element>().matchingFirstNext,
                "Arrays in array must be of equal sizes");
    for (int64_t k = 0; k < block; ++k) res.data[i * block + k] = next.data[k];
  }
  return res;
}

// Makes an array of n dimensions, each of extent 1. The product of the extents is 1 for any such
// n, so a single element is allocated.
template <class Element>
ArrayOf<Element> ArrayPromoteScalar(Element x, int n) {
  Element* element = AllocElements<Element>(1);
  *element = x;
  ArrayOf<Element> res = ArrayDimsOnly<Element>(n, nullptr);
  for (int k = 0; k < n; ++k) res.dims[k] = 1;
  res.data = element;
  return res;
}

// Raises the rank to n by appending extents of 1: shape {4} with n = 3 becomes {4,1,1}. The
// element count and the storage order stay the same, which is what allows the data to be reused.
template <class Element>
ArrayOf<Element> ArrayPromote(ArrayOf<Element> a, int n) {
  modelAssert(n >= a.ndims, "n>=a.ndims", "Promote cannot decrease number of dimensions");
  ArrayOf<Element> res = ArrayDimsOnly<Element>(n, nullptr);
  for (int k = 0; k < n; ++k) res.dims[k] = k < a.ndims ? a.dims[k] : 1;
  // The result shares the data of a, so a write through either array is seen in both. Use
  // ArrayCopy where independent elements are needed.
  res.data = a.data;
  return res;
}

// Relies on ArrayAssignScalar returning the array it filled, so the new array can be created and
// filled in one expression.
template <class Element>
ArrayOf<Element> ArrayFillDims(Element x, int ndims, const int* dims) {
  return ArrayAssignScalar(ArrayNewDims<Element>(ndims, dims), x);
}

// Repeats the whole array a over new leading dimensions. With dims {2} and a = [1,2,3] the result
// has shape {2,3} and holds 1 2 3 1 2 3.
template <class Element>
ArrayOf<Element> ArrayFillArrayDims(ArrayOf<Element> a, int ndims, const int* dims) {
  ArrayOf<Element> res = ArrayDimsOnly<Element>(ndims + a.ndims, nullptr);
  for (int k = 0; k < ndims; ++k) res.dims[k] = dims[k];
  for (int k = 0; k < a.ndims; ++k) res.dims[ndims + k] = a.dims[k];
  res.data = AllocElements<Element>(count(res));
  // blocks is the number of repetitions and block the length of one. If either is 0, the loops
  // copy nothing and the result is empty.
  const int64_t blocks = ShapeElementCount(ndims, dims), block = count(a);
  for (int64_t i = 0; i < blocks; ++i)
    for (int64_t k = 0; k < block; ++k) res.data[i * block + k] = a.data[k];
  return res;
}

// --- Element access and shape -------------------------------------------------------------

template <class Element>
IntegerArray ArraySizeVector(ArrayOf<Element> a) {
  // The result has one entry per dimension of a, so a.ndims itself is its only extent. It is an
  // integer array for every element type.
  IntegerArray res = ArrayNewDims<int>(1, &a.ndims);
  for (int k = 0; k < a.ndims; ++k) res.data[k] = a.dims[k];
  return res;
}

// The rank does not matter, only the count: shape {1,1,1} is accepted, while an empty array is
// rejected before data[0] is read.
template <class Element>
Element ArrayScalar(ArrayOf<Element> a) {
  modelAssert(count(a) == 1, familyTexts<Element>().scalarCount,
              "scalar requires exactly one element");
  return a.data[0];
}

// Flattens the array in storage order without copying: shape {2,3} becomes {6} over the same data,
// so writes through the view change a.
template <class Element>
ArrayOf<Element> ArrayVectorView(ArrayOf<Element> a) {
  const int64_t n = count(a);
  ArrayOf<Element> res = ArrayDimsOnly<Element>(1, nullptr);
  res.dims[0] = static_cast<int>(n);
  res.data = a.data;
  return res;
}

// Views the array as a matrix over the same data. Missing extents count as 1, so a vector of 5
// becomes {5,1}, a single column.
template <class Element>
ArrayOf<Element> ArrayMatrixView(ArrayOf<Element> a) {
  ArrayOf<Element> res = ArrayDimsOnly<Element>(2, nullptr);
  res.dims[0] = a.ndims >= 1 ? a.dims[0] : 1;
  res.dims[1] = a.ndims >= 2 ? a.dims[1] : 1;
  res.data = a.data;
  // Only the first two extents were taken over, so the counts agree when the remaining ones are 1:
  // {2,3,1} has 6 elements on both sides and passes, {2,3,4} has 24 against 6 and fails.
  modelAssert(count(a) == count(res), familyTexts<Element>().matrixCount,
              "matrix requires size(x,i)=1 for i>2");
  return res;
}

// The array descriptor a is passed by value, but its data pointer refers to the caller's elements,
// so the assignment reaches the caller. The shapes must match beforehand; nothing is resized.
template <class Element>
void ArrayAssign(ArrayOf<Element> a, ArrayOf<Element> b) {
  modelAssert(matching(a, b), familyTexts<Element>().matchingAB, "Array dimensions did not match");
  const int64_t n = count(b);
  for (int64_t k = 0; k < n; ++k) a.data[k] = b.data[k];
}

// Overwrites the elements in place and returns the same array, not a copy.
template <class Element>
ArrayOf<Element> ArrayAssignScalar(ArrayOf<Element> a, Element x) {
  const int64_t n = count(a);
  for (int64_t k = 0; k < n; ++k) a.data[k] = x;
  return a;
}

// Prints the rank, the extents and then the elements as one column, numbered from 0 in storage
// order. The conversion to double lets int and double share one printer; it is exact for a 32-bit
// int.
template <class Element>
void ArrayPrintNumbers(ArrayOf<Element> a) {
  printNameInteger("Dims: ", a.ndims);
  for (int k = 0; k < a.ndims; ++k) printNameInteger(" ", a.dims[k]);
  const int64_t n = count(a);
  for (int64_t k = 0; k < n; ++k)
    printMatrixElement("", static_cast<int>(k), 1, static_cast<double>(a.data[k]));
}

// --- Concatenation and rearrangement --------------------------------------------------------

template <class Element>
ArrayOf<Element> ArrayCatList(int k, int n, const ArrayOf<Element>* arrays) {
  // Must come before the next line, which reads the first array to learn the rank and the extents.
  modelAssert(n >= 1, "n>=1", "cat requires at least one array");
  const ArrayOf<Element> first = arrays[0];
  modelAssert((k >= 1) && (k <= first.ndims), "(k>=1)&&(k<=first.ndims)",
              "Dimension out of range for cat");
  // k counts dimensions from 1, the dims array from 0.
  const int along = k - 1;
  // The result starts with the extents of the first array; the loop then adds the extent of each
  // further array along the chosen dimension. All other extents have to agree.
  ArrayOf<Element> res = ArrayDimsOnly<Element>(first.ndims, first.dims);
  for (int i = 1; i < n; ++i) {
    const ArrayOf<Element> a = arrays[i];
    modelAssert(a.ndims == first.ndims, "a.ndims==first.ndims",
                "Number of dimensions must match for cat");
    for (int j = 0; j < first.ndims; ++j)
      if (j != along)
        modelAssert(first.dims[j] == a.dims[j], "first.dims[j]==a.dims[j]",
                    "Sizes must match for cat");
    res.dims[along] += a.dims[along];
  }
  // Allocated after the loop, when the extent along the dimension is the full sum.
  res.data = AllocElements<Element>(count(res));
  // L leading blocks, each of R rows along the dimension, each of T trailing elements;
  // every source is copied with its own extent along the dimension.
  const int64_t leading = ShapeElementCount(along, res.dims);
  // k is along + 1, so res.dims + k is the first extent behind the concatenated dimension. When
  // that dimension is the last one, the list is empty and the count has to come out as 1 for the
  // index formula below.
  const int64_t trailing = ShapeElementCount(res.ndims - k, res.dims + k);
  const int64_t rows = res.dims[along];
  // The number of rows along the dimension that earlier sources already occupy in each leading
  // block.
  int64_t offset = 0;
  // Example with k = 2: [1;2] of shape {2,1} and [3,4;5,6] of shape {2,2} give rows = 3, leading =
  // 2, trailing = 1. The first source goes to positions 0 and 3; the second, with offset 1, to 1,
  // 2, 4 and 5. The result is 1 3 4 2 5 6.
  for (int i = 0; i < n; ++i) {
    const ArrayOf<Element> a = arrays[i];
    const int64_t own = a.dims[along];
    for (int64_t j = 0; j < leading; ++j)
      for (int64_t m = 0; m < own; ++m)
        for (int64_t l = 0; l < trailing; ++l)
          res.data[(j * rows + offset + m) * trailing + l] = a.data[(j * own + m) * trailing + l];
    offset += own;
  }
  return res;
}

// Swaps the first two dimensions and moves everything behind them as unbroken blocks, so arrays of
// higher rank are accepted too.
template <class Element>
ArrayOf<Element> ArrayTranspose(ArrayOf<Element> a) {
  modelAssert(a.ndims >= 2, "a.ndims>=2", "transpose requires ndims>=2");
  ArrayOf<Element> res = ArrayDimsOnly<Element>(a.ndims, a.dims);
  // Both extents are read from a, because res.dims[0] is already overwritten when the second one
  // is set.
  res.dims[0] = a.dims[1];
  res.dims[1] = a.dims[0];
  res.data = AllocElements<Element>(count(res));
  const int64_t rows = a.dims[0], columns = a.dims[1];
  const int64_t trailing = ShapeElementCount(a.ndims - 2, a.dims + 2);
  // i runs over the columns of a, which are the rows of the result. For shape {2,3} holding 1 2 3
  // 4 5 6, the result has shape {3,2} and holds 1 4 2 5 3 6.
  for (int64_t i = 0; i < columns; ++i)
    for (int64_t j = 0; j < rows; ++j)
      for (int64_t l = 0; l < trailing; ++l)
        res.data[(i * rows + j) * trailing + l] = a.data[(j * columns + i) * trailing + l];
  return res;
}

// Mirrors the upper triangle onto the lower one. The elements of a below the diagonal are ignored:
// [1,2;3,4] gives [1,2;2,4].
template <class Element>
ArrayOf<Element> ArraySymmetric(ArrayOf<Element> a) {
  modelAssert(a.ndims == 2, "a.ndims==2", "symmetric requires ndims==2");
  modelAssert(a.dims[0] == a.dims[1], "a.dims[0]==a.dims[1]", "symmetric requires square matrix");
  const int64_t n = a.dims[0];
  ArrayOf<Element> res = newLike(a);
  for (int64_t i = 0; i < n; ++i)
    for (int64_t j = 0; j < n; ++j)
      res.data[i * n + j] = j >= i ? a.data[i * n + j] : a.data[j * n + i];
  return res;
}

// --- Arithmetic ------------------------------------------------------------------------------

template <class Element>
ArrayOf<Element> ArrayOuterProduct(ArrayOf<Element> a, ArrayOf<Element> b) {
  modelAssert(a.ndims == 1, "a.ndims==1", "Outerproduct require a vector as first argument");
  modelAssert(b.ndims == 1, "b.ndims==1", "Outerproduct require a vector as second argument");
  // One row per element of a, one column per element of b: [1,2] and [3,4,5] give the rows 3 4 5
  // and 6 8 10.
  const int dims[] = {a.dims[0], b.dims[0]};
  ArrayOf<Element> res = ArrayNewDims<Element>(2, dims);
  const int64_t n = a.dims[0], m = b.dims[0];
  for (int64_t i = 0; i < n; ++i)
    for (int64_t j = 0; j < m; ++j) res.data[i * m + j] = times(a.data[i], b.data[j]);
  return res;
}

// Writes the sums into storage that the caller provides and returns that array. Testing res
// against a is enough, since a was already found to match b. Element k depends only on the
// operands' element k, so res may be the same array as a or b.
template <class Element>
ArrayOf<Element> ArrayAddInto(ArrayOf<Element> res, ArrayOf<Element> a, ArrayOf<Element> b) {
  const FamilyTexts& texts = familyTexts<Element>();
  modelAssert(matching(a, b), texts.matchingAB, "Add of arrays require arguments of matching size");
  modelAssert(matching(res, a), texts.matchingResA,
              "Add of arrays require result of matching size");
  const int64_t n = count(a);
  for (int64_t k = 0; k < n; ++k) res.data[k] = plus(a.data[k], b.data[k]);
  return res;
}

template <class Element>
ArrayOf<Element> ArraySubtractInto(ArrayOf<Element> res, ArrayOf<Element> a, ArrayOf<Element> b) {
  const FamilyTexts& texts = familyTexts<Element>();
  modelAssert(matching(a, b), texts.matchingAB,
              "Subtract of arrays require arguments of matching size");
  modelAssert(matching(res, a), texts.matchingResA,
              "Subtract of arrays require result of matching size");
  const int64_t n = count(a);
  for (int64_t k = 0; k < n; ++k) res.data[k] = minus(a.data[k], b.data[k]);
  return res;
}

// The element-wise order also permits res and a to be the same array, which scales in place.
template <class Element>
ArrayOf<Element> ArrayScaleInto(ArrayOf<Element> res, Element s, ArrayOf<Element> a) {
  modelAssert(matching(res, a), familyTexts<Element>().matchingResA,
              "Array times scalar require result of matching size");
  const int64_t n = count(a);
  for (int64_t k = 0; k < n; ++k) res.data[k] = times(s, a.data[k]);
  return res;
}

template <class Element>
ArrayOf<Element> ArrayNegateInto(ArrayOf<Element> res, ArrayOf<Element> a) {
  modelAssert(matching(res, a), familyTexts<Element>().matchingResA,
              "Negating a matrix require result of matching size");
  const int64_t n = count(a);
  for (int64_t k = 0; k < n; ++k) res.data[k] = negated(a.data[k]);
  return res;
}

// --- Reductions (in storage order) -----------------------------------------------------------

template <class Element>
Element ArraySum(ArrayOf<Element> a) {
  // The sum of no elements is 0. For double the storage order fixes the rounding, so a different
  // order of summation could change the last digits of results.
  Element sum = 0;
  const int64_t n = count(a);
  for (int64_t k = 0; k < n; ++k) sum = plus(sum, a.data[k]);
  return sum;
}

// Adds the magnitudes, so elements of opposite sign do not cancel: [3,-4] gives 7, where ArraySum
// gives -1.
template <class Element>
Element ArrayAbsSum(ArrayOf<Element> a) {
  Element sum = 0;
  const int64_t n = count(a);
  for (int64_t k = 0; k < n; ++k) sum = plus(sum, magnitude(a.data[k]));
  return sum;
}

template <class Element>
Element ArrayProduct(ArrayOf<Element> a) {
  // Starts at 1, the neutral factor, which is also the result for an empty array.
  Element product = 1;
  const int64_t n = count(a);
  for (int64_t k = 0; k < n; ++k) product = times(product, a.data[k]);
  return product;
}

template <class Element>
Element ArrayMax(ArrayOf<Element> a) {
  const int64_t n = count(a);
  // Needed before data[0] is read. The value returned for an empty array is the neutral one, so
  // combining it with another maximum leaves that one unchanged.
  if (n <= 0) return lowestValue<Element>();
  Element value = a.data[0];
  for (int64_t k = 1; k < n; ++k)
    if (!(value >= a.data[k])) value = a.data[k];
  return value;
}

template <class Element>
Element ArrayMin(ArrayOf<Element> a) {
  const int64_t n = count(a);
  // As in ArrayMax, but with the highest value, which is neutral for a minimum.
  if (n <= 0) return highestValue<Element>();
  Element value = a.data[0];
  for (int64_t k = 1; k < n; ++k)
    if (value > a.data[k]) value = a.data[k];
  return value;
}

// --- Matrix and vector algebra ---------------------------------------------------------------

template <class Element>
ArrayOf<Element> ArrayIdentity(int n) {
  const int dims[] = {n, n};
  ArrayOf<Element> res = ArrayNewDims<Element>(2, dims);
  // The index is widened before the multiplication: with n = 50000 the last row starts at
  // 2499950000, which does not fit in an int.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) res.data[static_cast<int64_t>(i) * n + j] = i == j ? 1 : 0;
  return res;
}

// Takes the zeros off the diagonal from the identity matrix and then overwrites its ones: [5,7]
// gives the rows 5 0 and 0 7.
template <class Element>
ArrayOf<Element> ArrayDiagonal(ArrayOf<Element> v) {
  modelAssert(v.ndims == 1, "a.ndims==1", "diagonal requires vector input");
  const int n = v.dims[0];
  ArrayOf<Element> res = ArrayIdentity<Element>(n);
  for (int i = 0; i < n; ++i) res.data[static_cast<int64_t>(i) * n + i] = v.data[i];
  return res;
}

// Row-by-column product into storage that the caller provides. res must not share data with a or
// b: its elements are written while the operands are still being read for later elements. The
// three size checks make the index formulas below stay inside each array.
template <class Element>
ArrayOf<Element> ArrayMatrixMultiplyInto(ArrayOf<Element> res, ArrayOf<Element> a,
                                         ArrayOf<Element> b) {
  modelAssert(res.ndims == 2, "res.ndims==2", "Matrix multiply gives a matrix as result");
  modelAssert(a.ndims == 2, "a.ndims==2",
              "Matrix multiply requires that first operand is a matrix");
  modelAssert(b.ndims == 2, "b.ndims==2",
              "Matrix multiply requires that second operand is a matrix");
  modelAssert(res.dims[0] == a.dims[0], "res.dims[0]==a.dims[0]",
              "Matrix multiply requires that first dimension of result and first argument match");
  modelAssert(res.dims[1] == b.dims[1], "res.dims[1]==b.dims[1]",
              "Matrix multiply requires that second dimension of result and second argument "
              "match");
  modelAssert(a.dims[1] == b.dims[0], "a.dims[1]==b.dims[0]",
              "Matrix multiply requires that inner dimensions of operands match");
  // Elements are stored row by row, so a row of a is inner long and a row of b is columns long.
  // For [1,2;3,4] times [5,6;7,8] the first element is 1*5 + 2*7 = 19 and the whole result 19 22
  // 43 50. With inner = 0 each sum stays 0 and the result is a zero matrix.
  const int64_t rows = a.dims[0], inner = a.dims[1], columns = b.dims[1];
  for (int64_t i = 0; i < rows; ++i)
    for (int64_t j = 0; j < columns; ++j) {
      Element sum = 0;
      for (int64_t k = 0; k < inner; ++k)
        sum = plus(sum, times(a.data[i * inner + k], b.data[k * columns + j]));
      res.data[i * columns + j] = sum;
    }
  return res;
}

template <class Element>
ArrayOf<Element> ArrayMatrixMultiply(ArrayOf<Element> a, ArrayOf<Element> b) {
  // The operands' ranks are tested before their sizes are read for the result.
  modelAssert(a.ndims == 2, "a.ndims==2",
              "Matrix multiply requires that first operand is a matrix");
  modelAssert(b.ndims == 2, "b.ndims==2",
              "Matrix multiply requires that second operand is a matrix");
  // Rows come from a, columns from b. Agreement of the inner sizes is left to
  // ArrayMatrixMultiplyInto, which tests it before multiplying.
  const int dims[] = {a.dims[0], b.dims[1]};
  return ArrayMatrixMultiplyInto(ArrayNewDims<Element>(2, dims), a, b);
}

template <class Element>
ArrayOf<Element> ArrayMatrixTimesVectorInto(ArrayOf<Element> res, ArrayOf<Element> m,
                                            ArrayOf<Element> v) {
  // The aliases give the operands the names that the condition texts use.
  const ArrayOf<Element>& a = m;
  const ArrayOf<Element>& b = v;
  modelAssert(a.ndims == 2, "a.ndims==2", "Matrix times vector requires a matrix as first operand");
  modelAssert(b.ndims == 1, "b.ndims==1",
              "Matrix times vector requires a vector as second operand");
  modelAssert(res.ndims == 1, "res.ndims==1", "Matrix times vector gives a vector result");
  modelAssert(res.dims[0] == a.dims[0], "res.dims[0]==a.dims[0]",
              "Matrix times vector: requires size(M*v,1)=size(M,1)");
  modelAssert(a.dims[1] == b.dims[0], "a.dims[1]==b.dims[0]",
              "Matrix times vector: requires size(M,2)==size(v,1)");
  // Each result element is written before the next row reads the whole vector again, so res must
  // not share data with v.
  const int64_t rows = a.dims[0], inner = a.dims[1];
  for (int64_t i = 0; i < rows; ++i) {
    Element sum = 0;
    for (int64_t k = 0; k < inner; ++k) sum = plus(sum, times(a.data[i * inner + k], b.data[k]));
    res.data[i] = sum;
  }
  return res;
}

template <class Element>
ArrayOf<Element> ArrayMatrixTimesVector(ArrayOf<Element> m, ArrayOf<Element> v) {
  // The rank is tested first because the next line takes the length of the result from the matrix.
  // The remaining checks follow in ArrayMatrixTimesVectorInto.
  modelAssert(m.ndims == 2, "a.ndims==2", "Matrix times vector requires a matrix as first operand");
  return ArrayMatrixTimesVectorInto(ArrayNewDims<Element>(1, &m.dims[0]), m, v);
}

template <class Element>
ArrayOf<Element> ArrayVectorTimesMatrixInto(ArrayOf<Element> res, ArrayOf<Element> v,
                                            ArrayOf<Element> m) {
  const ArrayOf<Element>& a = v;
  const ArrayOf<Element>& b = m;
  modelAssert(a.ndims == 1, "a.ndims==1", "Vector times matrix requires a vector as first operand");
  modelAssert(b.ndims == 2, "b.ndims==2",
              "Vector times matrix requires a matrix as second operand");
  modelAssert(res.ndims == 1, "res.ndims==1", "Vector times matrix gives a vector result");
  modelAssert(res.dims[0] == b.dims[1], "res.dims[0]==b.dims[1]",
              "Vector times matrix: requires size(v*M,1)=size(M,2)");
  modelAssert(a.dims[0] == b.dims[0], "a.dims[0]==b.dims[0]",
              "Vector times matrix: requires size(v,1)=size(M,1)");
  // v is treated as a row, so k walks down column j of the matrix in steps of columns. [1,2] times
  // [3,4;5,6] gives 1*3 + 2*5 = 13 and 1*4 + 2*6 = 16. As v is read again for each column, res
  // must not share its data.
  const int64_t inner = b.dims[0], columns = b.dims[1];
  for (int64_t j = 0; j < columns; ++j) {
    Element sum = 0;
    for (int64_t k = 0; k < inner; ++k) sum = plus(sum, times(a.data[k], b.data[k * columns + j]));
    res.data[j] = sum;
  }
  return res;
}

template <class Element>
ArrayOf<Element> ArrayVectorTimesMatrix(ArrayOf<Element> v, ArrayOf<Element> m) {
  modelAssert(v.ndims == 1, "a.ndims==1", "Vector times matrix requires a vector as first operand");
  // dims[1] exists only when the matrix has a second dimension, so this test has to precede the
  // allocation below.
  modelAssert(m.ndims == 2, "b.ndims==2",
              "Vector times matrix requires a matrix as second operand");
  return ArrayVectorTimesMatrixInto(ArrayNewDims<Element>(1, &m.dims[1]), v, m);
}

template <class Element>
Element ArrayScalarProduct(ArrayOf<Element> a, ArrayOf<Element> b) {
  modelAssert(a.ndims == 1, "a.ndims==1", "Scalar product requires vector as first operand");
  modelAssert(b.ndims == 1, "b.ndims==1", "Scalar product requires vector as second operand");
  modelAssert(a.dims[0] == b.dims[0], "a.dims[0]==b.dims[0]",
              "Scalar product requires vectors of matching size");
  // Two vectors of length 0 match and give 0.
  Element sum = 0;
  for (int k = 0; k < a.dims[0]; ++k) sum = plus(sum, times(a.data[k], b.data[k]));
  return sum;
}

template <class Element>
ArrayOf<Element> ArrayCross(ArrayOf<Element> x, ArrayOf<Element> y) {
  const int three = 3;
  // The result length is fixed at 3, so it can be created before the operands are tested. It is
  // new storage, so writing it does not disturb x or y.
  ArrayOf<Element> res = ArrayNewDims<Element>(1, &three);
  modelAssert((x.ndims == 1) && (y.ndims == 1), "(x.ndims==1)&&(y.ndims==1)",
              "cross requires vector input");
  modelAssert(x.dims[0] == 3, "x.dims[0]==3", "cross requires 3-vector input for first argument");
  modelAssert(y.dims[0] == 3, "y.dims[0]==3", "cross requires 3-vector input for second argument");
  const Element* a = x.data;
  const Element* b = y.data;
  // Each component uses the two other indices in cyclic order: [1,0,0] and [0,1,0] give [0,0,1].
  res.data[0] = minus(times(a[1], b[2]), times(a[2], b[1]));
  res.data[1] = minus(times(a[2], b[0]), times(a[0], b[2]));
  res.data[2] = minus(times(a[0], b[1]), times(a[1], b[0]));
  return res;
}

// Builds the matrix whose product with a vector y equals ArrayCross(x, y). For x = [1,2,3] the
// rows are 0 -3 2, 3 0 -1 and -2 1 0.
template <class Element>
ArrayOf<Element> ArraySkew(ArrayOf<Element> x) {
  const int dims[] = {3, 3};
  ArrayOf<Element> res = ArrayNewDims<Element>(2, dims);
  modelAssert(x.ndims == 1, "x.ndims==1", "skew requires vector input");
  modelAssert(x.dims[0] == 3, "x.dims[0]==3", "skew requires 3-vector input");
  const Element* v = x.data;
  const Element values[9] = {0, negated(v[2]), v[1], v[2], 0, negated(v[0]), negated(v[1]), v[0],
                             0};
  for (int k = 0; k < 9; ++k) res.data[k] = values[k];
  return res;
}

// Raises a square matrix to the power n by repeated squaring, so the number of multiplications
// grows with the logarithm of n. For n = 5 it forms the square, the fourth power and then that
// times a: three products instead of four.
template <class Element>
ArrayOf<Element> ArrayPower(ArrayOf<Element> a, int n) {
  modelAssert(n >= 0, "n>=0", "Matrices can only be raised to positive integer");
  modelAssert(a.ndims == 2, "a.ndims==2",
              "Matrix raised to a positive integer requires a matrix as first operand");
  modelAssert(a.dims[0] == a.dims[1], "a.dims[0]==a.dims[1]",
              "Matrix raised to a positive integer requires a square matrix as first operand");
  // Returns a itself, so the result shares its data with the argument in this case, while the
  // other powers get new storage. The shape checks above apply even here.
  if (n == 1) return a;
  // The zeroth power is the identity of the same order. Handling 0 and 1 here ends the recursion.
  if (n == 0) return ArrayIdentity<Element>(a.dims[0]);
  if (n % 2 == 0) {
    // The half power is computed once and used as both factors; recursing for each factor would
    // lose the saving.
    const ArrayOf<Element> p = ArrayPower(a, n / 2);
    return ArrayMatrixMultiplyInto(ArrayNewDims<Element>(2, p.dims), p, p);
  }
  // An odd n is reduced by one, so the next call has an even exponent and halves it.
  const ArrayOf<Element> p = ArrayPower(a, n - 1);
  const int dims[] = {p.dims[0], a.dims[1]};
  return ArrayMatrixMultiplyInto(ArrayNewDims<Element>(2, dims), p, a);
}

// --- Instantiations ----------------------------------------------------------------------------

#define TARVRUN_STRUCTURAL_OPERATIONS(E)                                  \
  template ArrayOf<E> ArrayCopy<E>(ArrayOf<E>);                           \
  template ArrayOf<E> ArrayVectorOfValues<E>(int, const E*);              \
  template ArrayOf<E> ArrayOfArrayList<E>(int, const ArrayOf<E>*);        \
  template ArrayOf<E> ArrayPromoteScalar<E>(E, int);                      \
  template ArrayOf<E> ArrayPromote<E>(ArrayOf<E>, int);                   \
  template ArrayOf<E> ArrayFillDims<E>(E, int, const int*);               \
  template ArrayOf<E> ArrayFillArrayDims<E>(ArrayOf<E>, int, const int*); \
  template IntegerArray ArraySizeVector<E>(ArrayOf<E>);                   \
  template E ArrayScalar<E>(ArrayOf<E>);                                  \
  template ArrayOf<E> ArrayVectorView<E>(ArrayOf<E>);                     \
  template ArrayOf<E> ArrayMatrixView<E>(ArrayOf<E>);                     \
  template void ArrayAssign<E>(ArrayOf<E>, ArrayOf<E>);                   \
  template ArrayOf<E> ArrayAssignScalar<E>(ArrayOf<E>, E);                \
  template ArrayOf<E> ArrayCatList<E>(int, int, const ArrayOf<E>*);       \
  template ArrayOf<E> ArrayTranspose<E>(ArrayOf<E>);                      \
  template ArrayOf<E> ArraySymmetric<E>(ArrayOf<E>);

// Kept apart from the structural list because these need the element arithmetic or a conversion to
// double, which exist for double and int but not for text pointers.
#define TARVRUN_NUMERIC_OPERATIONS(E)                                                    \
  template void ArrayPrintNumbers<E>(ArrayOf<E>);                                        \
  template ArrayOf<E> ArrayOuterProduct<E>(ArrayOf<E>, ArrayOf<E>);                      \
  template ArrayOf<E> ArrayAddInto<E>(ArrayOf<E>, ArrayOf<E>, ArrayOf<E>);               \
  template ArrayOf<E> ArraySubtractInto<E>(ArrayOf<E>, ArrayOf<E>, ArrayOf<E>);          \
  template ArrayOf<E> ArrayScaleInto<E>(ArrayOf<E>, E, ArrayOf<E>);                      \
  template ArrayOf<E> ArrayNegateInto<E>(ArrayOf<E>, ArrayOf<E>);                        \
  template E ArraySum<E>(ArrayOf<E>);                                                    \
  template E ArrayAbsSum<E>(ArrayOf<E>);                                                 \
  template E ArrayProduct<E>(ArrayOf<E>);                                                \
  template E ArrayMax<E>(ArrayOf<E>);                                                    \
  template E ArrayMin<E>(ArrayOf<E>);                                                    \
  template ArrayOf<E> ArrayIdentity<E>(int);                                             \
  template ArrayOf<E> ArrayDiagonal<E>(ArrayOf<E>);                                      \
  template ArrayOf<E> ArrayMatrixMultiplyInto<E>(ArrayOf<E>, ArrayOf<E>, ArrayOf<E>);    \
  template ArrayOf<E> ArrayMatrixMultiply<E>(ArrayOf<E>, ArrayOf<E>);                    \
  template ArrayOf<E> ArrayMatrixTimesVectorInto<E>(ArrayOf<E>, ArrayOf<E>, ArrayOf<E>); \
  template ArrayOf<E> ArrayMatrixTimesVector<E>(ArrayOf<E>, ArrayOf<E>);                 \
  template ArrayOf<E> ArrayVectorTimesMatrixInto<E>(ArrayOf<E>, ArrayOf<E>, ArrayOf<E>); \
  template ArrayOf<E> ArrayVectorTimesMatrix<E>(ArrayOf<E>, ArrayOf<E>);                 \
  template E ArrayScalarProduct<E>(ArrayOf<E>, ArrayOf<E>);                              \
  template ArrayOf<E> ArrayCross<E>(ArrayOf<E>, ArrayOf<E>);                             \
  template ArrayOf<E> ArraySkew<E>(ArrayOf<E>);                                          \
  template ArrayOf<E> ArrayPower<E>(ArrayOf<E>, int);

// The templates are defined in this source file, so other sources can link only against the
// instantiations made here. A new element type needs a line here and its own familyTexts
// specialisation, and the numeric list also needs overloads of plus, minus, times, negated and
// magnitude.
TARVRUN_STRUCTURAL_OPERATIONS(double)
TARVRUN_STRUCTURAL_OPERATIONS(int)
// The element type of String arrays, named so that the macro can qualify it.
using TextPointer = const char*;
// A macro argument is pasted as text: const char* in place of E would turn const E* into const
// const char**, which is not a pointer to constant elements. With the alias, const applies to the
// pointer type as a whole.
TARVRUN_STRUCTURAL_OPERATIONS(TextPointer)
TARVRUN_NUMERIC_OPERATIONS(double)
TARVRUN_NUMERIC_OPERATIONS(int)

// The operations that the Real, Integer (and Boolean) and String array families share,
// written once over the element type. The family files (real_arrays, integer_arrays,
// string_arrays) give them their Modelica names; these are not called by generated code.
//
// Every result lives in the work memory: dims in Sizebuffer first, elements in the
// family's buffer second. Condition texts name the family ("RealMatchingSizes(a,b)",
// "IntegerMatchingSizes(a,b)", ...): each family's texts are one row of familyTexts.
//
// Element arithmetic is that of the element type, except that Integer sums and products
// are computed in unsigned 32-bit arithmetic: overflow is not detected, but its result is
// defined (the exact result modulo 2^32, read back as a signed int).
//
// The structural operations exist for double, int and const char*; the arithmetic,
// reductions and matrix algebra for double and int.
#pragma once

#include <cstdint>

#include "runtime/array_shape.h"

// The condition texts that carry the family's name.
struct FamilyTexts {
  const char* matchingFirstNext;   // "RealMatchingSizes(first,next)"
  const char* matchingAB;          // "RealMatchingSizes(a,b)"
  const char* matchingResA;        // "RealMatchingSizes(res,a)"
  const char* scalarCount;         // "RealNrElements(a)==1"
  const char* matrixCount;         // "RealNrElements(a)==RealNrElements(res)"
  const char* matchingRecordElem;  // "RealMatchingSizes(elemi,elem)"
};
template <class Element>
const FamilyTexts& familyTexts();

// --- Construction, views and copies ------------------------------------------------------

template <class Element>
ArrayOf<Element> ArrayCopy(ArrayOf<Element> a);
template <class Element>
ArrayOf<Element> ArrayVectorOfValues(int n, const Element* values);
template <class Element>
ArrayOf<Element> ArrayOfArrayList(int n, const ArrayOf<Element>* arrays);
template <class Element>
ArrayOf<Element> ArrayPromoteScalar(Element x, int n);
template <class Element>
ArrayOf<Element> ArrayPromote(ArrayOf<Element> a, int n);
template <class Element>
ArrayOf<Element> ArrayFillDims(Element x, int ndims, const int* dims);
template <class Element>
ArrayOf<Element> ArrayFillArrayDims(ArrayOf<Element> a, int ndims, const int* dims);

// --- Element access and shape ---------------------------------------------------------------

template <class Element>
IntegerArray ArraySizeVector(ArrayOf<Element> a);
template <class Element>
Element ArrayScalar(ArrayOf<Element> a);
template <class Element>
ArrayOf<Element> ArrayVectorView(ArrayOf<Element> a);
template <class Element>
ArrayOf<Element> ArrayMatrixView(ArrayOf<Element> a);
template <class Element>
void ArrayAssign(ArrayOf<Element> a, ArrayOf<Element> b);
template <class Element>
ArrayOf<Element> ArrayAssignScalar(ArrayOf<Element> a, Element x);
// "Dims: " and ndims, each dim, then "  [k, 1] = %G" per element (numbers only).
template <class Element>
void ArrayPrintNumbers(ArrayOf<Element> a);

// --- Concatenation and rearrangement ----------------------------------------------------------

template <class Element>
ArrayOf<Element> ArrayCatList(int k, int n, const ArrayOf<Element>* arrays);
template <class Element>
ArrayOf<Element> ArrayTranspose(ArrayOf<Element> a);
template <class Element>
ArrayOf<Element> ArraySymmetric(ArrayOf<Element> a);

// --- Arithmetic, reductions and matrix algebra (double and int) --------------------------------

template <class Element>
ArrayOf<Element> ArrayOuterProduct(ArrayOf<Element> a, ArrayOf<Element> b);
template <class Element>
ArrayOf<Element> ArrayAddInto(ArrayOf<Element> res, ArrayOf<Element> a, ArrayOf<Element> b);
template <class Element>
ArrayOf<Element> ArraySubtractInto(ArrayOf<Element> res, ArrayOf<Element> a, ArrayOf<Element> b);
template <class Element>
ArrayOf<Element> ArrayScaleInto(ArrayOf<Element> res, Element s, ArrayOf<Element> a);
template <class Element>
ArrayOf<Element> ArrayNegateInto(ArrayOf<Element> res, ArrayOf<Element> a);
template <class Element>
Element ArraySum(ArrayOf<Element> a);
template <class Element>
Element ArrayAbsSum(ArrayOf<Element> a);
template <class Element>
Element ArrayProduct(ArrayOf<Element> a);
// The running value is replaced when the comparison says so (for double a NaN element
// replaces it and is replaced by the next); an empty array gives the type's lowest
// (highest) value, -inf (+inf) for double.
template <class Element>
Element ArrayMax(ArrayOf<Element> a);
template <class Element>
Element ArrayMin(ArrayOf<Element> a);
template <class Element>
ArrayOf<Element> ArrayIdentity(int n);
template <class Element>
ArrayOf<Element> ArrayDiagonal(ArrayOf<Element> v);
template <class Element>
ArrayOf<Element> ArrayMatrixMultiplyInto(ArrayOf<Element> res, ArrayOf<Element> a,
                                         ArrayOf<Element> b);
template <class Element>
ArrayOf<Element> ArrayMatrixMultiply(ArrayOf<Element> a, ArrayOf<Element> b);
template <class Element>
ArrayOf<Element> ArrayMatrixTimesVectorInto(ArrayOf<Element> res, ArrayOf<Element> m,
                                            ArrayOf<Element> v);
template <class Element>
ArrayOf<Element> ArrayMatrixTimesVector(ArrayOf<Element> m, ArrayOf<Element> v);
template <class Element>
ArrayOf<Element> ArrayVectorTimesMatrixInto(ArrayOf<Element> res, ArrayOf<Element> v,
                                            ArrayOf<Element> m);
template <class Element>
ArrayOf<Element> ArrayVectorTimesMatrix(ArrayOf<Element> v, ArrayOf<Element> m);
template <class Element>
Element ArrayScalarProduct(ArrayOf<Element> a, ArrayOf<Element> b);
template <class Element>
ArrayOf<Element> ArrayCross(ArrayOf<Element> x, ArrayOf<Element> y);
template <class Element>
ArrayOf<Element> ArraySkew(ArrayOf<Element> x);
// a^n by repeated squaring; n = 1 returns a itself (a view), n = 0 the identity.
template <class Element>
ArrayOf<Element> ArrayPower(ArrayOf<Element> a, int n);

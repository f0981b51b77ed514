// The String array family: the shared structural array operations under their String
// names, and the printing of texts.
#include "runtime/string_arrays.h"

#include <cstdint>

#include "common/messages.h"
#include "common/value_printers.h"
#include "runtime/array_operations.h"

// Gives the shared array templates their String names by fixing the element type to const char*.
// Almost every function passes its arguments straight to one template, so size tests, allocation
// and failure texts come from there, and a change of behaviour belongs in the template. Only the
// printing has logic of its own. What moves between arrays is the pointer to a text, not its
// characters.
StringArray StringArrayNewLike(StringArray a) { return StringArrayNewDims(a.ndims, a.dims); }

StringArray StringArrayNewMatrix(int n, int m) {
  const int dims[] = {n, m};
  return StringArrayNewDims(2, dims);
}

StringArray StringArrayNewVector(int n) { return StringArrayNewDims(1, &n); }

StringArray StringArrayDimsOnly(int ndims, const int* dims) {
  return ArrayDimsOnly<const char*>(ndims, dims);
}

StringArray StringCopy(StringArray a) { return ArrayCopy(a); }
StringArray StringVectorOfValues(int n, const char* const* values) {
  return ArrayVectorOfValues<const char*>(n, values);
}
StringArray StringArrayOfArrayList(int n, const StringArray* arrays) {
  return ArrayOfArrayList(n, arrays);
}
StringArray StringPromoteScalar(const char* s, int n) { return ArrayPromoteScalar(s, n); }
StringArray StringPromote(StringArray a, int n) { return ArrayPromote(a, n); }
// Every slot receives the same pointer s, so the filled array depends on that single text staying
// alive.
StringArray StringFillDims(const char* s, int ndims, const int* dims) {
  return ArrayFillDims(s, ndims, dims);
}
StringArray StringFillArrayDims(StringArray a, int ndims, const int* dims) {
  return ArrayFillArrayDims(a, ndims, dims);
}

IntegerArray StringSizeVector(StringArray a) { return ArraySizeVector(a); }
const char* StringScalar(StringArray a) { return ArrayScalar(a); }
StringArray StringVector(StringArray a) { return ArrayVectorView(a); }
StringArray StringMatrix(StringArray a) { return ArrayMatrixView(a); }
void StringAssign(StringArray a, StringArray b) { ArrayAssign(a, b); }
StringArray StringAssignScalar(StringArray a, const char* s) { return ArrayAssignScalar(a, s); }

void StringPrint(StringArray a) {
  printNameInteger("Dims: ", a.ndims);
  for (int k = 0; k < a.ndims; ++k) printNameInteger(" ", a.dims[k]);
  const int64_t n = StringNrElements(a);
  // Texts come out in storage order, and a null slot still prints an empty line, which keeps the
  // line count equal to the element count: a 2 by 3 array gives six lines after its sizes.
  for (int64_t k = 0; k < n; ++k) printMessageLine(a.data[k] != nullptr ? a.data[k] : "");
}

StringArray StringCatList(int k, int n, const StringArray* arrays) {
  return ArrayCatList(k, n, arrays);
}
StringArray StringTranspose(StringArray a) { return ArrayTranspose(a); }
StringArray StringSymmetric(StringArray a) { return ArraySymmetric(a); }

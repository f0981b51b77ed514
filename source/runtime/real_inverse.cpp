// The inverse of a square Real matrix: one factorisation of A, then one solve per row of
// the identity, each row of the result overwritten by its solution.
//
// The solver reads the row-major elements of A as a column-major matrix, that is A
// transposed; the solution of A' x = e_i is row i of the inverse, so the rows of the
// result come out in place without a transpose.
#include <cstdint>

#include "common/messages.h"
#include "common/model_error.h"
#include "runtime/array_linear_solve.h"
#include "runtime/real_arrays.h"
#include "runtime/work_memory.h"

namespace {

// The solver's settings for the inverse: system number 0, the minimum-norm path with
// equilibration (mode 3), time 0, and no singular-system warning (both print switches 0).
constexpr int inverseSystemNumber = 0;
constexpr int inverseSolveMode = 3;

}  // namespace

RealArray RealInverse(RealArray A) {
  modelAssert(A.ndims == 2, "A.ndims==2", "Can only invert matrices");
  modelAssert(A.dims[0] == A.dims[1], "A.dims[0]==A.dims[1]", "Can only invert square matrices");
  int n = A.dims[0];
  int order = A.dims[1];
  RealArray res = RealArrayNewDims(2, A.dims);

  // The work arrays live above a mark and go with it; the result, allocated before the
  // mark, stays.
  const WorkMemoryMark entry = MarkWorkMemory();
  const int64_t size = n;
  double* work = RealAlloc(size * (size + 6) + 4);
  int* iwork = IntegerAlloc(2 * size + 1);

  int failed = 0;   // set when the solve of any row failed
  if (ArrayLinearSolve == nullptr) {
    printMessageLine("No linear solver is linked for the matrix inverse");
    failed = 1;
  } else {
    int sysnum = inverseSystemNumber;
    int mode = inverseSolveMode;
    double time = 0.0;
    int printSwitch = 0;
    int debugFlags = 0;
    int factorState = 0;   // factorise for the first row, then only solve
    for (int i = 0; i < n; ++i) {
      double* row = res.data + size * i;
      for (int j = 0; j < n; ++j) row[j] = (j == i) ? 1.0 : 0.0;
      // The solver clears its flag on every call: a failed row must not be forgotten when
      // a later row succeeds (a singular matrix may leave some unit vectors consistent).
      int rowFailed = 0;
      ArrayLinearSolve(&sysnum, &mode, A.data, &n, &order, row, &time, &printSwitch,
                       &debugFlags, work, iwork, &factorState, &rowFailed);
      if (rowFailed != 0) failed = 1;
    }
  }
  // A 1 x 1 matrix whose solve failed is inverted to {{0}} (a zero scalar has no inverse
  // and the generated code expects a value); a missing solver is a failure whatever n.
  if (failed != 0 && n == 1 && ArrayLinearSolve != nullptr) {
    res.data[0] = 0.0;
    failed = 0;
  }
  RestoreWorkMemory(entry);
  modelAssert(failed == 0, "IError==0", "Inverse failed");
  return res;
}

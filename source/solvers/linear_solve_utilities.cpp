// The capacity check of a model's matrix and the checked LINPACK solve.
#include "solvers/linear_solve_utilities.h"

#include <cstddef>
#include <cstring>

#include "common/fixed_text.h"
#include "solvers/dense_lu.h"

namespace {

constexpr const char* tooLarge = "--- Too large matrix. MaxMat in trmodel needs to be increased.";
constexpr const char* modelErrorHead = "--- Error in Tarvik model:";
constexpr const char* singular = "---    System of equations is singular.";
constexpr const char* conditionNumber = "---   Condition number = ";

// The print routines take the length as an int beside the text, hence the cast from size_t.
int textLength(const char* text) { return static_cast<int>(std::strlen(text)); }

}  // namespace

int checkMatrixSize(double* matrix, int* lda, int* n, double* vector, int* failed) {
  if (*n > *lda) {
    printFixedText(1, tooLarge, textLength(tooLarge));
    *failed = 1;
    return 0;
  }
  // Columns lie lda apart, not n: with lda 5 and n 3, column 1 starts at element 5, and elements 3
  // and 4 keep their values.
  for (int j = 0; j < *n; ++j)
    for (int i = 0; i < *n; ++i) matrix[static_cast<std::ptrdiff_t>(j) * *lda + i] = 0.0;
  for (int i = 0; i < *n; ++i) vector[i] = 0.0;
  *failed = 0;
  return 0;
}

int solveLinpackChecked(double* matrix, int* lda, int* n, double* b, double* z, int* ipvt,
                        int* failed) {
  *failed = 0;
  double rcond = 0.0;
  // DGECO replaces the matrix by its factors and fills ipvt; DGESL reads both, so nothing may
  // change them in between.
  DGECO(matrix, lda, n, ipvt, &rcond, z);
  // RCOND below about 2.2e-14 is lost in 1 + 0.01 * RCOND: singular to working precision.
  if (1.0 + 0.01 * rcond > 1.0) {
    int job = 0;
    DGESL(matrix, lda, n, ipvt, b, &job);
    return 0;
  }
  printFixedText(1, modelErrorHead, textLength(modelErrorHead));
  printFixedText(1, singular, textLength(singular));
  printFixedTextReal(1, conditionNumber, &rcond, textLength(conditionNumber));
  *failed = 1;
  return 0;
}

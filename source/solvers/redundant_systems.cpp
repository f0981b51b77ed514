// Redundant linear systems: marks from pivot sequences, the selection of the independent
// equations, the rank-revealing solve, and the row-stored routines of the dependent
// equations (compression, selection, projection, consistency).
#include "solvers/redundant_systems.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "common/library_wrappers.h"
#include "common/model_control.h"
#include "common/model_error.h"
#include "common/state_record.h"
#include "solvers/lapack_blas.h"
#include "solvers/rank_revealing_lu.h"

namespace redundancy {

namespace {

// The argument is info - 1, the steps accepted before the first rejected pivot; with the pivot of
// step 3 rejected the message says rank=2.
constexpr const char* tooSingular = "Redundant linear system was too singular, rank=%d\n";
constexpr const char* internalError = "Internal error for redundant system argument=%d\n";
constexpr const char* lostRank = "Unexpected loss of rank for linear system.";

// The column is widened before the multiplication, so the product j * ld cannot overflow int on a
// large matrix. For a row-stored matrix the callers pass the column first and the row second, with
// the row length as ld.
std::ptrdiff_t index(int i, int j, int ld) {
  return static_cast<std::ptrdiff_t>(j) * ld + i;
}

// While ModelControl word 3 is set (perturbed evaluations) the selection stays as it is.
bool keepingStartPoints() {
  const int* control = getModelControl();
  return control != nullptr && control[controlKeepStartPoint] != 0;
}

// The position that a (from 1) takes after the interchanges piv(1..count), in order.
int imageOf(int a, int count, const int* piv) {
  // Interchanges are followed one by one because a position can move more than once. With piv =
  // (3, 3), position 1 goes to 3 in step 1 and from there to 2 in step 2, position 2 goes to 3,
  // and position 3 goes to 1.
  int position = a;
  for (int j = 1; j <= count; ++j) {
    if (position == j)
      position = piv[j - 1];
    else if (position == piv[j - 1])
      position = j;
  }
  return position;
}

// The positions 1..end that the full list piv(1..count) leaves beyond count, in
// increasing order, at most end - count of them (all of them when count is 0). Calls
// visit(position, number) with number counting from 0; returns how many there were.
template <class Visit>
int forEachNonPivot(int count, int end, const int* piv, Visit visit) {
  // The interchanges permute the positions 1..end, so end - count of them land beyond count and
  // the scan can stop once that many are found. With piv = (3, 3), count 2 and end 3, the one
  // visit is (2, 0).
  const int wanted = end - std::max(count, 0);
  int found = 0;
  for (int a = 1; a <= end && found < wanted; ++a)
    if (imageOf(a, std::max(count, 0), piv) > count) visit(a, found++);
  return found;
}

bool zeroOrNan(double v) { return v == 0.0 || std::isnan(v); }

// Column c (from 0) of a row-stored matrix with count columns holds an entry other than
// 0 (NaN counts as 0).
bool nonzeroColumn(const double* matrix, int c, int count) {
  for (int r = 0; r < count; ++r)
    if (!zeroOrNan(matrix[index(c, r, count)])) return true;
  return false;
}

// The common part of the two compressions; vector and tracked may be null.
void compress(int flag, double* matrix, double* vector, int start, int end, int count,
              int* indicator, double* tracked) {
  // This word outlives the call: projectRedundantB and restoreRedundant read it back as g, the
  // number of leading columns to factor and the place where the dependent part begins.
  int& compressedEnd = indicator[3 * count];
  int* marks = indicator + 3 * count + 1;
  const int span = end - start;
  // With flag 0 the marks and the end from an earlier call are used again, so the same columns
  // move even if their values are now 0, and tracked is left untouched.
  if (flag != 0) {
    int nonzero = 0;
    for (int c = start; c < end; ++c) {
      const int mark = nonzeroColumn(matrix, c, count) ? 1 : 0;
      // This has to come before marks[c] is overwritten, since the old mark tells a newly nonzero
      // column from one that already was. The second half of tracked is cleared here for the
      // values that projectRedundantA stores.
      if (tracked != nullptr) {
        tracked[c - start] = mark == 1 && marks[c] == 0 ? 1.0 : 0.0;
        tracked[span + c - start] = 0.0;
      }
      marks[c] = mark;
      nonzero += mark;
    }
    compressedEnd = start + nonzero;
  }
  // The end equals the full range when every column is marked, so nothing would move.
  if (compressedEnd == end) return;
  // The target never passes the source, so copying upwards in place overwrites no column still to
  // be read. With marks 1 0 1 1 from start 0, columns 2 and 3 move to 1 and 2; column 3 keeps its
  // old contents until putBehindCompressed writes there.
  int to = start;
  for (int c = start; c < end; ++c) {
    if (marks[c] == 0) continue;
    if (to != c) {
      for (int r = 0; r < count; ++r) matrix[index(to, r, count)] = matrix[index(c, r, count)];
      if (vector != nullptr) vector[to] = vector[c];
    }
    ++to;
  }
}

// Columns g+1..count of the row-stored matrix := columns 1..count-g of product; vector
// entries g+1..count := y(1..count-g). The selection only when withSelection.
void putBehindCompressed(double* matrix, double* vector, int g, int count, const double* product,
                         const double* y, bool withSelection) {
  // The matrix is row-stored and product column-major, so the two index calls take their arguments
  // in opposite order. Slots g..count-1 are filled, which needs g to be the compressed end of this
  // same matrix.
  for (int q = 0; q < count - g; ++q) {
    if (withSelection)
      for (int r = 0; r < count; ++r) matrix[index(g + q, r, count)] = product[index(r, q, count)];
    vector[g + q] = y[q];
  }
}

}  // namespace

void markNonPivots(int count, int end, const int* piv, int* mark) {
  for (int a = 0; a < end; ++a) mark[a] = 0;
  // The count is tested first, so piv is not read when there are no entries. An empty list
  // expresses no earlier choice, and leaving all marks 0 gives every row the same weight in the
  // factorisation.
  if (count <= 0 || piv[0] == 0) return;
  // The last entry alone tells a full list from a partial one; solveRedundantSystem zeroes the
  // tail after a loss of rank to produce the partial form.
  if (piv[count - 1] != 0) {
    forEachNonPivot(count, end, piv, [&](int a, int) { mark[a - 1] = 1; });
    return;
  }
  // A partial list: its interchanges up to the first 0 entry.
  int used = 0;
  while (used < count && piv[used] != 0) ++used;
  // Testing image > count first keeps piv[image - 1] within the list. With piv = (2, 0, 0), count
  // 3 and end 4, position 1 lands on 2, a 0 entry, and is marked; position 2 lands on 1 and is
  // not; 3 and 4 are marked.
  for (int a = 1; a <= end; ++a) {
    const int image = imageOf(a, used, piv);
    if (image > count || piv[image - 1] == 0) mark[a - 1] = 1;
  }
}

namespace {

// The m x n source (leading dimension sourceLd) copied into work, the rows and columns that
// the pivots leave out marked, and DGEFF2 with the first r rows kept independent; *k is the
// order of the factorisation. Returns DGEFF2's info.
int factorMarked(const double* source, int sourceLd, double* work, int m, int n, int r, int len,
                 int* rowPivots, int* columnPivots, int* rowMarks, int* columnMarks, int* k) {
  // DGEFF2 overwrites its matrix with the factors, so it works on a copy packed to leading
  // dimension m and the source stays intact.
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < m; ++i) work[index(i, j, m)] = source[index(i, j, sourceLd)];
  *k = std::min({m, n, len});
  // The marks must be taken from the old pivots before DGEFF2 replaces them. They make the earlier
  // choice sticky: a left-out entry of magnitude 1.0 counts as 0.9 and loses to a previously
  // chosen one of 0.95.
  markNonPivots(*k, std::min(len, m), rowPivots, rowMarks);
  markNonPivots(*k, n, columnPivots, columnMarks);
  int rows = m, cols = n, independent = r, info = 0;
  tarvlapack::DGEFF2(&rows, &cols, &independent, k, work, &rows, rowPivots, columnPivots,
                     rowMarks, columnMarks, &info);
  return info;
}

}  // namespace

void markNonPivotRowsColumns(int, int count, int nCols, int nRows, const int* rowPiv,
                             const int* colPiv, int* rowMark, int* colMark) {
  // The counts arrive columns first, while the pivot and mark arrays arrive rows first.
  markNonPivots(count, nRows, rowPiv, rowMark);
  markNonPivots(count, nCols, colPiv, colMark);
}

void transposeScaled(const double* A, double* out, int count, int n, const double* scale) {
  for (int j = 0; j < count; ++j)
    for (int i = 0; i < n; ++i) {
      const double v = A[index(j, i, n)];
      out[index(i, j, n)] = scale != nullptr ? v / scale[i] : v;
    }
  if (scale == nullptr) return;
  // Adding 1 to the sum avoids a division by 0 for a zero row and brings the magnitudes of a
  // finite row to a sum below 1. Entries 2 and 4 with scale 2 become 1 and 2, then 0.25 and 0.5
  // after division by 1 + 3.
  for (int i = 0; i < n; ++i) {
    double sum = 0.0;
    for (int j = 0; j < count; ++j) sum += std::fabs(out[index(i, j, n)]);
    for (int j = 0; j < count; ++j) out[index(i, j, n)] /= 1.0 + sum;
  }
}

int checkRedundantEquations(const double* matrix, double* work, int k, int n, int* iwork,
                            const double* values, const double* scale) {
  // Returning before iwork is touched leaves the stored pivots, and so the selection, as they
  // were.
  if (keepingStartPoints()) return 0;
  int* pivots = iwork;
  int* marks = iwork + n;
  int* stored = iwork + 2 * n;
  // DGETRFP writes the new pivots over the old ones, so the old ones are kept in the third part of
  // iwork and the marks are built from that copy.
  std::copy(pivots, pivots + n, stored);
  transposeScaled(matrix, work, k, n, scale);
  markNonPivots(k, n, stored, marks);
  // The matrix was transposed, so row pivoting here chooses k of the n positions; the n - k
  // positions left over belong to the dependent equations.
  int rows = n, cols = k, info = 0;
  tarvlapack::DGETRFP(&rows, &cols, work, &rows, pivots, marks, &info);
  if (info != 0) return 1;
  bool inconsistent = false;
  // Position and column are paired just as in dependentSelection. If values is a selection built
  // there and the choice is unchanged, each element read is a nonzero entry; a newly left-out
  // position meets a 0 and gives 1.
  forEachNonPivot(k, n, pivots, [&](int position, int j) {
    if (zeroOrNan(values[index(position - 1, j, n)])) inconsistent = true;
  });
  return inconsistent ? 1 : 0;
}

int checkRedundantEquationsUnscaled(const double* matrix, double* work, int k, int n, int* iwork,
                                    const double* values) {
  return checkRedundantEquations(matrix, work, k, n, iwork, values, nullptr);
}

int factorRedundantSubmatrix(const double* source, double* work, int sourceLd, int m, int n,
                             int r, int len, int* iwork, const int* flags) {
  if (keepingStartPoints()) return 0;
  const int* storedRows = iwork;
  const int* storedColumns = iwork + len;
  int* rowMarks = iwork + 2 * len;
  int* columnMarks = rowMarks + m;
  int* newRows = columnMarks + n;
  int* newColumns = newRows + len;
  // The factorisation runs on copies, so this test leaves the stored pivots unchanged, unlike
  // solveRedundantSystem, which replaces them.
  std::copy(storedRows, storedRows + len, newRows);
  std::copy(storedColumns, storedColumns + len, newColumns);
  int k = 0;
  const int info = factorMarked(source, sourceLd, work, m, n, r, len, newRows, newColumns,
                                rowMarks, columnMarks, &k);
  // A rejected pivot within the first r steps means that equations required to be independent are
  // not; a later one just fixes the rank. With r = 2 and info = 4 the rank is 3.
  if (info < 0 || (info != 0 && info <= r)) return 1;
  const int rank = info == 0 ? k : info - 1;
  int flaggedRows = 0;
  for (int i = 0; i < m; ++i) flaggedRows += flags[i] != 0 ? 1 : 0;
  // Equal counts are needed for the row test below: when as many rows are flagged as left out, and
  // each left-out row is flagged, the two sets agree.
  if (flaggedRows != m - rank) return 1;
  bool confirmed = true;
  forEachNonPivot(rank, m, newRows, [&](int a, int) { confirmed = confirmed && flags[a - 1] == 1; });
  forEachNonPivot(rank, n, newColumns,
                  [&](int a, int) { confirmed = confirmed && flags[m + a - 1] == 1; });
  return confirmed ? 0 : 1;
}

void selectIndependentRows(const double* source, int sourceStride, double* dest, int destStride,
                           int count, int n, const int* flags) {
  // The row index never exceeds i, so source and dest may be the same array with the same stride,
  // as selectIndependentSystem uses it.
  int row = 0;
  for (int i = 0; i < count && row < n; ++i) {
    if (flags[i] != 0) continue;
    for (int j = 0; j < n; ++j) dest[index(row, j, destStride)] = source[index(i, j, sourceStride)];
    ++row;
  }
  // By now the wanted source rows have been moved, so unit rows may overwrite what remains. For
  // count 3, n 2 and flags 0 1 1 | 0 1, row 0 is the first equation and row 1 is (0, 1).
  for (int unit = 0; unit < n && row < n; ++unit) {
    if (flags[count + unit] == 0) continue;
    for (int j = 0; j < n; ++j) dest[index(row, j, destStride)] = j == unit ? 1.0 : 0.0;
    ++row;
  }
}

void selectIndependentSquare(const double* source, double* dest, int lda, int count, int n,
                             const int* flags) {
  selectIndependentRows(source, lda, dest, n, count, n, flags);
}

void selectIndependentSystem(double* A, double* rhs, const double* extraRhs, int lda, int count,
                             int n, const int* flags) {
  int independent = 0;
  for (int i = 0; i < count; ++i) independent += flags[i] == 0 ? 1 : 0;
  // Checked before anything moves: the model error does not return.
  if (independent < n && extraRhs == nullptr) modelError(lostRank);
  selectIndependentRows(A, lda, A, lda, count, n, flags);
  // The flags are walked in the same order and with the same limit as in selectIndependentRows,
  // which keeps each right-hand side with its row.
  int row = 0;
  for (int i = 0; i < count && row < n; ++i)
    if (flags[i] == 0) rhs[row++] = rhs[i];
  // A unit row states that its variable equals the given value. extraRhs is packed by unit row,
  // not indexed by variable: flags on variables 2 and 5 read entries 0 and 1, the order in which
  // solveRedundantSystem packs y.
  int extra = 0;
  for (int unit = 0; unit < n && row < n; ++unit)
    if (flags[count + unit] != 0) rhs[row++] = extraRhs[extra++];
}

void solveRedundantSystem(const double* source, double* work, int sourceLd, int m, int n, int r,
                          int len, int* iwork, int* flags, double* basis, const double* x,
                          double* y) {
  // The pivots are both input and output: the old ones set the marks, and the new ones become the
  // preferred choice of the next factorisation.
  int* rowPivots = iwork;
  int* columnPivots = iwork + len;
  int* rowMarks = iwork + 2 * len;
  int* columnMarks = rowMarks + m;
  int k = 0;
  const int info = factorMarked(source, sourceLd, work, m, n, r, len, rowPivots, columnPivots,
                                rowMarks, columnMarks, &k);
  char text[120];
  if (info < 0) {
    formatText(text, sizeof text, internalError, info);
    modelError(text);
  }
  if (info != 0 && info <= r) {
    formatText(text, sizeof text, tooSingular, info - 1);
    modelError(text);
  }
  const int rank = info == 0 ? k : info - 1;
  // DGEFF2 also records entries for steps after the rejected one. Zeroing them from rank on gives
  // the partial list that markNonPivots understands; at rank 0 the list becomes empty.
  if (info >= 1)
    for (int i = rank; i < len; ++i) rowPivots[i] = columnPivots[i] = 0;

  // The dependent equations and the free variables, with their unit basis columns.
  for (int i = 0; i < m + n; ++i) flags[i] = 0;
  forEachNonPivot(rank, m, rowPivots, [&](int a, int) { flags[a - 1] = 1; });
  // Flags are set even without a basis. The running number is the basis column, so free variables
  // take columns in increasing order.
  forEachNonPivot(rank, n, columnPivots, [&](int a, int column) {
    flags[m + a - 1] = 1;
    if (basis == nullptr) return;
    for (int i = 0; i < n; ++i) basis[index(i, column, n)] = 0.0;
    basis[index(a - 1, column, n)] = 1.0;
  });
  // Since the basis columns are unit vectors, y receives the current x values of the free
  // variables.
  if (basis == nullptr || n - rank <= 0) return;
  const int free = n - rank, one = 1;
  const double unit = 1.0, zero = 0.0;
  dgemv_("T", &n, &free, &unit, basis, &n, x, &one, &zero, y, &one, 1);
}

void dependentResiduals(int count, int n, double* out, const int* flags, const double* rhs,
                        const double* A, const double* x, const double* b) {
  int position = 0;
  for (int i = 0; i < count && position < n; ++i)
    if (flags[i] == 0) out[position++] = rhs[i];
  if (A == nullptr) return;
  // There is no count for A and b: they must supply as many rows as out still lacks, n minus the
  // entries already copied.
  for (int k = 0; position < n; ++k) {
    double sum = 0.0;
    for (int j = 0; j < n; ++j) sum += A[index(j, k, n)] * x[j];
    out[position++] = sum - b[k];
  }
}

void dependentSelection(const double* A, double* work, int k, int c, int n, int* iwork,
                        double* out, const double* scale) {
  int* pivots = iwork;
  int* marks = iwork + n;
  transposeScaled(A, work, k, n, scale);
  // The marks are read from the pivots that DGETRFP is about to replace; no copy is kept here.
  markNonPivots(k, n, pivots, marks);
  int rows = n, cols = k, info = 0;
  tarvlapack::DGETRFP(&rows, &cols, work, &rows, pivots, marks, &info);
  // On failure out keeps its previous contents, although the pivots have already been overwritten.
  if (info != 0) return;
  // More columns may be cleared than receive an entry. With n 5, c 2 and k 3, three columns are
  // cleared and the first two get one nonzero each.
  for (int j = 0; j < n - c; ++j)
    for (int i = 0; i < n; ++i) out[index(i, j, n)] = 0.0;
  forEachNonPivot(k, n, pivots, [&](int position, int column) {
    out[index(position - 1, column, n)] = scale != nullptr ? 1.0 / scale[position - 1] : 1.0;
  });
}

void dependentSelectionUnscaled(const double* A, double* work, int k, int c, int n, int* iwork,
                                double* out) {
  dependentSelection(A, work, k, c, n, iwork, out, nullptr);
}

void compressColumns(int flag, double* matrix, int, int, int start, int end, int count,
                     int* indicator) {
  compress(flag, matrix, nullptr, start, end, count, indicator, nullptr);
}

void compressColumnsTracked(int flag, double* matrix, int, double* vector, int start, int end,
                            int count, int* indicator, int, double* tracked) {
  compress(flag, matrix, vector, start, end, count, indicator, tracked);
}

void projectRedundantA(double* matrix, double* work, double* vector, int c, int end, int count,
                       int* indicator, double* product, const double* x, double* y,
                       double* tracked) {
  const int* marks = indicator + 3 * count + 1;
  const int span = end - c;
  // j runs over the columns as numbered before compression, as marks and tracked do, while
  // position follows the same column in the compressed matrix and vector. compressColumnsTracked
  // must therefore have run first with the same range.
  int position = c;
  const int one = 1;
  for (int j = c; j < end; ++j) {
    if (marks[j] == 0) continue;
    const int k = j - c;
    if (tracked[k] != 0.0) {
      // The value of a column that has become nonzero: its dot product with x.
      const double value = count > 0 ? ddot_(&count, matrix + position, &count, x, &one) : 0.0;
      vector[position] = value;
      tracked[span + k] = value;
      // A value of 0 or NaN withdraws the newly-nonzero mark, although the value itself stays in
      // vector and in the second half of tracked.
      if (zeroOrNan(value)) tracked[k] = 0.0;
    }
    ++position;
  }
  projectRedundantB(matrix, work, vector, c, 0, count, indicator, product, x, y);
}

void projectRedundantB(double* matrix, double* work, double* vector, int c, int, int count,
                       int* indicator, double* product, const double* x, double* y) {
  // The first 2 count words of the indicator serve dependentSelection as pivots and marks, so the
  // compression words from 3 count on survive the call.
  const int g = indicator[3 * count];
  dependentSelection(matrix, work, g, c, count, indicator, product, nullptr);
  int rows = count, cols = count - c;
  const int one = 1;
  const double unit = 1.0, zero = 0.0;
  if (rows > 0 && cols > 0)
    dgemv_("T", &rows, &cols, &unit, product, &rows, x, &one, &zero, y, &one, 1);
  putBehindCompressed(matrix, vector, g, count, product, y, true);
}

void restoreRedundant(double* matrix, double* work, double* vector, int, int b, int count,
                      int* indicator, const double* product, const double* y) {
  const int g = indicator[3 * count];
  // product serves as the values matrix, so the test asks whether the dependent equations chosen
  // when it was built are still the ones left out. The pivots in the indicator are renewed by it.
  if (checkRedundantEquations(matrix, work, g, count, indicator, product, nullptr) != 0) {
    int* control = getModelControl();
    if (control != nullptr) control[controlStepRestart] = 1;
  }
  // The copy follows whatever the test found, also while the start points are kept; y is written
  // in either case.
  putBehindCompressed(matrix, vector, g, count, product, y, b != g);
}

}  // namespace redundancy

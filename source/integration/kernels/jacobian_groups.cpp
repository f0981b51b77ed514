// Column-group table of the finite-difference Jacobians.
#include "integration/kernels/jacobian_groups.h"

#include "common/column_group_layout.h"

// Empties the view before the checks, so a refused table leaves nGroups at 0. An accepted view
// holds pointers into the caller's table rather than a copy, so the table must outlive it.
int openJacobianGroups(const int* table, int tableLength, int N, JacobianGroupView* view) {
  view->nGroups = 0;
  view->n = 0;
  view->groupHead = nullptr;
  view->rowMap = nullptr;
  if (table == nullptr || N < 2) return 0;
  const int nGroups = table[0];
  if (nGroups <= 0 || nGroups >= N) return 0;
  // a table whose lists do not cover exactly N states was made for another size
  int where = 0;
  if (columnGroupLayoutFault(table, tableLength, N, &where) != nullptr) return 0;
  long listsEnd = 1;
  // Each list takes one int for its count plus the count itself. With N = 3 and a table starting
  // 2, 2, 1, 3, 1, 2, listsEnd goes 1, 4, 6 and the row map starts at table[6].
  for (int g = 0; g < nGroups; ++g) listsEnd += 1 + table[listsEnd];
  view->nGroups = nGroups;
  view->n = N;
  view->groupHead = table + 1;
  view->rowMap = table + listsEnd;
  return 1;
}

namespace {

// Lists differ in length, so group g is found by stepping over the g - 1 lists before it; g is not
// checked against nGroups.
const int* groupEntry(const JacobianGroupView* view, int g) {
  const int* p = view->groupHead;
  for (int k = 1; k < g; ++k) p += 1 + p[0];
  return p;
}

}  // namespace

int jacobianGroupSize(const JacobianGroupView* view, int g) {
  return groupEntry(view, g)[0];
}

const int* jacobianGroupColumns(const JacobianGroupView* view, int g) {
  return groupEntry(view, g) + 1;
}

int jacobianGroupsCoverDiagonal(const JacobianGroupView* view) {
  const int n = view->n;
  for (int g = 1; g <= view->nGroups; ++g) {
    const int* row = view->rowMap + static_cast<long>(g - 1) * n;
    const int count = jacobianGroupSize(view, g);
    const int* columns = jacobianGroupColumns(view, g);
    for (int k = 0; k < count; ++k)
      if (row[columns[k] - 1] != columns[k]) return 0;
  }
  return 1;
}

void storeGroupDifferences(const JacobianGroupView* view, int g, const double* FTEM,
                           const double* SAVF, const double* Y, const double* YSAVED,
                           double factor, double* PD, int LD) {
  const int n = view->n;
  const int* row = view->rowMap + static_cast<long>(g - 1) * n;
  for (int i = 1; i <= n; ++i) {
    const int c = row[i - 1];
    // Without this skip, c = 0 would index Y and YSAVED at -1.
    if (c == 0) continue;
    // Y must still hold the perturbed states here: an unchanged component gives a zero divisor.
    const double increment = Y[c - 1] - YSAVED[c - 1];
    PD[(i - 1) + static_cast<long>(c - 1) * LD] = (FTEM[i - 1] - SAVF[i - 1]) * factor / increment;
  }
}

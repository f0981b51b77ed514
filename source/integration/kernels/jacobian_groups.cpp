// Column-group table of the finite-difference Jacobians.
#include "integration/kernels/jacobian_groups.h"

int openJacobianGroups(const int* table, int tableLength, int N, JacobianGroupView* view) {
  view->nGroups = 0;
  view->n = 0;
  view->groupHead = nullptr;
  view->rowMap = nullptr;
  if (table == nullptr || N < 2) return 0;
  const int nGroups = table[0];
  if (nGroups <= 0 || nGroups >= N) return 0;
  const long limit = tableLength > 0 ? tableLength : -1;

  // group lists: their total length gives the number of states of the table
  long pos = 1;
  long nx = 0;
  for (int g = 0; g < nGroups; ++g) {
    if (limit >= 0 && pos >= limit) return 0;
    const int count = table[pos];
    if (count < 0 || count > N) return 0;
    nx += count;
    pos += 1 + count;
  }
  if (nx != N) return 0;
  if (limit >= 0 && pos + static_cast<long>(nGroups) * N > limit) return 0;

  // every state once, and every row-map entry a column of its own group
  const int* rowMap = table + pos;
  long p = 1;
  for (int g = 0; g < nGroups; ++g) {
    const int count = table[p];
    const int* cols = table + p + 1;
    for (int k = 0; k < count; ++k) {
      if (cols[k] < 1 || cols[k] > N) return 0;
    }
    for (int i = 0; i < N; ++i) {
      const int c = rowMap[static_cast<long>(g) * N + i];
      if (c == 0) continue;
      bool member = false;
      for (int k = 0; k < count && !member; ++k) member = cols[k] == c;
      if (!member) return 0;
    }
    p += 1 + count;
  }
  view->nGroups = nGroups;
  view->n = N;
  view->groupHead = table + 1;
  view->rowMap = rowMap;
  return 1;
}

namespace {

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

void storeGroupDifferences(const JacobianGroupView* view, int g, const double* FTEM,
                           const double* SAVF, const double* Y, const double* YSAVED,
                           double factor, double* PD, int LD) {
  const int n = view->n;
  const int* row = view->rowMap + static_cast<long>(g - 1) * n;
  for (int i = 1; i <= n; ++i) {
    const int c = row[i - 1];
    if (c == 0) continue;
    const double increment = Y[c - 1] - YSAVED[c - 1];
    PD[(i - 1) + static_cast<long>(c - 1) * LD] = (FTEM[i - 1] - SAVF[i - 1]) * factor / increment;
  }
}

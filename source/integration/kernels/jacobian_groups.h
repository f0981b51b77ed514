// Finite-difference Jacobians by groups of structurally independent columns.
//
// The model's table JacobianColumnGroups is laid out as common/column_group_layout.h
// says: nGroups; then per group a count and that many 1-based state indices (every
// state in exactly one group); then the row map, nGroups rows of nx entries, entry
// (g, i) the column of group g with a nonzero in row i (0: none).
// All columns of a group are perturbed together, so one evaluation of the right-hand
// side yields the whole group. The unperturbed state vector is kept by the caller
// (the iteration-matrix routines restore it from their own copy), so the table
// itself stays constant.
#pragma once

// A checked view of a column-group table for N equations.
struct JacobianGroupView {
  int nGroups;           // number of groups (0: no usable table)
  int n;                 // number of equations the table was made for
  const int* groupHead;  // first group's count; the lists follow one another
  const int* rowMap;     // nGroups rows of n entries
};

// Opens the table for N equations. Returns 1 and fills the view when the grouped
// scheme applies: a table exists, 0 < nGroups < N, the table was made for exactly N
// states (after the model dropped states at an event the table no longer fits) and its
// layout is sound (columnGroupLayoutFault). Returns 0 otherwise: the caller differences
// column by column. tableLength is the number of ints the model declares for the table
// (0: not checked).
int openJacobianGroups(const int* table, int tableLength, int N, JacobianGroupView* view);

// 1 when the row map gives every state's own column in its row (entry (g, c) = c for the
// group g of state c), 0 when some diagonal entry is missing. A grouped iteration matrix
// whose difference quotients also carry the derivative's term (CJ dG/dy') needs every
// diagonal: that term sits on the diagonal, and for a row the map assigns to another
// column it would be folded into that column's entry.
int jacobianGroupsCoverDiagonal(const JacobianGroupView* view);

// The columns of group g (1-based): their number, and a pointer to the 1-based
// state indices.
int jacobianGroupSize(const JacobianGroupView* view, int g);
const int* jacobianGroupColumns(const JacobianGroupView* view, int g);

// Stores the difference quotients of group g into the column-major matrix PD with
// leading dimension LD: for every row i with c = rowMap(g, i) != 0,
// PD(i, c) := (FTEM(i) - SAVF(i)) * factor / (Y(c) - YSAVED(c)), the divisor being
// the increment actually applied to column c. Other entries are left untouched.
void storeGroupDifferences(const JacobianGroupView* view, int g, const double* FTEM,
                           const double* SAVF, const double* Y, const double* YSAVED,
                           double factor, double* PD, int LD);

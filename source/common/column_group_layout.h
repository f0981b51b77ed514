// The layout of a table of Jacobian column groups (JacobianColumnGroups, model_control.h):
// consecutive ints, nGroups; then per group a count and that many 1-based state indices;
// then the row map, nGroups rows of nx entries, entry (g, i) the column of group g with
// a nonzero in row i of the Jacobian, or 0 when no column of g touches row i.
#pragma once

// Checks a table made for nx states: 0 < nGroups <= nx, every group at least one column,
// every state in exactly one group, every row-map entry 0 or a column of its own group,
// and, when length > 0, exactly 1 + nGroups + nx + nGroups * nx ints. nGroups 0 alone is
// sound too (no groups). Returns null when the layout is sound, otherwise what is wrong;
// *where then receives the group, state or word it concerns (1-based; 0 for the table).
// length <= 0: the length is not known and not checked.
const char* columnGroupLayoutFault(const int* table, int length, int nx, int* where);

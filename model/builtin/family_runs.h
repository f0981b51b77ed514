// Placements of equation families in the chain. A family is one routine over numbered
// members (a wall element, a layer, a volume, ...), each member a fixed sequence of
// assignments to W numbered from 1. A placement is a table of runs: members first to
// last (counting down when first > last), from assignment `from` of the first member to
// assignment `to` of the last, so that a link may begin or end inside a member. The bound-parameter block and its
// repetition among the initial equations place the same families with their own tables.
#pragma once

#include "model/builtin/equation_chain.h"

// The last assignment of any member: a run to the end of its last member.
constexpr int wholeMember = 1 << 20;

// One family: runs assignments from..to of member (either bound may lie outside the
// member's range: the window is clipped).
using FamilyRoutine = void (*)(ChainPass& pass, int member, int from, int to);

struct FamilyRun {
  FamilyRoutine routine;
  int first;                // first member
  int last;                 // last member (below first: the run counts down)
  int from = 1;             // first assignment of the first member
  int to = wholeMember;     // last assignment of the last member
};

// Runs the rows in order.
void runFamilies(ChainPass& pass, const FamilyRun* rows, int count);

// One link's table of runs.
struct FamilyPlacement {
  const FamilyRun* rows;
  int count;
};

template <int N>
constexpr FamilyPlacement placementOf(const FamilyRun (&rows)[N]) {
  return {rows, N};
}

// The rows of link `link` in a block whose placements cover links firstLink onwards, one
// each (count placements); outside them no rows (count 0, null).
inline const FamilyRun* placementRows(const FamilyPlacement* placements, int count,
                                      int firstLink, int link, int* rowCount) {
  if (link < firstLink || link >= firstLink + count) {
    *rowCount = 0;
    return nullptr;
  }
  *rowCount = placements[link - firstLink].count;
  return placements[link - firstLink].rows;
}

// Numbers a member's assignments 1, 2, ... as the routine reaches them and tells whether
// the window includes the next one: `if (window.take()) storeW(...)`. A statement outside
// the window is not evaluated at all.
struct AssignmentWindow {
  int from;
  int to;
  int next = 0;
  bool take() {
    ++next;
    return next >= from && next <= to;
  }
};

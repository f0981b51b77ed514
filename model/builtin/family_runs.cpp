// The walk over a placement table.
#include "model/builtin/family_runs.h"

// Calls each row's routine member by member, up or down; only the end members get a narrowed
// window, so 5 to 3 visits 5, 4, 3.
void runFamilies(ChainPass& pass, const FamilyRun* rows, int count) {
  for (int r = 0; r < count; ++r) {
    const FamilyRun& run = rows[r];
    const int step = run.first <= run.last ? 1 : -1;
    for (int member = run.first;; member += step) {
      run.routine(pass, member, member == run.first ? run.from : 1,
                  member == run.last ? run.to : wholeMember);
      if (member == run.last) break;
    }
  }
}

// The walk over a placement table.
#include "model/builtin/family_runs.h"

void runFamilies(ChainPass& pass, const FamilyRun* rows, int count) {
  for (int r = 0; r < count; ++r) {
    const FamilyRun& run = rows[r];
    for (int member = run.first; member <= run.last; ++member)
      run.routine(pass, member, member == run.first ? run.from : 1,
                  member == run.last ? run.to : wholeMember);
  }
}

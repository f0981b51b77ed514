// The built-in model's nonlinear-system data and the run of a member's block in its link.
#include "model/builtin/nonlinear_system_block_data.h"

// One record per system for the whole process, as the block keeps its solver state there
// between executions and between runs.
NonlinearSystemData BuiltinNonlinearSystems[nonlinearSystemCapacity];

int runMemberBlock(const NonlinearMember& m, ChainPass& p) {
  // The member tables are checked at start-up to hold numbers 1 ... 63; a number beyond
  // the records is refused by the block's capacity check with the last record.
  const int index = m.number >= 1 && m.number <= nonlinearSystemCapacity
                        ? m.number - 1
                        : nonlinearSystemCapacity - 1;
  return runNonlinearSystemBlock(m, BuiltinNonlinearSystems[index], p.call) == blockContinues
             ? statementsDone
             : passEnded;
}

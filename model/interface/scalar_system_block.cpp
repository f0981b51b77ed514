// The test models' systems as members of the nonlinear-system block: the member row
// is made from the system's block and its slot at each execution.
#include "model/interface/scalar_system_block.h"

namespace {

void scalarResidual(const NonlinearMember& m, ModelCall& call, double* f) {
  static_cast<const ScalarSystemBlock*>(m.data)->residual(call, f, nullptr);
}

// The test models give the derivative together with the residual: the residual of this
// second evaluation is dropped.
void scalarJacobian(const NonlinearMember& m, ModelCall& call, double* J) {
  double f = 0.0;
  static_cast<const ScalarSystemBlock*>(m.data)->residual(call, &f, J);
}

}  // namespace

int solveScalarSystem(const ScalarSystemBlock& block, ScalarSystemState& state, double* slot,
                      ModelCall& call) {
  const bool homotopy = thisModel().homotopyUnknownCount > 0;
  const NonlinearMember member = {block.number,
                                  homotopy ? variantHomotopy : variantPlain,
                                  startFromCurrentValue,
                                  unknownInW,
                                  static_cast<int>(slot - call.W),
                                  -1,
                                  block.name,
                                  block.tolerance,
                                  scalarResidual,
                                  scalarJacobian,
                                  &block};
  const double start = *slot;
  if (runNonlinearSystemBlock(member, state, call) == blockContinues) return 0;
  *slot = start;
  return 1;
}

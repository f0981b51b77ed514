#include "shell/initial_value_access.h"

#include "common/messages.h"
#include "integration/driver_vectors.h"
#include "integration/integration_driver.h"
#include "shell/block_adapter.h"

namespace {

// The place of entry k's value in the run-time vectors (null: none).
double* entryPlace(int category, int index) {
  IntegrationState& s = driver::state();
  switch (category) {
    case categoryState: return index < s.nx ? driver::x0() + index : nullptr;
    case categoryStateDerivative: return index < s.nx ? driver::xd0() + index : nullptr;
    case categoryOutput: return index < s.ny ? driver::Y() + index : nullptr;
    case categoryInput: return index < s.nu ? driver::U() + index : nullptr;
    case categoryAuxiliary: return index < s.nw ? driver::W() + index : nullptr;
    default: return nullptr;
  }
}

double* stateScale(int index) {
  double* scale = driver::xScale();
  return scale != nullptr && index < driver::state().nx ? scale + index : nullptr;
}

int* startFromKnown() {
  int* control = driver::modelControl();
  return control != nullptr ? control + controlStartFromKnown : nullptr;
}

// One evaluation at the start time: derivatives into xd0, outputs, auxiliary variables.
int evaluateStart() {
  IntegrationState& s = driver::state();
  const int* control = driver::modelControl();
  int cs[driverCallStatusWords] = {};
  int status = 0;
  double t = driver::T();
  if (s.nx > 0) {
    blockDerivatives(&s.blockNumber, cs, &t, driver::x0(), driver::XD(), driver::U(),
                     driver::xd0(), &status);
    if (status == -999) {
      if (control != nullptr && control[controlStartFromKnown] != 0) {
        printMessageLine("Ignoring terminate at starting point and continuing simulating.");
        status = 0;
      } else {
        printMessageLine("Error: Terminate command at starting point.");
      }
    }
  }
  if (status == 0 && s.ny > 0)
    blockOutputs(&s.blockNumber, cs, &t, driver::x0(), driver::xd0(), driver::U(), driver::Y(),
                 &status);
  if (status == 0 && s.nw > 0) {
    cs[callWantAuxiliary] = 1;
    blockAllVariables(&s.blockNumber, cs, &t, driver::x0(), driver::xd0(), driver::U(),
                      driver::W(), &status);
  }
  if (status != 0) {
    printMessage(messageError, "error when evaluating model.\n");
    return 1;
  }
  return 0;
}

}  // namespace

InitialValueAccess runTimeInitialValueAccess() {
  return InitialValueAccess{entryPlace, stateScale, startFromKnown, initialModelCall,
                            evaluateStart};
}

// The run-time side of the initial values and the linearisation: the places of the entries
// in the driver's vectors and the model calls at the start time.
#include "shell/initial_value_access.h"

#include "common/messages.h"
#include "integration/driver_vectors.h"
#include "integration/integration_driver.h"
#include "shell/block_adapter.h"
#include "shell/block_listing.h"
#include "shell/block_settings.h"
#include "shell/parameter_definitions.h"

namespace {

double* entryPlace(int category, int index) {
  IntegrationState& s = driver::state();
  if (index < 0) return nullptr;
  switch (category) {
    case categoryParameter: {
      double* dp = parameterValues();
      return dp != nullptr && index < currentState().block.parameters.requiredElements[0] ? dp + index : nullptr;
    }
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

int* modelControl() { return driver::modelControl(); }
int modelClass() { return driver::state().modelClass; }
double tolerance() { return currentState().experiment.tolerance; }

int messageFlags() {
  int type = 2, value = 0, error = 0;
  BLO3SII(&type, &value, &error);
  return value;
}

// One event call at the start time on the start vectors.
int eventAtStart(int* eventFlags) {
  IntegrationState& s = driver::state();
  int cs[driverCallStatusWords] = {};
  double t = driver::T();
  double pair[2] = {t, t};
  int sizes[2] = {s.neq, s.ng};
  int iprior = 50, timeEvent = 0, status = 0;
  blockEvent(&s.blockNumber, cs, &timeEvent, &t, driver::x0(), driver::xd0(), driver::U(),
             driver::Z(), eventFlags, pair, driver::jcross(), sizes, &iprior, &status);
  if (sizes[0] > s.nx || sizes[1] > s.nz) return 1;
  return status == eventStatusProcessed ? 0 : 1;
}

// Derivatives into xd0, outputs, auxiliary variables at the start time.
int evaluateStart(int start) {
  IntegrationState& s = driver::state();
  const int* control = driver::modelControl();
  int cs[driverCallStatusWords] = {};
  int status = 0;
  double t = driver::T();
  if (s.nx > 0) {
    // A DAE model answers residuals, not derivatives: they must not replace the start
    // derivatives it declared. An HDAE model's answer may be longer than the states (its
    // constraint parts follow): its first nx values are taken.
    const bool intoWork = s.modelClass == classDAE || s.modelClass == classHDAE;
    double* out = intoWork ? driver::derivativeWork() : driver::xd0();
    blockDerivatives(&s.blockNumber, cs, &t, driver::x0(), driver::XD(), driver::U(), out,
                     &status);
    if (s.modelClass == classHDAE)
      for (int i = 0; i < s.nx; ++i) driver::xd0()[i] = out[i];
    if (start != 0 && status == -999) {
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
  if (start != 0 && control != nullptr && control[controlStartFromKnown] != 0)
    eventAtStart(nullptr);
  return 0;
}

int evaluateCrossings() {
  IntegrationState& s = driver::state();
  int cs[driverCallStatusWords] = {};
  int status = 0;
  double t = driver::T();
  blockCrossings(&s.blockNumber, cs, &t, driver::x0(), driver::xd0(), driver::U(), driver::Z(),
                 &status);
  return status;
}

double* crossings(int* count) {
  *count = driver::state().ng;
  return driver::Z();
}

double* crossingReference() { return driver::preEvent() != nullptr ? driver::preZ() : nullptr; }
const int* crossingDirections() { return driver::jcross(); }

void modelSizes(int* nx, int* nu, int* ny) {
  const IntegrationState& s = driver::state();
  *nx = s.neq;
  *nu = s.nu;
  *ny = s.ny;
}

int evaluateForLinearize(double* x, double* u, double* f, double* y) {
  IntegrationState& s = driver::state();
  int cs[driverCallStatusWords] = {};
  int status = 0;
  double t = driver::T();
  if (s.neq > 0) {
    // an HDAE model's answer may be longer than the states (its constraint parts follow)
    double* out = s.modelClass == classHDAE ? driver::derivativeWork() : f;
    blockDerivatives(&s.blockNumber, cs, &t, x, driver::xd0(), u, out, &status);
    if (out != f)
      for (int i = 0; i < s.neq; ++i) f[i] = out[i];
  }
  if (status == 0 && s.ny > 0) blockOutputs(&s.blockNumber, cs, &t, x, driver::xd0(), u, y, &status);
  if (status != 0) {
    printMessage(messageError, "error when evaluating model.\n");
    return 1;
  }
  return 0;
}

// The model's Jacobian call: the matrix and its leading dimension travel in the
// dispatcher's column-data slots. A model that declares no analytic Jacobian fills nothing,
// so the call counts as failed and the linearisation differences instead.
int evaluateJacobian(double* x, double* u, double* matrix, int ld) {
  IntegrationState& s = driver::state();
  if (s.neq < 1) return 0;
  if (s.analyticJacobian == 0) return 1;
  int cs[driverCallStatusWords] = {};
  int status = 0;
  double t = driver::T();
  double scratch = 0.0;
  blockJacobian(&s.blockNumber, cs, &t, x, driver::xd0(), u, &scratch,
                reinterpret_cast<int*>(matrix), &ld, &status);
  return status != 0 ? 1 : 0;
}

}  // namespace

InitialValueAccess runTimeInitialValueAccess() {
  return InitialValueAccess{entryPlace,         stateScale,       modelControl,
                            modelClass,         tolerance,        messageFlags,
                            initialModelCall,   evaluateStart,    evaluateCrossings,
                            crossings,          crossingReference, crossingDirections,
                            eventAtStart,       modelSizes,       evaluateForLinearize,
                            evaluateJacobian,   collectXuyNames};
}

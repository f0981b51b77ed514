// First-order lag driven by a step: u = 0 before tStep and 1 from tStep on, switched at a
// time event the model registers; der(x) = (u - x)/T. For t >= tStep:
// x = 1 - exp(-(t - tStep)/T).
#include "common/test_model.h"
#include "common/test_problems.h"
#include "shell/time_events.h"

namespace {

const ModelShape shape = {.nx = 1, .nu = 0, .ny = 0, .nw = 1, .nz = 0, .np = 2, .nAliases = 0};

const ModelVariable variables[] = {
    {"tStep", "time of the step [s]", 1, 0.5},
    {"T", "time constant [s]", 1, 1.0},
    {"x", "lag output", 2, 0.0},
    {"der(x)", "der(lag output)", 3, 0.0},
    {"u", "step input", 6, 0.0},
};

// The step value: a discrete variable, changed only at the start and event calls.
double stepValue = 0.0;

}  // namespace

void blockB(int* iopt, int*, int* SIG, int* DIM, double*, double* x0, double*, double* DP,
            int*, int*, double* work, int* blockArea, char**, int* IERR) {
  describeModel(shape, variables, sizeof variables / sizeof variables[0], iopt, SIG, DIM, x0,
                DP, work, blockArea, IERR);
}

void modelEntry(int* requestLevel, int* CallStatus, double* time, double* X, double*, double*,
                double* DP, int*, int*, double* F, double*, double* W, double*, double* DUSER,
                int* ModelControl, char**, int* IERR) {
  evaluateModel(requestLevel, CallStatus, time, DUSER, ModelControl, IERR, [&] {
    const double tStep = DP[0], T = DP[1];
    if (*requestLevel == requestStart || *requestLevel == requestEvent) {
      // The event arrives at tStep up to the time resolution of the event merge.
      const double resolution = 1e-12 * (1.0 + (tStep < 0 ? -tStep : tStep));
      stepValue = *time >= tStep - resolution ? 1.0 : 0.0;
      if (stepValue == 0.0) registerTimeEvent(tStep);
    }
    W[0] = stepValue;
    lagDerivatives(*time, X, F, stepValue, T);
  });
}

void resetModelState() { stepValue = 0.0; }

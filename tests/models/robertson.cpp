// Robertson's chemical kinetics (Robertson 1966), the classic stiff test problem:
//   der(y1) = -k1 y1 + k3 y2 y3
//   der(y2) =  k1 y1 - k3 y2 y3 - k2 y2^2
//   der(y3) =  k2 y2^2
// y2 has the nominal 1e-4, so that its scaled absolute tolerance fits its size. The model
// declares the stiffness hint (block int 3).
#include "common/test_model.h"
#include "common/test_problems.h"
#include "shell/block_settings.h"

namespace {

const ModelShape shape = {.nx = 3, .nu = 0, .ny = 0, .nw = 0, .nz = 0, .np = 3, .nAliases = 0};

const ModelVariable variables[] = {
    {"k1", "rate constant of reaction 1", 1, robertsonRates.k1},
    {"k2", "rate constant of reaction 2", 1, robertsonRates.k2},
    {"k3", "rate constant of reaction 3", 1, robertsonRates.k3},
    {"y1", "concentration of species 1", 2, 1.0},
    {"der(y1)", "der(concentration of species 1)", 3, 0.0},
    {"y2", "concentration of species 2", 2, 0.0, 1e-4},
    {"der(y2)", "der(concentration of species 2)", 3, 0.0},
    {"y3", "concentration of species 3", 2, 0.0},
    {"der(y3)", "der(concentration of species 3)", 3, 0.0},
};

}  // namespace

void blockB(int* iopt, int*, int* SIG, int* DIM, double*, double* x0, double*, double* DP,
            int*, int*, double* work, int* blockArea, char**, int* IERR) {
  describeModel(shape, variables, sizeof variables / sizeof variables[0], iopt, SIG, DIM, x0,
                DP, work, blockArea, IERR);
  if (*iopt == 3) {
    int type = 3, stiff = 1;
    BLO3DI(&type, &stiff);
  }
}

void modelEntry(int* requestLevel, int* CallStatus, double* time, double* X, double*, double*,
                double* DP, int*, int*, double* F, double*, double*, double*, double* DUSER,
                int* ModelControl, char**, int* IERR) {
  evaluateModel(requestLevel, CallStatus, time, DUSER, ModelControl, IERR, [&] {
    robertsonDerivatives(*time, X, F, {DP[0], DP[1], DP[2]});
  });
}

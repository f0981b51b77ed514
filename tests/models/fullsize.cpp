// A synthetic model with the built-in model's dimensions: 83 states, 8205 auxiliary
// variables, 213 parameters, 212 crossing functions and 2974 aliases, with synthetic
// names and trivial equations:
//   der(x[i]) = -p[i] x[i],  w[j] = p[pj] x[xj],  z[k] = x[xk] - 0.5
// (pj, xj, xk cycling through the parameters and states). Every seventh alias is negated;
// every tenth aliases a parameter, the others an auxiliary variable.
#include <cstdio>

#include "common/test_model.h"

namespace {

const ModelShape shape = {
    .nx = 83, .nu = 0, .ny = 0, .nw = 8205, .nz = 212, .np = 213, .nAliases = 2974};

constexpr int rows = 213 + 2 * 83 + 8205 + 2974;
ModelVariable variables[rows];
// Names of the rows: "p[i]", "x[i]", "der(x[i])", "w[i]", "a[i]".
char names[rows][16];

int parameterOf(int i) { return i % shape.np; }
int stateOf(int i) { return i % shape.nx; }

// The variable table, built once in registration order.
void buildTable() {
  if (variables[0].name) return;
  int r = 0;
  auto row = [&](const char* format, int i, int type, double start) -> ModelVariable& {
    std::snprintf(names[r], sizeof names[r], format, i);
    variables[r] = ModelVariable{names[r], "synthetic", type, start};
    return variables[r++];
  };
  for (int i = 1; i <= shape.np; ++i) row("p[%d]", i, 1, 0.01 * i);
  for (int i = 1; i <= shape.nx; ++i) {
    row("x[%d]", i, 2, 1.0);
    row("der(x[%d])", i, 3, 0.0);
  }
  for (int i = 1; i <= shape.nw; ++i) row("w[%d]", i, 6, 0.0);
  for (int i = 1; i <= shape.nAliases; ++i) {
    ModelVariable& a = row("a[%d]", i, 7, 0.0);
    a.aliasKind = i % 10 == 0 ? 7 : 5;
    a.aliasIndex = i % 10 == 0 ? parameterOf(i) + 1 : i;
    a.aliasSign = i % 7 == 0 ? -1 : 1;
  }
}

}  // namespace

void blockB(int* iopt, int*, int* SIG, int* DIM, double*, double* x0, double*, double* DP,
            int*, int*, double* work, int* blockArea, char**, int* IERR) {
  buildTable();
  describeModel(shape, variables, rows, iopt, SIG, DIM, x0, DP, work, blockArea, IERR);
  if (*iopt == 2) {
    // The built-in model's further answers: integer and Boolean parameter counts and a
    // string-table length, which the set-up replaces.
    DIM[6] = 105;
    DIM[7] = 145;
    DIM[13] = 3003;
  }
}

void modelEntry(int* requestLevel, int* CallStatus, double* time, double* X, double*, double*,
                double* DP, int*, int*, double* F, double*, double* W, double* Z, double* DUSER,
                int* ModelControl, char**, int* IERR) {
  evaluateModel(requestLevel, CallStatus, time, DUSER, ModelControl, IERR, [&] {
    for (int i = 0; i < shape.nx; ++i) F[i] = -DP[parameterOf(i)] * X[i];
    for (int j = 0; j < shape.nw; ++j) W[j] = DP[parameterOf(j)] * X[stateOf(j)];
    for (int k = 0; k < shape.nz; ++k) Z[k] = X[stateOf(k)] - 0.5;
  });
}

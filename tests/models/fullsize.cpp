// A synthetic model with the built-in model's dimensions: 83 states, 8205 auxiliary
// variables, 213 parameters, 106 relations with their 212 crossing functions, 145
// snapshot slots and 2974 aliases, with synthetic names and trivial equations:
//   der(x[i]) = -p[i] x[i],  w[j] = p[pj] x[xj],  z[k] = x[xk] - 0.5
// (pj, xj, xk cycling through the parameters and states). Every seventh alias is negated;
// every tenth aliases a parameter, the others an auxiliary variable. The relations are
// never evaluated: their crossing functions are the z above.
#include <cstdio>

#include "model/interface/model_descriptor.h"

namespace {

constexpr int np = 213, nx = 83, nw = 8205, nAliases = 2974, relations = 106, slots = 145;
constexpr int nz = 2 * relations;
constexpr int rows = np + 2 * nx + nw + nAliases;
VariableEntry variables[rows];
// Names of the rows: "p[i]", "x[i]", "der(x[i])", "w[i]", "a[i]".
char names[rows][16];
SnapshotSource snapshots[slots];

int parameterOf(int i) { return i % np; }
int stateOf(int i) { return i % nx; }

// The variable table and the snapshot sources (W[0] ... W[144]), built once.
void buildTable() {
  if (variables[0].name) return;
  int r = 0;
  auto row = [&](const char* format, int i, int type, double start, int index) {
    std::snprintf(names[r], sizeof names[r], format, i);
    variables[r] = makeEntry(type, names[r], "synthetic", start, index, {});
    ++r;
  };
  for (int i = 1; i <= np; ++i) row("p[%d]", i, variableParameter, 0.01 * i, i - 1);
  for (int i = 1; i <= nx; ++i) {
    row("x[%d]", i, variableState, 1.0, i - 1);
    row("der(x[%d])", i, variableStateDerivative, 0.0, 0);
  }
  for (int i = 1; i <= nw; ++i) row("w[%d]", i, variableAuxiliary, 0.0, 0);
  for (int i = 1; i <= nAliases; ++i) {
    std::snprintf(names[r], sizeof names[r], "a[%d]", i);
    const bool ofParameter = i % 10 == 0;
    variables[r] = aliasEntry(names[r], "synthetic",
                              ofParameter ? aliasOfParameter : aliasOfAuxiliary,
                              ofParameter ? parameterOf(i) : i - 1, i % 7 == 0 ? -1 : 1);
    ++r;
  }
  for (int k = 0; k < slots; ++k) snapshots[k] = {snapshotOfW, k};
}

void chain(ModelCall& c) {
  for (int i = 0; i < nx; ++i) c.F[i] = -c.DP[parameterOf(i)] * c.X[i];
  for (int j = 0; j < nw; ++j) c.W[j] = c.DP[parameterOf(j)] * c.X[stateOf(j)];
  for (int k = 0; k < nz; ++k) c.Z[k] = c.X[stateOf(k)] - 0.5;
}

}  // namespace

const ModelDescriptor& thisModel() {
  static const ModelDescriptor fullsize = [] {
    buildTable();
    return ModelDescriptor{
        .variables = {variables, rows},
        .chain = chain,
        .crossingFunctions = nz,
        .relations = relations,
        .anticipatedPairs = relations - 1,
        .snapshots = snapshots,
        .snapshotSlots = slots,
        .chainTemporaries = 3003,
    };
  }();
  return fullsize;
}

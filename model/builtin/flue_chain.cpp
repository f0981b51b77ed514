// The flue: linear system 1 and the wall ports' temperatures, means and heat flows.
#include "model/builtin/flue_chain.h"

#include <cmath>
#include <string>

#include "builtin_variables.h"
#include "common/messages.h"
#include "common/model_control.h"
#include "model/builtin/statement_helpers.h"
#include "model/builtin/variable_names.h"
#include "model/interface/model_descriptor.h"
#include "model/interface/model_statics.h"
#include "model/interface/nonlinear_system_block.h"
#include "runtime/real_arrays.h"
#include "solvers/lapack_blas.h"

// Solves 40 coupled equations for the gas temperatures and the wall-minus-gas differences of 20
// flue sections, then derives wall temperatures and heat flows. runFlueSystemLink solves for a
// correction to the last solution and stores the unknowns in W; runFlueAveragingLink reads them
// there and so must come after it. FlueLinearSystem keeps the matrix and its factorisation between
// passes until factorState is set to 0. records() supplies the W and X indices to both links, and
// checkFlueTables tests names, snapshot slots, matrix pattern and work array sizes.
LinearSystemData FlueLinearSystem;

// The literals as the model writes them (15 significant digits); e_2, e_3 and e_7 differ
// from the correctly rounded fraction in the last digit.
const double flueExponentFactor[flueSections + 1] = {
    0,                 3.14159265358979,  2.9845130209103,   2.82743338823081,
    2.67035375555132,  2.51327412287183,  2.35619449019234,  2.19911485751286,
    2.04203522483337,  1.88495559215388,  1.72787595947439,  1.5707963267949,
    1.41371669411541,  1.25663706143592,  1.09955742875643,  0.942477796076938,
    0.785398163397448, 0.628318530717959, 0.471238898038469, 0.314159265358979,
    0.15707963267949};
// Entry k is 1 / (21 - k), the weight of each of the walls k to 20 in their mean: 1/3 for k = 18.
// The code below reads entries up to 18 and writes out sections 19 and 20 separately.
const double flueMeanWeight[flueSections + 1] = {
    0,                  0.05,               0.0526315789473684, 0.0555555555555556,
    0.0588235294117647, 0.0625,             0.0666666666666667, 0.0714285714285714,
    0.0769230769230769, 0.0833333333333333, 0.0909090909090909, 0.1,
    0.111111111111111,  0.125,              0.142857142857143,  0.166666666666667,
    0.2,                0.25,               0.333333333333333,  0.5,
    0};
// Up to k = 18 the entry is (20 - k) / (21 - k), the complement to 1 of flueMeanWeight[k].
const double flueRemainderWeight[flueSections + 1] = {
    0,                 0.95,              0.947368421052631, 0.944444444444445,
    0.941176470588235, 0.9375,            0.933333333333333, 0.928571428571428,
    0.923076923076923, 0.916666666666667, 0.909090909090909, 0.9,
    0.888888888888889, 0.875,             0.857142857142857, 0.833333333333333,
    0.8,               0.75,              0.666666666666667, 0,
    0};

namespace {

constexpr int n = flueUnknowns;
constexpr int linearSystemNumber = 1;
constexpr int linearSolveMode = solveSkipLu | solveEquilibrate;   // 3
// The share of each section in the flue's mean temperature.
constexpr double sectionShare = 0.05;

// Every variable the links use, resolved once; index k for section k.
struct FlueRecords {
  const char* unknownNames[n];
  int unknown[n];                        // W, in column order
  int flueTemperature[flueSections + 1]; // tan.T_F[k]
  int difference[flueSections + 1];      // tan.heaGasFlu[k].dT
  int area[flueSections + 1];            // tan.heaGasFlu[k].A
  int flux[flueSections + 1];            // tan.heaGasFlu[k].q_flow
  int conductance[flueSections + 1];     // tan.flueWall[k].opa.lay[1].UAnSta2
  const char* conductanceName[flueSections + 1];
  int wallTemperature[flueSections + 1]; // X: tan.flueWall[k].opa.lay[1].T[1]
  int port[flueSections + 1];            // tan.flueWall[k].opa_b.T (k = 20: tan.T_WL_avg[20])
  int wallMean[flueSections + 1];        // tan.T_WL_avg[k]
  int wallFlow[flueSections + 1];        // tan.flueWall[k].opa_b.Q_flow
  int coefficient, diameter, length, heatCapacityFlow, inletTemperature, flueMean;
  NameResolver names;
};

// Built on the first call and shared afterwards. The resolver stays in the record so that
// checkFlueTables can report a missing name.
const FlueRecords& records() {
  static const FlueRecords built = [] {
    FlueRecords r{};
    for (int k = 1; k <= flueSections; ++k) {
      const std::string section = std::to_string(k);
      const std::string gas = "tan.heaGasFlu[" + section + "]";
      const std::string wall = "tan.flueWall[" + section + "]";
      const char* temperature = keepCallText("tan.T_F[" + section + "]");
      const char* difference = keepCallText(gas + ".dT");
      r.unknownNames[flueTemperatureColumn(k) - 1] = temperature;
      r.unknownNames[flueDifferenceColumn(k) - 1] = difference;
      r.flueTemperature[k] = r.names.w(temperature);
      r.difference[k] = r.names.w(difference);
      r.unknown[flueTemperatureColumn(k) - 1] = r.flueTemperature[k];
      r.unknown[flueDifferenceColumn(k) - 1] = r.difference[k];
      r.area[k] = r.names.w(gas + ".A");
      r.flux[k] = r.names.w(gas + ".q_flow");
      r.conductanceName[k] = keepCallText(wall + ".opa.lay[1].UAnSta2");
      r.conductance[k] = r.names.w(r.conductanceName[k]);
      r.wallTemperature[k] = r.names.x(wall + ".opa.lay[1].T[1]");
      r.wallMean[k] = r.names.w("tan.T_WL_avg[" + section + "]");
      r.wallFlow[k] = r.names.w(wall + ".opa_b.Q_flow");
    }
    for (int k = 1; k < flueSections; ++k)
      r.port[k] = r.names.w("tan.flueWall[" + std::to_string(k) + "].opa_b.T");
    r.port[flueSections] = r.wallMean[flueSections];   // the port's temperature is its alias
    r.coefficient = r.names.w("tan.h_cv_F");
    r.diameter = r.names.w("tan.DFlu");
    r.length = r.names.w("tan.LFlu");
    r.heatCapacityFlow = r.names.w("burn.h_CB.C_dotG");
    r.inletTemperature = r.names.w("burn.T_F0_y");
    r.flueMean = r.names.w("tan.T_F_avg");
    return r;
  }();
  return built;
}

// Sum of the ports' temperatures of walls k to 19 and the mean of wall 20, left to right.
double portSum(const double* W, const FlueRecords& r, int k) {
  // For k = 18 this adds port 18, port 19 and the mean of wall 20, the three terms that
  // flueMeanWeight[18] averages. k must stay below 20, or wall 20 counts twice.
  double sum = W[r.port[k]];
  for (int j = k + 1; j < flueSections; ++j) sum = sum + W[r.port[j]];
  return sum + W[r.wallMean[flueSections]];
}

// Section k's gas-side flux and the heat flow into its wall.
void storeWallFlow(ChainPass& p, const FlueRecords& r, int k) {
  const double* W = p.call.W;
  // The flux goes in first because the flow below reads it back from W.
  storeW(p, r.flux[k], W[r.coefficient] * W[r.difference[k]]);
  storeW(p, r.wallFlow[k], -W[r.area[k]] * W[r.flux[k]]);
}

}  // namespace

// Columns 1 to 19 hold T_20 down to T_2, and T_1 sits at 39. Together with flueDifferenceColumn
// this uses each column from 1 to 40 once; x, the names and the LastSolution slots follow the same
// order.
int flueTemperatureColumn(int k) { return k >= 2 ? 21 - k : 39; }

// dT_20 is column 20, dT_18 down to dT_1 are 21 to 38, and dT_19 is 40.
int flueDifferenceColumn(int k) {
  if (k == 20) return 20;
  if (k == 19) return 40;
  return 39 - k;
}

const char* const* flueUnknownNames() { return records().unknownNames; }

// Caps the result at 1e100: the limit is about 230.26, so z = 0 gives 1 and z = 300 gives 1e100. A
// NaN fails the comparison and also gives 1e100.
double guardedExponential(double z) { return std::log(1e100) > z ? std::exp(z) : 1e100; }

// Writes just the structural entries, so the caller must clear A first. Row k states T_k = w_k +
// E_k * (TIn - mean of w_k to w_20), where w_j is dT_j plus the mean gas temperature; E_k * TIn
// goes to the right side.
void assembleFlueMatrix(const FlueCoefficients& c, double* A) {
  // Column-major with stride n: row 2, column 3 is A[2 * 40 + 1] = A[81]. The leading dimension
  // s.dims[0] given to dgemv_ has to agree with this stride.
  auto at = [A](int row, int column) -> double& { return A[(column - 1) * n + (row - 1)]; };
  double P[flueSections + 1] = {}, Q[flueSections + 1] = {}, R[flueSections + 1] = {};
  for (int k = 1; k <= 18; ++k) {
    P[k] = flueMeanWeight[k] * c.E[k];
    Q[k] = P[k] - 1.0;
    // The two weights add up to 1, so R[k] amounts to 0.05 * (E[k] - 1): for k = 18 and E = 0.6, P
    // = 0.2, Q = -0.8 and R = (0.4 - 0.8) * 0.05 = -0.02.
    R[k] = (flueRemainderWeight[k] * c.E[k] + Q[k]) * 0.05;
  }
  // Written out because flueRemainderWeight[19] is 0, which would spoil the general formula.
  R[19] = (c.E[19] - 1.0) * 0.05;
  P[19] = 0.5 * c.E[19];
  Q[20] = c.E[20] - 1.0;
  R[20] = 0.05 * Q[20];
  // Row k: the section's gas balance; row 20 + k: its gas-to-wall difference.
  for (int k = 1; k <= flueSections; ++k) {
    for (int j = 1; j <= flueSections; ++j) {
      at(k, flueTemperatureColumn(j)) = j == k ? 1.0 + R[k] : R[k];
      at(flueSections + k, flueTemperatureColumn(j)) = -0.05;
    }
    if (k <= 18) {
      at(k, flueDifferenceColumn(k)) = Q[k];
      for (int j = k + 1; j <= flueSections; ++j) at(k, flueDifferenceColumn(j)) = P[k];
    } else if (k == 19) {
      at(k, flueDifferenceColumn(19)) = P[19] - 1.0;
      at(k, flueDifferenceColumn(20)) = P[19];
    } else {
      at(k, flueDifferenceColumn(20)) = Q[20];
    }
    // The wall state equals the port temperature plus area * h * dT / UA; with F = 0.01, area 2
    // and h 10 the entry is -1.2.
    at(flueSections + k, flueDifferenceColumn(k)) = -1.0 - c.F[k] * c.area[k] * c.h;
  }
}

int runFlueSystemLink(ChainPass& p) {
  LinearSystemData& s = FlueLinearSystem;
  const FlueRecords& r = records();
  const double* W = p.call.W;
  int* control = p.call.ModelControl;
  const double G = W[r.coefficient] * W[r.diameter] * W[r.length];
  const double invC = guardedDivide("1.0", 1.0, "burn.h_CB.C_dotG", W[r.heatCapacityFlow]);
  FlueCoefficients c{};
  for (int k = 1; k <= flueSections; ++k)
    c.E[k] = guardedExponential(-invC * flueExponentFactor[k] * G);
  const char* const* names = r.unknownNames;
  const bool changed = s.lastParameterCounter != control[controlParameterChanges];
  int vectorDims[1] = {s.dims[1]};
  RealAssignScalar(RealArray{1, vectorDims, s.b}, 0.0);
  if (Model.InitialCall) s.factorState = 0;
  // An initial call, a changed parameter counter, an event or a new event round discards the
  // matrix. Otherwise A stays from an earlier pass and only b is renewed, which is why E is
  // computed every time.
  if (changed || EventFlag || Model.EventRoundCounter != s.lastEventRound) s.factorState = 0;
  if (s.factorState == 0) {
    s.lastEventRound = Model.EventRoundCounter;
    RealAssignScalar(RealArray{2, s.dims, s.A}, 0.0);
    for (int k = 1; k <= flueSections; ++k) {
      c.F[k] = guardedDivide("1.0", 1.0, r.conductanceName[k], W[r.conductance[k]]);
      c.area[k] = W[r.area[k]];
    }
    c.h = W[r.coefficient];
    assembleFlueMatrix(c, s.A);
  }
  for (int k = 1; k <= flueSections; ++k) s.b[k - 1] = W[r.inletTemperature] * c.E[k];
  for (int k = 1; k <= flueSections; ++k)
    s.b[flueSections + k - 1] = -p.call.X[r.wallTemperature[k]];
  // The last solution is the starting point; checkFlueTables confirms that each of these slots
  // snapshots the matching unknown in W.
  for (int j = 1; j <= n; ++j) s.x[j - 1] = Model.LastSolution[flueSolutionFirstSlot - 1 + j];
  s.lastParameterCounter = control[controlParameterChanges];

  // b := b - A x; then the correction d with A d = b; x := x + d.
  const double minusOne = -1.0, one = 1.0;
  const int step = 1;
  // A must be intact here also on a pass that did not assemble it. The trailing 1 is the length of
  // "N", a hidden argument of the Fortran calling convention.
  dgemv_("N", &s.dims[1], &s.dims[1], &minusOne, s.A, &s.dims[0], s.x, &step, &one, s.b, &step,
         1);
  int sysnum = linearSystemNumber, mode = linearSolveMode;
  ModelFunctions.solveLinearSystemNamed(&sysnum, &mode, s.A, &s.dims[0], &s.dims[1], s.b,
                                        &ModelTime, &EventFlag, &control[controlMessageFlags],
                                        s.work, s.iwork, &s.factorState, names, &s.failed);
  // b now holds the correction: a last value of 300 with a correction of 0.5 becomes 300.5.
  daxpy_(&s.dims[1], &one, s.b, &step, s.x, &step);
  if (s.failed != 0) {
    *p.call.IERR = s.failed;
    // Leaving before the stores keeps the previous unknowns in W, and passEnded stops the walk.
    return passEnded;
  }
  for (int j = 0; j < n; ++j) storeW(p, r.unknown[j], s.x[j]);
  return statementsDone;
}

int runFlueAveragingLink(ChainPass& p) {
  const FlueRecords& r = records();
  const double* W = p.call.W;
  double sum = W[r.flueTemperature[1]];
  for (int k = 2; k <= flueSections; ++k) sum = sum + W[r.flueTemperature[k]];
  storeW(p, r.flueMean, sum * sectionShare);
  const double mean = W[r.flueMean];
  storeW(p, r.port[19], W[r.difference[19]] + mean);
  storeW(p, r.wallMean[20], W[r.difference[20]] + mean);
  storeW(p, r.wallMean[19], (W[r.port[19]] + W[r.wallMean[20]]) * 0.5);
  // Counting down matters: the mean of wall k sums ports k to 19, which must already be stored.
  // With a mean gas temperature of 400 and differences -20, -30, -40 for sections 18 to 20, the
  // ports are 380, 370, 360 and wall 18's mean is 370.
  for (int k = 18; k >= 2; --k) {
    storeW(p, r.port[k], W[r.difference[k]] + mean);
    storeW(p, r.wallMean[k], portSum(W, r, k) * flueMeanWeight[k]);
  }
  // These flows depend on the differences and not on the ports, so section 1 can precede its
  // port's store below.
  storeWallFlow(p, r, 20);
  for (int k = 18; k >= 1; --k) storeWallFlow(p, r, k);
  storeW(p, r.port[1], W[r.difference[1]] + mean);
  storeW(p, r.wallMean[1], portSum(W, r, 1) * sectionShare);
  storeWallFlow(p, r, 19);
  return statementsDone;
}

// Returns 1 at the first failed check, after a message, and 0 when all of them pass.
int checkFlueTables() {
  const FlueRecords& r = records();
  if (reportMissingName(r.names, "flue") != 0) return 1;
  const ModelDescriptor& model = thisModel();
  for (int j = 0; j < n; ++j) {
    const int slot = flueSolutionFirstSlot + j;
    const bool held = slot < model.snapshotSlots && model.snapshots[slot].vector == snapshotOfW &&
                      model.snapshots[slot].index == r.unknown[j];
    if (!held) {
      printMessageFormat(messageError, "Linear system 1: slot %d does not hold %.200s.\n", slot,
                         r.unknownNames[j]);
      return 1;
    }
  }
  // The pattern, from coefficients that leave no structural entry zero.
  FlueCoefficients sample{};
  // With E = 0.5, R is about -0.025, P lies between 0.025 and 0.25 and Q stays negative, so no
  // structural entry cancels to zero.
  for (int k = 1; k <= flueSections; ++k) {
    sample.E[k] = 0.5;
    sample.F[k] = 1.0;
    sample.area[k] = 1.0;
  }
  sample.h = 1.0;
  double A[n * n] = {};
  assembleFlueMatrix(sample, A);
  int total = 0;
  for (int row = 1; row <= n; ++row) {
    int count = 0;
    for (int column = 1; column <= n; ++column) count += A[(column - 1) * n + (row - 1)] != 0.0;
    // Each row has 20 temperature entries. Rows 1 to 18 add 21 - row differences (row 1 has 40
    // entries, row 18 has 23), row 19 adds two and the others one; the sum is 1030.
    const int expected = row <= 18 ? 41 - row : row == 19 ? 22 : 21;
    if (count != expected) {
      printMessageFormat(messageError, "Linear system 1: row %d has %d entries, expected %d.\n",
                         row, count, expected);
      return 1;
    }
    total += count;
  }
  if (total != flueMatrixNonzeros) {
    printMessageFormat(messageError, "Linear system 1: %d entries, expected %d.\n", total,
                       flueMatrixNonzeros);
    return 1;
  }
  // The solver keeps its factorisation in the work arrays: they must hold its whole need.
  const LinearSystemData& s = FlueLinearSystem;
  const int realLength = static_cast<int>(sizeof s.work / sizeof s.work[0]);
  const int integerLength = static_cast<int>(sizeof s.iwork / sizeof s.iwork[0]);
  const int order = s.dims[1];
  if (order != n || s.dims[0] < order || realLength < linearSolverRealWork(order) ||
      integerLength < linearSolverIntegerWork(order)) {
    printMessageFormat(messageError,
                       "Linear system 1: work arrays of %d and %d for order %d, the solver "
                       "needs %d and %d.\n",
                       realLength, integerLength, order, linearSolverRealWork(order),
                       linearSolverIntegerWork(order));
    return 1;
  }
  return 0;
}

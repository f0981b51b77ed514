// Links 131 to 133 of the derivative level: the flue. Link 131 holds no statements; link 132
// builds and solves linear system 1, the 40 equations of the 20 flue sections in the flue
// temperatures tan.T_F[k] and the gas-to-wall differences tan.heaGasFlu[k].dT; link 133
// derives the wall ports' temperatures, their running means and the heat flows into the
// flue walls.
//
// The matrix and its factorisation are kept between calls and rebuilt only at a start
// call, an event call, a new pass of an event iteration and a parameter change; every call
// solves for the correction of the last accepted solution with the new right-hand side.
#pragma once

#include "model/builtin/equation_chain.h"
#include "solvers/dense_linear_solver.h"

constexpr int flueSystemLink = 132;
constexpr int flueAveragingLink = 133;
constexpr int flueSections = 20;
constexpr int flueUnknowns = 2 * flueSections;   // 40
constexpr int flueSolutionFirstSlot = 39;         // LastSolution of column 1
constexpr int flueMatrixNonzeros = 1030;

// Linear system 1 (process statics, zero at load; the model's reset leaves them alone).
struct LinearSystemData {
  int dims[2] = {flueUnknowns, flueUnknowns};   // leading dimension, order
  double A[flueUnknowns * flueUnknowns] = {};   // column-major
  double b[flueUnknowns] = {};
  double x[flueUnknowns] = {};
  double work[linearSolverRealWork(flueUnknowns)] = {};
  int iwork[linearSolverIntegerWork(flueUnknowns)] = {};
  int factorState = 0;           // 0: factorise at the next solve
  int lastEventRound = 0;        // EventRoundCounter at the last assembly
  int lastParameterCounter = 0;  // ModelControl word 8 at the last call
  int failed = 0;                // the solver's failure flag of the last call
};
extern LinearSystemData FlueLinearSystem;

// The section constants c_k (pi (21-k)/20), d_k (1/(21-k)) and e_k ((20-k)/(21-k)) as the
// model writes them, at index k; d_20 and e_19, e_20 do not occur (0).
extern const double flueExponentFactor[flueSections + 1];
extern const double flueMeanWeight[flueSections + 1];
extern const double flueRemainderWeight[flueSections + 1];

// The columns of tan.T_F[k] and tan.heaGasFlu[k].dT (1-based), and the unknowns' names in
// column order.
int flueTemperatureColumn(int k);
int flueDifferenceColumn(int k);
const char* const* flueUnknownNames();

// What the assembly reads: E_k, F_k = 1/tan.flueWall[k].opa.lay[1].UAnSta2, the areas
// tan.heaGasFlu[k].A (index k) and tan.h_cv_F.
struct FlueCoefficients {
  double E[flueSections + 1];
  double F[flueSections + 1];
  double area[flueSections + 1];
  double h;
};
// Sets the nonzero entries of A (40 x 40, column-major, cleared before) row by row.
void assembleFlueMatrix(const FlueCoefficients& c, double* A);

// The guarded exponential: exp(z) when log(1e100) > z, else 1e100 (also for a NaN).
double guardedExponential(double z);

// The links' statement runs.
int runFlueSystemLink(ChainPass& p);
int runFlueAveragingLink(ChainPass& p);

// Start-up checks: the names, the unknowns' LastSolution slots in the snapshot table, the
// matrix's nonzero pattern (41 - k in row k <= 18, 22, 21 and 21 in the rest; 1030) and the
// work arrays against the solver's length rule. 0, or 1 after a message.
int checkFlueTables();

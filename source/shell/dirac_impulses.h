// Dirac impulses: instantaneous jumps of states caused by impulsive forces at events.
//
// The model declares its impulses with diracSetup on its start call and describes them
// in every evaluation with the impulse functions below; they record something only
// while the adapter runs the start or an event evaluation (DiracImpulseState.inModel).
// After those evaluations the adapter calls Handle, which moves the states across the
// impulses: step-type (edge) impulses are integrated over a short virtual interval with
// step doubling, impulse-type ones get strengths solved from sensitivities obtained by
// perturbed derivative evaluations.
//
// Storage belongs to the model: 5n + 4nx + 3n*nx + 2n*n doubles and 4n ints
// (diracDoubleStorage, diracIntStorage).
#pragma once

#include "common/dirac_impulse_state.h"

constexpr int diracDoubleStorage(int n, int nx) { return 5 * n + 4 * nx + 3 * n * nx + 2 * n * n; }
constexpr int diracIntStorage(int n) { return 4 * n; }

// Declares n impulses (n = 0: none; only the debug flag is kept). The first call with
// n > 0 takes the storage; every call with n > 0 clears the conditions (outside the
// state-perturbation mode). A null storage is a model error ("Memory for Impulses").
void diracSetup(int n, int debug, double* doubleStorage, int* intStorage);

// The impulse functions (impulse number last, 0..n-1). Outside the start and event
// evaluations they return 0.0 and record nothing.
double diracPositiveImpulse(int flag, double value, double size, int impulse);
double diracSymmetricImpulse(int flag, double value, int impulse);
double diracEdgeSize(int flag, double sizeIfSet, double sizeIfClear, int impulse);
double diracEdgeRamp(int flag, double valueIfSet, double valueIfClear, int impulse);
double diracEdgeIntegral(int flag, double first, double second, int impulse);

// Puts the pending edges (conditions 3 and 4) in force; fraction := 0.
void DiracUpdateState();

// Moves the states across the impulses recorded in the last evaluation; mode 1 after
// the start evaluation, 0 after an event. Returns a count that is positive when it
// changed the states.
int Handle(double* time, double* X, double* XD, double* U, double* DP, int* IP, int* LP,
           double* F, double* Y, double* W, double* Z, double* DUSER, int* ModelControl,
           char** stringParameters, int* IERR, int mode);

// The model arguments of the handler's derivative evaluations.
struct DiracModelArguments {
  double* time;
  double* X;
  double* XD;
  double* U;
  double* DP;
  int* IP;
  int* LP;
  double* F;
  double* Y;
  double* W;
  double* Z;
  double* DUSER;
  int* ModelControl;
  char** stringParameters;
  int* IERR;
};

// M (nx x n): column c of the c-th touched impulse := (F - F0) * 1000 * scale, added to
// the old column when accumulating.
void diracMatrixM(double* M, const double* F0, int n, int nx, int accumulate, double scale,
                  const DiracModelArguments& model);
// N1 and N2 (rows x nx, N2 may be null): d v1 / d X and d v2 / d X of the impulses with
// condition 1 or 2, by perturbing each state by 0.001.
void diracMatricesN(double* N1, double* N2, const double* savedV1, const double* savedV2,
                    int nx, int n, int rows, const DiracModelArguments& model);

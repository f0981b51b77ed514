// Routines shared by the LSODE and LSODAR kernels: coefficients, norms, error
// weights, interpolation of the Nordsieck history, the linear solve, the iteration
// matrices and the steps. Internal to the kernels.
#pragma once

#include "integration/kernels/kernel_convention.h"
#include "integration/kernels/kernel_state.h"

// The driver's work vectors and callbacks that a step and an iteration matrix use.
// Vectors are 0-based views of the 1-based kernel vectors.
struct MultistepWork {
  int* neq;                 // NEQ of the kernel call
  double* y;                // Y (N)
  double* yh;               // Nordsieck history: NYH rows, column j+1 = h^j/j! y^(j)
  double* ewt;              // reciprocal error weights
  double* savf;             // scratch vector of right-hand-side values
  double* acor;             // accumulated corrections
  double* wm;               // matrix area: [0] sqrt(UROUND), [1] h*l0, matrix from [2]
  int* iwm;                 // integer area: [0] ML, [1] MU, pivots from [20]
  int* callStatus;          // the kernel call's CallStatus
  OdeRhsCallback f;         // right-hand side
  OdeJacobianCallback jac;  // Jacobian
  double* rpar;             // passed through to the callbacks
  int* ipar;
  KeepStartPointCallback keepStartPoint = nullptr;  // around difference Jacobians
  ErrorNormCallback errorNorm = nullptr;            // LSODAR's error-norm statistics
  const int* jacobianGroups = nullptr;              // the model's Jacobian column groups
  int jacobianGroupsLength = 0;
};

// Coefficients of the formula family meth (1 Adams, orders 1..12; 2 BDF, orders
// 1..5): elco[q-1][j] the corrector coefficients l_j of order q, tesco[q-1][k] the
// test coefficients for the error estimates at orders q-1, q, q+1.
void CFODE(int meth, double elco[][13], double tesco[][3]);

// Stability limits of the Adams orders 1..12 for the step size times the Lipschitz
// estimate (Petzold 1983; LSODA table SM1).
extern const double adamsStabilityLimit[lsodeAdamsMaxOrder];

// Weighted root-mean-square norm sqrt(sum (v_i w_i)^2 / n) and max norm max |v_i| w_i.
double VNORM(int n, const double* v, const double* w);
double VMNORM(int n, const double* v, const double* w);

// Error weights rtol*|ycur_i| + atol; itol 1..4 selects scalar or vector rtol and atol.
void EWSET(int n, int itol, const double* rtol, const double* atol, const double* ycur,
           double* ewt);

// Solves the corrector system in place with the factors of the iteration matrix.
int SOLSY(LsodeSavedState& s, MultistepWork& w, double* x);

// K-th derivative of the interpolating polynomial at t into dky. Result 0, or 1
// after error 48 or 49 (printed).
int RPDOZ3(LsodeSavedState& s, double t, int k, const double* yh, int nyh, double* dky);

// Iteration matrix I - h*l0*J of the LSODE step, formed and factorised. Result 0
// (IERPJ = 1 when singular), or 1 when a callback failed.
int PREPJ(LsodeSavedState& s, MultistepWork& w);

// Iteration matrix of the LSODAR step: as PREPJ, with the model's Jacobian column
// groups for the full difference matrix and the weighted Jacobian norm PDNORM.
int PRJA(LsodeSavedState& s, LsodarSwitchState& sw, MultistepWork& w);

// Weighted norms of a full and of a band matrix: max_i w_i * sum_j |a_ij| / w_j.
double FNORM(int n, const double* a, const double* w);
double BNORM(int n, const double* a, int nra, int ml, int mu, const double* w);

// One step of the LSODE kernel; result 0 (KFLAG 0, -1 or -2) or 1 (failed callback).
int STODE(LsodeSavedState& s, MultistepWork& w);

// One step of the LSODAR kernel with stiffness detection and method switching.
int STODA(LsodeSavedState& s, LsodarSwitchState& sw, MultistepWork& w);

// The step both kernels share; sw is null for LSODE (RMS norm, no switching).
int multistepStep(LsodeSavedState& s, LsodarSwitchState* sw, MultistepWork& w);

// Switching test of LSODAR after an accepted step. Returns 1 when the family changes;
// then METH, MITER, NQ, L and the step ratio rh are set for the step-size change.
int lsodarSwitchTest(LsodeSavedState& s, LsodarSwitchState& sw, MultistepWork& w, double dsm,
                     double pnorm, double* rh);

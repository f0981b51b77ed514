// The explicit Runge-Kutta kernels DOPRI5 (method 5, the Dormand-Prince pair of orders 5
// and 4) and DOPRI8 (method 6, the Prince-Dormand pair RK8(7)13M): one driver and core
// (dopri_driver.cpp) around a stage routine per pair (dopri5_stages.cpp,
// dopri8_stages.cpp). Output points are reached by shortening the step; there is no
// dense output. Only RTOL(1) and ATOL(1) are used.
#pragma once

#include "integration/kernels/kernel_convention.h"
#include "integration/kernels/kernel_state.h"

// One step of a pair from (t, y) with derivative yp and step h. v holds the pair's stage
// vectors of length n. entry 1: the initialisation entry (nothing to do); entry 0: one
// step. Result 0, or 1 as soon as a right-hand-side call returns 1.
using DopriStageRoutine = int (*)(int entry, int* callStatus, OdeRhsCallback f, int n,
                                  const double* y, double t, double h, const double* yp,
                                  double* const* v, double* rpar, int* ipar);

// What sets one pair apart from the other; the driver and core are shared.
struct DopriPair {
  const char* entryName;       // "RPDOL1" / "RPDOM1"
  const char* coreName;        // "RPDOL2" / "RPDOM2"
  int order;                   // order of the propagated solution (5 / 8)
  int stageVectors;            // stage vectors of length n in DUM (5 / 7)
  int evaluationsPerAttempt;   // right-hand-side calls of one step attempt (6 / 12)
  int solutionVector;          // stage vector holding the new solution after a step
  int errorVector;             // stage vector holding the error estimate after a step
  int lastStageVector;         // stage vector holding f at the new point (-1: none)
  bool errorCarriesStep;       // the error vector already contains the factor H
  double rejectionLimit;       // error estimate from which a rejection cuts H by 0.1
  double growthLimit;          // error estimate below which the step grows by the limit
  double firstStepGrowth;      // growth of the first accepted step below growthLimit
  DopriStageRoutine stages;
  int KernelState::*firstCallFlag;     // the stage routine's first-call flag
  DopriSavedState KernelState::*saved;  // the step-ratio memory
};

extern const DopriPair dopri5Pair;
extern const DopriPair dopri8Pair;

// The shared entry (RPDOL1 or RPDOM1 with the pair's stage routine) and its core.
int dopriEntry(KernelCall& call, const DopriPair& pair);

// Method 5 and method 6 as the method table calls them.
int RPDOL1(KernelCall& call);
int RPDOM1(KernelCall& call);

// The Butcher tableaus as the stage routines use them (for checks of the order
// conditions): node c[i], row a[i][j] (j < i) and the weights b and bHat of the
// propagated and the embedded solution, stage i = 0 .. stages - 1.
struct DopriTableau {
  int stages;
  const double* c;
  const double* a;  // stages x stages, row-major
  const double* b;
  const double* bHat;
};
DopriTableau dopri5Tableau();
DopriTableau dopri8Tableau();

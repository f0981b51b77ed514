// The saved variables of the min-max optimiser and its SQP iteration between reverse-
// communication calls: the optimiser's slice of the state record (one run at a time).
#pragma once

// The SQP iteration (RPSLS1, RPSLS2).
struct SqpSavedState {
  int iterationLimit;
  int countIteration;        // an iteration is to be counted at the next subproblem
  int resets;                // Hessian resets in this run
  int line;                  // trial points of the current step-length search
  int nUnknowns;             // n' of the last subproblem (n or n + 1)
  double alpha, f0, t0, gs, h1, h2, h3, h4;
  double half;               // 0.5, the weight update's constant
  int offL, offD, offMu, offS, offY, offU, offV, offRest;   // partition of W (0-based)
  int savedErrorCode;        // the last RPERRT code before a failed first subproblem
};

// The min-max optimiser (RPMMOS) and its difference gradients.
struct MinMaxSavedState {
  double smoothedF, plainMax;
  int nMin, nEq, nIneq, nCond;
  int listMin, listEq, listIneq;                    // starts of the lists in IW (0-based)
  int offXl, offXu, offG, offC, offC0, offC1, offA, offSqp, lengthSqp;
  int la;
  int sqpStatus;
  int diffVariable, diffState;
  double diffSaved, diffStep, diffFactor, diffF0;   // diffF0: base (or plus) objective
  int iterationLimit, iterationBefore;
};

struct OptimiserState {
  SqpSavedState sqp;
  MinMaxSavedState minMax;
};

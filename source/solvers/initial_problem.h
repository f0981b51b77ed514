// The working record of the initial-value calculation: the tuners (free or desired
// parameters, states and inputs), the residue equations (fixed state derivatives, outputs
// and auxiliary variables) and the desired values, with their scales, weights, targets,
// bounds and places in the run-time vectors; and the services the nonlinear-solver and
// optimiser paths share: evaluations, residues, events during initialisation and reports.
#pragma once

#include "solvers/solver_services.h"

// How the initial values are found.
enum InitialAction {
  initialDirect = 0,      // one direct evaluation
  initialNonlinear = 1,   // the nonlinear solver (as many tuners as residues)
  initialOptimize = 2,    // the optimiser (more tuners than residues)
};

struct InitialProblem {
  int action;
  int nTuner, nResidue, nDesired;
  int nFunction;                 // nResidue + 1: the residues, then the criterion
  // One block of 9 nTuner + 4 nResidue + 3 nDesired + 2 doubles, in this order.
  double* tuner;                 // nTuner + 1
  double* tunerScale;            // positiveNominal of each tuner
  double* tunerWeight;
  double* tunerStep;             // 1.0 each (the optimiser's step)
  double* tunerLower;            // the optimiser's bounds
  double* tunerUpper;
  double* tunerMin;              // the tuner's range
  double* tunerMax;
  double* desiredTuner;          // the entry's value: start and target of the objective
  double* residue;               // nFunction: the scaled residues, then the criterion
  double* fixedOutput;           // the value each residue variable must reach
  double* residueScale;
  double* residueStateScale;     // a fixed state derivative's state: positiveNominal (else 0)
  double* outputScale;           // nDesired each
  double* outputWeight;
  double* desiredOutput;
  // One block of nTuner + 2 nResidue + nDesired places.
  double** tunerPointer;
  double** fixedOutputPointer;
  double** residueStatePointer;  // a fixed state derivative's state (else null)
  double** desiredOutputPointer;
  const char** tunerNames;       // nTuner
  const char** residueNames;     // nResidue
  int tunerNameWidth, residueNameWidth;   // the longest names (1 until computed)
  double tolerance;              // the experiment's Tolerance
  const InitialValueAccess* access;       // the run time's vectors and model calls
};

// Allocates the blocks for the counts of the record (zeroed; a block of size 0 is not
// allocated); 0, or 1 after freeing what was allocated.
int allocateInitialProblem(InitialProblem* problem);
// Frees the blocks and clears every pointer and count.
void freeInitialProblem(InitialProblem* problem);

// The scaled deviation of v from the target t with the scale s: (v - t)/s when |t| <= 1e-4 s,
// else v/t - 1.
double scaledDeviation(double v, double t, double s);
// residue[i] := the scaled deviation of residue variable i from its required value.
void computeResidues(InitialProblem* problem);
// Writes every tuner into its place in the run-time vectors.
void writeTuners(const InitialProblem* problem);
// tunerNameWidth and residueNameWidth := the longest names (at least 1).
void setNameWidths(InitialProblem* problem);
// The sum of |residue| over the residue equations.
double residueNorm(const InitialProblem* problem);
// The largest |residue| over the residue equations (a residue that is not a number makes
// it NaN).
double largestResidue(const InitialProblem* problem);
// The test of a point's residues against the tolerance (a tolerance that is not positive
// counts as the square root of the machine precision, as in the nonlinear solver). A
// residue holds when |residue| <= tolerance. A fixed state derivative is measured against
// its own state as well, since its residue carries the state's unit per second (J/(kg s)
// for an enthalpy of 1e5 J/kg, K/s for a temperature): it holds when the change of the
// state that would remove its deviation is at most tolerance times (|state| + the state's
// nominal). That change is the deviation divided by the derivative's change per unit of
// the state, the smaller of those for a step up and a step down, so that a switch on one
// side cannot make a point that is no equilibrium hold. The solution paths call a point
// solved only when every residue holds.
struct ResidueCheck {
  bool holds;             // every residue holds
  double largestMissed;   // the largest |residue| of those that do not (NaN: not a number)
  int evaluations;        // the model evaluations the test made
};
// Tests the residues at the tuners: one evaluation there, two for each state derivative
// measured against its state, and one more at the tuners after those, so that every place
// holds the point's values again.
ResidueCheck checkResidues(InitialProblem* problem);

// One evaluation at the start time (start: the start-point handling of a terminate request
// and the event call of a start from known values): 0, or 1 after its message.
int evaluateInitialStart(const InitialProblem* problem, int start);
// The crossing functions at the start point, kept as the reference values.
void evaluateInitialModel(const InitialProblem* problem);
// After a solved pass: re-evaluates at the tuners (ModelControl word 8 raised first),
// compares the crossing functions with their reference values and, when one changed sign
// in its direction, prints "Handling event during initialization" and makes one event
// call. *eventFlag := 1 then. 0, or 1 when an evaluation or the event call failed.
int handleInitialEvents(int* eventFlag, InitialProblem* problem);

// The table of tuners and residues (information lines); withCriterion 1 adds the scaled
// criterion.
void reportInitialTable(int withCriterion, const InitialProblem* problem);
// The record's vectors as matrices on the output stream.
void dumpInitialProblem(const InitialProblem* problem);

// Solves the initial-value problem with the min-max optimiser: 0 solved, -1 the optimiser
// stopped at its iteration limit (values in place), 1 failed.
int optimizeInitialValues(InitialProblem* problem);

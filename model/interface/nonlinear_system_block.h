// The block that solves one scalar nonlinear system of a model's equation chain inline, by
// reverse communication with the solve entry: one routine for every system, driven by the
// system's member row (number, variant, unknown, start rule, residual and Jacobian
// routines, texts) and its persistent NonlinearSystemData.
//
// Two variants. The homotopy variant (the initial equations written with the homotopy
// operator) starts from zero at each start call, solves with the tight tolerance and,
// when the solver fails after its first call, hands the initialization over to the global
// homotopy continuation (PendingErrorCode -997). The plain variant starts from the last
// accepted value, extrapolated in time, and passes a solver failure back (IERR 1).
#pragma once

#include "model/interface/model_descriptor.h"
#include "solvers/dense_linear_solver.h"

// Variants of a member.
enum NonlinearVariant {
  variantPlain = 0,      // extrapolated start, failure ends the link with IERR 1
  variantHomotopy = 1,   // tight tolerance, failure hands over to global homotopy
};

// Start-value rules of a member.
enum NonlinearStartRule {
  startFromZero = 0,           // 0 at the first run after a start call and at lambda 0
  startExtrapolated = 1,       // LastSolution, extrapolated in accepted-step mode
  startFromCurrentValue = 2,   // the unknown's slot as it is (the test models' systems)
};

// The vector that holds a member's unknown.
enum NonlinearUnknownVector { unknownInW = 0, unknownInF = 1 };

struct NonlinearMember;
// The member's residual: from the unknown's slot value it stores every dependent variable
// and the residual into *f. A model error raised inside is a failed evaluation.
using NonlinearResidual = void (*)(const NonlinearMember& member, ModelCall& call, double* f);
// The member's Jacobian df/dx into *J (cleared to 0 before), after the residual of the
// same iteration.
using NonlinearJacobian = void (*)(const NonlinearMember& member, ModelCall& call, double* J);

// One system of the model: constant, one row per system.
struct NonlinearMember {
  int number;                   // system number, 1 ... QNLmax
  int variant;                  // NonlinearVariant
  int startRule;                // NonlinearStartRule
  int vector;                   // NonlinearUnknownVector
  int element;                  // the unknown's 0-based element of W or F
  int lastSolutionSlot;         // its LastSolution entry (startExtrapolated), else -1
  const char* name;             // the unknown's Modelica name, for the solver's messages
  double tolerance;             // the normal tolerance; 0: the model's tolerance
  NonlinearResidual residual;
  NonlinearJacobian jacobian;
  const void* data;             // the member's own row (read by its routines)
};

// Sizes of the solver's work arrays for one unknown.
constexpr int nonlinearIntegerWork = 21;
constexpr int nonlinearRealWork = 28;   // 20 + 7n + n(n+1)/2 for n = 1

// What a system keeps from one execution to the next: zero at program start, changed only
// by the block (the model's reset does not touch it).
struct NonlinearSystemData {
  int status = 0;                 // reverse-communication code exchanged with the solver
  int number = 0;                 // the system number, written before each solve
  int solverMethod = 0;           // always 1
  double x = 0;                   // the iterate
  double f = 0;                   // the residual
  double J = 0;                   // the 1-by-1 Jacobian
  double savedF = 0;              // the residual snapshot of the keep-start mode
  int iwork[nonlinearIntegerWork] = {};
  double rwork[nonlinearRealWork] = {};
  int solverInfo = 0;             // the solver's result code (not read by the block)
  int savedFlag = 0;              // 1 while a keep-start snapshot is held
  int initCounterCopy = 0;        // InitCounter when the block last ran
};

// The solve entry's signature (solvers/nonlinear_solve.h: solveNonlinearEquations).
using NonlinearSolveEntry = int (*)(int* ido, int method, int n, double* x, double* fvec,
                                    double* fjac, double tol, double tol2, int* info,
                                    double* rwork, int lrwork, int* iwork, int flags,
                                    int keepStart, int sysnum, double time,
                                    int* residualCounts, int* jacobianCounts, int nsys,
                                    const char* const* names, const double* nominal,
                                    int* failed);

// The linear solve entry's signature (solvers/dense_linear_solver.h: solveLinearSystemNamed).
using LinearSolveEntry = int (*)(int* sysnum, int* mode, double* A, int* lda, int* n, double* b,
                                 double* time, int* printSwitch, int* debugFlags, double* work,
                                 int* iwork, int* factorState, const char* const* names,
                                 int* failed);

// The routines the model's equation code reaches through a table rather than by name, so
// that a test can put in a fake (the defaults are the run time's entries).
struct ModelFunctionTable {
  NonlinearSolveEntry solveNonlinearEquations;
  LinearSolveEntry solveLinearSystemNamed = ::solveLinearSystemNamed;
};
extern ModelFunctionTable ModelFunctions;

// What the block tells its link.
enum NonlinearBlockResult {
  blockContinues = 0,   // the link goes on and calls the next one
  blockEndsLink = 1,    // the link ends at once (IERR, or PendingErrorCode, tells why)
};

// The texts of the block's messages.
extern const char* const nonlinearRetryText;          // a failed requested evaluation
extern const char* const nonlinearFirstFailedText;    // a failed unrequested evaluation
extern const char* const nonlinearCapacityText;       // a system number above QNLmax
extern const char* const nonlinearHandOverText;       // the hand-over to global homotopy

// One execution of the block for member m with its data d, inside the link of call:
// reset after a start call, keep-start snapshot, start value, then evaluations (each its
// own recovery point for model errors) and solver calls until the solver has finished and
// the solution has been evaluated once more. Returns NonlinearBlockResult; the solver's
// failure comes back in *call.IERR.
int runNonlinearSystemBlock(const NonlinearMember& m, NonlinearSystemData& d, ModelCall& call);

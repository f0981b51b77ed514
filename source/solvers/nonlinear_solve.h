// The solve entry of the model's nonlinear systems: the model owns the iteration
// variables, residuals and Jacobian of each system, calls solveNonlinearEquations once per
// solver step, evaluates what the solver asks for (ido > 0) and calls again until ido is 0.
// The entry counts the evaluations per system, logs the iteration and reports success and
// failure; the numerical work is TrvNL's (hybrid_newton.h). Beside it the simpler entries
// of the same family and the printing routine shared with the console prompt.
#pragma once

// Message bits of the flags (ModelControl word 1).
enum SolverFlag {
  solverFlagResults = 0x40,      // log each solve start and its success
  solverFlagIterations = 0x80,   // print every iterate
  solverFlagQuiet = 0x400,       // no failure report (unless 0x40 is set too)
};

// One step of the reverse communication for system sysnum (1 ... nsys): the log (0x40
// start header, 0x80 iterate and residuals), the counters (a residual for ido > 0 or
// -30 <= ido <= -10, a Jacobian for ido == 2 or -19 <= ido <= -11), TrvNL with the pivots
// in iwork[20 ...], and at the end the success report (0x40) or the failure report (unless
// quiet) with *failed := 1. rwork holds 20 + 7n + n(n+1)/2 doubles, iwork 20 + n ints; both
// are kept by the caller. names (n texts) and nominal (n values) may be null. Returns 0.
int solveNonlinearEquations(int* ido, int method, int n, double* x, double* fvec, double* fjac,
                            double tol, double tol2, int* info, double* rwork, int lrwork,
                            int* iwork, int flags, int keepStart, int sysnum, double time,
                            int* residualCounts, int* jacobianCounts, int nsys,
                            const char* const* names, const double* nominal, int* failed);

// The same with keepStart 0.
int callSolveNonlinearEquations(int* ido, int method, int n, double* x, double* fvec,
                                double* fjac, double tol, double tol2, int* info, double* rwork,
                                int lrwork, int* iwork, int flags, int sysnum, double time,
                                int* residualCounts, int* jacobianCounts, int nsys,
                                const char* const* names, const double* nominal, int* failed);

// The older entries, every scalar by address: the start header only for ido -1, the
// iterate alone (named) with 0x80 except for ido 3, a residual counted for ido > 0 and a
// Jacobian for ido 2; TrvNL without nominal values, names, pivots, flags or keepStart.
int solveNonlinearSystemNamed(int* ido, const int* method, const int* n, double* x, double* fvec,
                              double* fjac, const double* tol, const double* tol2, int* info,
                              double* rwork, const int* lrwork, int* iwork, const int* flags,
                              const int* sysnum, const double* time, int* residualCounts,
                              int* jacobianCounts, const int* nsys, const char* const* names,
                              int* failed);
// Without names.
int solveNonlinearSystemTwoTol(int* ido, const int* method, const int* n, double* x,
                               double* fvec, double* fjac, const double* tol, const double* tol2,
                               int* info, double* rwork, const int* lrwork, int* iwork,
                               const int* flags, const int* sysnum, const double* time,
                               int* residualCounts, int* jacobianCounts, const int* nsys,
                               int* failed);
// With tol as both tolerances.
int solveNonlinearSystemOneTol(int* ido, const int* method, const int* n, double* x,
                               double* fvec, double* fjac, const double* tol, int* info,
                               double* rwork, const int* lrwork, int* iwork, const int* flags,
                               const int* sysnum, const double* time, int* residualCounts,
                               int* jacobianCounts, const int* nsys, int* failed);
// With one static area of 20 ints as iwork, shared by every system solved this way.
int solveNonlinearSystem(int* ido, const int* method, const int* n, double* x, double* fvec,
                         double* fjac, const double* tol, int* info, double* rwork,
                         const int* lrwork, const int* flags, const int* sysnum,
                         const double* time, int* residualCounts, int* jacobianCounts,
                         const int* nsys, int* failed);
// TrvNL directly: no names, pivots, flags, counters, log or reports.
int solveNonlinearSimple(int* ido, const int* method, const int* n, double* x, double* fvec,
                         double* fjac, const double* tol, const double* tol2, int* info,
                         double* rwork, const int* lrwork, int* iwork, const double* nominal);
// The entry of the initial-value calculation: as solveNonlinearSimple without nominal values.
int solveInitialNonlinear(int* ido, const int* method, const int* n, double* x, double* fvec,
                          double* fjac, const double* tol, const double* tol2, int* info,
                          double* rwork, const int* lrwork, int* iwork);

// Without names: the n values as one vector line " {...}"; with names: one line per
// element "name = value" (%G), a name longer than 140 characters cut to 140 and "...".
void printNonlinearVector(int n, const double* values, const char* const* names);

// The success report (information lines): the largest absolute residual, the system's
// counters, the solution and the residuals.
void reportNonlinearSuccess(const int* sysnum, const int* n, const double* x,
                            const double* fvec, const int* residualCounts,
                            const int* jacobianCounts, const int* nsys, const char* const* names);

// The failure report (warning lines): what failed, when, why (by info), the counters, the
// last iterate and, when they could be evaluated, the residuals.
void reportNonlinearFailure(const double* time, const int* sysnum, const int* info, const int* n,
                            const int* method, const double* tol, const double* x,
                            const double* fvec, const int* residualCounts,
                            const int* jacobianCounts, const int* nsys, const char* const* names);

// Called by the model on its start call before it clears the counters: nothing to do;
// returns 0.
int nonlinearResetHook();

// Powell's hybrid method for n nonlinear equations f(x) = 0 in reverse communication:
// TrvNL never calls the model; it returns with a request in ido whenever it needs
// residuals or a Jacobian and keeps everything it must remember in the caller's rwork and
// iwork, so that any number of systems can be solved in turn. The iteration (hybridKernel,
// internal) follows MINPACK's hybrj and hybrd with row and variable scaling, step-limited
// starts and restarts from the previous factorisation, perturbation of singular
// Jacobians, a bracket with bisection and a sign-change search for scalar systems, and a
// diagnostic line search after a failure.
#pragma once

// Requests in ido on return (ido > 0: evaluate at x, then call again with ido unchanged,
// or with ido + 100 when the evaluation failed).
enum HybridRequest {
  hybridFinished = 0,          // info holds the result
  hybridStartResidual = 1,     // residual at the start point or a perturbed point
  hybridJacobian = 2,          // residual and analytic Jacobian into fjac
  hybridDifference = 3,        // residual for a finite-difference column
  hybridTrial = 4,             // residual at a trial point
  hybridLineSearch = 5,        // residual at a point of the diagnostic line search
  hybridSignSearch = 6,        // residual at a point of the sign-change search
  hybridLimitedTrialFirst = 11,  // 11 ... 19: a trial point while a step limit counts down
  hybridLimitedTrialLast = 19,
  hybridHalvedPerturbation = 88,   // residual after a perturbation step was halved
  hybridFailedOffset = 100,        // added by the caller when an evaluation failed
};

// Result codes in info.
enum HybridInfo {
  hybridImproperInput = 0,   // n <= 0, method not 1 ... 3, a nominal value <= 0, rwork too short
  hybridSolved = 1,
  hybridTooManyEvaluations = 2,   // 100(n+1) residuals (200(n+1) for method 2)
  hybridTolerance = 3,            // no further improvement possible
  hybridNoProgress = 4,           // slow progress, console stop, failed start or search
};

// Lengths of the work arrays for n unknowns: 20 + 7n + n(n+1)/2 doubles and 20 ints of
// state (the entry adds n ints of column pivots).
inline int hybridRealWorkLength(int n) { return 20 + 7 * n + n * (n + 1) / 2; }
constexpr int hybridStateWords = 20;

// One step of the reverse communication. method 1 analytic Jacobian, 2 finite differences,
// 3 differences after the caller's first Jacobian; tol is scaled by sqrt(n) (0: sqrt(eps)),
// tol2 the tighter convergence tolerance. Start values of ido: -1 nothing evaluated; -10
// residual given; -11 residual and Jacobian given; -12 ... -19 as -11 with a limit of
// -ido - 11 trial steps; -20, -30 restart from the previous factorisation with the residual
// given; -21 ... -29 restart with a limit of -ido - 20 trial steps. nominal (or null for 1)
// the magnitudes of the unknowns, names (or null) their names for messages, pivots (n ints
// or null for no column pivoting). flags: 0x100 diagnostics, with 0x80 details. keepStart
// nonzero makes every step the full Gauss-Newton step. Returns 0.
int TrvNL(int* ido, int method, int n, double* x, double* fvec, double* fjac, double tol,
          double tol2, int* info, double* rwork, int lrwork, int* iwork, const double* nominal,
          const char* const* names, int* pivots, int flags, int keepStart);

// The one-unknown path: for n == 1 TrvNL takes a path of its own with the same iterates,
// results, codes and kept data as the general iteration, without the general set-up.
// Tests switch it off to compare the two; it is on otherwise.
extern bool ScalarHybridPathInUse;

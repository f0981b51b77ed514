// The DASSL family: integration of differential-algebraic systems G(t, y, y') = 0 by the
// backward differentiation formulae of orders 1 to 5 in fixed-leading-coefficient form
// with a modified Newton corrector (Petzold's DASSL), with root finding on crossing
// functions (DASSL's root-finding variant), its projection variant for overdetermined
// systems (ODASSL) and the variant for inline-integrated models (inline DASSL).
//
// One driver and one step serve the whole family; the variants differ in the layout of
// their work arrays, the corrector and a few driver rules (dassl_common.h).
#pragma once

#include "integration/kernels/kernel_convention.h"

// Kernel entry of method 8 (DASSL): RPDAB1 when the model has crossing functions
// (NG > 0), else RPDAA1.
int dasslEntry(KernelCall& call);
// Kernel entry of method 9 (ODASSL): RPDAD1 when NG > 0, else RPDAC1.
int odasslEntry(KernelCall& call);

// DASSL without root finding. Uses res, daeJac, acceptedStep, keepStartPoint, errorNorm,
// the arguments up to IPAR and the Jacobian column groups of the call record. Result 0:
// IDID says how the call ended (1 one step, 2 TSTOP, 3 TOUT, 5 step event, negative a
// failure, INFO(1) = -1 then); result 1: a fatal error, already printed.
int RPDAA1(KernelCall& call);
// DASSL with root finding on g, NG crossing functions with directions JCROSS; IDID 4 at
// a root, JROOT marking the functions.
int RPDAB1(KernelCall& call);
// ODASSL: NEQO residuals in NEQ unknowns; the NEQO - NEQ constraint rows hold exactly
// after every Newton correction. 5000 steps per call.
int RPDAC1(KernelCall& call);
// ODASSL with root finding as RPDAB1 (500 steps per call).
int RPDAD1(KernelCall& call);
// Inline DASSL (method 15): NEQ and NEQk from hdaeDims; INFO(20) = 1 hands the corrector
// to the model's inline code through inlineRes.
int RPDIA1(KernelCall& call);

// Error weights WT(i) = RTOL |Y(i)| + ATOL, element 1 of the tolerances when IWT = 0.
int DDAWTS(int* NEQ, int* IWT, double* RTOL, double* ATOL, double* Y, double* WT,
           double* RPAR, int* IPAR);
// Weighted root-mean-square norm of V with the weights WT (0 for NEQ < 1 or V = 0).
double DDANRM(int* NEQ, double* V, double* WT, double* RPAR, int* IPAR);
// Solution YOUT and derivative YPOUT at XOUT from the KOLD+1 columns of PHI (leading
// dimension NEQ) and the step sums PSI.
int DDATRP(double* TN, double* XOUT, double* YOUT, double* YPOUT, int* NEQ, int* KOLD,
           double* PHI, double* PSI);
// Solves in place of DELTA with the LU factors in WM; IWM holds ML, MU (words 1, 2), MTYPE
// (word 4) and the pivots from word 21.
int DDASLV(int* NEQ, double* DELTA, double* WM, int* IWM);

// Work lengths of the family for NEQ unknowns, NEQO residuals, NG crossing functions
// and the order limit maxord (1..5), dense iteration matrix. Computed wide.
long long dasslDoubleWorkLength(int neq, int ng, int maxord);
long long odasslDoubleWorkLength(int neqo, int neq, int ng, int maxord);
long long inlineDasslDoubleWorkLength(int neq, int maxord);
long long dasslIntWorkLength(int neq);
long long odasslIntWorkLength(int neqo);

// ---------------------------------------------------------------------------
// The inline Newton routine, called by the code of an inline-integrated model while
// AATRFI evaluates it (this program contains no such model code).

struct InlineDasslContext;  // kernels/kernel_state.h

// Requests of the routine: what the model evaluates before calling again.
enum InlineNewtonRequest {
  inlineRequestFinished = 0,   // done: the result record holds the outcome
  inlineRequestFirst = 1,      // residuals at the predicted values
  inlineRequestColumn = 3,     // residuals for a Jacobian column (one unknown perturbed)
  inlineRequestIteration = 4,  // residuals for the next iteration
};

// Outcome of a solve.
enum InlineNewtonStatus {
  inlineNewtonFailed = -1,   // the context status says why: 1 no convergence, 3 singular
  inlineNewtonContinue = 0,
  inlineNewtonConverged = 1,
};

struct InlineNewtonResult {
  int status;      // InlineNewtonStatus
  int iterations;  // corrections applied
  int matrices;    // iteration matrices formed
};

// The model's block of n unknowns and its work vectors.
struct InlineNewtonWork {
  int n;              // unknowns
  const int* index;   // signed index per unknown: +k updates Y(k), -k updates YPRIME(k)
  double* y;          // the kernel's Y and YPRIME as AATRFI hands them over
  double* yprime;
  double* area;       // the inline area (CJI and the error weights are read from it)
  double* residual;   // n: the model's residuals, written before each call
  double* base;       // n: scratch
  double* matrix;     // n x n: the iteration matrix (its LU factors)
  int* pivots;        // n
};

// One call: returns the next request (0 when finished). A call with the context's
// request word at 0 starts a new solve. The matrix is formed by differences when the
// context's JCALC is -1 (then CJIOLD := CJI, S := 100, JCALC := 0); a zero pivot sets the
// context status to 3, a failed iteration to 1.
int inlineNewton(InlineDasslContext& ctx, InlineNewtonWork& w, InlineNewtonResult& result);

// The solve entry of the model's nonlinear systems, its log and reports, and the related
// entries. One call of solveNonlinearEquations:
//   1. the start header (0x40, on a start value of ido);
//   2. the iterate and residuals (0x80, not for difference columns and line-search points);
//   3. the evaluation counters of the system;
//   4. one step of TrvNL;
//   5. at the end the success report (0x40) or the failure report (unless quiet).
#include "solvers/nonlinear_solve.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/fixed_text.h"
#include "common/messages.h"
#include "solvers/hybrid_newton.h"
#include "solvers/safe_norms.h"

namespace {

constexpr int nameLimit = 140;   // characters of a name printed before "..."
constexpr int textLength = 200;  // declared length of the report texts (terminated)

// The largest absolute residual (0 for n <= 0).
double residualInfinityNorm(int n, const double* fvec) {
  double r = 0.0;
  for (int i = 0; i < n; ++i) r = std::fmax(r, std::fabs(fvec[i]));
  return r;
}

// The failure report's lines go to the warning sink, each a whole line: the text without
// trailing blanks, then the value after one blank.
void failureLine(const char* text) {
  char line[textLength + 40];
  // The scan stops at textLength even without a terminator. At least one character stays, so the
  // text " " still gives a line; "   Argument INFO = " loses its last blank, and the format puts
  // one back before the value.
  size_t length = strnlen(text, textLength);
  while (length > 1 && text[length - 1] == ' ') --length;
  snprintf(line, sizeof line, "%.*s\n", static_cast<int>(length), text);
  writeMessageText(messageWarning, line);
}
// %G keeps six significant digits, so 1.23456789 appears as 1.23457.
void failureReal(const char* text, double value) {
  char line[textLength + 40];
  size_t length = strnlen(text, textLength);
  while (length > 1 && text[length - 1] == ' ') --length;
  snprintf(line, sizeof line, "%.*s %G\n", static_cast<int>(length), text, value);
  writeMessageText(messageWarning, line);
}
void failureInteger(const char* text, int value) {
  char line[textLength + 40];
  size_t length = strnlen(text, textLength);
  while (length > 1 && text[length - 1] == ' ') --length;
  snprintf(line, sizeof line, "%.*s %d\n", static_cast<int>(length), text, value);
  writeMessageText(messageWarning, line);
}

// These helpers print through the fixed-text routines, while the failure helpers write to the
// warning sink. The declared length exceeds the literals, so the terminator marks their end.
void infoLine(const char* text) { printFixedTextLine(text, textLength); }
void infoInteger(const char* text, int value) {
  printFixedTextIntegerLine(text, &value, textLength);
}
void infoReal(const char* text, double value) { printFixedTextRealLine(text, &value, textLength); }

// Systems are numbered from 1 and their counters sit at sysnum - 1; a number outside 1 .. nsys is
// solved like any other but not counted.
bool counted(int sysnum, int nsys) { return sysnum >= 1 && sysnum <= nsys; }

// The common path of the entries: which parts of the log and of the call they make.
struct EntryForm {
  bool headerOnEveryStart;     // else only for ido -1
  bool residualInLog;          // 0x80 prints the residuals and a blank line too
  bool logLineSearchPoints;    // 0x80 prints for ido 5
  bool countStartValues;       // counters also for the start values of ido
  bool fullSolver;             // TrvNL with nominal, names, pivots, flags and keepStart
};
constexpr EntryForm modelEntryForm = {true, true, false, true, true};
// TrvNL gets null pointers for nominal values, names and pivots here, and zeros for its flags and
// keepStart, so the caller's names and flags affect only the log and the reports.
constexpr EntryForm olderEntryForm = {false, false, true, false, false};

// Works by reverse communication: while ido comes back positive, the caller evaluates what it asks
// for and calls again with the same arrays. The return value is 0 on every path; the outcome is in
// info and failed. failed is set on failure but not cleared here, so the caller resets it
// beforehand.
int solveEntry(const EntryForm& form, int* ido, int method, int n, double* x, double* fvec,
               double* fjac, double tol, double tol2, int* info, double* rwork, int lrwork,
               int* iwork, int flags, int keepStart, int sysnum, double time,
               int* residualCounts, int* jacobianCounts, int nsys, const char* const* names,
               const double* nominal, int* failed) {
  // TrvNL overwrites ido. The log and the counters concern the request the caller has just
  // answered, so they use the value on entry.
  const int status = *ido;
  if ((flags & solverFlagResults) && (form.headerOnEveryStart ? status < 0 : status == -1)) {
    infoLine(" ");
    infoInteger("Solving nonlinear system of equations number = ", sysnum);
    infoReal("        iteratively at Time = ", time);
  }
  if ((flags & solverFlagIterations) && status != 3 &&
      (status != 5 || form.logLineSearchPoints)) {
    printNonlinearVector(n, x, names);
    if (form.residualInLog) {
      // With ido -1 only the iterate is printed, in line with the counters below, which count no
      // residual for that start value.
      if (status != -1) {
        infoLine("Residual:");
        printNonlinearVector(n, fvec, nullptr);
      }
      infoLine(" ");
    }
  }
  if (counted(sysnum, nsys) && residualCounts && jacobianCounts) {
    // Among the start values, -30 .. -10 count a residual and the inner range -19 .. -11 a
    // Jacobian as well. So -15 raises both counters, -10 and -25 only the first, and -1 neither.
    const bool startWithResidual = form.countStartValues && status >= -30 && status <= -10;
    const bool startWithJacobian = form.countStartValues && status >= -19 && status <= -11;
    // Every positive ido counts as a residual evaluation, difference columns included; ido 2
    // raises the Jacobian counter as well.
    if (status > 0 || startWithResidual) residualCounts[sysnum - 1] += 1;
    if (status == 2 || startWithJacobian) jacobianCounts[sysnum - 1] += 1;
  }
  // The pivots lie in iwork directly behind the solver's state words, so a caller of the full form
  // has to provide room for both. The older form passes no pivots and needs only the state words.
  if (form.fullSolver)
    TrvNL(ido, method, n, x, fvec, fjac, tol, tol2, info, rwork, lrwork, iwork, nominal, names,
          iwork + hybridStateWords, flags, keepStart);
  else
    TrvNL(ido, method, n, x, fvec, fjac, tol, tol2, info, rwork, lrwork, iwork, nullptr,
          nullptr, nullptr, 0, 0);
  // info is judged only once the iteration has ended, that is when ido is no longer positive.
  if (*ido > 0) return 0;
  if (*info == hybridSolved) {
    if (flags & solverFlagResults)
      reportNonlinearSuccess(&sysnum, &n, x, fvec, residualCounts, jacobianCounts, &nsys, names);
    return 0;
  }
  // The results flag outranks the quiet flag: a failure goes unreported only when quiet is set and
  // results is not. failed is set in either case.
  if ((flags & solverFlagResults) || !(flags & solverFlagQuiet))
    reportNonlinearFailure(&time, &sysnum, info, &n, &method, &tol, x, fvec, residualCounts,
                           jacobianCounts, &nsys, names);
  // The pointer may be null when the caller relies on info alone.
  if (failed) *failed = 1;
  return 0;
}

}  // namespace

// Without names the values are handed over together as one vector; with names each value gets its
// own line, and a null entry prints as an empty name.
void printNonlinearVector(int n, const double* values, const char* const* names) {
  if (names == nullptr) {
    printFixedTextVectorLine("", values, &n, 0);
    return;
  }
  for (int i = 0; i < n; ++i) {
    const char* name = names[i] ? names[i] : "";
    // The longest text is 140 characters, "...", " =" and the terminator, 146 in all, so the 8
    // extra places suffice. A larger suffix needs a larger buffer.
    char text[nameLimit + 8];
    const size_t length = strlen(name);
    // A name of exactly 140 characters is printed whole; one of 141 loses its last character and
    // gets the dots.
    if (length > static_cast<size_t>(nameLimit))
      snprintf(text, sizeof text, "%.*s... =", nameLimit, name);
    else
      snprintf(text, sizeof text, "%s =", name);
    printFixedTextRealLine(text, &values[i], static_cast<int>(sizeof text));
  }
}

// Called after solveEntry has updated the counters, so the totals include the evaluation that led
// to the solution. They accumulate over all solves of this system, as nothing here resets them.
void reportNonlinearSuccess(const int* sysnum, const int* n, const double* x,
                            const double* fvec, const int* residualCounts,
                            const int* jacobianCounts, const int* nsys, const char* const* names) {
  infoReal("  Solution: Infinity-norm of residue = ", residualInfinityNorm(*n, fvec));
  if (counted(*sysnum, *nsys) && residualCounts && jacobianCounts) {
    const int residuals = residualCounts[*sysnum - 1];
    const int jacobians = jacobianCounts[*sysnum - 1];
    // The label depends on whether a Jacobian line follows: its padded form keeps the two numbers
    // in line. A zero count prints no line.
    if (residuals > 0)
      infoInteger(jacobians > 0 ? "            Acc. number of residue     calc.:"
                                : "            Acc. number of residue calculations:",
                  residuals);
    if (jacobians > 0) infoInteger("            Acc. number of symbolic Jacobian calc.:", jacobians);
  }
  printNonlinearVector(*n, x, names);
  infoLine("Residual:");
  printNonlinearVector(*n, fvec, nullptr);
}

// The lines of text and the single numbers go to the warning sink, but the two vectors go through
// printNonlinearVector and the fixed-text routines. Changing where one of them prints does not
// move the other.
void reportNonlinearFailure(const double* time, const int* sysnum, const int* info, const int* n,
                            const int* method, const double* tol, const double* x,
                            const double* fvec, const int* residualCounts,
                            const int* jacobianCounts, const int* nsys, const char* const* names) {
  failureLine("ERROR: Failed to solve non-linear system using Newton solver.");
  failureLine(
      "To get more information: Turn on Simulation/Setup/Debug/Nonlinear solver "
      "diagnostics/Details");
  failureReal("Solution to systems of equations not found at time =", *time);
  failureInteger("   Nonlinear system of equations number = ", *sysnum);
  const double r = residualInfinityNorm(*n, fvec);
  // A norm at largestDouble or infinity is taken to mean that no residual could be evaluated. The
  // report then gives advice on start values and leaves out the residual vector at the end.
  const bool evaluated = r < largestDouble;
  if (evaluated)
    failureReal("   Infinity-norm of residue = ", r);
  else
    failureLine("   Failed to evaluate any residual. Try to give better start-values.");
  switch (*info) {
    case hybridImproperInput:
      failureLine("   Improper input parameters (wrong initialization)");
      break;
    case hybridTooManyEvaluations:
      failureLine("   Number of calls to nonlinear solver TrvNL has reached or exceeded");
      // The limit is worked out again from method and n rather than read from the solver: for n =
      // 4 it is 1000 with method 2 and 500 otherwise. It has to agree with the limit inside TrvNL.
      failureInteger("   the maximum allowed number of function calls= ",
                     (*method == 2 ? 200 : 100) * (*n + 1));
      break;
    case hybridTolerance:
      failureReal("   The tolerance of ", *tol);
      failureLine("   is too small. No further improvement");
      failureLine("   in the approximate solution is possible.");
      break;
    case hybridNoProgress:
      failureLine("   Iteration is not making good progress.");
      break;
    // Takes every info without a case of its own and prints the number, so a new status of the
    // solver needs a case here to get a proper text.
    default:
      failureInteger("   Argument INFO = ", *info);
      failureLine("   of solver TrvNL is wrong.");
      break;
  }
  if (counted(*sysnum, *nsys) && residualCounts && jacobianCounts) {
    const int residuals = residualCounts[*sysnum - 1];
    const int jacobians = jacobianCounts[*sysnum - 1];
    if (residuals > 0)
      failureInteger(jacobians > 0 ? "   Accumulated number of residue       calc.:"
                                   : "   Accumulated number of residue calculations:",
                     residuals);
    if (jacobians > 0) failureInteger("   Accumulated number of symbolic Jacobian calc.:", jacobians);
  }
  failureLine("   Last values of solution vector:");
  printNonlinearVector(*n, x, names);
  // The norm was computed from these same values, so the vector is shown only when the norm was.
  if (evaluated) {
    failureLine("   Last values of residual vector:");
    printNonlinearVector(*n, fvec, nullptr);
    failureLine(" ");
  }
}

int nonlinearResetHook() { return 0; }

// The full form: TrvNL receives the nominal values, names, flags and keepStart, and iwork must
// also hold the pivots.
int solveNonlinearEquations(int* ido, int method, int n, double* x, double* fvec, double* fjac,
                            double tol, double tol2, int* info, double* rwork, int lrwork,
                            int* iwork, int flags, int keepStart, int sysnum, double time,
                            int* residualCounts, int* jacobianCounts, int nsys,
                            const char* const* names, const double* nominal, int* failed) {
  return solveEntry(modelEntryForm, ido, method, n, x, fvec, fjac, tol, tol2, info, rwork,
                    lrwork, iwork, flags, keepStart, sysnum, time, residualCounts,
                    jacobianCounts, nsys, names, nominal, failed);
}

// Same as solveNonlinearEquations with keepStart fixed at 0.
int callSolveNonlinearEquations(int* ido, int method, int n, double* x, double* fvec,
                                double* fjac, double tol, double tol2, int* info, double* rwork,
                                int lrwork, int* iwork, int flags, int sysnum, double time,
                                int* residualCounts, int* jacobianCounts, int nsys,
                                const char* const* names, const double* nominal, int* failed) {
  return solveNonlinearEquations(ido, method, n, x, fvec, fjac, tol, tol2, info, rwork, lrwork,
                                 iwork, flags, 0, sysnum, time, residualCounts, jacobianCounts,
                                 nsys, names, nominal, failed);
}

// The end of the chain of older entries: each shorter one fills in an argument and calls the next,
// and this one reads the scalars through their pointers. These pointers are dereferenced without a
// test, so none may be null, unlike names, failed and the counters.
int solveNonlinearSystemNamed(int* ido, const int* method, const int* n, double* x, double* fvec,
                              double* fjac, const double* tol, const double* tol2, int* info,
                              double* rwork, const int* lrwork, int* iwork, const int* flags,
                              const int* sysnum, const double* time, int* residualCounts,
                              int* jacobianCounts, const int* nsys, const char* const* names,
                              int* failed) {
  return solveEntry(olderEntryForm, ido, *method, *n, x, fvec, fjac, *tol, *tol2, info, rwork,
                    *lrwork, iwork, *flags, 0, *sysnum, *time, residualCounts, jacobianCounts,
                    *nsys, names, nullptr, failed);
}

// Without names the log and the reports print the unknowns as one vector.
int solveNonlinearSystemTwoTol(int* ido, const int* method, const int* n, double* x,
                               double* fvec, double* fjac, const double* tol, const double* tol2,
                               int* info, double* rwork, const int* lrwork, int* iwork,
                               const int* flags, const int* sysnum, const double* time,
                               int* residualCounts, int* jacobianCounts, const int* nsys,
                               int* failed) {
  return solveNonlinearSystemNamed(ido, method, n, x, fvec, fjac, tol, tol2, info, rwork, lrwork,
                                   iwork, flags, sysnum, time, residualCounts, jacobianCounts,
                                   nsys, nullptr, failed);
}

// The single tolerance serves as both tol and tol2.
int solveNonlinearSystemOneTol(int* ido, const int* method, const int* n, double* x,
                               double* fvec, double* fjac, const double* tol, int* info,
                               double* rwork, const int* lrwork, int* iwork, const int* flags,
                               const int* sysnum, const double* time, int* residualCounts,
                               int* jacobianCounts, const int* nsys, int* failed) {
  return solveNonlinearSystemTwoTol(ido, method, n, x, fvec, fjac, tol, tol, info, rwork, lrwork,
                                    iwork, flags, sysnum, time, residualCounts, jacobianCounts,
                                    nsys, failed);
}

int solveNonlinearSystem(int* ido, const int* method, const int* n, double* x, double* fvec,
                         double* fjac, const double* tol, int* info, double* rwork,
                         const int* lrwork, const int* flags, const int* sysnum,
                         const double* time, int* residualCounts, int* jacobianCounts,
                         const int* nsys, int* failed) {
  // One state area for every system solved through this entry (they cannot interleave).
  static int sharedState[hybridStateWords];
  // The state must survive the returns to the caller between evaluations, hence the static array.
  // It has room for the state words only, which is enough because the older form uses no pivots;
  // the full form would write past its end.
  return solveNonlinearSystemOneTol(ido, method, n, x, fvec, fjac, tol, info, rwork, lrwork,
                                    sharedState, flags, sysnum, time, residualCounts,
                                    jacobianCounts, nsys, failed);
}

// Calls the solver directly, without log, counters, reports or a failed flag. It returns the
// result of TrvNL itself, where the entries above return 0.
int solveNonlinearSimple(int* ido, const int* method, const int* n, double* x, double* fvec,
                         double* fjac, const double* tol, const double* tol2, int* info,
                         double* rwork, const int* lrwork, int* iwork, const double* nominal) {
  return TrvNL(ido, *method, *n, x, fvec, fjac, *tol, *tol2, info, rwork, *lrwork, iwork,
               nominal, nullptr, nullptr, 0, 0);
}

// Like solveNonlinearSimple but without nominal values, and the result of TrvNL is dropped: the
// return value is 0 even on failure, so the caller has to read ido and info.
int solveInitialNonlinear(int* ido, const int* method, const int* n, double* x, double* fvec,
                          double* fjac, const double* tol, const double* tol2, int* info,
                          double* rwork, const int* lrwork, int* iwork) {
  TrvNL(ido, *method, *n, x, fvec, fjac, *tol, *tol2, info, rwork, *lrwork, iwork, nullptr,
        nullptr, nullptr, 0, 0);
  return 0;
}

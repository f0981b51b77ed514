// The solve entry of the model's nonlinear systems: its log (0x40, 0x80), counters and
// reports, the quiet bit, and printNonlinearVector.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "solvers/nonlinear_solve.h"
#include "solvers/safe_norms.h"
#include "support/test_fixtures.h"

namespace {

// Plays the calling model for solveNonlinearEquations and compares the captured messages with
// literal text. The solver keeps its progress in ido and the work arrays and returns whenever it
// needs an evaluation; solveScalar() answers these requests until ido is 0. Counters belong to the
// caller and are indexed by system number, starting from 1. Other tests make single calls to pin
// down what one value of ido prints and counts, or call reportNonlinearFailure and
// printNonlinearVector directly.
struct ScalarRun {
  // Starts at a value that cannot pass for success, which is 1.
  int info = -1;
  int failed = 0;
  double x = 0;
  int residuals[2] = {0, 0};
  int jacobians[2] = {0, 0};
};

// Solves f(x) = 0 (f' = slope(x)) as the model's block does: -11 first, then what is
// asked for, each evaluation by the caller; evaluations fail when failing(x).
template <class F, class D, class Fails>
ScalarRun solveScalar(int method, double x0, int flags, F f, D slope, Fails failing,
                      const char* name = "z") {
  ScalarRun run;
  // A start with ido = -11 brings its residual and Jacobian along, so both are evaluated before
  // the first call.
  double x = x0, fv = f(x0), J = slope(x0), rwork[28] = {};
  int iwork[21] = {}, ido = -11;
  const char* names[] = {name};
  const double nominal[] = {1.0};
  for (int k = 0; k < 10000; ++k) {
    solveNonlinearEquations(&ido, method, 1, &x, &fv, &J, 1e-10, 1e-12, &run.info, rwork, 28,
                            iwork, flags, 0, 1, 2.5, run.residuals, run.jacobians, 1, names,
                            nominal, &run.failed);
    if (ido == 0) break;
    if (failing(x)) {
      // Adding 100 to the request reports a failed evaluation: 1 goes back as 101, and fv and J
      // keep their old values.
      ido += 100;
      continue;
    }
    fv = f(x);
    // The residual is renewed at each request that can be evaluated, the Jacobian only when ido is
    // 2.
    if (ido == 2) J = slope(x);
  }
  run.x = x;
  return run;
}

// The root is 1, and one Newton step from 0 reaches it without rounding: 0 - (-2) / 2 = 1. The
// tests can therefore compare x exactly and expect a residue of 0.
auto linear = [](double x) { return 2 * x - 2; };
auto two = [](double) { return 2.0; };
auto never = [](double) { return false; };

TEST(NonlinearSolve, ResultsLogOfALinearSystem) {
  captureMessages();
  const ScalarRun run = solveScalar(1, 0.0, solverFlagResults, linear, two, never);
  EXPECT_EQ(run.info, 1);
  EXPECT_EQ(run.failed, 0);
  EXPECT_EQ(run.x, 1.0);
  // The two counts are taken from the run, so the text does not depend on how many evaluations the
  // solver needs.
  const std::string expected =
      " \n"
      "Solving nonlinear system of equations number = 1\n"
      "        iteratively at Time = 2.5\n"
      "  Solution: Infinity-norm of residue = 0\n"
      "            Acc. number of residue     calc.: " + std::to_string(run.residuals[0]) + "\n"
      "            Acc. number of symbolic Jacobian calc.: " + std::to_string(run.jacobians[0]) + "\n"
      "z = 1\n"
      "Residual:\n"
      "{ 0 }\n";
  EXPECT_EQ(capturedMessages(), expected);
}

TEST(NonlinearSolve, IterationLog) {
  captureMessages();
  // f and J fit the function 2x - 2 at x = 0.5, as a start with ido = -11 requires.
  double x = 0.5, f = -1, J = 2, rwork[28] = {};
  int iwork[21] = {}, ido = -11, info = 0, failed = 0, r[1] = {}, j[1] = {};
  const char* names[] = {"v"};
  solveNonlinearEquations(&ido, 1, 1, &x, &f, &J, 1e-10, 1e-12, &info, rwork, 28, iwork,
                          solverFlagIterations, 0, 1, 0.0, r, j, 1, names, nullptr, &failed);
  EXPECT_EQ(capturedMessages(), "v = 0.5\nResidual:\n{ -1 }\n \n");
  // The residual and Jacobian supplied with the start are counted although the solver did not ask
  // for them.
  EXPECT_EQ(r[0], 1);
  EXPECT_EQ(j[0], 1);
  // A -1 start prints the iterate only; nothing is counted.
  captureMessages();
  ido = -1;
  // The previous call may have moved x, and the expected text needs the value 0.5 again.
  x = 0.5;
  solveNonlinearEquations(&ido, 1, 1, &x, &f, &J, 1e-10, 1e-12, &info, rwork, 28, iwork,
                          solverFlagIterations, 0, 1, 0.0, r, j, 1, names, nullptr, &failed);
  EXPECT_EQ(capturedMessages(), "v = 0.5\n \n");
  EXPECT_EQ(r[0], 1);
  // Started without a residual, the solver asks for one first.
  EXPECT_EQ(ido, 1);
  // A failed evaluation counts as a residual; a system number beyond nsys counts nothing.
  ido = 101;
  solveNonlinearEquations(&ido, 1, 1, &x, &f, &J, 1e-10, 1e-12, &info, rwork, 28, iwork, 0, 0,
                          1, 0.0, r, j, 1, names, nullptr, &failed);
  EXPECT_EQ(r[0], 2);
  // Such a start would normally count one of each, but r and j have a single entry and system 2
  // has no place in them.
  ido = -11;
  solveNonlinearEquations(&ido, 1, 1, &x, &f, &J, 1e-10, 1e-12, &info, rwork, 28, iwork, 0, 0,
                          2, 0.0, r, j, 1, names, nullptr, &failed);
  EXPECT_EQ(r[0], 2);
  EXPECT_EQ(j[0], 1);
}

TEST(NonlinearSolve, FailureReport) {
  captureMessages();
  const double x[] = {1.25}, f[] = {0.5}, t = 3.0, tol = 1e-6;
  // Method 2 with one unknown has a limit of 400 calls; the table in the next test expects 200 for
  // methods 1 and 3.
  const int sysnum = 1, info = 2, n = 1, method = 2, nsys = 1, r[] = {7}, j[] = {0};
  const char* names[] = {"w"};
  reportNonlinearFailure(&t, &sysnum, &info, &n, &method, &tol, x, f, r, j, &nsys, names);
  EXPECT_EQ(capturedMessages(),
            "ERROR: Failed to solve non-linear system using Newton solver.\n"
            "To get more information: Turn on Simulation/Setup/Debug/Nonlinear solver "
            "diagnostics/Details\n"
            "Solution to systems of equations not found at time = 3\n"
            "   Nonlinear system of equations number = 1\n"
            "   Infinity-norm of residue = 0.5\n"
            "   Number of calls to nonlinear solver TrvNL has reached or exceeded\n"
            "   the maximum allowed number of function calls= 400\n"
            "   Accumulated number of residue calculations: 7\n"
            "   Last values of solution vector:\n"
            "w = 1.25\n"
            "   Last values of residual vector:\n"
            "{ 0.5 }\n"
            " \n");
}

TEST(NonlinearSolve, FailureReportByInfo) {
  const double x[] = {1}, t = 0, tol = 1e-6;
  const int sysnum = 1, n = 1, nsys = 1, r[] = {0}, j[] = {0};
  // Just the line that depends on info is searched for; an info without a text of its own, here 7,
  // is reported by its number.
  struct Case {
    int info, method;
    const char* line;
  } cases[] = {
      {0, 1, "   Improper input parameters (wrong initialization)\n"},
      {2, 1, "   the maximum allowed number of function calls= 200\n"},
      {2, 3, "   the maximum allowed number of function calls= 200\n"},
      {3, 1, "   The tolerance of 1E-06\n"},
      {4, 1, "   Iteration is not making good progress.\n"},
      {7, 1, "   Argument INFO = 7\n   of solver TrvNL is wrong.\n"},
  };
  for (const Case& c : cases) {
    // Capturing afresh keeps a line of an earlier case from satisfying the search.
    captureMessages();
    const double f[] = {1.0};
    reportNonlinearFailure(&t, &sysnum, &c.info, &n, &c.method, &tol, x, f, r, j, &nsys, nullptr);
    EXPECT_NE(capturedMessages().find(c.line), std::string::npos) << c.info << "\n"
                                                                   << capturedMessages();
  }
  // A residual that could not be evaluated: no residual listing.
  captureMessages();
  // The largest double stands for a residual that was never obtained, so listing it would tell the
  // reader nothing.
  const double failedF[] = {largestDouble};
  const int info = 4, method = 1;
  reportNonlinearFailure(&t, &sysnum, &info, &n, &method, &tol, x, failedF, r, j, &nsys, nullptr);
  EXPECT_NE(capturedMessages().find(
                "   Failed to evaluate any residual. Try to give better start-values.\n"),
            std::string::npos);
  EXPECT_EQ(capturedMessages().find("Last values of residual vector"), std::string::npos);
}

TEST(NonlinearSolve, QuietFailurePrintsNothingButFails) {
  captureMessages();
  // The start x = 0 is evaluated before the loop and succeeds; any other point fails, so the
  // solver can never accept a step.
  const ScalarRun quiet = solveScalar(1, 0.0, solverFlagQuiet, linear, two,
                                      [](double x) { return x != 0.0; });
  EXPECT_NE(quiet.info, 1);
  // The quiet bit silences the text only; the caller still learns of the failure.
  EXPECT_EQ(quiet.failed, 1);
  EXPECT_EQ(capturedMessages(), "");
  // Without the quiet bit the report is printed.
  const ScalarRun loud = solveScalar(1, 0.0, 0, linear, two, [](double x) { return x != 0.0; });
  EXPECT_EQ(loud.failed, 1);
  EXPECT_NE(capturedMessages().find("ERROR: Failed to solve non-linear system"), std::string::npos);
}

TEST(NonlinearSolve, NamesAreCutAfter140Characters) {
  // The two lengths sit on either side of the limit: 140 characters are printed whole, while 141
  // lose the last one and gain three dots.
  const std::string exact(140, 'a'), longer(141, 'b');
  const double v[] = {1, 2};
  const char* names[] = {exact.c_str(), longer.c_str()};
  captureMessages();
  printNonlinearVector(2, v, names);
  EXPECT_EQ(capturedMessages(), exact + " = 1\n" + std::string(140, 'b') + "... = 2\n");
  captureMessages();
  // Without names the values go into one braced list instead of a line for each.
  printNonlinearVector(2, v, nullptr);
  EXPECT_EQ(capturedMessages(), "{ 1, 2 }\n");
}

}  // namespace

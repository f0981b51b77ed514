// The column-wise linear solver (TRVLIN and its core) against numpy, and the two small
// utilities: the capacity check and the checked LINPACK solve.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "solvers/column_linear_solver.h"
#include "solvers/linear_solve_utilities.h"
#include "support/test_fixtures.h"

namespace {

// Runs TRVLIN to its end on f(x) = A x - c (A column-major n x n); returns x and counts
// the calls.
struct ColumnRun {
  std::vector<double> x;
  int calls = 0;
  // Starts at -1, so a flag TRVLIN never wrote differs from both 0 and 1.
  int failed = -1;
};

// Drives TRVLIN by reverse communication: each return with a non-zero invRev asks for f at the x
// it left, and the loop evaluates f and calls again. Time 1.5 and system number 7 are fixed here
// and reappear in the expected messages.
ColumnRun runColumns(int n, const std::vector<double>& A, const std::vector<double>& c,
                     int printSwitch = 0, int debugFlags = 0) {
  ColumnRun run;
  run.x.assign(n, -5.0);
  // The arrays hold non-zero junk, so a result that relied on cleared storage would come out
  // wrong. For n = 2, w needs 4 + 10 = 14 elements and iwork 6.
  std::vector<double> f(n), matrix(n * n + 3, 9.0), w(n * n + 5 * n, -3.0);
  std::vector<int> iwork(3 * n, -3);
  int invRev = -1, lda = n, sysnum = 7;
  double time = 1.5;
  do {
    // The first call, with invRev = -1, starts the solve and gets f still zero; f is evaluated
    // from the second call on.
    if (run.calls > 0)
      for (int i = 0; i < n; ++i) {
        f[i] = -c[i];
        for (int j = 0; j < n; ++j) f[i] += A[i + j * n] * run.x[j];
      }
    TRVLIN(&invRev, &n, run.x.data(), f.data(), matrix.data(), &lda, w.data(), iwork.data(),
           &time, &printSwitch, &debugFlags, &sysnum, &run.failed);
    // Counts the starting call too. The cap of 100 ends a solve that never returns invRev = 0.
    ++run.calls;
  } while (invRev != 0 && run.calls < 100);
  return run;
}

// Splits at white space. A word that is no number gives 0 rather than an error, so callers check
// the count and show the raw output.
std::vector<double> numbers(const std::string& text) {
  std::istringstream in(text);
  std::vector<double> values;
  for (std::string word; in >> word;) values.push_back(std::strtod(word.c_str(), nullptr));
  return values;
}

TEST(ColumnLinearSolver, AffineMapInNPlusTwoCalls) {
  // The rows are (4, 1, -1), (-2, 3, 2) and (1, 0.5, 6). The script repeats A and c as literals,
  // rebuilding the same matrix by a row-wise reshape and a transpose, so change both places
  // together.
  const std::vector<double> A = {4, -2, 1, 1, 3, 0.5, -1, 2, 6};  // by columns
  const std::vector<double> c = {1, -2, 3.5};
  TemporaryDirectory dir;
  const ProgramResult numpy = runPython(dir, R"(
import numpy as np
A = np.array([4, -2, 1, 1, 3, 0.5, -1, 2, 6.0]).reshape(3, 3).T
print(' '.join(repr(float(v)) for v in np.linalg.solve(A, [1, -2, 3.5])))
)");
  const std::vector<double> expected = numbers(numpy.out);
  // Must stop the test on a mismatch, since the loop below indexes three elements.
  ASSERT_EQ(expected.size(), 3u) << numpy.out;
  captureMessages();
  const ColumnRun run = runColumns(3, A, c);
  EXPECT_EQ(run.calls, 3 + 2);
  EXPECT_EQ(run.failed, 0);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(run.x[i], expected[i], 1e-12);
  EXPECT_EQ(capturedMessages(), "");
}

TEST(ColumnLinearSolver, SingularSystems) {
  // Two equal rows: consistent (minimum-norm solution, warning only when asked) and
  // inconsistent (always reported, failed).
  const std::vector<double> A = {1, 1, 2, 2};
  // Both equations read x0 + 2 x1 = 3. The shortest solution is 3 (1, 2) / 5 = (0.6, 1.2), and it
  // must come out whether or not the warning is enabled.
  for (int flags : {0x1000, 0}) {
    captureMessages();
    const ColumnRun run = runColumns(2, A, {3, 3}, 1, flags);
    EXPECT_EQ(run.failed, 0);
    EXPECT_NEAR(run.x[0], 0.6, 1e-14);
    EXPECT_NEAR(run.x[1], 1.2, 1e-14);
    const std::string out = capturedMessages();
    if (flags == 0) {
      EXPECT_EQ(out, "");
      continue;
    }
    // whole lines, in order (the block once ran together into one line)
    EXPECT_EQ(out.find("... System of equations is singular at Time = 1.5\n"
                       "...    Linear system of equations number = 7\n"
                       "...    Variables X(i) which cannot be uniquely computed:\n"),
              0u)
        << out;
    EXPECT_NE(out.find("\n... Simulation continues with minimum norm solution.\n"),
              std::string::npos)
        << out;
  }
  captureMessages();
  // x0 + 2 x1 cannot be both 3 and 4; the best fit, 3.5, leaves 0.5 in each row. The print switch
  // and debug flags are 0 here, yet the report must appear.
  const ColumnRun inconsistent = runColumns(2, A, {3, 4});
  EXPECT_EQ(inconsistent.failed, 1);
  const std::string out = capturedMessages();
  EXPECT_NE(out.find("\nLINEAR SYSTEM OF EQUATIONS IS SINGULAR AT TIME = 1.5\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("   linear system of equations number = 7\n"), std::string::npos) << out;
}

TEST(ColumnLinearSolver, WrongArgumentsAreReportedAndTouchNothing) {
  struct Case {
    // counter goes into iwork[0]. With invRev = 3 and n = 2, the values 0 and 3 are both refused.
    int invRev, n, counter;
    const char* line;
  } cases[] = {{0, 2, 1, "... Wrong input argument of TRVLIN, InvRev = 0"},
               {2, 2, 1, "... Wrong input argument of TRVLIN, InvRev = 2"},
               {-1, 0, 1, "... Wrong input argument of TRVLIN, InvRev = -1"},
               {3, 2, 0, "... Wrong input argument of TRVLIN, InvRev = 3"},
               {3, 2, 3, "... Wrong input argument of TRVLIN, InvRev = 3"}};
  for (const Case& c : cases) {
    double x[2] = {4, 4}, f[2] = {1, 1}, matrix[4] = {8, 8, 8, 8}, w[14] = {}, time = 0;
    int iwork[6] = {c.counter}, invRev = c.invRev, n = c.n, lda = 2, ps = 0, flags = 0, sys = 1,
        failed = 0;
    captureMessages();
    TRVLIN(&invRev, &n, x, f, matrix, &lda, w, iwork, &time, &ps, &flags, &sys, &failed);
    EXPECT_EQ(failed, 1);
    // A refused call also sets invRev to 0, which ends a loop like the one in runColumns, so only
    // failed tells it from a finished solve.
    EXPECT_EQ(invRev, 0);
    EXPECT_EQ(x[0], 4.0);
    EXPECT_EQ(matrix[0], 8.0);
    EXPECT_NE(capturedMessages().find(c.line), std::string::npos) << capturedMessages();
  }
}

TEST(ColumnLinearSolver, CoreModes) {
  // Mode 5 only clears the flags; modes 0 and 1 solve a regular system alike; a NaN
  // right-hand side of a rank-deficient system is inconsistent.
  double A[4] = {2, 1, 1, 3}, b[2] = {3, 5}, work[12], tol = 2.220446049250313e-09;
  // Flags of 7 and a status of -1 show that mode 5 really writes both.
  int flags[2] = {7, 7}, pivots[4], status = -1, mode = 5, n = 2, lda = 2;
  solveDenseMinNorm(&mode, A, &lda, &n, b, &tol, flags, work, pivots, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(flags[0] + flags[1], 0);
  EXPECT_EQ(b[0], 3.0);
  EXPECT_EQ(b[1], 5.0);
  for (int m : {0, 1}) {
    // Fresh copies for each mode, because the solution replaces the right-hand side. From 2x + y =
    // 3 and x + 3y = 5 follow x = 0.8 and y = 1.4.
    double Am[4] = {2, 1, 1, 3}, bm[2] = {3, 5};
    mode = m;
    solveDenseMinNorm(&mode, Am, &lda, &n, bm, &tol, flags, work, pivots, &status);
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(bm[0], 0.8, 1e-15);
    EXPECT_NEAR(bm[1], 1.4, 1e-15);
  }
  // Ordered comparisons with NaN are false, so a residual test that only asks whether the value is
  // too large would let this system pass.
  double S[4] = {1, 1, 2, 2}, bn[2] = {std::nan(""), 3};
  mode = 0;
  solveDenseMinNorm(&mode, S, &lda, &n, bn, &tol, flags, work, pivots, &status);
  EXPECT_EQ(status, 2);
}

TEST(LinearSolveUtilities, MatrixCapacity) {
  double matrix[9], vector[3];
  // With lda = 3, sizes 3 and 2 fit and 4 does not.
  for (int n : {3, 2, 4}) {
    std::fill(matrix, matrix + 9, 1.0);
    std::fill(vector, vector + 3, 1.0);
    int lda = 3, size = n, failed = -1;
    captureMessages();
    checkMatrixSize(matrix, &lda, &size, vector, &failed);
    const std::string out = capturedMessages();
    if (n > lda) {
      EXPECT_EQ(failed, 1);
      EXPECT_NE(out.find("--- Too large matrix. MaxMat in trmodel needs to be increased."),
                std::string::npos);
      EXPECT_EQ(matrix[0], 1.0);
      continue;
    }
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(out, "");
    // Only the leading n x n block is cleared. For n = 2, elements 2, 5, 6, 7 and 8 keep their 1,
    // as does vector[2].
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) EXPECT_EQ(matrix[i + 3 * j], (i < n && j < n) ? 0.0 : 1.0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(vector[i], i < n ? 0.0 : 1.0);
  }
}

TEST(LinearSolveUtilities, LinpackSolveWithSingularityTest) {
  double A[4] = {2, 1, 1, 3}, b[2] = {3, 5}, z[2];
  int ipvt[2], n = 2, lda = 2, failed = -1;
  solveLinpackChecked(A, &lda, &n, b, z, ipvt, &failed);
  EXPECT_EQ(failed, 0);
  EXPECT_NEAR(b[0], 0.8, 1e-15);
  EXPECT_NEAR(b[1], 1.4, 1e-15);
  // On a singular matrix the right-hand side must come back unchanged, not half solved.
  double zero[4] = {0, 0, 0, 0}, c[2] = {3, 5};
  captureMessages();
  solveLinpackChecked(zero, &lda, &n, c, z, ipvt, &failed);
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(c[0], 3.0);
  EXPECT_EQ(c[1], 5.0);
  const std::string out = capturedMessages();
  const size_t l1 = out.find("--- Error in Tarvik model:");
  const size_t l2 = out.find("---    System of equations is singular.");
  const size_t l3 = out.find("---   Condition number = 0");
  // These must be assertions: npos is the largest size_t, so a missing last line would still pass
  // the order checks below.
  ASSERT_NE(l1, std::string::npos) << out;
  ASSERT_NE(l2, std::string::npos) << out;
  ASSERT_NE(l3, std::string::npos) << out;
  EXPECT_LT(l1, l2);
  EXPECT_LT(l2, l3);
}

}  // namespace

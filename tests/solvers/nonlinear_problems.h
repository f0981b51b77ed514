// Standard test problems for systems of nonlinear equations (Moré, Garbow, Hillstrom,
// "Testing unconstrained optimization software", ACM TOMS 7, 1981), shared by the solver
// tests and the benchmark: residual and analytic Jacobian (column-major, leading
// dimension n) as pure functions, the standard start, and the root that
// scipy.optimize.root(method="hybr") (MINPACK's hybrd) reaches from it.
#pragma once

#include <cmath>
#include <vector>

// Collects small nonlinear systems, with exact Jacobians and known roots, for running a solver and
// judging its answer. nonlinearProblems() ties the functions below into records; a user takes n
// from the length of start, passes it to both function pointers and compares the result with root.
// The functions share one signature, so the systems of fixed size take n without using it, while
// the last two work for other sizes too. They keep no state and write only to the caller's array,
// n values for f and n * n for J.
struct NonlinearProblem {
  const char* name;
  std::vector<double> start;
  void (*residual)(int n, const double* x, double* f);
  void (*jacobian)(int n, const double* x, double* J);
  std::vector<double> root;   // empty: the problem's root is singular (Powell singular: 0)
  double absolute;            // root components compared absolutely below this size
};

namespace nonlinear_problems {

inline double square(double v) { return v * v; }

inline void rosenbrock(int, const double* x, double* f) {
  f[0] = 10 * (x[1] - x[0] * x[0]);
  f[1] = 1 - x[0];
}
inline void rosenbrockJ(int, const double* x, double* J) {
  // The first two entries are the derivatives by x[0], the next two those by x[1]; at the start
  // (-1.2, 1) J[0] is 24.
  J[0] = -20 * x[0];
  J[1] = -1;
  J[2] = 10;
  J[3] = 0;
}

inline void powellBadlyScaled(int, const double* x, double* f) {
  // At the root the factors are about 1.1e-5 and 9.1, so the unknowns differ in size by a factor
  // of nearly a million.
  f[0] = 1e4 * x[0] * x[1] - 1;
  f[1] = std::exp(-x[0]) + std::exp(-x[1]) - 1.0001;
}
inline void powellBadlyScaledJ(int, const double* x, double* J) {
  J[0] = 1e4 * x[1];
  J[1] = -std::exp(-x[0]);
  J[2] = 1e4 * x[0];
  J[3] = -std::exp(-x[1]);
}

inline double twoPi() { return 8 * std::atan(1.0); }
inline void helicalValley(int, const double* x, double* f) {
  // theta is an angle in turns; the test of x[0] keeps a division by zero out.
  double theta = x[0] != 0 ? std::atan(x[1] / x[0]) / twoPi() : 0.25;
  // atan covers only half a turn, so the left half plane needs the other half: the start (-1, 0,
  // 0) gets theta = 0.5 and f[0] = -50.
  if (x[0] < 0) theta += 0.5;
  f[0] = 10 * (x[2] - 10 * theta);
  f[1] = 10 * (std::sqrt(x[0] * x[0] + x[1] * x[1]) - 1);
  f[2] = x[2];
}
inline void helicalValleyJ(int, const double* x, double* J) {
  // x[0] and x[1] must not both be 0, since r and r2 are divisors below.
  const double r2 = x[0] * x[0] + x[1] * x[1], r = std::sqrt(r2);
  const double values[9] = {100 * x[1] / (twoPi() * r2), 10 * x[0] / r, 0,
                            -100 * x[0] / (twoPi() * r2), 10 * x[1] / r, 0,
                            10, 0, 1};
  for (int k = 0; k < 9; ++k) J[k] = values[k];
}

inline void powellSingular(int, const double* x, double* f) {
  f[0] = x[0] + 10 * x[1];
  f[1] = std::sqrt(5.0) * (x[2] - x[3]);
  f[2] = square(x[1] - 2 * x[2]);
  f[3] = std::sqrt(10.0) * square(x[0] - x[3]);
}
inline void powellSingularJ(int, const double* x, double* J) {
  // Both factors vanish at the root 0, which empties the last two rows of J and makes it singular
  // there.
  const double a = 2 * (x[1] - 2 * x[2]), b = 2 * std::sqrt(10.0) * (x[0] - x[3]);
  const double values[16] = {1, 0, 0, b, 10, 0, a, 0, 0, std::sqrt(5.0), -2 * a, 0,
                             0, -std::sqrt(5.0), 0, -b};
  for (int k = 0; k < 16; ++k) J[k] = values[k];
}

// Neighbours beyond either end count as 0: with all x = -1 the first residual is -2, the inner
// ones -1 and the last -3.
inline void broydenTridiagonal(int n, const double* x, double* f) {
  for (int i = 0; i < n; ++i)
    f[i] = (3 - 2 * x[i]) * x[i] - (i > 0 ? x[i - 1] : 0.0) - 2 * (i < n - 1 ? x[i + 1] : 0.0) + 1;
}
inline void broydenTridiagonalJ(int n, const double* x, double* J) {
  // The loop below sets just the three diagonals, so whatever the caller's array held must be
  // cleared first.
  for (int k = 0; k < n * n; ++k) J[k] = 0;
  for (int i = 0; i < n; ++i) {
    J[i + i * n] = 3 - 4 * x[i];
    if (i > 0) J[i + (i - 1) * n] = -1;
    if (i < n - 1) J[i + (i + 1) * n] = -2;
  }
}

inline void discreteBoundaryValue(int n, const double* x, double* f) {
  const double h = 1.0 / (n + 1);
  for (int i = 0; i < n; ++i) {
    // t is the grid point of unknown i, strictly between 0 and 1; the solution is 0 at both ends,
    // so the missing neighbours are 0.
    const double t = (i + 1) * h, u = x[i] + t + 1;
    f[i] = 2 * x[i] - (i > 0 ? x[i - 1] : 0.0) - (i < n - 1 ? x[i + 1] : 0.0) + h * h * u * u * u / 2;
  }
}
inline void discreteBoundaryValueJ(int n, const double* x, double* J) {
  const double h = 1.0 / (n + 1);
  for (int k = 0; k < n * n; ++k) J[k] = 0;
  for (int i = 0; i < n; ++i) {
    const double t = (i + 1) * h;
    // The cubic term h * h * u^3 / 2 has the derivative 1.5 * h * h * u^2.
    J[i + i * n] = 2 + 1.5 * h * h * square(x[i] + t + 1);
    if (i > 0) J[i + (i - 1) * n] = -1;
    if (i < n - 1) J[i + (i + 1) * n] = -1;
  }
}

inline std::vector<double> discreteBoundaryValueStart(int n) {
  std::vector<double> x(n);
  for (int i = 0; i < n; ++i) {
    // The 1.0 forces floating-point division; in integers t would be 0 throughout. For n = 10 the
    // first value is 1/11 * (-10/11), about -0.083.
    const double t = (i + 1) / (n + 1.0);
    x[i] = t * (t - 1);
  }
  return x;
}

}  // namespace nonlinear_problems

inline std::vector<NonlinearProblem> nonlinearProblems() {
  using namespace nonlinear_problems;
  // The helical valley root contains zeros, for which a relative comparison is useless, hence its
  // 1e-8. The Broyden start needs parentheses: braces would make a vector of the two values 10 and
  // -1.
  return {
      {"Rosenbrock", {-1.2, 1.0}, rosenbrock, rosenbrockJ, {1.0, 1.0}, 0},
      {"Powell badly scaled", {0.0, 1.0}, powellBadlyScaled, powellBadlyScaledJ,
       {1.0981593296998709e-05, 9.106146739866082}, 0},
      {"helical valley", {-1.0, 0.0, 0.0}, helicalValley, helicalValleyJ, {1.0, 0.0, 0.0}, 1e-8},
      {"Powell singular", {3, -1, 0, 1}, powellSingular, powellSingularJ, {}, 0},
      {"Broyden tridiagonal", std::vector<double>(10, -1.0), broydenTridiagonal,
       broydenTridiagonalJ,
       {-0.5707221320112252, -0.6818069499842748, -0.7022100760176602, -0.7055106298950806,
        -0.7049061557287435, -0.7014966070298504, -0.6918893223547975, -0.6657965144058534,
        -0.5960351090263656, -0.4164122575286949},
       0},
      {"discrete boundary value", discreteBoundaryValueStart(10), discreteBoundaryValue,
       discreteBoundaryValueJ,
       {-0.04316498251876487, -0.08157715653538687, -0.11448571438052928, -0.14097357686259668,
        -0.1599086961819831, -0.16987720231277492, -0.16908998378120835, -0.15524953522183182,
        -0.125355891678935, -0.07541653368589209},
       0},
  };
}

// The one-unknown path of TrvNL against the general iteration: each case drives two solvers
// in lockstep on the same scalar function, one with the path switched off, and after every
// call compares ido, info, the iterate, residual and Jacobian, and the whole kept work
// arrays bit for bit. The cases cover smooth, steep and badly scaled functions, failed
// evaluations and NaN residuals, singular derivatives (perturbation), sign changes
// (bracket and bisection), functions without a root (iteration limits and slow progress),
// a start at the root, limited trial steps, restarts, the three methods and the options.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "solvers/hybrid_newton.h"

namespace {

// The residual at x into f; false when the evaluation fails.
using Residual = std::function<bool(double x, double& f)>;
using Derivative = std::function<double(double x)>;

struct Case {
  const char* name;
  Residual residual;
  Derivative derivative;
  double start;
  int method = 1;
  int startIdo = -11;       // the start of the first solve
  int laterStartIdo = -11;  // the starts of the later solves on the same work arrays
  int solves = 1;
  double tol = 1e-10;
  double tol2 = 1e-12;
  const double* nominal = nullptr;
  bool pivots = true;
  int keepStart = 0;
};

// One solver's side: its reverse-communication state and kept arrays. The real work array
// starts with values of its own, so that a slot one path writes and the other does not
// shows.
struct Side {
  int ido = 0;
  int info = -1;
  double x = 0, f = 0, J = 0;
  double rwork[28];
  int iwork[21] = {};
  Side() {
    for (int i = 0; i < 28; ++i) rwork[i] = 1.0 + 0.25 * i;
  }
};

bool sameDouble(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The first difference between the two sides, or "".
std::string difference(const Side& a, const Side& b) {
  std::ostringstream out;
  out.precision(17);
  if (a.ido != b.ido) out << "ido " << a.ido << " / " << b.ido;
  else if (a.info != b.info) out << "info " << a.info << " / " << b.info;
  else if (!sameDouble(a.x, b.x)) out << "x " << a.x << " / " << b.x;
  else if (!sameDouble(a.f, b.f)) out << "f " << a.f << " / " << b.f;
  else if (!sameDouble(a.J, b.J)) out << "J " << a.J << " / " << b.J;
  for (int i = 0; out.tellp() == 0 && i < 28; ++i)
    if (!sameDouble(a.rwork[i], b.rwork[i]))
      out << "rwork[" << i << "] " << a.rwork[i] << " / " << b.rwork[i];
  for (int i = 0; out.tellp() == 0 && i < 21; ++i)
    if (a.iwork[i] != b.iwork[i]) out << "iwork[" << i << "] " << a.iwork[i] << " / " << b.iwork[i];
  return out.str();
}

void callSolver(Side& s, const Case& c, bool scalarPath) {
  static const char* const names[1] = {"z"};
  ScalarHybridPathInUse = scalarPath;
  TrvNL(&s.ido, c.method, 1, &s.x, &s.f, &s.J, c.tol, c.tol2, &s.info, s.rwork, 28, s.iwork,
        c.nominal, names, c.pivots ? s.iwork + 20 : nullptr, 0, c.keepStart);
  ScalarHybridPathInUse = true;
}

// What the caller does for the request in ido: the residual (and the Jacobian for ido 2),
// or ido + 100 when the evaluation fails.
void evaluate(Side& s, const Case& c) {
  if (!c.residual(s.x, s.f)) {
    s.ido += 100;
    return;
  }
  if (s.ido == 2 || (s.ido <= -11 && s.ido >= -19)) s.J = c.derivative(s.x);
}

struct Outcome {
  int calls = 0;
  int info = -1;
  double x = 0;
};

// Runs the case's solves on both sides in lockstep; the last solve's outcome.
Outcome runBoth(const Case& c) {
  Side general, scalar;
  Outcome o;
  general.x = scalar.x = c.start;
  for (int solve = 0; solve < c.solves; ++solve) {
    general.ido = scalar.ido = solve == 0 ? c.startIdo : c.laterStartIdo;
    if (general.ido <= -10 && general.ido >= -30) {
      evaluate(general, c);
      evaluate(scalar, c);
      if (general.ido > 0) general.ido = scalar.ido = -1;   // no valid start evaluation
    }
    for (int call = 0; call < 5000; ++call) {
      callSolver(general, c, false);
      callSolver(scalar, c, true);
      ++o.calls;
      const std::string d = difference(general, scalar);
      if (!d.empty()) {
        ADD_FAILURE() << c.name << ", solve " << solve + 1 << ", call " << call + 1 << ": " << d
                      << " (general / one-unknown path)";
        return o;
      }
      if (general.ido <= 0) break;
      evaluate(general, c);
      evaluate(scalar, c);
    }
    // A later solve starts from a perturbed point, as a model's next evaluation would.
    if (solve + 1 < c.solves) {
      general.x = scalar.x = general.x * 1.01 + 0.1;
    }
  }
  o.info = general.info;
  o.x = general.x;
  return o;
}

Residual fromFunction(double (*g)(double)) {
  return [g](double x, double& f) {
    f = g(x);
    return true;
  };
}

const double nominalThousand[1] = {1e3};
const double nominalOne[1] = {1.0};
const double nominalZero[1] = {0.0};

std::vector<Case> cases() {
  const Residual square = fromFunction([](double x) { return x * x - 2.0; });
  const Derivative squareJ = [](double x) { return 2.0 * x; };
  const Residual cubic = fromFunction([](double x) { return x * x * x - 2.0 * x + 2.0; });
  const Derivative cubicJ = [](double x) { return 3.0 * x * x - 2.0; };
  const Residual steep = fromFunction([](double x) { return std::atan(1e3 * (x - 0.3)); });
  const Derivative steepJ = [](double x) {
    const double u = 1e3 * (x - 0.3);
    return 1e3 / (1.0 + u * u);
  };
  const Residual exponential = fromFunction([](double x) { return std::exp(40.0 * x) - 5.0; });
  const Derivative exponentialJ = [](double x) { return 40.0 * std::exp(40.0 * x); };
  // log fails for x <= 0: the first Newton step from 10 lands there.
  const Residual logarithm = [](double x, double& f) {
    if (x <= 0.0) return false;
    f = std::log(x) - 1.0;
    return true;
  };
  const Derivative logarithmJ = [](double x) { return 1.0 / x; };
  // sqrt gives NaN for x < 0: the first Newton step from 4 lands there.
  const Residual root = fromFunction([](double x) { return std::sqrt(x) - 0.1; });
  const Derivative rootJ = [](double x) { return 0.5 / std::sqrt(x); };
  const Residual noRoot = fromFunction([](double x) { return x * x + 1.0; });
  const Derivative noRootJ = [](double x) { return 2.0 * x; };
  const Residual parabola = fromFunction([](double x) { return (x - 1.0) * (x - 1.0) - 0.25; });
  const Derivative parabolaJ = [](double x) { return 2.0 * (x - 1.0); };
  const Residual large = fromFunction([](double x) { return 1e-9 * (x - 2e6); });
  const Derivative largeJ = [](double) { return 1e-9; };
  const Residual small = fromFunction([](double x) { return 1e15 * (x - 1e-7); });
  const Derivative smallJ = [](double) { return 1e15; };
  const Residual line = fromFunction([](double x) { return x - 2.0; });
  const Derivative lineJ = [](double) { return 1.0; };
  const Residual flat = fromFunction([](double) { return 1.0; });
  const Derivative flatJ = [](double) { return 0.0; };
  // A jump through zero at 1/3: a sign change without a root.
  const Residual jump = fromFunction([](double x) {
    return x - 1.0 / 3.0 + (x >= 1.0 / 3.0 ? 1e-3 : -1e-3);
  });
  const Derivative jumpJ = [](double) { return 1.0; };
  // A minimum of 1e-12 at 0: perturbing the singular start makes the residual larger.
  const Residual bowl = fromFunction([](double x) { return x * x + 1e-12; });
  const Derivative bowlJ = [](double x) { return 2.0 * x; };
  const Residual cosine = fromFunction([](double x) { return std::cos(x) - x; });
  const Derivative cosineJ = [](double x) { return -std::sin(x) - 1.0; };

  std::vector<Case> list;
  auto add = [&](Case c) { list.push_back(std::move(c)); };
  add({"smooth", square, squareJ, 1.0});
  add({"smooth, nothing evaluated", square, squareJ, 1.0, 1, -1});
  add({"smooth, no pivots, nominal 1000", square, squareJ, 1.0, 1, -11, -11, 1, 1e-10, 1e-12,
       nominalThousand, false});
  add({"smooth, three trial steps", square, squareJ, 3.0, 1, -14});
  add({"smooth, one trial step", square, squareJ, 3.0, 1, -12});
  add({"smooth, keep start", square, squareJ, 3.0, 1, -11, -11, 1, 1e-10, 1e-12, nullptr, true, 1});
  add({"smooth, tolerance 0", square, squareJ, 1.0, 1, -11, -11, 1, 0.0, 0.0});
  add({"smooth, differences", square, squareJ, 1.0, 2, -1});
  add({"smooth, differences after the first Jacobian", square, squareJ, 1.0, 3, -11});
  add({"smooth, solves in turn", cosine, cosineJ, 0.5, 1, -11, -11, 4, 1e-10, 1e-12, nominalOne});
  add({"smooth, restarts", cosine, cosineJ, 0.5, 1, -11, -20, 3, 1e-10, 1e-12, nominalOne});
  add({"smooth, limited restarts", cosine, cosineJ, 0.5, 1, -11, -23, 3});
  add({"sign change and bisection", cubic, cubicJ, 0.0, 1, -11, -11, 3});
  add({"steep", steep, steepJ, 3.0});
  add({"steep exponential", exponential, exponentialJ, 1.0, 1, -11, -11, 2});
  add({"failed evaluation", logarithm, logarithmJ, 10.0});
  add({"failed first evaluation", logarithm, logarithmJ, -1.0, 1, -11, -11, 2});
  add({"NaN residual", root, rootJ, 4.0});
  add({"NaN residual, differences", root, rootJ, 4.0, 2, -1});
  add({"singular derivative", parabola, parabolaJ, 1.0, 1, -11, -11, 2});
  add({"singular derivative, differences", parabola, parabolaJ, 1.0, 2, -1});
  add({"sign change without a root", jump, jumpJ, 2.0});
  add({"minimum above zero", bowl, bowlJ, 0.0});
  add({"no root", noRoot, noRootJ, 3.0, 1, -11, -11, 2});
  add({"no root, differences", noRoot, noRootJ, 3.0, 2, -1});
  add({"zero derivative everywhere", flat, flatJ, 1.0});
  add({"large unknown", large, largeJ, 1e6});
  add({"small unknown", small, smallJ, 0.0});
  add({"start at the root", line, lineJ, 2.0, 1, -11, -11, 2});
  add({"nominal 0 is improper", square, squareJ, 1.0, 1, -11, -11, 1, 1e-10, 1e-12,
       nominalZero});
  add({"method 4 is improper", square, squareJ, 1.0, 4, -11});
  return list;
}

TEST(ScalarHybridNewton, SameBitsAsTheGeneralIterationAfterEveryCall) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    runBoth(c);
  }
}

// The outcomes themselves, against the roots and the failures the functions call for.
TEST(ScalarHybridNewton, OutcomesOfTheCases) {
  struct Expected {
    const char* name;
    int info;      // -1: a failure of the iteration (codes 2 to 4)
    double root;   // NaN: not checked
  };
  const double none = std::nan("");
  const Expected expected[] = {
      {"smooth", hybridSolved, std::sqrt(2.0)},
      {"sign change and bisection", hybridSolved, -1.7692923542386314},   // brentq
      {"steep", hybridSolved, 0.3},
      {"failed evaluation", hybridSolved, std::exp(1.0)},
      {"NaN residual", hybridSolved, 0.01},
      {"singular derivative", hybridSolved, none},   // 0.5 or 1.5
      {"no root", -1, none},
      {"zero derivative everywhere", -1, none},
      {"large unknown", hybridSolved, 2e6},
      {"start at the root", hybridSolved, 2.0},
      {"nominal 0 is improper", hybridImproperInput, none},
  };
  const std::vector<Case> all = cases();
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    const Case* c = nullptr;
    for (const Case& candidate : all)
      if (std::string(candidate.name) == e.name) c = &candidate;
    ASSERT_NE(c, nullptr);
    const Outcome o = runBoth(*c);
    if (e.info < 0) {
      EXPECT_GE(o.info, hybridTooManyEvaluations);
      EXPECT_LE(o.info, hybridNoProgress);
    } else {
      EXPECT_EQ(o.info, e.info);
    }
    if (!std::isnan(e.root)) {
      EXPECT_NEAR(o.x, e.root, 1e-9 * std::fabs(e.root));
    }
  }
}

}  // namespace

// The GRK4T method through the simulator programs, as a user runs them: an input file
// written with -i and edited (Algorithm 7), a simulation with -s, the result file read
// back with scipy.io.loadmat and compared with scipy's Radau at rtol 1e-12, atol 1e-20,
// computed by the same script.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/error_texts.h"
#include "support/test_fixtures.h"

namespace {

// Simulates the model with GRK4T and the settings; the output of the run.
ProgramResult simulate(const TemporaryDirectory& dir, const std::string& model,
                       std::map<std::string, std::string> settings) {
  const std::string program = programPath("tarvrun-" + model);
  const ProgramResult input = runProgram(program, {"-i"}, dir);
  EXPECT_EQ(input.exitCode, 0) << input.out << input.err;
  settings["Algorithm"] = "7";
  settings["lprec"] = "1";  // results in double precision
  setInputFileValues(dir.file("trin.txt"), settings);
  return runCommand(hangTimeout() + program + " -s", dir);
}

int reportedCount(const std::string& report, const std::string& label) {
  const size_t p = report.find(label);
  if (p == std::string::npos) return -1;
  return std::atoi(report.c_str() + report.find(':', p) + 1);
}

struct Comparison {
  std::string signal;
  double t, value, reference;
};

// Runs the script (after the result file is loaded as sig, t) that prints lines
// "signal time reference"; each is paired with the stored value of the signal at that time.
std::vector<Comparison> compare(const TemporaryDirectory& dir, const std::string& reference) {
  const ProgramResult p = runPython(
      dir, loadResultPython("trres.mat") +
               "from scipy.integrate import solve_ivp\n" + reference +
               "for name, at, ref in rows:\n"
               "    i = int(np.argmin(abs(t - at)))\n"
               "    assert abs(t[i] - at) <= 1e-9 * at\n"
               "    print(name, repr(at), repr(float(sig[name][i])), repr(float(ref)))\n");
  EXPECT_EQ(p.exitCode, 0) << p.out;
  std::vector<Comparison> out;
  std::istringstream lines(p.out);
  Comparison c;
  while (lines >> c.signal >> c.t >> c.value >> c.reference) out.push_back(c);
  return out;
}

TEST(Grk4tEndToEnd, RobertsonMatchesRadau) {
  TemporaryDirectory d;
  const ProgramResult run =
      simulate(d, "robertson", {{"StopTime", "40"}, {"Tolerance", "1e-8"}});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("using integration method GRK4T"), std::string::npos) << run.out;
  const auto rows = compare(d,
      "def f(t, y):\n"
      "    return [-0.04 * y[0] + 1e4 * y[1] * y[2],\n"
      "            0.04 * y[0] - 1e4 * y[1] * y[2] - 3e7 * y[1] ** 2, 3e7 * y[1] ** 2]\n"
      "s = solve_ivp(f, (0, 40), [1, 0, 0], method='Radau', rtol=1e-12, atol=1e-20)\n"
      "rows = [('y%d' % (k + 1), 40.0, s.y[k, -1]) for k in range(3)]\n");
  ASSERT_EQ(rows.size(), 3u);
  for (const Comparison& c : rows)
    EXPECT_NEAR(c.value, c.reference, 1e-5 * std::fabs(c.reference)) << c.signal;
  const int steps = reportedCount(run.out, "Number of (successful) steps");
  EXPECT_GE(steps, 100) << run.out;
  EXPECT_LE(steps, 5000) << run.out;
}

TEST(Grk4tEndToEnd, StiffVanDerPolMatchesRadauOnTheSlowBranches) {
  TemporaryDirectory d;
  const ProgramResult run =
      simulate(d, "vanderpol", {{"StopTime", "2000"}, {"Tolerance", "1e-8"}});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const auto rows = compare(d,
      "mu = 1000.0\n"
      "def f(t, y):\n"
      "    return [y[1], mu * (1 - y[0] ** 2) * y[1] - y[0]]\n"
      "def jac(t, y):\n"
      "    return [[0, 1], [-2 * mu * y[0] * y[1] - 1, mu * (1 - y[0] ** 2)]]\n"
      "s = solve_ivp(f, (0, 2000), [2, 0], method='Radau', rtol=1e-12, atol=1e-20,\n"
      "              jac=jac, t_eval=[1200, 2000])\n"
      "rows = [('x1', 1200.0, s.y[0, 0]), ('x1', 2000.0, s.y[0, 1])]\n");
  ASSERT_EQ(rows.size(), 2u);
  for (const Comparison& c : rows) {
    EXPECT_GT(std::fabs(c.reference), 1.0) << c.t;  // on a slow branch
    EXPECT_NEAR(c.value, c.reference, 1e-5 * std::fabs(c.reference)) << c.t;
  }
  const int steps = reportedCount(run.out, "Number of (successful) steps");
  EXPECT_GE(steps, 100) << run.out;
  EXPECT_LE(steps, 5000) << run.out;
}

TEST(Grk4tEndToEnd, TooStrictToleranceIsRaisedOnceAndTheRunGoesOn) {
  // Robertson's y1 = 1 at tolerance 1e-12 gives an error weight of 2e-12, below the
  // kernel's smallest: one warning that the tolerances were raised, then the run completes.
  TemporaryDirectory d;
  const ProgramResult run = simulate(d, "robertson", {{"StopTime", "1"}, {"Tolerance", "1e-12"}});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  const std::string text = ControlErrorTexts[49];
  const size_t line2 = text.find('\n') + 1;
  const std::string head = text.substr(line2, text.find('\n', line2) - line2);  // "the error ..."
  const size_t first = run.out.find(head);
  EXPECT_NE(first, std::string::npos) << run.out;
  EXPECT_EQ(run.out.find(head, first + 1), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Integration terminated successfully at T = 1"), std::string::npos)
      << run.out;
}

}  // namespace

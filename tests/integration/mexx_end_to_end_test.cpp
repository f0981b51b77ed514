// MEXX (Algorithm 10) through the simulator programs, as a user runs them: the input file
// written with -i and edited, -s, the result read from "trres.mat" with scipy and from
// "trfinal.txt". The oscillator is checked against cos(2t), the Arenstorf orbit against
// its period (the end state equals the start); models MEXX cannot take are refused, and
// a tolerance the kernel refuses ends the run instead of looping.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "common/error_texts.h"
#include "support/simulation_runs.h"

namespace {

const char* const arenstorfPeriod = "17.0652165601579625588917206249";

class MexxEndToEnd : public WorkDirectory {
 protected:
  // Writes the model's input file with MEXX and the settings given, and simulates.
  ProgramResult simulate(const std::string& model, const std::string& tolerance,
                         const std::string& stopTime, const std::string& ordmax = "0") {
    EXPECT_EQ(run(programPath("tarvrun-" + model) + " -i").exitCode, 0);
    setInputFileValues(file("trin.txt"), {{"StopTime", stopTime},
                                          {"nInterval", "100"},
                                          {"Tolerance", tolerance},
                                          {"Algorithm", "10"},
                                          {"ordmax", ordmax},
                                          {"lprec", "1"}});
    return run(hangTimeout() + programPath("tarvrun-" + model) + " -s");
  }

  // The last value of a signal in trres.mat.
  double lastValue(const std::string& signal) {
    const std::string out =
        python(loadResultPython("trres.mat") + "print(repr(float(sig['" + signal + "'][-1])))\n");
    return std::strtod(out.c_str(), nullptr);
  }

  // The end value of a state in trfinal.txt.
  double finalState(const std::string& name) {
    return finalStateValue(file("trfinal.txt"), name);
  }
};

TEST_F(MexxEndToEnd, OscillatorMatchesTheCosineAlsoWithOrdmax1) {
  for (const char* ordmax : {"0", "1"}) {
    const ProgramResult r = simulate("oscillator", "1e-10", "10", ordmax);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("using integration method MEXX"), std::string::npos) << r.out;
    EXPECT_NEAR(lastValue("x"), std::cos(20.0), 1e-6) << "ordmax " << ordmax;
  }
}

TEST_F(MexxEndToEnd, ArenstorfOrbitCloses) {
  const ProgramResult r = simulate("arenstorf", "1e-10", arenstorfPeriod);
  ASSERT_EQ(r.exitCode, 0) << r.out;
  const double start[4] = {0.994, 0.0, 0.0, -2.00158510637908252240537862224};
  const char* const states[4] = {"y1", "y2", "v1", "v2"};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(finalState(states[i]), start[i], 1e-4) << states[i];
}

TEST_F(MexxEndToEnd, SystemsThatStartAtRest) {
  // A zero derivative at the start (the flow of the profile, the lag of u1 = t) gave the
  // stability test of the first columns a zero first difference, which failed every
  // column until the rejections ran out at T = 0.
  writeFile(file("profile.txt"), "#1\ndouble Flow(4,2)\n0 0\n10 2\n20 2\n30 0\n");
  writeFile(file("tru.txt"),
            "#1\nchar Aclass(3,11)\nAtrajectory\n1.1\n\nchar name(2,5)\ntime\nu1\n\n"
            "char description(2,5)\ntime\ninput\n\nint dataInfo(2,4)\n0 1 0 0\n1 2 0 -1\n\n"
            "double data_1(2,2)\n0 0\n1 1\n");
  // the profile's kinks at 10 and 20 (no events) cost accuracy: bounds of 1000 tolerances
  const struct {
    const char* tolerance;
    const char* bound;
  } cases[] = {{"1e-6", "1e-3"}, {"1e-10", "1e-7"}};
  for (const auto& [tolerance, bound] : cases) {
    ProgramResult r = simulate("profile", tolerance, "30");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // the flow rises to 2 over [0, 10], holds, falls to 0 over [20, 30]: V = t^2/10, then
    // 10 + 2 (t - 10), then 30 + 2 (t - 20) - (t - 20)^2/10
    EXPECT_EQ(python(loadResultPython("trres.mat") +
                     "v = np.where(t <= 10, t**2 / 10, np.where(t <= 20, 10 + 2 * (t - 10),\n"
                     "             30 + 2 * (t - 20) - (t - 20)**2 / 10))\n"
                     "e = np.abs(sig['V'] - v).max()\n"
                     "print('ok' if e < " + bound + " else e)\n"),
              "ok\n")
        << tolerance;
    r = simulate("mixer", tolerance, "1");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // x = t - 1 + exp(-t)
    EXPECT_NEAR(lastValue("x"), std::exp(-1.0), std::strtod(bound, nullptr)) << tolerance;
  }
}

TEST_F(MexxEndToEnd, ArenstorfErrorShrinksWithTheTolerance) {
  // Largest deviation from scipy's DOP853 at rtol 3e-14 over the 100 output points before
  // the final one. A first step of the whole interval, cut back by rejections, was
  // accepted where the extrapolation's estimate fell short of its error: 2.5e-5 at 1e-6
  // and still 1.2e-5 at 1e-8.
  const std::string reference =
      "from scipy.integrate import solve_ivp\n"
      "mu = 0.012277471; mp = 1 - mu\n"
      "def f(s, y):\n"
      "    d1 = ((y[0] + mu)**2 + y[1]**2)**1.5; d2 = ((y[0] - mp)**2 + y[1]**2)**1.5\n"
      "    return [y[2], y[3], y[0] + 2*y[3] - mp*(y[0] + mu)/d1 - mu*(y[0] - mp)/d2,\n"
      "            y[1] - 2*y[2] - mp*y[1]/d1 - mu*y[1]/d2]\n"
      "ref = solve_ivp(f, (0, t[-1]), [0.994, 0, 0, -2.00158510637908252240537862224],\n"
      "                method='DOP853', rtol=3e-14, atol=1e-15, dense_output=True).sol\n"
      "y = np.array([sig[n] for n in ['y1', 'y2', 'v1', 'v2']])\n"
      "e = np.abs(y - ref(t)).max(axis=0)\n"
      "print(repr(float(e[t < t[-1] - 1e-9].max())))\n";
  double error[3];
  const char* const tolerances[3] = {"1e-6", "1e-8", "1e-10"};
  for (int k = 0; k < 3; ++k) {
    const ProgramResult r = simulate("arenstorf", tolerances[k], arenstorfPeriod);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    error[k] = std::strtod(python(loadResultPython("trres.mat") + reference).c_str(), nullptr);
  }
  EXPECT_LT(error[0], 1e-3);
  EXPECT_LT(error[1], error[0] / 30) << error[0] << " " << error[1];
  EXPECT_LT(error[2], error[1] / 5) << error[1] << " " << error[2];
}

TEST_F(MexxEndToEnd, ModelsMexxCannotTakeAreRefused) {
  // crossing functions: error 45; an HDAE model with algebraic equations: error 13
  const struct {
    const char* model;
    int code;
  } cases[] = {{"bouncingball", 45}, {"pendulum", 13}};
  for (const auto& c : cases) {
    const ProgramResult r = simulate(c.model, "1e-6", "1");
    EXPECT_EQ(r.exitCode, 2) << c.model;
    EXPECT_NE(r.out.find(fixedLine(c.code)), std::string::npos) << r.out;
  }
}

TEST_F(MexxEndToEnd, RefusedToleranceEndsTheRun) {
  // RTOL 1e-12 is not above 100 u: IDID -2 (text 49) once, then the driver's guard
  const ProgramResult r = simulate("oscillator", "1e-12", "1");
  EXPECT_EQ(r.exitCode, 2) << r.out;
  const std::string warning = fixedLine(49);
  const std::size_t first = r.out.find(warning);
  EXPECT_NE(first, std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(warning, first + 1), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("makes no progress"), std::string::npos) << r.out;
}

}  // namespace

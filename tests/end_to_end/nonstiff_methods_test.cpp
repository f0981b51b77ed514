// DEABM, DOPRI5 and DOPRI8 through the simulator programs, as a user runs them: the
// input file written with -i and edited, -s, the result file read with scipy and the
// end state read from "trfinal.txt". The oscillator is checked against cos(2t), the
// Arenstorf orbit against its period (the end state equals the start) and against the
// deviations of scipy's solve_ivp with the peer methods at the same tolerances.
#include <cmath>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "common/error_texts.h"
#include "support/simulation_runs.h"

namespace {

const char* const arenstorfPeriod = "17.0652165601579625588917206249";

class NonStiffMethods : public WorkDirectory {
 protected:
  // Writes the input file of the model with the experiment rows set (double-precision
  // results) and simulates.
  ProgramResult simulate(const std::string& model, const std::string& algorithm,
                     const std::string& tolerance, const std::string& stopTime,
                     const std::string& nInterval) {
    EXPECT_EQ(run(programPath("tarvrun-" + model) + " -i").exitCode, 0);
    const std::string text =
        setInputValues(readFile(file("trin.txt")), {{"StopTime", stopTime},
                                                    {"nInterval", nInterval},
                                                    {"Tolerance", tolerance},
                                                    {"Algorithm", algorithm},
                                                    {"lprec", "1"}});
    std::ofstream(file("trin.txt")) << text;
    return run(hangTimeout() + programPath("tarvrun-" + model) + " -s");
  }

  // The last value of a signal in trres.mat.
  double lastValue(const std::string& signal) {
    const std::string out =
        python(loadResultPython("trres.mat") + "print(repr(float(sig['" + signal + "'][-1])))\n" +
               "print(int(np.isnan(d2).any()))\n");
    std::istringstream in(out);
    double v = NAN;
    int anyNan = 1;
    in >> v >> anyNan;
    EXPECT_EQ(anyNan, 0) << out;
    return v;
  }

  // The end state of a state variable in trfinal.txt (full precision).
  double finalState(const std::string& name) {
    return finalStateValue(file("trfinal.txt"), name);
  }
};

struct Method {
  const char* algorithm;
  const char* name;
};
const Method methods[] = {{"5", "DOPRI5"}, {"6", "DOPRI8"}, {"1", "DEABM"}};

TEST_F(NonStiffMethods, OscillatorMatchesTheCosine) {
  const double exact = std::cos(20.0);  // omega 2, t = 10
  for (const Method& m : methods) {
    double error[2];
    int k = 0;
    for (const char* tol : {"1e-6", "1e-10"}) {
      const ProgramResult r = simulate("oscillator", m.algorithm, tol, "10", "100");
      ASSERT_EQ(r.exitCode, 0) << r.out;
      EXPECT_NE(r.out.find(std::string("using integration method ") + m.name),
                std::string::npos)
          << r.out;
      error[k++] = std::fabs(lastValue("x") - exact);
    }
    EXPECT_LT(error[1], 1e-6) << m.name;
    EXPECT_LT(error[1], error[0]) << m.name;
  }
}

TEST_F(NonStiffMethods, ArenstorfOrbitClosesWithinTenTimesScipy) {
  // Largest deviation of the end state from the start after one period, scipy
  // solve_ivp with rtol = atol = the tolerance: RK45, DOP853 and LSODA.
  struct Case {
    Method method;
    double scipy8, scipy10;
  } cases[] = {
      {{"5", "DOPRI5"}, 1.4753051782316617e-04, 3.271449762684564e-06},
      {{"6", "DOPRI8"}, 8.433697150694863e-05, 1.2838125627162578e-06},
      {{"1", "DEABM"}, 1.8606336926825734e-03, 4.052732562160863e-06},
  };
  const double start[4] = {0.994, 0.0, 0.0, -2.00158510637908252240537862224};
  const char* const states[4] = {"y1", "y2", "v1", "v2"};
  int evaluations10[2] = {0, 0};
  for (const Case& c : cases) {
    double deviation[2];
    int k = 0;
    for (const char* tol : {"1e-8", "1e-10"}) {
      const ProgramResult r = simulate("arenstorf", c.method.algorithm, tol, arenstorfPeriod, "100");
      ASSERT_EQ(r.exitCode, 0) << r.out;
      double d = 0.0;
      for (int i = 0; i < 4; ++i) d = std::max(d, std::fabs(finalState(states[i]) - start[i]));
      deviation[k++] = d;
      if (k == 2 && c.method.name[0] == 'D' && c.method.name[1] == 'O')
        evaluations10[c.method.name[5] == '5' ? 0 : 1] =
            reportedCount(r.out, "Number of F-evaluations");
    }
    EXPECT_LE(deviation[0], 10 * c.scipy8) << c.method.name;
    EXPECT_LE(deviation[1], 10 * c.scipy10) << c.method.name;
    EXPECT_LT(deviation[1], deviation[0]) << c.method.name;
  }
  EXPECT_GT(evaluations10[0], 0);
  EXPECT_LT(evaluations10[1], evaluations10[0]);  // DOPRI8 needs fewer than DOPRI5
}

TEST_F(NonStiffMethods, DefaultAlgorithmOfAnOdeModelIsDeabm) {
  ASSERT_EQ(run(programPath("tarvrun-oscillator") + " -i").exitCode, 0);
  const std::string text = readFile(file("trin.txt"));
  EXPECT_TRUE(std::regex_search(text, std::regex("\\n\\s*1\\s+# Algorithm "))) << text;
  const ProgramResult r = run(programPath("tarvrun-oscillator") + " -s");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("using integration method DEABM"), std::string::npos) << r.out;
}

TEST_F(NonStiffMethods, RobertsonWithDeabmWarnsOfStiffnessAndFinishes) {
  const ProgramResult r = simulate("robertson", "1", "1e-6", "1", "100");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find(fixedLine(51)), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Integration terminated successfully at T = 1"), std::string::npos)
      << r.out;
}

TEST_F(NonStiffMethods, ModelWithCrossingFunctionsIsRefused) {
  for (const Method& m : methods) {
    const ProgramResult r = simulate("bouncingball", m.algorithm, "1e-6", "1", "100");
    EXPECT_EQ(r.exitCode, 2) << m.name;
    EXPECT_NE(r.out.find(fixedLine(45)), std::string::npos) << r.out;
  }
}

TEST_F(NonStiffMethods, TooSmallToleranceIsRaisedAndTheRunGoesOn) {
  for (const Method& m : {methods[0], methods[1]}) {
    const ProgramResult r = simulate("oscillator", m.algorithm, "1e-15", "1", "10");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find(fixedLine(49)), std::string::npos) << r.out;
    EXPECT_NEAR(lastValue("x"), std::cos(2.0), 1e-9) << m.name;
  }
}

TEST_F(NonStiffMethods, CrowdedOutputPointsWarnOnce) {
  const ProgramResult r = simulate("oscillator", "5", "1e-4", "1", "10000");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  const std::string warning =
      "A too small choice of the output interval causes subroutine DOPRI5 to work";
  const std::size_t first = r.out.find(warning);
  EXPECT_NE(first, std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(warning, first + 1), std::string::npos) << r.out;
  EXPECT_NEAR(lastValue("x"), std::cos(2.0), 1e-4);
}

TEST_F(NonStiffMethods, ToleranceAboveOneGivesNoNaN) {
  for (const Method& m : methods) {
    const ProgramResult r = simulate("oscillator", m.algorithm, "2", "10", "100");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_TRUE(std::isfinite(lastValue("x"))) << m.name;
  }
}

}  // namespace

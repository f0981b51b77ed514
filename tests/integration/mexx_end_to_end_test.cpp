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
    return run("timeout 120 " + programPath("tarvrun-" + model) + " -s");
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

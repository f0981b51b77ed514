// test-model: tank
// A run that ends in a fatal model failure keeps its last accepted state: the tank drains
// through zero (q0 -0.2, no input), the model refuses a negative level (sqrt), and the
// last result row and "trfinal.txt" hold a time and a level that belong together on the
// analytic solution; a continuation from "trfinal.txt" starts.
#include <cmath>
#include <sstream>

#include "support/test_fixtures.h"

namespace {

std::string program() { return programPath("tarvrun-tank"); }

// The time at which the level is h on the tank's solution from h(0) = 1 with
// dh/dt = (q0 - k sqrt(h))/A, q0 = -0.2, k = 0.5, A = 2: with s = sqrt(h),
// t = 8 (1 - s) - 3.2 ln(0.7 / (0.2 + 0.5 s)) (the tank is empty at 3.9912 s).
double timeAtLevel(double h) {
  const double s = std::sqrt(h);
  return 8.0 * (1.0 - s) - 3.2 * std::log(0.7 / (0.2 + 0.5 * s));
}

class FatalFailureState : public WorkDirectory {};

TEST_F(FatalFailureState, LastRowAndFinalStateHoldTheLastAcceptedPoint) {
  struct Case {
    const char* name;
    const char* algorithm;
    const char* fixedStep;
    double timeTolerance;  // s, of the point against the solution
  };
  const Case cases[] = {
      {"LSODE1", "2", "0", 1e-3},
      {"LSODE2", "3", "0", 1e-3},
      {"LSODAR", "4", "0", 1e-3},
      {"RKFIX4", "14", "0.1", 1e-3},   // fails inside the step from 3.9 to 4.0
      // the step from 3.9 ends below zero, which the output point at 4.0 rejects; Euler's
      // own error at 3.9 is about 0.05 s
      {"EULER", "11", "0.1", 0.1},
      {"RKFIX2", "12", "0.1", 1e-3},
  };
  const ProgramResult generated = run(program() + " -i");
  ASSERT_EQ(generated.exitCode, 0) << generated.out;
  const std::string defaults = readFile(file("trin.txt"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(file("trin.txt"),
              setEntryValues(setInputValues(defaults, {{"StopTime", "10"},
                                                       {"Algorithm", c.algorithm},
                                                       {"MaxFixedStep", c.fixedStep},
                                                       {"Tolerance", "1e-6"},
                                                       {"lprec", "1"}}),
                             {{"q0", "-0.2"}}));
    const ProgramResult failed = run(program() + " -s");
    EXPECT_EQ(failed.exitCode, 2) << failed.out;
    EXPECT_NE(failed.out.find("sqrt"), std::string::npos) << failed.out;

    // The last row: time and level (the first column after the time).
    std::istringstream last(python(loadResultPython("trres.mat") +
                                   "print(repr(float(t[-1])), repr(float(sig['h'][-1])))\n"));
    double t = NAN, h = NAN;
    last >> t >> h;
    EXPECT_GE(h, 0.0) << "last row t = " << t;
    if (!(h >= 0.0)) continue;
    EXPECT_NEAR(t, timeAtLevel(h), c.timeTolerance) << "h = " << h;

    // The final state is that row, and a continuation from it starts.
    const std::string final = readFile(file("trfinal.txt"));
    const std::string start = setInputValues(final, {{"StopTime", "5"}});
    writeFile(file("continued.txt"), start);
    std::ostringstream expected;
    expected.precision(10);
    expected << "Integration started at T = " << t << " ";
    const ProgramResult continued = run(program() + " -s continued.txt continued.mat");
    EXPECT_NE(continued.out.find(expected.str()), std::string::npos) << continued.out;
  }
}

}  // namespace

// Step sizes through the simulator programs: the end report's smallest and largest step,
// step settings no method can use (refused by the settings checks with a message naming
// them), and a solution that stops being finite, which ends the run as a failure.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <string>

#include "support/simulation_runs.h"

namespace {

struct StepRun {
  int exitCode;
  std::string out;
};

StepRun simulateWith(const std::string& model, const std::map<std::string, std::string>& settings,
                 const std::map<std::string, std::string>& startValues = {}) {
  TemporaryDirectory d;
  const std::string program = programPath("tarvrun-" + model);
  EXPECT_EQ(runProgram(program, {"-i"}, d).exitCode, 0);
  setInputFileValues(d.file("trin.txt"), settings);
  // start values: the second number of the initialValue row whose comment is the name
  std::string text = readFile(d.file("trin.txt"));
  for (const auto& [name, value] : startValues) {
    const std::regex row("(\\n\\s*-?\\d+\\s+)\\S+([^\\n]*#\\s*" + name + "\\s*\\n)");
    std::smatch m;
    if (!std::regex_search(text, m, row)) {
      ADD_FAILURE() << name;
      continue;
    }
    text = m.prefix().str() + m[1].str() + value + m[2].str() + m.suffix().str();
  }
  writeFile(d.file("trin.txt"), text);
  const ProgramResult r = runCommand(hangTimeout() + program + " -s", d);
  return {r.exitCode, r.out};
}

// The number after label's colon in a run's report (NaN when label is missing).
double reportedValue(const std::string& report, const std::string& label) {
  const std::size_t p = report.find(label);
  if (p == std::string::npos) return NAN;
  return std::strtod(report.c_str() + report.find(':', p) + 1, nullptr);
}

TEST(StepSettings, LargestStepOfARunOfEqualSteps) {
  // hmax 0.01 makes (nearly) every step the same: the largest step is that step, not the
  // 0 it starts at (with two intervals of 0.5 every step is 0.01)
  struct Case {
    const char* algorithm;
    const char* nInterval;
  } cases[] = {{"2", "2"}, {"3", "2"}, {"4", "2"}, {"4", "1"}, {"9", "2"}};
  for (const Case& c : cases) {
    const StepRun r = simulateWith("oscillator", {{"StopTime", "1"},
                                              {"Algorithm", c.algorithm},
                                              {"nInterval", c.nInterval},
                                              {"hmax", "0.01"}});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const double smallest = reportedValue(r.out, "Minimum integration stepsize");
    const double largest = reportedValue(r.out, "Maximum integration stepsize");
    EXPECT_GT(smallest, 0.0) << c.algorithm << "\n" << r.out;
    EXPECT_GE(largest, smallest) << c.algorithm << "\n" << r.out;
    EXPECT_LE(largest, 0.01) << c.algorithm << "\n" << r.out;
    if (c.nInterval[0] == '2') {
      EXPECT_EQ(largest, 0.01) << c.algorithm << "\n" << r.out;
    }
  }
}

TEST(StepSettings, StepsNoMethodCanTakeAreRefused) {
  // subnormal first and largest steps (1/h overflows), a largest step lost in the stop
  // time, and a first step below the spacing of doubles at the start time
  struct Case {
    const char* model;
    const char* algorithm;
    const char* setting;
    const char* value;
    const char* startTime;
  } cases[] = {
      {"oscillator", "8", "h0", "1e-310", "0"},     {"oscillator", "8", "h0", "4.9e-324", "0"},
      {"oscillator", "8", "hmax", "4.9e-324", "0"}, {"oscillator", "8", "hmax", "1e-323", "0"},
      {"robertson", "8", "h0", "1e-310", "0"},      {"vanderpol", "3", "h0", "1e-310", "0"},
      {"oscillator", "2", "hmax", "1e-20", "0"},    {"oscillator", "8", "h0", "1e-14", "1000"},
  };
  for (const Case& c : cases) {
    const StepRun r = simulateWith(c.model, {{"StartTime", c.startTime},
                                         {"StopTime", "1001"},
                                         {"Algorithm", c.algorithm},
                                         {c.setting, c.value}});
    const std::string what = std::string(c.model) + " " + c.setting + " " + c.value;
    EXPECT_EQ(r.exitCode, 2) << what << "\n" << r.out;
    EXPECT_NE(r.out.find("is too small:"), std::string::npos) << what << "\n" << r.out;
    EXPECT_EQ(r.out.find("Integration started"), std::string::npos) << what << "\n" << r.out;
  }
  // the smallest normal step is usable where the subnormal one is not
  const StepRun normal = simulateWith("oscillator", {{"StopTime", "1"}, {"Algorithm", "8"},
                                                 {"h0", "1e-300"}});
  EXPECT_EQ(normal.exitCode, 0) << normal.out;
}

TEST(StepSettings, DasslTakesStepsBelowItsFloorForFailedSteps) {
  // 4e-14 |T| (1.26e-6 at a year) bounds only the steps DASSL cuts after failures: a first
  // step of 1e-7 and a largest step of 1e-6 at T = 3.15e7 are taken, and the oscillator
  // ends on x = cos(2 s), v = -2 sin(2 s) (omega 2, s the time since the start). Steps of
  // 1e-6 are about 270 spacings of doubles at that time: each sum T + H rounds by up to
  // half a spacing, so the solution's time drifts from the clock by about 2e-3 of the span.
  const double start = 3.15e7;
  struct Case {
    const char* setting;
    const char* value;
    double span;       // s
    double tolerance;  // of x and v/2 against the analytic solution
  } cases[] = {{"h0", "1e-7", 1.0, 1e-6}, {"hmax", "1e-6", 0.01, 1e-4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    TemporaryDirectory d;
    char stop[32];
    snprintf(stop, sizeof stop, "%.17g", start + c.span);
    std::string report;
    const int rc = simulateRun(d, "oscillator",
                               {{"StartTime", "3.15e7"},
                                {"StopTime", stop},
                                {"Algorithm", "8"},
                                {"Tolerance", "1e-9"},
                                {c.setting, c.value}},
                               &report);
    ASSERT_EQ(rc, 0) << report;
    const double span = std::strtod(stop, nullptr) - start;
    EXPECT_NEAR(finalStateValue(d.file("trfinal.txt"), "x"), std::cos(2.0 * span), c.tolerance);
    EXPECT_NEAR(finalStateValue(d.file("trfinal.txt"), "v") / 2.0, -std::sin(2.0 * span),
                c.tolerance);
  }
}

TEST(StepSettings, NonFiniteFixedStepIsReportedUnderItsName) {
  const StepRun r = simulateWith("oscillator", {{"StopTime", "1"}, {"MaxFixedStep", "nan"}});
  EXPECT_EQ(r.exitCode, 2) << r.out;
  EXPECT_NE(r.out.find("Parameter MaxFixedStep (= nan) must be a finite number.\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("hMax"), std::string::npos) << r.out;
}

TEST(StepSettings, SolutionThatIsNoLongerFiniteFailsTheRun) {
  // x(0) = 1e300 with omega 1000: the explicit steps overflow within the first interval
  for (const char* algorithm : {"11", "12", "13", "14"}) {
    const StepRun r = simulateWith("oscillator", {{"StopTime", "1"}, {"Algorithm", algorithm}},
                               {{"omega", "1000"}, {"x", "1e300"}});
    EXPECT_EQ(r.exitCode, 2) << algorithm << "\n" << r.out;
    EXPECT_NE(r.out.find("The solution is not finite. Integration is terminated.\n"),
              std::string::npos)
        << algorithm << "\n" << r.out;
    EXPECT_EQ(r.out.find("terminated successfully"), std::string::npos) << r.out;
  }
}

}  // namespace

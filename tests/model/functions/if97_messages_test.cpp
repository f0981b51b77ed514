// The IF97 functions' range checks, guarded operations and range ends, through the
// probe: each failing call prints the condition, the model's error report with its
// message and the stack of functions, and the answer "error".
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/model/functions/probe_runner.h"

namespace {

const std::string basic = "Modelica.Media.Water.IF97_Utilities.BaseIF97.Basic.";

struct FailureCase {
  std::vector<std::string> call;
  std::string condition;
  std::string message;
  std::string function;  // last component of the frame name
};

std::string lowPressure(const std::string& function) {
  return "IF97 medium function " + function +
         " called with too low pressure\np = 611.657 Pa <= 611.657 Pa (triple point pressure)";
}

TEST(IF97Messages, RangeChecks) {
  const FailureCase cases[] = {
      {{"g1", "611.657", "300"}, "p > 611.657", lowPressure("g1"), "g1"},
      {{"g1", "100000001", "300"}, "p <= 100000000.0",
       "IF97 medium function g1: the input pressure (= 1e+08 Pa) is higher than 100 Mpa", "g1"},
      {{"g1", "101325", "273.14"}, "T >= 273.15",
       "IF97 medium function g1: the temperature (= 273.14 K)  is lower than 273.15 K!", "g1"},
      // Pressure and temperature both out of range: only the pressure is reported.
      {{"g1", "1e9", "200"}, "p <= 100000000.0",
       "IF97 medium function g1: the input pressure (= 1e+09 Pa) is higher than 100 Mpa", "g1"},
      {{"g2", "611.657", "500"}, "p > 611.657", lowPressure("g2"), "g2"},
      {{"g2", "100000001", "500"}, "p <= 100000000.0",
       "IF97 medium function g2: the input pressure (= 1e+08 Pa) is higher than 100 Mpa", "g2"},
      {{"g2", "1000", "273.14"}, "T >= 273.15",
       "IF97 medium function g2: the temperature (= 273.14 K) is lower than 273.15 K!", "g2"},
      {{"g2", "1000", "1073.16"}, "T <= 1073.15",
       "IF97 medium function g2: the input temperature (= 1073.16 K) is higher than the limit "
       "of 1073.15 K",
       "g2"},
      {{"g5", "611.657", "1500"}, "p > 611.657", lowPressure("g5"), "g5"},
      {{"g5", "10000001", "1500"}, "p <= 10000000.0",
       "IF97 medium function g5: input pressure (= 1e+07 Pa) is higher than 10 Mpa in region 5",
       "g5"},
      {{"g5", "1e6", "2273.16"}, "T <= 2273.15",
       "IF97 medium function g5: input temperature (= 2273.16 K) is higher than limit of "
       "2273.15K in region 5",
       "g5"},
      {{"psat", "273.15"}, "T >= 273.16",
       "IF97 medium function psat: input temperature (= 273.15 K).\nlower than the triple point "
       "temperature 273.16 K",
       "psat"},
      {{"tsat", "611.657"}, "p > 611.657", lowPressure("tsat"), "tsat"},
      {{"tph1", "611.657", "100000"}, "p > 611.657", lowPressure("tph1"), "tph1"},
  };
  for (const FailureCase& c : cases) {
    const ProgramResult result = runProbe(c.call);
    EXPECT_EQ(result.exitCode, 1) << c.call[0];
    EXPECT_EQ(result.out, failedAnswer(c.condition, c.message, {basic + c.function})) << c.call[0];
  }
}

TEST(IF97Messages, GuardedOperations) {
  const FailureCase cases[] = {
      // tau - 1.222 is exactly 0 at T = 1386/1.222 K.
      {{"g1", "101325", "1134.2062193126023"}, "", divisionByZero("1", "o[4]", "(1) / (0)"),
       "g1"},
      {{"g5", "1e6", "0"}, "", divisionByZero("1000.0", "T", "(1000) / (0)"), "g5"},
      {{"f3", "500", "0"}, "", divisionByZero("647.096", "T", "(647.096) / (0)"), "f3"},
      {{"f3", "0", "650"}, "",
       "\nModel error - Modelica.Math.log (f.delta) = Modelica.Math.log (0)\n", "f3"},
      // h at b times h*: the shifted enthalpy is exactly 0 in a row with J = 0.
      {{"T3a_ph", "1e8", "1414500"}, "", powerError("eta-0.615", "J[i]", "(0) ** (0)"),
       "T3a_ph"},
      {{"T3b_ph", "1e8", "2016000"}, "", powerError("eta-0.72", "J[i]", "(0) ** (0)"),
       "T3b_ph"},
      {{"v3a_ph", "1e8", "1526700"}, "", powerError("eta-0.727", "J[i]", "(0) ** (0)"),
       "v3a_ph"},
      {{"v3b_ph", "1e8", "2016000"}, "", powerError("eta-0.72", "J[i]", "(0) ** (0)"),
       "v3b_ph"},
      // p = -24 MPa makes pi + 0.24 exactly 0 in the first row, I = -12.
      {{"T3a_ph", "-24e6", "1e6"}, "", powerError("0.24+pi", "I[i]", "(0) ** (-12)"),
       "T3a_ph"},
  };
  for (const FailureCase& c : cases) {
    const ProgramResult result = runProbe(c.call);
    EXPECT_EQ(result.exitCode, 1) << c.call[0] << " " << c.call[2 % c.call.size()];
    EXPECT_EQ(result.out, failedAnswer(c.condition, c.message, {basic + c.function}))
        << c.call[0];
  }
}

// The bounds themselves are accepted; g5 has no lower temperature bound.
TEST(IF97Messages, BoundsAreAccepted) {
  const std::vector<ProbeFields> answers =
      probeBatch({"g1 100000000 300", "g1 101325 273.15", "g2 100000000 300", "g2 1000 273.15",
                  "g2 1000 1073.15", "g5 10000000 1500", "g5 1e6 -100", "g5 1e6 2273.15",
                  "tph1 611.658 -1e7", "tph1 100e6 1e8", "dptofT 200"});
  ASSERT_EQ(answers.size(), 11u);
  for (const ProbeFields& answer : answers) {
    for (const auto& [name, value] : answer) EXPECT_TRUE(std::isfinite(value)) << name;
  }
  EXPECT_EQ(answers[6].at("T"), -100.0);
  EXPECT_EQ(answers[6].at("tau"), -10.0);
}

// f3 moves the exact critical point off delta = 1 and evaluates a negative density as
// its magnitude, keeping the sign only in d.
TEST(IF97Messages, RegionThreeDensity) {
  const std::vector<ProbeFields> answers =
      probeBatch({"f3 322 647.096", "f3 500 650", "f3 -500 650"});
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0].at("delta"), 0.999999999999999);
  EXPECT_EQ(answers[2].at("d"), -500.0);
  for (const auto& [name, value] : answers[1]) {
    if (name != "d") {
      EXPECT_EQ(answers[2].at(name), value) << name;
    }
  }
}

// Above the critical point the saturation line is evaluated at it; psat's lower bound
// is the triple point.
TEST(IF97Messages, SaturationLineEnds) {
  const std::vector<ProbeFields> answers =
      probeBatch({"psat 273.16", "psat 700", "psat 647.096", "dptofT 700", "dptofT 647.096",
                  "tsat 30e6", "tsat 22064000"});
  ASSERT_EQ(answers.size(), 7u);
  EXPECT_NEAR(answers[0].at("value"), 611.657, 0.0005);  // six digits
  EXPECT_EQ(answers[1].at("value"), answers[2].at("value"));
  EXPECT_NEAR(answers[2].at("value"), 22064000.0, 1.0);
  EXPECT_EQ(answers[3].at("value"), answers[4].at("value"));
  EXPECT_EQ(answers[5].at("value"), answers[6].at("value"));
  EXPECT_NEAR(answers[6].at("value"), 647.096, 1e-4);
}

// dptofT is the analytic derivative of psat: a central difference agrees.
TEST(IF97Messages, SaturationSlopeIsTheDerivative) {
  for (const double T : {280.0, 373.15, 500.0, 640.0}) {
    const double step = 1e-3;
    char calls[3][64];
    std::snprintf(calls[0], sizeof calls[0], "psat %.17g", T + step);
    std::snprintf(calls[1], sizeof calls[1], "psat %.17g", T - step);
    std::snprintf(calls[2], sizeof calls[2], "dptofT %.17g", T);
    const std::vector<ProbeFields> answers = probeBatch({calls[0], calls[1], calls[2]});
    ASSERT_EQ(answers.size(), 3u);
    const double difference = (answers[0].at("value") - answers[1].at("value")) / (2 * step);
    EXPECT_NEAR(answers[2].at("value"), difference, 1e-7 * difference) << T;
  }
}

}  // namespace

// spliceFunction and checkBoundary through the probe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/model/functions/probe_runner.h"

namespace {

// The arguments are pos, neg, x and deltax. With deltax = 1 the w named below equals x, so the
// calls probe the middle, both cut-offs, a point far outside and a symmetric pair.
TEST(SpliceFunction, WeightsAndEnds) {
  const std::vector<ProbeFields> answers =
      probeBatch({"spliceFunction 2 1 0 1", "spliceFunction 2 1 0.999999999 1",
                  "spliceFunction 2 1 -0.999999999 1", "spliceFunction 2 1 5 1",
                  "spliceFunction 2 1 0.3 1", "spliceFunction 2 1 -0.3 1"});
  ASSERT_EQ(answers.size(), 6u);
  // Halfway between pos = 2 and neg = 1 lies (2 + 1) / 2 = 1.5, which a double holds exactly, so
  // no tolerance is needed.
  EXPECT_EQ(answers[0].at("value"), 1.5);  // w = 0: the mean
  EXPECT_EQ(answers[1].at("value"), 2.0);  // exactly pos from w = 0.999999999 on
  EXPECT_EQ(answers[2].at("value"), 1.0);  // exactly neg up to w = -0.999999999
  // x = 5 is five widths out; the result stays at pos and is not extrapolated.
  EXPECT_EQ(answers[3].at("value"), 2.0);
  // The weight is odd about w = 0: the two sides sum to pos + neg.
  EXPECT_NEAR(answers[4].at("value") + answers[5].at("value"), 3.0, 1e-15);
  // The sum above would also hold with pos and neg exchanged. This check fixes the direction: a
  // positive x leans towards pos.
  EXPECT_GT(answers[4].at("value"), 1.5);
}

TEST(SpliceFunction, ZeroWidthIsADivisionByZero) {
  const ProgramResult result = runProbe({"spliceFunction", "2", "1", "0", "0"});
  EXPECT_EQ(result.exitCode, 1);
  // Comparing the whole output pins down that the report goes to standard output and that no value
  // follows it.
  EXPECT_EQ(result.out,
            "The following error was detected at time: 0\n"
            "\nModel error - division by zero: (x) / (deltax) = (0) / (0)\n\n"
            "The stack of functions is:\nBuildings.Utilities.Math.Functions.spliceFunction\n"
            "error\n\n");
}

TEST(CheckBoundary, PassingSettingsAnswerNothing) {
  // The lists cover a single fraction, an empty list, which passes although it has nothing that
  // sums to 1, and 0.25 + 0.75 = 1 written without braces.
  for (const char* fractions : {"{1}", "{}", "0.25,0.75"}) {
    const ProgramResult result =
        runProbe({"checkBoundary", "Water", "a,b", "0", "1", fractions, "boundary"});
    EXPECT_EQ(result.exitCode, 0) << fractions << result.out;
    // A passing check returns no value, so the answer is just an empty line.
    EXPECT_EQ(result.out, "\n") << fractions;
  }
}

TEST(CheckBoundary, Failures) {
  const std::string report = "The following error was detected at time: 0\n";
  const std::string stack = "The stack of functions is:\nModelica.Fluid.Utilities.checkBoundary\n"
                            "error\n\n";
  struct Case {
    // The function name comes first, followed by its arguments in the order mediumName,
    // substanceNames, singleState, define_p, X_boundary, modelName.
    std::vector<std::string> call;
    std::string out;
  };
  // Each call breaks one rule. The first has fractions summing to 0.9, the second has singleState
  // = 1 with define_p = 0 and a valid fraction of 1. The third uses 1.5 and -0.5, which still sum
  // to 1, so the negative value alone must cause the failure. In the last two the failed condition
  // is printed ahead of the report; the sum failure has no such line.
  const Case cases[] = {
      {{"checkBoundary", "Water", "a,b", "0", "1", "0.5,0.4", "bou"},
       report +
           "The boundary mass fractions in medium \"Water\" in model \"bou\"\n"
           "do not sum up to 1. Instead, sum(X_boundary) = 0.9:\n"
           "   X_boundary[1] = 0.5 \"a\"\n   X_boundary[2] = 0.4 \"b\"\n\n" +
           stack},
      {{"checkBoundary", "Water", "a", "1", "0", "1", "bou"},
       " not singleState or singleState and define_p\n" + report +
           "\nWrong value of parameter define_p (= false) in model \"bou\":\n"
           "The selected medium \"Water\" has Medium.singleState=true.\n"
           "Therefore, an boundary density cannot be defined and\ndefine_p = true is "
           "required.\n\n" +
           stack},
      {{"checkBoundary", "Water", "a,b", "0", "1", "1.5,-0.5", "bou"},
       "X_boundary[i] >= 0.0\n" + report +
           "\nWrong boundary mass fractions in medium \"Water\" in model \"bou\":\n"
           "The boundary value X_boundary(2) = -0.5\nis negative. It must be positive.\n\n" +
           stack},
  };
  for (const Case& c : cases) {
    const ProgramResult result = runProbe(c.call);
    EXPECT_EQ(result.exitCode, 1);
    // The full text is compared, so a second report or a changed line break fails the test too.
    EXPECT_EQ(result.out, c.out);
  }
}

}  // namespace

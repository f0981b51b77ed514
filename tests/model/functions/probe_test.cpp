// The probe itself: listing, batches, exit codes, bad input, and the restored trace.
#include <gtest/gtest.h>

#include <string>

#include "tests/model/functions/probe_runner.h"

namespace {

// Matching is by substring, so the order of the listing and any further lines do not matter. The
// trailing newline in the expected strings ties the closing parenthesis to the end of a line.
TEST(If97Probe, ListsFunctionsWithArguments) {
  const ProgramResult result = runProbe({"--list"});
  EXPECT_EQ(result.exitCode, 0);
  for (const char* line : {"g1(p, T)\n", "f3(d, T)\n", "tsat(p)\n", "tph2(p, h)\n",
                           "h3ab_p(p)\n", "spliceFunction(pos, neg, x, deltax)\n",
                           "waterBaseProp_ph(p, h, phase, region)\n", "Regions.hl_p(p)\n",
                           "T_ph_der(p, h, aux, p_der, h_der)\n",
                           "checkBoundary(mediumName, substanceNames, singleState, define_p, "
                           "X_boundary, modelName)\n"}) {
    EXPECT_NE(result.out.find(line), std::string::npos) << line;
  }
}

TEST(If97Probe, BatchAnswersEveryLineInTurn) {
  // The input has three lines but two answers are expected: the blank line in the middle yields no
  // parsed answer and does not end the batch.
  const ProgramResult ok = runProbe({"-"}, "psat 300\n\ntsat 1e5\n");
  EXPECT_EQ(ok.exitCode, 0);
  EXPECT_EQ(parseAnswers(ok.out).size(), 2u);
  // A failing call does not stop the batch; the next report shows only its own frame.
  const ProgramResult failed = runProbe({"-"}, "g1 611.657 300\ntsat 611.657\npsat 300\n");
  // One failing call is enough for exit code 1, even though the last call, psat 300, succeeds.
  EXPECT_EQ(failed.exitCode, 1);
  // The text runs from the tsat report into the psat answer. A g1 frame left on the stack would
  // come between these lines and break the match, and the closing "value = " shows that the third
  // call ran.
  const std::string tsatReport =
      "The stack of functions is:\nModelica.Media.Water.IF97_Utilities.BaseIF97.Basic.tsat\n"
      "error\n\nvalue = ";
  EXPECT_NE(failed.out.find(tsatReport), std::string::npos) << failed.out;
}

TEST(If97Probe, BadInputFailsWithAMessage) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  };
  // Argument numbers in the messages count from 1 after the function name, so "x" in the first
  // checkBoundary case is argument 3. The T_ph_der record has sixteen entries, 1 to 15 and x, so
  // it is rejected for the last entry and not for its length.
  const Case cases[] = {
      {{}, 2, "usage: if97probe"},
      {{"h9"}, 1, "unknown function \"h9\""},
      {{"g1", "1e5"}, 1, "g1 takes 2 arguments (p, T), got 1"},
      {{"g1", "1e5", "300K"}, 1, "argument 2 of g1 is not valid: \"300K\""},
      {{"checkBoundary", "W", "a", "x", "1", "1", "m"}, 1, "argument 3 of checkBoundary"},
      {{"checkBoundary", "W", "a", "0", "1", "1,y", "m"}, 1, "argument 5 of checkBoundary"},
      // A record argument needs one number per field.
      {{"Helmholtz_pT", "{1,2,3}"}, 1, "argument 1 of Helmholtz_pT is not valid"},
      {{"T_ph_der", "0", "0", "{1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,x}", "0", "1"}, 1,
       "argument 3 of T_ph_der is not valid"},
  };
  for (const Case& c : cases) {
    const ProgramResult result = runProbe(c.args);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

}  // namespace

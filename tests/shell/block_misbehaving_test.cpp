// test-model: misbehaving
// A model that answers or defines wrongly: the set-up prints the one numbered message of
// the fault, verbatim, and fails; the simulator program ends with exit code 2. A refused
// block-settings call or an alias to an unknown name only warns: the set-up goes on.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "block_test_support.h"
#include "shell/block_listing.h"
#include "support/test_fixtures.h"

extern int Misbehaviour;

using namespace blocktest;

namespace {

struct Case {
  int code;
  std::vector<long> ints;
  std::vector<std::string> texts;
  std::vector<double> reals = {};
};

// Each case of the model, with the values its message carries.
const Case cases[] = {
    {1001, {5}, {"trblock"}},
    {1002, {2}, {"trblock"}},
    {1008, {-1}, {"trblock"}},
    {1003, {3, -1}, {"trblock"}},   // SIG(3) and SIG(5) negative: the first is reported
    {1004, {5, -4}, {"trblock"}},
    {1007, {2, 2, 1}, {"trblock"}},
    {1038, {7}, {"DOUBLE", "k"}},
    {1039, {2, 0}, {"DOUBLE", "k"}},
    {1040, {1}, {"DOUBLE", "k2"}},
    {1041, {1, 0, 0}, {"INTEGER", "k"}},
    {1042, {0, 1}, {}},
    {1043, {1, 3}, {}},
    {1045, {7}, {"X", "x"}},
    {1046, {2, 0}, {"X", "x"}},
    {1047, {1}, {"Y", "y"}},         // the output y declared twice
    {1048, {0}, {"x"}},
    {1051, {1, 2}, {"X"}},
    {1052, {1, 2}, {"X"}},
};

// The refused block-settings calls of the model, with the values their warnings carry.
const Case warnings[] = {
    {1015, {9, 8}, {}},   {1016, {2}, {}, {-5.0}}, {1017, {}, {}},     {1018, {3, 2}, {}},
    {1019, {2}, {}},      {1021, {7, 4}, {}},      {1022, {1, 0}, {}}, {1023, {2, -1}, {}},
    {1024, {3, 2}, {}},   {1025, {4, 0}, {}},      {1026, {5, 1}, {}}, {1031, {3}, {}},
    {1032, {2}, {}},      {1033, {-1}, {}},        {1034, {0}, {}},    {1035, {5}, {}},
};

const char warningHead[] = "\n... Warning message from ?????\n";

// Runs the simulator program on a case in dir: its exit code and everything it printed.
std::pair<int, std::string> runMisbehaving(const TemporaryDirectory& dir, int which,
                                           const char* action) {
  const ProgramResult run =
      runCommand("rm -f trin.txt && TARVRUN_MISBEHAVIOUR=" + std::to_string(which) + " " +
                     programPath("tarvrun-misbehaving") + " " + action,
                 dir);
  return {run.exitCode, run.out};
}

int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(MisbehavingModel, EachFaultPrintsItsNumberedMessageAndFailsTheSetUp) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    freshState();
    Misbehaviour = c.code;
    SetupResult setup = runSetup();
    EXPECT_EQ(setup.ierr, 1);
    const std::string expected =
        "\n... Error message from ?????\n" + blockText(c.code, c.ints, c.texts) + "\n";
    EXPECT_EQ(capturedMessages(), expected);
    releaseSetup(setup);
  }
  Misbehaviour = 0;
}

TEST(MisbehavingModel, RefusedSettingPrintsItsWarningAndTheSetUpGoesOn) {
  for (const Case& c : warnings) {
    SCOPED_TRACE(c.code);
    freshState();
    Misbehaviour = c.code;
    SetupResult setup = runSetup();
    EXPECT_EQ(setup.ierr, 0);
    EXPECT_EQ(capturedMessages(), warningHead + blockText(c.code, c.ints, c.texts, c.reals) + "\n");
    EXPECT_EQ(initialVariableCount(), 6);
    releaseSetup(setup);
  }
  Misbehaviour = 0;
}

// An alias whose reference name is unknown is kept unresolved with a warning.
TEST(MisbehavingModel, AliasToAnUnknownNameWarnsAndTheSetUpGoesOn) {
  freshState();
  Misbehaviour = 5;
  SetupResult setup = runSetup();
  EXPECT_EQ(setup.ierr, 0);
  EXPECT_EQ(capturedMessages(), std::string(warningHead) +
                            "Reference name \"nothere\" for alias \"lost\" is unknown.\n\n");
  int category = 9, index = 9, sign = 9;
  lookupSignalByName("lost", &category, &index, &sign);
  EXPECT_EQ(category, -1);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(sign, 9);
  releaseSetup(setup);
  Misbehaviour = 0;
}

// Model type 3 passes the checks and is listed as unknown; indicator elements without an
// indicator signal leave no indicator.
TEST(MisbehavingModel, AcceptedAnswers) {
  freshState();
  Misbehaviour = 6;
  SetupResult setup = runSetup();
  ASSERT_EQ(setup.ierr, 0) << capturedMessages();
  EXPECT_EQ(setup.INFO[0], 3);
  EXPECT_EQ(setup.DIM[3], 0);
  int category = 9, index = 9, sign = 9;
  lookupSignalByName("Z(1)", &category, &index, &sign);
  EXPECT_EQ(category, -1);
  int a = 0, b = 0, status = 0;
  listBlockDescription(&a, &b, &status);
  EXPECT_NE(capturedMessages().find("\n   Model type              : ? ? ? ? ?\n"), std::string::npos)
      << capturedMessages();
  EXPECT_NE(capturedMessages().find("\n   Indicator          Z    : 0\n"), std::string::npos);
  releaseSetup(setup);
  Misbehaviour = 0;
}

TEST(MisbehavingModel, WellBehavedCaseSetsUp) {
  freshState();
  Misbehaviour = 0;
  SetupResult setup = runSetup();
  EXPECT_EQ(setup.ierr, 0) << capturedMessages();
  EXPECT_EQ(capturedMessages(), "");
  EXPECT_EQ(initialVariableCount(), 6);
  releaseSetup(setup);
}

// Faults outside the numbered block messages. A model error ends the set-up without a
// message of its own (the model reports it); the layouts that do not fit the work area or
// the dimensions are refused (the dispatchers copy the views into vectors of the declared
// dimensions); an indicator count beyond any storage fails the signal table.
TEST(MisbehavingModel, OtherFaultsFailTheSetUp) {
  const struct {
    int misbehaviour;
    const char* message;
    bool whole;   // message is the whole output, and IERR is 1
  } faults[] = {
      {1, "", true},
      {3,
       "\n... Error message from ?????\n"
       "The block layout of the model (nx = 2, ny = 1, nw = 0, nz = 0)\n"
       "does not fit into its double work area of 2 elements.\n\n",
       true},
      {7,
       "\n... Error message from ?????\n"
       "The block layout of the model (nx = 3, ny = 1, nw = 0, nz = 0)\n"
       "exceeds its dimensions (DIM(1) = 2, DIM(3) = 1, DIM(5) = 0, DIM(4) = 0).\n\n",
       true},
      {4, "Not enough storage in order to store all the signal names\n", false},
  };
  for (const auto& f : faults) {
    SCOPED_TRACE(f.misbehaviour);
    freshState();
    Misbehaviour = f.misbehaviour;
    SetupResult setup = runSetup();
    if (f.whole) {
      EXPECT_EQ(setup.ierr, 1);
      EXPECT_EQ(capturedMessages(), f.message);
    } else {
      EXPECT_NE(setup.ierr, 0);
      EXPECT_NE(capturedMessages().find(f.message), std::string::npos) << capturedMessages();
    }
    releaseSetup(setup);
  }
  Misbehaviour = 0;
}

TEST(MisbehavingModel, ProgramExitsWithCodeTwo) {
  TemporaryDirectory dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const auto [exitCode, output] = runMisbehaving(dir, c.code, "-s");
    EXPECT_EQ(exitCode, 2);
    EXPECT_EQ(count(output, blockText(c.code, c.ints, c.texts)), 1) << output;
  }
}

// A definition beyond what the model announced, through the program and in the system's
// own words: an output defined once more than announced (the same name again, and a new
// name where the outputs' elements still have room, so that only the count of outputs
// refuses it), and a state with more elements than announced. The run stops before any
// simulation.
TEST(MisbehavingModel, ProgramRefusesADefinitionBeyondTheAnnouncedOnes) {
  TemporaryDirectory dir;
  const struct {
    int code;
    const char* message;
  } refusals[] = {
      {1047,
       "\n... Error message from tarvrun-misbehaving\n"
       "Error in TRblock utility subroutine BLO3Sx/BLO3Tx:\n"
       "Definition of Y-signal y is rejected, since all\n"
       "required 1 signals are already defined.\n"
       "You have to modify your blockB subroutine correspondingly.\n"},
      {8,
       "\n... Error message from tarvrun-misbehaving\n"
       "Error in TRblock utility subroutine BLO3Sx/BLO3Tx:\n"
       "Definition of Y-signal y2 is rejected, since all\n"
       "required 1 signals are already defined.\n"
       "You have to modify your blockB subroutine correspondingly.\n"},
      {1048,
       "\n... Error message from tarvrun-misbehaving\n"
       "Error in TRblock utility subroutine BLO3Sx:\n"
       "Definition of signal \"x\" is rejected since for this signal\n"
       "category already 0 elements defined, which is the maximum.\n"
       "You have to modify your blockB subroutine correspondingly.\n"},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.code);
    const auto [exitCode, output] = runMisbehaving(dir, r.code, "-s");
    EXPECT_EQ(exitCode, 2);
    EXPECT_EQ(count(output, r.message), 1) << output;
    EXPECT_FALSE(dir.exists("trres.mat"));
  }
}

// The warnings through the program: printed once, and the input file is written.
TEST(MisbehavingModel, ProgramWarnsAndWritesTheInputFile) {
  TemporaryDirectory dir;
  for (const Case& c : warnings) {
    SCOPED_TRACE(c.code);
    const auto [exitCode, output] = runMisbehaving(dir, c.code, "-i");
    EXPECT_EQ(exitCode, 0) << output;
    EXPECT_EQ(count(output, blockText(c.code, c.ints, c.texts, c.reals)), 1) << output;
    EXPECT_TRUE(dir.exists("trin.txt"));
  }
  const auto [exitCode, output] = runMisbehaving(dir, 5, "-i");
  EXPECT_EQ(exitCode, 0) << output;
  EXPECT_EQ(count(output, "Reference name \"nothere\" for alias \"lost\" is unknown.\n"), 1)
      << output;
}

}  // namespace

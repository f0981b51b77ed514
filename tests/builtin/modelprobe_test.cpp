// modelprobe from outside: the start call, the block openings it shows per call, named
// values, parameter changes and its usage errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "builtin/draw_profile_fixture.h"
#include "support/test_fixtures.h"

namespace {

// The lines of call n (1-based): the openings it showed and its "call n" line.
std::vector<std::string> callLines(const std::string& text, int n) {
  std::vector<std::string> out;
  int call = 1;
  for (const std::string& l : textLines(text)) {
    if (call == n) out.push_back(l);
    if (l.rfind("call ", 0) == 0) ++call;
  }
  return out;
}

// The start call opens the draw-off tables of the shipped profile from the working
// directory.
class ModelProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    writeShippedDrawProfile(dir);
  }
  ProgramResult probe(const std::vector<std::string>& args) {
    return runProgram(programPath("modelprobe"), args, dir);
  }
  TemporaryDirectory dir;
};

TEST_F(ModelProbe, StartCallSucceeds) {
  const ProgramResult r = probe({});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "... \"StorageTankDrawProfile.txt\" loading (tables for interpolation)\n"
            "call 1 level 0: IERR = 0\n");
}

TEST_F(ModelProbe, StartPassShowsEveryOpeningWithOne) {
  const ProgramResult r = probe({"--observe"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The openings and the call's line (the table module's loading line left out).
  std::vector<std::string> all;
  for (const std::string& l : textLines(r.out))
    if (l.rfind("link ", 0) == 0 || l.rfind("call ", 0) == 0) all.push_back(l);
  ASSERT_GT(all.size(), 58u);
  // The first pass: 58 openings, all holding; the further event iteration follows.
  EXPECT_EQ(all[0], "link 1: always = 1");
  EXPECT_EQ(all[1], "link 1: initialization = 1");
  EXPECT_EQ(all[57], "link 246: always = 1");
  for (int i = 0; i < 58; ++i) EXPECT_EQ(all[i].substr(all[i].size() - 4), " = 1") << all[i];
  EXPECT_EQ(all[58], "link 1: always = 1");
  EXPECT_EQ(all[59], "link 1: initialization = 0");
  EXPECT_EQ(all.back(), "call 1 level 0: IERR = 0");
}

TEST_F(ModelProbe, KnownStartClosesTheInitialEquations) {
  const ProgramResult r = probe({"--known-start", "--observe"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  int initialEquations = 0;
  for (const std::string& l : textLines(r.out)) {
    if (l.find("initial equations") == std::string::npos) continue;
    ++initialEquations;
    EXPECT_EQ(l.substr(l.size() - 4), " = 0") << l;
  }
  EXPECT_EQ(initialEquations, 2 * 24);   // two passes of 24 openings
  EXPECT_NE(r.out.find("link 1: initialization = 1"), std::string::npos);
}

TEST_F(ModelProbe, LevelBlocksFollowTheRequest) {
  struct Case {
    const char* level;
    const char* level3;
  } cases[] = {{"1", "link 246: level 3 = 0"}, {"2", "link 246: level 3 = 0"},
               {"3", "link 246: level 3 = 1"}, {"4", "link 246: level 3 = 1"}};
  for (const Case& c : cases) {
    const ProgramResult r = probe({"--call", c.level, "--observe"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> second = callLines(r.out, 2);
    std::vector<std::string> levels;
    for (const std::string& l : second)
      if (l.find(": level ") != std::string::npos || l.find("bound") != std::string::npos)
        levels.push_back(l);
    const std::vector<std::string> expected = {
        "link 21: bound parameters = 0", "link 58: level 1 = 1",
        std::string("link 58: level 2 = ") + (c.level[0] == '1' ? "0" : "1"), c.level3};
    EXPECT_EQ(levels, expected) << c.level;
    EXPECT_EQ(second.back(), std::string("call 2 level ") + c.level + ": IERR = 0");
  }
}

TEST_F(ModelProbe, ValuesStartsFillAndParameterChanges) {
  char vol[64];
  std::snprintf(vol, sizeof vol, "%.17g", 230313.82555502);
  // Started from known values, so that the initial equations keep the state's start value.
  const ProgramResult r = probe({"tan.flueWall[3].opa.lay[1].T[1]=300.5", "--fill", "7",
                                 "--known-start",
                                 "--then", "onOffController.pre_y_start=1", "--observe",
                                 "tan.flueWall[3].opa.lay[1].T[1]", "tan.vol[1].dynBal.medium.h",
                                 "tan.flueWall[3].opa._T_a_start[1]", "onOffController.pre_y_start",
                                 "SavedInitialValues[20]", "ChainTemporaries[3002]"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> second = callLines(r.out, 2);
  EXPECT_NE(std::find(second.begin(), second.end(), "link 21: bound parameters = 1"), second.end());
  // tan.flueWall[3].opa._T_a_start[1] keeps the fill (only the initial equations, which a
  // known start skips, write it);
  // ChainTemporaries[3002] is the convection branch of jacket 20's outer surface (warmer
  // than the air).
  EXPECT_NE(r.out.find("call 2 level 5: IERR = 0\n"
                       "tan.flueWall[3].opa.lay[1].T[1] = 300.5\n"
                       "tan.vol[1].dynBal.medium.h = " + std::string(vol) + "\n"
                       "tan.flueWall[3].opa._T_a_start[1] = 7\n"
                       "onOffController.pre_y_start = 1\n"
                       "SavedInitialValues[20] = 0\n"
                       "ChainTemporaries[3002] = 1\n"),
            std::string::npos)
      << r.out;
}

TEST_F(ModelProbe, AllListsEveryVariableAndSlot) {
  const ProgramResult r = probe({"--all"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> all = textLines(r.out);
  EXPECT_EQ(all.back(), "SavedInitialValues[10020] = 0");
  EXPECT_NE(r.out.find("\nonOffController.y = 0\n"), std::string::npos);
  // Slot 0 keeps |tan.vol[1].m_flow_nominal| of the bound-parameter block; slot 1 the R
  // field of layer 1's property record; slot 400 is free.
  EXPECT_NE(r.out.find("\nChainTemporaries[0] = 0.001\n"), std::string::npos);
  EXPECT_NE(r.out.find("\nChainTemporaries[1] = 461.52"), std::string::npos);
  EXPECT_NE(r.out.find("\nChainTemporaries[400] = 0\n"), std::string::npos);
}

TEST_F(ModelProbe, UsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},
      {"nosuch.variable"},
      {"nosuch=1"},
      {"--call", "9"},
      {"--call"},
      {"--then", "tan.flueWall[1].opa.lay[1].T[1]=1"},   // a state, not a parameter
      {"--then", "onOffController.pre_y_start=x"},
      {"--fill", "x"},
      {"--flags", "-1"},
      {"ChainTemporaries[1000000]"},
      {"SavedInitialValues[-1]"},
      {"Z[1e9]"},
      {"Z[1.5]"},
  };
  for (const auto& args : cases) {
    const ProgramResult r = probe(args);
    EXPECT_EQ(r.exitCode, 2) << args[0];
    EXPECT_EQ(r.out, "") << args[0];
    EXPECT_NE(r.err.find("modelprobe: "), std::string::npos) << args[0];
  }
}

}  // namespace

// The water heater's results with and without the kept results of its evaluation (the
// water properties of a state asked for again, the surroundings' fourth power): a window
// of the day with a burner cycle and five draw-offs (25000 s to 28000 s, LSODAR, hmax
// 10 s, double precision, state derivatives) run in one process both ways gives the
// same result and final-state files, byte for byte.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "model/builtin/water_state_memo.h"
#include "support/in_process_runs.h"

namespace {

TEST(KeptResults, WindowOfTheDayHasTheSameBitsWithAndWithout) {
  InProcessWaterHeater heater;
  setInputFileValues("trin.txt", {{"StartTime", "25000"},
                                  {"StopTime", "28000"},
                                  {"hmax", "10"},
                                  {"lprec", "1"},
                                  {"lxd", "1"}});
  std::string result[2], finalState[2];
  for (bool kept : {false, true}) {
    KeptResultsInUse = kept;
    EXPECT_EQ(heater.simulate(), 0) << kept;
    result[kept] = readFile("trres.mat");
    finalState[kept] = readFile("trfinal.txt");
  }
  KeptResultsInUse = true;
  const std::string out = heater.output();
  // Both runs switch the burner on and off.
  const std::regex events("Number of state    events     : ([0-9]+)\n");
  int runs = 0;
  for (std::sregex_iterator m(out.begin(), out.end(), events), end; m != end; ++m, ++runs)
    EXPECT_GE(std::stoi((*m)[1]), 2) << out;
  EXPECT_EQ(runs, 2) << out;
  EXPECT_GT(result[0].size(), 100000u);
  EXPECT_TRUE(result[0] == result[1]) << "the result files differ";
  EXPECT_TRUE(finalState[0] == finalState[1]) << "the final-state files differ";
}

}  // namespace

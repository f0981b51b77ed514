// The row that closes a result file: a run that writes trfinal.txt adds one row at the time
// and with the state of trfinal.txt, which "Number of result points" leaves out. At the stop
// time it repeats the last output row; after a model failure it holds the last accepted
// point, which DEABM keeps at its last output point (the row repeats) and LSODAR at the last
// accepted step past it (a row of a new time). The tank with a negative inflow q0 drains
// below 0 in under 2 s, where the model's square root of the level fails.
#include <regex>
#include <string>

#include "support/test_fixtures.h"

namespace {

class ClosingRow : public WorkDirectory {
 protected:
  void SetUp() override {
    const ProgramResult generated = run(programPath("tarvrun-tank") + " -i");
    ASSERT_EQ(generated.exitCode, 0) << generated.out;
  }
};

TEST_F(ClosingRow, HoldsTheFinalStateAndIsNotCountedAsAResultPoint) {
  const struct Case {
    const char* algorithm;
    const char* q0;
    int exitCode;
    const char* repeats;   // the closing row repeats the row before it
  } cases[] = {
      {"1", "1", 0, "True"},    // DEABM to the stop time
      {"4", "1", 0, "True"},    // LSODAR to the stop time
      {"1", "-1", 2, "True"},   // DEABM, model failure: its last output point
      {"4", "-1", 2, "False"},  // LSODAR, model failure: its last accepted step
  };
  const std::string defaults = readFile(file("trin.txt"));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("Algorithm ") + c.algorithm + ", q0 " + c.q0);
    writeFile(file("trin.txt"),
              setEntryValues(setInputValues(defaults, {{"StopTime", "10"},
                                                       {"nInterval", "100"},
                                                       {"Algorithm", c.algorithm},
                                                       {"lprec", "1"}}),
                             {{"q0", c.q0}}));
    fs::remove(file("trfinal.txt"));
    const ProgramResult sim = run(programPath("tarvrun-tank") + " -s");
    ASSERT_EQ(sim.exitCode, c.exitCode) << sim.out;
    if (c.exitCode != 0) {
      EXPECT_NE(sim.out.find("Model error - sqrt (h)"), std::string::npos) << sim.out;
    }
    std::smatch points;
    ASSERT_TRUE(std::regex_search(sim.out, points,
                                  std::regex("Number of result points +: ([0-9]+)\n")))
        << sim.out;
    const std::string checked = python(
        loadResultPython("trres.mat") +
        "import re\n"
        "final = open('trfinal.txt').read()\n"
        "start = float(re.search(r'\\n *(\\S+) +# StartTime ', final).group(1))\n"
        "h = float(re.search(r'\\n *-2 +(\\S+) .*# h\\n', final).group(1))\n"
        "print(len(t), bool((d2[-1] == d2[-2]).all()),\n"
        "      abs(t[-1] - start) <= 1e-14 * max(1, start), abs(sig['h'][-1] - h) <= 1e-14)\n");
    EXPECT_EQ(checked, std::to_string(std::stoi(points[1]) + 1) + " " + c.repeats +
                           " True True\n");
  }
}

}  // namespace

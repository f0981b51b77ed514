// test-model: kick
// The kick model from the command line: a Dirac impulse at the time event t = 1 moves v
// from 1 to 3, positive or symmetric. The result file holds two rows at t = 1 (before and
// after the impulse) and x follows the analytic x = t, then 1 + 3 (t - 1). A positive
// impulse toward a smaller v would need a negative strength and leaves v as it was.
#include <regex>

#include "support/test_fixtures.h"

namespace {

class Kick : public WorkDirectory {
 protected:
  // Writes trin.txt of the program with -i and LSODAR (Algorithm 4) to t = 2 at the
  // tolerance 1e-10 in 20 intervals; the parameters given get their value column.
  void prepare(const std::string& program, const std::map<std::string, std::string>& parameters) {
    const ProgramResult generated = run(programPath(program) + " -i");
    ASSERT_EQ(generated.exitCode, 0) << generated.out;
    setInputFileValues(file("trin.txt"), {{"Algorithm", "4"},
                                          {"Tolerance", "1e-10"},
                                          {"StopTime", "2"},
                                          {"nInterval", "20"}});
    std::string text = readFile(file("trin.txt"));
    for (const auto& [name, value] : parameters) {
      const std::regex line("( -1 +)\\S+( +0 +0 +1 +0 +# " + name + ")");
      ASSERT_TRUE(std::regex_search(text, line)) << name;
      text = std::regex_replace(text, line, "$01" + value + "$2");
    }
    writeFile(file("trin.txt"), text);
  }
};

// A positive impulse is an impact: it pushes v up to its target and never pulls it down
// (its strength vTarget - v would be negative), where a symmetric one goes both ways. An
// event that changes nothing leaves one row, no copy of the row before it.
TEST_F(Kick, ImpulseMovesTheVelocityAtTheEvent) {
  struct Case {
    const char* symmetric;
    const char* vTarget;
    double vAfter;
    int rowsAtTheEvent;
  };
  for (const Case& c : {Case{"0", "3", 3.0, 2}, Case{"1", "3", 3.0, 2}, Case{"0", "0.5", 1.0, 1},
                        Case{"1", "0.5", 0.5, 2}}) {
    SCOPED_TRACE(testing::Message() << c.symmetric << " " << c.vTarget);
    prepare("tarvrun-kick", {{"symmetric", c.symmetric}, {"vTarget", c.vTarget}});
    const ProgramResult sim = run(programPath("tarvrun-kick") + " -s");
    ASSERT_EQ(sim.exitCode, 0) << sim.out;
    // The rows at t = 1 and the largest deviation from the analytic x and v elsewhere.
    const std::string out = python(
        loadResultPython("trres.mat") +
        "x, v = sig['x'], sig['v']\n"
        "at = [i for i in range(len(t)) if abs(t[i] - 1) < 1e-12]\n"
        "print(len(at), '%.12f %.12f' % (v[at[0]], v[at[-1]]))\n"
        "vAfter = " + std::to_string(c.vAfter) + "\n"
        "ex = np.where(t < 1 - 1e-12, t, 1 + vAfter * (t - 1))\n"
        "ev = np.where(t < 1 - 1e-12, 1.0, vAfter)\n"
        "ev[at[0]] = 1.0\n"
        "print('%.3e %.3e %.12f %.12f' % (np.max(abs(x - ex)), np.max(abs(v - ev)),\n"
        "      t[-1], x[-1]))\n");
    std::istringstream lines(out);
    int rows = 0;
    double vBefore = 0, vAfter = 0, xError = 1, vError = 1, tEnd = 0, xEnd = 0;
    lines >> rows >> vBefore >> vAfter >> xError >> vError >> tEnd >> xEnd;
    EXPECT_EQ(rows, c.rowsAtTheEvent) << out;
    EXPECT_NEAR(vBefore, 1.0, 1e-9) << out;
    EXPECT_NEAR(vAfter, c.vAfter, 1e-9) << out;
    EXPECT_LT(xError, 1e-6) << out;   // the rows are stored as floats
    EXPECT_LT(vError, 1e-9) << out;
    EXPECT_DOUBLE_EQ(tEnd, 2.0);
    EXPECT_NEAR(xEnd, 1.0 + c.vAfter, 1e-8) << out;
  }
}

// Two coupled positive impulses (the twokick model) whose four sweeps over single impulses
// all moved the states: the remaining strengths, from one solve of the coupled system,
// move them only where they are positive. Worked by hand from x = (0, 0) and targets
// (1, 1): a = b = -0.5 sweeps to (1, 0.90625) and the remaining strengths (0.0625, 0.125)
// reach (1, 1); a = -2, b = -1 sweeps to (1, -7) and its remaining (-16, -8) are ignored.
TEST_F(Kick, CoupledImpulsesApplyOnlyPositiveRemainingStrengths) {
  struct Case {
    const char* a;
    const char* b;
    double x1, x2;
  };
  for (const Case& c : {Case{"-0.5", "-0.5", 1, 1}, Case{"-2", "-1", 1, -7}}) {
    SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
    prepare("tarvrun-twokick", {{"a", c.a}, {"b", c.b}});
    const ProgramResult sim = run(programPath("tarvrun-twokick") + " -s");
    ASSERT_EQ(sim.exitCode, 0) << sim.out;
    const std::string out = python(loadResultPython("trres.mat") +
                                   "x1, x2 = sig['x1'], sig['x2']\n"
                                   "before = t < 1 - 1e-12\n"
                                   "print('%.3e %.12f %.12f' % (max(np.max(abs(x1[before])),\n"
                                   "      np.max(abs(x2[before]))), x1[-1], x2[-1]))\n");
    double beforeError = 1, x1 = 0, x2 = 0;
    std::istringstream(out) >> beforeError >> x1 >> x2;
    EXPECT_EQ(beforeError, 0.0) << out;
    EXPECT_NEAR(x1, c.x1, 1e-6) << out;
    EXPECT_NEAR(x2, c.x2, 1e-6) << out;
  }
}

// An entering edge at t = 1: a constant size is integrated in one pass of two steps and
// moves v by the size; a size that blows up over the virtual interval stops the step
// doubling after its pass with 64 steps.
TEST_F(Kick, EdgeIntegrationConvergesOrStopsAfterSixtyFourSteps) {
  struct Case {
    const char* growth;
    const char* steps;
  };
  for (const Case& c : {Case{"0", "Handled dirac impulses by 2 steps"},
                        Case{"1", "Handled dirac impulses by 64 steps"}}) {
    SCOPED_TRACE(c.growth);
    std::map<std::string, std::string> parameters{{"debug", "1"}};
    if (c.growth[0] == '1') parameters["growth"] = "1";
    prepare("tarvrun-edgekick", parameters);
    const ProgramResult sim = run(programPath("tarvrun-edgekick") + " -s");
    ASSERT_EQ(sim.exitCode, 0) << sim.out;
    EXPECT_NE(sim.out.find(c.steps), std::string::npos) << sim.out;
    EXPECT_EQ(sim.out.find("Handled dirac impulses by 128 steps"), std::string::npos);
    const std::string out = python(loadResultPython("trres.mat") +
                                   "v = sig['v']\n"
                                   "print('%.12f %.12f' % (v[0], v[-1]))\n");
    double first = 0, last = 0;
    std::istringstream(out) >> first >> last;
    EXPECT_EQ(first, 1.0) << out;
    if (c.growth[0] == '0') {
      EXPECT_NEAR(last, 3.0, 1e-9) << out;
    } else {
      EXPECT_GT(last, 3.0) << out;
    }
  }
}

}  // namespace

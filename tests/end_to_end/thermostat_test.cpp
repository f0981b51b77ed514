// The thermostat model from the command line: two relations with hysteresis and a
// discrete variable through the model's event iteration. The heater switches where the
// analytic solution says, each switch an event with two rows at one time; event logging
// shows the relation changes and the start call's iteration; a model that never becomes
// consistent fails its start call after the event-iteration limit.
#include <cmath>
#include <regex>

#include "end_to_end/run_support.h"

namespace {

using namespace endtoend;

enum MethodSettingRow { rowDebug = 13, rowPdebug = 14, rowEviter = 22 };
constexpr int rowTolerance = 5;
constexpr int rowChatter = 6;   // of initialValue

// Switching times of the heater from T = 15 with the default parameters: T = 40 - 25
// exp(-t/10) while it heats, T = 10 + 11 exp(-(t - t0)/10) while it cools; off at 21, on
// at 19: off at 10 ln(25/19), then on after 10 ln(11/9), off after 10 ln(27/19) (from 19
// towards 40), and so on.
const double switchTimes[] = {2.7443684570176,  4.75107541163911, 5.75190999720894,
                              7.75861695183045, 8.75945153740028, 10.7661584920218};

class Thermostat : public WorkDirectory {
 protected:
  void prepare(const std::map<std::string, std::map<int, std::string>>& edits, bool chatter) {
    const RunResult generated = run(program("thermostat") + " -i");
    ASSERT_EQ(generated.exitCode, 0) << generated.output;
    std::string text = readFile(file("trin.txt"));
    text = setRows(text, "experiment", {{rowStopTime, "11"}, {rowTolerance, "1e-10"},
                                        {rowAlgorithm, "4"}});
    for (const auto& [matrix, rows] : edits) text = setRows(text, matrix, rows);
    if (chatter) {
      // The value column of chatter's initialValue row.
      text = std::regex_replace(text, std::regex("( -1 +)0( +0 +0 +1 +0 +# chatter)"), "$011$2");
    }
    std::ofstream(file("trin.txt"), std::ios::binary) << text;
  }
  static size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
    return n;
  }
};

TEST_F(Thermostat, HeaterSwitchesAtTheAnalyticTimes) {
  prepare({}, false);
  const RunResult sim = run(program("thermostat") + " -s");
  ASSERT_EQ(sim.exitCode, 0) << sim.output;
  // Every time where on changes between two rows of equal time, and T there.
  const std::string out = python(loadResultPython("trres.mat") +
                                 "on = sig['on']\n"
                                 "for i in range(1, len(t)):\n"
                                 "    if on[i] != on[i - 1]:\n"
                                 "        print('%.12f %.12f %d %.6f' %\n"
                                 "              (t[i - 1], t[i], on[i], sig['T'][i]))\n");
  std::istringstream lines(out);
  double before, after, T;
  int on;
  int k = 0;
  while (lines >> before >> after >> on >> T) {
    ASSERT_LT(k, 6) << out;
    SCOPED_TRACE(k);
    EXPECT_EQ(before, after);
    EXPECT_NEAR(after, switchTimes[k], 1e-6);
    EXPECT_EQ(on, k % 2 == 0 ? 0 : 1);   // heating first: off, on, off, ...
    EXPECT_NEAR(T, k % 2 == 0 ? 21.0 : 19.0, 1e-5);
    ++k;
  }
  EXPECT_EQ(k, 6) << out;
}

TEST_F(Thermostat, EventLoggingShowsRelationChangesAndTheStartIteration) {
  prepare({{"method", {{rowDebug, "1"}, {rowPdebug, "5"}}}}, false);
  const RunResult sim = run(program("thermostat") + " -s");
  ASSERT_EQ(sim.exitCode, 0) << sim.output;
  const std::regex off("Expression T < Tset\\+0\\.5\\*b became false "
                       "\\( T-\\(Tset\\+0\\.5\\*b\\) = [-0-9.e+]+ \\)\n");
  const auto offs = std::distance(std::sregex_iterator(sim.output.begin(), sim.output.end(), off),
                                  std::sregex_iterator());
  EXPECT_EQ(offs, 3) << sim.output;   // the three switches off
  const size_t started = sim.output.find("Integration started");
  ASSERT_NE(started, std::string::npos);
  const std::string startCall = sim.output.substr(0, started);
  EXPECT_NE(startCall.find("Iterating to find consistent restart conditions.\n"),
            std::string::npos)
      << startCall;
  EXPECT_NE(startCall.find("      during event at Time :  0\n"), std::string::npos) << startCall;
}

TEST_F(Thermostat, NeverConsistentStartFails) {
  prepare({}, true);
  RunResult sim = run(program("thermostat") + " -s");
  EXPECT_EQ(sim.exitCode, 2) << sim.output;
  EXPECT_NE(sim.output.find("\nOn the final iteration for restart conditions we get:\n"),
            std::string::npos)
      << sim.output;
  EXPECT_NE(sim.output.find("\nERROR: Finding consistent restart conditions failed at time:  0\n"),
            std::string::npos)
      << sim.output;
  // With event logging and eviter 5: five iterations announced, then the failure.
  prepare({{"method", {{rowDebug, "1"}, {rowPdebug, "5"}, {rowEviter, "5"}}}}, true);
  sim = run(program("thermostat") + " -s");
  EXPECT_EQ(sim.exitCode, 2) << sim.output;
  EXPECT_EQ(count(sim.output, "Iterating to find consistent restart conditions.\n"), 5u)
      << sim.output;
  EXPECT_EQ(count(sim.output, "On the final iteration"), 0u);
  EXPECT_NE(sim.output.find("ERROR: Finding consistent restart conditions failed at time:  0\n"),
            std::string::npos);
}

}  // namespace

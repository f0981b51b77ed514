// The thermostat model from the command line: two relations with hysteresis and a
// discrete variable through the model's event iteration. The heater switches where the
// analytic solution says, each switch an event with two rows at one time; event logging
// shows the relation changes and the start call's iteration; a model that never becomes
// consistent fails its start call after the event-iteration limit.
#include <cmath>
#include <regex>

#include "support/test_fixtures.h"

namespace {

std::string program() { return programPath("tarvrun-thermostat"); }

// Switching times of the heater from T = 15 with the default parameters: T = 40 - 25
// exp(-t/10) while it heats, T = 10 + 11 exp(-(t - t0)/10) while it cools; off at 21, on
// at 19: off at 10 ln(25/19), then on after 10 ln(11/9), off after 10 ln(27/19) (from 19
// towards 40), and so on.
const double switchTimes[] = {2.7443684570176,  4.75107541163911, 5.75190999720894,
                              7.75861695183045, 8.75945153740028, 10.7661584920218};

class Thermostat : public WorkDirectory {
 protected:
  // Writes trin.txt with -i: LSODAR (Algorithm 4) to 11 s at the tolerance 1e-10, the
  // further settings, and chatter 1 when asked.
  void prepare(const std::map<std::string, std::string>& settings, bool chatter) {
    const ProgramResult generated = run(program() + " -i");
    ASSERT_EQ(generated.exitCode, 0) << generated.out;
    std::string text = readFile(file("trin.txt"));
    text = setInputValues(text, {{"StopTime", "11"}, {"Tolerance", "1e-10"}, {"Algorithm", "4"}});
    if (!settings.empty()) text = setInputValues(text, settings);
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
  const ProgramResult sim = run(program() + " -s");
  ASSERT_EQ(sim.exitCode, 0) << sim.out;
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
  prepare({{"debug", "1"}, {"pdebug", "5"}}, false);
  const ProgramResult sim = run(program() + " -s");
  ASSERT_EQ(sim.exitCode, 0) << sim.out;
  const std::regex off("Expression T < Tset\\+0\\.5\\*b became false "
                       "\\( T-\\(Tset\\+0\\.5\\*b\\) = [-0-9.e+]+ \\)\n");
  const auto offs = std::distance(std::sregex_iterator(sim.out.begin(), sim.out.end(), off),
                                  std::sregex_iterator());
  EXPECT_EQ(offs, 3) << sim.out;   // the three switches off
  const size_t started = sim.out.find("Integration started");
  ASSERT_NE(started, std::string::npos);
  const std::string startCall = sim.out.substr(0, started);
  EXPECT_NE(startCall.find("Iterating to find consistent restart conditions.\n"),
            std::string::npos)
      << startCall;
  EXPECT_NE(startCall.find("      during event at Time :  0\n"), std::string::npos) << startCall;
}

// The steady-state trim, T free and der(T) fixed at 0, at the tolerances 1e-2, 1e-4 (the
// input file's) and 1e-8. With Tset 20 no equilibrium exists: heating, T would settle at
// Ta + P/k = 40, above the switch-off temperature 21; cooling, at Ta = 10, below the
// switch-on temperature 19. The solver's difference Jacobian there straddles the switch, a
// jump of P over a tiny step, so its row-scaled residual looks converged while der(T) is
// -1 K/s with the heater off, +2 K/s with it on: the trim fails with exit code 2 and never
// calls that point solved. The change of der(T) per unit of T is large on the side of the
// switch only; on the other it is k = 0.1 /s, and T would have to move by 10 to 20 K. With
// Tset 45 the heater stays on at T = 40, with Tset 5 it stays off at T = 10 (der(T) =
// P on - k (T - Ta) = 0).
TEST_F(Thermostat, SteadyStateTrimSolvesOnlyWhereAnEquilibriumExists) {
  const ProgramResult generated = run(program() + " -i");
  ASSERT_EQ(generated.exitCode, 0) << generated.out;
  std::string steady = readFile(file("trin.txt"));
  steady = std::regex_replace(steady, std::regex(" -1( +15 +0 +0 +2 +0 +# T\n)"), " 0$1");
  steady = std::regex_replace(steady, std::regex(" 0( +0 +0 +0 +3 +0 +# der\\(T\\)\n)"), " -1$1");
  struct Case {
    const char* Tset;
    double T;   // the equilibrium; NAN: none
  };
  for (const char* tolerance : {"1e-2", "1e-4", "1e-8"}) {
    for (const Case& c : {Case{"20", NAN}, Case{"45", 40.0}, Case{"5", 10.0}}) {
      SCOPED_TRACE(std::string("Tset ") + c.Tset + ", tolerance " + tolerance);
      writeFile(file("ss.txt"), setInputValues(setEntryValues(steady, {{"Tset", c.Tset}}),
                                               {{"Tolerance", tolerance}}));
      fs::remove(file("out.txt"));
      const ProgramResult trim = run(program() + " -t ss.txt out.txt");
      if (std::isnan(c.T)) {
        EXPECT_EQ(trim.exitCode, 2) << trim.out;
        EXPECT_EQ(trim.out.find("successfully solved"), std::string::npos) << trim.out;
        EXPECT_NE(trim.out.find("SOLUTION TO INITIAL VALUE PROBLEM NOT FOUND\n"), std::string::npos)
            << trim.out;
        char limit[32];
        std::snprintf(limit, sizeof limit, "%e", std::stod(tolerance));
        EXPECT_TRUE(std::regex_search(trim.out, std::regex(
            "\nLargest residue = [0-9.]+e\\+00 exceeds the tolerance of " +
            std::regex_replace(limit, std::regex("[.+]"), "\\$&") + "\\.\n")))
            << trim.out;
        continue;
      }
      ASSERT_EQ(trim.exitCode, 0) << trim.out;
      EXPECT_NE(trim.out.find("... initial value problem successfully solved with "), std::string::npos);
      const std::string result = readFile(file("out.txt"));
      std::smatch T, derivative;
      ASSERT_TRUE(std::regex_search(result, T, std::regex("\n *0 +(\\S+) [^\n]*# T\n")));
      ASSERT_TRUE(std::regex_search(result, derivative, std::regex("\n *-1 +(\\S+) [^\n]*# der\\(T\\)\n")));
      EXPECT_NEAR(std::stod(T[1]), c.T, 1e-3);
      EXPECT_LE(std::fabs(std::stod(derivative[1])), 1e-4);
    }
  }
}

TEST_F(Thermostat, NeverConsistentStartFails) {
  prepare({}, true);
  ProgramResult sim = run(program() + " -s");
  EXPECT_EQ(sim.exitCode, 2) << sim.out;
  EXPECT_NE(sim.out.find("\nOn the final iteration for restart conditions we get:\n"),
            std::string::npos)
      << sim.out;
  EXPECT_NE(sim.out.find("\nERROR: Finding consistent restart conditions failed at time:  0\n"),
            std::string::npos)
      << sim.out;
  // With event logging and eviter 5: five iterations announced, then the failure.
  prepare({{"debug", "1"}, {"pdebug", "5"}, {"eviter", "5"}}, true);
  sim = run(program() + " -s");
  EXPECT_EQ(sim.exitCode, 2) << sim.out;
  EXPECT_EQ(count(sim.out, "Iterating to find consistent restart conditions.\n"), 5u)
      << sim.out;
  EXPECT_EQ(count(sim.out, "On the final iteration"), 0u);
  EXPECT_NE(sim.out.find("ERROR: Finding consistent restart conditions failed at time:  0\n"),
            std::string::npos);
}

}  // namespace

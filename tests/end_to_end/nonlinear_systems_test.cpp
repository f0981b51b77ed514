// Nonlinear systems in whole runs: Kepler's equation solved at every evaluation of a
// simulation (the eccentric anomaly against scipy.optimize.brentq), and the initial
// equation of the homotopy model solved by global homotopy continuation with the trim
// action, its messages and exit codes.
#include <cmath>

#include "support/test_fixtures.h"

namespace {

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
  return n;
}

class NonlinearSystems : public WorkDirectory {
 protected:
  void prepare(const std::string& model, const std::map<std::string, std::string>& values) {
    const ProgramResult generated = run(programPath(model) + " -i");
    ASSERT_EQ(generated.exitCode, 0) << generated.out;
    writeFile(file("trin.txt"), setInputValues(readFile(file("trin.txt")), values));
  }
};

TEST_F(NonlinearSystems, KeplerEquationAlongTheOrbit) {
  prepare("tarvrun-kepler",
          {{"StopTime", "3"}, {"nInterval", "30"}, {"Tolerance", "1e-10"}, {"Algorithm", "4"}});
  const ProgramResult sim = run(programPath("tarvrun-kepler") + " -s");
  ASSERT_EQ(sim.exitCode, 0) << sim.out;
  // E at t = 0.5, 1, 2, 3 by scipy.optimize.brentq, and the residual in every row. The
  // result file stores single precision: compare within its rounding.
  const std::string out = python(loadResultPython("trres.mat") +
                                 "E = sig['E']; M = sig['M']\n"
                                 "ref = {0.5: 0.887862211570833, 1: 1.49870113351785,\n"
                                 "       2: 2.35424275822278, 3: 3.04715077470239}\n"
                                 "for tt, e in ref.items():\n"
                                 "    i = np.argmin(abs(t - tt))\n"
                                 "    print('%.3e' % abs(E[i] - e))\n"
                                 "print('%.3e' % max(abs(E - 0.5 * np.sin(E) - M)))\n");
  std::istringstream lines(out);
  double d;
  int k = 0;
  while (lines >> d) {
    EXPECT_LT(d, k < 4 ? 3e-7 : 1e-6) << out;
    ++k;
  }
  EXPECT_EQ(k, 5) << out;
}

TEST_F(NonlinearSystems, KeplerLogsItsSolves) {
  prepare("tarvrun-kepler", {{"StopTime", "0.1"}, {"Algorithm", "4"}, {"debug", "1"},
                             {"pdebug", "10"}});
  const ProgramResult sim = run(programPath("tarvrun-kepler") + " -s");
  ASSERT_EQ(sim.exitCode, 0) << sim.out;
  const std::string& log = sim.out;
  EXPECT_NE(log.find("Solving nonlinear system of equations number = 1"), std::string::npos);
  EXPECT_NE(log.find("  Solution: Infinity-norm of residue = "), std::string::npos);
}

TEST_F(NonlinearSystems, HomotopyTrim) {
  struct Case {
    const char* maxJump;
    int exitCode;
    size_t handOvers;     // "Trying to solve ... global homotopy-method."
    bool reductions;      // "Error: reducing step size for homotopy." lines
    bool simplifiedFails;
  } cases[] = {
      {"1e10", 0, 0, false, false},
      {"0.5", 0, 1, false, false},
      {"0.3", 0, 1, true, false},
      {"0.05", 2, 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxJump);
    prepare("tarvrun-homotopy", {});
    // The value column of maxJump's initialValue row.
    std::string text = readFile(file("trin.txt"));
    const size_t row = text.find("# maxJump", text.find("initialValue"));
    ASSERT_NE(row, std::string::npos);
    const size_t begin = text.rfind('\n', row) + 1;
    text.replace(begin, row - begin, std::string(" -1   ") + c.maxJump + "  0  0  1  0   ");
    writeFile(file("trin.txt"), text);
    fs::remove(file("trres.txt"));
    const ProgramResult trim = run(programPath("tarvrun-homotopy") + " -t");
    EXPECT_EQ(trim.exitCode, c.exitCode) << trim.out;
    const std::string& out = trim.out;   // the log's lines are echoed there
    EXPECT_EQ(count(out, "Trying to solve non-linear system using global homotopy-method."),
              c.handOvers);
    EXPECT_EQ(count(out, "Error: reducing step size for homotopy.") > 0, c.reductions);
    EXPECT_EQ(count(out, "Error: could not solve simplified initialization for homotopy method."),
              c.simplifiedFails ? 1u : 0u);
    if (c.exitCode == 0) {
      EXPECT_NE(readFile(file("trres.txt")).find("  0       4                  0  0  6  0   # z"),
                std::string::npos);
    }
  }
}

}  // namespace

// test-model: tank
// The trim (-t) and the linearisation (-l) of the tank from the command line: entries of
// the input file made free, fixed or desired pick the direct evaluation, the nonlinear
// solver or the optimiser; the results against the steady state h = ((q0 + qin)/k)^2 and
// the analytic derivatives A = -k/(2 A sqrt(h)), B = 1/A, C = 1, D = 0.
#include <regex>

#include "support/test_fixtures.h"

namespace {

std::string program() { return programPath("tarvrun-tank"); }

class TankTrim : public WorkDirectory {
 protected:
  // trin.txt from -i with the given entries of "initialValue" changed: name -> {kind or
  // weight (-1 fixed, 0 free, > 0 desired), value (empty: unchanged)}.
  void prepare(const std::map<std::string, std::pair<std::string, std::string>>& entries,
               const std::map<std::string, std::string>& settings = {}) {
    const ProgramResult generated = run(program() + " -i");
    ASSERT_EQ(generated.exitCode, 0) << generated.out;
    std::string text = readFile(file("trin.txt"));
    for (const auto& [name, change] : entries) {
      // An entry line: kind, value, then the rest up to "# name".
      const std::regex line("\\n( *)(-?\\d+) +(\\S+)( +[^\\n]*# " + std::regex_replace(name, std::regex("[()]"), "\\$&") + ")\\n");
      std::smatch m;
      ASSERT_TRUE(std::regex_search(text, m, line)) << name;
      const std::string value = change.second.empty() ? m[3].str() : change.second;
      text = m.prefix().str() + "\n" + m[1].str() + change.first + " " + value + m[4].str() + "\n" +
             m.suffix().str();
    }
    if (!settings.empty()) text = setInputValues(text, settings);
    writeFile(file("trin.txt"), text);
  }
  // The value column of an entry in a written input or result file.
  double entryValue(const std::string& fileName, const std::string& name) const {
    const std::string text = readFile(file(fileName));
    const std::regex line("\\n *(-?\\S+) +(\\S+) +[^\\n]*# " + std::regex_replace(name, std::regex("[()]"), "\\$&") + "\\n");
    std::smatch m;
    if (!std::regex_search(text, m, line)) return -1e300;
    return std::stod(m[2].str());
  }
  std::string entryKind(const std::string& fileName, const std::string& name) const {
    const std::string text = readFile(file(fileName));
    const std::regex line("\\n *(-?\\S+) +(\\S+) +[^\\n]*# " + std::regex_replace(name, std::regex("[()]"), "\\$&") + "\\n");
    std::smatch m;
    return std::regex_search(text, m, line) ? m[1].str() : "";
  }
};

TEST_F(TankTrim, DefaultEntriesEvaluateDirectlyWithoutMethodMessage) {
  prepare({});
  const ProgramResult r = run(program() + " -t");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out.find("solving initial value problem"), std::string::npos) << r.out;
  // The direct evaluation: der(h) = (1 - 0.5)/2 at h = 1, y = h.
  EXPECT_DOUBLE_EQ(entryValue("trres.txt", "der(h)"), 0.25);
  EXPECT_DOUBLE_EQ(entryValue("trres.txt", "y"), 1.0);
}

TEST_F(TankTrim, FixedDerivativeAndFreeLevelSolveTheSteadyState) {
  prepare({{"der(h)", {"-1", "0"}}, {"h", {"0", ""}}});
  const ProgramResult r = run(program() + " -t");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("... solving initial value problem with non-linear equation solver\n"
                       "    (1 non-linear equations, tolerance="),
            std::string::npos)
      << r.out;
  EXPECT_NEAR(entryValue("trres.txt", "h"), 4.0, 1e-8);   // (q0/k)^2
  EXPECT_NEAR(entryValue("trres.txt", "y"), 4.0, 1e-8);
}

TEST_F(TankTrim, TwoEquationsFindLevelAndInflow) {
  prepare({{"der(h)", {"-1", "0"}}, {"y", {"-1", "9"}}, {"h", {"0", ""}}, {"qin", {"0", ""}}});
  const ProgramResult r = run(program() + " -t");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("(2 non-linear equations"), std::string::npos) << r.out;
  EXPECT_NEAR(entryValue("trres.txt", "h"), 9.0, 1e-8);
  EXPECT_NEAR(entryValue("trres.txt", "qin"), 0.5, 1e-8);   // k*sqrt(9) - q0
}

TEST_F(TankTrim, MoreEquationsThanUnknownsIsNotWellDefined) {
  prepare({{"der(h)", {"-1", "0"}}, {"y", {"-1", "5"}}, {"h", {"0", ""}}});
  const ProgramResult r = run(program() + " -t");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.out.find("Initial value problem is not well-defined:\n   Number of free or desired\n"
                       "       states, parameters and inputs     = 1 (nTuner)\n"
                       "   Number of fixed state derivatives,\n"
                       "       outputs and auxiliary variables   = 2 (nResidue)\n"),
            std::string::npos)
      << r.out;
}

TEST_F(TankTrim, RangeViolationsMoveIntoRangeOrStop) {
  prepare({{"h", {"-1", "-0.00005"}}});
  ProgramResult r = run(program() + " -t");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("Moving into range."), std::string::npos) << r.out;
  prepare({{"h", {"-1", "-0.0002"}}});
  r = run(program() + " -t");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.out.find("Initial value h = -2.000000e-04 is not in the\n"
                       "defined range 0.000000e+00 ... 1.000000e+02"),
            std::string::npos)
      << r.out;
}

TEST_F(TankTrim, DesiredValueIgnoredAndDefaultWeightsWithOptionN) {
  prepare({{"der(h)", {"-1", "0"}}, {"h", {"0", ""}}, {"y", {"1", "3"}}});
  const ProgramResult r = run(program() + " -t -n");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("     1 desired values are ignored)."), std::string::npos) << r.out;
  // The fixed derivative becomes free with weight 0, the free state fixed.
  EXPECT_EQ(entryKind("trres.txt", "der(h)"), "0");
  EXPECT_EQ(entryKind("trres.txt", "h"), "-1");
  EXPECT_NEAR(entryValue("trres.txt", "h"), 4.0, 1e-8);
}

TEST_F(TankTrim, MoreUnknownsThanEquationsTakeTheOptimisationPath) {
  prepare({{"der(h)", {"-1", "0"}}, {"h", {"0", ""}}, {"qin", {"0", ""}}});
  const ProgramResult r = run(program() + " -t");
  EXPECT_NE(r.out.find("... solving initial value problem via optimization with\n"
                       "    2 tuners and 1 equality constraints"),
            std::string::npos)
      << r.out;
}

// h and qin free with weight 0, der(h) fixed at 0, y desired at 9: the steady state with
// h = 9 and qin = 0.5*sqrt(9) - 1 = 0.5. The forward differences of the optimiser put its
// minimum half a difference step (2.5e-5 in h) from the exact one.
TEST_F(TankTrim, OptimisationReachesTheDesiredSteadyState) {
  prepare({{"der(h)", {"-1", "0"}}, {"h", {"0", ""}}, {"qin", {"0", ""}}, {"y", {"1", "9"}}},
          {{"Tolerance", "1e-8"}});
  const ProgramResult r = run(program() + " -t");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("... solving initial value problem via optimization with\n"
                       "    2 tuners and 1 equality constraints (tolerance="),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("... initial value problem successfully solved\n    ("), std::string::npos);
  EXPECT_NEAR(entryValue("trres.txt", "h"), 9.0, 5e-5);
  EXPECT_NEAR(entryValue("trres.txt", "qin"), 0.5, 1e-5);

  prepare({{"der(h)", {"-1", "0"}}, {"h", {"0", ""}}, {"qin", {"0", ""}}, {"y", {"1", "9"}}},
          {{"debug", "1"}, {"pdebug", "10"}});
  const ProgramResult d = run(program() + " -t");
  ASSERT_EQ(d.exitCode, 0) << d.out;
  EXPECT_NE(d.out.find("\n... initial call of optimizer for initial value calculation\n"),
            std::string::npos);
  EXPECT_NE(d.out.find("\n... iteration 1 of initial value calculation\n"), std::string::npos);
  EXPECT_TRUE(std::regex_search(d.out, std::regex(
      "INITIAL VALUE PROBLEM SUCCESSFULLY SOLVED\n  Solution:\n[^]*"
      "  Number of iterations for optimization            = [1-9][0-9]*\n"
      "  Number of model evaluations                      = [1-9][0-9]*\n")))
      << d.out;
}

// der(h) fixed at 1 cannot be reached (sqrt(h) would be -2): the nonlinear solver fails,
// the optimiser takes over and ends without a solution, with its reason.
TEST_F(TankTrim, FailedNonlinearSolveFallsBackToTheOptimiser) {
  prepare({{"der(h)", {"-1", "1"}}, {"h", {"0", ""}}});
  const ProgramResult r = run(program() + " -t");
  EXPECT_NE(r.exitCode, 0);
  const size_t fallback = r.out.find("NON LINEAR SOLVER FAILED TRYING OPTIMIZATION ROUTINE\n");
  ASSERT_NE(fallback, std::string::npos) << r.out;
  const std::string tail = r.out.substr(fallback);
  EXPECT_NE(tail.find("SOLUTION TO INITIAL VALUE PROBLEM NOT FOUND\n"
                      "  Number of iterations for optimization            = "),
            std::string::npos)
      << tail;
  EXPECT_TRUE(std::regex_search(tail, std::regex(
      "  Positive directional derivative\n|exceeded maximum number of iterations|"
      "not well-defined|Division by zero in LDL update")))
      << tail;
  EXPECT_EQ(tail.find("SUCCESSFULLY SOLVED"), std::string::npos);
}

TEST_F(TankTrim, DebugOutputShowsTheTableAndTheEvaluations) {
  prepare({{"der(h)", {"-1", "0"}}, {"h", {"0", ""}}}, {{"debug", "1"}, {"pdebug", "10"}});
  ProgramResult r = run(program() + " -t");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("    tuners    values      |tuner-initial| | residues from  residue values\n"
                       "    ------"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\n... model evaluation 1 of initial value calculation:\n"), std::string::npos);
  EXPECT_NE(r.out.find("INITIAL VALUE PROBLEM SUCCESSFULLY SOLVED"), std::string::npos);
}

// The linear system as Python prints it: nx, the names, then ABCD row by row.
const char* loadLinear =
    "import scipy.io\n"
    "m = scipy.io.loadmat('trlin.mat')\n"
    "print(int(m['nx'][0][0]))\n"
    "print(' '.join(n.strip() for n in m['xuyName']))\n"
    "for row in m['ABCD']: print(' '.join('%.12g' % v for v in row))\n";

TEST_F(TankTrim, LinearisationMatchesTheAnalyticDerivatives) {
  prepare({});
  ProgramResult r = run(program() + " -l");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("... linearize\n    (relative precision = 1.00e-04, relative stepsize=1.00e-06)\n"),
            std::string::npos)
      << r.out;
  std::istringstream out(python(loadLinear));
  int nx = 0;
  std::string h, qin, y;
  double a, b, c, d;
  out >> nx >> h >> qin >> y >> a >> b >> c >> d;
  EXPECT_EQ(nx, 1);
  EXPECT_EQ(h + qin + y, "hqiny");
  EXPECT_NEAR(a, -0.125, 1.25e-7);   // -k/(2 A sqrt(1))
  EXPECT_NEAR(b, 0.5, 0.5e-6);
  EXPECT_NEAR(c, 1.0, 1e-6);
  EXPECT_NEAR(d, 0.0, 1e-12);
  // From the trimmed state h = 4: A = -k/(2 A 2).
  prepare({{"der(h)", {"-1", "0"}}, {"h", {"0", ""}}});
  r = run(program() + " -l");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  std::istringstream trimmed(python(loadLinear));
  trimmed >> nx >> h >> qin >> y >> a;
  EXPECT_NEAR(a, -0.0625, 0.0625e-6);
}

TEST_F(TankTrim, TextLinearSystemFile) {
  prepare({}, {{"lform", "0"}});
  const ProgramResult r = run(program() + " -l");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("... \"trlin.txt\" creating (result of linearization)"), std::string::npos);
  const std::string text = readFile(file("trlin.txt"));
  EXPECT_NE(text.find("AlinearSystem"), std::string::npos) << text;
  EXPECT_NE(text.find("1.0"), std::string::npos) << text;
  for (const char* comment : {"#  Number of states", "#  Names of states, inputs and outputs",
                              "#  Linear system matrix [A B;C D]"})
    EXPECT_NE(text.find(comment), std::string::npos) << comment;
}

}  // namespace

// The built-in water heater from the command line, as the main job runs it: the initial
// values (-t), a simulated day (-s, LSODAR, hmax 10 s, the shipped draw profile) checked
// row by row by whole_model_checks.py (the balances the model's equations state, physical
// ranges, the controller's switching, IAPWS-IF97 water properties through python3-iapws,
// the energy diagnostic's figures), the linearisation (-l) and the writers of the
// auxiliaries. An optimised build simulates the whole day; an unoptimised or sanitizer
// build a window from shortly before the first draw-off to after the burner's first cycle.
#include <cmath>
#include <regex>
#include <sstream>

#include "support/output_checks.h"
#include "support/test_fixtures.h"
#include "support/water_heater_directory.h"

namespace {

// The window holds the morning's first draw-offs, the burner's first cycle (on at about
// 25600 s, off at about 27300 s) and the rows after it. Output intervals: a row every
// 216 s over the day, every 37 s in the window.
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
constexpr const char* startTime = "0";
constexpr const char* stopTime = "86400";
constexpr const char* outputIntervals = "400";
#else
constexpr const char* startTime = "25100";
constexpr const char* stopTime = "28800";
constexpr const char* outputIntervals = "100";
#endif

std::string script(const std::string& name) {
  return std::string(TARVRUN_SOURCE_DIR) + "/tests/end_to_end/" + name;
}

using WaterHeater = WaterHeaterDirectory;

TEST_F(WaterHeater, InitialValuesWithoutGlobalHomotopy) {
  const ProgramResult trim = run(program() + " -t");
  ASSERT_EQ(trim.exitCode, 0) << trim.out;
  EXPECT_EQ(trim.out.find("Trying to solve non-linear system using global homotopy-method."),
            std::string::npos)
      << trim.out;
  // The result is an input file: "  kind  value  ...  # T_sensor.T".
  std::smatch m;
  const std::string text = readFile(file("trres.txt"));
  ASSERT_TRUE(std::regex_search(text, m, std::regex("\n *-?[0-9]+ +([-0-9.E+]+) .*# T_sensor\\.T\n")));
  expectRelative(std::stod(m[1]), 328.10652789569735, 1e-10, "T_sensor.T");
}

// Python that writes "ss.txt" from "trin.txt": every state free (kind 0) and every state
// derivative fixed at 0 (kind -1, value 0), the steady-state trim.
const char* steadyStateInput =
    "lines = open('trin.txt').read().split('\\n')\n"
    "inside = False\n"
    "for i, line in enumerate(lines):\n"
    "    if line.startswith('double initialValue('):\n"
    "        inside = True\n"
    "        continue\n"
    "    if not inside: continue\n"
    "    if not line.strip() or line.lstrip().startswith('#'):\n"
    "        inside = False\n"
    "        continue\n"
    "    body, _, name = line.partition('#')\n"
    "    w = body.split()\n"
    "    if w[4] == '2': w[0] = '0'\n"
    "    elif w[4] == '3': w[0], w[1] = '-1', '0'\n"
    "    else: continue\n"
    "    lines[i] = ' ' + '  '.join(w) + '   #' + name\n"
    "open('ss.txt', 'w').write('\\n'.join(lines))\n";

// Python that prints the number of fixed state derivatives in an input file and the
// largest of their magnitudes in K/s: the walls' der(T) as they are, the volumes' der(h)
// divided by 4170 J/(kg K), less than liquid water's specific heat capacity anywhere from
// 0 to 100 C (IAPWS-IF97: 4177.9 J/(kg K) at its lowest, near 40 C), so that it bounds
// their der(T).
std::string largestFixedDerivative(const std::string& name) {
  return "import re\n"
         "d = [abs(float(v)) / (4170.0 if n.endswith('der(h)') else 1.0) for v, n in re.findall(\n"
         "    r'\\n *-1 +(\\S+) +\\S+ +\\S+ +3 +\\S+ +# (\\S+)', open('" + name + "').read())]\n"
         "print(len(d), max(d))\n";
}

// The steady-state trim (every state free, every derivative fixed at 0) through the
// nonlinear solver. With the shipped set point no equilibrium exists above the burner's
// switch-on temperature: the solver's difference Jacobian straddles the switch, its row
// scale for the flue walls collapses and its scaled residual meets the tolerance while the
// walls still cool at 0.19 K/s (by their own rows they would balance 5 K lower, 1.4 % of
// their 348 K). That trim must fail, with exit code 2, at every tolerance up to 1e-2 (here
// 1e-2, the shipped 1e-4 and 1e-11). With T_Set 280 K the burner stays off and an
// equilibrium exists: the nonlinear solver finds it at every tolerance from 1e-4 to 1e-12,
// without the optimiser, each derivative within the tolerance in K/s. The volumes' der(h),
// in J/(kg s), is measured against h (about 1.35e5 J/kg): at 1e-11 the solver stops with
// der(h) at 1.5e-10 J/(kg s), 3.6e-14 K/s. A simulation from the trimmed values (a second
// method) keeps the flue walls where they are.
TEST_F(WaterHeater, SteadyStateTrimHoldsEveryDerivativeOrFails) {
  const ProgramResult prepared = runPython(dir_, steadyStateInput);
  ASSERT_EQ(prepared.exitCode, 0) << prepared.out;
  const std::string steady = readFile(file("ss.txt"));

  // The nonlinear solver's report decides; the optimiser that takes over fails as well.
  // The largest residue: the flue walls' der(T) in K/s; at 1e-2 tan.vol[1]'s der(h).
  const std::pair<const char*, double> failing[] = {{"1e-2", 0.602}, {"1e-4", 0.1886}, {"1e-11", 0.1886}};
  for (const auto& [tolerance, largestResidue] : failing) {
    SCOPED_TRACE(tolerance);
    writeFile(file("ss.txt"), setInputValues(steady, {{"Tolerance", tolerance}}));
    const ProgramResult none = run(program() + " -t ss.txt out.txt");
    EXPECT_EQ(none.exitCode, 2) << none.out;
    EXPECT_EQ(none.out.find("successfully solved"), std::string::npos) << none.out;
    const size_t failed = none.out.find("SOLUTION TO INITIAL VALUE PROBLEM NOT FOUND\n");
    ASSERT_NE(failed, std::string::npos) << none.out;
    const std::string report = none.out.substr(failed);
    char limit[32];
    std::snprintf(limit, sizeof limit, "%e", std::stod(tolerance));
    std::smatch residue;
    ASSERT_TRUE(std::regex_search(report, residue, std::regex(
        "Largest residue = ([0-9.]+e[-+][0-9]+) exceeds the tolerance of " +
        std::regex_replace(limit, std::regex("[.+]"), "\\$&") + "\\.\n")))
        << report;
    EXPECT_NEAR(std::stod(residue[1]), largestResidue, 0.001);
    EXPECT_NE(none.out.find("NON LINEAR SOLVER FAILED TRYING OPTIMIZATION ROUTINE\n"), std::string::npos);
  }

  const std::string steady280 = setEntryValues(steady, {{"T_Set", "280"}});
  for (const char* tolerance : {"1e-4", "1e-5", "1e-6", "1e-7", "1e-8", "1e-9", "1e-10", "1e-11", "1e-12"}) {
    SCOPED_TRACE(tolerance);
    writeFile(file("ss280.txt"), setInputValues(steady280, {{"Tolerance", tolerance}}));
    const ProgramResult trimmed = run(program() + " -t ss280.txt out280.txt");
    EXPECT_EQ(trimmed.exitCode, 0);
    EXPECT_EQ(trimmed.out.find("NON LINEAR SOLVER FAILED"), std::string::npos);
    std::smatch solved;
    if (!std::regex_search(trimmed.out, solved, std::regex(
            "\n\\.\\.\\. initial value problem successfully solved with ([0-9]+) model evaluations\n"))) {
      const size_t report = trimmed.out.find("SOLUTION TO INITIAL VALUE PROBLEM NOT FOUND");
      ADD_FAILURE() << (report == std::string::npos ? trimmed.out : trimmed.out.substr(report, 400));
      continue;
    }
    EXPECT_LE(std::stoi(solved[1]), 400);   // 90 to 273; the optimiser's detour took 17870
    std::istringstream derivatives(python(largestFixedDerivative("out280.txt")));
    int count = 0;
    double largest = 1.0;
    derivatives >> count >> largest;
    EXPECT_EQ(count, 83);
    EXPECT_LE(largest, std::stod(tolerance));
  }

  // From the last trim's values, simulated at the shipped tolerance.
  writeFile(file("sim280.txt"), setInputValues(readFile(file("out280.txt")),
                                                {{"StopTime", "300"}, {"Tolerance", "1e-4"}}));
  const ProgramResult sim = run(program() + " -s sim280.txt sim280.mat");
  ASSERT_EQ(sim.exitCode, 0) << sim.out;
  std::istringstream drift(python(
      loadResultPython("sim280.mat") +
      "walls = [n for n in sig if n.startswith('tan.flueWall[') and n.endswith('.T[1]')]\n"
      "print(len(walls), max(np.max(np.abs(sig[n] - sig[n][0])) for n in walls))\n"));
  int walls = 0;
  double moved = 1.0;
  drift >> walls >> moved;
  EXPECT_EQ(walls, 20);
  EXPECT_LT(moved, 0.05);   // K in 300 s; without an equilibrium they fall 17 K
}

TEST_F(WaterHeater, SimulatedDayKeepsItsBalancesRangesAndSwitching) {
  setInputFileValues(file("trin.txt"), {{"StartTime", startTime},
                                        {"StopTime", stopTime},
                                        {"nInterval", outputIntervals},
                                        {"hmax", "10"},   // as the main job
                                        {"lprec", "1"},
                                        {"lxd", "1"},
                                        {"debug", "1"},
                                        {"pdebug", "5"}});
  const ProgramResult sim = run(program() + " -s");
  writeFile(file("simulate.out"), sim.out);
  ASSERT_EQ(sim.exitCode, 0) << sim.out.substr(sim.out.size() > 20000 ? sim.out.size() - 20000 : 0);
  EXPECT_NE(readFile(file("trlog.txt")).find("LSODAR"), std::string::npos);
  const std::string last =
      python(loadResultPython("trres.mat") + "print(repr(float(t[-1])))\n");
  EXPECT_EQ(std::stod(last), std::stod(stopTime)) << last;

  const ProgramResult checks = runProgram(
      "/usr/bin/python3", {script("whole_model_checks.py"), file("trres.mat"), file("simulate.out")},
      dir_);
  EXPECT_EQ(checks.exitCode, 0) << checks.out << checks.err;
  // The figures of the day (controller switches, water, energy diagnostic), for ctest -V.
  if (checks.exitCode == 0) std::printf("%s", checks.out.c_str());
}

TEST_F(WaterHeater, EveryAuxiliaryHasAWriter) {
  // W filled with 12345 before the start call: a value still 12345 afterwards was never
  // written by the model.
  const ProgramResult probe = run(programPath("modelprobe") + " --fill 12345 --all");
  EXPECT_EQ(probe.exitCode, 0) << probe.out.substr(0, 2000);
  std::istringstream lines(probe.out);
  std::string unwritten;
  int count = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.size() > 8 && line.compare(line.size() - 8, 8, " = 12345") == 0) {
      if (count++ < 20) unwritten += line + "\n";
    }
  }
  EXPECT_EQ(count, 0) << unwritten;
}

TEST_F(WaterHeater, LinearisedModelIsStable) {
  const ProgramResult lin = run(program() + " -l");
  ASSERT_EQ(lin.exitCode, 0) << lin.out;
  std::istringstream out(python(
      "import scipy.io, numpy as np\n"
      "m = scipy.io.loadmat('trlin.mat')\n"
      "nx = int(m['nx'][0][0])\n"
      "ev = np.linalg.eigvals(m['ABCD'][:nx, :nx])\n"
      "print(nx, m['ABCD'].shape[0], m['ABCD'].shape[1], repr(float(ev.real.max())),\n"
      "      repr(float(ev.real.min())))\n"));
  int nx = 0, rows = 0, columns = 0;
  double largest = 1.0, smallest = 0.0;
  out >> nx >> rows >> columns >> largest >> smallest;
  EXPECT_EQ(nx, 83);
  EXPECT_GE(rows, 83);
  EXPECT_GE(columns, 83);
  EXPECT_LT(largest, 0.0) << "eigenvalues' real parts from " << smallest << " to " << largest;
}

}  // namespace

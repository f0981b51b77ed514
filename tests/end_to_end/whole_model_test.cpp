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

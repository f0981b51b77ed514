// The water heater as a user continues and sweeps it from the command line: a run
// continued from its "trfinal.txt" while the burner fires goes on as the uninterrupted
// run does, and every line of a multi-simulation gives what a single run with its values
// gives, whatever lines came before it.
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/water_heater_directory.h"

namespace {

class WaterHeaterRuns : public WaterHeaterDirectory {
 protected:
  void SetUp() override {
    WaterHeaterDirectory::SetUp();
    defaults_ = readFile(file("trin.txt"));
  }
  // Writes an input file from the defaults with the settings and entries changed.
  void writeInput(const std::string& name, const std::map<std::string, std::string>& settings,
                  const std::map<std::string, std::string>& entries) {
    writeFile(file(name), setEntryValues(setInputValues(defaults_, settings), entries));
  }
  // Runs the program and expects success.
  void simulate(const std::string& arguments) {
    const ProgramResult r = run(program() + " " + arguments);
    ASSERT_EQ(r.exitCode, 0) << arguments << "\n" << r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0);
  }
  // Python's answer, split into numbers.
  std::vector<double> pythonNumbers(const std::string& script) const {
    std::istringstream in(python(script));
    std::vector<double> out;
    for (double v; in >> v;) out.push_back(v);
    return out;
  }

  std::string defaults_;
};

// The burner's switch-off after time from, the sensor temperature at the end and the
// controller's output in the first row of a result file.
struct Firing {
  double switchOff = NAN;
  double finalTemperature = NAN;
  double firstOutput = NAN;
};

// T_Set 329.2 K and Deadband 2 K: the sensor (328.1 K at the start) lies below the band's
// lower edge (328.2 K), so the burner fires from the start and switches off when the
// sensor passes 330.2 K (at about 205 s). At 200 s the sensor lies inside the
// band while the burner fires: a continuation from there fires on only when it takes the
// controller's previous output from the final-state file.
TEST_F(WaterHeaterRuns, RunContinuedWhileTheBurnerFiresSwitchesAsTheWholeRun) {
  struct Case {
    const char* method;
    std::map<std::string, std::string> settings;
    double switchTolerance;       // s
    double temperatureTolerance;  // K
  };
  // RKFIX4 steps on the same grid in both runs (events at step ends): equal switching
  // times. LSODAR restarts at the split: the times agree within the tolerance's effect.
  const Case cases[] = {
      {"RKFIX4", {{"Algorithm", "14"}, {"MaxFixedStep", "0.5"}}, 1e-6, 1e-9},
      {"LSODAR", {{"Algorithm", "4"}, {"Tolerance", "1e-6"}}, 0.01, 2e-3},
  };
  const std::map<std::string, std::string> band = {{"T_Set", "329.2"}, {"Deadband", "2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    std::map<std::string, std::string> settings = c.settings;
    settings["lprec"] = "1";
    settings["hmax"] = "10";
    settings["nInterval"] = "45";
    settings["StopTime"] = "450";
    writeInput("whole.txt", settings, band);
    simulate("-s whole.txt whole.mat");
    settings["StopTime"] = "200";
    settings["nInterval"] = "20";
    writeInput("first.txt", settings, band);
    simulate("-s first.txt first.mat");
    writeFile(file("continued.txt"), setInputValues(readFile(file("trfinal.txt")), {{"StopTime", "450"}}));
    simulate("-s continued.txt continued.mat");

    auto firing = [&](const std::string& result) {
      const std::vector<double> v = pythonNumbers(
          loadResultPython(result) +
          "y = sig['onOffController.y']\n"
          "off = [t[i + 1] for i in range(len(t) - 1) if y[i] == 1 and y[i + 1] == 0 and t[i] >= 200]\n"
          "print(repr(float(off[0])) if len(off) == 1 else 'nan', repr(float(sig['T_sensor.T'][-1])),\n"
          "      repr(float(y[0])))\n");
      Firing f;
      if (v.size() == 3) f = Firing{v[0], v[1], v[2]};
      return f;
    };
    const Firing whole = firing("whole.mat");
    const Firing continued = firing("continued.mat");
    EXPECT_NEAR(whole.switchOff, 205.0, 5.0);
    EXPECT_EQ(continued.firstOutput, 1.0);
    EXPECT_NEAR(continued.switchOff, whole.switchOff, c.switchTolerance);
    EXPECT_NEAR(continued.finalTemperature, whole.finalTemperature, c.temperatureTolerance);
  }
}

// Lines of a multi-simulation (Q_P, TankDiameter) against single runs with the same
// values, for a method without and one with a consistent start (LSODAR, DASSL): the first,
// third and fourth lines are equal to the digit and to -s, the second after the first
// gives what it gives alone.
TEST_F(WaterHeaterRuns, MultiSimulationLinesRepeatAndEqualSingleRuns) {
  const char* lines[] = {"2000 0.5", "205 0.4", "2000 0.5", "2000 0.5"};
  for (const char* method : {"4", "8"}) {
    SCOPED_TRACE(std::string("Algorithm ") + method);
    const std::map<std::string, std::string> settings = {
        {"Algorithm", method}, {"StopTime", "1500"}, {"hmax", "10"}, {"lprec", "1"}};
    writeInput("trin.txt", settings, {});
    std::string input = "Q_P TankDiameter\n";
    for (const char* line : lines) input += std::string(line) + "\n";
    writeFile(file("multIn.csv"), input);
    writeFile(file("multOutHeader.csv"), "T_sensor.T tan.vol[1].dynBal.medium.h\n");
    simulate("-m");
    const std::vector<std::string> out = textLines(readFile(file("multOut.csv")));
    ASSERT_EQ(out.size(), 5u);

    for (int k : {0, 1}) {
      std::istringstream values(lines[k]);
      std::string flow, diameter;
      values >> flow >> diameter;
      writeInput("single.txt", settings, {{"Q_P", flow}, {"TankDiameter", diameter}});
      simulate("-s single.txt single.mat");
      const std::vector<double> last = pythonNumbers(
          loadResultPython("single.mat") +
          "print(repr(float(sig['T_sensor.T'][-1])), repr(float(sig['tan.vol[1].dynBal.medium.h'][-1])))\n");
      ASSERT_EQ(last.size(), 2u);
      char expected[80];
      std::snprintf(expected, sizeof expected, "%.14g;%.14g", last[0], last[1]);
      EXPECT_EQ(out[1 + k], expected) << lines[k];
    }
    EXPECT_EQ(out[3], out[1]);
    EXPECT_EQ(out[4], out[1]);
  }
}

}  // namespace

// The water heater's top-level parameters as a user sets them in the input file: "-i"
// gives each a description that ends in its unit and the lower limit the range check
// enforces (topMix: 1 to 20); values outside a limit are refused before anything runs,
// values at it fail with a model error or run; a tank with neither burner nor pilot runs
// and only loses heat; no flame, however small, takes a temperature below absolute zero.
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/water_heater_directory.h"

namespace {

class WaterHeaterParameters : public WaterHeaterDirectory {
 protected:
  void SetUp() override {
    WaterHeaterDirectory::SetUp();
    defaults_ = readFile(file("trin.txt"));
  }
  // trin.txt from the defaults with the settings and entries changed; run artefacts gone.
  void prepare(const std::map<std::string, std::string>& settings,
               const std::map<std::string, std::string>& entries) {
    writeFile(file("trin.txt"), setEntryValues(setInputValues(defaults_, settings), entries));
    for (const char* name : {"success", "failure", "status", "trres.mat", "trfinal.txt"})
      fs::remove(file(name));
  }
  // Rows of the character matrix declared as "char NAME(rows,columns)", right-trimmed.
  std::vector<std::string> textMatrix(const std::string& name) const {
    const std::vector<std::string> lines = textLines(defaults_);
    std::vector<std::string> rows;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (!startsWith(lines[i], "char " + name + "(")) continue;
      const int count = std::stoi(lines[i].substr(name.size() + 6));
      for (size_t j = i + 1; j < lines.size() && rows.size() < static_cast<size_t>(count); ++j) {
        const size_t end = lines[j].find_last_not_of(' ');
        rows.push_back(end == std::string::npos ? std::string() : lines[j].substr(0, end + 1));
      }
      break;
    }
    return rows;
  }
  // The "initialValue" line of an entry (the line ending in "# name").
  std::string entryLine(const std::string& name) const {
    for (const std::string& line : textLines(defaults_))
      if (line.size() > name.size() + 2 &&
          line.compare(line.size() - name.size() - 2, name.size() + 2, "# " + name) == 0)
        return line;
    return "";
  }

  std::string defaults_;
  const std::map<std::string, std::string> shortRun_ = {{"StopTime", "10"}, {"nInterval", "2"}};
};

TEST_F(WaterHeaterParameters, InputFileGivesDescriptionsWithUnitsAndLowerLimits) {
  const std::vector<std::string> names = textMatrix("initialName");
  const std::vector<std::string> descriptions = textMatrix("initialDescription");
  ASSERT_FALSE(names.empty());
  ASSERT_EQ(names.size(), descriptions.size());
  const std::map<std::string, std::string> expected = {
      {"system.p_ambient", "ambient pressure [Pa]"},
      {"system.T_ambient", "ambient temperature [K]"},
      {"Q_Burner", "heat input of the burner while it fires, besides the pilot [W]"},
      {"Q_P", "heat input of the pilot flame [W]"},
      {"Deadband", "width of the thermostat's band, centred on T_Set [K]"},
      {"T_Set", "set-point temperature of the thermostat [K]"},
      {"T_DB", "dry-bulb temperature of the room air [K]"},
      {"TMeaRad", "mean radiant temperature of the room [K]"},
      {"T_Floor", "temperature of the floor below the burner [K]"},
      {"TankVolume", "volume of the tank [m3]"},
      {"TankDiameter", "diameter of the tank [m]"},
      {"FlueDiameter", "diameter of the flue [m]"},
      {"FlueLength", "length of the flue [m]"},
      {"InletWaterTemp", "temperature of the cold water drawn into the tank [K]"},
      {"FuelHigherHeatingValue", "higher heating value of the fuel [J/kg]"},
      {"FuelLowerHeatingValue", "lower heating value of the fuel [J/kg]"},
      {"StoichiometricAirFuelRatio", "stoichiometric mass ratio of combustion air to fuel [kg/kg]"},
      {"ExcessAir", "excess air as a fraction of the stoichiometric air [1]"},
      {"GasSpecificHeat", "specific heat capacity of the combustion gas [J/(kg.K)]"},
      {"GasToBaseConvectionCoefficient",
       "convection coefficient between the hot gas and the tank's base [W/(m2.K)]"},
      {"FlueToWaterConvectionCoefficient",
       "convection coefficient between the flue wall and the water [W/(m2.K)]"},
      {"GasToFlueConvectionCoefficient",
       "convection coefficient between the flue gas and the flue wall [W/(m2.K)]"},
  };
  for (const auto& [name, description] : expected) {
    SCOPED_TRACE(name);
    size_t i = 0;
    while (i < names.size() && names[i] != name) ++i;
    ASSERT_LT(i, names.size());
    EXPECT_EQ(descriptions[i], description);
    // Kind, value, min 0, max 1e100.
    const std::regex limits(" *-1 +\\S+ +0 +1\\.0+E\\+100 .*");
    EXPECT_TRUE(std::regex_match(entryLine(name), limits)) << entryLine(name);
  }
}

// Values below a lower limit, and topMix outside 1 to 20: it numbers the first of the 20
// volumes that mix during a draw-off (unrefused, 21 divided by zero, 25 heated the tank far
// beyond the burner's heat, 0 and -3 mixed the whole tank).
TEST_F(WaterHeaterParameters, ValuesOutsideTheLimitsAreRefusedBeforeAnythingRuns) {
  const char* const atLeastZero = "0.000000e+00 ... 1.000000e+100";
  const char* const oneToTwenty = "1.000000e+00 ... 2.000000e+01";
  const struct Case {
    const char* name;
    const char* value;
    const char* shown;
    const char* range;
  } cases[] = {
      {"TankVolume", "-0.136", "-1.360000e-01", atLeastZero},
      {"system.T_ambient", "-10", "-1.000000e+01", atLeastZero},
      {"Q_Burner", "-1", "-1.000000e+00", atLeastZero},
      {"Deadband", "-2", "-2.000000e+00", atLeastZero},
      {"GasSpecificHeat", "-1172", "-1.172000e+03", atLeastZero},
      {"topMix", "0", "0.000000e+00", oneToTwenty},
      {"topMix", "21", "2.100000e+01", oneToTwenty},
      {"topMix", "25", "2.500000e+01", oneToTwenty},
      {"topMix", "-3", "-3.000000e+00", oneToTwenty},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " = " + c.value);
    prepare(shortRun_, {{c.name, c.value}});
    const ProgramResult r = run(program() + " -s");
    EXPECT_EQ(r.exitCode, 2) << r.out;
    EXPECT_NE(r.out.find(std::string("Initial value ") + c.name + " = " + c.shown +
                         " is not in the\ndefined range " + c.range + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("Integration started"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(file("failure")));
    EXPECT_FALSE(fs::exists(file("trres.mat")));
  }
}

// The limits are inclusive, so a quantity that must be above 0 can be given 0 (or a value
// within the range check's tolerance below it, which is moved onto 0): the run then ends
// with exit 2 after a model error or a failed start, or runs; it never crashes.
TEST_F(WaterHeaterParameters, ValuesAtTheLowerLimitsRunOrFailCleanly) {
  for (const char* name :
       {"system.p_ambient", "system.T_ambient", "T_Set", "T_DB", "TMeaRad", "T_Floor",
        "InletWaterTemp", "TankVolume", "TankDiameter", "FlueDiameter", "FlueLength",
        "FuelHigherHeatingValue", "GasSpecificHeat"}) {
    for (const char* value : {"0", "-5e-5"}) {
      SCOPED_TRACE(std::string(name) + " = " + value);
      prepare(shortRun_, {{name, value}});
      const ProgramResult r = run(program() + " -s");
      if (r.exitCode == 0) {
        EXPECT_TRUE(fs::exists(file("success")));
        continue;
      }
      EXPECT_EQ(r.exitCode, 2) << r.out;
      EXPECT_NE(r.out.find("Error: Failed to start model."), std::string::npos) << r.out;
      EXPECT_TRUE(fs::exists(file("failure")));
    }
  }
}

// topMix's description and limits: "-i" writes them, and the limits themselves run.
TEST_F(WaterHeaterParameters, TopMixLimitsAreWrittenAndRun) {
  const std::vector<std::string> names = textMatrix("initialName");
  const std::vector<std::string> descriptions = textMatrix("initialDescription");
  size_t i = 0;
  while (i < names.size() && names[i] != "topMix") ++i;
  ASSERT_LT(i, descriptions.size());
  EXPECT_EQ(descriptions[i], "number of the top volume of the zone that mixes during a draw-off [1]");
  // Kind, value, min 1, max 20.
  const std::regex limits(" *-1 +15 +1 +20 .*");
  EXPECT_TRUE(std::regex_match(entryLine("topMix"), limits)) << entryLine("topMix");
  for (const char* value : {"1", "20"}) {
    SCOPED_TRACE(value);
    prepare(shortRun_, {{"topMix", value}});
    const ProgramResult r = run(program() + " -s");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_TRUE(fs::exists(file("success")));
  }
}

// Neither burner nor pilot: the tank starts and runs with the thermostat off and on, no heat
// demand at any row, and without gas nothing is given off in the flue: the flue inlet is at
// the room air's temperature.
TEST_F(WaterHeaterParameters, TankWithNeitherBurnerNorPilotRuns) {
  for (const char* setPoint : {"323.15", "373.15"}) {
    SCOPED_TRACE(setPoint);
    prepare({{"StopTime", "600"}, {"nInterval", "6"}, {"lprec", "1"}},
            {{"Q_Burner", "0"}, {"Q_P", "0"}, {"T_Set", setPoint}});
    const ProgramResult r = run(program() + " -s");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::string checked = python(
        loadResultPython("trres.mat") +
        "ok = (len(t) >= 7 and t[-1] == 600 and (sig['add.y'] == 0).all()\n"
        "      and (sig['burn.T_F0.QLoss'] == 0).all()\n"
        "      and (sig['burn.T_F0_y'] == sig['TDryBul.k']).all()\n"
        "      and (sig['TBCBot.port.Q_flow'] > 100).all())\n"
        "print(int(ok), sorted(set(float(y) for y in sig['onOffController.y'])))\n");
    EXPECT_EQ(checked, std::string("1 [") + (setPoint[1] == '7' ? "1.0" : "0.0") + "]\n");
  }
}

// Any burner and pilot of 0 or more: every temperature of the result stays above absolute
// zero, and the flue inlet never falls below the room air the gas starts from, whether the
// flame is the full one, a pilot too small for the floor's radiation, a burner smaller than
// it, or no flame at all; the same for a fuel that burns without air (a flame of 29402 K
// whose floor radiation is far above the fuel's heat) and one whose lower heating value is 0
// (no heat for the flue gas). T_Set 340 fires the burner from the start (the water at
// 328.15 K is below 334.15 K); the full burner passes 346.15 K after about 1640 s and the
// pilot then burns alone, so the run holds both kinds of period.
TEST_F(WaterHeaterParameters, TemperaturesStayAboveAbsoluteZeroForAnyFlame) {
  const struct Case {
    const char* burner;
    const char* pilot;
    const char* fuel;     // a fuel parameter set to 0, or none
    const char* states;   // the controller's outputs over the run
  } cases[] = {
      {"10550", "205", nullptr, "[0.0, 1.0]"},
      {"10550", "0", nullptr, "[0.0, 1.0]"},
      {"0", "205", nullptr, "[1.0]"},
      {"0", "0", nullptr, "[1.0]"},
      {"100", "0", nullptr, "[1.0]"},
      {"100", "205", nullptr, "[1.0]"},
      {"10550", "205", "StoichiometricAirFuelRatio", "[1.0]"},
      {"10550", "205", "FuelLowerHeatingValue", "[1.0]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("Q_Burner ") + c.burner + ", Q_P " + c.pilot + ", " +
                 (c.fuel != nullptr ? c.fuel : "default fuel"));
    std::map<std::string, std::string> entries = {
        {"Q_Burner", c.burner}, {"Q_P", c.pilot}, {"T_Set", "340"}};
    if (c.fuel != nullptr) entries[c.fuel] = "0";
    prepare({{"StopTime", "2400"}, {"nInterval", "40"}, {"lprec", "1"}}, entries);
    const ProgramResult r = run(program() + " -s");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    if (r.exitCode != 0) continue;
    // Every temperature: the names ending in T, T[k] or T_<word> (not T_degC), and the flame's.
    const std::string checked = python(
        loadResultPython("trres.mat") +
        "import re\n"
        "temperature = re.compile(r'(^|\\.)T(_\\w+)?(\\[\\d+\\])?$')\n"
        "names = [n for n in sig if (temperature.search(n) and not n.endswith('T_degC'))\n"
        "         or n == 'burn.T_AD_flame.y']\n"
        "cold = [(n, float(sig[n].min())) for n in names if not (sig[n] > 0).all()]\n"
        "below = sig['burn.T_F0_y'] - sig['TDryBul.k']\n"
        "print(len(names) > 600, t[-1], cold, float(below.min()) >= -1e-9,\n"
        "      sorted(set(float(y) for y in sig['onOffController.y'])))\n");
    EXPECT_EQ(checked, std::string("True 2400.0 [] True ") + c.states + "\n");
  }
}

// Sizes of 0 within the limits, as docs/water-heater.md lists them: the tank's volume (its
// start system has no solution) and diameter (a negative power base), the gas's specific
// heat and the higher heating value (divisions by 0) stop the start; the flue's diameter
// and length, the fuel's air and lower heating value, the excess air and the convection
// coefficients start and run.
TEST_F(WaterHeaterParameters, SizesOfZeroStopAtTheStartOrRun) {
  const struct Case {
    const char* name;
    bool starts;
  } cases[] = {
      {"TankVolume", false},
      {"TankDiameter", false},
      {"GasSpecificHeat", false},
      {"FuelHigherHeatingValue", false},
      {"FlueDiameter", true},
      {"FlueLength", true},
      {"StoichiometricAirFuelRatio", true},
      {"FuelLowerHeatingValue", true},
      {"ExcessAir", true},
      {"GasToBaseConvectionCoefficient", true},
      {"GasToFlueConvectionCoefficient", true},
      {"FlueToWaterConvectionCoefficient", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prepare(shortRun_, {{c.name, "0"}});
    const ProgramResult r = run(program() + " -s");
    if (c.starts) {
      EXPECT_EQ(r.exitCode, 0) << r.out;
      EXPECT_TRUE(fs::exists(file("success")));
    } else {
      EXPECT_EQ(r.exitCode, 2) << r.out;
      EXPECT_NE(r.out.find("Error: Failed to start model."), std::string::npos) << r.out;
      EXPECT_EQ(r.out.find("Integration started"), std::string::npos) << r.out;
    }
  }
}

}  // namespace

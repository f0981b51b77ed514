// Parameters and start values that are not finite numbers, or that lie outside the limits
// the model gives them, are refused before anything runs: every action ends with exit 2
// and a message naming the variable; a multi-simulation line with such a value fails that
// run alone. A final-state file still serves as the next run's input.
#include <cmath>
#include <regex>

#include "support/test_fixtures.h"

namespace {

std::string program(const std::string& model) { return programPath("tarvrun-" + model); }

// Replaces the columns of the "initialValue" line of an entry (column 0 the kind, 1 the
// value, 2 the minimum, 3 the maximum) in a text input file. A missing entry fails the test.
std::string setEntry(const std::string& text, const std::string& name,
                     const std::map<int, std::string>& columns) {
  const std::string escaped = std::regex_replace(name, std::regex("[()\\[\\].]"), "\\$&");
  const std::regex line("\\n *(\\S+) +(\\S+) +(\\S+) +(\\S+)( +[^\\n]*# " + escaped + ")\\n");
  std::smatch m;
  if (!std::regex_search(text, m, line)) {
    ADD_FAILURE() << "no entry " << name;
    return text;
  }
  std::string fields[4] = {m[1].str(), m[2].str(), m[3].str(), m[4].str()};
  for (const auto& [column, value] : columns) fields[column] = value;
  return m.prefix().str() + "\n " + fields[0] + " " + fields[1] + " " + fields[2] + " " +
         fields[3] + m[5].str() + "\n" + m.suffix().str();
}

class RefusedValues : public WorkDirectory {
 protected:
  // trin.txt of the oscillator from -i, up to stop time 1 with RKFIX4, with entries changed.
  void prepare(const std::map<std::string, std::map<int, std::string>>& entries) {
    const ProgramResult generated = run(program("oscillator") + " -i");
    ASSERT_EQ(generated.exitCode, 0) << generated.out;
    std::string text = setInputValues(readFile(file("trin.txt")),
                                      {{"StopTime", "1"}, {"MaxFixedStep", "1e-3"},
                                       {"Algorithm", "14"}});
    for (const auto& [name, columns] : entries) text = setEntry(text, name, columns);
    writeFile(file("trin.txt"), text);
    for (const char* name : {"success", "failure", "status", "trres.mat", "trfinal.txt"})
      fs::remove(file(name));
  }
};

TEST_F(RefusedValues, NonFiniteAndOutOfRangeValuesEndEveryActionBeforeItRuns) {
  const std::string notFinite = ": parameters and start values must be finite numbers.\n";
  struct Case {
    std::map<std::string, std::map<int, std::string>> entries;
    std::string message;
  } cases[] = {
      {{{"omega", {{1, "nan"}}}}, "The value of \"omega\" is nan" + notFinite},
      {{{"omega", {{1, "-inf"}}}}, "The value of \"omega\" is -inf" + notFinite},
      {{{"x", {{1, "inf"}}}}, "The value of \"x\" is inf" + notFinite},
      // A free derivative's start is checked too.
      {{{"der(v)", {{1, "nan"}}}}, "The value of \"der(v)\" is nan" + notFinite},
      {{{"omega", {{1, "2000"}}}},
       "Initial value omega = 2.000000e+03 is not in the\ndefined range 0.000000e+00 ... "
       "1.000000e+03\n"},
      // The model's limits hold whatever limits the file gives.
      {{{"omega", {{1, "-3"}, {2, "-10"}, {3, "5000"}}}},
       "Initial value omega = -3.000000e+00 is not in the\ndefined range 0.000000e+00 ... "
       "1.000000e+03\n"},
      {{{"omega", {{1, "2000"}, {2, "0"}, {3, "0"}}}},
       "Initial value omega = 2.000000e+03 is not in the\ndefined range"},
  };
  for (const Case& c : cases) {
    for (const char* action : {"-s", "-t", "-l"}) {
      SCOPED_TRACE(c.message + " " + action);
      prepare(c.entries);
      const ProgramResult r = run(hangTimeout() + program("oscillator") + " " + action);
      EXPECT_EQ(r.exitCode, 2) << r.out;
      EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
      EXPECT_EQ(r.out.find("Integration started"), std::string::npos) << r.out;
      EXPECT_TRUE(fs::exists(file("failure")));
      EXPECT_FALSE(fs::exists(file("trres.mat")));
    }
  }
}

TEST_F(RefusedValues, ValuesAtTheLimitsAndFinalStatesAreAccepted) {
  // On a bound, and within 1e-4 of the nominal beyond it (moved onto the bound).
  for (const char* omega : {"0", "1000", "1000.00005"}) {
    prepare({{"omega", {{1, omega}}}});
    const ProgramResult r = run(hangTimeout() + program("oscillator") + " -s");
    EXPECT_EQ(r.exitCode, 0) << omega << "\n" << r.out;
  }
  // The final state continues: its values start the next run.
  prepare({{"omega", {{1, "3"}}}});
  ASSERT_EQ(run(hangTimeout() + program("oscillator") + " -s").exitCode, 0);
  fs::rename(file("trfinal.txt"), file("continue.txt"));
  const ProgramResult r = run(hangTimeout() + program("oscillator") + " -s continue.txt");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  const std::string x =
      python(loadResultPython("trres.mat") + "print('%.6f %.6f' % (sig['x'][0], t[0]))\n");
  EXPECT_EQ(x, "-0.989992 1.000000\n");   // cos(3) at t = 1
}

// A value outside the model's limits fails its own line; a value that is not a finite number
// is refused by the study's reader before it is run, and the study ends there.
TEST_F(RefusedValues, AMultiSimulationLineOutsideTheLimitsFailsThatRunAlone) {
  prepare({});
  writeFile(file("multIn.csv"), "omega\n2\n3000\n3\n");
  writeFile(file("multOutHeader.csv"), "x;terminal\n");
  ProgramResult r = run(hangTimeout() + program("oscillator") + " -m");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("Initial value omega = 3.000000e+03 is not in the"), std::string::npos);
  std::vector<std::string> lines = textLines(readFile(file("multOut.csv")));
  ASSERT_EQ(lines.size(), 4u) << readFile(file("multOut.csv"));
  EXPECT_EQ(lines[0], "x;terminal");
  EXPECT_EQ(lines[2], "0;0");
  EXPECT_NEAR(std::stod(lines[1]), std::cos(2.0), 1e-6);
  EXPECT_NEAR(std::stod(lines[3]), std::cos(3.0), 1e-6);
  EXPECT_EQ(lines[3].substr(lines[3].size() - 2), ";1");

  writeFile(file("multIn.csv"), "omega\n2\nnan\n3\n");
  r = run(hangTimeout() + program("oscillator") + " -m");
  EXPECT_EQ(r.exitCode, 2) << r.out;
  EXPECT_NE(r.out.find("\"nan\" is not a finite number"), std::string::npos) << r.out;
  lines = textLines(readFile(file("multOut.csv")));
  ASSERT_EQ(lines.size(), 2u) << readFile(file("multOut.csv"));
  EXPECT_NEAR(std::stod(lines[1]), std::cos(2.0), 1e-6);
}

// The water heater: a set temperature that is not a number no longer runs a day in which
// the burner never fires.
TEST_F(RefusedValues, TheWaterHeatersSetTemperatureMustBeANumber) {
  fs::copy_file(fs::path(TARVRUN_SOURCE_DIR) / "model/data/StorageTankDrawProfile.txt",
                file("StorageTankDrawProfile.txt"));
  ASSERT_EQ(run(programPath("tarvrun") + " -i").exitCode, 0);
  writeFile(file("trin.txt"), setEntry(readFile(file("trin.txt")), "T_Set", {{1, "nan"}}));
  const ProgramResult r = run(hangTimeout() + programPath("tarvrun") + " -s");
  EXPECT_EQ(r.exitCode, 2) << r.out;
  EXPECT_NE(r.out.find("The value of \"T_Set\" is nan"), std::string::npos) << r.out;
  EXPECT_EQ(readFile(file("failure")).rfind("Failed", 0), 0u);
}

}  // namespace

// Files a careless or hostile user hands a run: a multi-simulation input without
// columns or with a field that is no number, and outputs named like the run's inputs.
// Every case ends at once with its message and exit code 2, and no file the run reads
// is overwritten or removed; an output name the action does not write is no reason to
// refuse the run.
#include "support/test_fixtures.h"

namespace {

const std::string Oscillator = programPath("tarvrun-oscillator");

class HostileFiles : public WorkDirectory {
 protected:
  // trin.txt for RKFIX4 with step 1e-3 up to stop time 0.1 (a line runs in no time).
  void SetUp() override {
    ASSERT_EQ(run("'" + Oscillator + "' -i").exitCode, 0);
    setInputFileValues(file("trin.txt"),
                       {{"StopTime", "0.1"}, {"MaxFixedStep", "1e-3"}, {"Algorithm", "14"}});
    for (const char* name : {"success", "status", "failure"}) fs::remove(file(name));
  }
  // Runs the oscillator with the options, cut off after 20 s (exit code 124 then).
  ProgramResult simulator(const std::string& options) const {
    return run(hangTimeout("-k 1 ") + "'" + Oscillator + "' " + options);
  }
};

// A header of no column would let every line read no number and run the defaults for
// ever; an empty input, a blank first line and a descriptor at its end are refused.
TEST_F(HostileFiles, MultiSimulationInputWithoutColumnsIsRefused) {
  writeFile(file("multOutHeader.csv"), "x\n");
  struct Case {
    const char* input;      // multIn.csv
    const char* options;
  } cases[] = {
      {"", "-m"},
      {"\n1\n2\n", "-m"},
      {"\r\n1\n", "-m"},
      {"omega\n1\n", "-m -1 '#0' </dev/null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options + std::string(" ") + c.input);
    writeFile(file("multIn.csv"), c.input);
    const ProgramResult r = simulator(c.options);
    EXPECT_EQ(r.exitCode, 2) << r.out;
    EXPECT_NE(r.out.find("names no column:\nno simulation is run.\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Completed one simulation."), std::string::npos);
    EXPECT_EQ(readFile(file("multIn.csv")), c.input);
    EXPECT_EQ(readFile(file("status")), "Failed\n\n");
  }
}

// A field that is no finite number, or an input that ends inside a line, ends the study
// with its place; the lines before it have their output lines, nothing follows.
TEST_F(HostileFiles, MultiSimulationNumbersThatAreNoneEndTheStudy) {
  writeFile(file("multOutHeader.csv"), "omega;terminal\n");
  struct Case {
    std::string input;
    std::string message;
    std::string output;
  } cases[] = {
      {"omega\n1\n2x\n3\n",
       "Multi-simulation input file \"multIn.csv\", line 3, column 1:\n\"2x\" is not a number; "
       "no further simulation is run.\n",
       "omega;terminal\n1;1\n"},
      {"omega\n1\r\n  nan\n",
       "line 3, column 3:\n\"nan\" is not a finite number; no further simulation is run.\n",
       "omega;terminal\n1;1\n"},
      {"omega\n1e999\n", "line 2, column 1:\n\"1e999\" is not a finite number", "omega;terminal\n"},
      {"omega nosuch\n1;2\n;3 4\n", "line 3, column 1:\n\";\" is not a number",
       "omega;terminal\n1;1\n"},
      {"omega,nosuch\n1,2\n3\n",
       "Multi-simulation input file \"multIn.csv\" ends after 1 of the 2 numbers of a line:\n"
       "that line is not simulated.\n",
       "omega;terminal\n1;1\n"},
      {"omega\n" + std::string(899, '7') + "\n",
       "line 2, column 1:\n\"" + std::string(64, '7') + "...\" is longer than 898 characters",
       "omega;terminal\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    writeFile(file("success"), "Finished\n\n");   // left by an earlier run
    writeFile(file("multIn.csv"), c.input);
    const ProgramResult r = simulator("-m");
    EXPECT_EQ(r.exitCode, 2) << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    EXPECT_EQ(readFile(file("multOut.csv")), c.output);
    EXPECT_EQ(readFile(file("failure")), "Failed\n\n");
    EXPECT_EQ(readFile(file("status")), "Failed\n\n");
    EXPECT_FALSE(fs::exists(file("success")));
  }
}

// An output file that is one of the files the run reads is refused before anything is
// written or removed: the multi-simulation's files (also through a descriptor), a named
// output file, the log, the input file of -l named like its linear system, a result
// file linked to the input-signal file.
TEST_F(HostileFiles, OutputsOverTheFilesARunReadsAreRefused) {
  ASSERT_EQ(run("'" + Oscillator + "' -ib trlin.mat").exitCode, 0);
  writeFile(file("multIn.csv"), "omega\n1\n2\n");
  writeFile(file("multOutHeader.csv"), "x\n");
  fs::copy_file(file("trin.txt"), file("signals.txt"));
  fs::create_hard_link(file("multIn.csv"), file("copy.csv"));
  fs::create_symlink("signals.txt", file("trres.mat"));
  struct Case {
    const char* options;
    const char* message;
  } cases[] = {
      {"-m -3 trin.txt", "The multi-simulation output file \"trin.txt\" is the input file."},
      {"-m -3 multOutHeader.csv",
       "The multi-simulation output file \"multOutHeader.csv\" is the multi-simulation output "
       "header file."},
      {"-M -3 multIn.csv",
       "The multi-simulation output file \"multIn.csv\" is the multi-simulation input file."},
      {"-m -1 '#5' -3 copy.csv 5<multIn.csv",
       "The multi-simulation output file \"copy.csv\" is the multi-simulation input file."},
      {"-m -w multIn.csv", "The log file \"multIn.csv\" is the multi-simulation input file."},
      {"-m trin.txt multIn.csv",
       "The result file \"multIn.csv\" is the multi-simulation input file."},
      {"-l trlin.mat", "The linear system file \"trlin.mat\" is the input file."},
      {"-s -u signals.txt", "The result file \"trres.mat\" is the input signal file."},
  };
  const std::string names[] = {"trin.txt", "multIn.csv", "multOutHeader.csv", "trlin.mat",
                               "signals.txt"};
  std::map<std::string, std::string> before;
  for (const std::string& name : names) before[name] = readFile(file(name));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const ProgramResult r = simulator(c.options);
    EXPECT_EQ(r.exitCode, 2) << r.out;
    EXPECT_NE(r.out.find(std::string(c.message) +
                         "\nIt is not overwritten; the run is not started.\n"),
              std::string::npos)
        << r.out;
    for (const std::string& name : names) EXPECT_EQ(readFile(file(name)), before[name]) << name;
    EXPECT_TRUE(fs::is_symlink(file("trres.mat")));
    EXPECT_FALSE(fs::exists(file("multOut.csv")));
  }
}

// Only the names the action writes are refused: -l writes only trlin.*, -s writes only
// the result file lform names, and a multi-simulation writes no result file; none of
// them removes its input named like a result.
TEST_F(HostileFiles, InputsNamedLikeOtherOutputsAreRun) {
  ASSERT_EQ(run("'" + Oscillator + "' -ib trres.mat").exitCode, 0);
  fs::copy_file(file("trin.txt"), file("trres.txt"));
  writeFile(file("multIn.csv"), "omega\n2\n");
  writeFile(file("multOutHeader.csv"), "terminal\n");
  struct Case {
    const char* options;
    const char* input;
    const char* written;   // the file the action writes
  } cases[] = {
      {"-l trres.txt", "trres.txt", "trlin.mat"},
      {"-l trres.mat", "trres.mat", "trlin.mat"},
      {"-m trres.txt", "trres.txt", "multOut.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string input = readFile(file(c.input));
    fs::remove(file(c.written));
    const ProgramResult r = simulator(c.options);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out.find("is the input file"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(file(c.written)));
    EXPECT_EQ(readFile(file(c.input)), input);
  }
  // A binary result beside a text input named trres.txt; the text result over it is
  // refused once lform says so.
  const std::string text = readFile(file("trres.txt"));
  ProgramResult r = simulator("-s trres.txt");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(readFile(file("trres.txt")), text);
  EXPECT_TRUE(fs::exists(file("trres.mat")));
  writeFile(file("trres.txt"), setInputValues(text, {{"lform", "0"}}));
  const std::string textInput = readFile(file("trres.txt"));
  r = simulator("-s trres.txt");
  EXPECT_EQ(r.exitCode, 2) << r.out;
  EXPECT_NE(r.out.find("The result file \"trres.txt\" is the input file."), std::string::npos)
      << r.out;
  EXPECT_EQ(readFile(file("trres.txt")), textInput);
}

}  // namespace

// test-model: oscillator
// The multi-simulation: one run of the oscillator (x = x0 cos(omega t), v0 = 0) per line
// of numbers, one line of outputs per run, the header rules, the failed runs with and
// without "terminal", inherited descriptors, and the ends without runs.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "shell/multi_simulation.h"
#include "shell/simulator_main.h"
#include "support/test_fixtures.h"

namespace {

const std::string Program = programPath("tarvrun-oscillator");

// An input file for RKFIX4 with step 1e-4 up to stop time 1.
void prepareInput(const TemporaryDirectory& dir) {
  ASSERT_EQ(runProgram(Program, {"-i"}, dir).exitCode, 0);
  setInputFileValues(dir.path() / "trin.txt",
                     {{"StopTime", "1"}, {"MaxFixedStep", "1e-4"}, {"Algorithm", "14"}});
  for (const char* name : {"success", "status", "failure"}) fs::remove(dir.path() / name);
}

// The numbers of a line separated by ";".
std::vector<double> numbers(const std::string& line) {
  std::vector<double> out;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, ';');) out.push_back(std::stod(field));
  return out;
}

int occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

}  // namespace

// Three lines of omega: cos(omega) at t = 1 and "terminal" 1 for each; no result file is
// written and no control file read; the status files give the study's verdict.
TEST(MultiSimulation, OneRunPerLineOneOutputLinePerRun) {
  TemporaryDirectory dir;
  prepareInput(dir);
  dir.write("multIn.csv", "omega\n1\n2\n3\n");
  dir.write("multOutHeader.csv", "x;terminal\n");
  dir.write("request", "Stop\n");
  dir.write("stop", "");
  const ProgramResult r = runProgram(Program, {"-m"}, dir);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(occurrences(r.out, "Files opened\n"), 1);
  EXPECT_EQ(occurrences(r.out, "Completed one simulation.\n"), 3);
  EXPECT_EQ(r.out.find("Integration started"), std::string::npos);
  const std::vector<std::string> out = textLines(dir.read("multOut.csv"));
  ASSERT_EQ(out.size(), 4u) << dir.read("multOut.csv");
  EXPECT_EQ(out[0], "x;terminal");
  for (int k = 1; k <= 3; ++k) {
    const std::vector<double> values = numbers(out[k]);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_NEAR(values[0], std::cos(static_cast<double>(k)), 1e-8);
    EXPECT_EQ(values[1], 1.0);
  }
  // "%.14g": fourteen significant digits at most.
  EXPECT_EQ(out[1].find(';'), std::string("0.54030230586814").size()) << out[1];
  for (const char* name : {"trres.mat", "trres.txt", "failure", "trfinal.txt"})
    EXPECT_FALSE(dir.exists(name)) << name;
  EXPECT_EQ(dir.read("success"), "Finished\n\n");
  EXPECT_EQ(dir.read("status"), "Finished\n\n");
  EXPECT_EQ(dir.read("request"), "Stop\n");
  EXPECT_TRUE(dir.exists("stop"));
}

// A failed run (omega -1 lies outside its range 0 to 1000, the initial values fail):
// with "terminal" the line is 0;0 and the loop goes on; without it the program ends with
// exit code 2 after the first line.
TEST(MultiSimulation, FailedRunWithAndWithoutTerminal) {
  TemporaryDirectory dir;
  prepareInput(dir);
  dir.write("multIn.csv", "omega\n1\n-1\n3\n");
  dir.write("multOutHeader.csv", "x;terminal\n");
  ProgramResult r = runProgram(Program, {"-m"}, dir);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  std::vector<std::string> out = textLines(dir.read("multOut.csv"));
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[2], "0;0");
  EXPECT_NEAR(numbers(out[3])[0], std::cos(3.0), 1e-8);

  dir.write("multOutHeader.csv", "x\n");
  r = runProgram(Program, {"-m"}, dir);
  EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
  EXPECT_EQ(dir.read("failure"), "Failed\n\n");
  EXPECT_EQ(dir.read("status"), "Failed\n\n");
  EXPECT_FALSE(dir.exists("success"));
  out = textLines(dir.read("multOut.csv"));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_NEAR(numbers(out[1])[0], std::cos(1.0), 1e-8);
}

// Header rules: a quoted token is written back quoted and looked up without its quotes;
// an unknown input column is reported once and its numbers skipped on every line; an
// unknown output, the time and an indicator give 0; numbers are read across line ends
// and ended by tabs, blanks, commas and semicolons; a negated name keeps its sign.
TEST(MultiSimulation, HeaderTokensAndNumbers) {
  TemporaryDirectory dir;
  prepareInput(dir);
  // Columns omega, nosuch, x (the start value of x).
  dir.write("multIn.csv", "omega, nosuch\tx\r\n1 ; 99\n2\n2,98,4\n");
  dir.write("multOutHeader.csv", "\"x\";nothere,Time y der(x) omega\n\nignored second record\n");
  // Outputs and derivatives are brought up to date without their output flags.
  setInputFileValues(dir.path() / "trin.txt", {{"ly", "0"}, {"lxd", "0"}});
  const ProgramResult r = runProgram(Program, {"-m"}, dir);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(occurrences(r.out, "Ignoring unknown parameter for multi-simulation\n"), 1);
  EXPECT_EQ(occurrences(r.out, "Ignoring unknown output for multi-simulation\n"), 1);
  EXPECT_EQ(occurrences(r.out, "Completed one simulation.\n"), 2);
  const std::vector<std::string> out = textLines(dir.read("multOut.csv"));
  ASSERT_EQ(out.size(), 3u) << dir.read("multOut.csv");
  EXPECT_EQ(out[0], "\"x\";nothere;Time;y;der(x);omega");
  const std::vector<double> first = numbers(out[1]), second = numbers(out[2]);
  ASSERT_EQ(first.size(), 6u);
  EXPECT_NEAR(first[4], -2.0 * std::sin(1.0), 1e-8);   // der(x) = -x0 omega sin(omega t)
  EXPECT_EQ(first[5], 1.0);
  EXPECT_NEAR(first[0], 2.0 * std::cos(1.0), 1e-8);   // omega 1, x0 2
  EXPECT_EQ(first[1], 0.0);
  EXPECT_EQ(first[2], 0.0);
  EXPECT_EQ(first[3], first[0]);                       // y = x
  EXPECT_NEAR(second[0], 4.0 * std::cos(2.0), 1e-8);  // omega 2, x0 4
}

// The tokens of a header: record ends, quotes, separators, the longest token.
TEST(MultiSimulation, ReadMultiToken) {
  TemporaryDirectory dir;
  const std::string longest(multiTokenLength, 'a');
  dir.write("header", "a,\"b c\" ;\tlast\r\n\r\n" + longest + "\n\"open");
  std::FILE* file = std::fopen(dir.file("header").c_str(), "r");
  ASSERT_NE(file, nullptr);
  char token[multiTokenBufferSize];
  int quoted = -1;
  struct Token {
    int result;
    std::string text;
    int quoted;
  };
  const Token expected[] = {{1, "a", 0},     {1, "b c", 1}, {1, "last", 0}, {0, "", 0},
                            {1, longest, 0}, {0, "", 0},    {1, "open", 1}, {0, "", 0}};
  for (const Token& t : expected) {
    SCOPED_TRACE(t.text);
    EXPECT_EQ(readMultiToken(file, token, sizeof token, &quoted), t.result);
    EXPECT_EQ(quoted, t.quoted);
    if (t.result == 1) {
      EXPECT_EQ(token, t.text);
    }
  }
  std::fclose(file);
}

// A token of 899 characters in either header ends the program with exit code 1 (no
// closing routine); the status files say "Failed" in place of an earlier run's verdict.
TEST(MultiSimulation, TooLongTokenEndsWithCode1) {
  TemporaryDirectory dir;
  prepareInput(dir);
  const std::string tooLong(multiTokenLength + 1, 'x');
  const std::pair<std::string, std::string> headers[] = {
      {"omega\n1\n", tooLong + "\n"},
      {"omega;\"" + tooLong + "\"\n1 2\n", "x\n"},
  };
  for (const auto& [input, outputHeader] : headers) {
    SCOPED_TRACE(input.substr(0, 20) + " / " + outputHeader.substr(0, 20));
    dir.write("multIn.csv", input);
    dir.write("multOutHeader.csv", outputHeader);
    dir.write("success", "Finished\n\n");
    dir.write("status", "Finished\n\n");
    const ProgramResult r = runProgram(Program, {"-m"}, dir);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("Too long variable name for multi-simulation\n"), std::string::npos);
    EXPECT_EQ(r.out.find("Completed one simulation."), std::string::npos);
    EXPECT_FALSE(dir.exists("success"));
    EXPECT_EQ(dir.read("failure"), "Failed\n\n");
    EXPECT_EQ(dir.read("status"), "Failed\n\n");
  }
}

// A number of the input file is read whole up to the longest field (898 characters, as
// a header token): 80 places of pi and a 2 padded with zeros to 898 characters. One
// character more is refused by its length and ends the study with exit code 2.
TEST(MultiSimulation, LongNumbersAreReadWholeAndOverlongOnesRefused) {
  TemporaryDirectory dir;
  prepareInput(dir);
  const std::string pi =
      "3.14159265358979323846264338327950288419716939937510582097494459230781640628620899";
  const std::string two = "2." + std::string(multiNumberLength - 2, '0');
  dir.write("multIn.csv", "omega\n" + pi + "\n" + two + "\n");
  dir.write("multOutHeader.csv", "x;omega\n");
  ProgramResult r = runProgram(Program, {"-m"}, dir);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  std::vector<std::string> out = textLines(dir.read("multOut.csv"));
  ASSERT_EQ(out.size(), 3u) << dir.read("multOut.csv");
  EXPECT_NEAR(numbers(out[1])[1], M_PI, 5e-14);   // written with 14 digits
  EXPECT_NEAR(numbers(out[1])[0], -1.0, 1e-8);   // cos(pi)
  EXPECT_EQ(numbers(out[2])[1], 2.0);
  EXPECT_NEAR(numbers(out[2])[0], std::cos(2.0), 1e-8);

  dir.write("multIn.csv", "omega\n1\n" + two + "0\n3\n");
  r = runProgram(Program, {"-m"}, dir);
  EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
  EXPECT_NE(r.err.find("line 3, column 1:\n\"2." + std::string(multiNumberShown - 2, '0') +
                       "...\" is longer than 898 characters; no further simulation is run.\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(textLines(dir.read("multOut.csv")).size(), 2u);
  EXPECT_EQ(dir.read("failure"), "Failed\n\n");
}

// An input header with many more columns than there are initial-value entries.
TEST(MultiSimulation, WideInputHeader) {
  TemporaryDirectory dir;
  prepareInput(dir);
  std::string header, numbersLine;
  for (int k = 0; k < 200; ++k) {
    header.append("c").append(std::to_string(k)).append(",");
    numbersLine.append(std::to_string(k)).append(",");
  }
  dir.write("multIn.csv", header + "omega\n" + numbersLine + "2\n");
  dir.write("multOutHeader.csv", "x\n");
  const ProgramResult r = runProgram(Program, {"-m"}, dir);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<std::string> out = textLines(dir.read("multOut.csv"));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_NEAR(numbers(out[1])[0], std::cos(2.0), 1e-8);
}

// A file that cannot be opened (the input, the output header, the output, a descriptor
// name that is no number): a warning naming it and the system's reason, no run, and the
// study fails (exit code 2, "failure"), also after an earlier study's success.
TEST(MultiSimulation, MissingFilesEndWithoutRuns) {
  TemporaryDirectory dir;
  prepareInput(dir);
  dir.write("in.csv", "omega\n1\n");
  dir.write("head.csv", "x\n");
  const struct {
    std::vector<std::string> args;
    const char* file;   // the file the warning names
    int error;          // its reason
  } cases[] = {
      {{"-m", "-1", "missing.csv", "-2", "head.csv"}, "missing.csv", ENOENT},
      {{"-m", "-1", "in.csv", "-2", "missing.csv"}, "missing.csv", ENOENT},
      {{"-m", "-1", "in.csv", "-2", "head.csv", "-3", "no/such/dir/out.csv"},
       "no/such/dir/out.csv", ENOENT},
      {{"-m", "-1", "in.csv", "-2", "head.csv", "-3", "."}, ".", EISDIR},
      {{"-m", "-1", "#notanumber", "-2", "head.csv"}, "#notanumber", EBADF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    dir.write("success", "Finished\n\n");
    const ProgramResult r = runProgram(Program, c.args, dir);
    EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
    EXPECT_NE(r.err.find("Multi-simulation file \"" + std::string(c.file) +
                         "\" cannot be opened: " + std::strerror(c.error) +
                         "; no simulation is run.\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("Files opened"), std::string::npos);
    EXPECT_EQ(r.out.find("Completed one simulation."), std::string::npos);
    EXPECT_FALSE(dir.exists("success"));
    EXPECT_EQ(dir.read("failure"), "Failed\n\n");
    EXPECT_EQ(dir.read("status"), "Failed\n\n");
  }
}

// -M sends the standard output to /dev/null; the output file is written all the same.
TEST(MultiSimulation, CapitalMSilencesTheStandardOutput) {
  TemporaryDirectory dir;
  prepareInput(dir);
  dir.write("multIn.csv", "omega\n1\n");
  dir.write("multOutHeader.csv", "terminal\n");
  const ProgramResult r = runProgram(Program, {"-M", "-w", "nolog"}, dir);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.find("Completed one simulation."), std::string::npos) << r.out;
  EXPECT_EQ(dir.read("multOut.csv"), "terminal\n1\n");
}

// -1 #5 reads the numbers from the inherited descriptor 5, which stays open; -3 #6
// writes the output through descriptor 6.
TEST(MultiSimulation, InheritedDescriptors) {
  TemporaryDirectory dir;
  prepareInput(dir);
  dir.write("multIn.csv", "omega\n1\n2\n");
  dir.write("multOutHeader.csv", "x\n");
  const ProgramResult r = runCommand(
      "'" + Program + "' -m -1 '#5' -3 '#6' 5<multIn.csv 6>piped.csv; echo exit $?", dir);
  EXPECT_NE(r.out.find("Completed one simulation."), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("exit 0\n"), std::string::npos) << r.out;
  const std::vector<std::string> out = textLines(dir.read("piped.csv"));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_NEAR(numbers(out[2])[0], std::cos(2.0), 1e-8);
  EXPECT_FALSE(dir.exists("multOut.csv"));

  // In this process: descriptor 5 is still open after the run.
  const int input = open(dir.file("multIn.csv").c_str(), O_RDONLY);
  ASSERT_GE(input, 0);
  ASSERT_EQ(dup2(input, 5), 5);
  close(input);
  const fs::path previous = fs::current_path();
  fs::current_path(dir.path());
  std::vector<std::string> words = {"tarvrun-oscillator", "-m", "-1", "#5", "-w", "nolog"};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int code = simulatorRun(static_cast<int>(words.size()), argv.data());
  fs::current_path(previous);
  EXPECT_EQ(code, 0);
  EXPECT_NE(fcntl(5, F_GETFD), -1);
  close(5);
  EXPECT_EQ(textLines(dir.read("multOut.csv")).size(), 3u);
}

// test-model: oscillator
// The input file through the program: -i (text and binary), -d, -v, -o, and refused
// input files with their texts and exit code 2.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>

#include "datafiles/amat_messages.h"
#include "datafiles/input_file.h"
#include "support/test_fixtures.h"

namespace {

const std::string program = TARVRUN_BIN_DIR "/tarvrun-oscillator";
const std::string fixtures = TARVRUN_SOURCE_DIR "/tests/datafiles/fixtures/trin/";

// Texts joined by appending (a chain of operator+ starting at a literal draws a false
// -Wrestrict warning from GCC 12 in optimised builds).
std::string joined(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view part : parts) text.append(part);
  return text;
}

std::string formatted(int message, ...) {
  char text[2000];
  va_list args;
  va_start(args, message);
  vsnprintf(text, sizeof text, inputFileMessages[message], args);
  va_end(args);
  return text;
}

// The list reader's text for "param" (1 row) against "param_names" (2 rows).
std::string listDimensionText(const char* path) {
  char text[2000];
  snprintf(text, sizeof text, amatMsgListDimension, "param", 1L, 1L, path, "row", "row",
           "param_names", 2L, 5L);
  return text;
}

class InputFileProgram : public ::testing::Test {
 protected:
  // Runs the program in the temporary directory; returns its exit code, output in `output`.
  int run(const std::string& arguments) {
    const ProgramResult result = runCommand(joined({"'", program, "' ", arguments}), dir);
    output = result.out;
    return result.exitCode;
  }
  std::string file(const char* name) const { return dir.file(name); }
  void write(const char* name, const std::string& text) const { dir.write(name, text); }
  // Runs a python snippet in the directory; returns its output.
  std::string python(const std::string& code) const { return runPython(dir, code).out; }
  TemporaryDirectory dir;
  std::string output;
};

TEST_F(InputFileProgram, WriteInputFileMatchesTheReviewedFile) {
  ASSERT_EQ(run("-i"), 0) << output;
  EXPECT_EQ(readFile(file("trin.txt")), readFile(fixtures + "oscillator_trin.txt"));
}

TEST_F(InputFileProgram, EditedFileIsVerifiedWithTheEdits) {
  ASSERT_EQ(run("-i"), 0) << output;
  // A script edits the stop time, the method and the parameter omega.
  std::string edit = python(
      "import re\n"
      "t = open('trin.txt').read()\n"
      "lines = t.split('\\n')\n"
      "i = next(k for k, l in enumerate(lines) if '# StopTime' in l)\n"
      "lines[i] = re.sub(r'^\\s*\\S+', '  7.5', lines[i])\n"
      "i = next(k for k, l in enumerate(lines) if '# Algorithm' in l)\n"
      "lines[i] = re.sub(r'^\\s*\\S+', '  4', lines[i])\n"
      "i = next(k for k, l in enumerate(lines) if l.endswith('# omega'))\n"
      "lines[i] = ' -1  3.25  0  0  1  0   # omega'\n"
      "open('trin.txt', 'w').write('\\n'.join(lines))\n");
  ASSERT_EQ(edit, "");
  run("-v");
  std::string verify = python(
      "import re\n"
      "t = open('trinver.txt').read().split('\\n')\n"
      "def row(tag):\n"
      "    return [float(v) for v in next(l for l in t if tag in l).split('#')[0].split()]\n"
      "print(row('# StopTime')[0], row('# Algorithm')[0], row('# omega'))\n");
  EXPECT_EQ(verify, "7.5 4.0 [-1.0, 3.25, 0.0, 0.0, 1.0, 0.0]\n") << output;
}

TEST_F(InputFileProgram, TextWrittenAndReadBackGivesTheSameFile) {
  ASSERT_EQ(run("-i"), 0) << output;
  run("-v");
  EXPECT_EQ(readFile(file("trinver.txt")), readFile(file("trin.txt"))) << output;
  run("-vo");
  std::string old = readFile(file("trinver.txt"));
  EXPECT_NE(old.find("Atarvrun\n1.1\n"), std::string::npos);
  EXPECT_NE(old.find("char param_names(1,5)\nomega\n"), std::string::npos) << old;
  EXPECT_NE(old.find("char x_names(2,1)\nx\nv\n"), std::string::npos) << old;
}

TEST_F(InputFileProgram, BinaryInputFile) {
  ASSERT_EQ(run("-ib trin.mat"), 0) << output;
  std::string shapes = python(
      "import scipy.io\n"
      "m = scipy.io.loadmat('trin.mat')\n"
      "for k in ['experiment','method','settings','initialName','initialValue',"
      "'initialDescription']:\n"
      "    print(k, m[k].shape)\n"
      "print([r.rstrip() for r in m['initialName']])\n"
      "print(m['initialValue'][:, 1].tolist(), m['initialValue'][:, 4].tolist())\n");
  EXPECT_EQ(shapes,
            "experiment (7, 1)\nmethod (27, 1)\nsettings (13, 1)\ninitialName (6,)\n"
            "initialValue (6, 6)\ninitialDescription (6,)\n"
            "['omega', 'x', 'der(x)', 'v', 'der(v)', 'y']\n"
            "[2.0, 1.0, 0.0, 0.0, 0.0, 0.0] [1.0, 2.0, 3.0, 2.0, 3.0, 4.0]\n");
  // The binary file is read back: its verify file equals the text file of -i.
  ASSERT_EQ(run("-i"), 0) << output;
  run("-v trin.mat");
  EXPECT_EQ(readFile(file("trinver.txt")), readFile(file("trin.txt"))) << output;
}

TEST_F(InputFileProgram, DefaultsFileIsReadBeforeTheInputFile) {
  write("defaults.txt",
        "#1\nchar Aclass(3,24)\nAtarvrun\n1.4\nDefaults\n\n"
        "double experiment(2,1)\n 0 3.5\n"
        "char initialName(1,5)\nomega\n"
        "double initialValue(1,6)\n -1 5 0 0 1 0\n");
  // The input file carries only the method's first row: the rest comes from the model's
  // defaults and the defaults file.
  write("short.txt", "#1\nchar Aclass(3,24)\nAtarvrun\n1.4\nShort\n\ndouble method(1,1)\n 2\n");
  run("-v -d defaults.txt short.txt");
  std::string verify = python(
      "t = open('trinver.txt').read().split('\\n')\n"
      "row = lambda tag: [float(v) for v in next(l for l in t if tag in l).split('#')[0].split()[0:2]]\n"
      "print(row('# StopTime')[0], row('# grid')[0], row('# omega'))\n");
  EXPECT_EQ(verify, "3.5 2.0 [-1.0, 5.0]\n") << output;
}

TEST_F(InputFileProgram, OlderVersionsAreRead) {
  for (const char* name : {"trin10.txt", "trin11.txt", "trin12.txt", "trin13.txt"}) {
    std::string path = fixtures + name;
    run(joined({"-v '", path, "'"}));
    EXPECT_NE(output.find("loading (tarvrun input file)"), std::string::npos) << output;
    // Read without failure: the verify file comes after the input file.
    EXPECT_NE(output.find("creating (tarvrun verify input file)"), std::string::npos) << name
                                                                                       << output;
    EXPECT_NE(readFile(file("trinver.txt")).find("Atarvrun\n1.4\n"), std::string::npos) << name;
  }
  // Names the model does not know are reported and skipped.
  run(joined({"-v '", fixtures, "trin11.txt'"}));
  EXPECT_NE(output.find(formatted(inputFileIgnored, "parameter", "gain",
                                  (fixtures + "trin11.txt").c_str())),
            std::string::npos)
      << output;
}

TEST_F(InputFileProgram, OldFormatFileIsReadIntoTheModelsEntries) {
  ASSERT_EQ(run("-io old.txt"), 0) << output;
  EXPECT_NE(readFile(file("old.txt")).find("Atarvrun\n1.1\n"), std::string::npos);
  // The state x is listed among the parameters: it stays a state and takes its value.
  write("moved.txt",
        "#1\nchar Aclass(3,24)\nAtarvrun\n1.1\nMoved\n\n"
        "char param_names(2,5)\nomega\nx\ndouble param(2,1)\n 3\n 0.5\n"
        "char x_names(1,1)\nv\ndouble x0(1,1)\n 0.25\n");
  for (const char* name : {"old.txt", "moved.txt"}) {
    run(joined({"-v ", name}));
    std::string verify = python(
        "t = open('trinver.txt').read().split('\\n')\n"
        "row = lambda tag: [float(v) for v in next(l for l in t if l.endswith(tag)).split('#')[0].split()]\n"
        "print(row('# omega'), row('# x'), row('# v'))\n");
    EXPECT_EQ(verify, std::string(name) == "old.txt"
                          ? "[-1.0, 2.0, 0.0, 0.0, 1.0, 0.0] [-1.0, 1.0, 0.0, 0.0, 2.0, 0.0] "
                            "[-1.0, 0.0, 0.0, 0.0, 2.0, 0.0]\n"
                          : "[-1.0, 3.0, 0.0, 0.0, 1.0, 0.0] [-1.0, 0.5, 0.0, 0.0, 2.0, 0.0] "
                            "[-1.0, 0.25, 0.0, 0.0, 2.0, 0.0]\n")
        << name << output;
  }
}

TEST_F(InputFileProgram, FinalStateFileContinuesTheRun) {
  ASSERT_EQ(run("-i"), 0) << output;
  std::string edit = python(
      "import re\n"
      "lines = open('trin.txt').read().split('\\n')\n"
      "i = next(k for k, l in enumerate(lines) if '# StopTime' in l)\n"
      "lines[i] = re.sub(r'^\\s*\\S+', '  2', lines[i])\n"
      "i = next(k for k, l in enumerate(lines) if '# Algorithm' in l)\n"
      "lines[i] = re.sub(r'^\\s*\\S+', '  4', lines[i])\n"
      "open('trin.txt', 'w').write('\\n'.join(lines))\n");
  ASSERT_EQ(edit, "");
  ASSERT_EQ(run("-s"), 0) << output;
  // The final state is an input file: read it back and verify it.
  run("-v trfinal.txt");
  std::string verify = python(
      "import math\n"
      "t = open('trinver.txt').read().split('\\n')\n"
      "row = lambda tag: [float(v) for v in next(l for l in t if tag in l).split('#')[0].split()]\n"
      "x = [float(v) for v in next(l for l in t if l.endswith('# x')).split('#')[0].split()]\n"
      "print(row('# StartTime')[0], row('# StopTime')[0], x[0], abs(x[1] - math.cos(4.0)) < 1e-3,\n"
      "      row('# omega')[0:2])\n");
  // x(t) = cos(omega t) with omega 2: x(2) = cos(4); states continue (-2), parameters fixed.
  EXPECT_EQ(verify, "2.0 4.0 -2.0 True [-1.0, 2.0]\n") << output;
}

TEST_F(InputFileProgram, RefusedInputFilesEndWithTheirTextAndCode2) {
  const std::string head = "#1\nchar Aclass(3,24)\nAtarvrun\n";
  struct Case {
    const char* name;
    std::string content;
    std::string expected;
  } cases[] = {
      {"version.txt", head + "1.5\nx\n\n", formatted(inputFileWrongVersion, "1.5", "version.txt")},
      {"rows.txt", head + "1.2\nx\n\ndouble experiment(7,1)\n 0 1 0 10 1e-4 0 8\n",
       formatted(inputFileExperimentRows, "rows.txt", 7)},
      {"param.txt",
       head + "1.1\nx\n\nchar param_names(2,5)\nomega\nx\ndouble param(1,1)\n 3\n",
       listDimensionText("param.txt")},
      {"category.txt",
       head + "1.4\nx\n\nchar initialName(1,5)\nomega\ndouble initialValue(1,6)\n -1 1 0 0 7 0\n",
       formatted(inputFileWrongCategory, "category.txt", 7, 1)},
  };
  for (const Case& c : cases) {
    write(c.name, c.content);
    EXPECT_EQ(run(joined({"-v ", c.name})), 2) << c.name << output;
    EXPECT_NE(output.find(c.expected), std::string::npos) << c.name << "\n" << output;
  }
}

}  // namespace

// The settings checks and the start-up through the simulator program: a table of input
// files (made with -i and edited), each run with -s in a fresh directory, checked by the
// printed notes and numbered texts and by the exit code.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/error_texts.h"
#include "integration/integration_driver.h"
#include "integration/method_table.h"
#include "support/test_fixtures.h"

namespace {

std::string head(int code) {
  const std::string text = ControlErrorTexts[code];
  return text.substr(0, text.find('%'));
}

// Runs a program of the build in dir (at most 120 s): its exit code and output.
ProgramResult run(const TemporaryDirectory& dir, const std::string& program,
                  const std::string& args) {
  return runCommand(hangTimeout() + "'" + programPath(program) + "' " + args, dir);
}

struct Case {
  const char* what;
  std::map<std::string, std::string> values;
  int exitCode;
  std::vector<std::string> printed;
};

TEST(SettingsFilesTest, TableOfInputFiles) {
  const std::map<std::string, std::string> base = {
      {"StopTime", "10"}, {"Algorithm", "14"}, {"MaxFixedStep", "0"}};
  const std::vector<Case> cases = {
      {"dT 0.3 nCom 100", {{"Increment", "0.3"}, {"nInterval", "100"}}, 0,
       {"... communication grid size dT changed to 1.00000e-01"}},
      {"dT 0.3 nCom 10", {{"Increment", "0.3"}, {"nInterval", "10"}}, 0,
       {"... number of communication intervals nCom changed to 33",
        "... communication grid size dT changed to 3.03030e-01"}},
      {"dT 0 nCom 0", {{"Increment", "0"}, {"nInterval", "0"}}, 2, {head(7)}},
      {"RKFIX4 h 0.03 s 0.1",
       {{"StopTime", "1"}, {"nInterval", "10"}, {"MaxFixedStep", "0.03"}}, 0,
       {"NOTE: Adjusting communication step-size\n from 0.1 to 0.09 which is closest multiple "
        "of fixed step-size"}},
      {"RKFIX4 h 0.2 s 0.1",
       {{"StopTime", "1"}, {"nInterval", "10"}, {"MaxFixedStep", "0.2"}}, 0,
       {"NOTE: Increasing communication step-size\n from 0.1 to fixed step-size 0.2."}},
      {"method 16", {{"Algorithm", "16"}}, 2,
       {head(10), "Allowed integration methods are:", "rkfix4  |   14    |"}},
      {"tEnd before T0", {{"StopTime", "-1"}}, 2, {head(5)}},
      {"tolerance 0", {{"Tolerance", "0"}}, 2, {head(9)}},
      {"Grid 7", {{"grid", "7"}}, 2, {head(14)}},
      {"shared 7", {{"shared", "7"}}, 0, {head(74)}},
      {"fexcep 5", {{"fexcep", "5"}}, 0, {head(73)}},
      {"lprec 2", {{"lprec", "2"}}, 2, {"Input parameter lprec (= 2) must be 0 or 1."}},
      {"RKFIX with Grid 3", {{"grid", "3"}, {"Algorithm", "13"}}, 2, {head(70)}},
      {"Grid 2 without a time grid", {{"grid", "2"}}, 0,
       {head(71), "Integration terminated successfully at T = 10"}},
      {"Grid 4 without a step from the model", {{"grid", "4"}}, 0,
       {ControlErrorTexts[72], "Integration terminated successfully at T = 10"}},
      {"Grid 5", {{"grid", "5"}}, 2,
       {"The realtime-part of tarvrun is not available for the machine\n"
        "where tarvrun is running (i.e., grid=5 is not possible).\n"}},
      {"hMin above hMax, both ignored by EULER",
       {{"Algorithm", "11"}, {"hmax", "0.01"}, {"hmin", "0.1"}}, 0,
       {"\n... minimum stepsize HMIN bigger than maximum stepsize HMAX.\n"
        "    Reduced to HMIN = 1.0e-02  (= HMAX)\n",
        "\n... Maximum stepsize HMAX ignored for used integration method EULER\n"
        "... Minimum stepsize HMIN ignored for used integration method EULER\n"}},
  };
  std::vector<Case> all = cases;
  for (int code = 1; code <= methodCount; ++code) {
    if (methodKernelAvailable(code)) continue;
    // the first method whose kernel is not in this program, while there is one
    const std::string name(MethodNameTable + (code - 1) * methodNameWidth, methodNameWidth);
    all.push_back({"method whose kernel is not in this program",
                   {{"Algorithm", std::to_string(code)}}, 2,
                   {"Integration method " + name.substr(0, name.find(' ')) + " (code " +
                    std::to_string(code) + ") is not available in this program.\n"}});
    break;
  }
  for (const Case& c : all) {
    TemporaryDirectory dir;
    ASSERT_EQ(run(dir, "tarvrun-stepresponse", "-i").exitCode, 0);
    std::map<std::string, std::string> values = base;
    for (const auto& [k, v] : c.values) values[k] = v;
    setInputFileValues(dir.file("trin.txt"), values);
    const ProgramResult p = run(dir, "tarvrun-stepresponse", "-s");
    EXPECT_EQ(p.exitCode, c.exitCode) << c.what << "\n" << p.out;
    size_t at = 0;
    for (const std::string& text : c.printed) {
      const size_t found = p.out.find(text, at);
      EXPECT_NE(found, std::string::npos) << c.what << ": missing \"" << text << "\" in\n"
                                          << p.out;
      if (found != std::string::npos) at = found + text.size();
    }
  }
}

TEST(SettingsFilesTest, BouncingBallRunsToItsStopTimeWithEachFixedStepMethod) {
  for (const char* method : {"11", "12", "13", "14"}) {
    TemporaryDirectory dir;
    ASSERT_EQ(run(dir, "tarvrun-bouncingball", "-i").exitCode, 0);
    setInputFileValues(
        dir.file("trin.txt"),
        {{"StopTime", "2"}, {"Algorithm", method}, {"MaxFixedStep", "0.001"}, {"nInterval", "20"}});
    const ProgramResult p = run(dir, "tarvrun-bouncingball", "-s");
    EXPECT_EQ(p.exitCode, 0) << method << "\n" << p.out;
    EXPECT_NE(p.out.find("Integration terminated successfully at T = 2"), std::string::npos)
        << p.out;
    EXPECT_NE(p.out.find("Number of state    events     : "), std::string::npos);
  }
}

TEST(SettingsFilesTest, KernelRaisingItsTolerancesGoesOnAfterTheWarning) {
  // With a tolerance of 1e-15 LSODE1 answers "tolerances too small" (IDID -2) once the
  // lag output has grown, with the tolerances raised: the warning is printed once and the
  // run goes on to the stop time.
  TemporaryDirectory dir;
  ASSERT_EQ(run(dir, "tarvrun-stepresponse", "-i").exitCode, 0);
  setInputFileValues(
      dir.file("trin.txt"),
      {{"StopTime", "2"}, {"Algorithm", "2"}, {"Tolerance", "1e-15"}, {"nInterval", "20"}});
  const ProgramResult p = run(dir, "tarvrun-stepresponse", "-s");
  EXPECT_EQ(p.exitCode, 0) << p.out;
  const std::string text49 = ControlErrorTexts[49];
  const std::string head49 = text49.substr(0, text49.find('%'));
  const size_t first = p.out.find(head49);
  EXPECT_NE(first, std::string::npos) << p.out;
  EXPECT_EQ(p.out.find(head49, first + 1), std::string::npos) << p.out;
  EXPECT_NE(p.out.find("Integration terminated successfully at T = 2"), std::string::npos)
      << p.out;
}

TEST(SettingsFilesTest, StepResponseResultFileWithRkfix4) {
  // The result file read by scipy: x(2) = 1 - exp(-1.5), and the time event at exactly
  // 0.5 written as two rows with the same time (the input u jumps there).
  TemporaryDirectory dir;
  ASSERT_EQ(run(dir, "tarvrun-stepresponse", "-i").exitCode, 0);
  setInputFileValues(dir.file("trin.txt"), {{"StopTime", "2"},
                                            {"Algorithm", "14"},
                                            {"MaxFixedStep", "0.001"},
                                            {"nInterval", "20"},
                                            {"lprec", "1"}});
  ASSERT_EQ(run(dir, "tarvrun-stepresponse", "-s").exitCode, 0);
  const std::string script =
      "import scipy.io, math\n"
      "d = scipy.io.loadmat('trres.mat')['data_2']\n"
      "t = list(d[0]); x = list(d[1])\n"
      "i = t.index(2.0)\n"
      "print('x2err %.3e' % abs(x[i] - (1 - math.exp(-1.5))))\n"
      "print('rows05 %d' % t.count(0.5))\n";
  const std::string out = runPython(dir, script).out;
  double err = 1.0;
  int rows = 0;
  ASSERT_EQ(sscanf(out.c_str(), "x2err %lf rows05 %d", &err, &rows), 2) << out;
  EXPECT_LT(err, 1e-6);
  EXPECT_EQ(rows, 2);
}

TEST(SettingsFilesTest, TooMuchWorkWarningOncePerRunWithErrorZero) {
  // LSODE1 with a maximum step of 1e-4 needs 1000 steps per communication interval: it
  // answers "too much work" (IDID -1) and is called again. With Error 0 the warning is
  // printed once per run, with Error 1 every time; the run goes on to its stop time.
  const std::string text48 = ControlErrorTexts[48];
  const std::string head48 = text48.substr(0, text48.find('%'));
  for (const char* error : {"0", "1"}) {
    TemporaryDirectory dir;
    ASSERT_EQ(run(dir, "tarvrun-stepresponse", "-i").exitCode, 0);
    setInputFileValues(dir.file("trin.txt"), {{"StopTime", "0.4"},
                                              {"Algorithm", "2"},
                                              {"hmax", "1e-4"},
                                              {"nInterval", "4"},
                                              {"error", error}});
    const ProgramResult p = run(dir, "tarvrun-stepresponse", "-s");
    EXPECT_EQ(p.exitCode, 0) << p.out;
    int count = 0;
    for (size_t at = p.out.find(head48); at != std::string::npos;
         at = p.out.find(head48, at + 1))
      ++count;
    if (error[0] == '0') {
      EXPECT_EQ(count, 1) << p.out;
    } else {
      EXPECT_GE(count, 4) << p.out;
    }
  }
}

TEST(SettingsFilesTest, TimeGridOfTheInputFile) {
  // Grid 2: the result rows at the points of the matrix "tgrid" of the input file, to its
  // last point (before the stop time); the time event at 0.5 gives two rows there, and
  // the closing routine's terminal row repeats the last point.
  TemporaryDirectory dir;
  ASSERT_EQ(run(dir, "tarvrun-stepresponse", "-i").exitCode, 0);
  setInputFileValues(dir.file("trin.txt"), {{"StopTime", "2"},
                                            {"Algorithm", "14"},
                                            {"MaxFixedStep", "0.01"},
                                            {"grid", "2"},
                                            {"lprec", "1"}});
  std::ofstream(dir.file("trin.txt"), std::ios::app)
      << "\ndouble tgrid(6,1)\n0\n0.25\n0.5\n0.75\n1\n1.6\n";
  const ProgramResult p = run(dir, "tarvrun-stepresponse", "-s");
  ASSERT_EQ(p.exitCode, 0) << p.out;
  EXPECT_NE(p.out.find("Integration terminated successfully at T = 1.6"), std::string::npos)
      << p.out;
  const std::string out = runPython(dir,
      "import scipy.io, math\n"
      "d = scipy.io.loadmat('trres.mat')['data_2']\n"
      "print(' '.join(repr(float(t)) for t in d[0]))\n"
      "print('x16err %.3e' % abs(d[1][-1] - (1 - math.exp(-1.1))))\n").out;
  EXPECT_EQ(out.substr(0, out.find('\n')), "0.0 0.25 0.5 0.5 0.75 1.0 1.6 1.6") << out;
  double err = 1.0;
  ASSERT_EQ(sscanf(out.c_str() + out.find("x16err"), "x16err %lf", &err), 1) << out;
  EXPECT_LT(err, 1e-9);
}

}  // namespace

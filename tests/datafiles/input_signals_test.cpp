// test-model: mixer
// Input signals: the mixer model (der(x) = (u1 + u2 - x)/T) driven from "tru.txt" or the
// file of -u, with the input jump as an event of the integration, the warnings on
// missing inputs and unreadable files; and the loader itself on a class-less file.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/messages.h"
#include "common/simulator_state.h"
#include "datafiles/input_signals.h"
#include "support/test_fixtures.h"

namespace {

// The input file of the checks: u1 from 0 to 1 on [0, 1], jumping to 5 at 1, then to 6
// at 2; linear, held outside. version and abscissa vary.
std::string inputFile(const std::string& version = "1.1", const std::string& abscissa = "time",
                      const std::string& rows = "0 0\n1 1\n1 5\n2 6\n") {
  return "#1\nchar Aclass(3,11)\nAtrajectory\n" + version +
         "\n\nchar name(2,5)\n" + abscissa + "\nu1\n\n"
         "char description(2,5)\ntime\ninput\n\n"
         "int dataInfo(2,4)\n0 1 0 0\n1 2 0 -1\n\n"
         "double data_1(4,2)\n" + rows;
}

const char* const notDefinedWarning =
    "The following model input signals are not defined by the trajectory on\n"
    "file \"tru.txt\" and are assumed to be zero during simulation:\n   u2\n";

class MixerRuns : public WorkDirectory {
 protected:
  void SetUp() override {
    ASSERT_EQ(run(programPath("tarvrun-mixer") + " -i").exitCode, 0);
    setInputFileValues(file("trin.txt"), {{"Algorithm", "4"},
                                          {"Tolerance", "1e-10"},
                                          {"StopTime", "2"},
                                          {"nInterval", "20"},
                                          {"lprec", "1"}});
  }
  ProgramResult simulate(const std::string& options = "") {
    return run(programPath("tarvrun-mixer") + " -s" + options);
  }
  // Python lines after loading trres.mat (t, sig) and printing their result.
  std::string check(const std::string& lines) {
    return python(loadResultPython("trres.mat") + lines);
  }
};

TEST_F(MixerRuns, InputJumpIsAnEventAndTheLagFollowsTheAnalyticSolution) {
  writeFile(file("tru.txt"), inputFile());
  const ProgramResult r = simulate();
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("... \"tru.txt\" loading (input signals u)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(notDefinedWarning), std::string::npos) << r.out;
  // x = t - 1 + exp(-t) before 1, 3 + t + (exp(-1) - 4) exp(1 - t) after.
  EXPECT_EQ(check("import math\n"
                  "def exact(s):\n"
                  "    return s - 1 + math.exp(-s) if s <= 1 else 3 + s + (math.exp(-1) - 4) * math.exp(1 - s)\n"
                  "for s, ref in [(0.5, 0.106530659712633), (1, 0.367879441171442),\n"
                  "               (1.5, 2.2970075212979), (2, 3.66381751855084)]:\n"
                  "    k = int(np.argmin(abs(t - s)))\n"
                  "    assert abs(t[k] - s) < 1e-12 and abs(exact(s) - ref) < 1e-12, s\n"
                  "    assert abs(sig['x'][k] - ref) < 1e-8, (s, sig['x'][k], ref)\n"
                  "jump = np.where(t == 1.0)[0]\n"
                  "assert list(sig['u1'][jump]) == [1.0, 5.0], sig['u1'][jump]\n"
                  "assert np.all(sig['u2'] == 0)\n"
                  "print('ok')\n"),
            "ok\n");
}

TEST_F(MixerRuns, MissingFileLeavesTheInputsZero) {
  const ProgramResult r = simulate();
  ASSERT_EQ(r.exitCode, 0) << r.out;
  const std::string opened =
      "The following model input signals are assumed to be zero during\n"
      "simulation, since file \"tru.txt\" could not be opened\n(";
  const size_t at = r.out.find(opened);
  ASSERT_NE(at, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("):\n   u1\n   u2\n", at), std::string::npos) << r.out;
  EXPECT_EQ(check("assert np.all(sig['x'] == 0) and np.all(sig['u1'] == 0)\nprint('ok')\n"),
            "ok\n");
}

TEST_F(MixerRuns, UnreadableFileGivesTheReadersTextThenTheWarning) {
  writeFile(file("tru.txt"), inputFile("1.2"));
  const ProgramResult r = simulate();
  ASSERT_EQ(r.exitCode, 0) << r.out;
  const size_t version = r.out.find(
      "Error when reading a trajectory object from file \"tru.txt\",\n"
      "because the version number (= 1.2) is not 1.0 or 1.1.\n");
  const size_t warning = r.out.find(
      "The following model input signals are assumed to be zero during\n"
      "simulation, since file \"tru.txt\" could not be read:\n   u1\n   u2\n");
  ASSERT_NE(version, std::string::npos) << r.out;
  ASSERT_NE(warning, std::string::npos) << r.out;
  EXPECT_LT(version, warning);
}

TEST_F(MixerRuns, FileOfOptionUWithIndexAbscissaNamesTheResultIndex) {
  writeFile(file("signals.txt"), inputFile("1.1", "Index"));
  const ProgramResult r = simulate(" -u signals.txt");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("... \"signals.txt\" loading (input signals u)\n"), std::string::npos);
  EXPECT_EQ(check("assert names[0] == 'Index', names\n"
                  "assert abs(sig['u1'][-1] - 6) < 1e-12\nprint('ok')\n"),
            "ok\n");
}

TEST_F(MixerRuns, JumpAtTheStartTimeIsTakenBeforeTheRun) {
  // The set-up at the start time passes a jump that lies there: the run starts with
  // the value after it and sees no input event at 0.
  writeFile(file("tru.txt"), inputFile("1.1", "time", "0 3\n0 5\n1 5\n2 5\n"));
  const ProgramResult r = simulate();
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(check("assert sig['u1'][0] == 5 and t[1] > 0, (sig['u1'][:2], t[:2])\n"
                  "assert abs(sig['x'][-1] - 5 * (1 - np.exp(-2))) < 1e-8\nprint('ok')\n"),
            "ok\n");
}

// The loader at trajectory level: a class-less MAT file written by scipy serves inputs
// named col_2 and col_3 (col_1 is the time), with its jump reported and passed.
const char* classlessName(int i) { return i == 0 ? "col_3" : "col_2"; }

TEST(InputSignalLoader, ClasslessFileServesColumnNames) {
  TemporaryDirectory dir;
  ASSERT_EQ(runPython(dir, "import numpy as np, scipy.io\n"
                           "d = np.array([[0, 1, 10], [1, 2, 20], [1, 3, 30], [3, 5, 40]], float)\n"
                           "scipy.io.savemat('u.mat', {'signals': d}, format='4')\n")
                .exitCode,
            0);
  SimulatorState& s = currentState();
  s.integration.nu = 2;
  captureMessages();
  double time = 0.0;
  int status = 9, index = 9;
  const std::string path = dir.file("u.mat");
  EXPECT_EQ(loadInputSignals(path.c_str(), classlessName, &time, nullptr, &status, 1, &index), 0);
  EXPECT_EQ(status, 0) << capturedMessages();
  EXPECT_EQ(index, 0);
  double next = -1;
  int exists = 0;
  nextInputDiscontinuity(nullptr, &next, &exists);
  EXPECT_EQ(next, 1.0);
  EXPECT_EQ(exists, 1);
  double u[2];
  double t = 0.5;
  evaluateInputSignals(nullptr, &t, u);
  EXPECT_DOUBLE_EQ(u[0], 15.0);
  EXPECT_DOUBLE_EQ(u[1], 1.5);
  advanceInputDiscontinuity();
  nextInputDiscontinuity(nullptr, &next, &exists);
  EXPECT_EQ(exists, 0);
  t = 2.0;
  evaluateInputSignals(nullptr, &t, u);
  EXPECT_DOUBLE_EQ(u[0], 35.0);
  EXPECT_DOUBLE_EQ(u[1], 4.0);
  freeInputSignalTrajectory();
  EXPECT_EQ(s.inputSignals.trajectory, nullptr);
}

}  // namespace

// test-model: oscillator
// The instance interface beyond the host program's checks: targets that are not ahead of
// the current time, the blocks a host set before writing an input file, the time grid
// that a running simulation borrows from the settings copy, and a final-state name that
// does not fit. The oscillator's x is cos(omega t) with omega 2.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/messages.h"
#include "datafiles/input_file.h"
#include "datafiles/settings_image.h"
#include "shell/instance_interface.h"
#include "support/test_fixtures.h"

namespace {

class InstanceTest : public WorkDirectory {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    fs::current_path(dir_.path());
    capturedMessages().clear();
  }
  void TearDown() override { fs::current_path(previous_); }

  // An instance that reports into capturedMessages(), with LSODAR at tolerance 1e-10 up
  // to stopTime.
  SimulatorInstance* create(const char* resultPath, double stopTime) {
    SimulatorInstance* instance =
        instanceCreate(nullptr, "nolog", resultPath, nullptr, nullptr, nullptr, captureMessage, 0);
    if (instance == nullptr) return nullptr;
    InstanceExperiment e{};
    instanceGetExperiment(&e, instance);
    e.stopTime = stopTime;
    e.tolerance = 1e-10;
    e.algorithm = 4;
    instanceSetExperiment(instance, &e);
    return instance;
  }

  fs::path previous_;
};

// Targets at the current time are reached; a step below 0, a time before the current
// time and a value that is not a finite number are refused with a message, the time
// unchanged, and the run goes on as if nothing had been asked. A host loop
// "while (instanceAdvanceBy(sim, dt) == 2)" with a negative dt thus ends at once.
TEST_F(InstanceTest, TargetsNotAheadOfTheTimeAreReachedOrRefusedWithoutEndingTheRun) {
  struct Case {
    const char* name;
    int (*advance)(SimulatorInstance*, double);
    double (*argument)(double now);
    int expected;
    const char* message;  // a part of the message printed (null: no message)
  } cases[] = {
      {"by 0", instanceAdvanceBy, [](double) { return 0.0; }, 2, nullptr},
      {"to now", instanceAdvanceTo, [](double now) { return now; }, 2, nullptr},
      // a time the run reached in round-off (at 0.5 one unit in the last place below it)
      {"to now less 1e-16 of it", instanceAdvanceTo,
       [](double now) { return now * (1.0 - 1e-16); }, 2, nullptr},
      {"by -1", instanceAdvanceBy, [](double) { return -1.0; }, 0,
       "The step to advance by (-1) is negative."},
      {"by -1e-300", instanceAdvanceBy, [](double) { return -1e-300; }, 0, "is negative."},
      {"to now less 1e-6", instanceAdvanceTo, [](double now) { return now - 1e-6; }, 0,
       "is before the current time"},
      {"to -5", instanceAdvanceTo, [](double) { return -5.0; }, 0,
       "The time to advance to (-5) is before the current time"},
      {"by NaN", instanceAdvanceBy, [](double) { return std::nan(""); }, 0,
       "is not a finite number"},
      {"to infinity", instanceAdvanceTo, [](double) { return HUGE_VAL; }, 0,
       "is not a finite number"},
      {"by -infinity", instanceAdvanceBy, [](double) { return -HUGE_VAL; }, 0,
       "is not a finite number"},
  };
  // Asked at the start time 0 and at 0.5.
  for (const double at : {0.0, 0.5}) {
    SimulatorInstance* instance = create(nullptr, 1.0);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instanceStart(instance), 1);
    if (at > 0.0) {
      ASSERT_EQ(instanceAdvanceTo(instance, at), 2);
    }
    const double now = instanceTime(instance);
    ASSERT_NEAR(now, at, 1e-12);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(at));
      capturedMessages().clear();
      EXPECT_EQ(c.advance(instance, c.argument(now)), c.expected);
      EXPECT_EQ(instanceTime(instance), now);
      if (c.message == nullptr) {
        EXPECT_EQ(capturedMessages(), "");
      } else {
        EXPECT_NE(capturedMessages().find(c.message), std::string::npos) << capturedMessages();
      }
    }
    // The run goes on as if nothing had been asked.
    EXPECT_EQ(instanceAdvanceTo(instance, 0.75), 2);
    EXPECT_NEAR(instanceTime(instance), 0.75, 1e-12);
    const int end = instanceAdvanceTo(instance, 2.0);
    EXPECT_TRUE(end == 1 || end == 2) << end;
    EXPECT_NEAR(instanceTime(instance), 1.0, 1e-12);
    EXPECT_EQ(instanceAdvanceBy(instance, 0.1), 1);
    EXPECT_EQ(instanceDestroy(instance, 1, nullptr, 0), 1);
  }
}

// An advance refused before the start starts nothing: no initial values, no result file,
// no integration. The current time is then the start time. The settings stay open: a
// start value and a stop time set after the refusal are where the run starts and ends.
TEST_F(InstanceTest, AnAdvanceRefusedBeforeTheStartStartsNothing) {
  struct Case {
    const char* name;
    double startTime;
    int (*advance)(SimulatorInstance*, double);
    double argument;
    const char* message;
  } cases[] = {
      {"by -1", 0.0, instanceAdvanceBy, -1.0, "The step to advance by (-1) is negative.\n"},
      {"by -1e-300", 0.25, instanceAdvanceBy, -1e-300, "is negative.\n"},
      {"to -1", 0.0, instanceAdvanceTo, -1.0,
       "The time to advance to (-1) is before the current time (0).\n"},
      {"to 0.2 from the start time 0.25", 0.25, instanceAdvanceTo, 0.2,
       "The time to advance to (0.2) is before the current time (0.25).\n"},
      {"by NaN", 0.0, instanceAdvanceBy, std::nan(""), "is not a finite number.\n"},
      {"to -infinity", 0.0, instanceAdvanceTo, -HUGE_VAL, "is not a finite number.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove("refused.mat");
    SimulatorInstance* instance = create("refused.mat", 1.0);
    ASSERT_NE(instance, nullptr);
    InstanceExperiment e{};
    instanceGetExperiment(&e, instance);
    e.startTime = c.startTime;
    instanceSetExperiment(instance, &e);
    capturedMessages().clear();
    EXPECT_EQ(c.advance(instance, c.argument), 0);
    EXPECT_NE(capturedMessages().find(c.message), std::string::npos) << capturedMessages();
    EXPECT_EQ(capturedMessages().find("creating (simulation result file)"), std::string::npos)
        << capturedMessages();
    EXPECT_FALSE(fs::exists("refused.mat"));
    EXPECT_EQ(instanceTime(instance), c.startTime);
    // Still before the start: a start value can be set (never while a run is active),
    // and a new stop time reaches the run.
    EXPECT_EQ(instanceSetSignal(instance, "x", 0.5), 1);
    e.stopTime = 0.75;
    instanceSetExperiment(instance, &e);
    const int end = instanceAdvanceTo(instance, 10.0);
    EXPECT_TRUE(end == 1 || end == 2) << end << capturedMessages();
    EXPECT_NEAR(instanceTime(instance), 0.75, 1e-12);
    EXPECT_EQ(instanceDestroy(instance, 1, nullptr, 0), 1);
    // x = 0.5 cos(2 (t - t0)) from the start time t0 to 0.75.
    char check[200];
    std::snprintf(check, sizeof check,
                  "print(float(t[0]), float(t[-1]), "
                  "float(np.max(np.abs(sig['x'] - 0.5 * np.cos(2 * (t - %g))))) < 1e-6)\n",
                  c.startTime);
    char expected[80];
    std::snprintf(expected, sizeof expected, "%s 0.75 True\n",
                  c.startTime == 0.0 ? "0.0" : "0.25");
    EXPECT_EQ(python(loadResultPython("refused.mat") + check), expected);
  }
}

// A step or a time far beyond the stop time advances to the stop time: the run ends
// there, with the rows and the state of a run advanced to the stop time itself.
TEST_F(InstanceTest, TargetsFarBeyondTheStopTimeAdvanceToTheStopTime) {
  SimulatorInstance* reference = create("reference.mat", 1.0);
  ASSERT_NE(reference, nullptr);
  const int end = instanceAdvanceTo(reference, 1.0);
  EXPECT_TRUE(end == 1 || end == 2) << end;
  EXPECT_EQ(instanceDestroy(reference, 1, nullptr, 0), 1);
  const std::string rows =
      "print(len(t), t[-1], float(np.max(np.abs(sig['x'] - np.cos(2 * t)))) < 1e-6)\n";
  const std::string expected = python(loadResultPython("reference.mat") + rows);
  ASSERT_EQ(expected.substr(expected.find(' ')), " 1.0 True\n") << expected;

  struct Case {
    const char* name;
    double first;   // an advance by this step first (0: none)
    int (*advance)(SimulatorInstance*, double);
    double argument;
  } cases[] = {
      {"by 1e15", 0.0, instanceAdvanceBy, 1e15},
      {"to 1e16", 0.0, instanceAdvanceTo, 1e16},
      {"by 1e300 from 0.25", 0.25, instanceAdvanceBy, 1e300},
      {"to 1e300 from 0.25", 0.25, instanceAdvanceTo, 1e300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    capturedMessages().clear();
    SimulatorInstance* instance = create("far.mat", 1.0);
    ASSERT_NE(instance, nullptr);
    if (c.first > 0.0) {
      EXPECT_EQ(instanceAdvanceBy(instance, c.first), 2);
    }
    const int result = c.advance(instance, c.argument);
    EXPECT_TRUE(result == 1 || result == 2) << result << capturedMessages();
    EXPECT_NEAR(instanceTime(instance), 1.0, 1e-12);
    EXPECT_EQ(instanceAdvanceBy(instance, 0.1), 1);
    EXPECT_EQ(instanceDestroy(instance, 1, nullptr, 0), 1);
    EXPECT_NE(capturedMessages().find("Integration terminated successfully at T = 1\n"),
              std::string::npos)
        << capturedMessages();
    EXPECT_EQ(python(loadResultPython("far.mat") + rows), expected);
  }
}

TEST_F(InstanceTest, BlocksSetBeforeTheStartReachTheWrittenFile) {
  SimulatorInstance* instance = create(nullptr, 3.5);
  ASSERT_NE(instance, nullptr);
  InstanceOutputFlags flags{};
  instanceGetOutputFlags(&flags, instance);
  flags.lform = 0;
  instanceSetOutputFlags(instance, &flags);
  ASSERT_EQ(instanceWriteInputFile(instance, "written.txt", 0), 1);
  EXPECT_EQ(instanceDestroy(instance, 1, nullptr, 0), 1);

  SimulatorSettings* read = atarvrunRead("written.txt", nullptr);
  ASSERT_NE(read, nullptr) << LastErrorText;
  EXPECT_EQ(read->StopTime, 3.5);
  EXPECT_EQ(read->Tolerance, 1e-10);
  EXPECT_EQ(read->Algorithm, 4);
  EXPECT_EQ(read->lform, 0);
  deleteSimulatorSettings(read);
}

TEST_F(InstanceTest, TheTimeGridStaysWithTheRunThatBorrowsIt) {
  SimulatorInstance* instance = create("grid.mat", 1.0);
  ASSERT_NE(instance, nullptr);
  InstanceMethod method{};
  instanceGetMethod(&method, instance);
  method.grid = 2;   // output at the elements of the time grid
  instanceSetMethod(instance, &method);
  SimulatorSettings& copy = instance->instanceSettings;
  copy.ntgrid = 4;
  copy.tgrid = static_cast<double*>(std::malloc(4 * sizeof(double)));
  ASSERT_NE(copy.tgrid, nullptr);
  const double grid[4] = {0.0, 0.25, 0.5, 1.0};
  for (int k = 0; k < 4; ++k) copy.tgrid[k] = grid[k];

  ASSERT_EQ(instanceStart(instance), 1) << capturedMessages();
  // Both refresh the settings copy while the run reads its grid.
  InstanceLinearSystem system{};
  EXPECT_EQ(instanceLinearize(instance, &system), 1);
  instanceFreeLinearSystem(&system);
  EXPECT_EQ(instanceWriteInputFile(instance, "during.txt", 0), 1);
  const int end = instanceAdvanceTo(instance, 1.0);
  EXPECT_TRUE(end == 1 || end == 2) << end << capturedMessages();
  EXPECT_EQ(instanceDestroy(instance, 1, nullptr, 0), 1);

  const std::string output = python(loadResultPython("grid.mat") +
                                       "print(' '.join('%g' % v for v in t))\n"
                                       "print(float(np.max(np.abs(sig['x'] - np.cos(2 * t)))) < 1e-6)\n");
  EXPECT_EQ(output, "0 0.25 0.5 1\nTrue\n");
}

TEST_F(InstanceTest, AFinalStateNameThatDoesNotFitFailsTheRun) {
  SimulatorInstance* instance = create(nullptr, 1.0);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instanceAdvanceBy(instance, 0.25), 2);
  const std::string name(300, 'f');
  EXPECT_EQ(instanceDestroy(instance, 1, name.c_str(), 0), 0);
  EXPECT_NE(capturedMessages().find("The final-state file name is longer than 255 characters"),
            std::string::npos);
  EXPECT_FALSE(fs::exists("success"));
  EXPECT_EQ(readFile("failure").rfind("Failed", 0), 0u);
}

// An instance keeps its working directory to itself for its life, as a run of the
// program does: a program run or a second instance there stops at once and writes
// nothing; once the instance is destroyed the directory is free.
TEST_F(InstanceTest, AnInstanceKeepsItsDirectoryToItself) {
  SimulatorInstance* instance = create(nullptr, 1.0);
  ASSERT_NE(instance, nullptr);
  const std::string busy = "Another run is using the working directory";
  ProgramResult r = runProgram(programPath("tarvrun-oscillator"), {"-i"}, dir_);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find(busy), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists("trin.txt"));
  capturedMessages().clear();
  EXPECT_EQ(create(nullptr, 1.0), nullptr);
  EXPECT_NE(capturedMessages().find(busy), std::string::npos) << capturedMessages();
  EXPECT_FALSE(fs::exists("success"));
  EXPECT_EQ(instanceDestroy(instance, 1, nullptr, 0), 1);
  r = runProgram(programPath("tarvrun-oscillator"), {"-i"}, dir_);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fs::exists("trin.txt"));
}

TEST_F(InstanceTest, TheSignalTableWalksEveryRecordOnceAndAnswersBadCursorsAndIndices) {
  SimulatorInstance* instance = create(nullptr, 1.0);
  ASSERT_NE(instance, nullptr);
  const int records = instanceSignalRecordCount(instance);
  EXPECT_EQ(records, 8);   // Time, omega, x, der(x), v, der(v), y, minusV

  std::string walked;
  InstanceSignal signal{};
  int cursor = 0;
  while (instanceNextSignal(instance, &cursor, &signal) != 0)
    walked += std::string(signal.name) + ":" + std::to_string(signal.type) + ":" +
              std::to_string(signal.index) + " ";
  EXPECT_EQ(walked, "Time:0:0 omega:1:0 x:2:0 der(x):3:0 v:2:1 der(v):3:1 y:4:0 ");
  EXPECT_EQ(cursor, 7);
  EXPECT_EQ(instanceNextSignal(instance, &cursor, &signal), 0);

  // The record at a cursor: the alias with its target, others with no alias name.
  const char* alias = "unchanged";
  int sign = 0;
  ASSERT_EQ(instanceSignalAt(instance, 7, &alias, &sign, &signal), 1);
  EXPECT_STREQ(alias, "minusV");
  EXPECT_EQ(sign, -1);
  EXPECT_STREQ(signal.name, "v");
  ASSERT_EQ(instanceSignalAt(instance, 2, &alias, &sign, &signal), 1);
  EXPECT_EQ(alias, nullptr);
  EXPECT_EQ(sign, 1);
  EXPECT_STREQ(signal.name, "x");
  for (int bad : {-1, records, 1 << 30}) {
    EXPECT_EQ(instanceSignalAt(instance, bad, &alias, &sign, &signal), 0) << bad;
    int c = bad;
    EXPECT_EQ(instanceNextSignal(instance, &c, &signal), 0) << bad;
    EXPECT_EQ(instanceNextAlias(instance, &c, &alias, &sign, &signal), 0) << bad;
  }

  // Record info: category index and index of the value, the alias's sign, typed.
  struct Info {
    int record;
    const char* name;
    int category, index, sign, typed;
  } infos[] = {{0, "Time", 7, 0, 1, 0}, {1, "omega", 6, 0, 1, 1}, {4, "v", 0, 1, 1, 1},
               {5, "der(v)", 5, 1, 1, 1}, {6, "y", 2, 0, 1, 1},  {7, "minusV", 0, 1, -1, 1}};
  for (const Info& expected : infos) {
    const char* name = nullptr;
    int category = -9, index = -9, typed = -9;
    sign = -9;
    ASSERT_EQ(instanceSignalRecordInfo(instance, expected.record, &name, &category, &index,
                                       &sign, &typed),
              1);
    EXPECT_STREQ(name, expected.name);
    EXPECT_EQ(category, expected.category) << expected.name;
    EXPECT_EQ(index, expected.index) << expected.name;
    EXPECT_EQ(sign, expected.sign) << expected.name;
    EXPECT_EQ(typed, expected.typed) << expected.name;
  }
  const char* name = nullptr;
  int category = 0, index = 0, typed = 0;
  EXPECT_EQ(instanceSignalRecordInfo(instance, records, &name, &category, &index, &sign, &typed), 0);

  // Exact names only, aliases not among them; the n-th of a type; the counts.
  EXPECT_EQ(instanceFindSignal(instance, "minusV", &signal), 0);
  EXPECT_EQ(instanceFindSignal(instance, " x", &signal), 0);
  EXPECT_EQ(instanceFindSignal(instance, nullptr, &signal), 0);
  EXPECT_STREQ(instanceSignalOfType(instance, 3, 1), "der(v)");
  EXPECT_STREQ(instanceSignalOfType(instance, 0, 0), "Time");
  EXPECT_EQ(instanceSignalOfType(instance, 2, 2), nullptr);
  EXPECT_EQ(instanceSignalOfType(instance, 7, 0), nullptr);
  EXPECT_EQ(instanceSignalOfType(instance, 4, -1), nullptr);
  const int counts[9] = {0, 1, 2, 0, 1, 0, 0, 0, 0};
  for (int type = 0; type < 9; ++type)
    EXPECT_EQ(instanceSignalCountOfType(instance, type), counts[type]) << type;

  // Values out of range read 0 and are never written.
  for (auto [type, index] : {std::pair{1, 1}, {2, 2}, {2, -1}, {0, 0}, {7, 0}, {8, 0}, {5, 0}}) {
    EXPECT_EQ(instanceGetSignalValue(instance, type, index), 0.0) << type << " " << index;
    EXPECT_EQ(instanceSetSignalValue(instance, type, index, 1.0), 0) << type << " " << index;
  }
  EXPECT_EQ(instanceDestroy(instance, 1, nullptr, 0), 1);
}

TEST_F(InstanceTest, SignalsSetBeforeTheStartAreWhereTheRunStarts) {
  SimulatorInstance* instance = create("set.mat", 1.0);
  ASSERT_NE(instance, nullptr);
  // x(0) = 0.5 and omega 3 (by type and index), v(0) = 1.5 through the alias minusV.
  EXPECT_EQ(instanceSetSignalValue(instance, 1, 0, 3.0), 1);
  EXPECT_EQ(instanceSetSignalValue(instance, 2, 0, 0.5), 1);
  EXPECT_EQ(instanceSetSignal(instance, "minusV", -1.5), 1);
  EXPECT_EQ(instanceSetSignalValue(instance, 1, 0, std::nan("")), 0);
  EXPECT_EQ(instanceSetSignalValue(instance, 2, 0, INFINITY), 0);
  EXPECT_EQ(instanceSetSignalValue(instance, 1, 0, 1000.5), 0);
  double value = 0.0;
  ASSERT_EQ(instanceGetSignal(instance, "omega", &value), 1);
  EXPECT_EQ(value, 3.0);

  EXPECT_EQ(instanceAdvanceTo(instance, 0.5), 2) << capturedMessages();
  // Only parameters and inputs change while the run is active.
  for (int type : {2, 3, 4, 6}) EXPECT_EQ(instanceSetSignalValue(instance, type, 0, 0.0), 0) << type;
  const int end = instanceAdvanceTo(instance, 1.0);
  EXPECT_TRUE(end == 1 || end == 2) << end;
  EXPECT_EQ(instanceDestroy(instance, 1, nullptr, 0), 1);

  // x = 0.5 cos(3t) + 0.5 sin(3t).
  const std::string output =
      python(loadResultPython("set.mat") +
             "print(float(np.max(np.abs(sig['x'] - 0.5 * np.cos(3 * t) - 0.5 * np.sin(3 * t)))) "
             "< 1e-6, float(t[-1]))\n");
  EXPECT_EQ(output, "True 1.0\n");
}

TEST_F(InstanceTest, ParametersAndStartValuesMustBeFiniteAndWithinTheirRange) {
  SimulatorInstance* instance = create(nullptr, 1.0);
  ASSERT_NE(instance, nullptr);
  ASSERT_EQ(instanceWriteInputFile(instance, "good.txt", 0), 1);
  // A read hook that leaves a value the model refuses: the read fails, the copy stays.
  instanceSetReadHook(instance, [](SimulatorSettings* settings) {
    instanceSettingsSetValue(settings, "omega", -0.5);
  });
  EXPECT_EQ(instanceReadInputFile(instance, "good.txt"), 0);
  EXPECT_NE(capturedMessages().find("Initial value omega = -5.000000e-01 is not in the\n"
                                    "defined range 0.000000e+00 ... 1.000000e+03"),
            std::string::npos)
      << capturedMessages();
  instanceSetReadHook(instance, nullptr);
  // A value set in the copy itself is refused at the start.
  capturedMessages().clear();
  ASSERT_EQ(instanceSettingsSetValue(&instance->instanceSettings, "v", std::nan("")), 1);
  EXPECT_EQ(instanceStart(instance), 0);
  EXPECT_NE(capturedMessages().find("\"v\" is nan"), std::string::npos) << capturedMessages();
  EXPECT_EQ(instanceReadInputFile(instance, "good.txt"), 1) << capturedMessages();
  EXPECT_EQ(instanceStart(instance), 1) << capturedMessages();
  EXPECT_EQ(instanceDestroy(instance, 1, nullptr, 0), 1);
}

}  // namespace

// test-model: oscillator
// The instance interface beyond the host program's checks: targets that are not ahead of
// the current time, the blocks a host set before writing an input file, the time grid
// that a running simulation borrows from the settings copy, and a final-state name that
// does not fit. The oscillator's x is cos(omega t) with omega 2.
#include <gtest/gtest.h>

#include <cmath>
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

TEST_F(InstanceTest, TargetsNotAheadOfTheTimeAreReachedWithoutEndingTheRun) {
  SimulatorInstance* instance = create(nullptr, 1.0);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instanceAdvanceBy(instance, 0.0), 2);
  EXPECT_EQ(instanceAdvanceBy(instance, -1.0), 2);
  EXPECT_EQ(instanceAdvanceTo(instance, -5.0), 2);
  EXPECT_EQ(instanceTime(instance), 0.0);
  EXPECT_EQ(instanceAdvanceBy(instance, std::nan("")), 0);
  EXPECT_NE(capturedMessages().find("is not a finite number"), std::string::npos);

  // The run goes on as if nothing had been asked.
  EXPECT_EQ(instanceAdvanceTo(instance, 0.5), 2);
  EXPECT_NEAR(instanceTime(instance), 0.5, 1e-12);
  const int end = instanceAdvanceTo(instance, 2.0);
  EXPECT_TRUE(end == 1 || end == 2) << end;
  EXPECT_NEAR(instanceTime(instance), 1.0, 1e-12);
  EXPECT_EQ(instanceAdvanceBy(instance, 0.1), 1);
  EXPECT_EQ(instanceDestroy(instance, 1, nullptr, 0), 1);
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

}  // namespace

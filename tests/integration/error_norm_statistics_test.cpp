// test-model: vanderpol
// The error-norm statistics: the three counters per state against hand-counted error
// estimates, the log flag that gates them, the reset, and the table in the end report of
// a LSODAR run with the flag set through the debug setting.
#include <gtest/gtest.h>

#include <string>

#include "common/simulator_state.h"
#include "common/state_record.h"
#include "integration/error_norm_statistics.h"
#include "model/model_interface.h"
#include "support/test_fixtures.h"

namespace {

int count(int state, int counter) { return currentState().errorNormCounts[3 * state + counter]; }

}  // namespace

// Five steps of two components; weighted errors g = |scale * a * b| (product form) or
// |scale * b / a| (quotient form), norm 1. Component 0: 1.5, 0.5, 2.0, 0.05, 3.0 (above 1
// three times, above 0.1 four times); component 1: 0.2, 0.6, 0.01, 0.0, 0.5.
TEST(ErrorNormStatistics, CountsLimitDominateAndExceedPerComponent) {
  resetSimulatorState();
  int control[11] = {};
  control[controlMessageFlags] = 0x8000;
  setModelWorkArrays(nullptr, control);
  allocErrorNormStatistics(2);
  const double g0[5] = {1.5, 0.5, 2.0, 0.05, 3.0};
  const double g1[5] = {0.2, 0.6, 0.01, 0.0, 0.5};
  for (int step = 0; step < 5; ++step) {
    double a[2] = {1.0, 2.0};
    double b[2] = {g0[step], g1[step] / 2.0};
    if (step % 2 == 0) {
      recordErrorNormStatistics(2, a, b, 1.0, 1.0, 0);
    } else {
      double quotient[2] = {g0[step] * a[0], g1[step] * a[1]};
      recordErrorNormStatistics(2, a, quotient, 1.0, 1.0, 1);
    }
  }
  EXPECT_EQ(count(0, 0), 3);   // limit step size
  EXPECT_EQ(count(0, 1), 4);   // dominates: all steps but the second
  EXPECT_EQ(count(0, 2), 4);   // exceeds 10%
  EXPECT_EQ(count(1, 0), 0);
  EXPECT_EQ(count(1, 1), 1);
  EXPECT_EQ(count(1, 2), 3);

  // Every weight 0: the first component dominates.
  double zero[2] = {0.0, 0.0}, ones[2] = {1.0, 1.0};
  recordErrorNormStatistics(2, ones, zero, 1.0, 1.0, 0);
  EXPECT_EQ(count(0, 1), 5);

  // Without the log flag, or with more components than states, nothing is counted.
  control[controlMessageFlags] = 0x2;
  recordErrorNormStatistics(2, ones, ones, 0.1, 10.0, 0);
  control[controlMessageFlags] = 0x8000;
  double three[3] = {9.0, 9.0, 9.0};
  recordErrorNormStatistics(3, three, three, 0.1, 1.0, 0);
  EXPECT_EQ(count(0, 0), 3);
  EXPECT_EQ(count(1, 2), 3);

  resetErrorNormStatistics();
  for (int k = 0; k < 6; ++k) EXPECT_EQ(currentState().errorNormCounts[k], 0);
  freeErrorNormStatistics();
  EXPECT_EQ(currentState().errorNormCounts, nullptr);
  resetSimulatorState();
}

TEST(ErrorNormStatistics, PrintedWithWidthsOfTheLargestCounts) {
  resetSimulatorState();
  int control[11] = {};
  setModelWorkArrays(nullptr, control);
  allocErrorNormStatistics(3);
  int* c = currentState().errorNormCounts;
  const int counts[9] = {12, 3, 100, 0, 0, 0, 7, 45, 9};
  for (int k = 0; k < 9; ++k) c[k] = counts[k];
  captureMessages();
  printErrorNormStatistics();   // the log flag is off
  EXPECT_EQ(capturedMessages(), "");
  control[controlMessageFlags] = 0x8000;
  printErrorNormStatistics();
  // No signal table here: the states have no names.
  EXPECT_EQ(capturedMessages(),
            "  Limit stepsize, Dominate error, Exceeds 10% of error Component (#number)\n"
            "  12  3 100  (#  1) \n"
            "   7 45   9  (#  3) \n");
  freeErrorNormStatistics();
  resetSimulatorState();
}

// LSODAR on the van der Pol oscillator with debug 32768 (the log flag "norm"): the
// end report holds the table with a line per state, named.
TEST(ErrorNormStatistics, EndReportOfALsodarRunShowsTheTable) {
  TemporaryDirectory dir;
  const std::string program = programPath("tarvrun-vanderpol");
  ASSERT_EQ(runProgram(program, {"-i"}, dir).exitCode, 0);
  setInputFileValues(dir.path() / "trin.txt",
                     {{"StopTime", "10"}, {"Algorithm", "4"}, {"debug", "32768"}});
  const ProgramResult r = runProgram(program, {"-s"}, dir);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const size_t head = r.out.find(
      "  Limit stepsize, Dominate error, Exceeds 10% of error Component (#number)\n");
  const size_t ended = r.out.find("Integration terminated successfully at T = ");
  const size_t cpu = r.out.find("   CPU-time for integration");
  ASSERT_NE(head, std::string::npos) << r.out;
  EXPECT_LT(ended, head);
  EXPECT_LT(head, cpu);
  const std::string table = r.out.substr(head, cpu - head);
  EXPECT_NE(table.find(" (#  1) \n"), std::string::npos) << table;
  EXPECT_NE(table.find(" (#  2) \n"), std::string::npos) << table;
}

// The result file: which signals are stored and where, "data_1" with the constants,
// rows appended one per output point and two per event point, the float clamp, lres 0,
// closing once; read back with our trajectory reader and with scipy.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "datafiles/result_file.h"
#include "shell/result_description.h"
#include "datafiles/trajectory.h"
#include "common/messages.h"
#include "shell/parameter_definitions.h"
#include "shell/signal_table.h"
#include "common/simulator_state.h"
#include "common/state_record.h"
#include "common/work_storage.h"
#include "support/test_fixtures.h"

namespace {

// Value-vector layout of the fixture: [time | x1 x2 | y | z | w1 w2 | der(x1) der(x2)].
enum Position { posX1 = 1, posX2, posY, posZ, posW1, posW2, posDX1, posDX2, vectorLength };

int allocDoublesIndex(int length) {
  int index = 0, count = 1, type = storageDouble, error = 0;
  allocWorkStorage(&index, &length, &count, &type, &error);
  EXPECT_EQ(error, 0);
  return index;
}

// A signal table with a parameter, two states, a constant output, an indicator, an
// auxiliary stored only with lperf, one never stored, two derivatives, a string
// parameter and four aliases (one of them unresolved), and value vectors to match.
class ResultFile : public ::testing::Test {
 protected:
  void SetUp() override {
    resetSimulatorState();
    SimulatorState& s = currentState();
    stringParameterCount(1, 0, 0, 1);
    const int required[7] = {2, 0, 1, 1, 2, 2, 4};
    ASSERT_EQ(createSignalTable(required), 0);
    int ierr = 0;
    defineParameterScalar("k", "gain", 3, &ierr);
    aadcs_s__("x1", "first state", 1, &ierr);
    aadcs_s__("x2", "second state", 1, &ierr);
    aadcs_s__("y", "constant output", 3, &ierr);
    markSignalConstant(4.0, &ierr);
    aadcs_s__("z", "indicator", 4, &ierr);
    aadcs_s__("w1", "performance", 5, &ierr);
    setLastSignalFlags(0x400);
    aadcs_s__("w2", "hidden", 5, &ierr);
    setLastSignalFlags(0x200);
    aadcs_s__("der(x1)", "", 6, &ierr);
    aadcs_s__("der(x2)", "", 6, &ierr);
    aadcs_sa__("minus_x1", "x1 negated", 1, 1, -1, &ierr);
    aadcs_sa__("w2_alias", "shows w2", 5, 2, 1, &ierr);
    aadcs_sa__("broken", "points nowhere", 1, 99, 1, &ierr);
    aadcs_sa__("k_alias", "the gain", 7, 1, 1, &ierr);
    defineStringParameterRecord("s", "text", &ierr);
    ASSERT_EQ(ierr, 0);

    s.output = OutputFlags{};
    s.output.lx = s.output.ly = s.output.lw = s.output.la = s.output.lres = 1;
    s.output.lprec = 1;
    s.output.lform = 1;
    s.experiment.startTime = 0.0;
    s.experiment.stopTime = 2.0;

    IntegrationState& in = s.integration;
    in.valueIndex = allocDoublesIndex(vectorLength);
    in.preEventIndex = allocDoublesIndex(vectorLength);
    in.valueLength = in.preEventLength = vectorLength;
    in.posX = posX1;
    in.posU = posY;
    in.posY = posY;
    in.posZ = posZ;
    in.posW = posW1;
    in.posXD = posDX1;
    ParameterDefinitionState& p = s.block.parameters;
    p.dpIndex = allocDoublesIndex(1);
    p.allocated[0] = 1;
    parameterValues()[0] = 2.5;
    s.block.modelControl = control_;
    control_[7] = -1;
  }
  void TearDown() override {
    closeResultFile();
    releaseSignalTable();
  }

  double* values() { return workDoubles(currentState().integration.valueIndex); }
  double* preEvent() { return workDoubles(currentState().integration.preEventIndex); }
  std::string path(const char* name) const { return dir_.file(name); }
  // The output of a Python script run in the directory.
  std::string python(const std::string& code) const { return runPython(dir_, code).out; }

  // Sets the row at time t (x1 = t, x2 = -t, w's, derivatives) and appends it.
  int appendAt(double t, int pending = 1) {
    currentState().clock.time = t;
    double* v = values();
    v[0] = t;
    v[posX1] = t;
    v[posX2] = -t;
    v[posW1] = 10 * t;
    v[posW2] = 100 * t;
    return writeResultRow(pending, t, v, vectorLength, preEvent(), vectorLength);
  }

  TemporaryDirectory dir_;
  int control_[11] = {};
};

TEST_F(ResultFile, StoresTheSelectedSignalsInTheirColumns) {
  values()[posY] = 4.0;
  const std::string p = path("trres.mat");
  ASSERT_EQ(openResultFile(p.c_str(), 0, values(), vectorLength), 0) << LastErrorText;
  EXPECT_EQ(control_[7], 1);  // lw is set
  ASSERT_EQ(appendAt(0.0), 0);
  ASSERT_EQ(appendAt(1.0), 0);
  closeResultFile();

  Atrajectory* t = atrajReadFile(p.c_str(), atrajDouble);
  ASSERT_NE(t, nullptr) << LastErrorText;
  struct Row {
    const char* name;
    int info[4];
  };
  // Stored: k (constant), x1, x2, y (constant), the aliases of x1, w2 and k. Not stored:
  // the indicator, w1 (no lperf), w2 itself (0x200), der(x) (no lxd), the unresolved
  // alias and the string parameter. w2 gets its column from its alias, after the others.
  const Row expected[] = {
      {"Time", {0, 1, 0, -1}},      {"k", {1, 2, 0, 0}},        {"x1", {2, 2, 0, -1}},
      {"x2", {2, 3, 0, -1}},        {"y", {1, 3, 0, 0}},        {"minus_x1", {2, -2, 0, -1}},
      {"w2_alias", {2, 4, 0, -1}},  {"k_alias", {1, 2, 0, 0}},
  };
  const int n = sizeof expected / sizeof expected[0];
  ASSERT_EQ(t->name.nrow, n);
  const int* info = static_cast<const int*>(t->info.data);
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_STREQ(static_cast<char**>(t->name.data)[i], expected[i].name);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(info[i + j * n], expected[i].info[j]);
  }
  EXPECT_STREQ(static_cast<char**>(t->description.data)[0], "Time in [s]");
  atrajFree(t);

  // Independent reader: the constants, the rows and the transposed layout.
  const std::string out = python(
      "import scipy.io as s; m = s.loadmat('" + p +
      "', chars_as_strings=False); d1 = m['data_1'].T; d2 = m['data_2'].T; "
      "print(d1.tolist()); print(d2.tolist()); "
      "print([''.join(r).rstrip() for r in m['name'].T])");
  EXPECT_EQ(out,
            "[[0.0, 2.5, 4.0], [2.0, 2.5, 4.0]]\n"
            "[[0.0, 0.0, -0.0, 0.0], [1.0, 1.0, -1.0, 100.0]]\n"
            "['Time', 'k', 'x1', 'x2', 'y', 'minus_x1', 'w2_alias', 'k_alias']\n");
}

TEST_F(ResultFile, FlagsChangeRowsButNotColumns) {
  SimulatorState& s = currentState();
  s.output.la = 0;
  s.output.lperf = 1;
  s.output.lw = 0;
  s.experiment.stopTime = 0.0;  // T0 == tEnd: one row of constants
  const std::string p = path("flags.txt");
  s.output.lform = 0;
  ASSERT_EQ(openResultFile(p.c_str(), 1, values(), vectorLength), 0) << LastErrorText;
  EXPECT_EQ(control_[7], 0);
  ASSERT_EQ(appendAt(0.0), 0);
  closeResultFile();
  Atrajectory* t = atrajReadFile(p.c_str(), atrajDouble);
  ASSERT_NE(t, nullptr) << LastErrorText;
  const char* const expected[] = {"Index", "k", "x1", "x2", "y"};
  ASSERT_EQ(t->name.nrow, 5);
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(static_cast<char**>(t->name.data)[i], expected[i]);
  EXPECT_STREQ(static_cast<char**>(t->description.data)[0], "Time in [s]");
  EXPECT_EQ(t->data[0].nrow, 1);
  atrajFree(t);
}

TEST_F(ResultFile, EventPointWritesTheRowBeforeAndAfter) {
  const std::string p = path("event.mat");
  ASSERT_EQ(openResultFile(p.c_str(), 0, values(), vectorLength), 0) << LastErrorText;
  ASSERT_EQ(appendAt(0.5), 0);
  // Left limit in the pre-event vector, new values in the current one.
  double* pre = preEvent();
  for (int i = 0; i < vectorLength; ++i) pre[i] = values()[i];
  ASSERT_EQ(appendAt(0.7, 2), 0);
  pre[posX1] = 0.6;  // not re-read: only the rows written count
  closeResultFile();
  Atrajectory* t = atrajReadFile(p.c_str(), atrajDouble);
  ASSERT_NE(t, nullptr) << LastErrorText;
  const Amatrix& d = t->data[1];
  ASSERT_EQ(d.nrow, 3);
  const double* v = static_cast<const double*>(d.data);
  EXPECT_EQ(v[1], 0.7);  // time of the pre-event row
  EXPECT_EQ(v[2], 0.7);  // time of the post-event row
  EXPECT_EQ(v[1 + 3], 0.5);  // x1 before the event
  EXPECT_EQ(v[2 + 3], 0.7);  // x1 after
  atrajFree(t);
}

TEST_F(ResultFile, FloatResultsAreClamped) {
  EXPECT_EQ(clampToFloat(1e300), 3.4028235e38);
  EXPECT_EQ(clampToFloat(-1e300), -3.4028235e38);
  EXPECT_EQ(clampToFloat(NAN), -3.4028235e38);
  EXPECT_EQ(clampToFloat(1.5), 1.5);

  currentState().output.lprec = 0;
  const std::string p = path("float.mat");
  ASSERT_EQ(openResultFile(p.c_str(), 0, values(), vectorLength), 0) << LastErrorText;
  values()[posX2] = 0;
  currentState().clock.time = 1.0;
  values()[posX1] = 1e300;
  values()[posX2] = NAN;
  ASSERT_EQ(writeResultRow(1, 1.0, values(), vectorLength, preEvent(), vectorLength), 0);
  closeResultFile();
  const std::string out = python("import scipy.io as s; m = s.loadmat('" + p +
                                 "'); d = m['data_2']; print(d.dtype, d[1,0], d[2,0])");
  EXPECT_EQ(out, "float32 3.4028235e+38 -3.4028235e+38\n");
}

TEST_F(ResultFile, LresZeroWritesNothing) {
  currentState().output.lres = 0;
  const std::string p = path("none.mat");
  ASSERT_EQ(openResultFile(p.c_str(), 0, values(), vectorLength), 0);
  EXPECT_EQ(control_[7], 0);
  EXPECT_EQ(currentState().resultFile.statusFileAllowed, 1);
  EXPECT_EQ(appendAt(1.0), 0);
  // No file is open, so a signal closes nothing and has no end report printed.
  markIntegrationStarted();
  EXPECT_EQ(closeResultFileOnSignal(), 0);
  closeResultFile();
  EXPECT_FALSE(fs::exists(p));
}

TEST_F(ResultFile, ClosesOnceAndReportsAnOpenFailure) {
  const std::string p = path("once.mat");
  ASSERT_EQ(openResultFile(p.c_str(), 0, values(), vectorLength), 0);
  markIntegrationStarted();
  ASSERT_EQ(appendAt(0.0), 0);
  // The signal path closes the open file and asks for the end report, once.
  EXPECT_EQ(closeResultFileOnSignal(), 1);
  EXPECT_EQ(currentState().resultFile.open, 0);
  // A late signal or the closing routine find nothing open and no start to report.
  EXPECT_EQ(closeResultFileOnSignal(), 0);
  closeResultFile();
  closeResultFile();
  EXPECT_EQ(appendAt(1.0), 0);
  Atrajectory* t = atrajReadFile(p.c_str(), atrajDouble);
  ASSERT_NE(t, nullptr) << LastErrorText;
  EXPECT_EQ(t->data[1].nrow, 1);
  atrajFree(t);

  const std::string bad = path("missing/dir/trres.mat");
  EXPECT_EQ(openResultFile(bad.c_str(), 0, values(), vectorLength), 1);
  EXPECT_EQ(currentState().resultFile.open, 0);
  EXPECT_EQ(currentState().resultFile.floatRow, nullptr);
  EXPECT_EQ(appendAt(2.0), 0);
}

// The result column is a 16-bit field of the signal record: a table with more
// time-varying signals than that is refused, not wrapped into wrong columns.
TEST_F(ResultFile, TooManyColumnsAreRefused) {
  releaseSignalTable();
  stringParameterCount(0, 0, 0, 0);
  const int states = 40000;
  const int required[7] = {states, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(createSignalTable(required), 0);
  int ierr = 0;
  const int extents[1] = {states};
  defineSignalArray("x", "", 1, 1, extents, states, &ierr);
  ASSERT_EQ(ierr, 0);
  captureMessages();
  const std::string p = path("wide.mat");
  EXPECT_EQ(openResultFile(p.c_str(), 0, values(), vectorLength), 1);
  EXPECT_NE(capturedMessages().find("Too many signals to store in the result file"),
            std::string::npos)
      << capturedMessages();
  EXPECT_EQ(currentState().resultFile.open, 0);
  EXPECT_FALSE(fs::exists(p));
  currentState().host.messageCallback = nullptr;
}

}  // namespace

// Time tables: start time, the three extrapolations, steps, periods, the time events
// registered at event calls, the interval kept between events, and the simple pair.
#include <gtest/gtest.h>

#include <climits>

#include <string>

#include "runtime/modelica_tables.h"
#include "table_test_support.h"

namespace {

constexpr double noEvent = 1e30;

class TimeTableTest : public table_test::TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    setModelWorkArrays(duser_, control_);
    InitialCallTime = 0.0;
    EventFlag = 0;
  }
  void TearDown() override {
    setModelWorkArrays(nullptr, nullptr);
    EventFlag = 0;
    TableTest::TearDown();
  }

  // A time table from rows (row by row) at the start call t0; the event it registered.
  int init(const double* rows, int n, double startTime, int extrapolation, int nipoType = 0,
           double t0 = 0.0) {
    InitialCallTime = t0;
    duser_[2] = noEvent;
    const int id = trvTableTimeInit(startTime, nipoType, extrapolation, nullptr, nullptr, rows,
                                    n, 2, 0);
    registered = duser_[2];
    return id;
  }

  // Column 2 at t in an event call or a continuous call; registered holds the event the
  // call registered (noEvent: none).
  double at(int id, double t, bool event) {
    EventFlag = event ? 1 : 0;
    duser_[2] = noEvent;
    const double value = trvTableTimeIpo(id, 2, t);
    registered = duser_[2];
    return value;
  }

  double registered = noEvent;
  double duser_[8] = {0, 0, noEvent, 0, 0, 0, 0, 0};
  int control_[11] = {};
};

TEST_F(TimeTableTest, StartTimeHoldsZeroUntilItIsReached) {
  const double rows[] = {0, 1, 1, 2};
  const int id = init(rows, 2, 2.0, 1);
  EXPECT_EQ(InterpolationTables[id].timeEventState, 1);
  EXPECT_EQ(registered, 2.0);
  EXPECT_EQ(at(id, 1.0, false), 0.0);
  EXPECT_EQ(at(id, 1.5, true), 0.0);
  EXPECT_EQ(registered, 2.0);
  EXPECT_DOUBLE_EQ(at(id, 2.0, true), 1.0);   // tau = 0
  EXPECT_EQ(registered, 3.0);                 // x_2 shifted by the start time
  EXPECT_DOUBLE_EQ(at(id, 2.5, false), 1.5);
}

TEST_F(TimeTableTest, HoldExtrapolationWithEventsAtBothAbscissae) {
  const double rows[] = {1, 5, 3, 7};
  const int id = init(rows, 2, 0.0, 0);
  EXPECT_EQ(registered, 1.0);
  EXPECT_EQ(at(id, 0.5, false), 5.0);
  EXPECT_EQ(at(id, 1.0, true), 5.0);
  EXPECT_EQ(registered, 3.0);
  EXPECT_DOUBLE_EQ(at(id, 2.0, false), 6.0);
  EXPECT_EQ(at(id, 3.0, true), 7.0);
  EXPECT_EQ(registered, noEvent);
  EXPECT_EQ(at(id, 5.0, false), 7.0);
  EXPECT_EQ(at(id, 6.0, true), 7.0);
  EXPECT_EQ(registered, noEvent);
}

TEST_F(TimeTableTest, StepsTakeTheValueAfterTheStepFromTheirEvent) {
  const double step[] = {0, 0, 1, 0, 1, 1, 2, 1};
  const int id = init(step, 4, 0.0, 1);
  EXPECT_EQ(registered, 1.0);
  EXPECT_EQ(at(id, 0.5, false), 0.0);
  EXPECT_EQ(at(id, 0.999, false), 0.0);
  EXPECT_EQ(at(id, 1.0, true), 1.0);
  EXPECT_EQ(registered, 2.0);
  EXPECT_EQ(at(id, 1.5, false), 1.0);
  // A step at the last abscissa: a zero-width last interval gives the value after it.
  const double last[] = {0, 0, 2, 0, 2, 1};
  const int end = init(last, 3, 0.0, 1);
  EXPECT_EQ(registered, 2.0);
  EXPECT_EQ(at(end, 2.0, true), 1.0);
  EXPECT_EQ(registered, noEvent);
  EXPECT_EQ(at(end, 3.0, false), 1.0);
}

TEST_F(TimeTableTest, ExtrapolationContinuesTheEndIntervals) {
  const double rows[] = {0, 0, 1, 2, 2, 3};
  const int id = init(rows, 3, 0.0, 1);
  EXPECT_DOUBLE_EQ(at(id, 0.5, true), 1.0);
  EXPECT_DOUBLE_EQ(at(id, 1.0, true), 2.0);
  EXPECT_EQ(registered, 2.0);
  EXPECT_DOUBLE_EQ(at(id, 2.0, true), 3.0);
  EXPECT_EQ(registered, noEvent);
  EXPECT_DOUBLE_EQ(at(id, 4.0, false), 5.0);
  // Between events the interval stays: a continuous call past the event extends it.
  const int other = init(rows, 3, 0.0, 1);
  EXPECT_DOUBLE_EQ(at(other, 1.5, false), 3.0);
}

TEST_F(TimeTableTest, PeriodicTablesMoveTheirOffsetByWholePeriods) {
  const double rows[] = {0, 0, 4, 8, 10, 10};
  const int id = init(rows, 3, 0.0, 2);
  EXPECT_EQ(registered, 4.0);
  EXPECT_DOUBLE_EQ(at(id, 25.0, true), 8.0 + 2.0 / 6.0);   // tau = 5 in [4, 10]
  EXPECT_EQ(InterpolationTables[id].timeOffset, 20.0);
  EXPECT_EQ(registered, 30.0);
  EXPECT_DOUBLE_EQ(at(id, 30.0, true), 0.0);
  EXPECT_EQ(InterpolationTables[id].timeOffset, 30.0);
  EXPECT_EQ(InterpolationTables[id].interval[0], 1);
  EXPECT_EQ(registered, 34.0);
  // Started inside a later period.
  const int late = init(rows, 3, 0.0, 2, 0, 12.0);
  EXPECT_EQ(InterpolationTables[late].timeOffset, 10.0);
  EXPECT_EQ(registered, 14.0);
}

TEST_F(TimeTableTest, SplineTimeTableFollowsTheOneDimensionalCubic) {
  const double rows[] = {0, 1, 1, 3, 3, 2, 4, 5, 7, 4};
  const int time = init(rows, 5, 0.0, 1, 1);
  const int table = static_cast<int>(trvTableInit(1, 1, nullptr, nullptr, rows, 5, 2, 0));
  for (double t : {0.3, 2.0, 4.25, 6.0}) {
    EXPECT_NEAR(at(time, t, true), trvTableIpo(table, 2, t), 1e-14) << t;
  }
}

TEST_F(TimeTableTest, RefusedTables) {
  const double rows[] = {0, 0, 1, 1, 1, 2};
  // A wrong extrapolation fails after the table has been registered.
  EXPECT_EQ(messageOf([&] { init(rows, 3, 0.0, 3); }),
            "Extrapolation argument for table \"NoName(3,2)\"\nis 3, which is wrong (should be "
            "0, 1 or 2).\n");
  EXPECT_EQ(LastTableId, 0);
  // A spline through a step and a periodic table without a period are not kept.
  EXPECT_EQ(messageOf([&] { init(rows, 3, 0.0, 1, 1); }),
            "The values of the first column of table \"NoName(3,2)\" are\nNOT STRICT "
            "monotonically increasing because\n   NoName(2,1) (=  1.000000000000000e+00) >=\n"
            "   NoName(3,1) (=  1.000000000000000e+00).\n");
  const double flat[] = {1, 0, 1, 1};
  EXPECT_EQ(messageOf([&] { init(flat, 2, 0.0, 2); }),
            "Table \"NoName(2,2)\" cannot be repeated periodically:\nits first and last time are "
            "equal (period 0).\n");
  EXPECT_EQ(LastTableId, 0);
  // The interpolation checks.
  const int id = init(rows, 3, 0.0, 1);
  const double line[] = {0, 0, 1, 1};
  const int oneD = static_cast<int>(trvTableInit(1, 0, nullptr, nullptr, line, 2, 2, 0));
  EXPECT_EQ(messageOf([&] { trvTableTimeIpo(id, 3, 0.0); }),
            "Table \"NoName(3,2)\" is used for time-interpolation\nin column 3, which is out of "
            "range.\n");
  EXPECT_EQ(messageOf([&] { trvTableTimeIpo(oneD, 2, 0.0); }),
            "Table \"NoName(2,2)\" is not defined for time-interpolation\n(table defined for "
            "1D-interpolation).\n");
  EXPECT_EQ(messageOf([&] { trvTableTimeIpo(9, 2, 0.0); }),
            "ID (= 9) of a table is not in the range 0 .. 2\n");
}

TEST_F(TimeTableTest, ModelicaAdapterNumbering) {
  const double rows[] = {1, 5, 3, 7};
  InitialCallTime = 0.0;
  duser_[2] = noEvent;
  // Smoothness 1 (linear) and extrapolation 1 (hold) in the library's numbering.
  const int id = ModelicaTables_CombiTimeTable_init("NoName", "", rows, 2, 2, 0.0, 1, 1);
  EXPECT_EQ(InterpolationTables[id].extrapolation, 0);
  EXPECT_EQ(duser_[2], 1.0);
  EventFlag = 0;
  EXPECT_EQ(ModelicaTables_CombiTimeTable_interpolate(id, 2, 0.0), 5.0);
  // The lowest int has no predecessor: it reaches the service, which refuses it.
  EXPECT_NE(messageOf([&] {
              ModelicaTables_CombiTimeTable_init("NoName", "", rows, 2, 2, 0.0, 1, INT_MIN);
            }).find("is -2147483648, which is wrong"),
            std::string::npos);
  EXPECT_NE(messageOf([&] {
              ModelicaTables_CombiTimeTable_init("NoName", "", rows, 2, 2, 0.0, INT_MIN, 1);
            }).find("nipoType=-2147483648"),
            std::string::npos);
}

TEST_F(TimeTableTest, SimplePairAdvancesOnlyAtEvents) {
  const double rows[] = {0, 0, 1, 1, 2, 4, 3, 9};
  duser_[2] = noEvent;
  const double id = trvTableTimeInitSimple(1.5, 0, nullptr, nullptr, rows, 4, 2, 0);
  EXPECT_EQ(InterpolationTables[0].interval[0], 2);
  EXPECT_EQ(duser_[2], 2.0);
  duser_[2] = noEvent;
  EXPECT_DOUBLE_EQ(trvTableTimeIpoSimple(id, 2, 2.5, 0), 5.5);   // interval [1, 2] extended
  EXPECT_EQ(duser_[2], noEvent);
  EXPECT_DOUBLE_EQ(trvTableTimeIpoSimple(id, 2, 2.5, 1), 6.5);
  EXPECT_EQ(duser_[2], noEvent);   // the last interval is continued: no further event
  duser_[2] = noEvent;
  EXPECT_DOUBLE_EQ(trvTableTimeIpoSimple(id, 2, 3.5, 1), 11.5);
  EXPECT_EQ(duser_[2], noEvent);
}

}  // namespace

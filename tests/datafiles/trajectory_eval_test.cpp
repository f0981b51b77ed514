// Trajectory evaluation: intervals and discontinuities, extrapolation, signs and missing
// names, the convex Hermite spline, the four storage types, the accessors and rows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/messages.h"
#include "datafiles/trajectory.h"
#include "datafiles/trajectory_access.h"
#include "datafiles/trajectory_eval.h"
#include "support/test_fixtures.h"

namespace {

// A trajectory of class "Atrajectory" 1.1 in text form: the time and one or more
// signals in one data matrix; info: one dataInfo row per signal after the time.
std::string trajectoryText(const std::vector<std::string>& names,
                           const std::vector<std::string>& info,
                           const std::vector<std::vector<double>>& rows) {
  // The time takes the first dataInfo row, written here, so info holds one row less than names.
  // rows must not be empty, since its first row gives the column count.
  std::string text = "#1\nchar Aclass(3,11)\nAtrajectory\n1.1\n\n";
  text += "char name(" + std::to_string(names.size()) + ",20)\n";
  for (const auto& n : names) text += n + "\n";
  text += "\nchar description(" + std::to_string(names.size()) + ",1)\n";
  for (size_t i = 0; i < names.size(); ++i) text += "d\n";
  text += "\nint dataInfo(" + std::to_string(names.size()) + ",4)\n0 1 0 0\n";
  for (const auto& r : info) text += r + "\n";
  text += "\ndouble data_1(" + std::to_string(rows.size()) + "," +
          std::to_string(rows[0].size()) + ")\n";
  char number[64];
  for (const auto& r : rows) {
    for (double v : r) {
      // Seventeen significant digits bring a double back unchanged when the text is read, so tests
      // can compare with the literal values.
      std::snprintf(number, sizeof number, "%.17g ", v);
      text += number;
    }
    text += "\n";
  }
  return text;
}

class TrajectoryEval : public ::testing::Test {
 protected:
  // Reads the text as a trajectory of the kind (0 float, 1 double, 2 float rows, 3
  // double rows); released with the fixture.
  Atrajectory* read(const std::string& text, int kind) {
    char name[32];
    // The count of earlier reads makes the file name unique, so a test can hold several
    // trajectories at once.
    std::snprintf(name, sizeof name, "t%zu.txt", files_.size());
    const std::string path = dir_.write(name, text);
    Atrajectory* traj = atrajReadFile(path.c_str(), kind);
    EXPECT_NE(traj, nullptr) << LastErrorText;
    files_.push_back(traj);
    return traj;
  }
  void TearDown() override {
    for (Atrajectory* t : files_) atrajFree(t);
  }

  // One signal at t through the evaluator of the storage kind.
  static double eval(Atrajectory* traj, double t) {
    // Room for four outputs, so the set-up before may select at most four signals. The first
    // selected one is returned; with all signals selected that would be the time, which is why
    // callers name "u".
    double v[4] = {};
    switch (traj->data[0].type) {
      case realMatrix: atrajEvalRD(traj, t, v); break;
      case doubleMatrix: atrajEvalD(traj, t, v); break;
      case realRowMatrix: atrajEvalRowR(traj, t, v); break;
      default: atrajEvalRowD(traj, t, v); break;
    }
    return v[0];
  }

  TemporaryDirectory dir_;
  std::vector<Atrajectory*> files_;
};

// The data of the jump at 1: rows (0, 0), (1, 1), (1, 5), (2, 6), linear, held outside.
const std::string jumpData =
    trajectoryText({"time", "u"}, {"1 2 0 -1"}, {{0, 0}, {1, 1}, {1, 5}, {2, 6}});

TEST_F(TrajectoryEval, JumpIsReportedAndPassedInEveryStorageKind) {
  for (int kind = 0; kind < 4; ++kind) {
    SCOPED_TRACE(kind);
    Atrajectory* traj = read(jumpData, kind);
    const char* names[] = {"u"};
    ASSERT_EQ(atrajEvalInit(traj, names, 1, 0.0), 0);
    int flag = -1;
    // Set up at 0, the next event is the jump at 1, and flag 1 marks it as a real discontinuity.
    EXPECT_EQ(atrajNextDiscontinuity(traj, &flag), 1.0);
    EXPECT_EQ(flag, 1);
    EXPECT_NEAR(eval(traj, 0.5), 0.5, 1e-6);
    // Until the update the evaluator stays on the segment before the jump, so time 1 still gives
    // 1. After the update the same time gives 5.
    EXPECT_NEAR(eval(traj, 1.0), 1.0, 1e-6);
    atrajUpdateDiscontinuity(traj);
    EXPECT_NEAR(eval(traj, 1.0), 5.0, 1e-6);
    EXPECT_NEAR(eval(traj, 1.5), 5.5, 1e-6);
    // With no jump left the end of the data is returned, and flag 0 tells it from a discontinuity.
    EXPECT_EQ(atrajNextDiscontinuity(traj, &flag), 2.0);
    EXPECT_EQ(flag, 0);
  }
}

TEST_F(TrajectoryEval, SetUpAtTheJumpUsesTheValuesAfterIt) {
  Atrajectory* traj = read(jumpData, 1);
  // No names and a count of 0 select every signal, the time included, so v[0] is the time and v[1]
  // is u.
  ASSERT_EQ(atrajEvalInit(traj, nullptr, 0, 1.0), 0);
  int flag = -1;
  atrajNextDiscontinuity(traj, &flag);
  // A start exactly at the jump counts as past it: no discontinuity is pending, and u is 5 without
  // an update.
  EXPECT_EQ(flag, 0);
  double v[2];
  atrajEvalD(traj, 1.0, v);
  EXPECT_EQ(v[1], 5.0);
}

TEST_F(TrajectoryEval, JumpAtTheFirstRowAheadOfTheStartStaysADiscontinuity) {
  Atrajectory* traj =
      read(trajectoryText({"time", "u"}, {"1 2 0 0"}, {{1, 2}, {1, 7}, {2, 8}}), 1);
  const char* names[] = {"u"};
  ASSERT_EQ(atrajEvalInit(traj, names, 1, 0.0), 0);
  int flag = 0;
  EXPECT_EQ(atrajNextDiscontinuity(traj, &flag), 1.0);
  EXPECT_EQ(flag, 1);
  // Ahead of the first row the value before the jump is held, 2 and not 7. Only the update moves
  // on to the segment that starts with 7.
  EXPECT_EQ(eval(traj, 0.5), 2.0);
  atrajUpdateDiscontinuity(traj);
  EXPECT_EQ(eval(traj, 1.0), 7.0);
  EXPECT_EQ(eval(traj, 1.5), 7.5);
}

TEST_F(TrajectoryEval, ExtrapolationHoldsOrExtendsTheLine) {
  // Rows (0, 0), (1, 1), (2, 3): the last line has slope 2, the first slope 1.
  struct Case {
    int extrapolation;
    double before;  // at -1
    double after;   // at 3
  } cases[] = {{-1, 0, 3}, {0, 0, 3}, {1, -1, 5}};
  // With extrapolation 1 the first line gives 0 - 1 * 1 = -1 at time -1 and the last gives 3 + 2 *
  // 1 = 5 at time 3. With -1 and 0 the end values 0 and 3 are held.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extrapolation);
    for (int kind = 0; kind < 4; ++kind) {
      Atrajectory* traj = read(trajectoryText({"time", "u"},
                                              {"1 2 0 " + std::to_string(c.extrapolation)},
                                              {{0, 0}, {1, 1}, {2, 3}}),
                               kind);
      const char* names[] = {"u"};
      ASSERT_EQ(atrajEvalInit(traj, names, 1, -1.0), 0);
      EXPECT_NEAR(eval(traj, -1.0), c.before, 1e-6);
      EXPECT_NEAR(eval(traj, 3.0), c.after, 1e-6);
    }
  }
}

TEST_F(TrajectoryEval, SetUpAfterTheLastRowHoldsTheLastValue) {
  Atrajectory* traj = read(trajectoryText({"time", "u"}, {"1 2 0 1"}, {{0, 0}, {1, 1}, {2, 3}}), 1);
  const char* names[] = {"u"};
  ASSERT_EQ(atrajEvalInit(traj, names, 1, 2.5), 0);
  // The row asks for extrapolation 1, which gives 5 here when the set-up lies ahead of the data. A
  // set-up after the last row holds 3 instead.
  EXPECT_EQ(eval(traj, 3.0), 3.0);
  EXPECT_EQ(eval(traj, 10.0), 3.0);
}

TEST_F(TrajectoryEval, NegativeColumnNegatesAndMissingNamesGiveZero) {
  Atrajectory* traj = read(
      trajectoryText({"time", "a", "b"}, {"1 -2 0 0", "1 3 0 0"}, {{0, 1, 10}, {2, 3, 30}}), 1);
  const char* names[] = {"a", "nothere", "b", "gone"};
  // Missing names give result 1, not their number, and the trajectory stays usable. The error text
  // lists each of them on its own line.
  ASSERT_EQ(atrajEvalInit(traj, names, 4, 0.0), 1);
  EXPECT_STREQ(LastErrorText, "   nothere\n   gone\n");
  double v[4];
  for (double t : {0.0, 1.0, 5.0}) {
    ASSERT_EQ(atrajEvalD(traj, t, v), 0);
    // Signal a runs from 1 to 3 over two time units, so it is 1 + t inside the data and is held at
    // 3 after it. The minus sign of the column applies to both.
    EXPECT_EQ(v[0], -(t < 2 ? 1 + t : 3));
    EXPECT_EQ(v[1], 0.0);
    EXPECT_EQ(v[3], 0.0);
  }
  // The loop ends at time 5, so this is the last value of b held beyond the data.
  EXPECT_EQ(v[2], 30.0);
}

TEST_F(TrajectoryEval, SetUpErrors) {
  Atrajectory* traj = read(jumpData, 1);
  const char* names[] = {"u"};
  EXPECT_EQ(atrajEvalInit(nullptr, names, 1, 0.0), 2);
  EXPECT_STREQ(LastErrorText, "Argument traj=Null of function atrajEvalInit.\n");
  EXPECT_EQ(atrajEvalInit(traj, names, 0, 0.0), 2);
  EXPECT_STREQ(LastErrorText, "Argument nname=0 is wrong.\n");
  // A wrong evaluator sets every output to 0 and says which type it needs.
  ASSERT_EQ(atrajEvalInit(traj, names, 1, 0.0), 0);
  // The start value 9 shows that the failing call really writes the 0.
  float f[1] = {9.0f};
  EXPECT_EQ(atrajEvalR(traj, 0.5f, f), 1);
  EXPECT_EQ(f[0], 0.0f);
  EXPECT_STREQ(LastErrorText, "Signal \"u\" has not type \"realMatrix\".\n");
}

// Samples of a convex function, y = (x - 1)^2 + x^3/4 on [0, 3], unevenly spaced.
const std::vector<std::vector<double>> convexRows = {
    {0, 1}, {0.4, 0.376}, {1, 0.25}, {1.5, 1.09375}, {2.2, 4.102}, {3, 10.75}};

TEST_F(TrajectoryEval, HermiteSplinesTouchThePolygonAndStayConvexInsideIt) {
  for (int order = 1; order <= 4; ++order) {
    SCOPED_TRACE(order);
    // Both signals read column 2, "lin" with linear interpolation. So v[2] is the data polygon at
    // the same time as the curve in v[1].
    Atrajectory* traj =
        read(trajectoryText({"time", "u", "lin"},
                            {"1 2 " + std::to_string(order) + " 0", "1 2 0 0"}, convexRows),
             1);
    ASSERT_EQ(atrajEvalInit(traj, nullptr, 0, 0.0), 0);
    double v[3];
    // The end points and the midpoints of the interior segments lie on the curve.
    atrajEvalD(traj, 0.0, v);
    EXPECT_NEAR(v[1], 1.0, 1e-12);
    atrajEvalD(traj, 3.0, v);
    EXPECT_NEAR(v[1], 10.75, 1e-12);
    // The first and last segments are left out, because the curve meets the end rows themselves
    // there. For i = 1 the point is (0.7, 0.313), halfway between rows 1 and 2.
    for (size_t i = 1; i + 2 < convexRows.size(); ++i) {
      const double xm = (convexRows[i][0] + convexRows[i + 1][0]) / 2;
      const double ym = (convexRows[i][1] + convexRows[i + 1][1]) / 2;
      atrajEvalD(traj, xm, v);
      EXPECT_NEAR(v[1], ym, 1e-10) << "midpoint " << xm;
    }
    // At every interior vertex the curve lies strictly inside the triangle of the
    // vertex and its two touching points: above the vertex, below their chord.
    const size_t last = convexRows.size() - 1;
    for (size_t i = 1; i < last; ++i) {
      // The touching point towards a neighbouring row is the midpoint of the segment, or the row
      // itself when it is an end of the data. For vertex 1 these are (0, 1) and (0.7, 0.313), so
      // the chord at 0.4 is about 0.607, above the vertex value 0.376.
      auto touch = [&](size_t j, size_t end) {
        return j == end ? convexRows[j]
                        : std::vector<double>{(convexRows[j][0] + convexRows[i][0]) / 2,
                                              (convexRows[j][1] + convexRows[i][1]) / 2};
      };
      const std::vector<double> l = touch(i - 1, 0), r = touch(i + 1, last);
      const double xv = convexRows[i][0];
      const double chord = l[1] + (xv - l[0]) * (r[1] - l[1]) / (r[0] - l[0]);
      atrajEvalD(traj, xv, v);
      // The margin of a thousandth of the gap rejects a curve that merely follows the polygon
      // through the vertex.
      EXPECT_GT(v[1], convexRows[i][1] + 1e-3 * (chord - convexRows[i][1])) << "vertex " << xv;
      EXPECT_LT(v[1], chord) << "vertex " << xv;
    }
    // On a fine grid: never below the polygon (the data's linear interpolation), and
    // convex (no negative second difference).
    std::vector<double> ys;
    const int n = 600;
    for (int k = 0; k <= n; ++k) {
      const double t = 3.0 * k / n;
      atrajEvalD(traj, t, v);
      EXPECT_GE(v[1], v[2] - 1e-12) << "at " << t;
      ys.push_back(v[1]);
    }
    // The sign of the second difference shows convexity only because the grid is even. The small
    // negative bound allows for rounding.
    for (int k = 1; k < n; ++k) EXPECT_GE(ys[k - 1] - 2 * ys[k] + ys[k + 1], -1e-9) << k;
  }
}

TEST_F(TrajectoryEval, TwoRowSegmentsAndRowStorageInterpolateLinearly) {
  // Order 3 on a segment of two rows; order 3 on row storage.
  Atrajectory* two = read(trajectoryText({"time", "u"}, {"1 2 3 0"}, {{0, 0}, {2, 4}}), 1);
  ASSERT_EQ(atrajEvalInit(two, nullptr, 0, 0.0), 0);
  double v[2];
  atrajEvalD(two, 0.5, v);
  // The line from (0, 0) to (2, 4) has slope 2, so 0.5 gives 1.
  EXPECT_DOUBLE_EQ(v[1], 1.0);
  Atrajectory* rows = read(trajectoryText({"time", "u"}, {"1 2 3 0"}, convexRows), 3);
  ASSERT_EQ(atrajEvalInit(rows, nullptr, 0, 0.0), 0);
  atrajEvalRowD(rows, 1.25, v);
  // Time 1.25 is halfway between the rows at 1 and 1.5, so the line gives the mean of their
  // values.
  EXPECT_DOUBLE_EQ(v[1], (0.25 + 1.09375) / 2);
}

TEST_F(TrajectoryEval, FloatAndDoubleEvaluationAgreeWithinFloatTolerance) {
  const std::string text =
      trajectoryText({"time", "u", "w"}, {"1 2 2 1", "1 2 4 0"}, convexRows);
  Atrajectory* d = read(text, 1);
  Atrajectory* f = read(text, 0);
  // Both are set up at -0.5, ahead of the data, so the sweep covers extrapolation at both ends: u
  // extends its line, w holds its value.
  ASSERT_EQ(atrajEvalInit(d, nullptr, 0, -0.5), 0);
  ASSERT_EQ(atrajEvalInit(f, nullptr, 0, -0.5), 0);
  for (double t = -0.5; t <= 3.5; t += 0.01) {
    double vd[3], vr[3];
    float vf[3];
    atrajEvalD(d, t, vd);
    atrajEvalRD(f, t, vr);
    atrajEvalR(f, static_cast<float>(t), vf);
    for (int k = 0; k < 3; ++k) {
      // The tolerance is relative for large values and absolute near zero, where a purely relative
      // one would shrink to nothing.
      EXPECT_NEAR(vr[k], vd[k], 1e-5 * (1 + std::fabs(vd[k]))) << t;
      EXPECT_EQ(vr[k], static_cast<double>(vf[k]));   // widened in place, unchanged
    }
  }
}

TEST_F(TrajectoryEval, AccessorsAndRows) {
  Atrajectory* traj = read(
      trajectoryText({"time", "a", "b"}, {"1 -2 0 0", "1 3 0 0"}, {{0, 1, 10}, {2, 3, 30}}), 1);
  EXPECT_EQ(atrajNsignals(traj), 3);
  EXPECT_STREQ(atrajSignalName(traj, 2), "b");
  // Indices start at 0 and the time counts as a signal, so 3 is the first one past the end.
  EXPECT_EQ(atrajSignalName(traj, 3), nullptr);
  EXPECT_EQ(atrajNrow(traj), 2);
  EXPECT_EQ(atrajFirstAbscissa(traj), 0.0);
  EXPECT_EQ(atrajLastAbscissa(traj), 2.0);
  atrajSetNpoints(traj, 1);
  // One point cannot span a range, and the count becomes 201.
  EXPECT_EQ(traj->nPoints, 201);
  double row[3] = {7, 7, 7};
  ASSERT_EQ(atrajGetRowD(traj, 1, row), 0);
  EXPECT_EQ(row[0], 2.0);
  // The column sign applies to whole rows too: a is stored as 3 and returned as -3.
  EXPECT_EQ(row[1], -3.0);
  EXPECT_EQ(row[2], 30.0);
  double untouched = 7;
  // The last two arguments are a start and an excluded end, so 2, 2 is an empty range: it succeeds
  // and writes nothing.
  EXPECT_EQ(atrajGetRowDsub(traj, 0, &untouched, 2, 2), 0);
  EXPECT_EQ(untouched, 7.0);
  EXPECT_EQ(atrajGetRowD(traj, 2, row), 1);
  EXPECT_STREQ(LastErrorText, "irow=2 of atrajGetRow is not in range 0..1.\n");
  // A start after the end is an error, unlike the empty range above. An end of 4 fails as well,
  // since with three signals the end may be 3 at most.
  EXPECT_EQ(atrajGetRowDsub(traj, 0, row, 2, 1), 1);
  EXPECT_EQ(atrajGetRowDsub(traj, 0, row, 0, 4), 1);
  EXPECT_STREQ(LastErrorText, "Index to atrajGetRowDsub 0..4 is not in range 0..3.\n");
}

}  // namespace

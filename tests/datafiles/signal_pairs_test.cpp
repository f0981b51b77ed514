// Signal pairs: direct pairs into the data, negated copies, resampling of a Hermite
// signal, both sides of a jump, the window, and unknown names.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/messages.h"
#include "datafiles/signal_pairs.h"
#include "datafiles/trajectory.h"
#include "support/test_fixtures.h"

namespace {

// A text trajectory: time, a, b in one data matrix; dataInfo rows for a and b.
std::string pairFile(const std::string& infoA, const std::string& infoB, const std::string& rows,
                     int nrows) {
  // The dataInfo rows give matrix, column, interpolation and extrapolation. A minus sign on the
  // column negates the signal, so "1 -2 0 0" is column 2 of data_1 negated. nrows must match the
  // number of lines in rows.
  return "#1\nchar Aclass(3,11)\nAtrajectory\n1.1\n\nchar name(3,4)\ntime\na\nb\n\n"
         "char description(3,1)\nt\na\nb\n\nint dataInfo(3,4)\n0 1 0 0\n" +
         infoA + "\n" + infoB + "\n\ndouble data_1(" + std::to_string(nrows) + ",3)\n" + rows;
}

class SignalPairs : public ::testing::Test {
 protected:
  Atrajectory* read(const std::string& text, int kind) {
    // Only the latest trajectory is remembered for TearDown, so a test that reads twice has to
    // free the first one itself.
    traj_ = atrajReadFile(dir_.write("pair.txt", text).c_str(), kind);
    EXPECT_NE(traj_, nullptr) << LastErrorText;
    return traj_;
  }
  void TearDown() override { atrajFree(traj_); }

  TemporaryDirectory dir_;
  Atrajectory* traj_ = nullptr;
};

const std::string threeRows = "0 1 10\n1 2 20\n2 3 30\n";

TEST_F(SignalPairs, SameMatrixLinearPairPointsIntoTheDataOrCopiesWithSign) {
  Atrajectory* traj = read(pairFile("1 2 0 0", "1 3 0 0", threeRows, 3), 1);
  int n = 0;
  double *x = nullptr, *y = nullptr;
  // Result 0 means that x and y point into the trajectory's own matrix, so they must not be freed
  // and end with the trajectory.
  ASSERT_EQ(atrajSignalXYD(traj, "a", "b", &n, &x, &y), 0);
  const double* data = static_cast<const double*>(traj->data[0].data);
  EXPECT_EQ(n, 3);
  // The matrix is stored by columns: three times come first, then a from offset 3 and b from
  // offset 6.
  EXPECT_EQ(x, data + 3);
  EXPECT_EQ(y, data + 6);
  atrajFree(traj);

  // The float forms on float data, a negative sign: negated copies.
  Atrajectory* f = read(pairFile("1 -2 0 0", "1 3 0 0", threeRows, 3), 0);
  float *fx = nullptr, *fy = nullptr;
  // Result 1 means that both arrays are new and belong to the caller, also the one for b, which
  // has no sign to change.
  ASSERT_EQ(atrajSignalXY(f, "a", "b", &n, &fx, &fy), 1);
  ASSERT_EQ(n, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(fx[i], -(i + 1.0f));
    EXPECT_EQ(fy[i], 10.0f * (i + 1));
  }
  std::free(fx);
  std::free(fy);
}

TEST_F(SignalPairs, HermiteSignalIsResampledOnTheGrid) {
  Atrajectory* traj = read(pairFile("1 2 3 0", "1 3 0 0", "0 0 0\n1 1 0\n2 4 0\n3 9 0\n", 4), 1);
  int n = 0;
  double *x = nullptr, *y = nullptr;
  ASSERT_EQ(atrajSignalOverAbscissaD(traj, "a", &n, &x, &y), 1);
  // The 201 grid points span 0 to 3, which gives the step of 3 / 200 = 0.015 checked below.
  ASSERT_EQ(n, 201);
  EXPECT_EQ(x[0], 0.0);
  EXPECT_EQ(x[200], 3.0);
  EXPECT_EQ(y[0], 0.0);
  EXPECT_EQ(y[200], 9.0);
  for (int i = 1; i < n; ++i) EXPECT_NEAR(x[i] - x[i - 1], 0.015, 1e-12) << i;
  std::free(x);
  std::free(y);
}

TEST_F(SignalPairs, JumpGivesBothSidesWithoutRepeatingTheGridPoint) {
  Atrajectory* traj =
      read(pairFile("1 2 1 0", "1 3 0 0", "0 0 0\n0.5 1 0\n1 2 0\n1 7 0\n1.5 8 0\n2 9 0\n", 6), 1);
  int n = 0;
  double *x = nullptr, *y = nullptr;
  ASSERT_EQ(atrajSignalOverAbscissaD(traj, "a", &n, &x, &y), 1);
  int atJump = 0;
  for (int i = 0; i < n; ++i) {
    if (x[i] == 1.0) {
      ++atJump;
      // The side before the jump comes first with 2, then the side after it with 7, both at
      // abscissa 1.
      EXPECT_EQ(y[i], atJump == 1 ? 2.0 : 7.0);
    }
    if (i > 0) {
      EXPECT_TRUE(x[i] > x[i - 1] || (x[i] == 1.0 && x[i - 1] == 1.0)) << i;
    }
  }
  EXPECT_EQ(atJump, 2);
  // The grid of 201 points over 0 to 2 has a point at 1 already. The two sides of the jump take
  // its place, so the count grows by one and not by two.
  EXPECT_EQ(n, 202);
  EXPECT_EQ(x[n - 1], 2.0);
  std::free(x);
  std::free(y);
}

TEST_F(SignalPairs, WindowKeepsTheLastPartOfTheRange) {
  std::string rows;
  for (int t = 0; t <= 100; t += 5) rows += std::to_string(t) + " " + std::to_string(2 * t) + " 0\n";
  Atrajectory* traj = read(pairFile("1 2 0 0", "1 3 0 0", rows, 21), 3);
  int n = 0;
  double *x = nullptr, *y = nullptr;
  ASSERT_EQ(atrajSignalXYDWindow(traj, "time", 0, "a", 1, &n, &x, &y, 10.0), 1);
  ASSERT_GT(n, 1);
  // The window of 10 is measured back from the last abscissa: 100 - 10 = 90.
  EXPECT_EQ(x[0], 90.0);
  EXPECT_EQ(x[n - 1], 100.0);
  // The signal is 2 * t throughout, so linear interpolation has to give twice the abscissa at any
  // grid point, on a data row or between two.
  EXPECT_DOUBLE_EQ(y[n / 2], 2 * x[n / 2]);
  std::free(x);
  std::free(y);
}

TEST_F(SignalPairs, UnknownNameIsAnError) {
  Atrajectory* traj = read(pairFile("1 2 0 0", "1 3 0 0", threeRows, 3), 1);
  int n = 0;
  double *x = nullptr, *y = nullptr;
  EXPECT_EQ(atrajSignalXYD(traj, "a", "nothere", &n, &x, &y), 2);
  EXPECT_STREQ(LastErrorText, "Signal \"nothere\" is not contained in trajectory.\n");
  float *fx = nullptr, *fy = nullptr;
  EXPECT_EQ(atrajSignalXY(traj, "a", "b", &n, &fx, &fy), 2);   // double data, float form
  EXPECT_STREQ(LastErrorText, "Signal \"b\" has not type \"realMatrix\".\n");
}

}  // namespace

// One- and two-dimensional interpolation: Akima's cubic against scipy inside the table
// and the virtual intervals outside it, linear tables, derivatives, column and kind
// checks, and Akima's surface (grid values, bilinear functions reproduced inside and
// outside the grid, continuity across the grid's border).
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "table_test_support.h"

namespace {

using table_test::TableTest;

// x = {0, 1, 3, 4, 7}, y = {1, 3, 2, 5, 4}, row by row.
const double akimaRows[] = {0, 1, 1, 3, 3, 2, 4, 5, 7, 4};

TEST_F(TableTest, AkimaAgreesWithScipyInsideTheTable) {
  const int id = trvTableInit(1, 1, nullptr, nullptr, akimaRows, 5, 2, 0);
  EXPECT_NEAR(trvTableIpo(id, 2, 0.3), 1.849375, 1e-12);
  EXPECT_NEAR(trvTableIpo(id, 2, 2), 2.48958333333333, 1e-12);
  EXPECT_NEAR(trvTableIpo(id, 2, 4.25), 5.29007170280036, 1e-12);
  // A sweep over the whole table, in both directions of the interval search.
  const ProgramResult py = runPython(
      dir_,
      "import numpy as np\nfrom scipy.interpolate import Akima1DInterpolator\n"
      "f = Akima1DInterpolator([0, 1, 3, 4, 7], [1, 3, 2, 5, 4])\n"
      "u = np.linspace(0, 7, 141)\n"
      "print(' '.join('%.17g %.17g %.17g' % (a, f(a), f(a, 1)) for a in u))\n");
  ASSERT_EQ(py.exitCode, 0) << py.out;
  std::istringstream in(py.out);
  std::vector<double> u, value, slope;
  for (double a, b, c; in >> a >> b >> c;) {
    u.push_back(a);
    value.push_back(b);
    slope.push_back(c);
  }
  ASSERT_EQ(u.size(), 141u);
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t k = 0; k < u.size(); ++k) {
      const size_t i = pass == 0 ? k : u.size() - 1 - k;
      EXPECT_NEAR(trvTableIpo(id, 2, u[i]), value[i], 1e-12) << u[i];
      EXPECT_NEAR(trvTableIpoDer(id, 2, u[i], 2.0), 2.0 * slope[i], 1e-11) << u[i];
    }
  }
}

TEST_F(TableTest, SplineContinuesBeyondTheTableWithItsVirtualIntervals) {
  const int id = trvTableInit(1, 1, nullptr, nullptr, akimaRows, 5, 2, 0);
  EXPECT_NEAR(trvTableIpo(id, 2, -1), -2.80555555555556, 1e-12);
  EXPECT_NEAR(trvTableIpo(id, 2, 8.5), -2.515625, 1e-12);
  // Collinear points stay on their line everywhere.
  const double line[] = {0, 0, 1, 2, 2, 4, 4, 8};
  const int straight = trvTableInit(1, 1, nullptr, nullptr, line, 4, 2, 0);
  EXPECT_NEAR(trvTableIpo(straight, 2, -1), -2, 1e-12);
  EXPECT_NEAR(trvTableIpo(straight, 2, 5), 10, 1e-12);
  EXPECT_NEAR(trvTableIpoDer(straight, 2, 5, 1), 2, 1e-12);
  // Value and slope are continuous where the virtual intervals meet the table.
  for (double end : {0.0, 7.0}) {
    const double h = 1e-7;
    EXPECT_NEAR(trvTableIpo(id, 2, end - h), trvTableIpo(id, 2, end + h), 1e-6) << end;
    EXPECT_NEAR(trvTableIpoDer(id, 2, end - h, 1), trvTableIpoDer(id, 2, end + h, 1), 1e-5);
  }
}

TEST_F(TableTest, TwoRowsGiveOneLineForSplineAndLinear) {
  const double rows[] = {1, 3, 3, 7};
  const int spline = trvTableInit(1, 1, nullptr, nullptr, rows, 2, 2, 0);
  const int linear = trvTableInit(1, 0, nullptr, nullptr, rows, 2, 2, 0);
  for (double u : {-4.0, 0.0, 1.0, 2.5, 3.0, 9.0}) {
    EXPECT_NEAR(trvTableIpo(spline, 2, u), 2 * u + 1, 1e-12) << u;
    EXPECT_NEAR(trvTableIpo(linear, 2, u), 2 * u + 1, 1e-12) << u;
  }
}

TEST_F(TableTest, DerivativesOfSplineAndLinearTables) {
  const int spline = trvTableInit(1, 1, nullptr, nullptr, akimaRows, 5, 2, 0);
  const int linear = trvTableInit(1, 0, nullptr, nullptr, akimaRows, 5, 2, 0);
  // Chain rule against central differences of the spline at points inside and outside.
  for (double u : {-0.7, 0.4, 2.2, 5.5, 8.0}) {
    const double h = 1e-4;
    const double d1 = (trvTableIpo(spline, 2, u + h) - trvTableIpo(spline, 2, u - h)) / (2 * h);
    const double d2 = (trvTableIpoDer(spline, 2, u + h, 1) - trvTableIpoDer(spline, 2, u - h, 1)) /
                      (2 * h);
    const double d3 = (trvTableIpoDerDer(spline, 2, u + h, 1, 0) -
                       trvTableIpoDerDer(spline, 2, u - h, 1, 0)) / (2 * h);
    EXPECT_NEAR(trvTableIpoDer(spline, 2, u, 3), 3 * d1, 1e-6) << u;
    EXPECT_NEAR(trvTableIpoDerDer(spline, 2, u, 3, 0.5), 9 * d2 + 0.5 * d1, 1e-5) << u;
    EXPECT_NEAR(trvTableIpoDerDerDer(spline, 2, u, 3, 0.5, 2), 27 * d3 + 4.5 * d2 + 2 * d1, 1e-4)
        << u;
  }
  // Linear: the interval's slope, no higher derivatives; beyond the ends the end lines.
  EXPECT_DOUBLE_EQ(trvTableIpoDer(linear, 2, 2, 2), -1.0);
  EXPECT_DOUBLE_EQ(trvTableIpo(linear, 2, -1), -1.0);
  EXPECT_DOUBLE_EQ(trvTableIpo(linear, 2, 10), 3.0);
  EXPECT_EQ(trvTableIpoDerDer(linear, 2, 2, 1, 1), 0.0);
  EXPECT_EQ(trvTableIpoDerDerDer(linear, 2, 2, 1, 1, 1), 0.0);
  // At an abscissa both neighbouring cubics give the table value.
  for (double u : {1.0, 3.0, 4.0}) {
    EXPECT_NEAR(trvTableIpo(spline, 2, u), trvTableIpo(linear, 2, u), 1e-13) << u;
  }
}

TEST_F(TableTest, OneDimensionalChecks) {
  const int id = trvTableInit(1, 0, nullptr, nullptr, akimaRows, 5, 2, 0);
  const int surface = trvTableInit(2, 0, "TestTable_3", nullptr, nullptr, 0, 0, 0);
  const std::string column = "Table \"NoName(5,2)\" is used for 1D-interpolation\nin column %d, "
                             "which is out of range.\n";
  EXPECT_EQ(messageOf([&] { trvTableIpo(id, 1, 0); }),
            "Table \"NoName(5,2)\" is used for 1D-interpolation\nin column 1, which is out of "
            "range.\n");
  EXPECT_EQ(messageOf([&] { trvTableIpoDer(id, 3, 0, 1); }),
            "Table \"NoName(5,2)\" is used for 1D-interpolation\nin column 3, which is out of "
            "range.\n");
  EXPECT_EQ(messageOf([&] { trvTableIpoDerDer(id, 2.5, 0, 1, 1); }),
            "DerDer: Table \"NoName(5,2)\" is used for 1D-interpolation\nin column 3, which is "
            "out of range.\n");
  EXPECT_EQ(messageOf([&] { trvTableIpoDerDerDer(id, 0, 0, 1, 1, 1); }),
            "DerDerDer: Table \"NoName(5,2)\" is used for 1D-interpolation\nin column 0, which "
            "is out of range.\n");
  EXPECT_EQ(messageOf([&] { trvTableIpo(surface, 2, 0); }),
            "Table \"TestTable_3(4,4)\" is not defined for 1D-interpolation\n(table defined for "
            "2D-interpolation).\n");
  EXPECT_EQ(messageOf([&] { trvTableIpo(7, 2, 0); }),
            "ID (= 7) of a table is not in the range 0 .. 1\n");
  EXPECT_EQ(messageOf([&] { trvTable2DIpo(id, 0, 0); }),
            "Table \"NoName(5,2)\" is not defined for 2D-interpolation\n(table defined for "
            "1D-interpolation).\n");
  // A single row is a constant.
  const double one[] = {3, 4};
  const int single = trvTableInit(1, 1, nullptr, nullptr, one, 1, 2, 0);
  EXPECT_EQ(trvTableIpo(single, 2, -5), 4.0);
  EXPECT_EQ(trvTableIpoDer(single, 2, -5, 1), 0.0);
}

// A 2D table (row by row) of f on the grid u1 = xs, u2 = ys.
template <class F>
std::vector<double> gridOf(const std::vector<double>& xs, const std::vector<double>& ys, F f) {
  std::vector<double> data = {0.0};
  data.insert(data.end(), ys.begin(), ys.end());
  for (double x : xs) {
    data.push_back(x);
    for (double y : ys) data.push_back(f(x, y));
  }
  return data;
}

const std::vector<double> xs = {0, 1, 2.5, 3, 5};
const std::vector<double> ys = {-1, 0, 2, 4.5};

double bilinear(double u1, double u2) { return 1.5 - 2 * u1 + 0.75 * u2 + 0.3 * u1 * u2; }
double wavy(double u1, double u2) { return std::sin(u1) * std::cos(0.7 * u2) + 0.1 * u1 * u1; }

TEST_F(TableTest, SurfaceReturnsTheGridValues) {
  const std::vector<double> data = gridOf(xs, ys, wavy);
  const int id = trvTableInit(2, 1, nullptr, nullptr, data.data(), 6, 5, 0);
  for (double x : xs) {
    for (double y : ys) EXPECT_NEAR(trvTable2DIpo(id, x, y), wavy(x, y), 1e-12) << x << " " << y;
  }
}

// Inside the grid a bilinear function is reproduced exactly. Outside, the virtual cells
// continue the corner slopes linearly over cells as wide as their inner neighbours, which
// is exact on an evenly spaced grid.
TEST_F(TableTest, SurfaceReproducesABilinearFunction) {
  const std::vector<double> data = gridOf(xs, ys, bilinear);
  const int id = trvTableInit(2, 1, nullptr, nullptr, data.data(), 6, 5, 0);
  const std::vector<double> evenX = {0, 1, 2, 3, 4}, evenY = {-1, 0.5, 2, 3.5};
  const std::vector<double> even = gridOf(evenX, evenY, bilinear);
  const int evenId = trvTableInit(2, 1, nullptr, nullptr, even.data(), 6, 5, 0);
  struct Case {
    int id;
    std::vector<double> u1s, u2s;
  };
  const Case cases[] = {
      {id, {0, 0.5, 2.7, 3, 4.9, 5}, {-1, -0.5, 1, 3, 4.5}},
      {evenId, {-2, -0.3, 0.5, 2.7, 4, 4.9, 6}, {-3, -1, 0.1, 2.2, 3.5, 4.2, 6}},
  };
  for (const Case& c : cases) {
    for (double u1 : c.u1s) {
      for (double u2 : c.u2s) {
        SCOPED_TRACE(testing::Message() << c.id << ": " << u1 << " " << u2);
        EXPECT_NEAR(trvTable2DIpo(c.id, u1, u2), bilinear(u1, u2), 1e-11);
        const double fu1 = -2 + 0.3 * u2, fu2 = 0.75 + 0.3 * u1;
        EXPECT_NEAR(trvTable2DIpoDer(c.id, u1, u2, 0.5, -2), 0.5 * fu1 - 2 * fu2, 1e-10);
      }
    }
  }
}

TEST_F(TableTest, SurfaceIsContinuousAcrossTheBorderOfTheGrid) {
  const std::vector<double> data = gridOf(xs, ys, wavy);
  const int id = trvTableInit(2, 1, nullptr, nullptr, data.data(), 6, 5, 0);
  const double h = 1e-7;
  struct Crossing {
    double u1, u2, d1, d2;   // a point on the border and the direction across it
  };
  const Crossing crossings[] = {
      {0, 1, 1, 0},   {5, 0.7, 1, 0},  {2.2, -1, 0, 1}, {3.7, 4.5, 0, 1},   // edges
      {0, -1, 1, 1},  {5, 4.5, 1, 1},  {0, 4.5, 1, -1}, {5, -1, -1, 1},     // corners
      {-1, -1, 1, 0}, {6, 4.5, 0, 1},  {-0.5, 4.5, 0, 1}, {5, -2, 1, 0},    // outside
  };
  for (const Crossing& c : crossings) {
    SCOPED_TRACE(testing::Message() << c.u1 << " " << c.u2);
    const double a1 = c.u1 - h * c.d1, a2 = c.u2 - h * c.d2;
    const double b1 = c.u1 + h * c.d1, b2 = c.u2 + h * c.d2;
    EXPECT_NEAR(trvTable2DIpo(id, a1, a2), trvTable2DIpo(id, b1, b2), 1e-6);
    for (int k = 0; k < 2; ++k) {
      const double du1 = k == 0 ? 1 : 0, du2 = 1 - du1;
      EXPECT_NEAR(trvTable2DIpoDer(id, a1, a2, du1, du2), trvTable2DIpoDer(id, b1, b2, du1, du2),
                  1e-5);
    }
  }
}

// A linear table reproduces a bilinear function in every cell and, beyond the grid, in
// the corner cells continued. Its total derivatives are those of the function: points off
// the cells' middles (where the two weights of a direction differ) and seeds of both signs.
TEST_F(TableTest, LinearSurfaceDerivativesOffTheCellMiddles) {
  const std::vector<double> data = gridOf(xs, ys, bilinear);
  const int id = trvTableInit(2, 0, nullptr, nullptr, data.data(), 6, 5, 0);
  struct Case {
    double u1, u2, der_u1, der_u2, der2_u1, der2_u2;
  };
  const Case cases[] = {
      {1.3, 0.4, 1, 0, 0, 0},        {1.3, 0.4, 0, 1, 0, 0},      {2.2, 3.9, 0.5, -2, 1, 0},
      {0.1, -0.8, -3, 0.25, 0, 2},   {4.6, 0.5, 2, 3, -1, 0.5},   {-1.5, 5.5, 1, -1, 0.5, 0.5},
      {6, -2, -0.5, 4, 2, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.u1 << " " << c.u2);
    const double fu1 = -2 + 0.3 * c.u2, fu2 = 0.75 + 0.3 * c.u1, fu1u2 = 0.3;
    EXPECT_NEAR(trvTable2DIpo(id, c.u1, c.u2), bilinear(c.u1, c.u2), 1e-12);
    EXPECT_NEAR(trvTable2DIpoDer(id, c.u1, c.u2, c.der_u1, c.der_u2),
                fu1 * c.der_u1 + fu2 * c.der_u2, 1e-12);
    EXPECT_NEAR(
        trvTable2DIpoDerDer(id, c.u1, c.u2, c.der_u1, c.der_u2, c.der2_u1, c.der2_u2),
        fu1 * c.der2_u1 + fu2 * c.der2_u2 + 2 * fu1u2 * c.der_u1 * c.der_u2, 1e-12);
  }
}

TEST_F(TableTest, TwoDimensionalSmallTablesAndLinearCorners) {
  const double single[] = {0, 1, 2, 9};
  const int one = trvTableInit(2, 1, nullptr, nullptr, single, 2, 2, 0);
  EXPECT_EQ(trvTable2DIpo(one, -4, 17), 9.0);
  EXPECT_EQ(trvTable2DIpoDer(one, -4, 17, 1, 1), 0.0);
  const double oneU1[] = {0, 1, 2, 5, 6, 7};
  const int spline = trvTableInit(2, 1, nullptr, nullptr, oneU1, 2, 3, 0);
  EXPECT_EQ(messageOf([&] { trvTable2DIpo(spline, 0, 1.5); }), "Number of x values <= 1");

  // Linear: beyond both ends the corner cell's bilinear function continues.
  const int linear = trvTableInit(2, 0, "TestTable_3", nullptr, nullptr, 0, 0, 0);
  // TestTable_3 on its corner cell u1 in [1, 2], u2 in [2, 4]: f = 10 + 5 (u1 - 1) +
  // 5 (u2 - 2).
  EXPECT_DOUBLE_EQ(trvTable2DIpo(linear, 3, 5), 10 + 5 * 2 + 5 * 3);
  EXPECT_DOUBLE_EQ(trvTable2DIpoDer(linear, 3, 5, 1, 2), 5 + 2 * 5);
  // The second total derivative of the bilinear cell: 2 f_u1u2 der_u1 der_u2 + ...
  const std::vector<double> data = gridOf(xs, ys, bilinear);
  const int cell = trvTableInit(2, 0, nullptr, nullptr, data.data(), 6, 5, 0);
  EXPECT_NEAR(trvTable2DIpoDerDer(cell, 1.5, 1, 2, 3, 0.5, -1),
              (-2 + 0.3 * 1) * 0.5 + (0.75 + 0.3 * 1.5) * -1 + 2 * 0.3 * 2 * 3, 1e-12);
}

}  // namespace

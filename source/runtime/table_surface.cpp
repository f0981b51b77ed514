// Akima's bivariate interpolation of a two-dimensional table at one point (the scheme of
// ACM Algorithm 474): slopes along the two rows and columns of the chosen cell, cross
// differences, Akima's weighted estimates of zx, zy and zxy at the cell's corners, virtual
// cells beyond the grid, and the bicubic polynomial of the cell.
#include <cmath>

#include "common/model_error.h"
#include "runtime/interpolation_tables.h"

namespace {

// Grid of the surface, renumbered from 1: x_k (k = 1..LX) from the first column, y_l
// (l = 1..LY) from the first row, z(k, l) the values.
struct SurfaceGrid {
  const double* data;
  int rows;
  int columns;
  int columnWise;
  double x(int k) const { return tableElement(data, columnWise, rows, columns, k + 1, 1); }
  double y(int l) const { return tableElement(data, columnWise, rows, columns, 1, l + 1); }
  double z(int k, int l) const {
    return tableElement(data, columnWise, rows, columns, k + 1, l + 1);
  }
};

// Akima weights of the slopes (m1, m2, m3, m4) around a point: w[0] for m2, w[1] for m3.
void akimaWeights(const double m[4], double w[2]) {
  w[0] = std::fabs(m[3] - m[2]);
  w[1] = std::fabs(m[1] - m[0]);
  const double sum = w[0] + w[1];
  if (sum == 0.0) {
    w[0] = w[1] = 0.5;
  } else {
    w[0] /= sum;
    w[1] /= sum;
  }
}

// The five slopes p[1..5] of one line of the grid around the cell index J (1..5 over the
// intervals J-3 .. J+1), with the missing ones continued linearly. slope(k) is the divided
// difference over interval k (1..L-1).
template <class Slope>
void lineSlopes(int J, int L, Slope slope, double p[6]) {
  for (int m = 1; m <= 5; ++m) {
    const int k = J - 4 + m;
    p[m] = (k >= 1 && k <= L - 1) ? slope(k) : 0.0;
  }
  if (L == 2) {
    for (int m = 1; m <= 5; ++m) p[m] = p[3];
    return;
  }
  if (J == 2) p[2] = 2.0 * p[3] - p[4];
  if (J == L) p[4] = 2.0 * p[3] - p[2];
  if (J <= 3) p[1] = 2.0 * p[2] - p[3];
  if (J >= L - 1) p[5] = 2.0 * p[4] - p[3];
}

}  // namespace

double trvTableSurface(int IX, int IY, double u1, double u2, const double* data, int rows,
                       int columns, int columnWise, int kind, double der_u1, double der_u2) {
  const SurfaceGrid g{data, rows, columns, columnWise};
  const int LX = rows - 1, LY = columns - 1;
  if (LX < 2) modelError("Number of x values <= 1");
  if (LY < 2) modelError("Number of y values <= 1");

  // Cell [x_(JX-1), x_JX] x [y_(JY-1), y_JY] and the reciprocal widths around it.
  const int JX = IX < 2 ? 2 : (IX > LX ? LX : IX);
  const int JY = IY < 2 ? 2 : (IY > LY ? LY : IY);
  double A3 = 1.0 / (g.x(JX) - g.x(JX - 1));
  double B3 = 1.0 / (g.y(JY) - g.y(JY - 1));
  const double A2 = JX >= 3 ? 1.0 / (g.x(JX - 1) - g.x(JX - 2)) : 1.0;
  const double A4 = JX + 1 <= LX ? 1.0 / (g.x(JX + 1) - g.x(JX)) : 1.0;
  const double B2 = JY >= 3 ? 1.0 / (g.y(JY - 1) - g.y(JY - 2)) : 1.0;
  const double B4 = JY + 1 <= LY ? 1.0 / (g.y(JY + 1) - g.y(JY)) : 1.0;

  // x-slopes p[s][1..5] along the lower (s = 0, l = JY-1) and upper (s = 1, l = JY) rows;
  // y-slopes q[s][1..5] along the left (k = JX-1) and right (k = JX) columns.
  double p[2][6], q[2][6];
  for (int s = 0; s < 2; ++s) {
    const int l = JY - 1 + s, k = JX - 1 + s;
    lineSlopes(JX, LX, [&](int i) { return (g.z(i + 1, l) - g.z(i, l)) / (g.x(i + 1) - g.x(i)); },
               p[s]);
    lineSlopes(JY, LY, [&](int j) { return (g.z(k, j + 1) - g.z(k, j)) / (g.y(j + 1) - g.y(j)); },
               q[s]);
  }

  // Cross differences r[a][b], a, b = 2..4 (3 the cell's interval, 2 before, 4 after).
  double r[5][5] = {};
  for (int m = 2; m <= 4; ++m) r[3][m] = (q[1][m] - q[0][m]) * A3;
  r[2][3] = (p[1][2] - p[0][2]) * B3;
  r[4][3] = (p[1][4] - p[0][4]) * B3;
  // The corners from the grid where both intervals exist.
  auto mixed = [&](int k1, int l1) {
    const double dx = g.x(k1 + 1) - g.x(k1), dy = g.y(l1 + 1) - g.y(l1);
    return ((g.z(k1 + 1, l1 + 1) - g.z(k1 + 1, l1)) / dy - (g.z(k1, l1 + 1) - g.z(k1, l1)) / dy) /
           dx;
  };
  const bool before[2] = {JX >= 3, JY >= 3};      // interval 2 exists in x, in y
  const bool after[2] = {JX <= LX - 1, JY <= LY - 1};   // interval 4 exists
  const bool xSide[5] = {false, false, before[0], true, after[0]};
  const bool ySide[5] = {false, false, before[1], true, after[1]};
  for (int a = 2; a <= 4; a += 2) {
    for (int b = 2; b <= 4; b += 2) {
      if (xSide[a] && ySide[b]) r[a][b] = mixed(a == 2 ? JX - 2 : JX, b == 2 ? JY - 2 : JY);
    }
  }
  if (LX == 2) {
    for (int b = 2; b <= 4; b += 2) r[2][b] = r[4][b] = r[3][b];
  } else if (LY == 2) {
    for (int a = 2; a <= 4; a += 2) r[a][2] = r[a][4] = r[a][3];
  } else {
    for (int a = 2; a <= 4; a += 2) {
      if (!xSide[a]) continue;
      if (JY == 2) r[a][2] = 2.0 * r[a][3] - r[a][4];
      if (JY == LY) r[a][4] = 2.0 * r[a][3] - r[a][2];
    }
    for (int b = 2; b <= 4; b += 2) {
      if (JX == 2) r[2][b] = 2.0 * r[3][b] - r[4][b];
      if (JX == LX) r[4][b] = 2.0 * r[3][b] - r[2][b];
    }
  }

  // Corner estimates [xs][ys]: xs 0 left, 1 right; ys 0 lower, 1 upper.
  double zx[2][2], zy[2][2], zxy[2][2];
  for (int xs = 0; xs < 2; ++xs) {
    for (int ys = 0; ys < 2; ++ys) {
      double w[2], v[2];
      akimaWeights(&p[ys][1 + xs], w);
      akimaWeights(&q[xs][1 + ys], v);
      zx[xs][ys] = w[0] * p[ys][2 + xs] + w[1] * p[ys][3 + xs];
      zy[xs][ys] = v[0] * q[xs][2 + ys] + v[1] * q[xs][3 + ys];
      const int a = 2 + xs, b = 2 + ys;
      zxy[xs][ys] = v[0] * (w[0] * r[a][b] + w[1] * r[a + 1][b]) +
                    v[1] * (w[0] * r[a][b + 1] + w[1] * r[a + 1][b + 1]);
    }
  }

  // The cell: origin, corner value, x-slope along its lower row, y-slope along its left
  // column, cross difference.
  double X3 = g.x(JX - 1), Y3 = g.y(JY - 1), Z33 = g.z(JX - 1, JY - 1);
  double Z3A3 = p[0][3];
  double ZA3B3 = r[3][3];
  double qLeft[6], qRight[6];
  for (int m = 1; m <= 5; ++m) {
    qLeft[m] = q[0][m];
    qRight[m] = q[1][m];
  }

  // A virtual cell beyond the x ends. replacedX: the corner column that is virtual.
  int replacedX = -1;
  if (IX == LX + 1) {
    const double W4 = A2 * (3.0 * A3 + A2), W5 = 2.0 * A3 * (A3 - A2) + W4;
    for (int ys = 0; ys < 2; ++ys) {
      const double newZx = (W4 * p[ys][4] + W5 * p[ys][5]) / (W4 + W5);
      const double newZy = 2.0 * zy[1][ys] - zy[0][ys];
      const double newZxy = 2.0 * zxy[1][ys] - zxy[0][ys];
      zx[0][ys] = zx[1][ys];
      zy[0][ys] = zy[1][ys];
      zxy[0][ys] = zxy[1][ys];
      zx[1][ys] = newZx;
      zy[1][ys] = newZy;
      zxy[1][ys] = newZxy;
    }
    X3 = g.x(JX);
    Z33 = g.z(JX, JY - 1);
    for (int m = 1; m <= 5; ++m) qLeft[m] = q[1][m];
    A3 = A2;
    Z3A3 = p[0][4];
    for (int b = 2; b <= 4; ++b) r[3][b] = r[4][b];
    replacedX = 1;
  } else if (IX == 1) {
    const double W2 = A4 * (3.0 * A3 + A4), W1 = 2.0 * A3 * (A3 - A4) + W2;
    for (int ys = 0; ys < 2; ++ys) {
      const double newZx = (W1 * p[ys][1] + W2 * p[ys][2]) / (W1 + W2);
      const double newZy = 2.0 * zy[0][ys] - zy[1][ys];
      const double newZxy = 2.0 * zxy[0][ys] - zxy[1][ys];
      zx[1][ys] = zx[0][ys];
      zy[1][ys] = zy[0][ys];
      zxy[1][ys] = zxy[0][ys];
      zx[0][ys] = newZx;
      zy[0][ys] = newZy;
      zxy[0][ys] = newZxy;
    }
    X3 = g.x(JX - 1) - 1.0 / A4;
    Z33 = g.z(JX - 1, JY - 1) - p[0][2] / A4;
    for (int m = 1; m <= 5; ++m) qRight[m] = q[0][m];
    for (int m = 2; m <= 4; ++m) qLeft[m] = q[0][m] - r[2][m] / A4;
    A3 = A4;
    Z3A3 = p[0][2];
    for (int b = 2; b <= 4; ++b) r[3][b] = r[2][b];
    replacedX = 0;
  }
  ZA3B3 = r[3][3];
  double Z3B3 = qLeft[3];

  // A virtual cell beyond the y ends, for both corner columns (a column made virtual by
  // the x step is only moved; its new corner follows from the other three below).
  int replacedY = -1;
  if (IY == LY + 1) {
    const double W4 = B2 * (3.0 * B3 + B2), W5 = 2.0 * B3 * (B3 - B2) + W4;
    for (int xs = 0; xs < 2; ++xs) {
      const double* qs = xs == 0 ? qLeft : qRight;
      const double newZy = (W4 * qs[4] + W5 * qs[5]) / (W4 + W5);
      const double newZx = 2.0 * zx[xs][1] - zx[xs][0];
      const double newZxy = 2.0 * zxy[xs][1] - zxy[xs][0];
      zx[xs][0] = zx[xs][1];
      zy[xs][0] = zy[xs][1];
      zxy[xs][0] = zxy[xs][1];
      zx[xs][1] = newZx;
      zy[xs][1] = newZy;
      zxy[xs][1] = newZxy;
    }
    Y3 = g.y(JY);
    Z33 += Z3B3 / B3;
    Z3A3 += ZA3B3 / B3;
    Z3B3 = qLeft[4];
    ZA3B3 = r[3][4];
    B3 = B2;
    replacedY = 1;
  } else if (IY == 1) {
    const double W2 = B4 * (3.0 * B3 + B4), W1 = 2.0 * B3 * (B3 - B4) + W2;
    for (int xs = 0; xs < 2; ++xs) {
      const double* qs = xs == 0 ? qLeft : qRight;
      const double newZy = (W1 * qs[1] + W2 * qs[2]) / (W1 + W2);
      const double newZx = 2.0 * zx[xs][0] - zx[xs][1];
      const double newZxy = 2.0 * zxy[xs][0] - zxy[xs][1];
      zx[xs][1] = zx[xs][0];
      zy[xs][1] = zy[xs][0];
      zxy[xs][1] = zxy[xs][0];
      zx[xs][0] = newZx;
      zy[xs][0] = newZy;
      zxy[xs][0] = newZxy;
    }
    Y3 = g.y(JY - 1) - 1.0 / B4;
    Z33 -= qLeft[2] / B4;
    Z3A3 -= r[3][2] / B4;
    Z3B3 = qLeft[2];
    ZA3B3 = r[3][2];
    B3 = B4;
    replacedY = 0;
  }
  // The corner outside in both directions: the sum of its two neighbours less the
  // opposite corner.
  if (replacedX >= 0 && replacedY >= 0) {
    const int xs = replacedX, ys = replacedY;
    double* fields[3] = {&zx[0][0], &zy[0][0], &zxy[0][0]};
    for (double* f : fields) {
      auto at = [&](int i, int j) -> double& { return f[i * 2 + j]; };
      at(xs, ys) = at(1 - xs, ys) + at(xs, 1 - ys) - at(1 - xs, 1 - ys);
    }
  }

  // The bicubic of the cell; corners 33 origin, 43 right, 34 upper, 44 opposite.
  const double zx33 = zx[0][0], zx43 = zx[1][0], zx34 = zx[0][1], zx44 = zx[1][1];
  const double zy33 = zy[0][0], zy43 = zy[1][0], zy34 = zy[0][1], zy44 = zy[1][1];
  const double zxy33 = zxy[0][0], zxy43 = zxy[1][0], zxy34 = zxy[0][1], zxy44 = zxy[1][1];
  const double ZX3B3 = (zx34 - zx33) * B3, ZX4B3 = (zx44 - zx43) * B3;
  const double ZY3A3 = (zy43 - zy33) * A3, ZY4A3 = (zy44 - zy34) * A3;
  const double P = ZA3B3 - ZX3B3 - ZY3A3 + zxy33;
  const double Q = ZX4B3 - ZX3B3 - zxy43 + zxy33;
  const double R = ZY4A3 - ZY3A3 - zxy34 + zxy33;
  const double S = zxy44 - zxy43 - zxy34 + zxy33;
  const double E = 2.0 * P - Q - R;
  const double c[4][4] = {
      {Z33, zy33, (3.0 * Z3B3 - 2.0 * zy33 - zy34) * B3, (zy33 + zy34 - 2.0 * Z3B3) * B3 * B3},
      {zx33, zxy33, (3.0 * ZX3B3 - 2.0 * zxy33 - zxy34) * B3,
       (zxy33 + zxy34 - 2.0 * ZX3B3) * B3 * B3},
      {(3.0 * Z3A3 - 2.0 * zx33 - zx43) * A3, (3.0 * ZY3A3 - 2.0 * zxy33 - zxy43) * A3,
       (3.0 * (P + E) + S) * A3 * B3, (-3.0 * E - Q - S) * A3 * B3 * B3},
      {(zx33 + zx43 - 2.0 * Z3A3) * A3 * A3, (zxy33 + zxy43 - 2.0 * ZY3A3) * A3 * A3,
       (-3.0 * E - R - S) * A3 * A3 * B3, (S + 2.0 * E) * A3 * A3 * B3 * B3},
  };
  const double DX = u1 - X3, DY = u2 - Y3;
  // Row polynomials in DY, their DY-derivatives, then Horner in DX.
  double row[4], rowDy[4];
  for (int i = 0; i < 4; ++i) {
    row[i] = ((c[i][3] * DY + c[i][2]) * DY + c[i][1]) * DY + c[i][0];
    rowDy[i] = (3.0 * c[i][3] * DY + 2.0 * c[i][2]) * DY + c[i][1];
  }
  if (kind == 0) return ((row[3] * DX + row[2]) * DX + row[1]) * DX + row[0];
  const double dDX = (3.0 * row[3] * DX + 2.0 * row[2]) * DX + row[1];
  const double dDY = ((rowDy[3] * DX + rowDy[2]) * DX + rowDy[1]) * DX + rowDy[0];
  return dDX * der_u1 + dDY * der_u2;
}

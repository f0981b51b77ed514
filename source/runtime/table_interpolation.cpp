// One- and two-dimensional interpolation of registered tables: linear, Akima's cubic in
// one dimension (with virtual intervals beyond the abscissae) and, for two-dimensional
// spline tables, Akima's bivariate surface (table_surface.cpp).
#include <cmath>

#include "common/messages.h"
#include "common/model_error.h"
#include "runtime/interpolation_tables.h"

namespace {

// Raises the text that setLastErrorText has just formatted, so a caller must format first. Being
// noreturn, it lets the code after a failed check rely on the tested condition.
[[noreturn]] void failWithLastErrorText() { modelError(LastErrorText); }

const char* printedName(const char* name) { return name != nullptr ? name : "NoName"; }

// The checks of every one-dimensional operation; prefix heads the column message.
const InterpolationTable& oneDimensionalTable(double id, double icol, const char* prefix,
                                              int* column) {
  const InterpolationTable& t = checkedTable(roundTableInteger(id));
  const char* name = printedName(t.tableName);
  if (t.nipo != 1) {
    setLastErrorText(
        "Table \"%s(%d,%d)\" is not defined for 1D-interpolation\n(table defined for "
        "%dD-interpolation).\n",
        name, t.size[0], t.size[1], t.nipo);
    failWithLastErrorText();
  }
  *column = roundTableInteger(icol);
  // Column 1 holds the abscissae, so the columns that can be interpolated are 2..size[1].
  if (*column < 2 || *column > t.size[1]) {
    setLastErrorText(
        "%sTable \"%s(%d,%d)\" is used for 1D-interpolation\nin column %d, which is out of "
        "range.\n",
        prefix, name, t.size[0], t.size[1], *column);
    failWithLastErrorText();
  }
  return t;
}

int clampIndex(int i, int low, int high) { return i < low ? low : (i > high ? high : i); }

// Spline search: 1 below x_1, n+1 above x_n, else x_(i-1) <= u <= x_i.
int splineInterval(InterpolationTable& t, double u) {
  const int n = t.size[0];
  // The search starts from the interval found last time, so nearby arguments need few steps; the
  // clamp brings a remembered index into range. With abscissae 0, 1, 2 the result is 1 for u = -1,
  // 2 for u = 0.5 and 4 for u = 5. On an abscissa the result can depend on the start: value and
  // first derivative agree from both sides, higher derivatives may not.
  int i = clampIndex(t.interval[0], 1, n + 1);
  while (i < n + 1 && u > tableElement(t, i, 1)) ++i;
  while (i > 1 && u < tableElement(t, i - 1, 1)) --i;
  t.interval[0] = i;
  return i;
}

// Linear search: the interval [x_i, x_(i+1)], extended below x_1 and above x_n. Fails
// when the abscissae of the interval do not increase.
int linearInterval(InterpolationTable& t, double u) {
  // Needs at least two rows; oneDimensional handles a single row before it gets here.
  const int n = t.size[0];
  int i = clampIndex(t.interval[0], 1, n - 1);
  while (i < n - 1 && u > tableElement(t, i + 1, 1)) ++i;
  while (i > 1 && u < tableElement(t, i, 1)) --i;
  t.interval[0] = i;
  const double a = tableElement(t, i, 1), b = tableElement(t, i + 1, 1);
  // Guards the division by x1 - x0 that oneDimensional makes with the returned interval.
  if (a >= b) {
    const char* name = printedName(t.tableName);
    setLastErrorText(
        "The values of the first column of table \"%s(%d,%d)\" are\n"
        "NOT STRICT monotonically increasing because\n   %s(%d,1) (=%e) >=\n"
        "   %s(%d,1) (=%e).\n",
        name, t.size[0], t.size[1], name, i, a, name, i + 1, b);
    failWithLastErrorText();
  }
  return i;
}

// Value and derivatives of column icol at u: y[0] value, y[1..3] the first to third
// derivative by u.
void oneDimensional(InterpolationTable& t, int icol, double u, double y[4]) {
  // Zeroed up front because the single-row and linear branches leave the higher derivatives
  // untouched.
  y[1] = y[2] = y[3] = 0.0;
  if (t.size[0] == 1) {
    y[0] = tableElement(t, 1, icol);
    return;
  }
  if (t.nipoType == 1) {
    const int i = splineInterval(t, u);
    double c[4];
    // trvTableSegment returns the left abscissa of the segment and fills c, so v is the offset
    // from that end and c holds ascending powers of v. This must run before c is read below.
    const double v = u - trvTableSegment(t.data, i, icol, t.columnWise, t.size[0], t.size[1], c);
    y[0] = ((c[3] * v + c[2]) * v + c[1]) * v + c[0];
    y[1] = c[1] + v * (2.0 * c[2] + 3.0 * c[3] * v);
    y[2] = 2.0 * c[2] + 6.0 * c[3] * v;
    y[3] = 6.0 * c[3];
    return;
  }
  const int i = linearInterval(t, u);
  const double x0 = tableElement(t, i, 1), x1 = tableElement(t, i + 1, 1);
  const double y0 = tableElement(t, i, icol), y1 = tableElement(t, i + 1, icol);
  // The slope of the interval also serves beyond the table: through (1, 10) and (3, 14) it is 2,
  // giving 12 at u = 2 and 18 at u = 5.
  y[1] = (y1 - y0) / (x1 - x0);
  y[0] = y0 + (y1 - y0) * (u - x0) / (x1 - x0);
}

// Finds the mutable entry through its position in InterpolationTables, because the searches store
// their interval in the table. The reference must be to an element of that array, or the pointer
// difference has no meaning.
InterpolationTable& writable(const InterpolationTable& t) {
  return InterpolationTables[&t - InterpolationTables];
}

// The checks of every two-dimensional operation.
InterpolationTable& twoDimensionalTable(double id) {
  const InterpolationTable& t = checkedTable(roundTableInteger(id));
  if (t.nipo != 2) {
    setLastErrorText(
        "Table \"%s(%d,%d)\" is not defined for 2D-interpolation\n(table defined for "
        "%dD-interpolation).\n",
        printedName(t.tableName), t.size[0], t.size[1], t.nipo);
    failWithLastErrorText();
  }
  return writable(t);
}

// Spline search of one direction of a 2D table: the index i with the abscissae at
// element (i, 1) (direction 0) or (1, i) (direction 1), i = 2..last; returns 2..last+1.
int surfaceInterval(InterpolationTable& t, int direction, double u) {
  const int last = t.size[direction];
  auto abscissa = [&](int i) { return direction == 0 ? tableElement(t, i, 1) : tableElement(t, 1, i); };
  int i = clampIndex(t.interval[direction], 2, last + 1);
  while (i < last + 1 && u > abscissa(i)) ++i;
  while (i > 2 && u < abscissa(i - 1)) --i;
  // Stores the upper end of the interval, whereas bilinear stores the lower end in the same field.
  t.interval[direction] = i;
  return i;
}

// The bilinear cell of a linear 2D table at (u1, u2).
struct BilinearCell {
  double value;   // f(u1, u2)
  double fu1;     // df/du1
  double fu2;     // df/du2
  double fu1u2;   // d2f/du1du2
};

BilinearCell bilinear(InterpolationTable& t, double u1, double u2) {
  const int r = t.size[0], c = t.size[1];
  int i = clampIndex(t.interval[0], 2, r - 1);
  while (i < r - 1 && u1 > tableElement(t, i + 1, 1)) ++i;
  while (i > 2 && u1 < tableElement(t, i, 1)) --i;
  int j = clampIndex(t.interval[1], 2, c - 1);
  while (j < c - 1 && u2 > tableElement(t, 1, j + 1)) ++j;
  while (j > 2 && u2 < tableElement(t, 1, j)) --j;
  t.interval[0] = i;
  t.interval[1] = j;
  const char* name = printedName(t.tableName);
  const double X0 = tableElement(t, i, 1), X1 = tableElement(t, i + 1, 1);
  const double Z0 = tableElement(t, 1, j), Z1 = tableElement(t, 1, j + 1);
  // Both widths are divisors below, so each is checked before the cell is evaluated.
  if (X0 >= X1) {
    setLastErrorText(
        "The values of the first column of table \"%s(%d,%d)\" are\n"
        "NOT STRICT monotonically increasing because\n   %s(%d,1) (=%e) >=\n"
        "   %s(%d,1) (=%e).\n",
        name, r, c, name, i, X0, name, i + 1, X1);
    failWithLastErrorText();
  }
  if (Z0 >= Z1) {
    setLastErrorText(
        "The values of the first row of table \"%s(%d,%d)\" are\n"
        "NOT STRICT monotonically increasing because\n   %s(1,%d) (=%e) >=\n"
        "   %s(1,%d) (=%e).\n",
        name, r, c, name, j, Z0, name, j + 1, Z1);
    failWithLastErrorText();
  }
  const double f00 = tableElement(t, i, j), f10 = tableElement(t, i + 1, j);
  const double f01 = tableElement(t, i, j + 1), f11 = tableElement(t, i + 1, j + 1);
  const double b = (u2 - Z0) / (Z1 - Z0);
  // Fj and Fj1 interpolate along u1 in columns j and j+1, and the value then interpolates between
  // them along u2. In a unit cell with f00 = 1, f10 = 3, f01 = 5, f11 = 11 at (0.5, 0.5), Fj is 2
  // and Fj1 is 8, so the value is 5, fu1 is 4 and fu2 is 6.
  const double Fj = f00 + (u1 - X0) * (f10 - f00) / (X1 - X0);
  const double Fj1 = f01 + (u1 - X0) * (f11 - f01) / (X1 - X0);
  BilinearCell cell;
  cell.value = Fj + (Fj1 - Fj) * (u2 - Z0) / (Z1 - Z0);
  cell.fu1 = ((1.0 - b) * (f10 - f00) + b * (f11 - f01)) / (X1 - X0);
  cell.fu2 = (Fj1 - Fj) / (Z1 - Z0);
  // Constant over the cell; it is 11 - 5 - 3 + 1 = 4 for the numbers above.
  cell.fu1u2 = (f11 - f01 - f10 + f00) / ((X1 - X0) * (Z1 - Z0));
  return cell;
}

// Value (kind 0) or first total derivative (kind 1) of a 2D table.
double twoDimensional(double id, double u1, double u2, int kind, double der_u1, double der_u2) {
  InterpolationTable& t = twoDimensionalTable(id);
  const int r = t.size[0], c = t.size[1];
  // With one row and one column of abscissae the only value is element (2,2), so the function is
  // constant and no search is made.
  if (r <= 2 && c <= 2) return kind == 0 ? tableElement(t, 2, 2) : 0.0;
  if (t.nipoType == 1) {
    // Subtracting 1 drops the heading row or column, since trvTableSurface numbers its grid from
    // 1. With 4 rows there are 3 abscissae: IX is 1 below them, 2 or 3 between them and 4 above.
    const int IX = surfaceInterval(t, 0, u1) - 1;
    const int IY = surfaceInterval(t, 1, u2) - 1;
    return trvTableSurface(IX, IY, u1, u2, t.data, r, c, t.columnWise, kind, der_u1, der_u2);
  }
  const BilinearCell cell = bilinear(t, u1, u2);
  return kind == 0 ? cell.value : cell.fu1 * der_u1 + cell.fu2 * der_u2;
}

}  // namespace

// Segments 2..rows are the real intervals; 1 and rows+1 are virtual ones outside the table. Each
// is a cubic fixed by its end values and end slopes, so neighbours join with equal value and first
// derivative.
double trvTableSegment(const double* data, int i, int icol, int columnWise, int rows,
                       int columns, double c[4]) {
  const int n = rows;
  auto x = [&](int k) { return tableElement(data, columnWise, rows, columns, k, 1); };
  auto y = [&](int k) { return tableElement(data, columnWise, rows, columns, k, icol); };
  if (n < 2) {
    c[0] = y(1);
    c[1] = c[2] = c[3] = 0.0;
    return x(1);
  }
  auto h = [&](int k) { return x(k + 1) - x(k); };
  // Slope s_k of interval k, continued beyond the ends (-1 .. n+1).
  auto s = [&](int k) -> double {
    auto inner = [&](int m) { return (y(m + 1) - y(m)) / h(m); };
    // Two points give a single slope; using it everywhere makes all segments the same straight
    // line and avoids reading a third row.
    if (n == 2) return inner(1);
    if (k >= 1 && k <= n - 1) return inner(k);
    // Missing slopes continue the last two linearly: slopes 1 and 3 at the left end give s(0) = -1
    // and s(-1) = -3.
    const double s0 = 2.0 * inner(1) - inner(2);
    const double sn = 2.0 * inner(n - 1) - inner(n - 2);
    if (k == 0) return s0;
    if (k == -1) return 2.0 * s0 - inner(1);
    if (k == n) return sn;
    return 2.0 * sn - inner(n - 1);
  };
  // Akima's derivative at x_k.
  auto t = [&](int k) {
    // Each neighbouring slope is weighted by the change of slope on the opposite side, so the
    // straighter side dominates: slopes 0, 0, 1, 3 give w1 = 2, w2 = 0 and derivative 0.
    const double w1 = std::fabs(s(k + 1) - s(k)), w2 = std::fabs(s(k - 1) - s(k - 2));
    const double denominator = w1 + w2;
    // Both weights vanish when the slopes are equal in pairs; the mean then avoids 0/0.
    if (!(denominator != 0.0)) return 0.5 * s(k - 1) + 0.5 * s(k);
    return (w1 * s(k - 1) + w2 * s(k)) / denominator;
  };
  double xL, yL, slope, width, tL, tR;
  if (i <= 1) {
    // The virtual interval borrows the width of the second interval, or 1 when two rows leave none
    // to borrow.
    const double A = n == 2 ? 1.0 : h(2);
    const double h1 = h(1);
    xL = x(1) - A;
    // Chosen so that a rise of s(0) over the width A ends exactly at y(1).
    yL = y(1) - A * s(0);
    slope = s(0);
    width = A;
    tR = t(1);
    // The correction term disappears when A equals h1, leaving the mean of the two continued
    // slopes.
    tL = 0.5 * (s(-1) + s(0) - A * (h1 - A) * (s(1) - s(2)) / ((h1 + A) * (h1 + A)));
  } else if (i >= n + 1) {
    const double B = n == 2 ? 1.0 : h(n - 2);
    const double hLast = h(n - 1);
    xL = x(n);
    yL = y(n);
    slope = s(n);
    width = B;
    // The same derivative ends the last real segment, which keeps the join at x_n smooth.
    tL = t(n);
    tR = 0.5 * (s(n) + s(n + 1) -
                B * (B - hLast) * (s(n - 2) - s(n - 1)) / ((B + hLast) * (B + hLast)));
  } else {
    xL = x(i - 1);
    yL = y(i - 1);
    slope = s(i - 1);
    width = h(i - 1);
    tL = t(i - 1);
    tR = t(i);
  }
  c[0] = yL;
  c[1] = tL;
  // Solves for the end value and end slope at v = width. With width 2, yL = 1, slope 3 and tL = tR
  // = 1, c is 1, 1, 3, -1; at v = 2 the value is 7 = 1 + 3 * 2 and the derivative is 1 again.
  c[2] = (3.0 * slope - 2.0 * tL - tR) / width;
  c[3] = (tL + tR - 2.0 * slope) / (width * width);
  return xL;
}

double trvTableIpo(double id, double icol, double u) {
  int column;
  InterpolationTable& t = writable(oneDimensionalTable(id, icol, "", &column));
  double y[4];
  oneDimensional(t, column, u, y);
  return y[0];
}

double trvTableIpoDer(double id, double icol, double u, double der_u) {
  int column;
  InterpolationTable& t = writable(oneDimensionalTable(id, icol, "", &column));
  double y[4];
  oneDimensional(t, column, u, y);
  // Chain rule: the table's slope by u times the rate of u.
  return y[1] * der_u;
}

double trvTableIpoDerDer(double id, double icol, double u, double der_u, double der2_u) {
  int column;
  InterpolationTable& t = writable(oneDimensionalTable(id, icol, "DerDer: ", &column));
  double y[4];
  oneDimensional(t, column, u, y);
  if (t.nipoType == 0) return 0.0;
  // Second-order chain rule for spline tables: y[2] = 2, y[1] = 3, der_u = 2 and der2_u = 1 give 8
  // + 3 = 11.
  return y[2] * der_u * der_u + y[1] * der2_u;
}

double trvTableIpoDerDerDer(double id, double icol, double u, double der_u, double der2_u,
                            double der3_u) {
  int column;
  InterpolationTable& t = writable(oneDimensionalTable(id, icol, "DerDerDer: ", &column));
  double y[4];
  oneDimensional(t, column, u, y);
  if (t.nipoType == 0) return 0.0;
  // The factor 3 collects two terms from differentiating der_u squared and one from y[1] * der2_u.
  return y[3] * der_u * der_u * der_u + 3.0 * y[2] * der_u * der2_u + y[1] * der3_u;
}

double trvTable2DIpo(double id, double u1, double u2) {
  // The zero rates are placeholders; kind 0 returns before they are used.
  return twoDimensional(id, u1, u2, 0, 0.0, 0.0);
}

double trvTable2DIpoDer(double id, double u1, double u2, double der_u1, double der_u2) {
  return twoDimensional(id, u1, u2, 1, der_u1, der_u2);
}

// Spline tables: the first total derivative (the surface offers no second one). Linear
// tables: the second total derivative of the cell's bilinear function,
// f_u1 der2_u1 + f_u2 der2_u2 + 2 f_u1u2 der_u1 der_u2.
double trvTable2DIpoDerDer(double id, double u1, double u2, double der_u1, double der_u2,
                           double der2_u1, double der2_u2) {
  InterpolationTable& t = twoDimensionalTable(id);
  const int r = t.size[0], c = t.size[1];
  if (r <= 2 && c <= 2) return 0.0;
  if (t.nipoType == 1) return twoDimensional(id, u1, u2, 1, der_u1, der_u2);
  const BilinearCell cell = bilinear(t, u1, u2);
  // A bilinear function has no pure second derivatives, so only the mixed term joins the slopes.
  // It counts twice because fu1 changes with u2 and fu2 with u1.
  return cell.fu1 * der2_u1 + cell.fu2 * der2_u2 + 2.0 * cell.fu1u2 * der_u1 * der_u2;
}

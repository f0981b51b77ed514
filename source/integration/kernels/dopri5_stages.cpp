// The stage routine of DOPRI5: one step of the explicit Runge-Kutta pair of orders 5 and
// 4 of Dormand and Prince (1980), seven stages with the last stage of a step the first
// of the next. Stage vectors F1..F5 (v[0]..v[4]):
//   F1 k2, F2 k3, F3 k4, F4 k5, F1 k6 (k2 is no longer needed), F5 the stage arguments;
//   after the step F5 the fifth-order solution, F2 k7 = f(T + H, F5), and F4 the error
//   estimate H * sum e_i k_i (the difference of the fifth- and fourth-order solutions).
#include "integration/kernels/dopri.h"

namespace {

// Nodes and coefficients of the pair (Dormand and Prince 1980).
constexpr double c2 = 1.0 / 5.0, c3 = 3.0 / 10.0, c4 = 4.0 / 5.0, c5 = 8.0 / 9.0;
constexpr double a21 = 1.0 / 5.0;
constexpr double a31 = 3.0 / 40.0, a32 = 9.0 / 40.0;
constexpr double a41 = 44.0 / 45.0, a42 = -56.0 / 15.0, a43 = 32.0 / 9.0;
constexpr double a51 = 19372.0 / 6561.0, a52 = -25360.0 / 2187.0, a53 = 64448.0 / 6561.0,
                 a54 = -212.0 / 729.0;
constexpr double a61 = 9017.0 / 3168.0, a62 = -355.0 / 33.0, a63 = 46732.0 / 5247.0,
                 a64 = 49.0 / 176.0, a65 = -5103.0 / 18656.0;
// Fifth-order weights (also the coefficients of the seventh stage); b2 = 0.
constexpr double b1 = 35.0 / 384.0, b3 = 500.0 / 1113.0, b4 = 125.0 / 192.0,
                 b5 = -2187.0 / 6784.0, b6 = 11.0 / 84.0;
// Differences of the fifth- and fourth-order weights; e2 = 0.
constexpr double e1 = 0.0012326388888888888, e3 = -0.00425277029050614,
                 e4 = 0.03697916666666667, e5 = -0.05086379716981132,
                 e6 = 0.0419047619047619, e7 = -0.025;

int dopri5Stages(int entry, int* cs, OdeRhsCallback f, int n, const double* y, double t,
                 double h, const double* k1, double* const* v, double* rpar, int* ipar) {
  if (entry == 1) return 0;
  double* F1 = v[0];
  double* F2 = v[1];
  double* F3 = v[2];
  double* F4 = v[3];
  double* F5 = v[4];
  double ts;
  for (int i = 0; i < n; ++i) F5[i] = y[i] + h * a21 * k1[i];
  ts = t + c2 * h;
  if (f(cs, &ts, F5, F1, rpar, ipar) != 0) return 1;  // k2
  for (int i = 0; i < n; ++i) F5[i] = y[i] + h * (a31 * k1[i] + a32 * F1[i]);
  ts = t + c3 * h;
  if (f(cs, &ts, F5, F2, rpar, ipar) != 0) return 1;  // k3
  for (int i = 0; i < n; ++i) F5[i] = y[i] + h * (a41 * k1[i] + a42 * F1[i] + a43 * F2[i]);
  ts = t + c4 * h;
  if (f(cs, &ts, F5, F3, rpar, ipar) != 0) return 1;  // k4
  for (int i = 0; i < n; ++i)
    F5[i] = y[i] + h * (a51 * k1[i] + a52 * F1[i] + a53 * F2[i] + a54 * F3[i]);
  ts = t + c5 * h;
  if (f(cs, &ts, F5, F4, rpar, ipar) != 0) return 1;  // k5
  for (int i = 0; i < n; ++i)
    F5[i] = y[i] + h * (a61 * k1[i] + a62 * F1[i] + a63 * F2[i] + a64 * F3[i] + a65 * F4[i]);
  ts = t + h;
  if (f(cs, &ts, F5, F1, rpar, ipar) != 0) return 1;  // k6
  // fifth-order solution; the error sum without k7 replaces k5
  for (int i = 0; i < n; ++i) {
    F5[i] = y[i] + h * (b1 * k1[i] + b3 * F2[i] + b4 * F3[i] + b5 * F4[i] + b6 * F1[i]);
    F4[i] = e1 * k1[i] + e3 * F2[i] + e4 * F3[i] + e5 * F4[i] + e6 * F1[i];
  }
  if (f(cs, &ts, F5, F2, rpar, ipar) != 0) return 1;  // k7
  for (int i = 0; i < n; ++i) F4[i] = h * (F4[i] + e7 * F2[i]);
  return 0;
}

// The tableau as published, for the order-condition checks.
const double tabC[7] = {0.0, c2, c3, c4, c5, 1.0, 1.0};
const double tabA[49] = {
    0, 0, 0, 0, 0, 0, 0,
    a21, 0, 0, 0, 0, 0, 0,
    a31, a32, 0, 0, 0, 0, 0,
    a41, a42, a43, 0, 0, 0, 0,
    a51, a52, a53, a54, 0, 0, 0,
    a61, a62, a63, a64, a65, 0, 0,
    b1, 0, b3, b4, b5, b6, 0,
};
const double tabB[7] = {b1, 0.0, b3, b4, b5, b6, 0.0};
const double tabBHat[7] = {b1 - e1, 0.0, b3 - e3, b4 - e4, b5 - e5, b6 - e6, -e7};

}  // namespace

const DopriPair dopri5Pair = {
    "RPDOL1", "RPDOL2", 5, 5, 6,
    4,     // F5: the fifth-order solution
    3,     // F4: the error estimate
    1,     // F2: k7, the derivative at the new point
    true,  // the error estimate contains H
    59049.0, 1.889568e-4, 1000.0,
    dopri5Stages, &KernelState::dopri5FirstCall, &KernelState::dopri5,
};

DopriTableau dopri5Tableau() { return {7, tabC, tabA, tabB, tabBHat}; }

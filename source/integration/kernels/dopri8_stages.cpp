// The stage routine of DOPRI8: one step of the explicit Runge-Kutta pair RK8(7)13M of
// Prince and Dormand (1981), thirteen stages, the eighth-order solution propagated. The
// stages fit into seven vectors V1..V7 (v[0]..v[6]); V7 always receives the argument of
// the next stage:
//   stages 2..7   k2..k7 in V1..V6;
//   stages 8, 9   k8 in V1, k9 in V2 (k2, k3 are no longer needed);
//   fold          V1..V3 the partial arguments of stages 11..13, V4 and V5 the partial
//                 eighth- and seventh-order weight sums (terms in k1, k4..k9);
//   stage 10      k10 in V6, its terms added at once; stages 11, 12, 13 in V1, V2, V3
//                 likewise.
// At the end V4 holds the eighth-order solution, V5 the seventh-order one and V7 the error
// sum sum (b_i - bHat_i) k_i (without the factor H).
#include "integration/kernels/dopri.h"

namespace {

// Nodes (c1 = 0, c12 = c13 = 1).
constexpr double c2 = 1.0 / 18.0, c3 = 1.0 / 12.0, c4 = 1.0 / 8.0, c5 = 5.0 / 16.0,
                 c6 = 3.0 / 8.0, c7 = 59.0 / 400.0, c8 = 93.0 / 200.0,
                 c9 = 5490023248.0 / 9719169821.0, c10 = 13.0 / 20.0,
                 c11 = 1201146811.0 / 1299019798.0;
// Coefficients a_ij (the published nonzero ones).
constexpr double a21 = 1.0 / 18.0;
constexpr double a31 = 1.0 / 48.0, a32 = 1.0 / 16.0;
constexpr double a41 = 1.0 / 32.0, a43 = 3.0 / 32.0;
constexpr double a51 = 5.0 / 16.0, a53 = -75.0 / 64.0, a54 = 75.0 / 64.0;
constexpr double a61 = 3.0 / 80.0, a64 = 3.0 / 16.0, a65 = 3.0 / 20.0;
constexpr double a71 = 29443841.0 / 614563906.0, a74 = 77736538.0 / 692538347.0,
                 a75 = -28693883.0 / 1125000000.0, a76 = 23124283.0 / 1800000000.0;
constexpr double a81 = 16016141.0 / 946692911.0, a84 = 61564180.0 / 158732637.0,
                 a85 = 22789713.0 / 633445777.0, a86 = 545815736.0 / 2771057229.0,
                 a87 = -180193667.0 / 1043307555.0;
constexpr double a91 = 39632708.0 / 573591083.0, a94 = -433636366.0 / 683701615.0,
                 a95 = -421739975.0 / 2616292301.0, a96 = 100302831.0 / 723423059.0,
                 a97 = 790204164.0 / 839813087.0, a98 = 800635310.0 / 3783071287.0;
constexpr double a101 = 246121993.0 / 1340847787.0, a104 = -37695042795.0 / 15268766246.0,
                 a105 = -309121744.0 / 1061227803.0, a106 = -12992083.0 / 490766935.0,
                 a107 = 6005943493.0 / 2108947869.0, a108 = 393006217.0 / 1396673457.0,
                 a109 = 123872331.0 / 1001029789.0;
constexpr double a111 = -1028468189.0 / 846180014.0, a114 = 8478235783.0 / 508512852.0,
                 a115 = 1311729495.0 / 1432422823.0, a116 = -10304129995.0 / 1701304382.0,
                 a117 = -48777925059.0 / 3047939560.0, a118 = 15336726248.0 / 1032824649.0,
                 a119 = -45442868181.0 / 3398467696.0, a1110 = 3065993473.0 / 597172653.0;
constexpr double a121 = 185892177.0 / 718116043.0, a124 = -3185094517.0 / 667107341.0,
                 a125 = -477755414.0 / 1098053517.0, a126 = -703635378.0 / 230739211.0,
                 a127 = 5731566787.0 / 1027545527.0, a128 = 5232866602.0 / 850066563.0,
                 a129 = -4093664535.0 / 808688257.0, a1210 = 3962137247.0 / 1805957418.0,
                 a1211 = 65686358.0 / 487910083.0;
constexpr double a131 = 403863854.0 / 491063109.0, a134 = -5068492393.0 / 434740067.0,
                 a135 = -411421997.0 / 543043805.0, a136 = 652783627.0 / 914296604.0,
                 a137 = 11173962825.0 / 925320556.0, a138 = -13158990841.0 / 6184727034.0,
                 a139 = 3936647629.0 / 1978049680.0, a1310 = -160528059.0 / 685178525.0,
                 a1311 = 248638103.0 / 1413531060.0;
// Eighth-order weights b (b2..b5 = 0).
constexpr double b1 = 14005451.0 / 335480064.0, b6 = -59238493.0 / 1068277825.0,
                 b7 = 181606767.0 / 758867731.0, b8 = 561292985.0 / 797845732.0,
                 b9 = -1041891430.0 / 1371343529.0, b10 = 760417239.0 / 1151165299.0,
                 b11 = 118820643.0 / 751138087.0, b12 = -528747749.0 / 2220607170.0,
                 b13 = 1.0 / 4.0;
// Seventh-order weights bHat (bHat2..bHat5 = bHat13 = 0).
constexpr double d1 = 13451932.0 / 455176623.0, d6 = -808719846.0 / 976000145.0,
                 d7 = 1757004468.0 / 5645159321.0, d8 = 656045339.0 / 265891186.0,
                 d9 = -3867574721.0 / 1518517206.0, d10 = 465885868.0 / 322736535.0,
                 d11 = 53011238.0 / 667516719.0, d12 = 2.0 / 45.0;

int dopri8Stages(int entry, int* cs, OdeRhsCallback f, int n, const double* y, double t,
                 double h, const double* k1, double* const* v, double* rpar, int* ipar) {
  if (entry == 1) return 0;
  double* V1 = v[0];
  double* V2 = v[1];
  double* V3 = v[2];
  double* V4 = v[3];
  double* V5 = v[4];
  double* V6 = v[5];
  double* V7 = v[6];
  double ts;
  auto stage = [&](double node, double* k) {
    ts = t + node * h;
    return f(cs, &ts, V7, k, rpar, ipar) == 0;
  };
  // stages 2..7: k2..k7 in V1..V6
  for (int i = 0; i < n; ++i) V7[i] = y[i] + h * a21 * k1[i];
  if (!stage(c2, V1)) return 1;
  for (int i = 0; i < n; ++i) V7[i] = y[i] + h * (a31 * k1[i] + a32 * V1[i]);
  if (!stage(c3, V2)) return 1;
  for (int i = 0; i < n; ++i) V7[i] = y[i] + h * (a41 * k1[i] + a43 * V2[i]);
  if (!stage(c4, V3)) return 1;
  for (int i = 0; i < n; ++i) V7[i] = y[i] + h * (a51 * k1[i] + a53 * V2[i] + a54 * V3[i]);
  if (!stage(c5, V4)) return 1;
  for (int i = 0; i < n; ++i) V7[i] = y[i] + h * (a61 * k1[i] + a64 * V3[i] + a65 * V4[i]);
  if (!stage(c6, V5)) return 1;
  for (int i = 0; i < n; ++i)
    V7[i] = y[i] + h * (a71 * k1[i] + a74 * V3[i] + a75 * V4[i] + a76 * V5[i]);
  if (!stage(c7, V6)) return 1;
  // stages 8, 9: k8 in V1, k9 in V2
  for (int i = 0; i < n; ++i)
    V7[i] = y[i] + h * (a81 * k1[i] + a84 * V3[i] + a85 * V4[i] + a86 * V5[i] + a87 * V6[i]);
  if (!stage(c8, V1)) return 1;
  for (int i = 0; i < n; ++i)
    V7[i] = y[i] + h * (a91 * k1[i] + a94 * V3[i] + a95 * V4[i] + a96 * V5[i] +
                        a97 * V6[i] + a98 * V1[i]);
  if (!stage(c9, V2)) return 1;
  // argument of stage 10, then the fold of k1, k4..k9 into the partial sums
  for (int i = 0; i < n; ++i) {
    const double k4 = V3[i], k5 = V4[i], k6 = V5[i], k7 = V6[i], k8 = V1[i], k9 = V2[i];
    V7[i] = y[i] + h * (a101 * k1[i] + a104 * k4 + a105 * k5 + a106 * k6 + a107 * k7 +
                        a108 * k8 + a109 * k9);
    V1[i] = a111 * k1[i] + a114 * k4 + a115 * k5 + a116 * k6 + a117 * k7 + a118 * k8 + a119 * k9;
    V2[i] = a121 * k1[i] + a124 * k4 + a125 * k5 + a126 * k6 + a127 * k7 + a128 * k8 + a129 * k9;
    V3[i] = a131 * k1[i] + a134 * k4 + a135 * k5 + a136 * k6 + a137 * k7 + a138 * k8 + a139 * k9;
    V4[i] = b1 * k1[i] + b6 * k6 + b7 * k7 + b8 * k8 + b9 * k9;
    V5[i] = d1 * k1[i] + d6 * k6 + d7 * k7 + d8 * k8 + d9 * k9;
  }
  // stage 10
  if (!stage(c10, V6)) return 1;
  for (int i = 0; i < n; ++i) {
    const double k10 = V6[i];
    V1[i] += a1110 * k10;
    V2[i] += a1210 * k10;
    V3[i] += a1310 * k10;
    V4[i] += b10 * k10;
    V5[i] += d10 * k10;
    V7[i] = y[i] + h * V1[i];
  }
  // stage 11
  if (!stage(c11, V1)) return 1;
  for (int i = 0; i < n; ++i) {
    const double k11 = V1[i];
    V2[i] += a1211 * k11;
    V3[i] += a1311 * k11;
    V4[i] += b11 * k11;
    V5[i] += d11 * k11;
    V7[i] = y[i] + h * V2[i];
  }
  // stage 12 (a13,12 = 0)
  if (!stage(1.0, V2)) return 1;
  for (int i = 0; i < n; ++i) {
    const double k12 = V2[i];
    V4[i] += b12 * k12;
    V5[i] += d12 * k12;
    V7[i] = y[i] + h * V3[i];
  }
  // stage 13 (bHat13 = 0)
  if (!stage(1.0, V3)) return 1;
  for (int i = 0; i < n; ++i) {
    V4[i] += b13 * V3[i];
    V7[i] = V4[i] - V5[i];
    V4[i] = y[i] + h * V4[i];
    V5[i] = y[i] + h * V5[i];
  }
  return 0;
}

// The tableau as published, for the order-condition checks.
const double tabC[13] = {0.0, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11, 1.0, 1.0};
const double tabA[169] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    a21, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    a31, a32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    a41, 0, a43, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    a51, 0, a53, a54, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    a61, 0, 0, a64, a65, 0, 0, 0, 0, 0, 0, 0, 0,
    a71, 0, 0, a74, a75, a76, 0, 0, 0, 0, 0, 0, 0,
    a81, 0, 0, a84, a85, a86, a87, 0, 0, 0, 0, 0, 0,
    a91, 0, 0, a94, a95, a96, a97, a98, 0, 0, 0, 0, 0,
    a101, 0, 0, a104, a105, a106, a107, a108, a109, 0, 0, 0, 0,
    a111, 0, 0, a114, a115, a116, a117, a118, a119, a1110, 0, 0, 0,
    a121, 0, 0, a124, a125, a126, a127, a128, a129, a1210, a1211, 0, 0,
    a131, 0, 0, a134, a135, a136, a137, a138, a139, a1310, a1311, 0, 0,
};
const double tabB[13] = {b1, 0, 0, 0, 0, b6, b7, b8, b9, b10, b11, b12, b13};
const double tabBHat[13] = {d1, 0, 0, 0, 0, d6, d7, d8, d9, d10, d11, d12, 0};

}  // namespace

const DopriPair dopri8Pair = {
    "RPDOM1", "RPDOM2", 8, 7, 12,
    3,      // V4: the eighth-order solution
    6,      // V7: the error sum
    -1,     // no stage at the new point: f is evaluated after acceptance
    false,  // the error sum carries no factor H
    43046721.0, 4.3046721e-9, 10.0,
    dopri8Stages, &KernelState::dopri8FirstCall, &KernelState::dopri8,
};

DopriTableau dopri8Tableau() { return {13, tabC, tabA, tabB, tabBHat}; }

// Bouncing ball: der(h) = v, der(v) = -g; when h falls below 0 with v < 0 the event call
// reverses the velocity, v := -e v. From h(0) = 1, v(0) = 0 the first bounce is at
// t = sqrt(2/g).
//
// The one crossing function is max(h, v), not h itself. While the ball falls (v < 0 < h)
// it is h and changes sign exactly at the floor; on the way up it is v > 0. With plain h,
// LSODAR locates each bounce a rounding error (about 1e-12) below the floor, h is still
// negative after the velocity is reversed and crosses 0 upwards within the restarted
// step: every bounce is followed by a second event, a rounding error later, that changes
// nothing. max(h, v) is positive right after the reversal, so there is one event per
// bounce with every method that locates crossings (EULER, RKFIX2 to RKFIX4, LSODAR).
//
// The event call accepts the floor within contactDistance above 0: a root finder may
// stop with h exactly 0, and a strict h < 0 would then miss the bounce and let the ball
// fall through the floor.
#include "common/test_model.h"
#include "common/test_problems.h"

namespace {

const ModelShape shape = {.nx = 2, .nu = 0, .ny = 0, .nw = 0, .nz = 1, .np = 2, .nAliases = 0};

const ModelVariable variables[] = {
    {"g", "gravity acceleration [m/s2]", 1, standardGravity},
    {"e", "coefficient of restitution", 1, 0.8},
    {"h", "height [m]", 2, 1.0},
    {"der(h)", "der(height)", 3, 0.0},
    {"v", "velocity [m/s]", 2, 0.0},
    {"der(v)", "der(velocity)", 3, 0.0},
};

// The event call accepts a crossing located within this distance above the floor.
constexpr double contactDistance = 1e-6;

}  // namespace

void blockB(int* iopt, int*, int* SIG, int* DIM, double*, double* x0, double*, double* DP,
            int*, int*, double* work, int* blockArea, char**, int* IERR) {
  describeModel(shape, variables, sizeof variables / sizeof variables[0], iopt, SIG, DIM, x0,
                DP, work, blockArea, IERR);
}

void modelEntry(int* requestLevel, int* CallStatus, double* time, double* X, double*, double*,
                double* DP, int*, int*, double* F, double*, double*, double* Z, double* DUSER,
                int* ModelControl, char**, int* IERR) {
  evaluateModel(requestLevel, CallStatus, time, DUSER, ModelControl, IERR, [&] {
    const double g = DP[0], e = DP[1];
    if (*requestLevel == requestEvent && X[0] < contactDistance && X[1] < 0) X[1] = -e * X[1];
    fallingBallDerivatives(*time, X, F, g);
    Z[0] = X[0] > X[1] ? X[0] : X[1];
  });
}

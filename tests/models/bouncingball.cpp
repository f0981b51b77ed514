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
#include "common/test_problems.h"
#include "model/interface/model_descriptor.h"

namespace {

const VariableEntry variables[] = {
    parameterEntry("g", "gravity acceleration [m/s2]", standardGravity, 0),
    parameterEntry("e", "coefficient of restitution", 0.8, 1),
    stateEntry("h", "height [m]", 1.0, 0),
    derivativeEntry("der(h)", "der(height)"),
    stateEntry("v", "velocity [m/s]", 0.0, 1),
    derivativeEntry("der(v)", "der(velocity)"),
};

// The event call accepts a crossing located within this distance above the floor.
constexpr double contactDistance = 1e-6;

void chain(ModelCall& c) {
  const double g = c.DP[0], e = c.DP[1];
  double* X = c.X;
  if (*c.requestLevel == requestEvent && X[0] < contactDistance && X[1] < 0) X[1] = -e * X[1];
  fallingBallDerivatives(*c.time, X, c.F, g);
  c.Z[0] = X[0] > X[1] ? X[0] : X[1];
}

const ModelDescriptor bouncingball = {
    .variables = {variables, sizeof variables / sizeof variables[0]},
    .chain = chain,
    .crossingFunctions = 1,
};

}  // namespace

const ModelDescriptor& thisModel() { return bouncingball; }

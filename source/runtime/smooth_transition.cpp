// Smooth transitions and their derivatives.
#include "runtime/smooth_transition.h"

#include <cmath>

// Blends between two levels along a tanh(tan) curve and differentiates that blend in time.
// blendDerivative takes the weight from smoothTransition and calls smoothTransitionDerivative only
// while the weight lies strictly between 0 and 1. With deltax 0 the lower test comes first, so x =
// 0 gives 0.
double smoothTransition(double x, double deltax) {
  if (deltax < 0) {
    x = -x;
    deltax = -deltax;
  }
  if (x <= -deltax) return 0.0;
  if (x >= deltax) return 1.0;
  const double halfPi = std::asin(1.0);
  return (std::tanh(std::tan(halfPi * x / deltax)) + 1.0) / 2.0;
}

double smoothTransitionDerivative(double x, double deltax, double dx, double ddeltax) {
  if (deltax < 0) {
    x = -x;
    deltax = -deltax;
    dx = -dx;
    ddeltax = -ddeltax;
  }
  if (!(-deltax < x && x < deltax)) return 0.0;
  const double halfPi = std::asin(1.0);
  const double f = x / deltax;
  const double s = halfPi * f;
  const double c = std::cos(s) * std::cosh(std::tan(s));
  // Close to the ends cosh overflows to infinity, and the quotient then becomes 0.
  return halfPi * (dx - f * ddeltax) / (2.0 * deltax) / (c * c);
}

double blendDerivative(double pos, double neg, double x, double deltax, double dpos, double dneg,
                       double dx, double ddeltax) {
  const double y = smoothTransition(x, deltax);
  // At weight 0 the unused dpos is replaced by 0, because 0 times an infinite or NaN derivative
  // would give NaN.
  const double dposUsed = y > 0.0 ? dpos : 0.0;
  const double dnegUsed = y < 1.0 ? dneg : 0.0;
  const double transition =
      (y > 0.0 && y < 1.0) ? smoothTransitionDerivative(x, deltax, dx, ddeltax) * (pos - neg) : 0.0;
  return y * dposUsed + (1.0 - y) * dnegUsed + transition;
}

// Smooth transitions between two values over the interval -deltax < x < deltax.
#pragma once

// y in [0, 1]: 0 for x <= -deltax, 1 for x >= deltax, (tanh(tan(s)) + 1) / 2 with
// s = (pi/2) x / deltax between. A negative deltax mirrors x; deltax 0 is a step at 0.
double smoothTransition(double x, double deltax);
// The time derivative of smoothTransition(x, deltax) for the derivatives dx and ddeltax.
double smoothTransitionDerivative(double x, double deltax, double dx, double ddeltax);
// The time derivative of pos * y + neg * (1 - y) with y = smoothTransition(x, deltax).
double blendDerivative(double pos, double neg, double x, double deltax, double dpos, double dneg,
                       double dx, double ddeltax);

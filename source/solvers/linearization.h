// The step rule of the linearisation's finite differences.
#pragma once

// The step of one perturbed variable: central (1) with the column (g(x + h/2) - g(x - h/2))/h,
// or one-sided (0) with the column (g(x + h) - g(x))/h, h signed.
struct LinearizeStep {
  int central;
  double h;
};

// The step for a variable with value x, range [lo, hi] and nominal value: d = |x| + 0.001 *
// positiveNominal, h = relative * d; central unless the range is empty or does not hold x
// or h; near the lower bound forward by relative/10 * d, near the upper bound backward.
LinearizeStep linearizeStep(double lo, double hi, double nominal, double x, double relative);

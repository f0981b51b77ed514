// The equations of the test problems, one definition each for the test models, the kernel
// tests and the benchmarks: pure functions of the time t and the states x that give the
// derivatives xdot (and the Jacobian d xdot / d x where a caller supplies it), with the
// problem's parameters as arguments and their published values as constants. They know
// nothing of the model interface or the kernels' callbacks: each caller wraps them in its
// own calling convention.
#pragma once

// Robertson's chemical kinetics (Robertson 1966), the classic stiff test problem:
//   der(y1) = -k1 y1 + k3 y2 y3
//   der(y2) =  k1 y1 - k3 y2 y3 - k2 y2^2
//   der(y3) =  k2 y2^2
struct RobertsonRates {
  double k1, k2, k3;   // rate constants of reactions 1, 2 and 3
};
constexpr RobertsonRates robertsonRates = {0.04, 3e7, 1e4};

inline void robertsonDerivatives(double /*t*/, const double* x, double* xdot,
                                 const RobertsonRates& k) {
  xdot[0] = -k.k1 * x[0] + k.k3 * x[1] * x[2];
  xdot[1] = k.k1 * x[0] - k.k3 * x[1] * x[2] - k.k2 * x[1] * x[1];
  xdot[2] = k.k2 * x[1] * x[1];
}

// The Jacobian, column-major with leading dimension ld.
inline void robertsonJacobian(double /*t*/, const double* x, double* pd, int ld,
                              const RobertsonRates& k) {
  auto p = [&](int i, int j) -> double& { return pd[i + j * ld]; };
  p(0, 0) = -k.k1;
  p(0, 1) = k.k3 * x[2];
  p(0, 2) = k.k3 * x[1];
  p(1, 0) = k.k1;
  p(1, 1) = -k.k3 * x[2] - 2.0 * k.k2 * x[1];
  p(1, 2) = -k.k3 * x[1];
  p(2, 0) = 0.0;
  p(2, 1) = 2.0 * k.k2 * x[1];
  p(2, 2) = 0.0;
}

// Van der Pol oscillator, stiff for a large damping parameter mu:
//   der(x1) = x2,  der(x2) = mu (1 - x1^2) x2 - x1.
constexpr double vanDerPolStiffMu = 1000.0;

inline void vanDerPolDerivatives(double /*t*/, const double* x, double* xdot, double mu) {
  xdot[0] = x[1];
  xdot[1] = mu * (1.0 - x[0] * x[0]) * x[1] - x[0];
}

// Its Jacobian, column-major with leading dimension ld.
inline void vanDerPolJacobian(double /*t*/, const double* x, double* pd, int ld, double mu) {
  pd[0] = 0.0;
  pd[1] = -2.0 * mu * x[0] * x[1] - 1.0;
  pd[ld] = 1.0;
  pd[ld + 1] = mu * (1.0 - x[0] * x[0]);
}

// Harmonic oscillator: der(x) = v, der(v) = -omega^2 x. With x(0) = 1, v(0) = 0:
// x = cos(omega t).
inline void oscillatorDerivatives(double /*t*/, const double* x, double* xdot, double omega) {
  xdot[0] = x[1];
  xdot[1] = -omega * omega * x[0];
}

// A ball in free fall: der(h) = v, der(v) = -g. From h(0) = 1, v(0) = 0 it reaches the
// floor at t = sqrt(2/g).
constexpr double standardGravity = 9.81;   // [m/s2]

inline void fallingBallDerivatives(double /*t*/, const double* x, double* xdot, double g) {
  xdot[0] = x[1];
  xdot[1] = -g;
}

// First-order lag with time constant T driven by the input u: der(x) = (u - x)/T.
inline void lagDerivatives(double /*t*/, const double* x, double* xdot, double u, double T) {
  xdot[0] = (u - x[0]) / T;
}

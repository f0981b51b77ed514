// The kernel of method 7, GRK4T: the linearly implicit Runge-Kutta (Rosenbrock-type)
// method GRK4T of Kaps and Rentrop, order 4 with an embedded formula of order 3, four
// stages, three right-hand-side calls (one at the start of the step, two for the stages)
// plus one for the time derivative, one Jacobian and one LU factorisation per step,
// for stiff and oscillating ODEs. The time derivative of the right-hand side comes from a
// difference quotient. Output points are met exactly; a step much shorter than planned is
// taken as an excursion whose result is reported at TOUT while the next call goes on from
// the point before it.
//
// Uses f (also for the step-event query, word 2 of the call status), jac, keepStartPoint
// and the arguments up to IPAR of the call record. All saved state lives in DUM and IDUM.
#pragma once

#include "integration/kernels/kernel_convention.h"

// Needed lengths of DUM and IDUM for n equations.
long long grk4tRealWork(long long n);  // 2n(n + 3) + 3
long long grk4tIntWork(long long n);   // n + 13

// The kernel entry (argument checks, partition of the work arrays, statistics).
int RPDOR1(KernelCall& call);

// The method coefficients as the core uses them.
struct Grk4tCoefficients {
  double gamma;              // diagonal of the iteration matrix
  double a21, a31, a32, c3;  // stage arguments and the time of stage 3
  double c21, c31, c32, c41, c42, c43;  // stage couplings (divided by h)
  double d[4];               // weights of the time derivative in stages 1 to 4
  double b[4];               // new solution
  double e[4];               // error estimate
};
extern const Grk4tCoefficients grk4tCoefficients;

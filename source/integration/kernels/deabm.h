// The Adams-Bashforth-Moulton kernel DEABM (method 1): the variable-order (1 to 12),
// variable-step predictor-corrector code of Shampine and Gordon in the form of the
// published DEABM package (driver, core, step, starting step, interpolation), with its
// interfaces adapted to the kernel convention. See deabm.cpp.
#pragma once

#include "integration/kernels/kernel_convention.h"

// Lengths the kernel needs: DUM 21 * NEQ + 130, IDUM 50.
constexpr int deabmIntWork = 50;
inline long long deabmRealWork(int n) { return 21LL * n + 130; }

// Method 1 as the method table calls it (RPDOA1).
int RPDOA1(KernelCall& call);

// max_i |v_i| over v[0..n-1]; 0 for n <= 0.
double maxAbsNorm(const double* v, int n);

// The extrapolation kernel MEXX (method 10) for differential equations with constraints:
// each step is a sequence of half-explicit midpoint substeps whose constraints are met by
// simplified Newton iterations, the results for several substep counts are extrapolated
// (Aitken-Neville in h^2), order and step size are chosen together by the work per unit
// step, and every accepted step is projected back onto the constraints (after Lubich,
// Nowak, Poehle and Engstler's MEXX and Hairer and Wanner's ODEX). See mexx.cpp.
//
// The problem comes in three groups (HdaeDims N1, N2, N3): group 1 the differential
// components y with y' = f(t, y, z), group 2 the components lambda fixed by the
// constraints g(t, y) = 0 that the substeps keep, group 3 the components mu of further
// constraints h(t, y) = 0 that only the projection enforces (z = (lambda, mu)). With
// N2 = N3 = 0 the kernel is the extrapolated Gragg method for ODEs.
#pragma once

#include "integration/kernels/kernel_convention.h"
#include "integration/kernels/kernel_state.h"

// Method 10 as the method table calls it (RPDAX1).
int RPDAX1(KernelCall& call);

// Number of extrapolation columns: MAXORD/2 with INFO(9) = 1, limited to 4 .. 12 (the
// first step plans at least 3 columns and may compute one more); 12 otherwise.
int mexxColumns(int infoMaxOrder, int maxord);

// Length of DUM the kernel needs for km columns and the group sizes n1, n2, n3.
long long mexxRealWork(int km, int n1, int n2, int n3);

// What the step does after column j (step-number sequence 2, 4, 6, 8, 10, 12, 16, ...):
// err is that column's error (ignored for column 1), kc the planned columns, sequential
// is set on the first step after a first call and while the last-step flag holds,
// rejectFlag when this step was rejected before.
enum MexxVerdict {
  mexxNextColumn = 0,  // compute column j + 1
  mexxAccept = 1,      // accept the step
  mexxReject = 2,      // reject the step (convergence monitor)
};
MexxVerdict mexxColumnVerdict(int j, int kc, double err, bool sequential, bool rejectFlag);

// The projection test: 1 when the change ERRP made by the projection is accepted, else
// the factor on H of the repeated step.
double mexxProjectionFactor(double errp);

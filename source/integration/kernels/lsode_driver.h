// The kernel driver shared by LSODE (RPDOB1) and LSODAR (RPDOC1). Internal to the
// kernels.
#pragma once

#include "integration/kernels/kernel_convention.h"

// The arguments of one kernel call; g, NG, JCROSS and JROOT only for LSODAR.
struct MultistepDriverCall {
  bool lsodar;
  OdeRhsCallback f;
  int* NEQ;
  double* T;
  double* Y;
  double* TOUT;
  int* INFO;
  double* RTOL;
  double* ATOL;
  KernelRealData* rdata;
  KernelIntData* idata;
  int* IDID;
  double* DUM;
  int* LDUM;
  int* IDUM;
  int* LIDUM;
  double* RPAR;
  int* IPAR;
  OdeJacobianCallback jac;
  RootCallback g;
  int* NG;
  int* JCROSS;
  int* JROOT;
};

// One call of the LSODE or LSODAR kernel; result 0 (IDID set) or 1 (fatal).
int multistepDriver(MultistepDriverCall& call);

// The arguments every integration kernel takes, held in one record, and the call record
// pointing into them. Kernel tests and benchmarks keep their runs in it and add the
// callbacks and the arrays of their own method (crossing functions, derivatives, ...).
#pragma once

#include <vector>

#include "integration/kernels/kernel_convention.h"
#include "integration/kernels/kernel_state.h"

struct KernelArguments {
  int neq = 0;
  double t = 0.0;
  double tout = 0.0;
  std::vector<double> y;
  std::vector<double> rtol, atol;  // one entry a state, or one for scalar tolerances
  int info[kernelInfoWords] = {};
  KernelRealData rdata{};
  KernelIntData idata{};
  int idid = 0;
  std::vector<double> dum;
  std::vector<int> idum;
  int ldum = 0, lidum = 0;
  double rpar = 0.0;
  int ipar = 0;

  KernelArguments() = default;
  // States y0, the same tolerance for each state (one entry with scalarTolerance).
  KernelArguments(std::vector<double> y0, double tol, bool scalarTolerance = false)
      : neq(static_cast<int>(y0.size())), y(std::move(y0)) {
    const size_t entries = scalarTolerance ? 1 : y.size();
    rtol.assign(entries, tol);
    atol.assign(entries, tol);
  }

  // Sizes the real and integer work arrays, zero-filled.
  void sizeWork(long long realWords, long long intWords) {
    ldum = static_cast<int>(realWords);
    lidum = static_cast<int>(intWords);
    dum.assign(realWords > 0 ? realWords : 0, 0.0);
    idum.assign(intWords > 0 ? intWords : 0, 0);
  }

  // The call record with every argument above; the caller adds the callbacks.
  KernelCall call(KernelState& saved) {
    KernelCall c{};
    c.NEQ = &neq;
    c.T = &t;
    c.Y = y.data();
    c.TOUT = &tout;
    c.INFO = info;
    c.RTOL = rtol.data();
    c.ATOL = atol.data();
    c.rdata = &rdata;
    c.idata = &idata;
    c.IDID = &idid;
    c.DUM = dum.data();
    c.LDUM = &ldum;
    c.IDUM = idum.data();
    c.LIDUM = &lidum;
    c.RPAR = &rpar;
    c.IPAR = &ipar;
    c.saved = &saved;
    return c;
  }
};

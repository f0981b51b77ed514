// Method coefficients of the Nordsieck multistep formulae (Hindmarsh, "ODEPACK, a
// systematized collection of ODE solvers", 1983; Byrne and Hindmarsh 1975), and the
// Adams stability limits of the stiffness switch (Petzold 1983).
#include <cmath>

#include "integration/kernels/lsode_common.h"

// LSODA's SM1: largest |h|*Lipschitz constant of the Adams order q (Petzold 1983).
const double adamsStabilityLimit[lsodeAdamsMaxOrder] = {
    0.5, 0.575, 0.55, 0.45, 0.35, 0.25, 0.2, 0.15, 0.1, 0.075, 0.05, 0.025};

// The corrector polynomial of order q is built from the product of (x + i), its
// coefficients l_j normalised as in the Nordsieck form; the test coefficients are the
// error constants of orders q-1, q and q+1 (Byrne and Hindmarsh 1975).
void CFODE(int meth, double elco[][13], double tesco[][3]) {
  double pc[13] = {};
  if (meth != 2) {
    // implicit Adams, orders 1..12
    elco[0][0] = 1.0;
    elco[0][1] = 1.0;
    tesco[0][0] = 0.0;
    tesco[0][1] = 2.0;
    tesco[1][0] = 1.0;
    tesco[11][2] = 0.0;
    pc[0] = 1.0;
    double rqfac = 1.0;
    for (int nq = 2; nq <= 12; ++nq) {
      // pc := coefficients of pc(x) * (x + nq - 1)
      const double rq1fac = rqfac;
      rqfac /= nq;
      const int nqm1 = nq - 1;
      const double fnqm1 = nqm1;
      pc[nq - 1] = 0.0;
      for (int i = nq; i >= 2; --i) pc[i - 1] = pc[i - 2] + fnqm1 * pc[i - 1];
      pc[0] = fnqm1 * pc[0];
      // integrals of pc(x) over (-1, 0) and of x*pc(x)
      double pint = pc[0];
      double xpin = pc[0] / 2.0;
      double tsign = 1.0;
      for (int i = 2; i <= nq; ++i) {
        tsign = -tsign;
        pint += tsign * pc[i - 1] / i;
        xpin += tsign * pc[i - 1] / (i + 1);
      }
      double* el = elco[nq - 1];
      el[0] = pint * rq1fac;
      el[1] = 1.0;
      for (int i = 2; i <= nq; ++i) el[i] = rq1fac * pc[i - 1] / i;
      const double agamq = rqfac * xpin;
      const double ragq = 1.0 / agamq;
      tesco[nq - 1][1] = ragq;
      if (nq < 12) tesco[nq][0] = ragq * rqfac / (nq + 1);
      tesco[nq - 2][2] = ragq;
    }
    return;
  }
  // backward differentiation formulae, orders 1..5
  pc[0] = 1.0;
  double rq1fac = 1.0;
  for (int nq = 1; nq <= 5; ++nq) {
    // pc := coefficients of pc(x) * (x + nq)
    const double fnq = nq;
    pc[nq] = 0.0;
    for (int i = nq + 1; i >= 2; --i) pc[i - 1] = pc[i - 2] + fnq * pc[i - 1];
    pc[0] = fnq * pc[0];
    double* el = elco[nq - 1];
    for (int i = 1; i <= nq + 1; ++i) el[i - 1] = pc[i - 1] / pc[1];
    el[1] = 1.0;
    tesco[nq - 1][0] = rq1fac;
    tesco[nq - 1][1] = (nq + 1) / el[0];
    tesco[nq - 1][2] = (nq + 2) / el[0];
    rq1fac /= fnq;
  }
}

double VNORM(int n, const double* v, const double* w) {
  if (n <= 0) return 0.0;
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += (v[i] * w[i]) * (v[i] * w[i]);
  return std::sqrt(sum / n);
}

// A NaN component makes the norm NaN, so that no test passes on it.
double VMNORM(int n, const double* v, const double* w) {
  double vm = 0.0;
  for (int i = 0; i < n; ++i) {
    const double a = std::fabs(v[i]) * w[i];
    if (a > vm || std::isnan(a)) vm = a;
    if (std::isnan(vm)) break;
  }
  return vm;
}

void EWSET(int n, int itol, const double* rtol, const double* atol, const double* ycur,
           double* ewt) {
  const bool rtolVector = itol == 3 || itol == 4;
  const bool atolVector = itol == 2 || itol == 4;
  for (int i = 0; i < n; ++i) {
    const double rt = rtolVector ? rtol[i] : rtol[0];
    const double at = atolVector ? atol[i] : atol[0];
    ewt[i] = rt * std::fabs(ycur[i]) + at;
  }
}

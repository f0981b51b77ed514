// DEABM: the Adams-Bashforth-Moulton predictor-corrector code of Shampine and Gordon
// (1975) in modified divided differences, orders 1 to 12, as published in the DEABM
// package (Shampine and Watts). The routines, in call order:
//   RPDOA1  entry: loop detection, work lengths, flags, statistics
//   RPDOA2  core: checks, output modes, interpolation or extrapolation to TOUT, step
//           limits, error weights, stiffness test, step events
//   RPDOA4  one PECE step with order and step-size selection
//   RPDOA5  the starting step
//   deabmInterpolate  solution and derivative at TOUT from the difference tables
//   maxAbsNorm
// Adaptations: the unit roundoff is the constant 1e-14; the starting-step routine gets
// the bounds 1e-14 (small) and 1e-30 (big); repeated calls without progress are counted
// in the kernel's saved state; the model is asked for step events after every step.
#include "integration/kernels/deabm.h"

#include <algorithm>
#include <cmath>

#include "common/error_texts.h"
#include "common/messages.h"
#include "integration/kernels/kernel_state.h"

namespace {

constexpr double roundoff = 1e-14;       // unit roundoff u of the kernels
constexpr double smallBound = 1e-14;     // starting step: relative perturbation basis
constexpr double bigBound = 1.0 / 1e30;  // starting step: bound of the derivative estimates
constexpr int maxSteps = 500;            // attempted steps before IDID -1
constexpr int stiffSteps = 50;           // consecutive steps at order <= 4 judged stiff
constexpr int stalledCallLimit = 5;      // calls at the same T before error 24
constexpr int maxOrder = 12;

// Powers of two 2^1 .. 2^13 and the error constants of orders 1 .. 13 (Shampine and
// Gordon 1975).
constexpr double two[13] = {2.0,   4.0,   8.0,    16.0,   32.0,   64.0,  128.0,
                            256.0, 512.0, 1024.0, 2048.0, 4096.0, 8192.0};
constexpr double gstr[13] = {0.5,    0.0833,  0.0417,  0.0264,  0.0188,  0.0143, 0.0114,
                             0.00936, 0.00789, 0.00679, 0.00592, 0.00524, 0.00468};

// A vector indexed from 1, as the algorithm is written.
struct Vec {
  double* p;
  double& operator()(int i) const { return p[i - 1]; }
};
struct IVec {
  int* p;
  int& operator()(int i) const { return p[i - 1]; }
};
// The difference table PHI(l, i), l = 1..n, i = 1..16, stored by columns.
struct Table {
  double* p;
  int n;
  double& operator()(int l, int i) const { return p[(i - 1) * n + (l - 1)]; }
};

// Positions in DUM (1-based) for n equations.
struct DeabmLayout {
  int tstop = 1, h = 11, eps = 12, tint = 13, ypout = 21;
  int tCallStart, yp, yy, wt, p, phi;
  int alpha, beta, psi, v, w, sig, g, gi;
  int xold, hold, told, delsgn, twou, fouru;
  explicit DeabmLayout(int n) {
    tCallStart = n + 21;
    yp = n + 22;
    yy = 2 * n + 22;
    wt = 3 * n + 22;
    p = 4 * n + 22;
    phi = 5 * n + 22;
    alpha = 21 * n + 22;
    beta = alpha + 12;
    psi = beta + 12;
    v = psi + 12;
    w = v + 12;
    sig = w + 12;
    g = sig + 13;
    gi = g + 13;
    xold = gi + 11;  // 21n + 119
    hold = xold + 1;
    told = xold + 2;
    delsgn = xold + 3;
    twou = xold + 4;
    fouru = xold + 5;
  }
};

// Positions in IDUM (1-based).
enum DeabmIdumWord {
  idumEvaluations = 1,   // right-hand-side calls since the start
  idumStepsTaken = 2,    // accepted steps since the start (statistics)
  idumQueryPending = 3,  // 1 while the step-event query of the last step is pending
  idumFlags = 21,        // 21..25: start, phase 1, no rounding control, stiff, output ready
  idumNs = 26,           // steps taken with the current step size
  idumK = 27,            // order for the next step
  idumKold = 28,         // order of the last step
  idumInit = 29,         // 0 nothing, 1 derivative known, 2 ready to step
  idumKsteps = 30,       // attempted steps since the start or the last IDID -1
  idumKle4 = 31,         // consecutive steps at order <= 4
  idumKprev = 32,        // order at which the coefficients were last computed
  idumAbnormal = 33,     // reason of the last abnormal return
  idumIvc = 34,          // entries of IV in use
  idumIv = 35,           // 35..44: orders at which V must be updated on raising the order
  idumKgi = 45,          // entries of GI in use
};

// The saved arrays and scalars of one integration, as views into DUM and IDUM.
struct DeabmWork {
  int n;
  Vec ypout, yp, yy, wt, p;
  Table phi;
  Vec alpha, beta, psi, v, w, sig, g, gi;
  double &tstop, &h, &eps, &tint, &tCallStart, &xold, &hold, &told, &delsgn, &twou, &fouru;
  int &evaluations, &stepsTaken, &queryPending, &ns, &k, &kold, &init, &ksteps, &kle4, &kprev,
      &abnormal, &ivc, &kgi;
  IVec iv;
  bool start, phase1, nornd, stiff, intout;  // the published logical flags

  DeabmWork(int neq, double* dum, int* idum, const DeabmLayout& L)
      : n(neq),
        ypout{dum + L.ypout - 1},
        yp{dum + L.yp - 1},
        yy{dum + L.yy - 1},
        wt{dum + L.wt - 1},
        p{dum + L.p - 1},
        phi{dum + L.phi - 1, neq},
        alpha{dum + L.alpha - 1},
        beta{dum + L.beta - 1},
        psi{dum + L.psi - 1},
        v{dum + L.v - 1},
        w{dum + L.w - 1},
        sig{dum + L.sig - 1},
        g{dum + L.g - 1},
        gi{dum + L.gi - 1},
        tstop(dum[L.tstop - 1]),
        h(dum[L.h - 1]),
        eps(dum[L.eps - 1]),
        tint(dum[L.tint - 1]),
        tCallStart(dum[L.tCallStart - 1]),
        xold(dum[L.xold - 1]),
        hold(dum[L.hold - 1]),
        told(dum[L.told - 1]),
        delsgn(dum[L.delsgn - 1]),
        twou(dum[L.twou - 1]),
        fouru(dum[L.fouru - 1]),
        evaluations(idum[idumEvaluations - 1]),
        stepsTaken(idum[idumStepsTaken - 1]),
        queryPending(idum[idumQueryPending - 1]),
        ns(idum[idumNs - 1]),
        k(idum[idumK - 1]),
        kold(idum[idumKold - 1]),
        init(idum[idumInit - 1]),
        ksteps(idum[idumKsteps - 1]),
        kle4(idum[idumKle4 - 1]),
        kprev(idum[idumKprev - 1]),
        abnormal(idum[idumAbnormal - 1]),
        ivc(idum[idumIvc - 1]),
        kgi(idum[idumKgi - 1]),
        iv{idum + idumIv - 1},
        start(false),
        phase1(false),
        nornd(false),
        stiff(false),
        intout(false) {}
};

// The model's right-hand side through the kernel's callback, counted.
struct Rhs {
  KernelCall& c;
  int* callStatus;
  int& evaluations;
  bool operator()(double t, double* y, double* yd) {
    evaluations += 1;
    return c.f(callStatus, &t, y, yd, c.RPAR, c.IPAR) == 0;
  }
};

double sign(double a, double b) { return b < 0.0 ? -std::fabs(a) : std::fabs(a); }

// ---------------------------------------------------------------------------
// RPDOA5: starting step. Bounds of the first derivative (FBND), of the derivative with
// respect to t (DFDXB) and of the local Lipschitz constant (DFDUB) from a few
// evaluations, a second-derivative bound from them, and the step that meets the middle
// of the tolerance range with a method of order morder. Result false: a failed
// evaluation. The step is returned in h with the sign of b - a.
bool RPDOA5(Rhs& f, int neq, double a, double b, double* y, const double* yprime,
            const double* etol, int morder, double small, double big, double* spy, double* pv,
            double* yp, double* sf, double& h) {
  const double dx = b - a;
  const double absdx = std::fabs(dx);
  const double relper = std::pow(small, 0.375);

  // bound on the derivative with respect to t
  double da = sign(std::max(std::min(relper * std::fabs(a), absdx), 100.0 * small * std::fabs(a)), dx);
  if (da == 0.0) da = relper * dx;
  if (!f(a + da, y, sf)) return false;
  for (int j = 0; j < neq; ++j) yp[j] = sf[j] - yprime[j];
  double delf = maxAbsNorm(yp, neq);
  double dfdxb = big;
  if (delf < big * std::fabs(da)) dfdxb = delf / std::fabs(da);
  double fbnd = maxAbsNorm(sf, neq);

  // local Lipschitz constant by up to three difference quotients
  double dely = relper * maxAbsNorm(y, neq);
  if (dely == 0.0) dely = relper;
  dely = sign(dely, dx);
  delf = maxAbsNorm(yprime, neq);
  fbnd = std::max(fbnd, delf);
  if (delf != 0.0) {
    for (int j = 0; j < neq; ++j) {
      spy[j] = yprime[j];
      yp[j] = yprime[j];
    }
  } else {
    for (int j = 0; j < neq; ++j) {
      spy[j] = 0.0;
      yp[j] = 1.0;
    }
    delf = maxAbsNorm(yp, neq);
  }
  double dfdub = 0.0;
  const int lk = std::min(neq + 1, 3);
  bool overflow = false;
  for (int k = 1; k <= lk; ++k) {
    for (int j = 0; j < neq; ++j) pv[j] = y[j] + dely * (yp[j] / delf);
    if (k == 2) {
      if (!f(a + da, pv, yp)) return false;
      for (int j = 0; j < neq; ++j) pv[j] = yp[j] - sf[j];
    } else {
      if (!f(a, pv, yp)) return false;
      for (int j = 0; j < neq; ++j) pv[j] = yp[j] - yprime[j];
    }
    fbnd = std::max(fbnd, maxAbsNorm(yp, neq));
    delf = maxAbsNorm(pv, neq);
    if (delf >= big * std::fabs(dely)) {
      overflow = true;
      break;
    }
    dfdub = std::max(dfdub, delf / std::fabs(dely));
    if (k == lk) break;
    // next perturbation vector
    if (delf == 0.0) delf = 1.0;
    for (int j = 0; j < neq; ++j) {
      double dy;
      if (k == 2) {
        dy = y[j];
        if (dy == 0.0) dy = dely / relper;
      } else {
        dy = std::fabs(pv[j]);
        if (dy == 0.0) dy = delf;
      }
      if (spy[j] == 0.0) spy[j] = yp[j];
      if (spy[j] != 0.0) dy = sign(dy, spy[j]);
      yp[j] = dy;
    }
    delf = maxAbsNorm(yp, neq);
  }
  if (overflow) dfdub = big;

  // bound on the second derivative, tolerance in the middle of the range
  const double ydpb = dfdxb + dfdub * fbnd;
  double tolmin = big;
  double tolsum = 0.0;
  for (int k = 0; k < neq; ++k) {
    const double tolexp = std::log10(etol[k]);
    tolmin = std::min(tolmin, tolexp);
    tolsum += tolexp;
  }
  const double tolp = std::pow(10.0, 0.5 * (tolsum / neq + tolmin) / (morder + 1));

  // the step from the first and second derivative bounds, at most |b - a|
  h = absdx;
  if (ydpb == 0.0 && fbnd == 0.0) {
    if (tolp < 1.0) h = absdx * tolp;
  } else if (ydpb == 0.0) {
    if (tolp < fbnd * absdx) h = tolp / fbnd;
  } else {
    const double srydpb = std::sqrt(0.5 * ydpb);
    if (tolp < srydpb * absdx) h = tolp / srydpb;
  }
  if (h * dfdub > 1.0) h = 1.0 / dfdub;
  h = std::max(h, 100.0 * small * std::fabs(a));
  if (h == 0.0) h = small * std::fabs(b);
  h = sign(h, dx);
  return true;
}

// ---------------------------------------------------------------------------
// RPDOA4: one step from (x, y) of the Adams PECE formulas in modified divided differences
// with order k and step h, as in the published step routine:
//   block 0  step size or tolerance too small for the precision (crash); first step:
//            differences and starting step
//   block 1  coefficients of the formulas for this step
//   block 2  predict, evaluate, estimate the errors at orders k, k-1, k-2
//   block 3  failed step: restore, halve (order 1 from the third failure), retry
//   block 4  correct, evaluate, update the differences, choose order and step
// Result false: a failed evaluation. crash: tolerances too small (eps raised) or step too
// small for the precision.
bool RPDOA4(Rhs& f, DeabmWork& s, double& x, bool& crash) {
  const int neqn = s.n;
  Vec y = s.yy, wt = s.wt, p = s.p, yp = s.yp;
  Vec psi = s.psi, alpha = s.alpha, beta = s.beta, sig = s.sig, v = s.v, w = s.w, g = s.g,
      gi = s.gi;
  Table phi = s.phi;
  double& h = s.h;
  double& eps = s.eps;
  int& k = s.k;
  const double twou = s.twou;
  const double fouru = s.fouru;

  // block 0
  crash = true;
  if (std::fabs(h) < fouru * std::fabs(x)) {
    h = sign(fouru * std::fabs(x), h);
    return true;
  }
  const double p5eps = 0.5 * eps;
  double round = 0.0;
  for (int l = 1; l <= neqn; ++l) round += (y(l) / wt(l)) * (y(l) / wt(l));
  round = twou * std::sqrt(round);
  if (p5eps < round) {
    eps = 2.0 * round * (1.0 + fouru);
    return true;
  }
  crash = false;
  g(1) = 1.0;
  g(2) = 0.5;
  sig(1) = 1.0;
  if (s.start) {
    for (int l = 1; l <= neqn; ++l) {
      phi(l, 1) = yp(l);
      phi(l, 2) = 0.0;
    }
    double hs = 0.0;
    if (!RPDOA5(f, neqn, x, x + h, y.p, yp.p, wt.p, 1, smallBound, bigBound, &phi(1, 3),
                &phi(1, 4), &phi(1, 5), &phi(1, 6), hs))
      return false;
    h = hs;
    s.hold = 0.0;
    k = 1;
    s.kold = 0;
    s.kprev = 0;
    s.start = false;
    s.phase1 = true;
    s.nornd = true;
    if (p5eps <= 100.0 * round) {
      s.nornd = false;
      for (int l = 1; l <= neqn; ++l) phi(l, 15) = 0.0;
    }
  }
  int ifail = 0;

  for (;;) {
    // block 1: coefficients; those that do not change with a constant step are kept
    const int kp1 = k + 1;
    const int kp2 = k + 2;
    const int km1 = k - 1;
    const int km2 = k - 2;
    if (h != s.hold) s.ns = 0;
    if (s.ns <= s.kold) s.ns += 1;
    const int ns = s.ns;
    const int nsp1 = ns + 1;
    if (k >= ns) {
      beta(ns) = 1.0;
      alpha(ns) = 1.0 / ns;
      double temp1 = h * ns;
      sig(nsp1) = 1.0;
      for (int i = nsp1; i <= k; ++i) {
        const double temp2 = psi(i - 1);
        psi(i - 1) = temp1;
        beta(i) = beta(i - 1) * psi(i - 1) / temp2;
        temp1 = temp2 + h;
        alpha(i) = h / temp1;
        sig(i + 1) = i * alpha(i) * sig(i);
      }
      psi(k) = temp1;
      // V and W for the integration coefficients G
      if (ns <= 1) {
        for (int iq = 1; iq <= k; ++iq) {
          v(iq) = 1.0 / (iq * (iq + 1));
          w(iq) = v(iq);
        }
        s.ivc = 0;
        s.kgi = 0;
        if (k != 1) {
          s.kgi = 1;
          gi(1) = w(2);
        }
      } else {
        if (k > s.kprev) {
          // the order was raised: update the diagonal part of V
          int jv;
          if (s.ivc != 0) {
            jv = kp1 - s.iv(s.ivc);
            s.ivc -= 1;
          } else {
            jv = 1;
            v(k) = 1.0 / (k * kp1);
            w(k) = v(k);
            if (k == 2) {
              s.kgi = 1;
              gi(1) = w(2);
            }
          }
          const int nsm2 = ns - 2;
          int i = 0;
          for (int j = jv; j <= nsm2; ++j) {
            i = k - j;
            v(i) = v(i) - alpha(j + 1) * v(i + 1);
            w(i) = v(i);
          }
          if (nsm2 >= jv && i == 2) {
            s.kgi = ns - 1;
            gi(s.kgi) = w(2);
          }
        }
        const int limit1 = kp1 - ns;
        const double temp5 = alpha(ns);
        for (int iq = 1; iq <= limit1; ++iq) {
          v(iq) = v(iq) - temp5 * v(iq + 1);
          w(iq) = v(iq);
        }
        g(nsp1) = w(1);
        if (limit1 != 1) {
          s.kgi = ns;
          gi(s.kgi) = w(2);
        }
        w(limit1 + 1) = v(limit1 + 1);
        if (k < s.kold) {
          s.ivc += 1;
          s.iv(s.ivc) = limit1 + 2;
        }
      }
      const int nsp2 = ns + 2;
      s.kprev = k;
      for (int i = nsp2; i <= kp1; ++i) {
        const int limit2 = kp2 - i;
        const double temp6 = alpha(i - 1);
        for (int iq = 1; iq <= limit2; ++iq) w(iq) = w(iq) - temp6 * w(iq + 1);
        g(i) = w(1);
      }
    }

    // block 2: predict, evaluate, error estimates
    s.ksteps += 1;
    for (int i = nsp1; i <= k; ++i) {
      const double temp1 = beta(i);
      for (int l = 1; l <= neqn; ++l) phi(l, i) = temp1 * phi(l, i);
    }
    for (int l = 1; l <= neqn; ++l) {
      phi(l, kp2) = phi(l, kp1);
      phi(l, kp1) = 0.0;
      p(l) = 0.0;
    }
    for (int j = 1; j <= k; ++j) {
      const int i = kp1 - j;
      const double temp2 = g(i);
      for (int l = 1; l <= neqn; ++l) {
        p(l) = p(l) + temp2 * phi(l, i);
        phi(l, i) = phi(l, i) + phi(l, i + 1);
      }
    }
    if (!s.nornd) {
      for (int l = 1; l <= neqn; ++l) {
        const double tau = h * p(l) - phi(l, 15);
        p(l) = y(l) + tau;
        phi(l, 16) = (p(l) - y(l)) - tau;
      }
    } else {
      for (int l = 1; l <= neqn; ++l) p(l) = y(l) + h * p(l);
    }
    s.xold = x;
    x = x + h;
    const double absh = std::fabs(h);
    if (!f(x, p.p, yp.p)) return false;
    double erkm2 = 0.0, erkm1 = 0.0, erk = 0.0;
    for (int l = 1; l <= neqn; ++l) {
      const double temp3 = 1.0 / wt(l);
      const double temp4 = yp(l) - phi(l, 1);
      if (km2 > 0) erkm2 += ((phi(l, km1) + temp4) * temp3) * ((phi(l, km1) + temp4) * temp3);
      if (km2 >= 0) erkm1 += ((phi(l, k) + temp4) * temp3) * ((phi(l, k) + temp4) * temp3);
      erk += (temp4 * temp3) * (temp4 * temp3);
    }
    if (km2 > 0) erkm2 = absh * sig(km1) * gstr[km2 - 1] * std::sqrt(erkm2);
    if (km2 >= 0) erkm1 = absh * sig(k) * gstr[km1 - 1] * std::sqrt(erkm1);
    const double temp5 = absh * std::sqrt(erk);
    const double err = temp5 * (g(k) - g(kp1));
    erk = temp5 * sig(kp1) * gstr[k - 1];
    int knew = k;
    if (km2 > 0) {
      if (std::max(erkm1, erkm2) <= erk) knew = km1;
    } else if (km2 == 0) {
      if (erkm1 <= 0.5 * erk) knew = km1;
    }

    if (!(err <= eps)) {
      // block 3: failed step; restore x, phi and psi
      s.phase1 = false;
      x = s.xold;
      for (int i = 1; i <= k; ++i) {
        const double temp1 = 1.0 / beta(i);
        for (int l = 1; l <= neqn; ++l) phi(l, i) = temp1 * (phi(l, i) - phi(l, i + 1));
      }
      for (int i = 2; i <= k; ++i) psi(i - 1) = psi(i) - h;
      ifail += 1;
      double temp2 = 0.5;
      if (ifail > 3 && p5eps < 0.25 * erk) temp2 = std::sqrt(p5eps / erk);
      if (ifail >= 3) knew = 1;
      h = temp2 * h;
      k = knew;
      s.ns = 0;
      if (std::fabs(h) < fouru * std::fabs(x)) {
        crash = true;
        h = sign(fouru * std::fabs(x), h);
        eps = eps + eps;
        return true;
      }
      continue;
    }

    // block 4: correct, evaluate, update the differences
    s.kold = k;
    s.hold = h;
    const double temp1 = h * g(kp1);
    if (!s.nornd) {
      for (int l = 1; l <= neqn; ++l) {
        const double temp3 = y(l);
        const double rho = temp1 * (yp(l) - phi(l, 1)) - phi(l, 16);
        y(l) = p(l) + rho;
        phi(l, 15) = (y(l) - p(l)) - rho;
        p(l) = temp3;
      }
    } else {
      for (int l = 1; l <= neqn; ++l) {
        const double temp3 = y(l);
        y(l) = p(l) + temp1 * (yp(l) - phi(l, 1));
        p(l) = temp3;
      }
    }
    if (!f(x, y.p, yp.p)) return false;
    for (int l = 1; l <= neqn; ++l) {
      phi(l, kp1) = yp(l) - phi(l, 1);
      phi(l, kp2) = phi(l, kp1) - phi(l, kp2);
    }
    for (int i = 1; i <= k; ++i)
      for (int l = 1; l <= neqn; ++l) phi(l, i) = phi(l, i) + phi(l, kp1);
    s.stepsTaken += 1;

    // order for the next step: the error at order k+1 is estimated unless in phase 1,
    // the order is already being lowered, or the step size was not constant
    double erkp1 = 0.0;
    if (knew == km1 || k == maxOrder) s.phase1 = false;
    bool raise = false, lower = false;
    if (s.phase1) {
      raise = true;
    } else if (knew == km1) {
      lower = true;
    } else if (kp1 <= ns) {
      for (int l = 1; l <= neqn; ++l) erkp1 += (phi(l, kp2) / wt(l)) * (phi(l, kp2) / wt(l));
      erkp1 = absh * gstr[kp1 - 1] * std::sqrt(erkp1);
      if (k <= 1) {
        if (erkp1 < 0.5 * erk) raise = true;
      } else if (erkm1 <= std::min(erk, erkp1)) {
        lower = true;
      } else if (!(erkp1 >= erk || k == maxOrder)) {
        raise = true;
      }
    }
    if (raise) {
      k = kp1;
      erk = erkp1;
    } else if (lower) {
      k = km1;
      erk = erkm1;
    }

    // step size for the next step
    double hnew = h + h;
    if (!s.phase1 && !(p5eps >= erk * two[k])) {
      hnew = h;
      if (!(p5eps >= erk)) {
        const double r = std::pow(p5eps / erk, 1.0 / (k + 1));
        hnew = absh * std::max(0.5, std::min(0.9, r));
        hnew = sign(std::max(hnew, fouru * std::fabs(x)), h);
      }
    }
    h = hnew;
    return true;
  }
}

// ---------------------------------------------------------------------------
// Solution yout and derivative ypout at xout from the differences of the last step
// (x the end of the step, y the solution there, ox and oy the start of the step, og and
// ow the integration coefficients of the step).
void deabmInterpolate(DeabmWork& s, double x, const double* yv, double xout, double* yout,
                      double* ypout) {
  const int neqn = s.n;
  const int kold = s.kold;
  const int kp1 = kold + 1;
  const int kp2 = kold + 2;
  Vec og = s.g, ow = s.w, alpha = s.alpha, gi = s.gi, oy = s.p;
  Table phi = s.phi;
  const double ox = s.xold;
  const double hi = xout - ox;
  const double h = x - ox;
  const double xi = hi / h;
  const double xim1 = xi - 1.0;

  double wv[14] = {};
  double gv[14] = {};
  double cv[14] = {};
  Vec W{wv}, G{gv}, C{cv};
  double xiq = xi;
  double temp1 = 0.0;
  for (int iq = 1; iq <= kp1; ++iq) {
    xiq = xi * xiq;
    temp1 = iq * (iq + 1);
    W(iq) = xiq / temp1;
  }
  // the double-integral term
  double gdi;
  if (kold <= s.kgi) {
    gdi = gi(kold);
  } else {
    int m;
    if (s.ivc > 0) {
      const int iw = s.iv(s.ivc);
      gdi = ow(iw);
      m = kold - iw + 3;
    } else {
      gdi = 1.0 / temp1;
      m = 2;
    }
    for (int i = m; i <= kold; ++i) gdi = ow(kp2 - i) - alpha(i) * gdi;
  }
  G(1) = xi;
  G(2) = 0.5 * xi * xi;
  C(1) = 1.0;
  C(2) = xi;
  for (int i = 2; i <= kold; ++i) {
    const double alp = alpha(i);
    const double gamma = 1.0 + xim1 * alp;
    const int l = kp2 - i;
    for (int jq = 1; jq <= l; ++jq) W(jq) = gamma * W(jq) - alp * W(jq + 1);
    G(i + 1) = W(1);
    C(i + 1) = gamma * C(i);
  }
  const double sigma = (W(2) - xim1 * W(1)) / gdi;
  const double rmu = xim1 * C(kp1) / gdi;
  const double hmu = rmu / h;
  for (int l = 0; l < neqn; ++l) {
    yout[l] = 0.0;
    ypout[l] = 0.0;
  }
  for (int j = 1; j <= kold; ++j) {
    const int i = kp2 - j;
    const double gdif = og(i) - og(i - 1);
    const double temp2 = (G(i) - G(i - 1)) - sigma * gdif;
    const double temp3 = (C(i) - C(i - 1)) + rmu * gdif;
    for (int l = 1; l <= neqn; ++l) {
      yout[l - 1] += temp2 * phi(l, i);
      ypout[l - 1] += temp3 * phi(l, i);
    }
  }
  for (int l = 1; l <= neqn; ++l) {
    yout[l - 1] = ((1.0 - sigma) * oy(l) + sigma * yv[l - 1]) +
                  h * (yout[l - 1] + (G(1) - sigma * og(1)) * phi(l, 1));
    ypout[l - 1] = hmu * (oy(l) - yv[l - 1]) + (ypout[l - 1] + (C(1) + rmu * og(1)) * phi(l, 1));
  }
}

// ---------------------------------------------------------------------------
// RPDOA2: the core. Result 0 (IDID says how the call ended) or 1 after a reported error
// or a failed evaluation.
int RPDOA2(KernelCall& c, DeabmWork& s) {
  const int neq = *c.NEQ;
  double& t = *c.T;
  double* const y = c.Y;
  const double tout = *c.TOUT;
  int* const info = c.INFO;
  int& idid = *c.IDID;
  double* const rtol = c.RTOL;
  double* const atol = c.ATOL;
  int callStatus[callStatusWords] = {0, 0, 0};
  Rhs f{c, callStatus, s.evaluations};
  const bool vectorTolerances = info[infoVectorTolerance] == 1;
  const int ntol = vectorTolerances ? neq : 1;

  auto fail = [&](int code, const double* reals, const int* ints) {
    if (code != 0) rpderr_(&code, reals, ints);
    info[infoStart] = -1;
    traceRoutine("RPDOA2", 6);
    return 1;
  };
  // Asks the model whether it wants a step event at (tq, y); the answer's evaluation goes
  // to YPOUT, which is then set again by the caller. false: a failed evaluation.
  auto stepEventAsked = [&](double tq, bool& asked) {
    asked = false;
    if (info[infoStepEvents] != 1) return true;
    callStatus[callStepQuery] = 1;
    double tt = tq;
    if (c.f(callStatus, &tt, y, s.ypout.p, c.RPAR, c.IPAR) != 0) return false;
    asked = callStatus[callStepQuery] == 1;
    callStatus[callWantAuxiliary] = 0;
    callStatus[callStepQuery] = 0;
    return true;
  };
  // The common end of the abnormal returns: the solution at TINT.
  auto returnAtTint = [&]() {
    for (int l = 1; l <= neq; ++l) {
      y[l - 1] = s.yy(l);
      s.ypout(l) = s.yp(l);
    }
    t = s.tint;
    s.told = t;
    info[infoStart] = -1;
    s.intout = false;
    return 0;
  };

  // first call of an integration
  if (info[infoStart] == 0) {
    s.twou = 2.0 * roundoff;
    s.fouru = 4.0 * roundoff;
    s.init = 0;
    s.evaluations = 0;
    s.stepsTaken = 0;
    s.ksteps = 0;
    s.kle4 = 0;
    s.abnormal = 0;
    s.queryPending = 0;
    s.start = s.phase1 = s.nornd = true;
    s.stiff = s.intout = false;
    info[infoStart] = 1;
  }

  // checks
  if (info[infoStart] == -1) return fail(21, nullptr, nullptr);
  for (int word : {infoStart, infoVectorTolerance, infoEveryStep, infoUseTstop, infoStepEvents})
    if (info[word] != 0 && info[word] != 1) return fail(1, nullptr, nullptr);
  if (neq < 1) return fail(2, nullptr, &neq);
  for (int l = 0; l < ntol; ++l)
    if (rtol[l] < 0.0) return fail(6, nullptr, nullptr);
  for (int l = 0; l < ntol; ++l)
    if (atol[l] < 0.0) return fail(7, nullptr, nullptr);
  if (info[infoUseTstop] == 1) {
    if (sign(1.0, tout - t) != sign(1.0, s.tstop - t) ||
        std::fabs(tout - t) > std::fabs(s.tstop - t)) {
      const double reals[2] = {s.tstop, t};
      return fail(15, reals, nullptr);
    }
  }
  if (s.init != 0) {
    if (t == tout) return fail(25, &t, nullptr);
    if (t != s.told) {
      const double reals[2] = {s.told, t};
      return fail(26, reals, nullptr);
    }
    if (s.init == 2 && (tout - t) * s.delsgn < 0.0) return fail(27, &tout, nullptr);
  }

  // tolerances: a component without any tolerance gets the smallest relative one
  idid = 0;
  for (int l = 0; l < ntol; ++l) {
    if (rtol[l] + atol[l] <= 0.0) {
      rtol[l] = s.fouru;
      idid = ididToleranceTooSmall;
    }
  }
  if (idid == ididToleranceTooSmall) {
    info[infoStart] = -1;
    return 0;
  }

  // start: the derivative, then the integration interval
  if (s.init == 0) {
    if (!f(t, y, s.yp.p)) return fail(0, nullptr, nullptr);
    s.init = 1;
    if (t == tout) {
      idid = ididTstopReached;
      for (int l = 1; l <= neq; ++l) s.ypout(l) = s.yp(l);
      s.told = t;
      return 0;
    }
  }
  if (s.init == 1) {
    s.init = 2;
    s.tint = t;
    for (int l = 1; l <= neq; ++l) s.yy(l) = y[l - 1];
    s.delsgn = sign(1.0, tout - t);
    s.h = sign(std::max(s.fouru * std::fabs(s.tint), std::fabs(tout - s.tint)), tout - s.tint);
  }

  for (;;) {
    // past the output point: interpolate and return
    if (std::fabs(s.tint - t) >= std::fabs(tout - t)) {
      if (s.tint == tout) {
        for (int l = 1; l <= neq; ++l) y[l - 1] = s.yy(l);
        idid = ididTstopReached;
        s.intout = false;
        bool asked;
        if (!stepEventAsked(tout, asked)) return fail(0, nullptr, nullptr);
        if (asked) idid = ididStepEvent;
        for (int l = 1; l <= neq; ++l) s.ypout(l) = s.yp(l);
        s.queryPending = 0;
      } else {
        deabmInterpolate(s, s.tint, s.yy.p, tout, y, s.ypout.p);
        idid = ididToutReached;
        s.queryPending = 1;
      }
      t = tout;
      s.told = t;
      return 0;
    }
    // next to TSTOP: extrapolate and return
    if (info[infoUseTstop] == 1 && std::fabs(s.tstop - s.tint) < s.fouru * std::fabs(s.tint)) {
      const double dt = tout - s.tint;
      for (int l = 1; l <= neq; ++l) y[l - 1] = s.yy(l) + dt * s.yp(l);
      bool asked;
      if (!stepEventAsked(tout, asked)) return fail(0, nullptr, nullptr);
      if (!f(tout, y, s.ypout.p)) return fail(0, nullptr, nullptr);
      idid = asked ? ididStepEvent : ididToutReached;
      s.queryPending = 0;
      t = tout;
      s.told = t;
      return 0;
    }
    // intermediate-output mode: return the step just taken
    if (info[infoEveryStep] == 1 && s.intout) {
      for (int l = 1; l <= neq; ++l) y[l - 1] = s.yy(l);
      bool asked;
      if (!stepEventAsked(s.tint, asked)) return fail(0, nullptr, nullptr);
      for (int l = 1; l <= neq; ++l) s.ypout(l) = s.yp(l);
      idid = asked ? ididStepEvent : ididIntermediate;
      s.queryPending = 0;
      t = s.tint;
      s.told = t;
      s.intout = false;
      return 0;
    }
    // step limit
    if (s.ksteps > maxSteps) {
      idid = ididTooMuchWork;
      s.ksteps = 0;
      if (s.stiff) {
        idid = ididStiff;
        s.stiff = false;
        s.kle4 = 0;
      }
      return returnAtTint();
    }
    // the pending step-event query of the last step
    if (s.queryPending == 1 && info[infoStepEvents] == 1) {
      for (int l = 1; l <= neq; ++l) y[l - 1] = s.yy(l);
      bool asked;
      if (!stepEventAsked(s.tint, asked)) return fail(0, nullptr, nullptr);
      for (int l = 1; l <= neq; ++l) s.ypout(l) = s.yp(l);
      if (asked) {
        idid = ididStepEvent;
        t = s.tint;
        s.told = t;
        s.intout = false;
        s.queryPending = 0;
        return 0;
      }
    }
    // one step
    if (info[infoUseTstop] == 1 && std::fabs(s.tstop - s.tint) < std::fabs(s.h))
      s.h = sign(std::fabs(s.tstop - s.tint), s.h);
    s.eps = 1.0;
    for (int l = 1; l <= neq; ++l) {
      const int m = vectorTolerances ? l - 1 : 0;
      s.wt(l) = rtol[m] * std::fabs(s.yy(l)) + atol[m];
      if (s.wt(l) <= 0.0) {
        idid = ididErrorWeightZero;
        return returnAtTint();
      }
    }
    bool crash = false;
    if (!RPDOA4(f, s, s.tint, crash)) {
      traceRoutine("RPDOA4", 6);
      return fail(0, nullptr, nullptr);
    }
    if (crash) {
      idid = ididToleranceTooSmall;
      for (int l = 0; l < ntol; ++l) {
        rtol[l] *= s.eps;
        atol[l] *= s.eps;
      }
      return returnAtTint();
    }
    s.kle4 += 1;
    if (s.kold > 4) s.kle4 = 0;
    if (s.kle4 >= stiffSteps) s.stiff = true;
    s.intout = true;
    s.queryPending = 1;
  }
}

}  // namespace

double maxAbsNorm(const double* v, int n) {
  double m = 0.0;
  for (int i = 0; i < n; ++i) m = std::max(m, std::fabs(v[i]));
  return m;
}

int RPDOA1(KernelCall& c) {
  const int n = *c.NEQ;
  int* const info = c.INFO;
  double* const dum = c.DUM;
  int* const idum = c.IDUM;
  int& stalled = c.saved->deabm.stalledCalls;
  auto fail = [&](int code, const double* reals, const int* ints) {
    if (code != 0) rpderr_(&code, reals, ints);
    traceRoutine("RPDOA1", 6);
    info[infoStart] = -1;
    return 1;
  };

  dum[0] = c.rdata->tstop;
  if (n < 1) {
    // reported as the core's check of the number of equations
    const int code = 2;
    rpderr_(&code, nullptr, &n);
    traceRoutine("RPDOA2", 6);
    return fail(0, nullptr, nullptr);
  }
  const DeabmLayout L(n);
  // loop detection: five calls in a row that left T where it was
  if (stalled >= stalledCallLimit && *c.LDUM >= deabmRealWork(n) &&
      *c.T == dum[L.tCallStart - 1])
    return fail(24, c.T, nullptr);
  *c.IDID = 0;
  if (*c.LDUM < deabmRealWork(n)) {
    const long long need = deabmRealWork(n);
    const int ints[2] = {need > 2000000000LL ? 2000000000 : static_cast<int>(need), *c.LDUM};
    return fail(4, nullptr, ints);
  }
  if (*c.LIDUM < deabmIntWork) {
    const int ints[2] = {deabmIntWork, *c.LIDUM};
    return fail(5, nullptr, ints);
  }

  DeabmWork s(n, dum, idum, L);
  s.tCallStart = *c.T;
  if (info[infoStart] != 0) {
    s.start = idum[idumFlags - 1] != -1;
    s.phase1 = idum[idumFlags] != -1;
    s.nornd = idum[idumFlags + 1] != -1;
    s.stiff = idum[idumFlags + 2] != -1;
    s.intout = idum[idumFlags + 3] != -1;
  }
  if (RPDOA2(c, s) != 0) return fail(0, nullptr, nullptr);

  const bool flags[5] = {s.start, s.phase1, s.nornd, s.stiff, s.intout};
  for (int k = 0; k < 5; ++k) idum[idumFlags - 1 + k] = flags[k] ? 1 : -1;
  if (*c.IDID != ididToleranceTooSmall && stalled < 1000000) stalled += 1;
  if (*c.T != s.tCallStart) stalled = 0;
  c.idata->lastOrder = s.kold;
  c.idata->nextOrder = s.k;
  c.idata->fEvaluations = s.evaluations;
  c.idata->steps = s.stepsTaken;
  c.rdata->lastStep = s.hold;
  c.rdata->nextStep = s.h;
  c.rdata->toleranceScale = s.eps;
  c.rdata->timeReached = s.tint;
  return 0;
}

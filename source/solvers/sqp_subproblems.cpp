// Least-squares building blocks of the SQP subproblem (Lawson and Hanson's H12, G1, G2,
// NNLS and LDP, with the equality elimination and the transformed subproblem on top).
#include "solvers/sqp_subproblems.h"

#include <cmath>
#include <cstring>

#include "common/error_texts.h"
#include "common/messages.h"
#include "solvers/safe_norms.h"

namespace {

// RPERRT with the text's own length as its width.
void reportSqpError(int code, const char* text) {
  RPERRT(&code, text, static_cast<int>(strlen(text)));
}

double dot(int n, const double* x, int incx, const double* y, int incy) {
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += x[i * incx] * y[i * incy];
  return sum;
}

}  // namespace

// The reflection is I + u u'/b with b = up * U(lpivot), where up stands for the pivot element of u
// because U(lpivot) itself then holds the new pivot value. For u = (3, 4) mode 1 leaves U(1) = -5
// and up = 8, so b = -40. Applied to c = (3, 4), sm is 40, times 1/b it is -1, and c becomes (-5,
// 0).
int RPH12(int mode, int lpivot, int l1, int m, double* u, int iue, double* up, double* c,
          int ice, int icv, int ncv) {
  // With l1 > m there is nothing to eliminate, and the return leaves u and *up untouched, so a
  // caller that needs a defined *up sets it beforehand, as RPLDPC does.
  if (lpivot <= 0 || lpivot >= l1 || l1 > m) return 0;
  auto U = [&](int j) -> double& { return u[(j - 1) * iue]; };
  double cl = std::fabs(U(lpivot));
  if (mode != 2) {
    for (int j = l1; j <= m; ++j) cl = std::fmax(std::fabs(U(j)), cl);
    if (cl <= 0.0) return 0;
    double clinv = 1.0 / cl;
    double sm = (U(lpivot) * clinv) * (U(lpivot) * clinv);
    for (int j = l1; j <= m; ++j) sm += (U(j) * clinv) * (U(j) * clinv);
    cl *= std::sqrt(sm);
    // The new pivot takes the sign opposite to the old one, so forming *up adds magnitudes without
    // cancellation, and b below comes out negative.
    if (U(lpivot) > 0.0) cl = -cl;
    *up = U(lpivot) - cl;
    U(lpivot) = cl;
  } else if (cl <= 0.0) {
    return 0;
  }
  if (ncv <= 0) return 0;
  double b = *up * U(lpivot);
  if (b >= 0.0) return 0;
  b = 1.0 / b;
  // i2 is the 1-based position of the pivot element in the current vector; it starts one vector
  // stride early because the loop adds icv first.
  int i2 = 1 - icv + ice * (lpivot - 1);
  int incr = ice * (l1 - lpivot);
  for (int j = 1; j <= ncv; ++j) {
    i2 += icv;
    int i3 = i2 + incr;
    int i4 = i3;
    double sm = c[i2 - 1] * *up;
    for (int i = l1; i <= m; ++i, i3 += ice) sm += c[i3 - 1] * U(i);
    if (sm == 0.0) continue;
    sm *= b;
    c[i2 - 1] += sm * *up;
    for (int i = l1; i <= m; ++i, i4 += ice) c[i4 - 1] += sm * U(i);
  }
  return 0;
}

int RPG1(double a, double b, double* cos, double* sin, double* sig) {
  // Dividing by the larger magnitude keeps the ratio within 1, so its square cannot overflow. The
  // pair (3, 4) takes the second branch: xr = 0.75 and yr = 1.25 give sin 0.8, cos 0.6 and sig 5.
  if (std::fabs(a) > std::fabs(b)) {
    double xr = b / a;
    double yr = std::sqrt(1.0 + xr * xr);
    *cos = std::copysign(1.0 / yr, a);
    *sin = *cos * xr;
    *sig = std::fabs(a) * yr;
  } else if (b != 0.0) {
    double xr = a / b;
    double yr = std::sqrt(1.0 + xr * xr);
    *sin = std::copysign(1.0 / yr, b);
    *cos = *sin * xr;
    *sig = std::fabs(b) * yr;
  } else {
    *sig = 0.0;
    *cos = 0.0;
    *sin = 1.0;
  }
  return 0;
}

int RPROT(double cos, double sin, double* x, double* y) {
  double xr = cos * *x + sin * *y;
  *y = -sin * *x + cos * *y;
  *x = xr;
  return 0;
}

int RPAXPZ(int n, double a, const double* x, int incx, const double* y, int incy, double* z,
           int incz) {
  if (n <= 0) return 0;
  int ix = incx < 0 ? (1 - n) * incx : 0;
  int iy = incy < 0 ? (1 - n) * incy : 0;
  int iz = incz < 0 ? (1 - n) * incz : 0;
  for (int i = 0; i < n; ++i, ix += incx, iy += incy, iz += incz) z[iz] = a * x[ix] + y[iy];
  return 0;
}

// An active-set method. IDX(1 .. nsetp) lists the passive columns, IDX(iz1 .. iz2) those whose
// coefficients are held at zero. Orthogonal transformations keep the passive columns upper
// triangular and act on b as well, so the coefficients come from back substitution and the
// residual sits in b(npp1 .. m).
int RPNNLS(double* a, int mda, int m, int n, double* b, double* x, double* rnorm, double* w,
           double* zz, int* index) {
  if (m <= 0 || n <= 0) {
    reportSqpError(12, "Dimension error: M.le.0 or N.le.0");
    traceRoutine("RPNNLS", 6);
    return 1;
  }
  auto A = [&](int i, int j) -> double& { return a[(i - 1) + static_cast<long>(j - 1) * mda]; };
  auto B = [&](int i) -> double& { return b[i - 1]; };
  auto X = [&](int i) -> double& { return x[i - 1]; };
  auto W = [&](int i) -> double& { return w[i - 1]; };
  auto Z = [&](int i) -> double& { return zz[i - 1]; };
  auto IDX = [&](int i) -> int& { return index[i - 1]; };
  const double factor = 0.01;
  int iter = 0;
  int itmax = 3 * n;
  bool failed = false;
  for (int i = 1; i <= n; ++i) {
    IDX(i) = i;
    X(i) = 0.0;
  }
  int iz2 = n, iz1 = 1, nsetp = 0, npp1 = 1;
  double up = 0.0;

  // Solves the triangular system of the passive set for zz.
  auto solveTriangular = [&]() {
    // Works from the last row up: each pass subtracts the column jj solved just before from the
    // rows above it. Column ip of the triangle is column IDX(ip) of A.
    int jj = 0;
    for (int l = 1; l <= nsetp; ++l) {
      int ip = nsetp + 1 - l;
      if (l != 1) {
        for (int ii = 1; ii <= ip; ++ii) Z(ii) -= A(ii, jj) * Z(ip + 1);
      }
      jj = IDX(ip);
      Z(ip) /= A(ip, jj);
    }
  };

  // Main loop: moves the column of the largest positive dual value into the passive set.
  while (iz1 <= iz2 && nsetp < m && !failed) {
    // The dual vector is A'(b - A x). The passive coefficients cancel the first nsetp rows of b,
    // so rows npp1 .. m are enough.
    for (int iz = iz1; iz <= iz2; ++iz) {
      int j = IDX(iz);
      W(j) = 0.0;
      for (int l = npp1; l <= m; ++l) W(j) += A(l, j) * B(l);
    }
    int j = 0, iz = 0;
    for (;;) {
      double wmax = 0.0;
      int izmax = 0;
      for (int k = iz1; k <= iz2; ++k) {
        int jj = IDX(k);
        if (W(jj) > wmax) {
          wmax = W(jj);
          izmax = k;
        }
      }
      // Without a positive dual value no coefficient held at zero could grow and lower the
      // residual, so x is optimal.
      if (wmax <= 0.0) {
        j = 0;
        break;
      }
      iz = izmax;
      j = IDX(iz);
      // Mode 1 changes only the pivot element of the column, so this one value is enough to undo a
      // rejected candidate.
      double asave = A(npp1, j);
      RPH12(1, npp1, npp1 + 1, m, &A(1, j), 1, &up, zz, 1, 1, 0);
      double unorm = nsetp > 0 ? safeNrm2ByValue(nsetp, &A(1, j), 1) : 0.0;
      double t = factor * std::fabs(A(npp1, j));
      // The column is accepted only if a hundredth of its new pivot still registers when added to
      // the norm of its upper part; otherwise it counts as dependent on the passive columns.
      if ((unorm + t) - unorm > 0.0) {
        for (int l = 1; l <= m; ++l) Z(l) = B(l);
        RPH12(2, npp1, npp1 + 1, m, &A(1, j), 1, &up, zz, 1, 1, 1);
        if (Z(npp1) / A(npp1, j) > 0.0) break;
      }
      A(npp1, j) = asave;
      W(j) = 0.0;
    }
    if (j == 0) break;

    for (int l = 1; l <= m; ++l) B(l) = Z(l);
    IDX(iz) = IDX(iz1);
    IDX(iz1) = j;
    ++iz1;
    nsetp = npp1;
    ++npp1;
    // The elements below the pivot still hold the reflection vector here, so the remaining
    // zero-set columns have to be transformed before those elements are cleared.
    for (int jz = iz1; jz <= iz2; ++jz) {
      int jj = IDX(jz);
      RPH12(2, nsetp, npp1, m, &A(1, j), 1, &up, &A(1, jj), 1, mda, 1);
    }
    for (int l = npp1; l <= m; ++l) A(l, j) = 0.0;
    W(j) = 0.0;
    solveTriangular();

    // Inner loop: steps back towards feasibility while a passive coefficient is not positive.
    for (;;) {
      if (++iter > itmax) {
        reportSqpError(13, "Iteration count exceeded; more than 3*N iterations");
        failed = true;
        break;
      }
      double alpha = 1.0;
      int jj = 0;
      for (int ip = 1; ip <= nsetp; ++ip) {
        int l = IDX(ip);
        if (Z(ip) > 0.0) continue;
        // The fraction of the way from x to zz at which this coefficient reaches zero: X = 2 and Z
        // = -2 give t = 0.5. The smallest fraction becomes the step, and alpha stays 1 when
        // nothing blocks.
        double t = -X(l) / (Z(ip) - X(l));
        if (alpha < t) continue;
        alpha = t;
        jj = ip;
      }
      if (alpha == 1.0) break;
      for (int ip = 1; ip <= nsetp; ++ip) {
        int l = IDX(ip);
        X(l) = (1.0 - alpha) * X(l) + alpha * Z(ip);
      }
      // Moves coefficient jj and every other one at or below zero back to the zero set.
      bool emptied = false;
      for (;;) {
        int i = IDX(jj);
        X(i) = 0.0;
        // Taking a column out shifts the later ones left and leaves one element below the diagonal
        // in each. Rotating rows jp - 1 and jp removes it; the rotation also covers the other
        // columns and b, so the least-squares problem stays the same.
        for (int jp = jj + 1; jp <= nsetp; ++jp) {
          int ii = IDX(jp);
          IDX(jp - 1) = ii;
          double cc, ss;
          RPG1(A(jp - 1, ii), A(jp, ii), &cc, &ss, &A(jp - 1, ii));
          A(jp, ii) = 0.0;
          for (int l = 1; l <= n; ++l) {
            if (l == ii) continue;
            double temp = A(jp - 1, l);
            A(jp - 1, l) = cc * temp + ss * A(jp, l);
            A(jp, l) = -ss * temp + cc * A(jp, l);
          }
          double temp = B(jp - 1);
          B(jp - 1) = cc * temp + ss * B(jp);
          B(jp) = -ss * temp + cc * B(jp);
        }
        npp1 = nsetp;
        --nsetp;
        --iz1;
        IDX(iz1) = i;
        if (nsetp <= 0) {
          emptied = true;
          break;
        }
        jj = 0;
        for (int k = 1; k <= nsetp; ++k) {
          if (X(IDX(k)) <= 0.0) {
            jj = k;
            break;
          }
        }
        if (jj == 0) break;
      }
      if (emptied) {
        reportSqpError(13, "Iteration count exceeded; more than 3*N iterations");
        failed = true;
        break;
      }
      for (int l = 1; l <= m; ++l) Z(l) = B(l);
      solveTriangular();
    }
    if (failed) break;
    for (int ip = 1; ip <= nsetp; ++ip) X(IDX(ip)) = Z(ip);
  }

  // The residual norm, finished after an iteration-count failure as well.
  double sm = 0.0;
  if (npp1 > m) {
    for (int k = 1; k <= n; ++k) W(k) = 0.0;
  } else {
    sm = safeNrm2ByValue(m - nsetp, &B(npp1), 1);
  }
  *rnorm = sm;
  if (failed) {
    traceRoutine("RPNNLS", 6);
    return 1;
  }
  return 0;
}

// Solved through the dual: find y >= 0 minimising ||E y - e|| with e = (0, .., 0, 1). The last
// residual component, 1 - h'y, scales y to the multipliers, and x is G' times them. For the single
// row 2 x >= 4, y = 0.2 and the component is 0.2, so fac becomes 5, the multiplier 1 and x = 2.
int RPLDPI(const double* g, int ldg, int mg, int n, const double* h, double* x, double* xnrm,
           double* w, int* jw) {
  if (n < 0) {
    reportSqpError(15, "Dimension error: N is less or equal 0");
    traceRoutine("RPLDPI", 6);
    return 1;
  }
  for (int j = 0; j < n; ++j) x[j] = 0.0;
  *xnrm = 0.0;
  if (mg == 0) return 0;
  // The dual problem: column j of the (n + 1) x mg matrix is (G(j, 1 .. n), h_j).
  int n1 = n + 1;
  // w holds, in this order, the dual matrix, its right-hand side, the zz of RPNNLS, the solution y
  // and the dual vector.
  int iw = 0;
  for (int j = 0; j < mg; ++j) {
    for (int i = 0; i < n; ++i) w[iw++] = g[j + static_cast<long>(i) * ldg];
    w[iw++] = h[j];
  }
  int iF = iw;
  for (int i = 0; i < n; ++i) w[iw++] = 0.0;
  w[iw] = 1.0;
  int iz = iF + n1;
  int iy = iz + n1;
  int iwdual = iy + mg;
  double rnorm = 0.0;
  if (RPNNLS(w, n1, n1, mg, w + iF, w + iy, &rnorm, w + iwdual, w + iz, jw) != 0) {
    traceRoutine("RPLDPI", 6);
    return 1;
  }
  double fac = 0.0;
  // A zero residual means that e is a non-negative combination of the columns, which rules out any
  // x with G x >= h. The test on fac also rejects a value that rounding against 1 would swallow.
  bool compatible = rnorm > 0.0;
  if (compatible) {
    fac = 1.0 - dot(mg, h, 1, w + iy, 1);
    compatible = (1.0 + fac) - 1.0 > 0.0;
  }
  if (!compatible) {
    reportSqpError(16, "The inequality constraints are incompatible");
    traceRoutine("RPLDPI", 6);
    return 1;
  }
  fac = 1.0 / fac;
  for (int k = 0; k < n; ++k) x[k] = fac * dot(mg, g + static_cast<long>(k) * ldg, 1, w + iy, 1);
  *xnrm = safeNrm2ByValue(n, x, 1);
  for (int j = 0; j < mg; ++j) w[j] = fac * w[iy + j];
  return 0;
}

// Reflections from the right turn AE into (L, 0). In the rotated unknowns the equalities alone fix
// the first meq, and the rest is a distance problem in n - meq unknowns for RPLDPI.
int RPLDPC(double* ae, int ldae, int meq, int n, double* be, double* g, int ldg, int mg,
           double* h, double* x, double* xnrm, double* w, int* jw) {
  for (int i = 0; i < n; ++i) x[i] = 0.0;
  if (meq == 0) {
    if (mg == 0) {
      *xnrm = 0.0;
      return 0;
    }
    return RPLDPI(g, ldg, mg, n, h, x, xnrm, w, jw);
  }
  auto AE = [&](int i, int k) -> double& { return ae[(i - 1) + static_cast<long>(k - 1) * ldae]; };
  auto G = [&](int j, int k) -> double& { return g[(j - 1) + static_cast<long>(k - 1) * ldg]; };
  // Triangularises AE from the right; the pivot scalars go into w(1 .. meq).
  for (int i = 1; i <= meq; ++i) {
    // RPH12 returns without setting the scalar when i = n or the rest of the row is zero, so it
    // gets its value here.
    w[i - 1] = 0.0;
    RPH12(1, i, i + 1, n, &AE(i, 1), ldae, &w[i - 1], i < meq ? &AE(i + 1, 1) : nullptr, ldae,
          1, meq - i);
  }
  for (int i = 1; i <= meq; ++i) {
    if (AE(i, i) == 0.0) {
      reportSqpError(14, "The matrix AE is singular");
      traceRoutine("RPLDPC", 6);
      return 1;
    }
    double sum = be[i - 1];
    for (int k = 1; k < i; ++k) sum -= AE(i, k) * x[k - 1];
    x[i - 1] = sum / AE(i, i);
    be[i - 1] = x[i - 1];
  }
  if (mg > 0) {
    // G gets the same reflections in the same order; the share of the already fixed unknowns then
    // moves into h.
    for (int i = 1; i <= meq; ++i) RPH12(2, i, i + 1, n, &AE(i, 1), ldae, &w[i - 1], g, ldg, 1, mg);
    for (int j = 1; j <= mg; ++j) {
      for (int k = 1; k <= meq; ++k) h[j - 1] -= G(j, k) * x[k - 1];
    }
    if (RPLDPI(&G(1, meq + 1), ldg, mg, n - meq, h, x + meq, xnrm, w + meq, jw) != 0) {
      traceRoutine("RPLDPC", 6);
      return 1;
    }
    for (int i = 1; i <= meq; ++i) {
      for (int j = 1; j <= mg; ++j) be[i - 1] -= G(j, i) * w[meq + j - 1];
    }
  }
  for (int i = meq; i >= 1; --i) RPH12(2, i, i + 1, n, &AE(i, 1), ldae, &w[i - 1], x, 1, 1, 1);
  *xnrm = safeNrm2ByValue(n, x, 1);
  // From x = AE' mu + G' lambda, the first meq rotated components give L' mu = be, where be holds
  // the fixed unknowns less the share of G' lambda.
  for (int i = meq; i >= 1; --i) {
    double sum = be[i - 1];
    for (int k = i + 1; k <= meq; ++k) sum -= AE(k, i) * w[k - 1];
    w[i - 1] = sum / AE(i, i);
  }
  return 0;
}

// With z = R s + y the objective is 1/2 ||z||^2 plus a constant, so a least-distance problem in z
// remains, and a row a s + c >= 0 becomes (a R^-1) z >= (a R^-1) y - c. For n = 1, R = 2, y = -2
// and upper bound 0.5: G = -0.5, h = 1 - 0.5 = 0.5, z = -1 and s = 0.5. R needs a nonzero
// diagonal.
int RPLLSQ(int m, int meq, int la, int n, int ldr, const double* r, const double* y,
           const double* a, const double* c, const double* u, const double* v, double* s,
           double* g, int ldg, double* h, double* ae, int ldae, double* z, double* w, int* jw) {
  auto R = [&](int i, int k) { return r[(i - 1) + static_cast<long>(k - 1) * ldr]; };
  auto Am = [&](int j, int k) { return a[(j - 1) + static_cast<long>(k - 1) * la]; };
  auto G = [&](int j, int k) -> double& { return g[(j - 1) + static_cast<long>(k - 1) * ldg]; };
  for (int j = 1; j <= m; ++j) w[j - 1] = c[j - 1];
  for (int i = 1; i <= n; ++i) {
    w[m + i - 1] = -u[i - 1];
    w[m + n + i - 1] = v[i - 1];
  }
  // Rows m+1 .. m+n: R^-1 row by row (x R = e_i'); rows m+n+1 .. m+2n: -R^-1.
  for (int i = 1; i <= n; ++i) {
    int row = m + i;
    for (int k = 1; k <= n; ++k) {
      double sum = (k == i) ? 1.0 : 0.0;
      for (int l = 1; l < k; ++l) sum -= G(row, l) * R(l, k);
      G(row, k) = sum / R(k, k);
    }
    for (int k = 1; k <= n; ++k) G(m + n + i, k) = -G(row, k);
  }
  // Rows 1 .. m: A R^-1.
  for (int j = 1; j <= m; ++j) {
    for (int k = 1; k <= n; ++k) {
      double sum = Am(j, k);
      for (int l = 1; l < k; ++l) sum -= G(j, l) * R(l, k);
      G(j, k) = sum / R(k, k);
    }
  }
  int rows = m + 2 * n;
  for (int j = 1; j <= rows; ++j) {
    double sum = 0.0;
    for (int k = 1; k <= n; ++k) sum += G(j, k) * y[k - 1];
    h[j - 1] = sum - w[j - 1];
  }
  int mg = rows;
  if (meq > 0) {
    // The equality rows go to ae and the others move up by meq; ascending j reads each row before
    // it is overwritten. h stays in place and is passed in two parts.
    for (int j = 1; j <= meq; ++j) {
      for (int k = 1; k <= n; ++k) ae[(j - 1) + static_cast<long>(k - 1) * ldae] = G(j, k);
    }
    mg = rows - meq;
    for (int j = 1; j <= mg; ++j) {
      for (int k = 1; k <= n; ++k) G(j, k) = G(j + meq, k);
    }
  }
  double xnrm = 0.0;
  if (RPLDPC(ae, ldae, meq, n, h, g, ldg, mg, h + meq, z, &xnrm, w, jw) != 0) {
    traceRoutine("RPLLSQ", 6);
    return 1;
  }
  for (int i = n; i >= 1; --i) {
    double sum = z[i - 1] - y[i - 1];
    for (int k = i + 1; k <= n; ++k) sum -= R(i, k) * s[k - 1];
    s[i - 1] = sum / R(i, i);
  }
  return 0;
}

// Adds u u' first, then subtracts v v' using the new factors. For n = 1, d = 1, u = 2 and v = 1,
// the first part gives tp = 5 and d = 5; then sigma = 0.2, tau = 0.8, taup = 1 and d = 4.
int RPLDL(int n, int ld, double* l, double* d, double* u, double* v) {
  auto L = [&](int j, int i) -> double& { return l[(j - 1) + static_cast<long>(i - 1) * ld]; };
  double t = 1.0;
  for (int i = 1; i <= n; ++i) {
    double p = u[i - 1];
    double delta = p / d[i - 1];
    double tp = t + p * delta;
    double alpha = tp / t;
    d[i - 1] *= alpha;
    if (i < n) {
      double beta = delta / tp;
      if (alpha > 4.0) {
        double gamma = t / tp;
        for (int j = i + 1; j <= n; ++j) {
          double lji = L(j, i);
          L(j, i) = gamma * lji + beta * u[j - 1];
          u[j - 1] -= p * lji;
        }
      } else {
        for (int j = i + 1; j <= n; ++j) {
          u[j - 1] -= p * L(j, i);
          L(j, i) += beta * u[j - 1];
        }
      }
    }
    t = tp;
  }
  // Negative part: w := L^-1 v (kept in u), then the downdate from the last row.
  for (int j = 1; j <= n; ++j) {
    double sum = v[j - 1];
    for (int k = 1; k < j; ++k) sum -= L(j, k) * u[k - 1];
    u[j - 1] = sum;
  }
  double sigma = 0.0;
  for (int i = 1; i <= n; ++i) sigma += u[i - 1] * u[i - 1] / d[i - 1];
  // The floor keeps tau, and with it the updated d, positive where subtracting v v' would
  // otherwise destroy definiteness.
  double tau = std::fmax(1.0 - sigma, 2.22e-14);
  for (int i = n; i >= 1; --i) {
    double p = u[i - 1];
    v[i - 1] = p;
    double taup = tau + p * p / d[i - 1];
    double delta = -p / (d[i - 1] * tau);
    d[i - 1] = d[i - 1] * tau / taup;
    for (int j = i + 1; j <= n; ++j) {
      // The new L(j, i) needs v(j) before this column is added to it, and v(j) needs the old L(j,
      // i), hence the copy.
      double lji = L(j, i);
      L(j, i) = lji + delta * v[j - 1];
      v[j - 1] += p * lji;
    }
    tau = taup;
  }
  return 0;
}

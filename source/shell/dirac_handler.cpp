// The impulse handler: after the start and each event evaluation it moves the states
// across the impulses that the evaluation recorded. Edge impulses are integrated over a
// virtual unit interval with step doubling; impulse strengths come from the linearised
// sensitivities M = dF/dstrength and N = dv/dX, found by perturbed derivative
// evaluations (perturbation 0.001, so differences are scaled by 1000).
#include <cmath>
#include <cstdio>
#include <vector>

#include "common/messages.h"
#include "common/simulator_state.h"
#include "model/model_interface.h"
#include "shell/dirac_impulses.h"

extern "C" {
// LAPACK is a Fortran library: arguments go by address, matrices are stored by columns, and the
// factors overwrite a. A positive info reports an exactly zero pivot, which means a singular
// matrix.
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
// transLength is the hidden length of trans that Fortran compilers pass by value after the
// declared arguments.
void dgetrs_(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda,
             const int* ipiv, double* b, const int* ldb, int* info, size_t transLength);
}

namespace {

constexpr double perturbation = 0.001;
constexpr double convergenceLimit = 0.001;
constexpr int largestStepCount = 32;   // passes go on up to and including twice this

DiracImpulseState& impulses() { return currentState().impulses; }

// snprintf cuts a longer text at 255 characters, so a long value can shorten a debug line but
// never overrun the buffer.
void debugLine(const char* format, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, format, values...);
  printMessageLine(text);
}

void debugVector(const char* title, const double* v, int n) {
  printMessageLine(title);
  for (int i = 0; i < n; ++i) debugLine("  %d: %g", i, v[i]);
}

// One derivative evaluation of the model at the handler's arguments.
void evaluate(const DiracModelArguments& m) {
  // The kind of evaluation is chosen beforehand through the impulse state (edgePerturbation,
  // statePerturbation, perturbed, fraction). Results come back in F and in that state's v1, v2 and
  // touched, so each call replaces the previous ones and callers copy what they still need.
  int level = requestDerivatives;
  int callStatus[3] = {0, 0, 0};
  modelEntry(&level, callStatus, m.time, m.X, m.XD, m.U, m.DP, m.IP, m.LP, m.F, m.Y, m.W, m.Z,
             m.DUSER, m.ModelControl, m.stringParameters, m.IERR);
}

// These codes define the compact rows: loops that pack v1, v2 or N1 take such impulses in
// ascending order, so row r means the same impulse in each.
bool handled(int code) { return code == diracPositive || code == diracSymmetric; }
bool edge(int code) { return code == diracLeavingEdge || code == diracEnteringEdge; }

// C (rows x rows, leading dimension ld) := A (rows x nx, ld) * B (nx x rows, leading nx).
void multiply(const double* A, const double* B, double* C, int rows, int nx, int ld,
              bool debug) {
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < rows; ++c) {
      double sum = 0.0;
      for (int k = 0; k < nx; ++k) sum += A[r + k * ld] * B[k + c * nx];
      C[r + c * ld] = sum;
      if (debug) debugLine("N1M[%d,%d]=%g", r, c, sum);
    }
  }
}

// Solves A x = b (m x m, leading dimension ld) by LU factorisation; A is kept. Prints the
// failure and returns false when the factorisation or the solve fails.
bool solve(const double* A, int m, int ld, int* pivots, double* b) {
  // The copy keeps all ld rows of the m columns, because LAPACK finds column j at offset j * ld
  // even when m is smaller than ld.
  std::vector<double> lu(A, A + static_cast<size_t>(ld) * m);
  int info = 0;
  dgetrf_(&m, &m, lu.data(), &ld, pivots, &info);
  if (info == 0) {
    // The solution replaces b; when the factorisation has failed, b still holds the right-hand
    // side.
    const int one = 1;
    dgetrs_("N", &m, &one, lu.data(), &ld, pivots, b, &m, &info, 1);
  }
  if (info != 0) {
    debugLine(" Error solving Impulse-System! %d", info);
    return false;
  }
  return true;
}

// X += lambda * column j of M.
void moveStates(double* X, const double* M, int nx, int j, double lambda) {
  for (int i = 0; i < nx; ++i) X[i] += lambda * M[i + j * nx];
}

double distance(const double* a, const double* b, int n) {
  double sum = 0.0;
  // The sum runs over all states, so the convergence limit bounds their total change and not the
  // change of each one.
  for (int i = 0; i < n; ++i) sum += std::fabs(a[i] - b[i]);
  return sum;
}

// Step 1: integrates the pending edges with a nonzero size over the virtual interval.
int integrateEdges(DiracImpulseState& d, const DiracModelArguments& m) {
  const int nx = d.nx;
  double* X = m.X;
  double* F = m.F;
  for (int i = 0; i < nx; ++i) {
    d.savedX[i] = X[i];
    d.F0[i] = F[i];
  }
  d.edgePerturbation = 1;
  evaluate(m);
  d.edgePerturbation = 0;
  for (int i = 0; i < nx; ++i) {
    d.dF[i] = F[i] - d.F0[i];
    // A single Euler step over the whole interval is the first result to compare with. A dF of
    // 0.003 stands for a jump of 0.003 / 0.001 = 3.
    d.previousX[i] = X[i] + d.dF[i] / perturbation;
  }
  int steps = 2;
  for (;; steps *= 2) {
    // Joins the step length 1 / steps with the division by the perturbation: 2 steps give 500, so
    // a difference of 0.003 moves a state by 1.5 per step.
    const double scale = 1.0 / (steps * perturbation);
    for (int k = 0; k < steps; ++k) {
      d.fraction = static_cast<double>(k) / steps;
      if (k == 0) {
        // Every pass restarts from savedX. Its first step begins at the same point whatever the
        // step count, so dF is reused and two evaluations are saved.
        for (int i = 0; i < nx; ++i) X[i] = d.dF[i] * scale + d.savedX[i];
        continue;
      }
      // The states have moved since the last evaluation and F still holds a perturbed one, so the
      // unperturbed base is computed anew before each difference.
      evaluate(m);
      for (int i = 0; i < nx; ++i) d.F0[i] = F[i];
      d.edgePerturbation = 1;
      evaluate(m);
      d.edgePerturbation = 0;
      for (int i = 0; i < nx; ++i) X[i] += (F[i] - d.F0[i]) * scale;
    }
    // Passes use 2, 4, 8, 16, 32 and at most 64 steps. Leaving before previousX is overwritten
    // keeps the result of the preceding pass for the extrapolation below.
    if (distance(X, d.previousX, nx) < convergenceLimit || steps > largestStepCount) break;
    for (int i = 0; i < nx; ++i) d.previousX[i] = X[i];
  }
  // The Euler error roughly halves when the steps double, so adding the last change once more
  // cancels its leading part: 2.9 after 2.8 gives 3.0.
  for (int i = 0; i < nx; ++i) X[i] = 2.0 * X[i] - d.previousX[i];
  if (d.debug != 0) debugLine("Handled dirac impulses by %d steps", steps);
  return 1;
}

// Step 4: strengths of positive (and symmetric) impulses by sweeps over single impulses,
// then, when every sweep still changed something, by one solve of the whole system.
int solvePositive(DiracImpulseState& d, int m, double* X) {
  const int n = d.count, nx = d.nx;
  int count = 0;
  bool allChanged = true;
  for (int sweep = 0; sweep < 2 * m; ++sweep) {
    bool changed = false;
    for (int step = 0; step < m; ++step) {
      // Even sweeps run upwards and odd ones downwards, for m = 3 in the order 0, 1, 2 and then 2,
      // 1, 0.
      const int j = sweep % 2 == 0 ? step : m - 1 - step;
      const double diagonal = d.N1M[j + j * n];
      double lambda = 0.0;
      if (diagonal != 0.0) {
        // Picks the strength that closes the gap between v1 and v2 as far as v1 responds: v1 = -3,
        // v2 = 1 and a diagonal of 2 give 2, which lifts v1 to 1.
        lambda = -(d.compactV1[j] - d.compactV2[j]) / diagonal;
      } else if (d.debug != 0) {
        debugLine("Impulse %d: zero diagonal of N1M, strength 0", j);
      }
      // A positive impulse can only push, so a negative strength becomes 0 and leaves the states
      // alone; a symmetric one may have either sign.
      if (d.symmetric[j] == 0 && lambda < 0.0) lambda = 0.0;
      d.lambda[j] = lambda;
      if (lambda == 0.0) continue;
      changed = true;
      ++count;
      moveStates(X, d.M, nx, j, lambda);
      for (int r = 0; r < m; ++r) {
        // Carries the linear effect of this strength into all rows, so the next impulse sees the
        // updated v1 and v2 without another model evaluation.
        d.compactV1[r] += lambda * d.N1M[r + j * n];
        d.compactV2[r] += lambda * d.N2M[r + j * n];
      }
    }
    if (!changed) {
      allChanged = false;
      break;
    }
  }
  if (!allChanged) return count;
  // The sweeps have already moved X and updated both vectors, so this solves only for the gap that
  // remains, on top of those moves.
  for (int j = 0; j < m; ++j) d.lambda[j] = d.compactV2[j] - d.compactV1[j];
  if (d.debug != 0) debugVector("v2-v1", d.lambda, m);
  if (!solve(d.N1M, m, n, d.pivots, d.lambda)) return count;
  for (int j = 0; j < m; ++j) {
    if (d.symmetric[j] != 0 || d.lambda[j] > 0.0) {
      moveStates(X, d.M, nx, j, d.lambda[j]);
      count += nx;
    } else if (d.debug != 0) {
      printMessageLine("Negative Impulses ignored!");
    }
  }
  return count;
}

// Step 5: strengths of symmetric impulses, integrated along the impulse with step
// doubling and corrected by Newton steps on the residual v1.
int solveSymmetric(DiracImpulseState& d, int m, const DiracModelArguments& model) {
  const int n = d.count, nx = d.nx;
  double* X = model.X;
  // The first Newton step: the strengths that bring v1 to zero if it is linear in them. A failed
  // solve returns before X is changed.
  for (int j = 0; j < m; ++j) d.lambda[j] = -d.compactV1[j];
  if (d.debug != 0) debugVector("-v1", d.lambda, m);
  if (!solve(d.N1M, m, n, d.pivots, d.lambda)) return 0;
  for (int i = 0; i < nx; ++i) {
    d.savedX[i] = X[i];
    for (int j = 0; j < m; ++j) X[i] += d.M[i + j * nx] * d.lambda[j];
    // The linear prediction serves as the previous result for the first pass.
    d.previousX[i] = X[i];
  }
  std::vector<double> delta(m);
  for (int steps = 2;; steps *= 2) {
    if (d.debug != 0) debugLine("Integrating symmetric with #steps=%d", steps);
    for (int i = 0; i < nx; ++i) X[i] = d.savedX[i];
    for (int k = 0; k < steps; ++k) {
      evaluate(model);
      for (int i = 0; i < nx; ++i) d.F0[i] = model.F[i];
      // The first step overwrites M and later ones add to it, each weighted 1 / steps, so after
      // the last step M is the mean sensitivity along the path.
      diracMatrixM(d.M, d.F0, n, nx, k > 0 ? 1 : 0, 1.0 / steps, model);
      for (int i = 0; i < nx; ++i) {
        // X is rebuilt from savedX because M already contains the earlier steps; adding to the
        // current X would count them twice.
        X[i] = d.savedX[i];
        for (int j = 0; j < m; ++j) X[i] += d.M[i + j * nx] * d.lambda[j];
      }
    }
    evaluate(model);
    double residual = 0.0;
    int r = 0;
    for (int i = 0; i < n && r < m; ++i) {
      // This path is taken only when no condition was positive, so the symmetric impulses alone
      // make up the compact rows.
      if (d.condition[i] != diracSymmetric) continue;
      d.compactV1[r] = d.v1[i];
      residual += std::fabs(d.v1[i]);
      ++r;
    }
    const double error = residual + distance(d.previousX, X, nx);
    for (int i = 0; i < nx; ++i) d.previousX[i] = X[i];
    if (d.debug != 0) {
      debugLine("Residual: %g", residual);
      debugVector("X+", X, nx);
      debugLine("Error: %g", error);
    }
    // The limit covers both the remaining v1 and the change since the last pass. At 64 steps the
    // loop ends with the states reached, converged or not.
    if (error < convergenceLimit || steps > largestStepCount) break;
    // N1 is taken afresh at the end point, with the v1 just stored as its base; the null N2 skips
    // the second matrix.
    diracMatricesN(d.N1, nullptr, d.compactV1, d.compactV2, nx, n, m, model);
    multiply(d.N1, d.M, d.N1M, m, nx, n, d.debug != 0);
    for (int j = 0; j < m; ++j) delta[j] = d.compactV1[j];
    if (!solve(d.N1M, m, n, d.pivots, delta.data())) break;
    // Newton correction: delta solves N1M * delta = v1, and the next pass integrates from savedX
    // with the corrected strengths and twice the steps.
    for (int j = 0; j < m; ++j) d.lambda[j] -= delta[j];
  }
  return 1;
}

}  // namespace

void diracMatrixM(double* M, const double* F0, int n, int nx, int accumulate, double scale,
                  const DiracModelArguments& model) {
  DiracImpulseState& d = impulses();
  int column = 0;
  for (int j = 0; j < n; ++j) {
    if (d.condition[j] == diracInactive) continue;
    d.perturbed = j;
    d.touched = 0;
    evaluate(model);
    // Columns are packed: an impulse the evaluation did not touch gets none. The products with N1
    // and N2 rely on the touched impulses being those of the compact rows, in the same order.
    if (d.touched == 0) continue;
    for (int i = 0; i < nx; ++i) {
      const double value = (model.F[i] - F0[i]) / perturbation * scale;
      double& element = M[i + column * nx];
      element = accumulate != 0 ? element + value : value;
      if (d.debug != 0) debugLine("M[%d,%d]=%g", i, column, element);
    }
    ++column;
  }
  // Ends the perturbation for later evaluations; F still belongs to the last perturbed one, which
  // is why callers pass a separate F0.
  d.perturbed = -1;
}

void diracMatricesN(double* N1, double* N2, const double* savedV1, const double* savedV2,
                    int nx, int n, int rows, const DiracModelArguments& model) {
  DiracImpulseState& d = impulses();
  d.statePerturbation = 1;
  for (int k = 0; k < nx; ++k) {
    const double kept = model.X[k];
    model.X[k] += perturbation;
    evaluate(model);
    // Restoring the kept value instead of subtracting the perturbation leaves no rounding error in
    // the state.
    model.X[k] = kept;
    int r = 0;
    for (int i = 0; i < n && r < rows; ++i) {
      if (!handled(d.condition[i])) continue;
      // v1 is indexed by impulse but savedV1 by compact row. A v1 going from 0.5 to 0.502 gives a
      // sensitivity of 2.
      N1[r + k * n] = (d.v1[i] - savedV1[r]) / perturbation;
      if (d.debug != 0) debugLine("N1[%d,%d]=%g", r, k, N1[r + k * n]);
      if (N2 != nullptr) {
        N2[r + k * n] = (d.v2[i] - savedV2[r]) / perturbation;
        if (d.debug != 0) debugLine("N2[%d,%d]=%g", r, k, N2[r + k * n]);
      }
      ++r;
    }
  }
  d.statePerturbation = 0;
}

int Handle(double* time, double* X, double* XD, double* U, double* DP, int* IP, int* LP,
           double* F, double* Y, double* W, double* Z, double* DUSER, int* ModelControl,
           char** stringParameters, int* IERR, int mode) {
  DiracImpulseState& d = impulses();
  const DiracModelArguments model{time, X, XD, U, DP, IP, LP, F, Y, W, Z, DUSER, ModelControl,
                                  stringParameters, IERR};
  if (d.debug != 0) printMessageLine("Called Handle");
  if (d.count <= 0 || d.condition == nullptr) return 0;
  const int n = d.count, nx = d.nx;
  int count = 0;

  int edges = 0, sized = 0;
  for (int i = 0; i < n; ++i) {
    if (!edge(d.condition[i])) continue;
    ++edges;
    if (d.v2[i] != 0.0) ++sized;
    if (d.debug != 0) {
      debugLine("DiracImpulse size=%g edge=%s", d.v2[i],
                d.condition[i] == diracEnteringEdge ? "entering" : "leaving");
    }
  }
  // For an edge, v2 holds the size, and edges of size zero alone start no integration. With a
  // nonzero mode the edges are still marked active below, but the states are not moved across
  // them.
  if (sized > 0 && mode == 0) count = integrateEdges(d, model);
  if (edges > 0) {
    for (int i = 0; i < n; ++i) {
      if (edge(d.condition[i])) d.active[i] = d.condition[i];
    }
    // The integration leaves fraction at its last step, for example 0.5 after 2 steps; later
    // evaluations must start from 0 again.
    d.fraction = 0.0;
  }

  int m = 0, positive = 0;
  for (int i = 0; i < n; ++i) {
    if (!handled(d.condition[i])) continue;
    d.compactV1[m] = d.v1[i];
    d.compactV2[m] = d.v2[i];
    // The flag comes from active and not from condition, so an impulse whose condition is positive
    // can still be allowed a negative strength.
    d.symmetric[m] = d.active[i] == diracSymmetric ? 1 : 0;
    if (d.debug != 0) {
      debugLine("%sImpulse v1=%g v2=%g", d.symmetric[m] != 0 ? "Symmetric" : "Positive",
                d.v1[i], d.v2[i]);
    }
    if (d.condition[i] == diracPositive) ++positive;
    ++m;
  }
  if (m == 0) return count;
  // After an edge integration F belongs to a perturbed evaluation: evaluate afresh.
  if (count > 0) evaluate(model);
  for (int i = 0; i < nx; ++i) d.F0[i] = F[i];
  d.statePerturbation = 0;
  if (d.debug != 0)
    printMessageLine("<<<<<<<<<<<<<<<Starting Calculation of M>>>>>>>>>>>>>>>>>>>");
  diracMatrixM(d.M, d.F0, n, nx, 0, 1.0, model);
  if (d.debug != 0)
    printMessageLine("<<<<<<<<<<<<<<<Starting Calculation of N>>>>>>>>>>>>>>>>>>>");
  diracMatricesN(d.N1, d.N2, d.compactV1, d.compactV2, nx, n, m, model);
  multiply(d.N1, d.M, d.N1M, m, nx, n, d.debug != 0);
  multiply(d.N2, d.M, d.N2M, m, nx, n, false);

  // One positive condition sends the whole set through the sweeps, symmetric impulses included;
  // the integration along the impulse is used only when all are symmetric.
  const int moved = positive > 0 ? solvePositive(d, m, X) : solveSymmetric(d, m, model);
  count += moved;
  if (d.debug != 0 && moved > 0) debugVector("Xnew", X, nx);
  return count;
}

// Linearisation of the model at its initial point: [A B; C D] from the model's analytic
// Jacobian or from finite differences of the derivatives and outputs with respect to the
// states and inputs.
#include "solvers/linearization.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "common/messages.h"
#include "common/model_control.h"
#include "solvers/solver_services.h"

namespace {

// The relative step of the finite differences.
constexpr double relativeStep = 1e-6;

// The work of one linearisation: the base point and the perturbed point (states, then
// inputs), the results at the base point and at the two perturbed points (derivatives,
// then outputs) and a step per variable.
struct LinearizeWork {
  int nx, nu, ny;
  double* matrix = nullptr;
  std::vector<double> base, point, g0, gPlus, gMinus;
  std::vector<LinearizeStep> steps;
};

// g := the stacked derivatives and outputs at point.
int evaluateAt(const InitialValueAccess& access, LinearizeWork& w, std::vector<double>& point,
               std::vector<double>& g) {
  return access.evaluateForLinearize(point.data(), point.data() + w.nx, g.data(),
                                     g.data() + w.nx);
}

void setKeepStart(const InitialValueAccess& access, int value) {
  int* control = access.modelControl();
  if (control != nullptr) control[controlKeepStartPoint] = value;
}

// Column j of the matrix by finite differences around the base point.
int differenceColumn(const InitialValueAccess& access, LinearizeWork& w, int j) {
  const int rows = w.nx + w.ny;
  const LinearizeStep& step = w.steps[j];
  const double v = w.base[j];
  double* column = w.matrix + static_cast<size_t>(j) * static_cast<size_t>(rows);
  int failed;
  if (step.central != 0) {
    w.point[j] = v + step.h / 2;
    failed = evaluateAt(access, w, w.point, w.gPlus);
    if (failed == 0) {
      w.point[j] = v - step.h / 2;
      failed = evaluateAt(access, w, w.point, w.gMinus);
    }
    if (failed == 0)
      for (int i = 0; i < rows; ++i) column[i] = (w.gPlus[i] - w.gMinus[i]) / step.h;
  } else {
    w.point[j] = v + step.h;
    failed = evaluateAt(access, w, w.point, w.gPlus);
    if (failed == 0)
      for (int i = 0; i < rows; ++i) column[i] = (w.gPlus[i] - w.g0[i]) / step.h;
  }
  w.point[j] = v;
  return failed;
}

}  // namespace

LinearizeStep linearizeStep(double lo, double hi, double nominal, double x, double relative) {
  const double d = std::fabs(x) + 0.001 * positiveNominal(lo, hi, nominal);
  const double h = relative * d;
  if (hi <= lo || x < lo || x > hi || h > hi - lo) return {1, h};
  if (x - h / 2 < lo) return {0, relative / 10.0 * d};
  if (x + h / 2 > hi) return {0, -(relative / 10.0) * d};
  return {1, h};
}

int linearize(SimulatorSettings* settings, AlinearSystem* system,
              const InitialValueAccess& access) {
  printMessageFormat(messageInformation,
                     "... linearize\n    (relative precision = %8.2e, relative stepsize=%8.2e)\n",
                     access.tolerance(), relativeStep);
  clearLinearSystem(system);
  int nx = 0, nu = 0, ny = 0;
  access.modelSizes(&nx, &nu, &ny);
  if (settings->nx != nx || settings->nu != nu) {
    printMessageFormat(messageError,
                       "internal error due to incompatible dimensions\n(number of states = %d "
                       "and %d\n number of inputs = %d and %d\n",
                       settings->nx, nx, settings->nu, nu);
    return 1;
  }
  if (nx + ny < 1 || nx + nu < 1) {
    printMessageFormat(messageError,
                       "Not possible to linearize due to dimension error\n(number of inputs  = "
                       "%d,\n number of outputs = %d,\n number of states  = %d)\n",
                       nu, ny, nx);
    return 1;
  }
  LinearizeWork w;
  w.nx = nx;
  w.nu = nu;
  w.ny = ny;
  const size_t rows = static_cast<size_t>(nx + ny), columns = static_cast<size_t>(nx + nu);
  w.matrix = static_cast<double*>(std::calloc(rows * columns, sizeof(double)));
  if (w.matrix == nullptr) {
    printMessageFormat(messageError,
                       "Not enough memory for linearization\n(number of inputs  = %d,\n number "
                       "of outputs = %d,\n number of states  = %d)\n",
                       nu, ny, nx);
    return 1;
  }
  w.base.assign(columns, 0.0);
  w.g0.assign(rows, 0.0);
  w.gPlus.assign(rows, 0.0);
  w.gMinus.assign(rows, 0.0);
  w.steps.assign(columns, LinearizeStep{1, 0.0});

  // The base point: the states, then the inputs, in entry order.
  int state = 0, input = 0;
  for (int k = 0; k < settings->ni; ++k) {
    const InitialVariable& v = settings->variables[k];
    const int category = initialVariableCategory(v.flags);
    int j;
    if (category == categoryState && state < nx) {
      j = state++;
    } else if (category == categoryInput && input < nu) {
      j = nx + input++;
    } else {
      continue;
    }
    w.base[j] = v.value;
    w.steps[j] = linearizeStep(v.min, v.max, v.nominal, v.value, relativeStep);
  }
  w.point = w.base;
  if (evaluateAt(access, w, w.point, w.g0) != 0) {
    std::free(w.matrix);
    return 1;
  }

  setKeepStart(access, 1);
  if (nu == 0 && ny == 0 && settings->jac != 0 &&
      access.evaluateJacobian(w.point.data(), w.point.data() + nx, w.matrix, nx + ny) == 0) {
    printMessage(messageInformation, "... used analytic Jacobian\n");
  } else {
    for (int j = 0; j < nx + nu; ++j) {
      if (differenceColumn(access, w, j) != 0) {
        setKeepStart(access, 0);
        std::free(w.matrix);
        return 1;
      }
    }
  }
  setKeepStart(access, 0);
  system->nx = nx;
  system->nu = nu;
  system->ny = ny;
  system->names = access.xuyNames();
  system->ABCD = w.matrix;
  return 0;
}

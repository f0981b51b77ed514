// Initial values computed directly: the model is started and evaluated once at the start
// time, and every entry of the settings image receives the evaluated value. Free and
// desired values (the nonlinear-solver and optimiser paths) are not part of this form.
#include <cmath>

#include "integration/driver_vectors.h"
#include "integration/integration_driver.h"
#include "shell/block_adapter.h"
#include "common/messages.h"
#include "solvers/solver_services.h"

namespace {

struct EntryCounts {
  int tuners = 0, residues = 0, desired = 0;
  bool anyContinue = false;
};

EntryCounts countEntries(const SimulatorSettings& settings) {
  EntryCounts c;
  for (int k = 0; k < settings.ni; ++k) {
    const int flags = settings.variables[k].flags;
    const int kind = initialVariableKind(flags);
    const int category = initialVariableCategory(flags);
    if (kind == kindContinue) c.anyContinue = true;
    switch (category) {
      case categoryParameter:
      case categoryInput:
        if (kind != kindFixed) ++c.tuners;
        break;
      case categoryState:
        if (kind == kindFree || kind == kindDesired) ++c.tuners;
        break;
      case categoryStateDerivative:
      case categoryOutput:
      case categoryAuxiliary:
        if (kind == kindFixed) ++c.residues;
        if (kind == kindDesired) ++c.desired;
        break;
      default: break;
    }
  }
  return c;
}

// The place of entry k's value in the run-time vectors (null: none).
double* entryPlace(int category, int index) {
  IntegrationState& s = driver::state();
  switch (category) {
    case categoryState: return index < s.nx ? driver::x0() + index : nullptr;
    case categoryStateDerivative: return index < s.nx ? driver::xd0() + index : nullptr;
    case categoryOutput: return index < s.ny ? driver::Y() + index : nullptr;
    case categoryInput: return index < s.nu ? driver::U() + index : nullptr;
    case categoryAuxiliary: return index < s.nw ? driver::W() + index : nullptr;
    default: return nullptr;
  }
}

// Walks the entries with one running index per category.
template <typename F>
void forEachEntry(SimulatorSettings* settings, F f) {
  int running[9] = {};
  for (int k = 0; k < settings->ni; ++k) {
    InitialVariable& v = settings->variables[k];
    const int category = initialVariableCategory(v.flags);
    if (category < 1 || category > 8) continue;
    const int index = running[category]++;
    f(v, category, entryPlace(category, index), index);
  }
}

// One evaluation at the start time: derivatives into xd0, outputs, auxiliary variables.
int evaluateStart() {
  IntegrationState& s = driver::state();
  const int* control = driver::modelControl();
  int cs[driverCallStatusWords] = {};
  int status = 0;
  double t = driver::T();
  if (s.nx > 0) {
    blockDerivatives(&s.blockNumber, cs, &t, driver::x0(), driver::XD(), driver::U(),
                     driver::xd0(), &status);
    if (status == -999) {
      if (control != nullptr && control[controlStartFromKnown] != 0) {
        printMessageLine("Ignoring terminate at starting point and continuing simulating.");
        status = 0;
      } else {
        printMessageLine("Error: Terminate command at starting point.");
      }
    }
  }
  if (status == 0 && s.ny > 0)
    blockOutputs(&s.blockNumber, cs, &t, driver::x0(), driver::xd0(), driver::U(), driver::Y(),
                 &status);
  if (status == 0 && s.nw > 0) {
    cs[callWantAuxiliary] = 1;
    blockAllVariables(&s.blockNumber, cs, &t, driver::x0(), driver::xd0(), driver::U(),
                      driver::W(), &status);
  }
  if (status != 0) {
    printMessage(messageError, "error when evaluating model.\n");
    return 1;
  }
  return 0;
}

}  // namespace

int calculateInitialValues(SimulatorSettings* settings, int useDefaultWeights) {
  if (settings == nullptr) return 1;
  if (settings->ni > 0 && settings->variables == nullptr) return 1;
  // Range check.
  for (int k = 0; k < settings->ni; ++k) {
    InitialVariable& v = settings->variables[k];
    if (!(v.min < v.max)) continue;
    if (v.value >= v.min && v.value <= v.max) continue;
    const char* name = settings->names != nullptr && settings->names[k] != nullptr
                           ? settings->names[k]
                           : "?";
    printMessageFormat(messageError, "Initial value %.400s = %e is not in the\ndefined range %e ... %e\n",
                       name, v.value, v.min, v.max);
    if (initialVariableKind(v.flags) == kindContinue) {
      printMessage(messageError, "Ignoring the range for continue simulation.\n");
      continue;
    }
    const double bound = v.value < v.min ? v.min : v.max;
    if (std::fabs(v.value - bound) < 1e-4 * positiveNominal(v.min, v.max, v.nominal)) {
      v.value = bound;
      printMessage(messageError, "Moving into range.\n");
      continue;
    }
    return 1;
  }
  const EntryCounts counts = countEntries(*settings);
  int* control = driver::modelControl();
  if (counts.anyContinue && control != nullptr) control[controlStartFromKnown] = 1;
  if (control != nullptr && control[controlStartFromKnown] != 0) {
    printMessage(messageInformation, "... starting from known values.\n");
  } else if (counts.tuners != 0 || counts.residues != 0) {
    printMessageFormat(messageError,
                       "Initial values with %d free or desired values and %d fixed "
                       "derivatives, outputs or auxiliary variables cannot be computed: only "
                       "the direct evaluation is available in this program.\n",
                       counts.tuners, counts.residues);
    return 1;
  }
  // Preset the outputs and auxiliary variables from their entries.
  forEachEntry(settings, [](InitialVariable& v, int category, double* place, int) {
    if (place != nullptr && (category == categoryOutput || category == categoryAuxiliary))
      *place = v.value;
  });
  int status = 0;
  initialModelCall(&status);
  if (status != 0) return 1;
  forEachEntry(settings, [](InitialVariable& v, int category, double* place, int) {
    if (place != nullptr && initialVariableKind(v.flags) == kindContinue &&
        category != categoryInput)
      *place = v.value;
  });
  if (evaluateStart() != 0) return 1;
  // Copy the evaluated values back into the entries.
  double* scale = driver::xScale();
  forEachEntry(settings, [&](InitialVariable& v, int category, double* place, int index) {
    if (place != nullptr) v.value = *place;
    if (category == categoryState && scale != nullptr && index < driver::state().nx)
      scale[index] = positiveNominal(v.min, v.max, v.nominal);
    if (useDefaultWeights != 0 && category >= categoryParameter && category <= categoryAuxiliary) {
      const bool fixedByDefault = category == categoryParameter || category == categoryState ||
                                  category == categoryInput;
      const int kind = fixedByDefault ? kindFixed : kindFree;
      if (initialVariableKind(v.flags) != kind) {
        v.flags = (v.flags & ~0xff) | kind;
        v.weight = 0.0;
      }
    }
  });
  return 0;
}

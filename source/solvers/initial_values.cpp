// Initial values computed directly: the model is started and evaluated once at the start
// time, and every entry of the settings image receives the evaluated value. Free and
// desired values (the nonlinear-solver and optimiser paths) are not part of this form.
#include <cmath>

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

// Walks the entries with one running index per category.
template <typename F>
void forEachEntry(SimulatorSettings* settings, const InitialValueAccess& access, F f) {
  int running[9] = {};
  for (int k = 0; k < settings->ni; ++k) {
    InitialVariable& v = settings->variables[k];
    const int category = initialVariableCategory(v.flags);
    if (category < 1 || category > 8) continue;
    const int index = running[category]++;
    f(v, category, access.place(category, index), index);
  }
}

}  // namespace

int calculateInitialValues(SimulatorSettings* settings, int useDefaultWeights,
                           const InitialValueAccess& access) {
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
  int* startFromKnown = access.startFromKnown();
  if (counts.anyContinue && startFromKnown != nullptr) *startFromKnown = 1;
  if (startFromKnown != nullptr && *startFromKnown != 0) {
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
  forEachEntry(settings, access, [](InitialVariable& v, int category, double* place, int) {
    if (place != nullptr && (category == categoryOutput || category == categoryAuxiliary))
      *place = v.value;
  });
  int status = 0;
  access.startModel(&status);
  if (status != 0) return 1;
  forEachEntry(settings, access, [](InitialVariable& v, int category, double* place, int) {
    if (place != nullptr && initialVariableKind(v.flags) == kindContinue &&
        category != categoryInput)
      *place = v.value;
  });
  if (access.evaluateAtStart() != 0) return 1;
  // Copy the evaluated values back into the entries.
  forEachEntry(settings, access, [&](InitialVariable& v, int category, double* place, int index) {
    if (place != nullptr) v.value = *place;
    double* scale = category == categoryState ? access.stateScale(index) : nullptr;
    if (scale != nullptr) *scale = positiveNominal(v.min, v.max, v.nominal);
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

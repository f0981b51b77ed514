// Checks of the parameters and start values of a settings image against the model's limits.
#include "shell/settings_value_checks.h"

#include <cmath>
#include <cstring>

#include "common/messages.h"
#include "shell/signal_table.h"

namespace {

// The model's entry in place i when it has the same name, else null.
const InitialVariable* modelEntry(int i, const char* name) {
  int np, nx, ny, nu, nw, nStrings;
  InitialVariable* entries = nullptr;
  const char** names = getInitialVariables(&np, &nx, &ny, &nu, &nw, &nStrings, &entries);
  // The place is checked against the run-time entry count because the image has its own length and
  // may hold more entries than the model.
  if (entries == nullptr || names == nullptr || i < 0 || i >= initialVariableCount())
    return nullptr;
  // Both place and name must agree. An entry of another name in that place gives null, and
  // checkSettingsValues then applies no limits to the value.
  if (name == nullptr || names[i] == nullptr || std::strcmp(names[i], name) != 0) return nullptr;
  return &entries[i];
}

// Other categories, such as state derivatives, are checked for a finite value only.
bool limited(int category) {
  return category == categoryParameter || category == categoryState || category == categoryInput;
}

}  // namespace

bool valueWithinLimits(double value, double min, double max) {
  if (!std::isfinite(value)) return false;
  // Equal limits count as none, so 5 passes with 0 and 0. Writing the test as a negated comparison
  // also treats a NaN limit as not set.
  if (!(min < max)) return true;
  return value >= min && value <= max;
}

int checkSettingsValues(const SimulatorSettings* s) {
  if (s == nullptr || s->variables == nullptr) return 0;
  for (int i = 0; i < s->ni; ++i) {
    const InitialVariable& v = s->variables[i];
    const int category = initialVariableCategory(v.flags);
    if (category == categoryStringParameter) continue;
    const char* name = s->names != nullptr && s->names[i] != nullptr ? s->names[i] : "";
    // This test comes before the category and kind filters, so it also covers derivatives and
    // continued values.
    if (!std::isfinite(v.value)) {
      printMessageFormat(messageError,
                         "The value of \"%.400s\" is %g: parameters and start values must be "
                         "finite numbers.\n",
                         name, v.value);
      return 1;
    }
    if (!limited(category) || initialVariableKind(v.flags) == kindContinue) continue;
    const InitialVariable* model = modelEntry(i, s->names != nullptr ? s->names[i] : nullptr);
    if (model == nullptr || valueWithinLimits(v.value, model->min, model->max)) continue;
    // The value is finite and outside set limits here, so if it is not below the minimum it is
    // above the maximum.
    const double bound = v.value < model->min ? model->min : model->max;
    // With limits 0 to 10 and a scale of 1 from positiveNominal, 10.00005 passes and 10.001 is
    // reported.
    if (std::fabs(v.value - bound) < 1e-4 * positiveNominal(model->min, model->max, model->nominal))
      continue;
    printMessageFormat(messageError, "Initial value %.400s = %e is not in the\ndefined range %e ... %e\n",
                       name, v.value, model->min, model->max);
    return 1;
  }
  return 0;
}

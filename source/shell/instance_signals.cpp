// The signals of an instance for its host: the signal table walked and searched, and the
// values of signals read and set by type and index or by name.
#include <cstring>

#include "shell/instance_interface.h"
#include "shell/instance_support.h"
#include "shell/signal_accessors.h"
#include "shell/signal_table.h"

namespace {

// Filled by position, so the order here must follow the member order of InstanceSignal.
InstanceSignal hostView(const SignalView& v) { return InstanceSignal{v.type, v.index, v.flags, v.name}; }

// Sets a signal and, before a run, the settings copy's entry of its name, from which the
// start takes its values. 1 set, 0 refused.
int setValue(SimulatorState& s, int type, int index, double value) {
  // The state goes first: if it refuses the value, the settings copy isn't touched either.
  if (setSignalValue(s, type, index, value) == 0) return 0;
  if (s.signals.runActive == 0) {
    // The copy is searched by name, so type and index are turned back into one. A signal without a
    // name, or without an entry in the copy, still counts as set.
    const char* name = nthSignalOfType(s, type, index);
    if (name != nullptr) instanceSettingsSetValue(&s.instanceSettings, name, value);
  }
  return 1;
}

// The signal a name stands for: a signal that is not an alias, else an alias's target with
// the alias's sign. false when the name is unknown or its alias resolves to nothing.
bool resolveName(const SimulatorState& s, const char* name, SignalView* signal, int* sign) {
  if (name == nullptr) return false;
  // Tried before the aliases, so a signal's own name wins over an alias spelled the same.
  if (findSignalExact(s, name, signal) != 0) {
    *sign = 1;
    return true;
  }
  const char* aliasName = nullptr;
  // Each step overwrites *sign and *signal, so they mean something to the caller only after true.
  // The first alias of that name decides; a sign of 0 marks one without a target.
  for (int cursor = 0; nextAliasSignal(s, &cursor, &aliasName, sign, signal) != 0;)
    if (aliasName != nullptr && std::strcmp(aliasName, name) == 0) return *sign != 0;
  return false;
}

}  // namespace

extern "C" {

int instanceSignalRecordCount(SimulatorInstance* instance) {
  return inInstance(instance, 0, [](SimulatorState& s) { return signalRecordTotal(s); });
}

int instanceSignalRecordInfo(SimulatorInstance* instance, int i, const char** name,
                             int* category, int* index, int* sign, int* typed) {
  // All five outputs are required, and this is checked before the instance is made current.
  if (name == nullptr || category == nullptr || index == nullptr || sign == nullptr ||
      typed == nullptr)
    return 0;
  return inInstance(instance, 0, [&](SimulatorState& s) {
    return signalRecordInfo(s, i, name, category, index, sign, typed);
  });
}

// The place in the table is kept in the host's *cursor, which is passed back for the next step;
// *signal is written only when 1 is returned.
int instanceNextSignal(SimulatorInstance* instance, int* cursor, InstanceSignal* signal) {
  if (cursor == nullptr || signal == nullptr) return 0;
  return inInstance(instance, 0, [&](SimulatorState& s) {
    SignalView v{};
    if (nextNonAliasSignal(s, cursor, &v) == 0) return 0;
    *signal = hostView(v);
    return 1;
  });
}

int instanceNextAlias(SimulatorInstance* instance, int* cursor, const char** aliasName,
                      int* sign, InstanceSignal* target) {
  if (cursor == nullptr || aliasName == nullptr || sign == nullptr || target == nullptr) return 0;
  return inInstance(instance, 0, [&](SimulatorState& s) {
    SignalView v{};
    if (nextAliasSignal(s, cursor, aliasName, sign, &v) == 0) return 0;
    *target = hostView(v);
    return 1;
  });
}

// Takes the cursor by value, so looking at an entry doesn't move the host's walk.
int instanceSignalAt(SimulatorInstance* instance, int cursor, const char** aliasName,
                     int* sign, InstanceSignal* signal) {
  if (aliasName == nullptr || sign == nullptr || signal == nullptr) return 0;
  return inInstance(instance, 0, [&](SimulatorState& s) {
    SignalView v{};
    if (signalAtCursor(s, cursor, aliasName, sign, &v) == 0) return 0;
    *signal = hostView(v);
    return 1;
  });
}

// Finds a signal only under its own name; aliases are followed by instanceGetSignal and
// instanceSetSignal.
int instanceFindSignal(SimulatorInstance* instance, const char* name, InstanceSignal* signal) {
  if (signal == nullptr) return 0;
  return inInstance(instance, 0, [&](SimulatorState& s) {
    SignalView v{};
    if (findSignalExact(s, name, &v) == 0) return 0;
    *signal = hostView(v);
    return 1;
  });
}

const char* instanceSignalOfType(SimulatorInstance* instance, int type, int n) {
  // The cast fixes the Result type of inInstance; a bare nullptr would deduce nullptr_t, to which
  // the name returned by the body can't convert.
  return inInstance(instance, static_cast<const char*>(nullptr),
                    [&](SimulatorState& s) { return nthSignalOfType(s, type, n); });
}

int instanceSignalCountOfType(SimulatorInstance* instance, int type) {
  return inInstance(instance, 0, [&](SimulatorState& s) { return signalTypeCount(s, type); });
}

// A failure also reads as 0.0, so it looks like a signal whose value is zero; instanceGetSignal
// reports success separately.
double instanceGetSignalValue(SimulatorInstance* instance, int type, int index) {
  return inInstance(instance, 0.0,
                    [&](SimulatorState& s) { return getSignalValue(s, type, index); });
}

int instanceSetSignalValue(SimulatorInstance* instance, int type, int index, double value) {
  return inInstance(instance, 0,
                    [&](SimulatorState& s) { return setValue(s, type, index, value); });
}

// An alias with sign -1 whose target holds 3.0 reads as -3.0. On failure *value keeps what it had.
int instanceGetSignal(SimulatorInstance* instance, const char* name, double* value) {
  if (value == nullptr) return 0;
  return inInstance(instance, 0, [&](SimulatorState& s) {
    SignalView v{};
    int sign = 1;
    if (!resolveName(s, name, &v, &sign)) return 0;
    *value = sign * getSignalValue(s, v.type, v.index);
    return 1;
  });
}

int instanceSetSignal(SimulatorInstance* instance, const char* name, double value) {
  return inInstance(instance, 0, [&](SimulatorState& s) {
    SignalView v{};
    int sign = 1;
    if (!resolveName(s, name, &v, &sign)) return 0;
    // The sign is applied again on the way in: setting an alias of sign -1 to 5 stores -5 in the
    // target, which reads back through the alias as 5. Before a run, setValue updates the copy's
    // entry under the target's name, not the alias's.
    return setValue(s, v.type, v.index, sign * value);
  });
}

}  // extern "C"

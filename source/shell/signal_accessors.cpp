// Access to the signal table of a given simulator state. Each accessor makes the state the
// current one for its call, so that the table's lookups and the vectors in work storage
// resolve in that state, and restores the one before.
#include "shell/signal_accessors.h"

#include <cstring>

#include "integration/driver_vectors.h"
#include "shell/instance_support.h"
#include "shell/parameter_definitions.h"
#include "shell/settings_value_checks.h"
#include "shell/signal_table.h"

namespace {

// The view of a record that is not an alias.
SignalView viewOf(int record) {
  // The record is used without a null test, so callers pass only numbers below the record count or
  // already looked up.
  const SignalRecord* rec = signalRecordAt(record);
  int category = -1, index = -1;
  // A record that has no place in a category gives the position stored in the record itself as its
  // index.
  if (!signalRecordPlace(record, &category, &index)) index = rec->position;
  return SignalView{rec->type, index, rec->flags, rec->name};
}

// The target of an alias record and its sign; an unresolved alias: type -1, sign 0.
SignalView aliasTarget(const SignalRecord& alias, int* sign) {
  const SignalTableSlice& t = currentState().signals;
  const int k = alias.aliasCategory;
  const int index = alias.aliasTarget;
  // The stored category and target are tested before they index anything: sign 0 marks an alias
  // without a target, and the target must lie inside the capacity of its category.
  if (alias.aliasSign == 0 || k < 0 || k > categoryIndexParameter || index < 0 ||
      index >= t.capacity[k]) {
    *sign = 0;
    return SignalView{-1, -1, 0, nullptr};
  }
  *sign = alias.aliasSign;
  const int record = signalRecordOfCategory(k, index);
  // The target lies inside the table but has no record. The alias still counts as resolved: it
  // keeps its sign, and the view has the type and index but a null name. Category codes are one
  // above the category index, hence k + 1.
  if (record < 0) return SignalView{typeOfCategoryCode(k + 1), index, 0, nullptr};
  const SignalRecord* target = signalRecordAt(record);
  return SignalView{target->type, index, target->flags, target->name};
}

// The record at r, alias or not (see signalAtCursor).
void recordAt(int r, const char** aliasName, int* sign, SignalView* signal) {
  const SignalRecord* rec = signalRecordAt(r);
  if (rec->type == signalTypeAlias) {
    *aliasName = rec->name;
    *signal = aliasTarget(*rec, sign);
  } else {
    *aliasName = nullptr;
    *sign = 1;
    *signal = viewOf(r);
  }
}

// The section of the value vector of a type 2 to 6 and its length; null when absent.
double* section(int type, int* length) {
  *length = 0;
  // Without the driver's value vector no section exists. The length stays 0, valuePlace gives null
  // and getSignalValue reads 0.
  if (driver::values() == nullptr) return nullptr;
  const IntegrationState& in = driver::state();
  switch (type) {
    case signalTypeState: *length = in.nx; return driver::X();
    case signalTypeStateDerivative: *length = in.nx; return driver::XD();
    case signalTypeOutput: *length = in.ny; return driver::Y();
    case signalTypeInput: *length = in.nu; return driver::U();
    case signalTypeAuxiliary: *length = in.nw; return driver::W();
    default: return nullptr;
  }
}

// Elements of a type in the table: the declared elements of its category.
int declared(int type) {
  // Types below the parameter type have no category list and count as having no elements, so
  // valuePlace refuses them.
  const int k = categoryIndexOfType(type);
  return type >= signalTypeParameter && k >= 0 ? currentState().signals.fill[k] : 0;
}

// The index-th initial-variable entry of a type 1 to 6, or null.
InitialVariable* initialEntry(int type, int index) {
  SignalTableSlice& t = currentState().signals;
  const int k = categoryIndexOfType(type);
  if (t.initialVariables == nullptr || k < 0 || t.entryList[k] == nullptr || index < 0 ||
      index >= t.fill[k])
    return nullptr;
  // The list translates an index within the type into a place among all initial-variable entries.
  // The result is checked as well, so an element without an entry gives null.
  const int entry = t.entryList[k][index];
  return entry >= 0 && entry < t.initialCount ? &t.initialVariables[entry] : nullptr;
}

// The place of a signal's current value, or null.
double* valuePlace(int type, int index) {
  // The index must pass two bounds: the declared elements of the table here, and the length of the
  // vector that holds the values below. With 5 declared and a vector of 3, index 4 gives null.
  if (index < 0 || index >= declared(type)) return nullptr;
  if (type == signalTypeParameter) {
    double* dp = parameterValues();
    return dp != nullptr && index < signalCountOfType(signalTypeParameter) ? dp + index : nullptr;
  }
  int length = 0;
  double* vector = section(type, &length);
  return vector != nullptr && index < length ? vector + index : nullptr;
}

}  // namespace

int signalRecordTotal(const SimulatorState& s) {
  // InstanceScope takes a pointer to a non-const state, hence the cast in the accessors that have
  // a const state.
  InstanceScope scope(const_cast<SimulatorState*>(&s));
  return signalRecordCount();
}

int signalRecordInfo(const SimulatorState& s, int i, const char** name, int* category,
                     int* index, int* sign, int* typed) {
  InstanceScope scope(const_cast<SimulatorState*>(&s));
  const SignalRecord* rec = signalRecordAt(i);
  // On 0 none of the outputs has been written.
  if (rec == nullptr) return 0;
  *name = rec->name;
  *typed = rec->type != signalTypeTime ? 1 : 0;
  *category = -1;
  *index = -1;
  *sign = 1;
  if (rec->type == signalTypeAlias) {
    const SignalView target = aliasTarget(*rec, sign);
    // An unresolved alias is still reported with 1, but with category and index -1 and sign 0. The
    // category comes from the alias record because the view carries only the type.
    if (target.type >= 0) {
      *category = rec->aliasCategory;
      *index = target.index;
    }
    return 1;
  }
  signalRecordPlace(i, category, index);
  return 1;
}

// The caller starts with cursor 0 and passes the same variable again until 0 comes back. With
// aliases in records 0 and 1 and a signal in record 2, the first call gives record 2 and leaves
// the cursor at 3. At the end neither cursor nor signal is changed.
int nextNonAliasSignal(const SimulatorState& s, int* cursor, SignalView* signal) {
  InstanceScope scope(const_cast<SimulatorState*>(&s));
  const int n = signalRecordCount();
  // A negative cursor starts at the end, so it gives 0 and does not restart the walk.
  for (int r = *cursor < 0 ? n : *cursor; r < n; ++r) {
    if (signalRecordAt(r)->type == signalTypeAlias) continue;
    *signal = viewOf(r);
    *cursor = r + 1;
    return 1;
  }
  return 0;
}

// This works like nextNonAliasSignal but needs a cursor of its own: each of the two passes over
// the other's records, so a shared cursor would lose signals.
int nextAliasSignal(const SimulatorState& s, int* cursor, const char** aliasName, int* sign,
                    SignalView* target) {
  InstanceScope scope(const_cast<SimulatorState*>(&s));
  const int n = signalRecordCount();
  for (int r = *cursor < 0 ? n : *cursor; r < n; ++r) {
    if (signalRecordAt(r)->type != signalTypeAlias) continue;
    // Unresolved aliases are returned too, so the caller must look at the sign (0) or type (-1)
    // before using the target.
    recordAt(r, aliasName, sign, target);
    *cursor = r + 1;
    return 1;
  }
  return 0;
}

// This reads one record of either kind and leaves the cursor to the caller. A null alias name
// tells that the record is a signal itself.
int signalAtCursor(const SimulatorState& s, int cursor, const char** aliasName, int* sign,
                   SignalView* signal) {
  InstanceScope scope(const_cast<SimulatorState*>(&s));
  if (signalRecordAt(cursor) == nullptr) return 0;
  recordAt(cursor, aliasName, sign, signal);
  return 1;
}

int findSignalExact(const SimulatorState& s, const char* name, SignalView* signal) {
  InstanceScope scope(const_cast<SimulatorState*>(&s));
  if (name == nullptr) return 0;
  const int n = signalRecordCount();
  for (int r = 0; r < n; ++r) {
    const SignalRecord* rec = signalRecordAt(r);
    // Alias names are never matched here. The comparison is case-sensitive and the first matching
    // record wins.
    if (rec->type == signalTypeAlias || rec->name == nullptr || std::strcmp(rec->name, name) != 0)
      continue;
    *signal = viewOf(r);
    return 1;
  }
  return 0;
}

const char* nthSignalOfType(const SimulatorState& s, int type, int n) {
  InstanceScope scope(const_cast<SimulatorState*>(&s));
  if (n < 0 || type == signalTypeAlias) return nullptr;
  // Types 1 to 6 have a list of their records in declaration order.
  if (type >= signalTypeParameter && type <= signalTypeAuxiliary) {
    const int record = signalRecordOfCategory(categoryIndexOfType(type), n);
    const SignalRecord* rec = signalRecordAt(record);
    // A place in the list without a record of this type gives null; the search does not move on to
    // the next one.
    return rec != nullptr && rec->type == type ? rec->name : nullptr;
  }
  const int total = signalRecordCount();
  int seen = 0;
  for (int r = 0; r < total; ++r) {
    const SignalRecord* rec = signalRecordAt(r);
    // The counter rises only on records of the type, and is compared before it rises: n = 1 passes
    // the first match and returns the second.
    if (rec->type == type && seen++ == n) return rec->name;
  }
  return nullptr;
}

int signalTypeCount(const SimulatorState& s, int type) {
  InstanceScope scope(const_cast<SimulatorState*>(&s));
  // For parameters this count is also the bound valuePlace sets on the value vector.
  return signalCountOfType(type);
}

double getSignalValue(SimulatorState& s, int type, int index) {
  InstanceScope scope(&s);
  const double* place = valuePlace(type, index);
  // A value that has no place reads as 0.0, which the caller cannot tell from a true zero.
  return place != nullptr ? *place : 0.0;
}

// Before a run the value goes to the value vector and to the initial-variable entry, whichever
// exist; during a run it goes to the vector alone. A refused type, index or value returns 0 before
// anything is written.
int setSignalValue(SimulatorState& s, int type, int index, double value) {
  InstanceScope scope(&s);
  if (type < signalTypeParameter || type > signalTypeAuxiliary || index < 0 ||
      index >= declared(type))
    return 0;
  const bool active = s.signals.runActive != 0;
  // During a run only parameters and inputs can be set; states, derivatives, outputs and
  // auxiliaries are refused.
  if (active && type != signalTypeParameter && type != signalTypeInput) return 0;
  InitialVariable* entry = initialEntry(type, index);
  const bool limited = type == signalTypeParameter || type == signalTypeState ||
                       type == signalTypeInput;
  // The limits 0 and 0 mean none, so other types and signals without an entry need only a finite
  // value. Unlike checkSettingsValues there is no tolerance: with limits 0 to 10, 10.00005 is
  // refused.
  if (!valueWithinLimits(value, limited && entry ? entry->min : 0.0,
                         limited && entry ? entry->max : 0.0))
    return 0;
  double* place = valuePlace(type, index);
  if (place != nullptr) *place = value;
  if (active) {
    // Setting a parameter during a run also raises the change counter in the model's control
    // array, when there is one.
    if (type == signalTypeParameter && s.block.modelControl != nullptr)
      ++s.block.modelControl[controlParameterChanges];
    return place != nullptr ? 1 : 0;
  }
  // Outside a run the entry keeps the value even while no value vector exists, so one of the two
  // places is enough for success.
  if (entry != nullptr) entry->value = value;
  return place != nullptr || entry != nullptr ? 1 : 0;
}

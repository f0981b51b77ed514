// The settings copy of an instance: its three blocks copied out and in as records, the
// read and write hooks, the value access for the hooks, and the refresh from the state.
#include <cstring>
#include <utility>

#include "datafiles/input_file.h"
#include "datafiles/settings_image.h"
#include "shell/instance_interface.h"
#include "shell/instance_support.h"
#include "shell/settings_copy.h"
#include "common/work_storage.h"

namespace {

// One field between the settings image and a block record, in the given direction.
template <class T>
void transfer(T& settingsField, T& recordField, bool intoSettings) {
  if (intoSettings)
    settingsField = recordField;
  else
    recordField = settingsField;
}

// The record type picks the overload, so blockOut, blockIn and refreshSettingsCopy share one field
// list per block for both directions. A field missing here keeps its initial value when read and
// is ignored when written.
void exchange(SimulatorSettings& s, InstanceExperiment& r, bool intoSettings) {
  transfer(s.StartTime, r.startTime, intoSettings);
  transfer(s.StopTime, r.stopTime, intoSettings);
  transfer(s.Increment, r.increment, intoSettings);
  transfer(s.nInterval, r.nInterval, intoSettings);
  transfer(s.Tolerance, r.tolerance, intoSettings);
  transfer(s.MaxFixedStep, r.maxFixedStep, intoSettings);
  transfer(s.Algorithm, r.algorithm, intoSettings);
}

void exchange(SimulatorSettings& s, InstanceMethod& r, bool intoSettings) {
  // Entry k of this table is paired with entry k of recordInts by position alone. All are plain
  // ints, so a member added to or moved in only one table would shift the later pairs without a
  // compile error.
  int* settingsInts[] = {&s.grid,  &s.nt, &s.dense, &s.evgrid, &s.evu,   &s.evuord,
                         &s.error, &s.jac, &s.xd0c, &s.f3,     &s.f4,    &s.f5,
                         &s.debug, &s.pdebug, &s.fmax, &s.ordmax, &s.eviter, &s.fexcep,
                         &s.shared, &s.memkey};
  int* recordInts[] = {&r.grid,  &r.nt, &r.dense, &r.evgrid, &r.evu,   &r.evuord,
                       &r.error, &r.jac, &r.xd0c, &r.f3,     &r.f4,    &r.f5,
                       &r.debug, &r.pdebug, &r.fmax, &r.ordmax, &r.eviter, &r.fexcep,
                       &r.shared, &r.memkey};
  // The doubles need tables of their own because transfer takes both fields as one type T; the
  // same pairing by position holds.
  double* settingsDoubles[] = {&s.hmax,  &s.hmin,   &s.h0,    &s.teps,
                               &s.eveps, &s.delaym, &s.tscale};
  double* recordDoubles[] = {&r.hmax,  &r.hmin,   &r.h0,    &r.teps,
                             &r.eveps, &r.delaym, &r.tscale};
  // The bound comes from the settings table alone, so the record table must have at least as many
  // entries or the loop reads past its end.
  for (std::size_t k = 0; k < sizeof settingsInts / sizeof settingsInts[0]; ++k)
    transfer(*settingsInts[k], *recordInts[k], intoSettings);
  for (std::size_t k = 0; k < sizeof settingsDoubles / sizeof settingsDoubles[0]; ++k)
    transfer(*settingsDoubles[k], *recordDoubles[k], intoSettings);
}

// The output flags follow the scheme of the method block: two tables in the same order, one loop.
void exchange(SimulatorSettings& s, InstanceOutputFlags& r, bool intoSettings) {
  int* settingsFlags[] = {&s.lprec, &s.lx, &s.lxd,    &s.lu,     &s.ly,  &s.lz,   &s.lw,
                          &s.la,    &s.lperf, &s.levent, &s.lres, &s.lshare, &s.lform};
  int* recordFlags[] = {&r.lprec, &r.lx, &r.lxd,    &r.lu,     &r.ly,  &r.lz,   &r.lw,
                        &r.la,    &r.lperf, &r.levent, &r.lres, &r.lshare, &r.lform};
  for (std::size_t k = 0; k < sizeof settingsFlags / sizeof settingsFlags[0]; ++k)
    transfer(*settingsFlags[k], *recordFlags[k], intoSettings);
}

// A block record of the instance's settings copy, out (to destination) or in (from source).
template <class Record>
void blockOut(Record* destination, SimulatorState* instance) {
  if (destination == nullptr || instance == nullptr) return;
  // Filled locally from a value-initialised record, so a field that exchange doesn't list reaches
  // the caller with its initial value instead of stray memory.
  Record record{};
  exchange(instance->instanceSettings, record, false);
  *destination = record;
}

template <class Record>
void blockIn(SimulatorState* instance, const Record* source) {
  if (source == nullptr || instance == nullptr) return;
  // exchange takes its record by non-const reference because it can also write to it; working on a
  // copy keeps the caller's const record out of reach.
  Record record = *source;
  exchange(instance->instanceSettings, record, true);
}

// Index of the first entry of this name, or -1.
int entryIndex(const SimulatorSettings* s, const char* name) {
  // Missing tables count as "not found", so the value functions below can pass on a null settings
  // pointer without a check of their own.
  if (s == nullptr || name == nullptr || s->names == nullptr || s->variables == nullptr)
    return -1;
  // Unnamed entries are skipped and the comparison is case-sensitive. When a name occurs twice,
  // the lower index wins for reading and setting alike.
  for (int k = 0; k < s->ni; ++k)
    if (s->names[k] != nullptr && std::strcmp(s->names[k], name) == 0) return k;
  return -1;
}

}  // namespace

double* instanceStateScale(SimulatorState& s) {
  // A position of 0 or less means "not there". With vectorPositions.xScale at 0 and
  // block.xScaleIndex at 12 the vector starts at index 12; with both at 0 the answer is null, as
  // it is for a model without states.
  const int index = s.vectorPositions.xScale > 0 ? s.vectorPositions.xScale : s.block.xScaleIndex;
  if (index <= 0 || s.integration.nx <= 0) return nullptr;
  return workDoubles(index);
}

// The new image is completed beside the old one: borrowed pieces move over first, then the host's
// blocks, and only then is the old image freed and replaced. settingsFromState isn't given s, so s
// has to be the state it reads from.
void refreshSettingsCopy(SimulatorState& s, bool keepBlocks) {
  SimulatorSettings& copy = s.instanceSettings;
  SimulatorSettings fresh{};
  settingsFromState(&fresh);
  // The state borrows the copy's time grid: it stays with the copy.
  fresh.ntgrid = copy.ntgrid;
  fresh.tgrid = copy.tgrid;
  // Cleared so that the free below can't release the grid that fresh now points to.
  copy.ntgrid = 0;
  copy.tgrid = nullptr;
  // The state's string-parameter table points at the copy's texts: they stay as well (texts
  // of string parameters are allocations of their own, never in an image's text block).
  if (fresh.ni == copy.ni && fresh.descriptions != nullptr && copy.descriptions != nullptr) {
    // Entries are paired by index, hence the test for equal counts. Swapping leaves each text with
    // one owner: the old text lives on in fresh, and the newly made one goes to copy and is freed
    // with it.
    for (int k = 0; k < fresh.ni; ++k) {
      if (initialVariableCategory(fresh.variables[k].flags) == categoryStringParameter)
        std::swap(fresh.descriptions[k], copy.descriptions[k]);
    }
  }
  // Must come before copy is freed. If the host set a stop time of 5 and the state holds 1,
  // fresh.StopTime goes from 1 to 5; settings outside the three blocks still come from the state.
  if (keepBlocks) {
    InstanceExperiment experiment{};
    InstanceMethod method{};
    InstanceOutputFlags output{};
    exchange(copy, experiment, false);
    exchange(copy, method, false);
    exchange(copy, output, false);
    exchange(fresh, experiment, true);
    exchange(fresh, method, true);
    exchange(fresh, output, true);
  }
  freeSimulatorSettings(&copy);
  // Hands over the pointers of fresh, which is therefore not freed here.
  copy = fresh;
  // settingsFromState set the scales of the states to 1: back to their nominals.
  if (double* scale = instanceStateScale(s)) stateNominals(&copy, scale);
}

extern "C" {

void instanceGetExperiment(InstanceExperiment* destination, SimulatorInstance* instance) {
  blockOut(destination, instance);
}
// Replaces the whole block in the settings copy. To change one field, get the record, edit it and
// set it again. A later refreshSettingsCopy without keepBlocks overwrites these values with the
// state's.
void instanceSetExperiment(SimulatorInstance* instance, const InstanceExperiment* source) {
  blockIn(instance, source);
}
void instanceGetMethod(InstanceMethod* destination, SimulatorInstance* instance) {
  blockOut(destination, instance);
}
void instanceSetMethod(SimulatorInstance* instance, const InstanceMethod* source) {
  blockIn(instance, source);
}
void instanceGetOutputFlags(InstanceOutputFlags* destination, SimulatorInstance* instance) {
  blockOut(destination, instance);
}
void instanceSetOutputFlags(SimulatorInstance* instance, const InstanceOutputFlags* source) {
  blockIn(instance, source);
}

// There is one read hook per instance: a new one replaces the old, and null removes it.
void instanceSetReadHook(SimulatorInstance* instance, InstanceSettingsHook hook) {
  if (instance != nullptr) instance->instanceHooks.readHook = hook;
}
// Null means either that no hook is set or that the instance itself is null.
InstanceSettingsHook instanceGetReadHook(SimulatorInstance* instance) {
  return instance != nullptr ? instance->instanceHooks.readHook : nullptr;
}
void instanceSetWriteHook(SimulatorInstance* instance, InstanceSettingsHook hook) {
  if (instance != nullptr) instance->instanceHooks.writeHook = hook;
}
InstanceSettingsHook instanceGetWriteHook(SimulatorInstance* instance) {
  return instance != nullptr ? instance->instanceHooks.writeHook : nullptr;
}

// value may be null, which makes the call a test for the name; when the name is unknown, *value is
// left untouched.
int instanceSettingsValue(const SimulatorSettings* settings, const char* name, double* value) {
  const int k = entryIndex(settings, name);
  if (k < 0) return 0;
  if (value != nullptr) *value = settings->variables[k].value;
  return 1;
}

// Changes only the number of the entry; its name, flags and description stay.
int instanceSettingsSetValue(SimulatorSettings* settings, const char* name, double value) {
  const int k = entryIndex(settings, name);
  if (k < 0) return 0;
  settings->variables[k].value = value;
  return 1;
}

}  // extern "C"

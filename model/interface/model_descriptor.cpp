// Checking a model's descriptor against its table and the capacities of the statics.
#include "model/interface/model_descriptor.h"

#include "model/interface/model_statics.h"
#include "common/column_group_layout.h"
#include "common/messages.h"

namespace {

// The number printed is the offending count or, for the list checks, the position of the bad entry
// in its list, not the index stored there.
int refuse(const char* what, int value) {
  printMessageFormat(messageError, "Model descriptor: %s (%d).\n", what, value);
  return 1;
}

}  // namespace

int checkModelDescriptor(const ModelDescriptor& m) {
  if (m.chain == nullptr) return refuse("no equation chain", 0);
  if (checkVariableTable(m.variables) != 0) return 1;
  // Counted only once the table has passed its own check; nw and nx bound every index tested
  // below.
  const VariableCounts counts = countVariables(m.variables);
  const int nx = counts.ofType[variableState];
  const int nw = counts.ofType[variableAuxiliary];
  // Exactly 128 relations still fit, because the lock and state arrays count from 1 and hold one
  // entry more.
  if (m.relations < 0 || m.relations > relationCapacity)
    return refuse("relations beyond the capacity", m.relations);
  // Relation i owns Z[2i-2] and Z[2i-1], so 3 relations need at least 6 entries; more are allowed.
  // A start call fills the first 2 * relations entries of Z without a further check.
  if (m.crossingFunctions < 2 * m.relations)
    return refuse("fewer crossing functions than two per relation", m.crossingFunctions);
  if (m.anticipatedPairs < 0 || m.anticipatedPairs > m.relations)
    return refuse("anticipated pairs beyond the relations", m.anticipatedPairs);
  if (m.nonlinearSystems < 0 || m.nonlinearSystems > nonlinearSystemCapacity)
    return refuse("nonlinear systems beyond the capacity", m.nonlinearSystems);
  if (m.snapshotSlots < 0 || m.snapshotSlots > snapshotCapacity)
    return refuse("snapshot slots beyond the capacity", m.snapshotSlots);
  for (int k = 0; k < m.snapshotSlots; ++k) {
    const SnapshotSource& s = m.snapshots[k];
    // An unknown vector code gives length 0, so any index is refused with it.
    const int length = s.vector == snapshotOfW ? nw : s.vector == snapshotOfF ? nx : 0;
    if (s.index < 0 || s.index >= length) return refuse("snapshot source outside W or F", k);
  }
  if (m.discreteCount < 0 || m.discreteCount > discreteCapacity)
    return refuse("discrete variables beyond the capacity", m.discreteCount);
  for (int j = 0; j < m.discreteCount; ++j)
    if (m.discretes[j].index < 0 || m.discretes[j].index >= nw)
      return refuse("discrete variable outside W", j);
  if (m.homotopyUnknownCount < 0 || m.homotopyUnknownCount > homotopyUnknownCapacity)
    return refuse("homotopy unknowns beyond the capacity", m.homotopyUnknownCount);
  // homotopySaveRestore writes to W through these indices, so a bad one would corrupt memory
  // rather than just misread it.
  for (int j = 0; j < m.homotopyUnknownCount; ++j)
    if (m.homotopyUnknowns[j] < 0 || m.homotopyUnknowns[j] >= nw)
      return refuse("homotopy unknown outside W", j);
  if (m.columnGroups != nullptr) {
    int where = 0;
    const char* fault = columnGroupLayoutFault(m.columnGroups, m.columnGroupsLength, nx, &where);
    if (fault != nullptr) {
      printMessageFormat(messageError, "Model descriptor: Jacobian column groups: %s (%d).\n",
                         fault, where);
      return 1;
    }
  }
  return 0;
}

int checkModelTables(const ModelDescriptor& m) {
  // The verdict is kept, so selfCheck runs once and later calls after a failure return 1 without
  // printing again. A model without selfCheck counts as sound.
  if (Model.TablesChecked == tablesNotChecked)
    Model.TablesChecked = m.selfCheck == nullptr || m.selfCheck() == 0 ? tablesSound : tablesFaulty;
  return Model.TablesChecked == tablesSound ? 0 : 1;
}

const char* modelTableFile(int k) {
  const char* const* files = thisModel().tableFiles;
  if (files == nullptr || k < 0) return nullptr;
  // The list's length shows only in its closing null, so the entries before k are tested first.
  // With two names, k = 2 returns the closing null itself, and k = 3 stops there instead of
  // reading past it.
  for (int i = 0; i < k; ++i)
    if (files[i] == nullptr) return nullptr;
  return files[k];
}

int modelInputCount() {
  // Every model declares its inputs by its variable table (answerDimensions).
  return countVariables(thisModel().variables).ofType[variableInput];
}

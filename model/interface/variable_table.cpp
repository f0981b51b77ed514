// Counting and checking a model's variable table.
#include "model/interface/variable_table.h"

#include "common/messages.h"

// Tallies a variable table by type and checks its entries for consistency. The check takes the
// tally first, then walks the table once with a running position per type, and stops at the first
// entry that breaks a rule. The three-bit type mask keeps every type within the eight counters.
VariableCounts countVariables(const VariableTable& table) {
  VariableCounts counts = {};
  for (int i = 0; i < table.count; ++i) ++counts.ofType[variableType(table.entries[i])];
  return counts;
}

namespace {

// The category of an alias target as a VariableType, or -1 for a category no table holds.
int typeOfCategory(int category) {
  switch (category) {
    case aliasOfState: return variableState;
    case aliasOfInput: return variableInput;
    case aliasOfOutput: return variableOutput;
    case aliasOfAuxiliary: return variableAuxiliary;
    case aliasOfStateDerivative: return variableStateDerivative;
    case aliasOfParameter: return variableParameter;
    // Indicator aliases end here too, so the check refuses them as an unknown category.
    default: return -1;
  }
}

int refuse(int entry, const VariableEntry& v, const char* what) {
  printMessageFormat(messageError, "Variable table: entry %d (%.200s): %s.\n", entry + 1,
                     v.name ? v.name : "(no name)", what);
  return 1;
}

}  // namespace

int checkVariableTable(const VariableTable& table) {
  // Counted ahead of the walk because an alias may stand before its target in the table.
  const VariableCounts counts = countVariables(table);
  int position[variableTypes] = {};
  for (int i = 0; i < table.count; ++i) {
    const VariableEntry& v = table.entries[i];
    if (v.name == nullptr || v.description == nullptr) return refuse(i, v, "no name or text");
    const int type = variableType(v);
    // Each type advances on its own: parameter, state, parameter must carry the indexes 0, 0, 1.
    const int at = position[type]++;
    switch (type) {
      case variableParameter:
      case variableState:
      case variableStringParameter:
        if (v.index != at) return refuse(i, v, "index is not its position among its type");
        break;
      case variableAlias: {
        if (v.value == 0) return refuse(i, v, "alias value 0 (the sign must be +1 or -1)");
        const int target = typeOfCategory(aliasCategory(v));
        if (target < 0) return refuse(i, v, "alias of an unknown category");
        // With three states, targets 0 to 2 pass; a category without entries refuses every target.
        if (v.index < 0 || v.index >= counts.ofType[target])
          return refuse(i, v, "alias target outside its category");
        break;
      }
      default:
        break;
    }
  }
  return 0;
}

// The start-up checks of the built-in model's tables.
#include "model/builtin/table_checks.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "model/builtin/bound_parameters_links.h"
#include "model/builtin/burner_controller.h"
#include "model/builtin/burner_exchange.h"
#include "model/builtin/flue_chain.h"
#include "model/builtin/initial_equations.h"
#include "model/builtin/chain_statics.h"
#include "model/builtin/initial_surface_losses.h"
#include "model/builtin/initialization_hand_over.h"
#include "model/builtin/layer_blocks.h"
#include "model/builtin/structural_constants.h"
#include "model/builtin/volume_systems.h"
#include "model/builtin/wall_algebra_links.h"
#include "model/interface/model_descriptor.h"
#include "common/messages.h"

namespace {

// Checks the built-in model's tables at start-up and stops at the first error, which is printed.
// The variable table is tested for repeated names, for derivatives that match their states in
// order, and for pinned elements. The self-check runs these first, then the checks of the other
// blocks, and last compares the slot ranges of the chain's statics. The helper here builds the
// derivative name that the order check expects; a name without a dot is wrapped whole, so x
// becomes der(x).
std::string derivativeName(const char* state) {
  const std::string name = state;
  const std::size_t cut = name.rfind('.');
  const std::size_t at = cut == std::string::npos ? 0 : cut + 1;
  return name.substr(0, at) + "der(" + name.substr(at) + ")";
}

}  // namespace

// Sorting brings equal names side by side, so comparing neighbours finds any repeat without
// testing all pairs. Entries with a null name are skipped, since strcmp needs real strings.
int checkUniqueNames(const VariableTable& table) {
  std::vector<const char*> names;
  names.reserve(static_cast<std::size_t>(table.count));
  for (int i = 0; i < table.count; ++i)
    if (table.entries[i].name != nullptr) names.push_back(table.entries[i].name);
  // The comparison is by text; the default order of the pointers would compare addresses and leave
  // equal names apart.
  std::sort(names.begin(), names.end(),
            [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
  for (std::size_t i = 1; i < names.size(); ++i) {
    if (std::strcmp(names[i - 1], names[i]) == 0) {
      printMessageFormat(messageError, "Variable table: name %.200s twice.\n", names[i]);
      return 1;
    }
  }
  return 0;
}

// States and derivatives are collected separately, so only the order within each kind matters, not
// how the two are mixed in the table.
int checkStateOrder(const VariableTable& table) {
  std::vector<const char*> states, derivatives;
  for (int i = 0; i < table.count; ++i) {
    const VariableEntry& v = table.entries[i];
    if (variableType(v) == variableState) states.push_back(v.name);
    if (variableType(v) == variableStateDerivative) derivatives.push_back(v.name);
  }
  // Equal sizes are needed before the loop below, which uses one index for both lists.
  if (states.size() != derivatives.size()) {
    printMessageFormat(messageError, "Variable table: %d states but %d derivatives.\n",
                       static_cast<int>(states.size()), static_cast<int>(derivatives.size()));
    return 1;
  }
  for (std::size_t i = 0; i < states.size(); ++i) {
    if (derivativeName(states[i]) != derivatives[i]) {
      printMessageFormat(messageError,
                         "Variable table: derivative %d (%.200s) is not that of state %.200s.\n",
                         static_cast<int>(i) + 1, derivatives[i], states[i]);
      return 1;
    }
  }
  return 0;
}

int checkPins(const builtin::PinnedElement* pins, int auxiliaryRows, int* pending) {
  *pending = 0;
  // The list has no length; an entry with a null name ends it and must be present.
  for (const builtin::PinnedElement* p = pins; p->name != nullptr; ++p) {
    // With 100 auxiliary rows, pin 100 is already beyond the table and counts as pending, while
    // pin 99 must hold element 99.
    if (p->pin >= auxiliaryRows) {
      ++*pending;
    } else if (p->element != p->pin) {
      printMessageFormat(messageError, "Variable table: pin %d of %.200s holds element %d.\n",
                         p->pin, p->name, p->element);
      return 1;
    }
  }
  return 0;
}

int builtinSelfCheck() {
  const VariableTable table{builtin::variableEntries, builtin::variableRows};
  int pending = 0;
  // The checks are joined by ||, so a failing one keeps the later ones from running and only the
  // first problem is reported.
  if (checkUniqueNames(table) != 0 || checkStateOrder(table) != 0 ||
      checkPins(builtin::pinnedElements, builtin::auxiliaryRows, &pending) != 0 ||
      checkStructuralConstants() != 0 || checkBoundParameterTables() != 0 ||
      checkInitialEquationTables() != 0 || checkHandOverTables() != 0 ||
      checkSurfaceLossMembers(thisModel().homotopyUnknowns, thisModel().homotopyUnknownCount) != 0 ||
      checkWallAlgebraTables() != 0 || checkBurnerControllerNames() != 0 ||
      checkBurnerSystemMember() != 0 || checkFlueTables() != 0 || checkLayerBlockMembers() != 0 ||
      checkVolumeSystemMembers() != 0)
    return 1;
  constexpr int capacity = 512;
  SlotRange ranges[capacity];
  const int count = chainSlotRanges(ranges, capacity);
  // The count can exceed the room in the array, so it is tested before checkSlotRanges receives it
  // as the number of entries to read.
  if (count > capacity) {
    printMessageFormat(messageError, "Chain slots: %d ranges, room for %d.\n", count, capacity);
    return 1;
  }
  return checkSlotRanges(ranges, count);
}

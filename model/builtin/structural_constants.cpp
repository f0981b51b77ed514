// The structural constants' list and the loop that stores a link's share of it.
#include "model/builtin/structural_constants.h"

#include <algorithm>
#include <vector>

#include "builtin_variables.h"
#include "model/builtin/statement_helpers.h"
#include "common/messages.h"

namespace {

// Picks the auxiliary variables marked constant out of the variable table and stores them in W in
// shares, one share per link. The list is collected once and then shared by the stores and the
// start-up count check. An element number is the row's position after the parameter, state and
// derivative rows, so it indexes W directly.
std::vector<StructuralConstant> collect() {
  std::vector<StructuralConstant> list;
  const int first = builtin::parameterRows + builtin::stateRows + builtin::derivativeRows;
  for (int element = 0; element < builtin::auxiliaryRows; ++element) {
    const VariableEntry& v = builtin::variableEntries[first + element];
    if (variableType(v) == variableAuxiliary && (v.flags & variableConstantBit) != 0)
      list.push_back({element, v.value});
  }
  return list;
}

const std::vector<StructuralConstant>& list() {
  static const std::vector<StructuralConstant> constants = collect();
  return constants;
}

}  // namespace

const StructuralConstant* structuralConstants(int* count) {
  *count = static_cast<int>(list().size());
  // The pointer stays valid after the return because the static list is not changed once built.
  return list().data();
}

int storeStructuralConstants(ChainPass& p) {
  const std::vector<StructuralConstant>& constants = list();
  const int total = static_cast<int>(constants.size());
  // Link 3 starts at (3 - 1) * 250 = 500 and ends before 750. Link 21 starts at 5000 and takes all
  // that is left, 169 entries of 5169. A link outside 1 to 21 would give a wrong range.
  const int first = (p.link - structuralFirstLink) * structuralStoresPerLink;
  const int end = p.link == structuralLastLink ? total
                                               : std::min(first + structuralStoresPerLink, total);
  for (int i = first; i < end; ++i) storeW(p, constants[i].element, constants[i].value);
  return statementsDone;
}

int checkStructuralConstants() {
  int count = 0;
  structuralConstants(&count);
  // The links' shares are fixed numbers, so a table with another count has to fail at start-up.
  if (count != structuralConstantCount) {
    printMessageFormat(messageError,
                       "Variable table: %d structural constants, expected %d.\n", count,
                       structuralConstantCount);
    return 1;
  }
  return 0;
}

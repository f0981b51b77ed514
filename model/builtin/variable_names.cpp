// Name lookup over the generated variable table, built once.
#include "model/builtin/variable_names.h"

#include <unordered_map>

#include "builtin_variables.h"
#include "common/messages.h"

namespace {

// Maps variable names to element numbers through three hash maps, filled from the generated table
// on the first lookup, and maps a W element back to its name. The table is read as consecutive
// blocks of parameters, states, derivatives and auxiliaries, so the block bounds are sums of row
// counts. A failed lookup gives -1; NameResolver turns that into element 0 and remembers the first
// failure, which reportMissingName prints later.
constexpr int firstAuxiliaryEntry =
    builtin::parameterRows + builtin::stateRows + builtin::derivativeRows;

struct NameIndex {
  std::unordered_map<std::string, int> w;
  std::unordered_map<std::string, int> dp;
  std::unordered_map<std::string, int> x;
};

const NameIndex& nameIndex() {
  static const NameIndex index = [] {
    NameIndex n;
    // emplace leaves an existing key alone, so of two entries with the same name the first one
    // wins.
    for (int i = 0; i < builtin::parameterRows; ++i)
      n.dp.emplace(builtin::variableEntries[i].name, builtin::variableEntries[i].index);
    for (int i = builtin::parameterRows; i < builtin::parameterRows + builtin::stateRows; ++i)
      n.x.emplace(builtin::variableEntries[i].name, builtin::variableEntries[i].index);
    // W elements are numbered by position in the auxiliary block, not by the entry's index field
    // as above; wName relies on this when it adds the same offset.
    for (int e = 0; e < builtin::auxiliaryRows; ++e)
      n.w.emplace(builtin::variableEntries[firstAuxiliaryEntry + e].name, e);
    return n;
  }();
  return index;
}

int find(const std::unordered_map<std::string, int>& map, const std::string& name) {
  const auto it = map.find(name);
  return it == map.end() ? -1 : it->second;
}

}  // namespace

int wElementNamed(const std::string& name) { return find(nameIndex().w, name); }

int dpElementNamed(const std::string& name) { return find(nameIndex().dp, name); }

int xElementNamed(const std::string& name) { return find(nameIndex().x, name); }

const char* wName(int element) {
  if (element < 0 || element >= builtin::auxiliaryRows) return "";
  return builtin::variableEntries[firstAuxiliaryEntry + element].name;
}

int NameResolver::w(const std::string& name) {
  const int element = wElementNamed(name);
  if (element >= 0) return element;
  // A later failure does not replace the first one, so the report names the earliest missing
  // variable.
  if (firstMissing.empty()) firstMissing = name;
  return 0;
}

int NameResolver::dp(const std::string& name) {
  const int element = dpElementNamed(name);
  if (element >= 0) return element;
  if (firstMissing.empty()) firstMissing = name;
  return 0;
}

int NameResolver::x(const std::string& name) {
  const int element = xElementNamed(name);
  if (element >= 0) return element;
  if (firstMissing.empty()) firstMissing = name;
  return 0;
}

int reportMissingName(const NameResolver& resolver, const char* owner) {
  if (resolver.firstMissing.empty()) return 0;
  printMessageFormat(messageError, "Variable table: no variable %.200s (%.100s).\n",
                     resolver.firstMissing.c_str(), owner);
  return 1;
}

// modelprobe: drives the built-in model's evaluation entry directly, set up like a run,
// so that tests can check the model from outside.
//
//   modelprobe [OPTION | NAME=VALUE | NAME]...
//
//   NAME=VALUE        before the start call: a parameter's value or a state's start value
//   --then NAME=VALUE after the calls so far: a parameter's value; adjacent --then options
//                     make one change: ModelControl word 8 + 1 and one event call (level 5)
//   --call LEVEL      one more call at LEVEL
//   --known-start     ModelControl word 10 := 1 (start from known values)
//   --flags N         the message flags (ModelControl word 1, block setting 2)
//   --fill V          every W element := V before the start call (default: start values)
//   --fill-derivatives V  every F element := V before the start call (default: 0)
//   --observe         prints "link L: KIND = C" at every block opening
//   --stores          prints, as each pass of a call ends, "pass P link L: W N (constant C),
//                     X M" for every link that stored: N stores into W, C of them into the
//                     elements of constants (entries with the constant bit), M into X
//   --all             prints every variable, then ChainTemporaries and SavedInitialValues
//   NAME              prints "NAME = %.17g" after the calls; also ChainTemporaries[i] and
//                     SavedInitialValues[i] and the crossing functions Z[i]
//
// The start call (level 0) comes first; then the --then changes and --call calls in
// command-line order. Each call prints "call N level L: IERR = I". Exit code: 0 every call
// gave IERR 0, 1 a call did not, 2 usage error.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model/builtin/chain_statics.h"
#include "model/builtin/equation_chain.h"
#include "model/interface/model_descriptor.h"
#include "model/interface/model_statics.h"
#include "model/model_interface.h"
#include "common/state_record.h"
#include "shell/block_settings.h"

namespace {

constexpr int probeOk = 0;           // every call gave IERR 0
constexpr int probeCallFailed = 1;   // a call gave IERR != 0
constexpr int probeUsage = 2;        // bad command line

// The model's vectors for the calls.
struct ProbeRun {
  std::vector<double> X, XD, U, DP, F, Y, W, Z, DUSER;
  int control[modelControlWords] = {};
  int callStatus[3] = {};
  double time = 0;
  int calls = 0;
  bool failed = false;
};

// A value to set: the variable's entry and the value.
struct Assignment {
  const VariableEntry* entry;
  double value;
};

// One step after the start call: a parameter change (assignments) or a call at a level.
struct Step {
  std::vector<Assignment> changes;
  int level = requestEvent;
};

int usage(const char* text, const char* argument) {
  std::fprintf(stderr, "modelprobe: %s: %s\n", text, argument);
  return probeUsage;
}

bool parseNumber(const char* text, double* value) {
  char* end = nullptr;
  errno = 0;
  *value = std::strtod(text, &end);
  return end != text && *end == '\0' && errno == 0;
}

bool parseLevel(const char* text, int* level) {
  double v = 0;
  if (!parseNumber(text, &v) || !(v >= 0 && v <= 7) || v != std::floor(v)) return false;
  *level = static_cast<int>(v);
  return true;
}

const VariableEntry* findVariable(const VariableTable& table, const std::string& name) {
  for (int i = 0; i < table.count; ++i)
    if (name == table.entries[i].name) return &table.entries[i];
  return nullptr;
}

// The element of every entry in its vector: the index field, or for auxiliary variables
// and derivatives the running number among their type.
std::vector<int> elementsOf(const VariableTable& table) {
  std::vector<int> elements(static_cast<size_t>(table.count));
  int running[variableTypes] = {};
  for (int i = 0; i < table.count; ++i) {
    const int type = variableType(table.entries[i]);
    const int at = running[type]++;
    elements[i] = (type == variableAuxiliary || type == variableStateDerivative)
                      ? at : table.entries[i].index;
  }
  return elements;
}

// "NAME=VALUE" for a parameter (or, when states are allowed, a state's start value).
bool parseAssignment(const VariableTable& table, const char* text, bool statesToo,
                     Assignment* out) {
  const char* equals = std::strchr(text, '=');
  if (equals == nullptr) return false;
  const VariableEntry* entry = findVariable(table, std::string(text, equals));
  if (entry == nullptr || !parseNumber(equals + 1, &out->value)) return false;
  const int type = variableType(*entry);
  if (type != variableParameter && !(statesToo && type == variableState)) return false;
  out->entry = entry;
  return true;
}

void apply(ProbeRun& r, const Assignment& a) {
  if (variableType(*a.entry) == variableParameter) r.DP[a.entry->index] = a.value;
  else r.X[a.entry->index] = a.value;
}

// The stores of the pass under way, counted per link for --stores.
struct LinkStores {
  int w = 0, constants = 0, x = 0;
};
struct StoreCounter {
  bool printOpenings = false;
  bool countStores = false;
  std::vector<bool> constantElement;   // W element -> the entry has the constant bit
  LinkStores links[chainLinkCount + 1];
  bool inPass = false;
  int pass = 0;                        // passes begun in this call
};
// Global because the chain's observer calls plain functions without a context.
StoreCounter counter;

void endPass() {
  if (!counter.inPass) return;
  counter.inPass = false;
  for (int link = 1; link <= chainLinkCount; ++link) {
    LinkStores& s = counter.links[link];
    if (s.w != 0 || s.x != 0)
      std::printf("pass %d link %d: W %d (constant %d), X %d\n", counter.pass, link, s.w,
                  s.constants, s.x);
    s = LinkStores{};
  }
}

void observeOpening(int link, int kind, int condition) {
  if (link == 1 && kind == blockAlways && counter.countStores) {
    endPass();
    counter.inPass = true;
    ++counter.pass;
  }
  if (counter.printOpenings)
    std::printf("link %d: %s = %d\n", link, blockKindName(kind), condition);
}

void observeStore(int link, int vector, int element) {
  if (!counter.countStores || link < 1 || link > chainLinkCount) return;
  LinkStores& s = counter.links[link];
  if (vector == storedX) {
    ++s.x;
    return;
  }
  ++s.w;
  if (element >= 0 && element < static_cast<int>(counter.constantElement.size()) &&
      counter.constantElement[static_cast<size_t>(element)])
    ++s.constants;
}
const ChainObserver probeObserver = {observeOpening, observeStore};

void call(ProbeRun& r, int level) {
  int ierr = 0;
  counter.pass = 0;
  if (level == requestStart || level == requestEvent) r.DUSER[duserNextTimeEvent] = 1e37;
  modelEntry(&level, r.callStatus, &r.time, r.X.data(), r.XD.data(), r.U.data(), r.DP.data(),
             nullptr, nullptr, r.F.data(), r.Y.data(), r.W.data(), r.Z.data(), r.DUSER.data(),
             r.control, nullptr, &ierr);
  endPass();
  std::printf("call %d level %d: IERR = %d\n", ++r.calls, level, ierr);
  if (ierr != 0) r.failed = true;
}

// The value of a variable, or of a slot of the chain's statics; false when no such name.
bool valueOf(const ProbeRun& r, const VariableTable& table, const std::vector<int>& elements,
             const std::string& name, double* value) {
  const struct {
    const char* prefix;
    const double* slots;
    int count;
  } statics[] = {{"ChainTemporaries[", Chain.ChainTemporaries, chainTemporarySlots},
                 {"SavedInitialValues[", Chain.SavedInitialValues, savedInitialValueSlots},
                 {"Z[", r.Z.data(), static_cast<int>(r.Z.size())}};
  for (const auto& s : statics) {
    const std::size_t n = std::strlen(s.prefix);
    if (name.compare(0, n, s.prefix) != 0 || name.back() != ']') continue;
    double i = 0;
    if (!parseNumber(name.substr(n, name.size() - n - 1).c_str(), &i) || !(i >= 0) ||
        i >= s.count || i != std::floor(i))
      return false;
    *value = s.slots[static_cast<int>(i)];
    return true;
  }
  const VariableEntry* entry = findVariable(table, name);
  if (entry == nullptr) return false;
  const int element = elements[static_cast<size_t>(entry - table.entries)];
  switch (variableType(*entry)) {
    case variableParameter: *value = r.DP[element]; return true;
    case variableState: *value = r.X[element]; return true;
    case variableStateDerivative: *value = r.F[element]; return true;
    case variableAuxiliary: *value = r.W[element]; return true;
    case variableAlias: {
      const int category = aliasCategory(*entry);
      const std::vector<double>& v = category == aliasOfParameter ? r.DP
                                     : category == aliasOfState   ? r.X
                                     : category == aliasOfStateDerivative ? r.F
                                                                          : r.W;
      *value = (entry->value > 0 ? 1.0 : -1.0) * v[entry->index];
      return true;
    }
    default: return false;
  }
}


}  // namespace

int main(int argc, char** argv) {
  const ModelDescriptor& model = thisModel();
  const VariableTable& table = model.variables;
  std::vector<Assignment> startValues;
  std::vector<Step> steps;
  std::vector<std::string> asked;
  bool knownStart = false, observe = false, all = false, fill = false;
  double fillValue = 0, derivativeFill = 0;
  int flags = 0;
  bool lastWasThen = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    bool isThen = false;
    if (a == "--then") {
      Assignment change{};
      if (!hasValue || !parseAssignment(table, argv[++i], false, &change))
        return usage("--then needs PARAMETER=VALUE", hasValue ? argv[i] : a.c_str());
      if (!lastWasThen) steps.push_back(Step{});
      steps.back().changes.push_back(change);
      isThen = true;
    } else if (a == "--call") {
      Step step;
      if (!hasValue || !parseLevel(argv[++i], &step.level))
        return usage("--call needs a level 0 to 7", hasValue ? argv[i] : a.c_str());
      steps.push_back(step);
    } else if (a == "--known-start") {
      knownStart = true;
    } else if (a == "--flags") {
      double v = 0;
      if (!hasValue || !parseNumber(argv[++i], &v) || v != std::floor(v) || !(v >= 0) ||
          v > 0xffff)
        return usage("--flags needs a number 0 to 65535", hasValue ? argv[i] : a.c_str());
      flags = static_cast<int>(v);
    } else if (a == "--fill") {
      if (!hasValue || !parseNumber(argv[++i], &fillValue))
        return usage("--fill needs a number", hasValue ? argv[i] : a.c_str());
      fill = true;
    } else if (a == "--fill-derivatives") {
      if (!hasValue || !parseNumber(argv[++i], &derivativeFill))
        return usage("--fill-derivatives needs a number", hasValue ? argv[i] : a.c_str());
    } else if (a == "--observe") {
      observe = true;
    } else if (a == "--stores") {
      counter.countStores = true;
    } else if (a == "--all") {
      all = true;
    } else if (a.compare(0, 2, "--") == 0) {
      return usage("unknown option", a.c_str());
    } else if (a.find('=') != std::string::npos) {
      Assignment start{};
      if (!parseAssignment(table, a.c_str(), true, &start))
        return usage("not PARAMETER=VALUE or STATE=VALUE", a.c_str());
      startValues.push_back(start);
    } else {
      asked.push_back(a);
    }
    lastWasThen = isThen;
  }

  // Set up like a run: the settings the start call reads, the vectors, the start values.
  resetSimulatorState();
  const double doubles[5] = {0, 0, 1, 1e-10, 1e-6};
  const int ints[4] = {2, flags, 25, 0};
  putIntegrationSettings(doubles, ints);
  if (checkModelDescriptor(model) != 0) return probeCallFailed;
  const VariableCounts n = countVariables(table);
  auto sized = [](int count) { return std::vector<double>(static_cast<size_t>(count > 0 ? count : 1), 0.0); };
  ProbeRun r;
  r.X = r.XD = r.F = sized(n.ofType[variableState]);
  for (double& f : r.F) f = derivativeFill;
  r.U = sized(n.ofType[variableInput]);
  r.Y = sized(n.ofType[variableOutput]);
  r.DP = sized(n.ofType[variableParameter]);
  r.W = sized(n.ofType[variableAuxiliary]);
  r.Z = sized(model.crossingFunctions);
  r.DUSER = sized(duserElements);
  r.DUSER[duserStepFactor] = 1.0;
  int element = 0;
  for (int i = 0; i < table.count; ++i) {
    const VariableEntry& v = table.entries[i];
    switch (variableType(v)) {
      case variableParameter: r.DP[v.index] = v.value; break;
      case variableState: r.X[v.index] = v.value; break;
      case variableAuxiliary:
        counter.constantElement.push_back((v.flags & variableConstantBit) != 0);
        r.W[element++] = fill ? fillValue : v.value;
        break;
      default: break;
    }
  }
  for (const Assignment& a : startValues) apply(r, a);
  r.control[controlMessageFlags] = flags;
  r.control[controlStartFromKnown] = knownStart ? 1 : 0;
  counter.printOpenings = observe;
  if (observe || counter.countStores) chainObserver = &probeObserver;

  const std::vector<int> elements = elementsOf(table);
  double value = 0;
  for (const std::string& name : asked)
    if (!valueOf(r, table, elements, name, &value)) return usage("no such variable", name.c_str());

  call(r, requestStart);
  for (const Step& step : steps) {
    if (!step.changes.empty()) {
      for (const Assignment& a : step.changes) apply(r, a);
      r.control[controlParameterChanges] += 1;
    }
    call(r, step.level);
  }
  chainObserver = nullptr;

  if (all) {
    for (int i = 0; i < table.count; ++i) asked.push_back(table.entries[i].name);
    for (int i = 0; i < chainTemporarySlots; ++i)
      asked.push_back("ChainTemporaries[" + std::to_string(i) + "]");
    for (int i = 0; i < savedInitialValueSlots; ++i)
      asked.push_back("SavedInitialValues[" + std::to_string(i) + "]");
  }
  for (const std::string& name : asked) {
    if (!valueOf(r, table, elements, name, &value)) return usage("no such variable", name.c_str());
    std::printf("%s = %.17g\n", name.c_str(), value);
  }
  return r.failed ? probeCallFailed : probeOk;
}

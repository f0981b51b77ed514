// if97probe: evaluates the compiled water-property and utility functions one call at a
// time, so that tests can check them from outside.
//
//   if97probe FUNCTION ARG...   one call
//   if97probe -                 one call per line of standard input
//   if97probe --list            the functions with their argument lists
//
// Each answer is one line "name = value" per result (%.17g for a Real, %d for an
// Integer; a record's fields in stored order, a scalar as "value"), then an empty line.
// A model error prints the model's error report and the answer "error". After every
// call the function-call trace and the work-memory and string marks must be back
// where they were. Exit code: 0 all calls succeeded, 1 a call failed, 2 usage error,
// 3 a call did not restore the trace or a mark.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "model/functions/if97_basic.h"
#include "model/functions/records.h"
#include "model/functions/utility_functions.h"
#include "runtime/real_arrays.h"
#include "runtime/string_arrays.h"
#include "runtime/work_memory.h"
#include "common/model_error.h"

namespace {

namespace Basic = Modelica::Media::Water::IF97_Utilities::BaseIF97::Basic;
namespace Splice = Buildings::Utilities::Math::Functions;
namespace Fluid = Modelica::Fluid::Utilities;

// Exit codes.
constexpr int probeOk = 0;             // every call succeeded
constexpr int probeCallFailed = 1;     // a call ended in a model error or had bad arguments
constexpr int probeUsage = 2;          // no function named on the command line
constexpr int probeNotRestored = 3;    // a call left the trace or a mark changed

// One argument, converted according to its kind. A vector is also wrapped as an
// array of the run time (its dims in the work memory).
struct ProbeArgument {
  double real = 0.0;
  int integer = 0;
  std::string text;
  std::vector<double> reals;
  std::vector<std::string> texts;
  std::vector<const char*> textPointers;
  RealArray realArray{};
  StringArray stringArray{};
};

// Argument kinds: 'R' Real, 'I' Integer, 'S' String, 'V' Real vector, 'W' String
// vector (vectors as comma-separated lists, optionally in braces; "{}" is empty).
struct ProbeFunction {
  const char* name;
  const char* kinds;
  const char* arguments;  // the argument list shown by --list
  void (*call)(const ProbeArgument* a);
};

// ---------------------------------------------------------------------------
// Printing results.

struct FieldRow {
  const char* name;
  std::size_t offset;
  bool integer;  // an Integer or Boolean in the first half of its slot
};

#define REAL_FIELD(record, field) {#field, offsetof(record, field), false}
#define INTEGER_FIELD(record, field) {#field, offsetof(record, field), true}

constexpr FieldRow gibbsFields[] = {
    REAL_FIELD(GibbsDerivativeRecord, R),       REAL_FIELD(GibbsDerivativeRecord, T),
    REAL_FIELD(GibbsDerivativeRecord, g),       REAL_FIELD(GibbsDerivativeRecord, gpi),
    REAL_FIELD(GibbsDerivativeRecord, gpipi),   REAL_FIELD(GibbsDerivativeRecord, gtau),
    REAL_FIELD(GibbsDerivativeRecord, gtaupi),  REAL_FIELD(GibbsDerivativeRecord, gtautau),
    REAL_FIELD(GibbsDerivativeRecord, p),       REAL_FIELD(GibbsDerivativeRecord, pi),
    REAL_FIELD(GibbsDerivativeRecord, tau),
};

constexpr FieldRow helmholtzFields[] = {
    REAL_FIELD(HelmholtzDerivativeRecord, R),
    REAL_FIELD(HelmholtzDerivativeRecord, T),
    REAL_FIELD(HelmholtzDerivativeRecord, d),
    REAL_FIELD(HelmholtzDerivativeRecord, delta),
    REAL_FIELD(HelmholtzDerivativeRecord, f),
    REAL_FIELD(HelmholtzDerivativeRecord, fdelta),
    REAL_FIELD(HelmholtzDerivativeRecord, fdeltadelta),
    REAL_FIELD(HelmholtzDerivativeRecord, fdeltatau),
    REAL_FIELD(HelmholtzDerivativeRecord, ftau),
    REAL_FIELD(HelmholtzDerivativeRecord, ftautau),
    REAL_FIELD(HelmholtzDerivativeRecord, tau),
};

template <std::size_t N>
void printRecord(const FieldRow (&fields)[N], const void* record) {
  const unsigned char* bytes = static_cast<const unsigned char*>(record);
  for (const FieldRow& field : fields) {
    if (field.integer) {
      int32_t value;
      std::memcpy(&value, bytes + field.offset, sizeof value);
      std::printf("%s = %d\n", field.name, static_cast<int>(value));
    } else {
      double value;
      std::memcpy(&value, bytes + field.offset, sizeof value);
      std::printf("%s = %.17g\n", field.name, value);
    }
  }
}

void printValue(double value) { std::printf("value = %.17g\n", value); }

// ---------------------------------------------------------------------------
// The functions.

void callG1(const ProbeArgument* a) {
  GibbsDerivativeRecord g;
  printRecord(gibbsFields, Basic::g1(&g, a[0].real, a[1].real));
}
void callG2(const ProbeArgument* a) {
  GibbsDerivativeRecord g;
  printRecord(gibbsFields, Basic::g2(&g, a[0].real, a[1].real));
}
void callG5(const ProbeArgument* a) {
  GibbsDerivativeRecord g;
  printRecord(gibbsFields, Basic::g5(&g, a[0].real, a[1].real));
}
void callF3(const ProbeArgument* a) {
  HelmholtzDerivativeRecord f;
  printRecord(helmholtzFields, Basic::f3(&f, a[0].real, a[1].real));
}
void callPsat(const ProbeArgument* a) { printValue(Basic::psat(a[0].real)); }
void callDptofT(const ProbeArgument* a) { printValue(Basic::dptofT(a[0].real)); }
void callTsat(const ProbeArgument* a) { printValue(Basic::tsat(a[0].real)); }
void callTph1(const ProbeArgument* a) { printValue(Basic::tph1(a[0].real, a[1].real)); }
void callTph2(const ProbeArgument* a) { printValue(Basic::tph2(a[0].real, a[1].real)); }
void callT3a(const ProbeArgument* a) { printValue(Basic::T3a_ph(a[0].real, a[1].real)); }
void callT3b(const ProbeArgument* a) { printValue(Basic::T3b_ph(a[0].real, a[1].real)); }
void callV3a(const ProbeArgument* a) { printValue(Basic::v3a_ph(a[0].real, a[1].real)); }
void callV3b(const ProbeArgument* a) { printValue(Basic::v3b_ph(a[0].real, a[1].real)); }
void callH3ab(const ProbeArgument* a) { printValue(Basic::h3ab_p(a[0].real)); }
void callSplice(const ProbeArgument* a) {
  printValue(Splice::spliceFunction(a[0].real, a[1].real, a[2].real, a[3].real));
}
void callCheckBoundary(const ProbeArgument* a) {
  Fluid::checkBoundary(a[0].text.c_str(), a[1].stringArray, a[2].integer, a[3].integer,
                       a[4].realArray, a[5].text.c_str());
}

constexpr ProbeFunction probeFunctions[] = {
    {"g1", "RR", "p, T", callG1},
    {"g2", "RR", "p, T", callG2},
    {"g5", "RR", "p, T", callG5},
    {"f3", "RR", "d, T", callF3},
    {"psat", "R", "T", callPsat},
    {"dptofT", "R", "T", callDptofT},
    {"tsat", "R", "p", callTsat},
    {"tph1", "RR", "p, h", callTph1},
    {"tph2", "RR", "p, h", callTph2},
    {"T3a_ph", "RR", "p, h", callT3a},
    {"T3b_ph", "RR", "p, h", callT3b},
    {"v3a_ph", "RR", "p, h", callV3a},
    {"v3b_ph", "RR", "p, h", callV3b},
    {"h3ab_p", "R", "p", callH3ab},
    {"spliceFunction", "RRRR", "pos, neg, x, deltax", callSplice},
    {"checkBoundary", "SWIIVS",
     "mediumName, substanceNames, singleState, define_p, X_boundary, modelName",
     callCheckBoundary},
};

// ---------------------------------------------------------------------------
// Reading arguments.

bool parseReal(const std::string& word, double* value) {
  if (word.empty()) return false;
  char* end = nullptr;
  errno = 0;
  *value = std::strtod(word.c_str(), &end);
  return end != nullptr && *end == '\0';
}

bool parseInteger(const std::string& word, int* value) {
  if (word.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long parsed = std::strtol(word.c_str(), &end, 10);
  if (end == nullptr || *end != '\0' || errno != 0 || parsed < -2147483647L - 1 ||
      parsed > 2147483647L) {
    return false;
  }
  *value = static_cast<int>(parsed);
  return true;
}

// The comma-separated items of a list, braces removed; "" and "{}" have none.
std::vector<std::string> listItems(std::string word) {
  if (word.size() >= 2 && word.front() == '{' && word.back() == '}') {
    word = word.substr(1, word.size() - 2);
  }
  std::vector<std::string> items;
  if (word.empty()) return items;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = word.find(',', start);
    items.push_back(word.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return items;
}

// Converts word to an argument of the kind; false when it is not one.
bool convertArgument(char kind, const std::string& word, ProbeArgument* argument) {
  switch (kind) {
    case 'R':
      return parseReal(word, &argument->real);
    case 'I':
      return parseInteger(word, &argument->integer);
    case 'S':
      argument->text = word;
      return true;
    case 'V':
      for (const std::string& item : listItems(word)) {
        double value;
        if (!parseReal(item, &value)) return false;
        argument->reals.push_back(value);
      }
      argument->realArray = RealArrayWrap(argument->reals.data(), 1, argument->reals.size());
      return true;
    case 'W':
      argument->texts = listItems(word);
      for (const std::string& text : argument->texts) {
        argument->textPointers.push_back(text.c_str());
      }
      argument->stringArray =
          StringArrayWrap(argument->textPointers.data(), 1, argument->textPointers.size());
      return true;
    default:
      return false;
  }
}

const ProbeFunction* findFunction(const std::string& name) {
  for (const ProbeFunction& function : probeFunctions) {
    if (name == function.name) return &function;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// One call.

// What a call must leave as it found it.
struct CallMarks {
  FunctionFrame* trace;
  WorkMemoryMark work;
  char* stringMark;
};

CallMarks currentMarks() { return CallMarks{FunctionCallTrace, currentMark, GetStringMark()}; }

bool samePlace(const WorkMemoryPlace& a, const WorkMemoryPlace& b) {
  return a.Realbuffer == b.Realbuffer && a.Integerbuffer == b.Integerbuffer &&
         a.Sizebuffer == b.Sizebuffer && a.Stringbuffer == b.Stringbuffer;
}

// The name of the first thing not restored, or null.
const char* unrestored(const CallMarks& before, const CallMarks& after) {
  if (before.trace != after.trace) return "FunctionCallTrace";
  if (!samePlace(before.work.place, after.work.place)) return "the work-memory place";
  if (!samePlace(before.work.lastMark, after.work.lastMark)) return "the work-memory last mark";
  if (before.stringMark != after.stringMark) return "the string mark";
  return nullptr;
}

// Answers one call given as words (function name first). Returns probeOk or
// probeCallFailed; exits with probeNotRestored when the call left a mark changed.
int answerCall(const std::vector<std::string>& words) {
  const ProbeFunction* function = words.empty() ? nullptr : findFunction(words[0]);
  if (function == nullptr) {
    std::fprintf(stderr, "if97probe: unknown function \"%s\"\n",
                 words.empty() ? "" : words[0].c_str());
    std::printf("error\n\n");
    return probeCallFailed;
  }
  const std::size_t count = std::strlen(function->kinds);
  if (words.size() - 1 != count) {
    std::fprintf(stderr, "if97probe: %s takes %zu arguments (%s), got %zu\n", function->name,
                 count, function->arguments, words.size() - 1);
    std::printf("error\n\n");
    return probeCallFailed;
  }
  // The arguments' arrays are the probe's temporaries, released after the call.
  const WorkMemoryMark entry = MarkWorkMemory();
  std::vector<ProbeArgument> arguments(count + 1);
  for (std::size_t i = 0; i < count; ++i) {
    if (!convertArgument(function->kinds[i], words[i + 1], &arguments[i])) {
      std::fprintf(stderr, "if97probe: argument %zu of %s is not valid: \"%s\"\n", i + 1,
                   function->name, words[i + 1].c_str());
      std::printf("error\n\n");
      RestoreWorkMemory(entry);
      return probeCallFailed;
    }
  }
  const CallMarks before = currentMarks();
  const int code = runAtRecoveryPoint([&] { function->call(arguments.data()); });
  if (code != 0) std::printf("error\n");
  std::printf("\n");
  std::fflush(stdout);
  if (const char* what = unrestored(before, currentMarks())) {
    std::fprintf(stderr, "if97probe: %s not restored after %s\n", what, function->name);
    std::exit(probeNotRestored);
  }
  RestoreWorkMemory(entry);
  return code == 0 ? probeOk : probeCallFailed;
}

std::vector<std::string> splitWords(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: if97probe FUNCTION ARG... | if97probe - | if97probe --list\n");
    return probeUsage;
  }
  const std::string first = argv[1];
  if (first == "--list") {
    for (const ProbeFunction& function : probeFunctions) {
      std::printf("%s(%s)\n", function.name, function.arguments);
    }
    return probeOk;
  }
  int status = probeOk;
  if (first == "-") {
    std::string line;
    while (std::getline(std::cin, line)) {
      const std::vector<std::string> words = splitWords(line);
      if (words.empty()) continue;
      if (answerCall(words) != probeOk) status = probeCallFailed;
    }
    return status;
  }
  return answerCall(std::vector<std::string>(argv + 1, argv + argc));
}

// The signal definitions: each definition is counted against the required definitions
// and elements of its category and, in the signal-table mode, stored in the signal
// table. The work-array mode (> 0) keeps the counts only: no caller selects it.
#include "shell/signal_definitions.h"

#include <climits>
#include <cstdio>

#include "common/error_texts.h"
#include "common/messages.h"
#include "shell/signal_table.h"
#include "common/simulator_state.h"

namespace {

// Fetched anew through currentState() on each call, so the counters and the error flag belong to
// whichever simulator state is current at that moment.
SignalDefinitionState& defs() { return currentState().block.signals; }

// Indexed by category code minus one, so a derivative (code 6) is reported as D and an alias (code
// 7) as A.
constexpr char categoryLetters[] = "XUYZWDA";

// Reports a definition error: the ints, then "letter\0name\0" (each cut to 80 characters);
// withLetter false passes the name only (code 1048).
void signalError(int code, const int* ints, int categoryCode, const char* name, bool withLetter) {
  // At most 83 bytes are used: the letter and its terminator, then up to 80 characters of the name
  // and theirs. A null name becomes an empty text.
  char strings[2 * 81 + 2];
  int used = 0;
  if (withLetter) {
    strings[0] = categoryLetters[categoryCode - 1];
    strings[1] = '\0';
    used = 2;
  }
  std::snprintf(strings + used, 81, "%.80s", name ? name : "");
  const int level = 1;
  reportBlockError(&code, "", &level, ints, nullptr, nullptr, strings, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr, 0);
}

// Steps 1 to 4 of a definition; returns the element count, or -1 when it is rejected.
int countDefinition(int c, const char* name, int ndim, const int* extents) {
  SignalDefinitionState& d = defs();
  // The error flag is sticky: after the first rejected definition the later ones return -1 without
  // counting or reporting, so one mistake gives one message. Only startSignalDefinitions clears
  // it.
  if (d.errorFlag) return -1;
  if (ndim < 0 || ndim > 6) {
    signalError(1045, &ndim, c, name, true);
    d.errorFlag = 1;
    return -1;
  }
  // Starting at 1 makes a scalar (ndim 0) count as one element. The loop then does not run, which
  // is why scalar callers may pass null extents.
  long n = 1;
  for (int i = 0; i < ndim; ++i) {
    if (extents[i] < 1) {
      const int ints[2] = {i + 1, extents[i]};
      signalError(1046, ints, c, name, true);
      d.errorFlag = 1;
      return -1;
    }
    n *= extents[i];
    // Capped after each factor, so that with a 64-bit long the next product cannot overflow and
    // the casts to int below keep the value. Extents 70000 by 70000 give 4900000000, cut to
    // 1073741823.
    if (n > 0x3fffffffL) n = 0x3fffffffL;
  }
  const int k = c - 1;
  // Both limits are tested before either counter moves, so a rejected definition leaves the counts
  // as they were. With 2 required and 2 defined, a third one gives 3 > 2 and is refused.
  if (d.defined[k] + 1 > d.required[k]) {
    signalError(1047, &d.required[k], c, name, true);
    d.errorFlag = 1;
    return -1;
  }
  if (d.elements[k] + n > d.requiredElements[k]) {
    signalError(1048, &d.elements[k], c, name, false);
    d.errorFlag = 1;
    return -1;
  }
  d.defined[k] += 1;
  d.elements[k] += static_cast<int>(n);
  return static_cast<int>(n);
}

// A signal of category c (1..6) with ndim extents (entries 2 to 7, 12 to 17).
void defineSignal(int c, const char* name, const char* description, int ndim, const int* extents) {
  const int n = countDefinition(c, name, ndim, extents);
  // The count is taken in every mode; only an accepted definition in the signal-table mode goes on
  // to the table. If the table then refuses it, the count stays but the error flag stops
  // everything after it.
  if (n < 0 || defs().mode != definitionSignalTable) return;
  int ierr = 0;
  if (ndim == 0) {
    aadcs_s__(name, description, c, &ierr);
  } else {
    defineSignalArray(name, description, c, ndim, extents, n, &ierr);
  }
  if (ierr) defs().errorFlag = 1;
}

}  // namespace

void startSignalDefinitions(const int* required, const int* requiredElements, int* mode,
                            int* IERR) {
  SignalDefinitionState& d = defs();
  // Clears the counts and the error flag of an earlier run, so this has to come before the first
  // definition and before the mode is stored.
  d = SignalDefinitionState{};
  *IERR = 0;
  d.mode = *mode;
  // The totals are kept within the int range (counts come from the model).
  auto clamp = [](long long v) { return static_cast<int>(v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : v); };
  // Both totals start at 1, on top of the seven categories. Requirements of 2, 1, 1, 0, 0, 2, 0
  // give totalDefinitions 7 and runningRequired 2, 3, 4, 4, 4, 6; the alias entry has no running
  // sum.
  long long definitions = 1, elements = 1, running = 0;
  for (int k = 0; k < 7; ++k) {
    d.required[k] = required[k];
    d.requiredElements[k] = requiredElements[k];
    definitions += required[k];
    elements += requiredElements[k];
    if (k < 6) {
      running += required[k];
      d.runningRequired[k] = clamp(running);
    }
  }
  d.totalDefinitions = clamp(definitions);
  d.totalElements = clamp(elements);
  if (d.mode == definitionSignalTable) {
    // The table takes its parameter and string capacities from what stringParameterCount stored
    // earlier, not from requiredElements, so that call must come first.
    if (createSignalTable(requiredElements) != 0) {
      *IERR = 1;
      d.errorFlag = 1;
    }
  }
}

void releaseSignalDefinitions() {
  if (defs().mode == definitionSignalTable) releaseSignalTable();
}

void defineState(const char* name, const char* description) {
  defineSignal(categoryCodeX, name, description, 0, nullptr);
}
void defineStateDerivative(const char* name, const char* description) {
  defineSignal(categoryCodeXD, name, description, 0, nullptr);
}
void defineInput(const char* name, const char* description) {
  defineSignal(categoryCodeU, name, description, 0, nullptr);
}
void defineOutput(const char* name, const char* description) {
  defineSignal(categoryCodeY, name, description, 0, nullptr);
}
void defineIndicator(const char* name, const char* description) {
  defineSignal(categoryCodeZ, name, description, 0, nullptr);
}
void defineAuxiliary(const char* name, const char* description) {
  defineSignal(categoryCodeW, name, description, 0, nullptr);
}

void defineAlias(const char* name, const char* description, int kind, int index, int sign) {
  if (countDefinition(categoryCodeAlias, name, 0, nullptr) < 0) return;
  if (defs().mode != definitionSignalTable) return;
  int ierr = 0;
  // A kind or index out of range brings only a warning: the alias is stored unresolved and ierr
  // stays 0. The flag is set only when there is no table or no free record.
  aadcs_sa__(name, description, kind, index, sign, &ierr);
  if (ierr) defs().errorFlag = 1;
}

void defineNamedAlias(const char* name, const char* description, const char* referenceName,
                      int sign) {
  if (countDefinition(categoryCodeAlias, name, 0, nullptr) < 0) return;
  if (defs().mode != definitionSignalTable) return;
  int ierr = 0;
  // The reference is looked up now, among the records stored so far, so the signal it names must
  // be defined before this alias and must not be an alias itself.
  defineAliasByName(name, description, referenceName, sign, &ierr);
  if (ierr) defs().errorFlag = 1;
}

// Adds no definition to the counts; it marks what the last call stored. After an error the last
// record may not be the one the model means, hence the early return.
void blo3co(double value) {
  if (defs().errorFlag || defs().mode != definitionSignalTable) return;
  int ierr = 0;
  markSignalConstant(value, &ierr);
  if (ierr) defs().errorFlag = 1;
}

void setSignalAttributes(int flags) {
  if (defs().errorFlag || defs().mode != definitionSignalTable) return;
  setLastSignalFlags(flags);
}

void defineStateArray(const char* name, const char* description, int ndim, const int* extents) {
  defineSignal(categoryCodeX, name, description, ndim, extents);
}
void defineStateDerivativeArray(const char* name, const char* description, int ndim,
                                const int* extents) {
  defineSignal(categoryCodeXD, name, description, ndim, extents);
}
void defineInputArray(const char* name, const char* description, int ndim, const int* extents) {
  defineSignal(categoryCodeU, name, description, ndim, extents);
}
void defineOutputArray(const char* name, const char* description, int ndim, const int* extents) {
  defineSignal(categoryCodeY, name, description, ndim, extents);
}
void defineIndicatorArray(const char* name, const char* description, int ndim,
                          const int* extents) {
  defineSignal(categoryCodeZ, name, description, ndim, extents);
}
void defineAuxiliaryArray(const char* name, const char* description, int ndim,
                          const int* extents) {
  defineSignal(categoryCodeW, name, description, ndim, extents);
}

void defineDimensionedAlias(const char* name, const char* description, int ndim,
                            const int* extents, int kind, int index, int sign) {
  const int n = countDefinition(categoryCodeAlias, name, ndim, extents);
  if (n < 0 || defs().mode != definitionSignalTable) return;
  int ierr = 0;
  defineAliasArray(name, description, kind, ndim, extents, n, index, sign, &ierr);
  if (ierr) defs().errorFlag = 1;
}

void checkSignalDefinitions(int* IERR) {
  const SignalDefinitionState& d = defs();
  *IERR = d.errorFlag;
  if (*IERR) return;
  // Derivatives and aliases are left out, so fewer of them than required is accepted here.
  for (int c = categoryCodeX; c <= categoryCodeW; ++c) {
    const int k = c - 1;
    const char letter[2] = {categoryLetters[k], '\0'};
    const int level = 1;
    // Surplus definitions were already rejected when made, so with non-negative requirements a
    // difference means that some are missing. The first incomplete category is reported and ends
    // the check.
    if (d.defined[k] != d.required[k]) {
      const int code = 1051, ints[2] = {d.defined[k], d.required[k]};
      reportBlockError(&code, "", &level, ints, nullptr, nullptr, letter, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, 0);
      *IERR = 1;
      return;
    }
    if (d.elements[k] != d.requiredElements[k]) {
      const int code = 1052, ints[2] = {d.elements[k], d.requiredElements[k]};
      reportBlockError(&code, "", &level, ints, nullptr, nullptr, letter, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, 0);
      *IERR = 1;
      return;
    }
  }
}

void listSignalDefinitions(int* status) { *status = 0; }

void listStateSignals(int* status) {
  *status = 0;
  // The signal-table mode is -1, so this prints nothing there.
  if (defs().mode > 0 && defs().required[0] == 0) printMessageLine("... No signal X defined");
}

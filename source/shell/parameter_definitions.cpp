// The parameter definitions: counting against SIG(6) and DIM(6..8), storage in the
// signal table, the parameter vectors DP, IP and LP, the completeness check.
// The work-array mode (1) keeps only the counts and bounds checks: no caller selects it.
#include "shell/parameter_definitions.h"

#include <cstdio>
#include <cstring>

#include "common/error_texts.h"
#include "common/messages.h"
#include "shell/signal_definitions.h"
#include "shell/signal_table.h"
#include "common/simulator_state.h"
#include "common/work_storage.h"

namespace {

// Counts a block's parameters against the announced numbers and holds their values in up to three
// work-storage vectors. startParameterDefinitions must come first: it resets the state shared by
// these functions, notes the required counts and obtains the vectors. DOUBLE, INTEGER and LOGICAL
// definitions then pass through defineParameter, and checkParameterDefinitions compares the totals
// and fills the converted copies. The first refused definition sets errorFlag, after which later
// definitions return at once and the check reports failure. refreshDoubleParameters repeats the
// conversion into DP when integer or logical values have changed; uniqueShortName uses none of
// this state.
ParameterDefinitionState& defs() { return currentState().block.parameters; }

// Index 0 DOUBLE, 1 INTEGER, 2 LOGICAL of a parameter type; -1 for another type.
int typeSlot(int type) {
  switch (type) {
    case parameterDouble: return 0;
    case parameterInteger: return 1;
    case parameterLogical: return 2;
    default: return -1;
  }
}

const char* typeName(int type) {
  switch (type) {
    case parameterDouble: return "DOUBLE";
    case parameterInteger: return "INTEGER";
    default: return "LOGICAL";
  }
}

// Packs "type\0name\0" (each cut to 80 characters) for the numbered texts.
struct TypeAndName {
  char text[2 * 81];
  TypeAndName(const char* type, const char* name) {
    // n is at most 80 because the precision cuts the text, so the second string starts at 81 at
    // the latest and fits with its zero. "DOUBLE" gives n = 6 and puts the name at offset 7.
    const int n = std::snprintf(text, 81, "%.80s", type);
    std::snprintf(text + n + 1, 81, "%.80s", name ? name : "");
  }
};

void parameterError(int code, const int* ints, int type, const char* name) {
  const int level = 1;
  TypeAndName strings(typeName(type), name);
  reportBlockError(&code, "", &level, ints, nullptr, nullptr, strings.text, nullptr, nullptr,
                   nullptr, nullptr, nullptr, nullptr, 0);
}

// Null when no vector was obtained, which is the case for a length of zero; callers must test for
// it.
int* intVector() { return defs().allocated[1] ? workInts(storageInt2, defs().ipIndex) : nullptr; }
int* logicalVector() { return defs().allocated[2] ? workInts(storageInt4, defs().lpIndex) : nullptr; }

// One definition of type t with ndim extents (entries 4 to 9).
void defineParameter(const char* name, const char* description, int type, int ndim,
                     const int* extents) {
  ParameterDefinitionState& d = defs();
  // One failure stops all further definitions, so only the first one is reported and the counts
  // stay as they were before it.
  if (d.errorFlag) return;
  if (ndim < 0 || ndim > 6) {
    parameterError(1038, &ndim, type, name);
    d.errorFlag = 1;
    return;
  }
  // The element count is the product of the extents: {2, 3} gives 6, and a scalar, with no
  // extents, keeps 1.
  long n = 1;
  for (int i = 0; i < ndim; ++i) {
    if (extents[i] < 1) {
      const int ints[2] = {i + 1, extents[i]};
      parameterError(1039, ints, type, name);
      d.errorFlag = 1;
      return;
    }
    n *= extents[i];
    // Capping after every factor keeps the product from growing without bound and lets n be cast
    // to int below; a capped count is still compared with the required one.
    if (n > 0x3fffffffL) n = 0x3fffffffL;
  }
  const int slot = typeSlot(type);
  if (d.definedParameters + 1 > d.requiredParameters) {
    parameterError(1040, &d.requiredParameters, type, name);
    d.errorFlag = 1;
    return;
  }
  // Tested before any count changes, so a refused definition leaves the totals untouched. With 4
  // of 6 elements defined, an array of 3 is refused because 4 + 3 > 6.
  if (d.definedElements[slot] + n > d.requiredElements[slot]) {
    const int ints[3] = {static_cast<int>(n), d.definedElements[slot], d.requiredElements[slot]};
    parameterError(1041, ints, type, name);
    d.errorFlag = 1;
    return;
  }
  if (ndim > d.largestNdim) d.largestNdim = ndim;
  ++d.definedParameters;
  d.definedElements[slot] += static_cast<int>(n);
  d.lastType = type;
  if (d.mode != definitionSignalTable) return;
  int ierr = 0;
  if (ndim == 0) {
    defineParameterScalar(name, description, type, &ierr);
  } else {
    aadcp_s__(name, description, type, ndim, extents, static_cast<int>(n), &ierr);
  }
  // A failure in the signal table is made to last like the count errors, although the counts above
  // already include this parameter.
  if (ierr) d.errorFlag = 1;
}

}  // namespace

void startParameterDefinitions(const char* blockName, int* blockNumber, int* sig6,
                               const int* dims, int* mode, int* IERR) {
  ParameterDefinitionState& d = defs();
  // The reset also forgets which vectors were obtained, so those of an earlier start must be given
  // back by releaseParameterDefinitions before this point.
  d = ParameterDefinitionState{};
  *IERR = 0;
  std::snprintf(d.blockName, sizeof d.blockName, "%-8.8s", blockName ? blockName : "");
  d.blockNumber = *blockNumber;
  d.requiredParameters = *sig6;
  // dims is DIM(1..): DIM(k) at dims[k - 1].
  d.requiredElements[0] = dims[5];
  d.requiredElements[1] = dims[6];
  d.requiredElements[2] = dims[7];
  d.dimCopy[0] = dims[5];
  d.dimCopy[1] = dims[6];
  d.dimCopy[2] = dims[7];
  d.mode = *mode;
  d.dpIndex = d.ipIndex = d.lpIndex = noParameterStorage;
  WorkStorageSlice& slots = currentState().workStorage;
  slots.dp = slots.ip = slots.lp = noParameterStorage;
  // IERR stays 0 here; the failure is passed on through errorFlag, which checkParameterDefinitions
  // returns.
  if (*sig6 < 0) {
    d.errorFlag = 1;
    return;
  }
  // In this mode dims must reach at least DIM(14).
  if (d.mode == definitionSignalTable) stringParameterCount(dims[5], dims[6], dims[7], dims[13]);

  // Each vector also has room for converted copies of the types after it: DP holds doubles,
  // integers, logicals; IP integers, logicals; LP logicals alone. DIM(6..8) = 3, 2, 1 gives
  // lengths 6, 3 and 1.
  const int lengths[3] = {dims[5] + dims[6] + dims[7], dims[6] + dims[7], dims[7]};
  const int types[3] = {storageDouble, storageInt2, storageInt4};
  int* indices[3] = {&d.dpIndex, &d.ipIndex, &d.lpIndex};
  for (int v = 0; v < 3; ++v) {
    if (lengths[v] <= 0) continue;
    int index = 0, length = lengths[v], count = 1, type = types[v], error = 0;
    allocWorkStorage(&index, &length, &count, &type, &error);
    if (error) {
      d.errorFlag = 1;
      *IERR = error;
      break;
    }
    *indices[v] = index;
    // Set only after success, so that a release after a failure part of the way frees just the
    // vectors obtained.
    d.allocated[v] = 1;
  }
  slots.dp = d.dpIndex;
  slots.ip = d.ipIndex;
  slots.lp = d.lpIndex;
  // The multi-simulation reads parameter outputs through this position and takes only a value
  // above 0 as present, hence the 0 written on release.
  currentState().block.parameterPosition = d.dpIndex;
}

void releaseParameterDefinitions() {
  ParameterDefinitionState& d = defs();
  int* indices[3] = {&d.dpIndex, &d.ipIndex, &d.lpIndex};
  const int types[3] = {storageDouble, storageInt2, storageInt4};
  for (int v = 0; v < 3; ++v) {
    // Clearing the flag below makes a second release free nothing.
    if (d.allocated[v]) {
      int count = 1, type = types[v], unused = 0;
      freeWorkStorage(indices[v], &unused, &count, &type);
    }
    d.allocated[v] = 0;
    *indices[v] = noParameterStorage;
  }
  WorkStorageSlice& slots = currentState().workStorage;
  slots.dp = slots.ip = slots.lp = noParameterStorage;
  currentState().block.parameterPosition = 0;
}

void BLO3MD(double*, double*, int*, int*) {
  ParameterDefinitionState& d = defs();
  if (d.mode != 1 || d.errorFlag) return;
  // The most recent definition must be a DOUBLE one; the arguments themselves are not used.
  if (d.definedParameters < 1 || d.lastType != parameterDouble) {
    const int ints[3] = {d.definedParameters, d.requiredParameters, d.lastType};
    const int code = 1036, level = 1;
    reportBlockError(&code, "", &level, ints, nullptr, nullptr, "", nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr, 0);
    d.errorFlag = 1;
  }
}

void BLO3MI(int*, int*, int*, int*) {
  ParameterDefinitionState& d = defs();
  if (d.mode != 1 || d.errorFlag) return;
  // Same test as in BLO3MD, for INTEGER and with its own message number.
  if (d.definedParameters < 1 || d.lastType != parameterInteger) {
    const int ints[3] = {d.definedParameters, d.requiredParameters, d.lastType};
    const int code = 1037, level = 1;
    reportBlockError(&code, "", &level, ints, nullptr, nullptr, "", nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr, 0);
    d.errorFlag = 1;
  }
}

void defineDoubleParameter(const char* name, const char* description) {
  defineParameter(name, description, parameterDouble, 0, nullptr);
}

void defineIntegerParameter(const char* name, const char* description) {
  defineParameter(name, description, parameterInteger, 0, nullptr);
}

void defineLogicalParameter(const char* name, const char* description) {
  defineParameter(name, description, parameterLogical, 0, nullptr);
}

void defineDoubleParameterArray(const char* name, const char* description, int ndim,
                                const int* extents) {
  defineParameter(name, description, parameterDouble, ndim, extents);
}

void defineIntegerParameterArray(const char* name, const char* description, int ndim,
                                 const int* extents) {
  defineParameter(name, description, parameterInteger, ndim, extents);
}

void defineLogicalParameterArray(const char* name, const char* description, int ndim,
                                 const int* extents) {
  defineParameter(name, description, parameterLogical, ndim, extents);
}

void setParameterAttributes(int flags) {
  // The flags go to the parameter defined last, so the call must directly follow its definition.
  // After an error it does nothing, since the last table entry may belong to an earlier parameter.
  if (defs().errorFlag || defs().mode != definitionSignalTable) return;
  setLastParameterFlags(flags);
}

void checkParameterDefinitions(int* IERR) {
  ParameterDefinitionState& d = defs();
  *IERR = d.errorFlag;
  if (*IERR) return;
  // defineParameter already refuses a surplus, so a difference here means too few definitions.
  if (d.definedParameters != d.requiredParameters) {
    const int ints[2] = {d.definedParameters, d.requiredParameters};
    const int code = 1042, level = 1;
    reportBlockError(&code, "", &level, ints, nullptr, nullptr, "", nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr, 0);
    *IERR = 1;
    return;
  }
  // The order decides which type is reported when several differ, as the check stops at the first.
  const int order[3] = {1, 0, 2};   // INTEGER, DOUBLE, LOGICAL
  for (int slot : order) {
    if (d.definedElements[slot] != d.requiredElements[slot]) {
      const int ints[2] = {d.definedElements[slot], d.requiredElements[slot]};
      const int code = 1043, level = 1;
      reportBlockError(&code, "", &level, ints, nullptr, nullptr, "", nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, 0);
      *IERR = 1;
      return;
    }
  }
  int* ip = intVector();
  const int* lp = logicalVector();
  if (ip && lp) {
    // Must run before the copy into DP, which takes the logicals from this tail of IP. With
    // DIM(6..8) = 3, 2, 1, lp[0] = 5 becomes ip[2] = 1 and then dp[5] = 1.0.
    for (int i = 0; i < d.dimCopy[2]; ++i) ip[d.dimCopy[1] + i] = lp[i] != 0 ? 1 : 0;
  }
  double* dp = parameterValues();
  if (dp && ip) {
    for (int i = 0; i < d.dimCopy[1] + d.dimCopy[2]; ++i) dp[d.dimCopy[0] + i] = ip[i];
  }
}

void refreshDoubleParameters() {
  const ParameterDefinitionState& d = defs();
  double* dp = parameterValues();
  if (!dp) return;
  const int* ip = intVector();
  const int* lp = logicalVector();
  for (int i = 0; ip && i < d.dimCopy[1]; ++i) dp[d.dimCopy[0] + i] = ip[i];
  // Reads LP itself and not the tail of IP, which is filled only by checkParameterDefinitions and
  // may be out of date.
  for (int i = 0; lp && i < d.dimCopy[2]; ++i)
    dp[d.dimCopy[0] + d.dimCopy[1] + i] = lp[i] != 0 ? 1.0 : 0.0;
}

void listParameterDefinitions(int* status) {
  *status = 0;
  const ParameterDefinitionState& d = defs();
  if (d.mode != 1 || d.errorFlag) return;
  if (d.requiredParameters == 0) printMessageLine("... No model parameters defined");
}

void defineStringParameter(const char* name, const char* value) {
  // String parameters bypass defineParameter and so do not count towards SIG(6) or DIM(6..8).
  if (defs().errorFlag) return;
  int ierr = 0;
  defineStringParameterRecord(name, value, &ierr);
}

// Builds a blank-padded name of shortWidth characters, without a terminating zero, that equals no
// entry of list. rc is 0 when it equals name, 1 when it differs and 2 when none could be made.
void uniqueShortName(const char* name, int count, const char* list, char* shortName, int* rc,
                     int listWidth, int shortWidth) {
  *rc = 0;
  if (shortWidth <= 0 || !name) {
    *rc = 2;
    return;
  }
  // The letters: characters up to the first blank, "_" left out, upper-cased.
  int letters = 0;
  for (const char* p = name; *p && *p != ' ' && letters < shortWidth; ++p) {
    if (*p == '_') continue;
    shortName[letters++] = (*p >= 'a' && *p <= 'z') ? static_cast<char>(*p - 'a' + 'A') : *p;
  }
  for (int i = letters; i < shortWidth; ++i) shortName[i] = ' ';
  // A name that is empty, starts with a blank or has only "_" before its first blank leaves
  // nothing to build on.
  if (letters == 0) {
    *rc = 2;
    return;
  }
  auto inList = [&]() {
    for (int e = 0; e < count; ++e) {
      const char* entry = list + static_cast<long>(e) * listWidth;
      bool equal = true;
      // Comparing over the larger width, with blanks beyond the shorter one, makes "VMAX" in a
      // list of width 4 equal to "VMAX" padded to 8.
      const int width = listWidth > shortWidth ? listWidth : shortWidth;
      for (int i = 0; i < width && equal; ++i) {
        const char a = i < shortWidth ? shortName[i] : ' ';
        const char b = i < listWidth ? entry[i] : ' ';
        equal = a == b;
      }
      if (equal) return true;
    }
    return false;
  };
  char base[256];
  const int kept = shortWidth < 256 ? shortWidth : 255;
  std::memcpy(base, shortName, static_cast<size_t>(kept));
  for (long n = 1; inList(); ++n) {
    std::memcpy(shortName, base, static_cast<size_t>(kept));
    int at;
    // The number follows the letters if four places are free, else it replaces the last four.
    // "v_max" already in the list becomes "VMAX1" at width 8, but "VM1" at width 6.
    if (letters + 4 <= shortWidth) {
      at = letters;
    } else if (shortWidth >= 4) {
      at = shortWidth - 4;
    } else {
      *rc = 2;
      return;
    }
    char field[32];
    std::snprintf(field, sizeof field, "%-*ld", 4, n);
    std::memcpy(shortName + at, field, 4);
    for (int i = at + 4; i < shortWidth; ++i) shortName[i] = ' ';
    // A fifth digit does not fit the field: 10000 would be cut to "1000", which was tried before.
    if (n > 9999) {
      *rc = 2;
      return;
    }
  }
  // Differs from the name?
  const int nameLength = static_cast<int>(std::strlen(name));
  int shortLength = shortWidth;
  while (shortLength > 0 && shortName[shortLength - 1] == ' ') --shortLength;
  // Lengths are compared first because shortName has no terminating zero. "v_max" turned into
  // "VMAX" gives 1, while "VMAX" kept unchanged gives 0.
  if (shortLength != nameLength || std::strncmp(shortName, name, static_cast<size_t>(nameLength)) != 0)
    *rc = 1;
}

double* parameterValues() {
  return defs().allocated[0] ? workDoubles(defs().dpIndex) : nullptr;
}

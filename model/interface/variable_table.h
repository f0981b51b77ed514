// The table through which a model describes its variables: one VariableEntry per
// variable in declaration order. blockB walks it to declare every parameter and signal
// (iopt 3) and to hand their start values and limits to the initial-value data (iopt 4).
#pragma once

#include <cstdint>

// One model variable.
struct VariableEntry {
  int32_t flags;             // bits 0-2 type (VariableType); bits 3-5: for an alias the
                             // category of its target (AliasCategory), else bits 3-4 the
                             // initial-value kind (0 keep, 1 fixed, 2 desired, 3 free) and,
                             // for outputs, inputs and auxiliaries, bit 5 constant;
                             // flags >> 6 the attribute word (the data type: 0 real,
                             // 1 Boolean, 2 Integer)
  const char* name;          // the Modelica name
  const char* description;   // the description; for a string parameter its value
  double value;              // start value; for an alias its sign (> 0: +1, else -1)
  double min;                // minimum (0 with max 0: not set)
  double max;                // maximum
  double nominal;            // nominal value (0: not set)
  int32_t index;             // 0-based position: in DP for a parameter, in the state start
                             // vector for a state, in stringParameters for a string
                             // parameter, the target's element for an alias; else 0
};

// Types of VariableEntry (flags bits 0-2).
enum VariableType {
  variableStringParameter = 0,
  variableParameter = 1,
  variableState = 2,
  variableStateDerivative = 3,
  variableOutput = 4,
  variableInput = 5,
  variableAuxiliary = 6,
  variableAlias = 7,
  variableTypes = 8,
};

// Categories of an alias target (flags bits 3-5 of an alias), as defineAlias takes them.
enum AliasCategory {
  aliasOfState = 1,
  aliasOfInput = 2,
  aliasOfOutput = 3,
  aliasOfIndicator = 4,
  aliasOfAuxiliary = 5,
  aliasOfStateDerivative = 6,
  aliasOfParameter = 7,
};

// Fields of the flags word.
constexpr int32_t variableTypeMask = 0x7;
constexpr int variableKindShift = 3;
constexpr int32_t variableKindMask = 0x3;
constexpr int32_t aliasCategoryMask = 0x7;
constexpr int32_t variableConstantBit = 0x20;
constexpr int variableAttributeShift = 6;

// Data types of the attribute word.
enum VariableDataType { dataReal = 0, dataBoolean = 1, dataInteger = 2 };

// The whole table; the entries of each type appear in the order of their positions.
struct VariableTable {
  const VariableEntry* entries;
  int count;
};

inline int variableType(const VariableEntry& v) { return v.flags & variableTypeMask; }
inline int variableKind(const VariableEntry& v) {
  return (v.flags >> variableKindShift) & variableKindMask;
}
inline int aliasCategory(const VariableEntry& v) {
  return (v.flags >> variableKindShift) & aliasCategoryMask;
}
inline int variableAttributes(const VariableEntry& v) { return v.flags >> variableAttributeShift; }

// The number of entries of each VariableType.
struct VariableCounts {
  int ofType[variableTypes];
};
VariableCounts countVariables(const VariableTable& table);

// Checks a table before it is declared: a known type, parameters, states and string
// parameters at their running positions, alias targets of a known category inside their
// category, and no alias value 0 (its sign would silently become -1). Returns 0, or 1
// after printing "Variable table: ..." naming the first faulty entry.
int checkVariableTable(const VariableTable& table);

// Limits and attributes of an entry, for the constructors below.
struct EntryOptions {
  double min = 0;
  double max = 0;
  double nominal = 1.0;   // the neutral scale
  int dataType = dataReal;
  int kind = 0;   // initial-value kind: 0 keep, 1 fixed, 2 desired, 3 free
};

// Constructors of table entries, so that a short table reads as a list of variables.
constexpr VariableEntry makeEntry(int type, const char* name, const char* description,
                                  double value, int index, const EntryOptions& o,
                                  int32_t extra = 0) {
  return VariableEntry{type | (o.kind << variableKindShift) | extra |
                           (o.dataType << variableAttributeShift),
                       name, description, value, o.min, o.max, o.nominal, index};
}
constexpr VariableEntry parameterEntry(const char* name, const char* description, double value,
                                       int index, const EntryOptions& o = {}) {
  return makeEntry(variableParameter, name, description, value, index, o);
}
constexpr VariableEntry stateEntry(const char* name, const char* description, double value,
                                   int index, const EntryOptions& o = {}) {
  return makeEntry(variableState, name, description, value, index, o);
}
constexpr VariableEntry derivativeEntry(const char* name, const char* description,
                                        const EntryOptions& o = {}) {
  return makeEntry(variableStateDerivative, name, description, 0.0, 0, o);
}
constexpr VariableEntry inputEntry(const char* name, const char* description, double value,
                                   const EntryOptions& o = {}) {
  return makeEntry(variableInput, name, description, value, 0, o);
}
constexpr VariableEntry outputEntry(const char* name, const char* description,
                                    const EntryOptions& o = {}) {
  return makeEntry(variableOutput, name, description, 0.0, 0, o);
}
constexpr VariableEntry auxiliaryEntry(const char* name, const char* description,
                                       const EntryOptions& o = {}) {
  return makeEntry(variableAuxiliary, name, description, 0.0, 0, o);
}
// An alias of the target-th (from 0) variable of its category, with sign +1 or -1.
constexpr VariableEntry aliasEntry(const char* name, const char* description, int category,
                                   int target, int sign) {
  return VariableEntry{variableAlias | (category << variableKindShift), name, description,
                       static_cast<double>(sign), 0, 0, 0, target};
}

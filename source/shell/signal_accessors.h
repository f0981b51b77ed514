// Read and write access to the signal table of a given simulator state, for an embedding
// host and for tools: the records walked by cursor, a name looked up, the n-th record of
// a type, and the value of a signal read or set by its type and index. Nothing here
// prints: a bad name, cursor, type or index is answered by the result.
#pragma once

#include "common/simulator_state.h"

// One signal as the accessors hand it out. type: the record's type byte (SignalType);
// index: its place within its vector (parameters: in DP; states to auxiliaries: from 0
// within their section of the value vector; indicators: within Z; the time: 0; a string
// parameter: its string number); flags: the model's attribute word; name: the table's
// text, valid while the table lives.
struct SignalView {
  int type;
  int index;
  int flags;
  const char* name;
};

// Records used (the time record included); 0 without a table.
int signalRecordTotal(const SimulatorState& s);

// Record i (0 <= i < records used): its name, the category index and index it stands for
// (an alias: its target's, with the alias's own sign; others sign 1), and typed := 1 when
// its type byte is nonzero. The time gives categoryIndexTime and 0, an indicator
// categoryIndexZ and its index in Z, a string parameter and an unresolved alias -1 and -1.
// 1 for a record, 0 for a bad i (nothing is stored then).
int signalRecordInfo(const SimulatorState& s, int i, const char** name, int* category,
                     int* index, int* sign, int* typed);

// From *cursor on, the next record that is not an alias; *cursor moves past it. 1 found,
// 0 at the end (or for a negative cursor).
int nextNonAliasSignal(const SimulatorState& s, int* cursor, SignalView* signal);

// From *cursor on, the next alias: its own name and sign, and its target. An unresolved
// alias gives sign 0 and a target of type -1, index -1, flags 0 and no name. *cursor moves
// past it. 1 found, 0 at the end.
int nextAliasSignal(const SimulatorState& s, int* cursor, const char** aliasName, int* sign,
                    SignalView* target);

// The record at the cursor: an alias as nextAliasSignal gives it, any other record with
// aliasName null and sign 1. 1 found, 0 outside the records used.
int signalAtCursor(const SimulatorState& s, int cursor, const char** aliasName, int* sign,
                   SignalView* signal);

// The first record that is not an alias with exactly this name. 1 found, 0 none.
int findSignalExact(const SimulatorState& s, const char* name, SignalView* signal);

// The name of the n-th (from 0) record of a type byte that is not an alias; null when there
// is none.
const char* nthSignalOfType(const SimulatorState& s, int type, int n);

// 1 parameter elements, 2 states, 4 outputs, 5 inputs, 6 auxiliary variables; any other
// type 0.
int signalTypeCount(const SimulatorState& s, int type);

// Type 1: DP[index]; types 2 to 6: the run's value vector at the index-th element of the
// type's section. 0.0 for any other type, an index out of range or a vector not there.
double getSignalValue(SimulatorState& s, int type, int index);

// Sets a signal. While a run is active only parameters (the model's parameter-change
// counter goes up by one) and inputs; otherwise parameters and types 2 to 6, and then also
// the value of the index-th initial-variable entry of that type. A value that is not a
// finite number, or one outside the limits the model gives the variable, is refused.
// 1 done, 0 refused.
int setSignalValue(SimulatorState& s, int type, int index, double value);

// The initial equations of links 28 to 34. On the start call, unless the run starts from
// known values, link 28 gives the 20 volumes their balance start states and all 83 states
// their start values; its always block hands the pass's values to storeAcceptedValues on
// every pass; and its last initial-equation block repeats the bound-parameter block
// statement for statement, through links 29 to 34, with two differences: the volume step
// takes its initial-equation form, and every wall layer's start profile stands between
// its conductance and its heat capacity. 250 assignments to W in each of links 29 to 34;
// link 34 ends with the draw-off values of link 27, the default heat capacity evaluated
// afresh.
#pragma once

#include "model/builtin/equation_chain.h"
#include "model/builtin/family_runs.h"
#include "model/builtin/statement_helpers.h"

constexpr int initialRepetitionFirstLink = 28;
constexpr int initialRepetitionLastLink = 34;

// Link 28, block C: the volumes' balance start states, then the 83 state start values in
// the order of the state vector.
int storeStartStates(ChainPass& pass);

// Link 28, block E: storeAcceptedValues(time, ..., 0, InitialCall, EventFlag, 0).
int acceptAtLink28(ChainPass& pass);

// The storeAcceptedValues that link 28 calls; tests put a stand-in here.
extern AcceptedValuesStore acceptedValuesAtLink28;

// The repetition's placement in link (28, its block H, to 34): *count gets its runs.
const FamilyRun* initialRepetitionPlacement(int link, int* count);

// The statement run of block H of link 28 and of links 29 to 34: the link's placement.
int runInitialRepetition(ChainPass& pass);

// Start-up check of the initial equations' tables. 0, or 1 after "Variable table: ...".
int checkInitialEquationTables();

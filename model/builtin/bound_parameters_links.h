// The bound-parameter block in links 21 to 28: which family runs stand in which link, in
// the block's order, 250 assignments to W in each of links 21 (with its structural
// constants) to 26. Link 27 holds the rest of the block's volume start data and layers,
// then the media, the mixing weights and the burner terms; the block ends at the head of
// link 28 with the last media and the volumes' saturation data.
#pragma once

#include "model/builtin/equation_chain.h"
#include "model/builtin/family_runs.h"

constexpr int boundParameterFirstLink = 21;
constexpr int boundParameterLastLink = 27;

// The placement of link (21..27): *count gets its number of runs.
const FamilyRun* boundParameterPlacement(int link, int* count);

// The statement run of links 21 to 27: the link's placement.
int runBoundParameterStatements(ChainPass& pass);

// The statement run of link 28's block A.
int runBoundParameterTail(ChainPass& pass);

// Start-up check: the families' names resolved and their texts built. Returns 0, or 1
// after printing "Variable table: ...".
int checkBoundParameterTables();

// The built-in model's equation chain: 246 links, each a row of segments, walked in order
// by one loop. A segment either opens a block (it writes BlockCondition and, when the
// condition holds, doneLevel) or is a statement run, which executes only while
// BlockCondition is nonzero at its start.
//
// The frame of every link k >= 2: nothing of link k runs once *IERR or RestartRequested
// is set, and no later link either (link k would not call link k + 1). Link 1 always
// runs. A statement run may end the pass at its link. At the end of the pass a nonzero
// PendingErrorCode is copied into *IERR, the copy that every link makes on the way back.
#pragma once

#include "model/interface/model_descriptor.h"

constexpr int chainLinkCount = 246;

// Kinds of block (the order in which the observer names them).
enum BlockKind {
  blockInitialization = 0,   // InitPhase != 0 or InitialCall == 1; doneLevel := 0
  blockInitialEquations,     // InitPhase == 2 if InitPhase != 0, else InitialCall == 1 and
                             // ModelControl word 10 == 0; doneLevel := 0
  blockBoundParameters,      // ParametersChanged
  blockAlways,               // 1
  blockLevel1,               // (*requestLevel >= k and doneLevel < k) or EventFlag or
  blockLevel2,               //   *requestLevel == 4; doneLevel := k
  blockLevel3,
  blockKinds
};

// The observer's name of a kind: "initialization", "initial equations", ... "level 3".
const char* blockKindName(int kind);

// What a statement run sees: the call's arguments and its own link.
struct ChainPass {
  ModelCall& call;
  int link;   // 1..246
};

// What a statement run returns.
enum StatementResult {
  statementsDone = 0,   // go on with the next segment
  passEnded = 1,        // the pass ends at this link (PendingErrorCode tells why)
};
using StatementRun = int (*)(ChainPass& pass);

// One segment: an opening of a kind, or (opening noOpening) a statement run; a null run
// stands for a link without statements.
constexpr int noOpening = -1;
struct ChainSegment {
  int opening;        // BlockKind, or noOpening
  StatementRun run;   // for a statement run
};

// One link: its segments in order.
struct ChainLink {
  const ChainSegment* segments;
  int count;
};

// The condition that an opening of kind stores, for the call c (reads the model statics).
int blockCondition(int kind, const ModelCall& c);

// One pass over links[0 .. count-1] (link k at index k - 1).
void runChainPass(ModelCall& c, const ChainLink* links, int count);

// The built-in model's links, and its chain (a ModelChain).
const ChainLink* builtinChainLinks();
void runBuiltinChain(ModelCall& c);

// Test-only observer of the chain: every opening with its condition, and every store into
// W or X made through the statement helpers. Null in a run.
enum StoredVector { storedW = 0, storedX = 1 };
struct ChainObserver {
  void (*opening)(int link, int kind, int condition);
  void (*store)(int link, int vector, int element);
};
extern const ChainObserver* chainObserver;

// The walk over the chain's links: the frame, the block openings and the statement runs.
#include "model/builtin/equation_chain.h"

#include "model/builtin/chain_statics.h"
#include "model/interface/model_statics.h"

// Walks the links in order: runChainPass calls runLink link by link, and runLink either opens a
// block through openBlock or executes a statement run. Chain.BlockCondition carries the decision
// from one to the other and is not reset between links, so a block opened in one link still
// governs the runs of later links until the next opening. CallStatus[0] holds the done level that
// blockCondition compares with the requested one.
const ChainObserver* chainObserver = nullptr;

namespace {

// Opens a block: stores its condition and, when it holds, the kind's doneLevel.
void openBlock(ModelCall& c, int link, int kind) {
  // Evaluated before doneLevel changes below, since the level kinds compare against the old value.
  const int condition = blockCondition(kind, c);
  Chain.BlockCondition = condition;
  if (condition != 0) {
    if (kind == blockInitialization || kind == blockInitialEquations) c.CallStatus[0] = 0;
    if (kind >= blockLevel1 && kind <= blockLevel3) c.CallStatus[0] = kind - blockLevel1 + 1;
  }
  if (chainObserver != nullptr && chainObserver->opening != nullptr)
    chainObserver->opening(link, kind, condition);
}

// The body of one link; false when a statement ended the pass.
bool runLink(ModelCall& c, const ChainLink& link, int number) {
  for (int s = 0; s < link.count; ++s) {
    const ChainSegment& segment = link.segments[s];
    if (segment.opening != noOpening) {
      openBlock(c, number, segment.opening);
    } else if (segment.run != nullptr && Chain.BlockCondition != 0) {
      ChainPass pass{c, number};
      if (segment.run(pass) == passEnded) return false;
    }
  }
  return true;
}

}  // namespace

const char* blockKindName(int kind) {
  static const char* const names[blockKinds] = {
      "initialization", "initial equations", "bound parameters", "always",
      "level 1",        "level 2",           "level 3"};
  return kind >= 0 && kind < blockKinds ? names[kind] : "?";
}

int blockCondition(int kind, const ModelCall& c) {
  const int request = *c.requestLevel;
  const int done = c.CallStatus[0];
  switch (kind) {
    case blockInitialization:
      return (Model.InitPhase != 0 || Model.InitialCall == 1) ? 1 : 0;
    case blockInitialEquations:
      if (Model.InitPhase != 0) return Model.InitPhase == 2 ? 1 : 0;
      return (Model.InitialCall == 1 && c.ModelControl[controlStartFromKnown] == 0) ? 1 : 0;
    case blockBoundParameters:
      return Model.ParametersChanged;
    case blockAlways:
      return 1;
    case blockLevel1:
    case blockLevel2:
    case blockLevel3: {
      // With request 2 and done 0, the level 1 opening holds and sets done to 1, then level 2
      // holds and sets 2. A further level 1 opening then fails unless an event or a crossings
      // request forces it.
      const int k = kind - blockLevel1 + 1;
      return ((request >= k && done < k) || EventFlag != 0 || request == requestCrossings) ? 1 : 0;
    }
    default:
      return 0;
  }
}

void runChainPass(ModelCall& c, const ChainLink* links, int count) {
  for (int k = 1; k <= count; ++k) {
    if (k >= 2 && (*c.IERR != 0 || Model.RestartRequested != 0)) break;
    if (!runLink(c, links[k - 1], k)) break;
  }
  // Reached after an early break too. A zero PendingErrorCode leaves an *IERR that a link has set
  // itself.
  if (PendingErrorCode != 0) *c.IERR = PendingErrorCode;
}

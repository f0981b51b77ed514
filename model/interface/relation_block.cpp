// The relation block of the equation chain.
#include "model/interface/relation_block.h"

#include "model/interface/model_statics.h"
#include "runtime/relations.h"

// Scales a relation by its operand's magnitude, at least 1 (-250 gives 250, 0.3 gives 1), so the
// hysteresis used on an event pass grows with large operands.
double relationScale(double operand) {
  return operand > 1 ? operand : (-operand > 1 ? -operand : 1);
}

int evaluateRelation(const RelationBlock& r, double difference, double reference, double* Z,
                     const int* ModelControl) {
  const int i = r.number;
  const double scale = relationScale(reference);
  Model.RelationScale[i - 1] = scale;
  Model.RelationDifference[i - 1] = difference;
  // Outside an event pass this routine leaves the state and the stored offset alone, so the
  // returned value holds while the difference moves.
  if (EventFlag) {
    crossingRelation(r.exprText, r.diffText, &Model.RelationState[i],
                     &Model.RelationStoredOffset[i - 1], &Model.RelationIndicatorOffset[i - 1],
                     Model.EventEpsilon * scale, difference, Model.InitialCall,
                     ModelControl[controlMessageFlags], &Model.DiscreteChanged, r.less, 0,
                     Model.RelationLock[i], 0.0001 * scale, Model.EventIterationRound > 5);
  }
  // Read after the call above, which may move the offset; relation 1 fills Z[0] and Z[1].
  Z[2 * i - 2] = Z[2 * i - 1] = Model.RelationDifference[i - 1] - Model.RelationStoredOffset[i - 1];
  Model.RelationLock[i] = 1;
  return Model.RelationState[i];
}

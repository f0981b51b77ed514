// The relation block of a model's equation chain: one relation with hysteresis, its
// difference compared with zero through crossingRelation, and its crossing-function pair.
#pragma once

// One relation of the model.
struct RelationBlock {
  int number;             // i, from 1; owns Z[2i-2] and Z[2i-1]
  const char* exprText;   // the relation as written, for messages
  const char* diffText;   // its difference expression
  int less;               // 1: difference < 0; 0: difference > 0
};

// RelationScale := max(|reference|, 1), RelationDifference := difference; on an event pass
// (EventFlag) crossingRelation with the hysteresis EventEpsilon times the scale and the
// widening limit 0.0001 times the scale; then both values of the pair := the difference
// less the stored offset, and the relation is locked. Returns the relation's value.
int evaluateRelation(const RelationBlock& relation, double difference, double reference,
                     double* Z, const int* ModelControl);

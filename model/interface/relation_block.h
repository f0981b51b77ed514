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

// The scale of a relation whose scaling operand is operand: operand when above 1, else
// -operand when that is above 1, else 1 (a NaN gives 1).
double relationScale(double operand);

// RelationScale := relationScale(reference), the operand the relation is scaled by (the left
// operand in the built-in model), RelationDifference := difference; on an event pass
// (EventFlag) crossingRelation with the hysteresis EventEpsilon times the scale and the
// widening limit 0.0001 times the scale; then both values of the pair := the difference
// less the stored offset, and the relation is locked. Returns the relation's value.
int evaluateRelation(const RelationBlock& relation, double difference, double reference,
                     double* Z, const int* ModelControl);

// test-model: scripted
// The relation block on its own: the scale of a relation, and what a call outside an event
// changes (the crossing pair and the lock, never the relation's state).
#include <gtest/gtest.h>

#include <cmath>

#include "model/interface/model_statics.h"
#include "model/interface/relation_block.h"
#include "model/model_interface.h"
#include "common/simulator_state.h"
#include "common/state_record.h"

namespace {

class RelationBlockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetSimulatorState();
    resetModelStatics();
    EventFlag = 0;
  }
  double Z[8] = {};
  int ModelControl[16] = {};
};

TEST_F(RelationBlockTest, ScaleIsTheOperandsMagnitudeButAtLeastOne) {
  const struct {
    double operand, scale;
  } cases[] = {{0.5, 1}, {1, 1}, {-1, 1}, {1000, 1000}, {-5, 5}, {NAN, 1}, {-0.0, 1}};
  for (const auto& c : cases) EXPECT_EQ(relationScale(c.operand), c.scale) << c.operand;
}

TEST_F(RelationBlockTest, OutsideAnEventOnlyThePairAndTheLockMove) {
  const RelationBlock r = {3, "h < hB", "(h)-(hB)", 1};
  Model.RelationState[3] = 1;
  Model.RelationStoredOffset[2] = 0.25;
  Model.EventEpsilon = 1e-10;
  // The difference has crossed zero, but no event is handled: the state stays true.
  EXPECT_EQ(evaluateRelation(r, 2.0, -1000.0, Z, ModelControl), 1);
  EXPECT_EQ(Model.RelationState[3], 1);
  EXPECT_EQ(Model.RelationScale[2], 1000.0);
  EXPECT_EQ(Model.RelationDifference[2], 2.0);
  EXPECT_EQ(Model.RelationStoredOffset[2], 0.25);
  EXPECT_EQ(Z[4], 1.75);
  EXPECT_EQ(Z[5], 1.75);
  EXPECT_EQ(Model.RelationLock[3], 1);
  EXPECT_EQ(Z[3], 0.0);
  EXPECT_EQ(Z[6], 0.0);
}

TEST_F(RelationBlockTest, AnEventCallDecidesWithTheScaledHysteresis) {
  const RelationBlock r = {1, "h > hD", "(h)-(hD)", 0};
  EventFlag = 1;
  Model.EventEpsilon = 1e-10;
  EXPECT_EQ(evaluateRelation(r, 5.0, 2e5, Z, ModelControl), 1);
  EXPECT_EQ(Model.RelationLock[1], 1);
  // The pair is the difference less the offset crossingRelation left.
  EXPECT_EQ(Z[0], 5.0 - Model.RelationStoredOffset[0]);
  EXPECT_EQ(Z[1], Z[0]);
  EXPECT_EQ(evaluateRelation(r, -5.0, 2e5, Z, ModelControl), 0);
}

}  // namespace

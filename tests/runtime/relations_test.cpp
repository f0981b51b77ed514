// Relations with hysteresis: crossingRelation's value, change, offset, widening and
// message rules, and the six related services.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "runtime/relations.h"
#include "common/simulator_state.h"
#include "common/state_record.h"
#include "support/test_fixtures.h"

namespace {

// Drives the relation functions through caller-owned variables: state, offset, signed eps and
// changed flag go in by pointer, so a test sets the history before a call and reads what the call
// left behind. Texts reach the tests through the host message callback and pile up in one captured
// string, which a test clears before it expects a fresh text. Some tests walk through tables of
// independent cases; others reuse the same variables over several calls, so there the order of the
// calls matters.
class RelationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetSimulatorState();
    // Capturing comes after the reset because the callback it relies on is part of the simulator
    // state.
    captureMessages();
  }
  void TearDown() override { currentState().host.messageCallback = nullptr; }
};

// One call of crossingRelation and what it left.
struct RelationCase {
  const char* what;
  int state;          // state before
  double offset;      // stored offset before
  double x;
  // less is 1 for x < 0 and 0 for x > 0, and negate inverts the result. locked makes the call
  // compare against the stored offset, and mayWiden lets a locked change enlarge that offset. In
  // flags, 0x2 prints changes and 0x4 is needed as well to print them on an initial pass.
  int initial, flags, less, negate, locked, mayWiden;
  double eps, epsLimit;
  // expected
  int stateAfter;
  // The sign gives the hysteresis its direction. For x < 0 a true relation leaves a positive
  // offset, so x must rise past it to turn false, and a false one leaves a negative offset. With
  // negate the sign follows the comparison before inversion.
  double offsetAfter;
  double signedEpsAfter;
  // Stays 0 on an initial pass even when the state differs from the one before.
  int changedAfter;
  const char* message;   // "" none
};

TEST_F(RelationsTest, CrossingRelationCases) {
  // In the widening case x = 1.5e-10 exceeds the stored 1e-10, so x - offset < 0 turns false; the
  // magnitude grows to 10 * 1e-10 = 1e-9 and becomes negative, while the signed eps stays at
  // -1e-10. The warning is expected ahead of the change text. Far from zero the offset shrinks to
  // 1e-6 * eps = 1e-16.
  const RelationCase cases[] = {
      {"far change below zero", 0, 0.0, -0.5, 0, 0x2, 1, 0, 0, 0, 1e-10, 1e-4, 1, 1e-16, 1e-10, 1,
       "Expression x < 0 became true ( x = -0.5 )\n"},
      {"no change near zero", 1, 0.0, -5e-11, 0, 0x2, 1, 0, 0, 0, 1e-10, 1e-4, 1, 1e-10, 1e-10, 0,
       ""},
      {"no change far from zero shrinks", 1, 1e-10, -1.0, 0, 0x2, 1, 0, 0, 0, 1e-10, 1e-4, 1,
       1e-16, 1e-10, 0, ""},
      {"no change between limits keeps", 1, 1e-10, -1e-5, 0, 0x2, 1, 0, 0, 0, 1e-10, 1e-4, 1, 1e-10,
       1e-10, 0, ""},
      {"no change while locked keeps", 1, 7e-10, -5e-11, 0, 0x2, 1, 0, 1, 0, 1e-10, 1e-4, 1, 7e-10,
       1e-10, 0, ""},
      {"locked change widens tenfold", 1, 1e-10, 1.5e-10, 0, 0x2, 1, 0, 1, 1, 1e-10, 1e-4, 0, -1e-9,
       -1e-10, 1,
       "Warning: Event epsilon of x < 0 increased to 1e-09.\n\n"
       "Expression x < 0 became false ( x = 1.5e-10 )\n"},
      {"locked change without widening keeps the magnitude", 1, 3e-10, 5e-10, 0, 0x2, 1, 0, 1, 0,
       1e-10, 1e-4, 0, -3e-10, -1e-10, 1, "Expression x < 0 became false ( x = 5e-10 )\n"},
      {"widening capped at the limit", 1, 1e-4, 2e-4, 0, 0, 1, 0, 1, 1, 1e-10, 1e-3, 0, -1e-3,
       -1e-10, 1, ""},
      {"greater at exactly zero is false with +eps", 1, 0.0, 0.0, 0, 0, 0, 0, 0, 0, 1e-10, 1e-4, 0,
       1e-10, 1e-10, 1, ""},
      {"less at exactly zero is false with -eps", 1, 0.0, 0.0, 0, 0, 1, 0, 0, 0, 1e-10, 1e-4, 0,
       -1e-10, -1e-10, 1, ""},
      {"negate inverts the value", 0, 0.0, -0.5, 0, 0, 1, 1, 0, 0, 1e-10, 1e-4, 0, 1e-16, 1e-10, 0,
       ""},
      {"initial pass without change: offset recomputed, nothing printed", 1, 0.0, -0.5, 1, 0x2, 1,
       0, 0, 0, 1e-10, 1e-4, 1, 1e-16, 1e-10, 0, ""},
      {"initial pass printed with 0x4", 0, 0.0, -0.5, 1, 0x6, 1, 0, 0, 0, 1e-10, 1e-4, 1, 1e-16,
       1e-10, 0, "Expression x < 0 became true ( x = -0.5 )\n"},
  };
  for (const RelationCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Messages accumulate, so without this a case would also see the texts of the cases before it.
    capturedMessages().clear();
    int state = c.state, changed = 0;
    // No case expects 99, so a call that failed to write the signed eps would show up.
    double offset = c.offset, signedEps = 99.0;
    crossingRelation("x < 0", "x", &state, &offset, &signedEps, c.eps, c.x, c.initial, c.flags,
                     &changed, c.less, c.negate, c.locked, c.epsLimit, c.mayWiden);
    EXPECT_EQ(state, c.stateAfter);
    // The offset may be the product of a scaling, so rounding is tolerated; the signed eps is plus
    // or minus eps itself and is compared exactly.
    EXPECT_DOUBLE_EQ(offset, c.offsetAfter);
    EXPECT_EQ(signedEps, c.signedEpsAfter);
    EXPECT_EQ(changed, c.changedAfter);
    EXPECT_EQ(capturedMessages(), c.message);
  }
}

TEST_F(RelationsTest, LockedRelationComparesAgainstTheStoredOffset) {
  // x = 5e-11 is above zero, but below the offset 1e-10 kept from the last change: a locked
  // call still sees "x - offset < 0", true, so there is no new change (hysteresis).
  int state = 1, changed = 0;
  double offset = 1e-10, signedEps = 0;
  crossingRelation("x < 0", "x", &state, &offset, &signedEps, 1e-10, 5e-11, 0, 0x2, &changed, 1,
                   0, 1, 1e-4, 0);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(changed, 0);
  // Printing is on through 0x2, so the empty text means that no change was seen.
  EXPECT_EQ(capturedMessages(), "");
}

TEST_F(RelationsTest, LongTextsAreCutAt400Characters) {
  const std::string longText(450, 'a');
  int state = 0, changed = 0;
  double offset = 0, signedEps = 0;
  crossingRelation(longText.c_str(), longText.c_str(), &state, &offset, &signedEps, 1e-10, -1.0,
                   0, 0x2, &changed, 1, 0, 0, 1e-4, 0);
  // The expression and the variable name are each cut on their own, and the words around them
  // remain whole. A message can therefore hold two texts of 400 characters plus its fixed part.
  const std::string cut(400, 'a');
  EXPECT_EQ(capturedMessages(), "Expression " + cut + " became true ( " + cut + " = -1 )\n");
}

TEST_F(RelationsTest, BasicRelationHasNoWidening) {
  int state = 1, changed = 0;
  double offset = 1e-10, signedEps = 0;
  // A locked change near zero: the offset becomes the signed eps, not a widened one.
  crossingRelationBasic("x < 0", "x", &state, &offset, &signedEps, 1e-10, 1.5e-10, 0, 0x2,
                        &changed, 1, 0, 1);
  EXPECT_EQ(state, 0);
  EXPECT_EQ(changed, 1);
  // Negative because the relation has just become false: 1.5e-10 lies above the stored offset
  // 1e-10.
  EXPECT_EQ(offset, -1e-10);
  EXPECT_EQ(capturedMessages(), "Expression x < 0 became false ( x = 1.5e-10 )\n");
  // No change, not locked, |x| < eps: the offset becomes the signed eps.
  offset = 0;
  crossingRelationBasic("x < 0", "x", &state, &offset, &signedEps, 1e-10, 5e-11, 0, 0, &changed, 1,
                        0, 0);
  // The state is still false from the call before, and 5e-11 is not below zero, so the sign stays
  // negative.
  EXPECT_EQ(offset, -1e-10);
  // A change far from zero: 1e-6 of it.
  crossingRelationBasic("x < 0", "x", &state, &offset, &signedEps, 1e-10, -1.0, 0, 0, &changed, 1,
                        0, 0);
  // The last call turns the relation true again, so its offset is positive: 1e-6 * 1e-10 = 1e-16.
  EXPECT_EQ(state, 1);
  EXPECT_DOUBLE_EQ(offset, 1e-16);
}

TEST_F(RelationsTest, PairWritesItsCrossingFunctions) {
  // The pair variant keeps flag bits in state next to the relation value, so the value is taken
  // from the return and the bits are tested with masks. lock is an output too and is set back to 0
  // before a call whose result should not depend on the previous one.
  int state = 0, changed = 0, lock = 0;
  double offset = 0, signedEps = 0, pair[2] = {};
  // An initial pass far below zero: true, the offset becomes active, the pair positive.
  int value = crossingRelationPair("x < 0", "x", &state, &offset, &signedEps, 1e-3, -0.5, pair, 1,
                                   0, 0, 0, &changed, 1, 0, &lock, 1e-2, 0);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(state & relationPairOffsetActive, relationPairOffsetActive);
  EXPECT_EQ(lock, 1);
  EXPECT_EQ(changed, 0);
  // With x = -0.5 and a positive offset, x - offset has the magnitude 0.5 + |offset|, so the pair
  // measures how far x is from switching the relation.
  EXPECT_DOUBLE_EQ(pair[0], std::fabs(offset) + 0.5);
  EXPECT_EQ(pair[0], pair[1]);
  // A second pass above zero: a change, the pair positive again on the other side.
  lock = 0;
  value = crossingRelationPair("x < 0", "x", &state, &offset, &signedEps, 1e-3, 0.5, pair, 0, 1, 0,
                               0, &changed, 1, 0, &lock, 1e-2, 0);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(changed, 1);
  EXPECT_DOUBLE_EQ(pair[0], 0.5 + std::fabs(offset));
  // Close to zero without an active offset: 0.1 and 0.1.
  int fresh = 0;
  lock = 0;
  // The fresh state has no offset-active bit, although offset still holds what the second pass
  // left in it.
  crossingRelationPair("x < 0", "x", &fresh, &offset, &signedEps, 1e-3, 0.05, pair, 0, 0, 0, 0,
                       &changed, 1, 0, &lock, 1e-2, 0);
  EXPECT_EQ(pair[0], 0.1);
  EXPECT_EQ(pair[1], 0.1);
  // A disagreeing value in the first phase is remembered.
  fresh = 1;
  // The state claims true, but x = 0.05 makes x < 0 false; this mismatch sets the bit checked
  // below.
  crossingRelationPair("x < 0", "x", &fresh, &offset, &signedEps, 1e-3, 0.05, pair, 0, 0, 1, 0,
                       &changed, 1, 0, &lock, 1e-2, 0);
  EXPECT_EQ(fresh & relationPairDisagreed, relationPairDisagreed);
}

TEST_F(RelationsTest, SignRelation) {
  // The state is the sign itself: 1, 0 or -1. A magnitude below eps counts as zero, so 1e-20 gives
  // 0 with eps = 1e-10. With reset set, the text is printed although the state stays 1 and changed
  // stays 0.
  struct Case {
    double x;
    int stateBefore, reset, stateAfter, changed;
    const char* message;
  } cases[] = {
      {0.5, 0, 0, 1, 1, "Expression s became 0.5 ( > 0).\n"},
      {-0.5, 1, 0, -1, 1, "Expression s became -0.5 ( < 0).\n"},
      {1e-20, 1, 0, 0, 1, "Expression s became 1E-20 ( == 0).\n"},
      {1e-20, 0, 0, 0, 0, ""},
      {0.5, 1, 1, 1, 0, "Expression s became 0.5 ( > 0).\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    capturedMessages().clear();
    int state = c.stateBefore, changed = 0, flags = 0x2, unused = 0;
    double lower = 0, upper = 0, eps = 1e-10;
    signRelation("s", &state, &lower, &upper, &c.x, &c.reset, &flags, &eps, &unused, &changed, 1);
    EXPECT_EQ(state, c.stateAfter);
    EXPECT_EQ(changed, c.changed);
    // Whatever the sign of x, lower ends at +eps and upper at -eps, so lower is the larger of the
    // two.
    EXPECT_EQ(lower, 1e-10);
    EXPECT_EQ(upper, -1e-10);
    EXPECT_EQ(capturedMessages(), c.message);
  }
  // x on the lower offset: 0.9 of it.
  int state = 1, changed = 0, flags = 0, reset = 0, unused = 0;
  double lower = 0, upper = 0, eps = 1e-3, x = 1e-3;
  signRelation("s", &state, &lower, &upper, &x, &reset, &flags, &eps, &unused, &changed, 1);
  // x = 1e-3 would lie exactly on the offset eps; 0.9 * 1e-3 leaves it 1e-4 away. Only the offset
  // that x meets is moved, so upper keeps -1e-3.
  EXPECT_DOUBLE_EQ(lower, 0.9e-3);
  EXPECT_EQ(upper, -1e-3);
}

TEST_F(RelationsTest, SignRelationWideningKeepsTheOldStateNearZero) {
  int state = 1, changed = 0;
  double lower = 5e-10, upper = -5e-10;
  // The call holds the addresses of state, lower, upper and changed, so assigning these variables
  // later also sets up the second call.
  SignRelationCall call{"s", &state, &lower, &upper, -1e-9, 0, 0x2, 1e-10, &changed, 1, 1e-4, 1};
  signRelationWidening(call);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(changed, 0);
  // lower flips to the negative side, so both offsets now stand at -5e-10 while the sign stays 1.
  EXPECT_EQ(lower, -5e-10);
  EXPECT_EQ(upper, -5e-10);
  // A change near zero inside event iteration widens the offsets and warns.
  state = 1;
  lower = 1e-10;
  upper = -1e-10;
  // x and the old state equal those of the first call; the smaller stored offsets, 1e-10 instead
  // of 5e-10, lead to the other outcome.
  call.x = -1e-9;
  signRelationWidening(call);
  EXPECT_EQ(state, -1);
  EXPECT_EQ(changed, 1);
  EXPECT_DOUBLE_EQ(lower, 1e-9);
  // Only the warning is searched for, as other text may surround it. The sign relation writes the
  // exponent as 1E-09, where crossingRelation writes 1e-09.
  EXPECT_NE(capturedMessages().find("Warning: Event epsilon of s increased to 1E-09\n"), std::string::npos)
      << capturedMessages();
}

TEST_F(RelationsTest, RoundingRelation) {
  double stored = 1.0, result = 0;
  int changed = 0;
  roundingRelation("floor(x)", std::floor, 2.5, &stored, &result, 7.0, 0, 0, 0, 0, 0x2, &changed);
  // result receives the 7.0 passed in, not the rounded value, which goes to stored.
  EXPECT_EQ(result, 7.0);
  EXPECT_EQ(stored, 2.0);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(capturedMessages(), "Expression floor(x) became 2 ( unrounded = 2.5 )\n");
  // Unchanged: nothing; on the initial pass a change is silent without 0x4.
  capturedMessages().clear();
  changed = 0;
  roundingRelation("floor(x)", std::floor, 2.7, &stored, &result, 7.0, 0, 0, 0, 0, 0x2, &changed);
  roundingRelation("floor(x)", std::floor, 3.5, &stored, &result, 7.0, 0, 0, 0, 1, 0x2, &changed);
  // floor(2.7) equals the stored 2, so nothing happens. The initial pass then moves stored to 3
  // without raising changed.
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(stored, 3.0);
  EXPECT_EQ(capturedMessages(), "");
  // A NaN counts as a change.
  roundingRelation("floor(x)", std::floor, NAN, &stored, &result, 7.0, 0, 0, 0, 0, 0, &changed);
  // floor(NaN) is NaN, which compares unequal to any number, including the stored 3.
  EXPECT_EQ(changed, 1);
}

TEST_F(RelationsTest, BooleanChange) {
  int value = 1, previous = 0, flags = 0x2, changed = 0;
  booleanChange("sw", &value, &previous, &flags, &changed, 2);
  EXPECT_EQ(changed, 1);
  // The printed value matches the one passed second, here 0, and not the 1 passed first.
  EXPECT_EQ(capturedMessages(), "Variable sw changed to false\n");
  capturedMessages().clear();
  changed = 0;
  previous = 1;
  booleanChange("sw", &value, &previous, &flags, &changed, 2);
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(capturedMessages(), "");
}

}  // namespace

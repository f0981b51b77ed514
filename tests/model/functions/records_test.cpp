// The record constructors store their arguments in stored order, one 8-byte slot each,
// an Integer in the first half of its slot.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "model/functions/records.h"

namespace {

// Slot k starts at byte 8 * k, so slot 3 is read from byte 24. Copying the bytes avoids reading
// the record through a pointer of another type; k must stay inside the record, as nothing here
// checks it.
double slotReal(const void* record, int k) {
  double value;
  std::memcpy(&value, static_cast<const unsigned char*>(record) + 8 * k, sizeof value);
  return value;
}

// Reads the first four bytes of the slot and ignores the other four, so the test does not depend
// on what the unused half holds.
int32_t slotInteger(const void* record, int k) {
  int32_t value;
  std::memcpy(&value, static_cast<const unsigned char*>(record) + 8 * k, sizeof value);
  return value;
}

// The arguments are 1, 2, 3 and so on, which means slot k must hold k + 1. Two swapped fields
// would therefore show up as wrong values.
TEST(Records, ConstructorsFillSlotsInStoredOrder) {
  IF97BaseTwoPhase base;
  EXPECT_EQ(constructIF97BaseTwoPhase(&base, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16),
            &base);
  for (int k = 0; k < 16; ++k) {
    // Reading these two slots as doubles would mix the integer with the unused half, so they are
    // compared as integers: 9 and 11.
    if (k == 8 || k == 10) {
      EXPECT_EQ(slotInteger(&base, k), k + 1) << k;  // phase, region
    } else {
      EXPECT_EQ(slotReal(&base, k), k + 1.0) << k;
    }
  }
  BoundaryCurveProperties boundary;
  constructBoundaryCurveProperties(&boundary, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13);
  EXPECT_EQ(slotInteger(&boundary, 9), 10);  // region3boundary
  // The 13 found at byte 96 shows that the integer in slot 9 takes up a full slot and does not
  // shift the reals after it.
  EXPECT_EQ(slotReal(&boundary, 12), 13.0);
  ThermodynamicState state;
  constructThermodynamicState(&state, 1, 2, 3, 4, 5);
  EXPECT_EQ(slotReal(&state, 3), 4.0);
  EXPECT_EQ(slotInteger(&state, 4), 5);
  GibbsDerivativeRecord g;
  constructGibbsDerivativeRecord(&g, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11);
  EXPECT_EQ(g.gtaupi, 7.0);
  EXPECT_EQ(slotReal(&g, 10), 11.0);
  HelmholtzDerivativeRecord f;
  constructHelmholtzDerivativeRecord(&f, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11);
  EXPECT_EQ(f.fdeltatau, 8.0);
  PhaseBoundaryRecord phase;
  constructPhaseBoundaryRecord(&phase, 1, 2, 3, 4, 5, 6, 7, 8);
  EXPECT_EQ(phase.u, 8.0);
  NewtonDerivativesPT pt;
  constructNewtonDerivativesPT(&pt, 1, 2);
  EXPECT_EQ(pt.pd, 2.0);
  NewtonDerivativesPH ph;
  constructNewtonDerivativesPH(&ph, 1, 2, 3, 4, 5, 6);
  EXPECT_EQ(ph.ht, 3.0);
  EXPECT_EQ(ph.pt, 6.0);
}

}  // namespace

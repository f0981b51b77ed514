// test-model: oscillator
// The block settings: model proposals refused with their warnings, the integration
// settings read back, blosst.
#include <gtest/gtest.h>

#include <string>

#include "block_test_support.h"
#include "shell/block_settings.h"

using namespace blocktest;

namespace {

// Exercises the settings calls of the block interface on a state that is reset before each test.
// Proposals go in through BLO3DD, BLO3DI, BLO3UX and BLO3DE, and the stored values are read back
// to see what was taken. A refusal must show in the captured messages as an exact text, so a
// surplus or reordered warning fails too. Type numbers count from 1, the arrays behind them from
// 0.
const std::string warning = "\n... Warning message from ?????\n";

// Gives the whole output of one refusal, so that several can be joined in their expected order.
// For example, warned(1016, {2}, {-5.0}) fills entry 16 of the text table with 2 and -5.0. Too few
// values throw in blockText, surplus ones are ignored.
std::string warned(int code, std::vector<long> ints, std::vector<double> reals = {}) {
  return warning + blockText(code, ints, {}, reals) + "\n";
}

class BlockSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    freshState();
    // Starting from 9 shows that the call itself wrote the 0.
    int ierr = 9;
    resetBlockSettings(&ierr);
    EXPECT_EQ(ierr, 0);
  }
  // Fetches the complete set and picks one entry; type must lie in 1 to 8 to stay inside d.
  double blockDouble(int type) {
    double d[8];
    int i[6], gxd, kxd;
    getBlockSettings(d, i, &gxd, &kxd);
    return d[type - 1];
  }
  int blockInt(int type) {
    double d[8];
    int i[6], gxd, kxd;
    getBlockSettings(d, i, &gxd, &kxd);
    return i[type - 1];
  }
};

TEST_F(BlockSettingsTest, DefaultsBeforeAnyHandOver) {
  const double doubles[5] = {0.0, 0.0, 0.0, 1e-10, 1e-4};
  for (int type = 1; type <= 5; ++type) {
    double value = -1;
    int ierr = 9;
    BLO3SID(&type, &value, &ierr);
    EXPECT_EQ(value, doubles[type - 1]);
    EXPECT_EQ(ierr, 0);
  }
  const int ints[4] = {2, 100, 20, 0};
  for (int type = 1; type <= 4; ++type) {
    int value = -1, ierr = 9;
    BLO3SII(&type, &value, &ierr);
    EXPECT_EQ(value, ints[type - 1]);
  }
  EXPECT_EQ(blockDouble(6), 1e-4);
  EXPECT_EQ(blockInt(4), 3);
  EXPECT_EQ(blockInt(5), 2);
  EXPECT_EQ(capturedMessages(), "");
}

TEST_F(BlockSettingsTest, IntegrationSettingsReadBack) {
  const double doubles[5] = {1e-12, 1e-6, 10.0, 1e-9, 1e-6};
  const int ints[4] = {3, 0x42, 25, 1};
  putIntegrationSettings(doubles, ints);
  int type = 5, ierr = 9, ivalue = 0;
  double value = 0;
  BLO3SID(&type, &value, &ierr);
  EXPECT_EQ(value, 1e-6);
  type = 2;
  BLO3SII(&type, &ivalue, &ierr);
  EXPECT_EQ(ivalue, 0x42);
  // Out of range: a warning, zero and IERR 1.
  type = 0;
  value = 7;
  BLO3SID(&type, &value, &ierr);
  EXPECT_EQ(value, 0.0);
  EXPECT_EQ(ierr, 1);
  // Type 5 is the last valid one for the doubles but one past the four integers.
  type = 5;
  ivalue = 7;
  BLO3SII(&type, &ivalue, &ierr);
  EXPECT_EQ(ivalue, 0);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(capturedMessages(), warned(1034, {0}) + warned(1035, {5}));
}

TEST_F(BlockSettingsTest, ProposedDoubles) {
  int type = 1;
  double value = -5.0;
  BLO3DD(&type, &value);   // a negative stop time is accepted
  EXPECT_EQ(blockDouble(1), -5.0);
  // The same -5.0 is refused for type 2, which keeps its 0.0.
  type = 2;
  BLO3DD(&type, &value);
  EXPECT_EQ(blockDouble(2), 0.0);
  type = 9;
  value = 1.0;
  BLO3DD(&type, &value);
  type = 3;
  value = 0.0;
  BLO3DD(&type, &value);   // 0.0 itself is accepted
  EXPECT_EQ(capturedMessages(), warned(1016, {2}, {-5.0}) + warned(1015, {9, 8}));
}

TEST_F(BlockSettingsTest, ProposedInts) {
  struct Case {
    int type, value, code;
  } cases[] = {{1, 0, 1022}, {1, 5, 0},    {2, -1, 1023}, {3, 2, 1024}, {3, 1, 0},
               {4, 0, 1025}, {4, 3, 0},    {5, 1, 1026},  {5, 3, 0},    {6, -2, 1023},
               {6, 50, 0},   {7, 4, 1021}, {0, 1, 1021}};
  for (const Case& c : cases) {
    // The trace shows {6, 50} as 650 and {2, -1} as 199.
    SCOPED_TRACE(c.type * 100 + c.value);
    capturedMessages().clear();
    // Types 0 and 7 have no slot, since i holds the types 1 to 6, so nothing is read for them.
    const int before = c.type >= 1 && c.type <= 6 ? blockInt(c.type) : 0;
    int type = c.type, value = c.value;
    BLO3DI(&type, &value);
    if (c.code == 0) {
      EXPECT_EQ(capturedMessages(), "");
      EXPECT_EQ(blockInt(c.type), c.value);
    } else {
      EXPECT_EQ(capturedMessages(), warned(c.code, {c.type, c.value}));
      if (c.type >= 1 && c.type <= 6) {
        EXPECT_EQ(blockInt(c.type), before);
      }
    }
  }
}

TEST_F(BlockSettingsTest, Flags) {
  int gu = 2, gxd = 3, kxd = 0;
  BLO3UX(&gu, &gxd, &kxd);
  EXPECT_EQ(capturedMessages(), warned(1032, {3}));
  int u = 0, fourth = 9;
  getBlockFlags(&u, &fourth);
  // The 2 handed over as gu raises no warning and reads back as 1.
  EXPECT_EQ(u, 1);
  double d[8];
  int i[6], g = 0, k = 9;
  getBlockSettings(d, i, &g, &k);
  EXPECT_EQ(g, 1);
  EXPECT_EQ(k, 0);
  capturedMessages().clear();
  // The -1 and the 2 are warned about in argument order; the 0 between them passes.
  gu = -1, gxd = 0, kxd = 2;
  BLO3UX(&gu, &gxd, &kxd);
  EXPECT_EQ(capturedMessages(), warned(1031, {-1}) + warned(1033, {2}));
}

TEST_F(BlockSettingsTest, StateScaling) {
  int type = 1, length = 2;
  const double scaling[2] = {1e-4, 10.0};
  BLO3DE(&type, scaling, &length);   // before the set-up gave the vector
  EXPECT_EQ(capturedMessages(), warning + BlockErrorTexts[17] + "\n");
  int index = 0, lengths = 2, count = 1, storage = storageDouble, error = 0;
  allocWorkStorage(&index, &lengths, &count, &storage, &error);
  ASSERT_EQ(error, 0);
  setBlockInfo(2, index);
  capturedMessages().clear();
  length = 3;
  BLO3DE(&type, scaling, &length);
  // Now the length fits and only the type is wrong, so each warning has a single cause.
  type = 2;
  length = 2;
  BLO3DE(&type, scaling, &length);
  EXPECT_EQ(capturedMessages(), warned(1018, {3, 2}) + warned(1019, {2}));
  type = 1;
  BLO3DE(&type, scaling, &length);
  EXPECT_EQ(workDoubles(index)[0], 1e-4);
  EXPECT_EQ(workDoubles(index)[1], 10.0);
  int unused = 0;
  freeWorkStorage(&index, &unused, &count, &storage);
}

TEST_F(BlockSettingsTest, Blosst) {
  int called = 9;
  double step = 9;
  getBlosstStep(&called, &step);
  EXPECT_EQ(called, 0);
  double s = 0.25;
  blosst(&s);
  getBlosstStep(&called, &step);
  EXPECT_EQ(called, 1);
  EXPECT_EQ(step, 0.25);
}

}  // namespace

// test-model: fullsize
// The block set-up at the built-in model's size: dimensions, tables, lookups over
// indicators and aliases.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "block_test_support.h"
#include "shell/block_listing.h"

using namespace blocktest;

namespace {

// Runs the block set-up afresh for each test and checks what it leaves behind at a size of
// thousands of signals. SetUp resets the state, times runSetup and prints the milliseconds without
// judging them. The tests then read the returned result together with the state reached through
// currentState and the table and lookup calls. TearDown releases the result even after a failed
// ASSERT, and each test checks ierr before it relies on anything else.
class FullSizeSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    freshState();
    const auto start = std::chrono::steady_clock::now();
    setup = runSetup();
    const auto end = std::chrono::steady_clock::now();
    std::printf("block set-up: %.3f ms\n",
                std::chrono::duration<double, std::milli>(end - start).count());
  }
  void TearDown() override { releaseSetup(setup); }
  SetupResult setup;
};

TEST_F(FullSizeSetup, Dimensions) {
  ASSERT_EQ(setup.ierr, 0) << capturedMessages();
  EXPECT_EQ(capturedMessages(), "");
  // Entry i holds DIM(i + 1). DIM(9) = 8504 is 83 states + 8205 auxiliaries + 212 indicators + 4
  // further doubles.
  const int expected[16] = {83, 0, 0, 212, 8205, 213, 0, 0, 8504, 15, 0, 83, 0, 0, 0, 0};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(setup.DIM[i], expected[i]) << "DIM(" << i + 1 << ")";
  // The block's own doubles follow those three groups, at offset 8500, which leaves them the last
  // 4 of the 8504.
  EXPECT_EQ(currentState().block.duser,
            workDoubles(currentState().workStorage.duser) + 83 + 8205 + 212);
}

TEST_F(FullSizeSetup, Tables) {
  ASSERT_EQ(setup.ierr, 0) << capturedMessages();
  EXPECT_EQ(initialVariableCount(), 8584);
  EXPECT_EQ(signalRecordCount(), 1 + 213 + 2 * 83 + 212 + 8205 + 2974);
  int np, nx, ny, nu, nw, ns;
  InitialVariable* entries = nullptr;
  const char** names = getInitialVariables(&np, &nx, &ny, &nu, &nw, &ns, &entries);
  // A state counts twice because its derivative has an entry too: 213 + 2 * 83 + 8205 = 8584. The
  // 212 indicators have none.
  EXPECT_EQ(np + 2 * nx + ny + nu + nw + ns, 8584);
  EXPECT_STREQ(names[0], "p[1]");
  EXPECT_EQ(entries[212].value, 2.13);
  EXPECT_STREQ(names[8583], "w[8205]");
  EXPECT_EQ(initialVariableCategory(entries[8583].flags), categoryAuxiliary);
  const double* x0 = workDoubles(setup.x0);
  EXPECT_EQ(x0[82], 1.0);
  EXPECT_EQ(parameterValues()[212], 2.13);
}

TEST_F(FullSizeSetup, IndicatorAndAliasLookups) {
  ASSERT_EQ(setup.ierr, 0) << capturedMessages();
  struct Lookup {
    const char* name;
    // Indices count from zero, so Z(212) expects 211.
    int category, index, sign;
  } cases[] = {
      {"Z(1)", categoryIndexZ, 0, 1},   {"Z(212)", categoryIndexZ, 211, 1},
      {"a[1]", categoryIndexW, 0, 1},   {"a[7]", categoryIndexW, 6, -1},
      {"a[10]", categoryIndexParameter, 10, 1}, {"a[70]", categoryIndexParameter, 70, -1},
      {"x[83]", categoryIndexX, 82, 1}, {"der(x[2])", categoryIndexXD, 1, 1},
  };
  for (const Lookup& c : cases) {
    SCOPED_TRACE(c.name);
    // No case expects a 9, so an output that the lookup leaves unwritten fails.
    int category = 9, index = 9, sign = 9;
    lookupSignalByName(c.name, &category, &index, &sign);
    EXPECT_EQ(category, c.category);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(sign, c.sign);
  }
}

TEST_F(FullSizeSetup, ListingCounts) {
  ASSERT_EQ(setup.ierr, 0) << capturedMessages();
  capturedMessages().clear();
  int a = 0, b = 0, status = 0;
  listBlockDescription(&a, &b, &status);
  const std::string& text = capturedMessages();
  // Signals and elements are counted separately: the one indicator signal has 212 elements.
  for (const char* line :
       {"   State/descriptor        : 83\n", "   Indicator               : 1\n",
        "   Auxiliary               : 8205\n", "   Parameter               : 213\n",
        "   Indicator          Z    : 212\n", "   Double  work array DUSER: 8504\n",
        "   Integer parameter  IP   : 0\n", "   Integer work array IUSER: 15\n",
        "   HDAE right hand side F_3: 0\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
}

}  // namespace

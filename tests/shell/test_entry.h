// Entry of a test program. The f2c run-time library exports a weak main of its own
// that would otherwise be linked in place of GoogleTest's and run no test at all.
// Include once, in one source file of the test program.
#pragma once
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

// A test program whose one test ends the process in its middle with exit code 0, as a
// library's error handler that stops the process does. Under CTest the launcher of the test
// programs (tests/support/whole_test_run.sh) must count it failed and say so.
#include <gtest/gtest.h>

#include <cstdlib>

TEST(EarlyExit, EndsTheProcessInsideTheTest) {
  std::exit(0);
  FAIL() << "the process went on after exit(0)";
}

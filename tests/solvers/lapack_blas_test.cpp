// The run time's LAPACK and BLAS error handler: an illegal argument comes back in the
// routine's status word, with nothing printed and the process going on (the reference
// handler prints and stops).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "solvers/lapack_blas.h"

namespace {

TEST(LapackBlas, IllegalArgumentsReturnQuietly) {
  fflush(stdout);
  testing::internal::CaptureStdout();
  double a[4] = {1, 2, 3, 4};
  int ipiv[2] = {}, info = 0;
  const int m = -1, n = 2, lda = 2;
  dgetrf_(&m, &n, a, &lda, ipiv, &info);
  EXPECT_EQ(info, -1);
  const int bad = 1;
  double x[2] = {1, 1}, y[2] = {0, 0};
  const double one = 1.0, zero = 0.0;
  dgemv_("Q", &n, &n, &one, a, &lda, x, &bad, &zero, y, &bad, 1);
  EXPECT_EQ(y[0], 0.0);
  fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace

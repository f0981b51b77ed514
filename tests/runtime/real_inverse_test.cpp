// The inverse of a Real matrix: values against numpy.linalg.inv and the analytic inverse
// of the Hilbert matrix, A * inv(A) = I, the failures and their messages.
#include <cmath>
#include <string>
#include <vector>

#include "runtime/array_linear_solve.h"
#include "runtime/real_arrays.h"
#include "runtime/work_memory.h"
#include "runtime_test_support.h"

namespace {

using runtime_test::captured;
using runtime_test::RuntimeTest;

class RealInverseTest : public RuntimeTest {
 protected:
  static RealArray matrix(int n, int m, const std::vector<double>& values) {
    RealArray a = RealArrayNewMatrix(n, m);
    for (int k = 0; k < n * m; ++k) a.data[k] = values[k];
    return a;
  }
  // Largest |x - y| over the elements, relative to the largest |y|.
  static double relativeDistance(RealArray x, const std::vector<double>& y) {
    double largest = 0.0, distance = 0.0;
    for (size_t k = 0; k < y.size(); ++k) {
      largest = std::fmax(largest, std::fabs(y[k]));
      distance = std::fmax(distance, std::fabs(x.data[k] - y[k]));
    }
    return distance / largest;
  }
  // Largest |(a * b - I)_ij|.
  static double distanceFromIdentity(RealArray a, RealArray b) {
    RealArray p = RealMatrixMultiply(a, b);
    const int n = p.dims[0];
    double distance = 0.0;
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        distance = std::fmax(distance, std::fabs(p.data[i * n + j] - (i == j ? 1.0 : 0.0)));
      }
    }
    return distance;
  }
  // The report of "Inverse failed", after whatever the solver printed.
  static bool endsWithInverseFailed(const std::string& text) {
    const std::string report = assertionReport("IError==0", "Inverse failed");
    return text.size() >= report.size() &&
           text.compare(text.size() - report.size(), report.size(), report) == 0;
  }
};

// Binomial coefficient as a double (exact for the small arguments used here).
double binomial(int n, int k) {
  double c = 1.0;
  for (int i = 1; i <= k; ++i) c = c * (n - k + i) / i;
  return c;
}

TEST_F(RealInverseTest, MatchesNumpy) {
  // numpy.linalg.inv of non-symmetric matrices (a transposed solve would show).
  struct Case {
    int n;
    std::vector<double> a;
    std::vector<double> inverse;
  };
  const Case cases[] = {
      {1, {4.0}, {0.25}},
      {3,
       {4, -2, 1, 3, 6, -4, 2, 1, 8},
       {0.19771863117870722, 0.06463878326996197, 0.007604562737642592, -0.12167300380228137,
        0.11406844106463879, 0.07224334600760458, -0.034220532319391636, -0.030418250950570346,
        0.1140684410646388}},
      {5,
       {2, 7, 1, 8, 2, 8, 1, 8, 2, 8, 4, 5, 9, 0, 4, 5, 2, 3, 5, 3, 6, 0, 2, 8, 7},
       {0.143080124869927,    0.43392299687825153,  -0.4011446409989592,  0.28511966701352764,
        -0.4297606659729447,  0.3069719042663891,   0.3673257023933401,   -0.24245577523413098,
        -0.15192507804370445, -0.3038501560874089,  -0.3132154006243495,  -0.517169614984391,
        0.47450572320499457,  0.1685744016649323,   0.3371488033298646,   -0.1847034339229968,
        -0.43288241415192485, 0.28147762747138383,  0.15920915712799164,  0.31841831425598327,
        0.17793964620187305,  0.27055150884495316,  -0.11342351716961498, -0.4745057232049948,
        0.05098855359001042}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    RealArray a = matrix(c.n, c.n, c.a);
    RealArray inverse = RealInverse(a);
    ASSERT_EQ(inverse.ndims, 2);
    EXPECT_EQ(inverse.dims[0], c.n);
    EXPECT_EQ(inverse.dims[1], c.n);
    EXPECT_LT(relativeDistance(inverse, c.inverse), 1e-14);
    EXPECT_LT(distanceFromIdentity(a, inverse), 1e-14);
    EXPECT_LT(distanceFromIdentity(inverse, a), 1e-14);
    EXPECT_LT(relativeDistance(a, c.a), 1e-300);   // A is left unchanged
  }
  EXPECT_EQ(captured, "");
}

TEST_F(RealInverseTest, IllConditionedHilbertMatrix) {
  // Hilbert matrix of order 8 (condition number 1.5e10) against its exact integer inverse
  // (i, j from 1): (-1)^(i+j) (i+j-1) C(n+i-1, n-j) C(n+j-1, n-i) C(i+j-2, i-1)^2.
  const int n = 8;
  std::vector<double> h, exact;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      h.push_back(1.0 / (i + j - 1));
      const double c = binomial(i + j - 2, i - 1);
      exact.push_back(((i + j) % 2 == 0 ? 1.0 : -1.0) * (i + j - 1) * binomial(n + i - 1, n - j) *
                      binomial(n + j - 1, n - i) * c * c);
    }
  }
  RealArray a = matrix(n, n, h);
  RealArray inverse = RealInverse(a);
  // numpy.linalg.inv misses the exact inverse by 1.7e-8 relative; the bound allows the
  // condition number times a few hundred rounding units.
  EXPECT_LT(relativeDistance(inverse, exact), 1e-5);
  EXPECT_LT(distanceFromIdentity(inverse, a), 1e-5);
  EXPECT_EQ(captured, "");
}

TEST_F(RealInverseTest, LargerMatrixTimesItsInverseIsTheIdentity) {
  // A diagonally weighted 20 x 20 matrix with entries of both signs.
  const int n = 20;
  std::vector<double> values;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) values.push_back(i == j ? n : std::sin(1.0 + i * n + j));
  }
  RealArray a = matrix(n, n, values);
  RealArray inverse = RealInverse(a);
  EXPECT_LT(distanceFromIdentity(a, inverse), 1e-14);
  EXPECT_LT(distanceFromIdentity(inverse, a), 1e-14);
}

TEST_F(RealInverseTest, WorkArraysAreReleasedAndTheResultStays) {
  RealArray a = matrix(3, 3, {4, -2, 1, 3, 6, -4, 2, 1, 8});
  const WorkMemoryPlace before = currentMark.place;
  const WorkMemoryPlace lastMark = currentMark.lastMark;
  RealArray inverse = RealInverse(a);
  EXPECT_EQ(currentMark.place.Realbuffer, before.Realbuffer + 9);
  EXPECT_EQ(currentMark.place.Sizebuffer, before.Sizebuffer + 2);
  EXPECT_EQ(currentMark.place.Integerbuffer, before.Integerbuffer);
  EXPECT_EQ(currentMark.lastMark.Realbuffer, lastMark.Realbuffer);
  EXPECT_LT(distanceFromIdentity(a, inverse), 1e-14);   // the result survived the release
}

TEST_F(RealInverseTest, ShapeFailures) {
  struct Case {
    RealArray (*argument)();
    const char* condition;
    const char* message;
  };
  const Case cases[] = {
      {[] { return RealArrayNew(1, 3); }, "A.ndims==2", "Can only invert matrices"},
      {[] { return RealArrayNew(3, 2, 2, 2); }, "A.ndims==2", "Can only invert matrices"},
      {[] { return RealArrayNew(0); }, "A.ndims==2", "Can only invert matrices"},
      {[] { return RealArrayNew(2, 2, 3); }, "A.dims[0]==A.dims[1]",
       "Can only invert square matrices"},
      {[] { return RealArrayNew(2, 3, 2); }, "A.dims[0]==A.dims[1]",
       "Can only invert square matrices"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    RealArray a = c.argument();
    EXPECT_EQ(errorOf([&] { RealInverse(a); }), assertionReport(c.condition, c.message));
  }
}

TEST_F(RealInverseTest, SingularMatricesFail) {
  // Every row inconsistent; and diag(0, 1), whose second unit vector the solver solves
  // with an accepted minimum-norm solution after the first row failed: the earlier failure
  // must still fail the inverse.
  const std::vector<double> cases[] = {{1, 2, 2, 4}, {0, 0, 0, 1}, {0, 0, 0, 0}};
  for (const std::vector<double>& values : cases) {
    RealArray a = matrix(2, 2, values);
    const std::string report = errorOf([&] { RealInverse(a); });
    EXPECT_TRUE(endsWithInverseFailed(report)) << report;
    EXPECT_NE(report.find("NOT ACCEPTING SINCE TOO LARGE RESDIUAL"), std::string::npos);
  }
}

TEST_F(RealInverseTest, ZeroByOneIsInvertedToZero) {
  RealArray a = matrix(1, 1, {0.0});
  RealArray inverse;
  EXPECT_EQ(runAtRecoveryPoint([&] { inverse = RealInverse(a); }), 0);
  EXPECT_EQ(inverse.data[0], 0.0);
  // The solver still reports the failed solve of the row.
  EXPECT_NE(captured.find("NOT ACCEPTING SINCE TOO LARGE RESDIUAL"), std::string::npos);
}

TEST_F(RealInverseTest, EmptyMatrixHasAnEmptyInverse) {
  RealArray inverse = RealInverse(RealArrayNew(2, 0, 0));
  EXPECT_EQ(inverse.dims[0], 0);
  EXPECT_EQ(inverse.dims[1], 0);
  EXPECT_EQ(captured, "");
}

TEST_F(RealInverseTest, WithoutALinkedSolverTheInverseFails) {
  const PlainLinearSolve linked = ArrayLinearSolve;
  ASSERT_NE(linked, nullptr);
  ArrayLinearSolve = nullptr;
  for (int n : {1, 2}) {
    RealArray a = RealIdentity(n);
    EXPECT_EQ(errorOf([&] { RealInverse(a); }),
              "No linear solver is linked for the matrix inverse\n" +
                  assertionReport("IError==0", "Inverse failed"));
  }
  ArrayLinearSolve = linked;
}

}  // namespace

// The dense linear solver: LU (mode 2) against LAPACK's dgesv and dgecon through scipy,
// the minimum-norm path (mode 3) against scipy's lstsq with the gelsy driver, the
// diagnostics of singular systems, the second pass, the kept factorisation, and the
// private QR translations against Debian's reference routines.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/messages.h"
#include "solvers/dense_linear_solver.h"
#include "solvers/lapack_blas.h"
#include "solvers/qr_pivoting.h"
#include "support/test_fixtures.h"

// The reference routines the private translations are compared with (not in the run
// time's header: the run time must not call them).
extern "C" void dgeqpf_(const int*, const int*, double*, const int*, int*, double*, double*, int*);
extern "C" void dtzrqf_(const int*, const int*, double*, const int*, double*, int*);

// Counts of the factorisation routines the solver calls, by interposing them before
// Debian's LAPACK (the test program exports its symbols).
namespace {
int equilibrationCalls = 0;
int luCalls = 0;
template <class F>
F nextSymbol(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" void dgeequ_(const int* m, const int* n, const double* a, const int* lda, double* r,
                        double* c, double* rowcnd, double* colcnd, double* amax, int* info) {
  ++equilibrationCalls;
  using Fn = void (*)(const int*, const int*, const double*, const int*, double*, double*,
                      double*, double*, double*, int*);
  static Fn real = nextSymbol<Fn>("dgeequ_");
  real(m, n, a, lda, r, c, rowcnd, colcnd, amax, info);
}

extern "C" void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv,
                        int* info) {
  ++luCalls;
  using Fn = void (*)(const int*, const int*, double*, const int*, int*, int*);
  static Fn real = nextSymbol<Fn>("dgetrf_");
  real(m, n, a, lda, ipiv, info);
}

namespace {

// One system with its work arrays, solved through the named entry.
struct LinearSystem {
  int n;
  std::vector<double> A;  // column-major, lda = n
  std::vector<double> work;
  std::vector<int> iwork;
  int state = 0;
  int failed = -1;

  LinearSystem(int order, std::vector<double> columnMajor)
      : n(order), A(std::move(columnMajor)), work(n * n + 6 * n, -7.0), iwork(2 * n + 1, -7) {}

  std::vector<double> solve(std::vector<double> b, int mode = 3, int printSwitch = 0,
                            int debugFlags = 0, const char* const* names = nullptr) {
    int sysnum = 1, lda = n;
    double time = 2.5;
    solveLinearSystemNamed(&sysnum, &mode, A.data(), &lda, &n, b.data(), &time, &printSwitch,
                           &debugFlags, work.data(), iwork.data(), &state, names, &failed);
    return b;
  }
  int rank() const { return iwork[n]; }
  std::vector<int> flags() const { return {iwork.begin() + n + 1, iwork.end()}; }
};

// Reads whitespace-separated numbers (exact for 17 significant digits).
std::vector<double> readNumbers(const fs::path& file) {
  std::ifstream in(file);
  std::vector<double> values;
  for (std::string word; in >> word;) values.push_back(std::strtod(word.c_str(), nullptr));
  return values;
}

// The reference answers computed by scipy for cases the script draws itself.
std::vector<double> scipyCases(const std::string& script) {
  TemporaryDirectory dir;
  ProgramResult result = runPython(dir, script);
  EXPECT_EQ(result.exitCode, 0) << result.out;
  return readNumbers(dir.path() / "cases.txt");
}

// The numbers of scipyCases read in order, a case after the other.
struct CaseReader {
  const std::vector<double>& v;
  std::size_t at = 0;
  bool more() const { return at < v.size(); }
  double next() { return v[at++]; }
  std::vector<double> take(std::size_t count) {
    std::vector<double> part(v.begin() + at, v.begin() + at + count);
    at += count;
    return part;
  }
};

// Python: the equilibration bits the solver's state word shows (DGEEQU, then DLAQGE's
// decision with its threshold 0.1), and the matrix DLAQGE leaves.
const char* equilibrationPython = R"(
import numpy as np, scipy.linalg as sl
from scipy.linalg import lapack
def equilibrate(A):
    r, c, rowcnd, colcnd, amax, info = lapack.dgeequ(A)
    if info != 0:
        return A, 0
    small = 2.2250738585072014e-308 / 2.220446049250313e-16
    rows = not (rowcnd >= 0.1 and amax >= small and amax <= 1 / small)
    cols = colcnd < 0.1
    S = A.copy()
    if rows: S = S * r[:, None]
    if cols: S = S * c[None, :]
    return S, (0x100 if rows else 0) + (0x200 if cols else 0)
def put(f, values):
    f.write(' '.join(repr(float(v)) for v in np.ravel(values)) + '\n')
)";

TEST(DenseLinearSolver, LuModeAgreesWithDgesvAndDgecon) {
  // Random systems of sizes 1 to 50 with rows of different magnitude, so that the
  // equilibration acts; each: n, A (by columns), b, x of dgesv, 1-norm condition number,
  // the expected state word.
  const std::string script = std::string(equilibrationPython) + R"(
rng = np.random.default_rng(16)
with open('cases.txt', 'w') as f:
    for n in range(1, 51):
        A = rng.uniform(-1, 1, (n, n)) + n * np.eye(n) * rng.uniform(0.5, 2)
        A = A * (10.0 ** rng.integers(-3, 4, n))[:, None]
        b = rng.uniform(-1, 1, n)
        lu, piv, x, info = lapack.dgesv(A, b)
        S, bits = equilibrate(A)
        lu, piv, info = lapack.dgetrf(S)
        rcond, info = lapack.dgecon(lu, np.linalg.norm(S, 1), norm='1')
        put(f, [n]); put(f, A.T); put(f, b); put(f, x)
        put(f, [np.linalg.cond(A, 1), bits + (1 if rcond > 2.220446049250313e-09 else 2)])
)";
  const std::vector<double> v = scipyCases(script);
  CaseReader in{v};
  size_t cases = 0;
  while (in.more()) {
    const int n = static_cast<int>(in.next());
    const std::vector<double> A = in.take(n * n), b = in.take(n), expected = in.take(n);
    const double cond = in.next();
    const int expectedState = static_cast<int>(in.next());
    LinearSystem s(n, A);
    const std::vector<double> x = s.solve(b, 2);
    EXPECT_EQ(s.failed, 0) << "n = " << n;
    EXPECT_EQ(s.state, expectedState) << "n = " << n;
    double scale = 1.0;
    for (double e : expected) scale = std::max(scale, std::fabs(e));
    for (int i = 0; i < n; ++i)
      EXPECT_NEAR(x[i], expected[i], 1e-12 * cond * scale) << "n = " << n << ", i = " << i;
    ++cases;
  }
  EXPECT_EQ(cases, 50u);
}

TEST(DenseLinearSolver, LuAttemptFollowsDgeconAtTheTolerance) {
  // Matrices U diag(s) V' with 1-norm condition numbers around 1/tol: the state word
  // shows LU exactly when dgecon's estimate on the equilibrated matrix exceeds tol.
  const std::string script = std::string(equilibrationPython) + R"(
rng = np.random.default_rng(1606)
with open('cases.txt', 'w') as f:
    for k in range(40):
        n = int(rng.integers(2, 12))
        U, _ = np.linalg.qr(rng.standard_normal((n, n)))
        V, _ = np.linalg.qr(rng.standard_normal((n, n)))
        s = np.logspace(0, -float(rng.uniform(7.5, 9.5)), n)
        A = U @ np.diag(s) @ V.T
        S, bits = equilibrate(A)
        lu, piv, info = lapack.dgetrf(S)
        rcond, info = lapack.dgecon(lu, np.linalg.norm(S, 1), norm='1')
        put(f, [n]); put(f, A.T); put(f, [bits + (1 if rcond > 2.220446049250313e-09 else 2)])
)";
  const std::vector<double> v = scipyCases(script);
  CaseReader in{v};
  int lu = 0, qr = 0;
  while (in.more()) {
    const int n = static_cast<int>(in.next());
    const std::vector<double> A = in.take(n * n);
    const int expectedState = static_cast<int>(in.next());
    LinearSystem s(n, A);
    s.solve(std::vector<double>(n, 1.0), 2);
    EXPECT_EQ(s.state, expectedState) << "n = " << n;
    ((expectedState & 3) == 1 ? lu : qr)++;
  }
  EXPECT_GT(lu, 0);
  EXPECT_GT(qr, 0);
}

TEST(DenseLinearSolver, MinimumNormModeAgreesWithGelsy) {
  // Consistent rank-deficient systems with positive entries (no equilibration); each:
  // n, A, b, x and rank of scipy.linalg.lstsq with the gelsy driver and cond = tol.
  const std::string script = std::string(equilibrationPython) + R"(
rng = np.random.default_rng(4106)
with open('cases.txt', 'w') as f:
    count = 0
    while count < 30:
        n = int(rng.integers(2, 31))
        r = int(rng.integers(1, n))
        A = rng.uniform(0.5, 1.5, (n, r)) @ rng.uniform(0.5, 1.5, (r, n))
        if equilibrate(A)[1] != 0: continue
        b = A @ rng.uniform(-1, 1, n)
        x, res, rank, sv = sl.lstsq(A, b, cond=2.22e-9, lapack_driver='gelsy')
        put(f, [n]); put(f, A.T); put(f, b); put(f, x); put(f, [rank])
        count += 1
)";
  const std::vector<double> v = scipyCases(script);
  CaseReader in{v};
  size_t cases = 0;
  while (in.more()) {
    const int n = static_cast<int>(in.next());
    const std::vector<double> A = in.take(n * n), b = in.take(n), expected = in.take(n);
    const int rank = static_cast<int>(in.next());
    LinearSystem s(n, A);
    const std::vector<double> x = s.solve(b, 3);
    EXPECT_EQ(s.failed, 0) << "n = " << n;
    EXPECT_EQ(s.state, 2) << "n = " << n;
    EXPECT_EQ(s.rank(), rank) << "n = " << n;
    int flagged = 0;
    for (int f : s.flags()) flagged += f;
    EXPECT_EQ(flagged, n - rank);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(x[i], expected[i], 1e-10) << "n = " << n;
    ++cases;
  }
  EXPECT_EQ(cases, 30u);
}

// Two equal rows: A = [[1, 2], [1, 2]] by columns.
const std::vector<double> equalRows = {1, 1, 2, 2};

TEST(DenseLinearSolver, ConsistentSingularSystemWarnsOnlyWhenAsked) {
  const char* names[] = {"flue.x", "flue.y"};
  struct Case {
    int printSwitch, debugFlags;
    const char* const* names;
    bool warning;
  } cases[] = {{1, 0x1000, names, true}, {1, 0x1000, nullptr, true}, {0, 0x1000, names, false},
               {1, 0x400, names, false}, {1, 0, nullptr, false}};
  for (const Case& c : cases) {
    LinearSystem s(2, equalRows);
    captureMessages();
    const std::vector<double> x = s.solve({3, 3}, 3, c.printSwitch, c.debugFlags, c.names);
    const std::string out = capturedMessages();
    EXPECT_NEAR(x[0], 0.6, 1e-14);
    EXPECT_NEAR(x[1], 1.2, 1e-14);
    EXPECT_EQ(s.failed, 0);
    EXPECT_EQ(s.rank(), 1);
    const std::vector<int> flags = s.flags();
    EXPECT_EQ(flags[0] + flags[1], 1);
    if (!c.warning) {
      EXPECT_EQ(out, "");
      continue;
    }
    // whole lines, in order (the block once ran together into one line)
    const int flagged = flags[0] == 1 ? 0 : 1;
    const std::string variables =
        c.names ? "... Variables which cannot be uniquely computed:\n" + std::string(names[flagged]) +
                      " = " + (flagged == 0 ? "0.6" : "1.2") + "\n"
                : "...    Variables X(i) which cannot be uniquely computed:\n... " +
                      std::to_string(flagged + 1) + "\n";
    EXPECT_EQ(out, "... System of equations is singular at Time = 2.5\n"
                   "...    Linear system of equations number = 1\n" +
                       variables + "... Simulation continues with minimum norm solution.\n");
  }
}

TEST(DenseLinearSolver, InconsistentSingularSystemFailsWithItsResiduals) {
  for (int printSwitch : {0, 1}) {
    LinearSystem s(2, equalRows);
    captureMessages();
    s.solve({3, 4}, 3, printSwitch, 0);
    const std::string out = capturedMessages();
    EXPECT_EQ(s.failed, 1);
    const size_t r1 = out.find("Residual component 1 of system 1 is -5.000000e-01\n");
    const size_t r2 = out.find("Residual component 2 of system 1 is 5.000000e-01\n");
    const size_t head = out.find("\nLINEAR SYSTEM OF EQUATIONS IS SINGULAR AT TIME = 2.5\n");
    const size_t tail = out.find("\n... NOT ACCEPTING SINCE TOO LARGE RESDIUAL\n");
    ASSERT_NE(r1, std::string::npos) << out;
    ASSERT_NE(r2, std::string::npos) << out;
    ASSERT_NE(head, std::string::npos) << out;
    ASSERT_NE(tail, std::string::npos) << out;
    EXPECT_LT(r1, r2);
    EXPECT_LT(r2, head);
    EXPECT_LT(head, tail);
  }
}

TEST(DenseLinearSolver, RankAtTheEpsilonGivesASecondPass) {
  LinearSystem s(2, {1, 1, 1, 1 + 1e-10});
  captureMessages();
  const std::vector<double> x = s.solve({0, 1e-8}, 3);
  EXPECT_EQ(s.failed, 0);
  EXPECT_EQ(s.rank(), 2);
  EXPECT_EQ(s.flags(), (std::vector<int>{0, 0}));
  // The exact solution of the stored system is (-1e-8, 1e-8) / d with d the stored
  // 1 + 1e-10 less 1 (about (-100, 100)); the condition number is about 4e10, so the
  // error bound is about 4e10 * 2.2e-16 * 100.
  const double d = (1 + 1e-10) - 1;
  EXPECT_NEAR(x[0], -1e-8 / d, 1e-3);
  EXPECT_NEAR(x[1], 1e-8 / d, 1e-3);
  EXPECT_EQ(capturedMessages(), "");
}

TEST(DenseLinearSolver, ZeroMatrixAndNonFiniteInputsFail) {
  const double nan = std::nan("");
  struct Case {
    std::vector<double> A, b;
    const char* line;  // a line the failure prints
  } cases[] = {
      {{0, 0, 0, 0}, {1, 2}, "Solution component 1 of system 1 is "},
      {equalRows, {nan, 3}, "Rhs component 1 of system 1 is nan"},
      {equalRows, {3, std::numeric_limits<double>::infinity()}, "Rhs component 2 of system 1 is inf"},
      {{2, 0, 0, 3}, {nan, 1}, "Solution component 1 of system 1 is nan"},
  };
  for (const Case& c : cases) {
    LinearSystem s(2, c.A);
    captureMessages();
    s.solve(c.b, 3);
    EXPECT_EQ(s.failed, 1);
    EXPECT_NE(capturedMessages().find(c.line), std::string::npos) << capturedMessages();
    EXPECT_NE(capturedMessages().find("... NOT ACCEPTING SINCE TOO LARGE RESDIUAL"),
              std::string::npos);
  }
}

TEST(DenseLinearSolver, LongNamesAreCut) {
  const std::string longName(150, 'q');
  const char* names[] = {longName.c_str(), "b"};
  LinearSystem s(2, {0, 0, 0, 0});
  captureMessages();
  s.solve({1, 1}, 3, 0, 0, names);
  const std::string out = capturedMessages();
  EXPECT_NE(out.find("In system 1 " + std::string(140, 'q') + "... = "), std::string::npos) << out;
  EXPECT_EQ(out.find(std::string(141, 'q')), std::string::npos);
  EXPECT_NE(out.find("In system 1 b = "), std::string::npos);
}

TEST(DenseLinearSolver, KeptFactorisationOnlySolves) {
  // A regular system (mode 3 and mode 2), then another right-hand side with the state
  // word kept: no equilibration or LU call, and the matrix is not read (it is zeroed).
  for (int mode : {3, 2}) {
    LinearSystem s(3, {4, 1, 0, 1, 5, 2, 0, 2, 6});
    equilibrationCalls = luCalls = 0;
    std::vector<double> x = s.solve({5, 8, 8}, mode);
    EXPECT_EQ(s.state & 3, mode == 3 ? 2 : 1);
    EXPECT_EQ(equilibrationCalls, 1);
    EXPECT_EQ(luCalls, mode == 3 ? 0 : 1);
    for (double xi : x) EXPECT_NEAR(xi, 1.0, 1e-14);
    std::fill(s.A.begin(), s.A.end(), 0.0);
    x = s.solve({4, 6, 8}, mode);
    EXPECT_EQ(equilibrationCalls, 1);
    EXPECT_EQ(luCalls, mode == 3 ? 0 : 1);
    EXPECT_EQ(s.failed, 0);
    const double expected[] = {6.0 / 7, 4.0 / 7, 8.0 / 7};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(x[i], expected[i], 1e-14);
  }
}

TEST(DenseLinearSolver, ReportOnlyOptionAndLooseTolerance) {
  // With the report-only word the inconsistent system is reported but accepted; the
  // looser tolerance accepts a residual of 1e-6.
  double A[] = {1, 1, 2, 2};
  int sysnum = 1, mode = 3, lda = 2, n = 2, ps = 0, flags = 0, state = 0, failed = -1;
  double time = 0, work[16], b[] = {3, 4};
  int iwork[5];
  LinearSolveOptions reportOnly{0, 0, 1};
  captureMessages();
  solveLinearSystem(&sysnum, &mode, A, &lda, &n, b, &time, &ps, &flags, work, iwork, &state,
                    nullptr, &failed, &reportOnly);
  EXPECT_EQ(failed, 0);
  EXPECT_NE(capturedMessages().find("Residual component 1"), std::string::npos);
  LinearSolveOptions loose{1, 0, 0};
  double nearly[] = {3, 3 + 1e-6};
  state = 0;
  solveLinearSystem(&sysnum, &mode, A, &lda, &n, nearly, &time, &ps, &flags, work, iwork, &state,
                    nullptr, &failed, &loose);
  EXPECT_EQ(failed, 0);
  double strict[] = {3, 3 + 1e-6};
  state = 0;
  solveLinearSystemPlain(&sysnum, &mode, A, &lda, &n, strict, &time, &ps, &flags, work, iwork,
                         &state, &failed);
  EXPECT_EQ(failed, 1);
}

// The private QR routines against Debian's reference ones on random matrices (the
// norms differ in the last bits only).
TEST(PrivateQr, AgreesWithReferenceDgeqpfAndDtzrqf) {
  std::mt19937_64 random(107);
  std::uniform_real_distribution<double> uniform(-1, 1);
  for (int n : {1, 2, 5, 17, 40}) {
    for (int m : {n, n + 3}) {
      std::vector<double> a(m * n);
      for (double& x : a) x = uniform(random);
      std::vector<double> b = a, tauA(n), tauB(n), workA(3 * n), workB(3 * n);
      std::vector<int> jA(n, 0), jB(n, 0);
      jA[n - 1] = jB[n - 1] = 1;  // one leading column too
      int info = 0;
      tarvlapack::DGEQPF(&m, &n, a.data(), &m, jA.data(), tauA.data(), workA.data(), &info);
      EXPECT_EQ(info, 0);
      dgeqpf_(&m, &n, b.data(), &m, jB.data(), tauB.data(), workB.data(), &info);
      EXPECT_EQ(jA, jB);
      for (int k = 0; k < m * n; ++k) EXPECT_NEAR(a[k], b[k], 1e-13);
      for (int k = 0; k < n; ++k) EXPECT_NEAR(tauA[k], tauB[k], 1e-13);
    }
    // The trapezoid of the first r rows of a random upper n x n matrix.
    const int r = (n + 1) / 2;
    std::vector<double> t(r * n, 0.0);
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < r && i <= j; ++i) t[i + j * r] = uniform(random);
    std::vector<double> u = t, tauT(r), tauU(r);
    int info = 0;
    tarvlapack::DTZRQF(&r, &n, t.data(), &r, tauT.data(), &info);
    dtzrqf_(&r, &n, u.data(), &r, tauU.data(), &info);
    for (size_t k = 0; k < t.size(); ++k) EXPECT_NEAR(t[k], u[k], 1e-13);
    for (int k = 0; k < r; ++k) EXPECT_NEAR(tauT[k], tauU[k], 1e-13);
  }
}

TEST(PrivateQr, ArgumentErrorsAndNonFiniteColumns) {
  double a[4] = {1, 2, 3, 4}, tau[2], work[6];
  int jpvt[2] = {0, 0}, info = 0;
  const int m = 2, bad = -1, n = 2, lda1 = 1;
  tarvlapack::DGEQPF(&bad, &n, a, &m, jpvt, tau, work, &info);
  EXPECT_EQ(info, -1);
  tarvlapack::DGEQPF(&m, &n, a, &lda1, jpvt, tau, work, &info);
  EXPECT_EQ(info, -4);
  const int three = 3;
  tarvlapack::DTZRQF(&three, &n, a, &three, tau, &info);
  EXPECT_EQ(info, -2);
  // A column with an infinite element has the largest norm: it is the first pivot.
  double b[4] = {1, 2, std::numeric_limits<double>::infinity(), 0};
  tarvlapack::DGEQPF(&m, &n, b, &m, jpvt, tau, work, &info);
  EXPECT_EQ(jpvt[0], 2);
}

// The written-out solve with a kept QR factor gives the bits of Debian's DORM2R and DTRSM
// (one right-hand side): sparse factors with zero reflector tails and zero columns
// (tau 0), right-hand sides with zero stretches, signed zeros, infinities and NaN.
TEST(PrivateQr, KeptFactorSolveHasTheBitsOfDorm2rAndDtrsm) {
  std::mt19937_64 random(53);
  std::uniform_real_distribution<double> uniform(-1, 1);
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int n : {1, 2, 3, 8, 40}) {
    for (int trial = 0; trial < 40; ++trial) {
      std::vector<double> a(n * n, 0.0), tau(n), work(3 * n);
      for (double& x : a)
        if (uniform(random) > 0.4) x = uniform(random);
      if (trial % 5 == 1)
        for (int i = 0; i < n; ++i) a[i + (n - 1) * n] = 0.0;  // a zero column
      std::vector<int> pivots(n, 0);
      int info = 0;
      tarvlapack::DGEQPF(&n, &n, a.data(), &n, pivots.data(), tau.data(), work.data(), &info);
      std::vector<double> b(n);
      for (int i = 0; i < n; ++i) {
        const double u = uniform(random);
        b[i] = u > 0.5 ? 0.0 : u;
      }
      if (trial % 7 == 2) b[n / 2] = -0.0;
      if (trial % 11 == 3) b[n - 1] = inf;
      if (trial % 13 == 4) b[0] = nan;
      std::vector<double> mine = b, reference = b, scratch(n);
      const int one = 1;
      tarvlapack::applyReflectorsTransposed(n, a.data(), tau.data(), mine.data());
      dorm2r_("Left", "Transpose", &n, &one, &n, a.data(), &n, tau.data(), reference.data(), &n,
              scratch.data(), &info, 4, 9);
      ASSERT_EQ(std::memcmp(mine.data(), reference.data(), sizeof(double) * n), 0)
          << "Q^T b, order " << n << " case " << trial;
      int rank = n;
      while (rank > 0 && a[(rank - 1) * (n + 1)] == 0.0) --rank;
      const double unit = 1.0;
      tarvlapack::solveUpperTriangle(rank, a.data(), n, mine.data());
      if (rank > 0)
        dtrsm_("Left", "Upper", "No transpose", "Non-unit", &rank, &one, &unit, a.data(), &n,
               reference.data(), &n, 4, 5, 12, 8);
      ASSERT_EQ(std::memcmp(mine.data(), reference.data(), sizeof(double) * n), 0)
          << "R x = b, order " << n << " case " << trial;
    }
  }
}

}  // namespace


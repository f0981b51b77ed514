// The method table: name lookup, properties, default method, work lengths, option set-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "integration/driver_vectors.h"
#include "integration/kernels/mexx.h"
#include "integration/method_kernels.h"
#include "integration/method_table.h"
#include "common/state_record.h"

namespace {

struct MethodTableTest : ::testing::Test {
  void SetUp() override { resetSimulatorState(); }
};

TEST_F(MethodTableTest, LookupByAbbreviatedName) {
  struct Case {
    const char* name;
    int status, code;
    const char* copied;
  } cases[] = {
      {"LSODA   ", 0, methodLSODAR, "LSODAR  "},
      {"LSODE   ", 2, 0, nullptr},    // LSODE1 and LSODE2
      {"lsodar  ", 2, 0, nullptr},    // case-sensitive
      {"RKFIX4  ", 0, methodRKFIX4, "RKFIX4  "},
      {"EU      ", 0, methodEULER, "EULER   "},
  };
  for (const Case& c : cases) {
    char name[9];
    std::memcpy(name, c.name, 9);
    int code = 0, mode = 1, status = -1;
    methodLookup(&code, name, &mode, &status, 8);
    EXPECT_EQ(status, c.status) << c.name;
    if (c.status == 0) {
      EXPECT_EQ(code, c.code);
      EXPECT_EQ(std::string(name, 8), c.copied);
      EXPECT_EQ(std::string(driver::state().methodName), std::string(c.copied));
    }
  }
  int code = 16, mode = 0, status = 0;
  char name[9] = "        ";
  methodLookup(&code, name, &mode, &status, 8);
  EXPECT_EQ(status, 2);
  code = 14;
  methodLookup(&code, name, &mode, &status, 8);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(std::string(name, 8), "RKFIX4  ");
  EXPECT_EQ(driver::state().properties.fixedStep, 1);
  EXPECT_EQ(driver::state().properties.order, 4);
}

TEST_F(MethodTableTest, DefaultMethodFollowsTheModel) {
  IntegrationState& s = driver::state();
  int control[modelControlWords] = {};
  double duser[duserElements] = {0.02, 1.0, 1e37, 0.0};
  currentState().block.modelControl = control;
  currentState().block.duser = duser;
  struct Case {
    int modelClass, ng, stiff, fixedRequest, code;
  } cases[] = {
      {classODE, 3, 0, 0, methodLSODAR}, {classODE, 0, 1, 0, methodLSODE2},
      {classODE, 0, 0, 0, methodDEABM},  {classDAE, 0, 0, 0, methodDASSL},
      {classHDAE, 0, 0, 0, methodODASSL}, {classInline, 0, 0, 0, methodIDASSL},
      {classODE, 3, 0, 1, methodEULER},
  };
  for (const Case& c : cases) {
    s.modelClass = c.modelClass;
    s.ng = c.ng;
    control[controlFixedStep] = c.fixedRequest;
    int stiff = c.stiff, status = -1;
    methodDefault(&stiff, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(currentState().experiment.method, c.code);
  }
  EXPECT_EQ(currentState().experiment.fixedStep, 0.02);
  EXPECT_EQ(std::string(s.methodName), "EULER   ");
  int unused = 0, status = -1;
  methodDescription(&unused, &status);
  EXPECT_EQ(std::string(s.methodDescription).substr(0, 47),
            "One-step solver with fixed stepsize and order 1");
  EXPECT_EQ(std::strlen(s.methodDescription), 132u);
  currentState().block.modelControl = nullptr;
  currentState().block.duser = nullptr;
}

TEST_F(MethodTableTest, WorkLengths) {
  int lidum = 0, ldum = 0;
  // LSODAR, 83 states, 212 crossing functions.
  methodWorkLengths(methodLSODAR, 83, 212, 212, 0, nullptr, &lidum, &ldum);
  EXPECT_EQ(lidum, 103);
  EXPECT_EQ(ldum, 15183);
  // Sized with the declared crossing count, also when fewer are active.
  methodWorkLengths(methodLSODAR, 83, 10, 212, 0, nullptr, &lidum, &ldum);
  EXPECT_EQ(ldum, 15183);
  const int nf[5] = {4, 0, 0, 2, 1};
  methodWorkLengths(methodMEXX, 4, 0, 0, 1, nf, &lidum, &ldum);   // k = 8 (four columns)
  EXPECT_EQ(lidum, 7);
  EXPECT_EQ(ldum, (7 + 5 + 8) * 7 + 3 * 4 + 4 + 1);
  methodWorkLengths(methodMEXX, 4, 0, 0, 9, nf, &lidum, &ldum);   // k = 9
  EXPECT_EQ(ldum, (7 + 5 + 9) * 7 + 3 * 4 + 4 + 1);
  methodWorkLengths(methodMEXX, 4, 0, 0, 30, nf, &lidum, &ldum);  // k = 24
  EXPECT_EQ(ldum, (7 + 5 + 24) * 7 + 3 * 4 + 4 + 1);
  // MEXX's work covers what its kernel needs for every OrdMax (MAXORD at least 2) and
  // group sizes, also where group 1 outweighs the others
  const int groups[][3] = {{1, 0, 0}, {4, 1, 0}, {4, 1, 1}, {50, 1, 0}, {3, 0, 2}};
  for (const auto& gr : groups) {
    const int sizes[5] = {gr[0], 0, 0, gr[1], gr[2]};
    for (int ordMax = 0; ordMax <= 30; ++ordMax) {
      methodWorkLengths(methodMEXX, gr[0], 0, 0, ordMax, sizes, &lidum, &ldum);
      const int km = mexxColumns(ordMax > 0 ? 1 : 0, std::max(ordMax, 2));
      EXPECT_GE(ldum, mexxRealWork(km, gr[0], gr[1], gr[2])) << gr[0] << " OrdMax " << ordMax;
      EXPECT_EQ(lidum, gr[0] + gr[1] + gr[2]);
    }
  }
  // the stage vectors ((2p - 1) n), then the start point of the last step and two times
  const int fixed[4][2] = {{methodEULER, 12}, {methodRKFIX2, 22}, {methodRKFIX3, 32},
                           {methodRKFIX4, 42}};
  for (const auto& f : fixed) {
    methodWorkLengths(f[0], 5, 0, 0, 0, nullptr, &lidum, &ldum);
    EXPECT_EQ(lidum, 0);
    EXPECT_EQ(ldum, f[1]);
  }
  methodWorkLengths(methodDASSL, 3, 2, 2, 0, nullptr, &lidum, &ldum);
  EXPECT_EQ(ldum, (3 + 4 + 5) * 3 + 50 + 6);
}

// A run whose model rejects the point the kernel returned ends at the point before it
// where the kernel's row says where that point is kept: the fixed-step methods keep the
// start of their last step (the explicit steps of order 1 and 2 never evaluate their
// result); no other kernel keeps one.
TEST_F(MethodTableTest, ExactlyTheFixedStepMethodsKeepAnAcceptedPoint) {
  for (int code = 1; code <= methodCount; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(MethodKernelTable[code].acceptedPoint != nullptr,
              MethodPropertyTable[code].fixedStep != 0);
  }
}

TEST_F(MethodTableTest, WorkLengthsBeyondTheIntRangeAreRefused) {
  // LSODE2 needs (n + 9) n + 22 doubles: n = 46000 fits an int, n = 46341 (n * n alone
  // exceeds 2^31 - 1) does not, and neither do ten times the states of LSODAR.
  int lidum = -1, ldum = -1;
  EXPECT_TRUE(methodWorkLengths(methodLSODE2, 46000, 0, 0, 0, nullptr, &lidum, &ldum));
  EXPECT_EQ(ldum, 46009 * 46000 + 22);
  EXPECT_EQ(lidum, 46020);
  EXPECT_FALSE(methodWorkLengths(methodLSODE2, 46341, 0, 0, 0, nullptr, &lidum, &ldum));
  EXPECT_EQ(ldum, 0);
  EXPECT_FALSE(methodWorkLengths(methodLSODAR, 463410, 0, 0, 0, nullptr, &lidum, &ldum));
  EXPECT_FALSE(methodWorkLengths(methodGRK4T, 46341, 0, 0, 0, nullptr, &lidum, &ldum));
  // The start-up's allocation refuses them with a message and a failed status.
  IntegrationState& s = driver::state();
  ExperimentSettings& e = currentState().experiment;
  e.method = methodLSODE2;
  int code = e.method, mode = 0, status = 0;
  methodLookup(&code, nullptr, &mode, &status, 0);
  s.nx = s.neq = 46341;
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  methodWorkAlloc(&status);
  std::string out = testing::internal::GetCapturedStdout();
  out += testing::internal::GetCapturedStderr();
  EXPECT_NE(status, 0);
  EXPECT_NE(out.find("Work arrays of integration method LSODE2 for 46341 states need more "
                     "than 2147483647 elements."),
            std::string::npos)
      << out;
  EXPECT_EQ(s.dumIndex, 0);
  EXPECT_EQ(s.ldum, 0);
}

TEST_F(MethodTableTest, OptionSetupOfAFixedStepMethod) {
  IntegrationState& s = driver::state();
  ExperimentSettings& e = currentState().experiment;
  e.method = methodRKFIX3;
  e.fixedStep = 0.05;
  e.grid = 3;
  e.dense = 3;
  e.hMax = 1.0;
  e.ordmax = 0;
  e.startTime = 2.0;
  int code = e.method, mode = 0, status = 0;
  methodLookup(&code, nullptr, &mode, &status, 0);
  s.neq = s.nx = 2;
  methodInfoSetup(&status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(e.grid, 1);                 // Grid 3 becomes 1 for a fixed-step method
  EXPECT_EQ(s.info[infoEveryStep], 0);
  EXPECT_EQ(s.info[infoMaxStep], 1);
  EXPECT_EQ(s.info[infoMaxOrder], 1);
  EXPECT_EQ(s.info[infoUseTstop], 1);
  EXPECT_EQ(s.realData.hmax, 0.05);     // the fixed step
  EXPECT_EQ(s.intData.maxord, 3);
  EXPECT_EQ(s.realData.timeReached, 2.0);
  EXPECT_EQ(s.info[infoStart], 0);
  // MEXX takes at least order 2.
  e.method = methodMEXX;
  e.ordmax = 1;
  code = e.method;
  methodLookup(&code, nullptr, &mode, &status, 0);
  methodInfoSetup(&status);
  EXPECT_EQ(s.intData.maxord, 2);
}

}  // namespace

// The integration settings checks: corrections with their notes, rejections with their
// numbered errors, and non-finite values from the input file.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "integration/driver_vectors.h"
#include "integration/integration_driver.h"
#include "common/error_texts.h"
#include "common/state_record.h"
#include "support/test_fixtures.h"

namespace {

// The fixed beginning of a numbered control text (up to its first placeholder).
std::string head(int code) {
  // The cut drops everything from the first placeholder on, since the values printed there differ
  // from case to case. A text without a placeholder comes back whole: find gives npos, and substr
  // then takes the full length.
  const std::string text = ControlErrorTexts[code];
  return text.substr(0, text.find('%'));
}

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Gives each case a complete set of accepted settings, so that a case changes only what it is
// about and any error or note comes from that change. check() then runs the settings checks on the
// shared simulator state, and the printed texts are read back through capturedMessages().
struct SettingsChecksTest : ::testing::Test {
  ExperimentSettings* e = nullptr;
  void SetUp() override {
    // Must come first, as it would undo the assignments below. Settings not assigned here, such as
    // h0, hMax, hMin, fixedStep and tgrid, start from what this reset leaves.
    resetSimulatorState();
    captureMessages();
    driver::state().relativeTimeEpsilon = 1e-14;
    driver::state().modelClass = classODE;
    e = &currentState().experiment;
    // The defaults of the model set-up.
    e->startTime = 0;
    e->stopTime = 10;
    // With an increment of 0 the grid follows from nCom alone: 10 / 100 gives a dT of 0.1.
    e->increment = 0;
    e->nCom = 100;
    e->tolerance = 1e-4;
    e->method = methodRKFIX4;
    e->grid = 1;
    e->nt = 1;
    e->dense = 3;
    e->evgrid = 1;
    e->evu = 1;
    e->pdebug = 100;
    e->eviter = 20;
    e->tEps = 1e-12;
    e->evEps = 1e-10;
    e->tscale = 1.0;
    e->fexcep = 1;
    e->shared = 1;
    OutputFlags& o = currentState().output;
    // Filled by position, so a member added to or moved within OutputFlags shifts these values
    // without a compile error.
    o = OutputFlags{1, 1, 0, 1, 1, 0, 1, 1, 0, 0, 1, 0, 1};
  }
  void TearDown() override { currentState().host.messageCallback = nullptr; }
  int check() {
    // Neither 0 nor 1, so a check that returned without setting the status would match no expected
    // value.
    int status = -1;
    checkIntegratorSettings(&status);
    return status;
  }
};

TEST_F(SettingsChecksTest, TableOfCases) {
  struct Case {
    const char* what;
    std::function<void(ExperimentSettings&, OutputFlags&)> set;
    // 0 when the settings are accepted, also after a correction with a note; 1 when they are
    // rejected.
    int status;
    std::vector<std::string> printed;   // in this order
    // Looks at the settings after the check, for corrected or untouched values; nullptr where
    // there is nothing to look at.
    std::function<void(const ExperimentSettings&)> after;
  };
  const std::vector<Case> cases = {
      {"dT 0.3 nCom 100", [](auto& e, auto&) { e.increment = 0.3; }, 0,
       {"... communication grid size dT changed to 1.00000e-01"},
       [](auto& e) {
         // 10 / 0.3 rounds to 33 intervals, fewer than the 100 of nCom, so nCom stays and dT
         // becomes 10 / 100 = 0.1.
         EXPECT_DOUBLE_EQ(e.increment, 0.1);
         EXPECT_EQ(e.nCom, 100);
       }},
      {"dT 0.3 nCom 10",
       [](auto& e, auto&) {
         // Here the 33 intervals that follow from dT exceed nCom = 10, so nCom is raised to 33 and
         // dT is fitted to the whole interval: 10 / 33 = 0.30303.
         e.increment = 0.3;
         e.nCom = 10;
       },
       0,
       {"... number of communication intervals nCom changed to 33",
        "... communication grid size dT changed to 3.03030e-01"},
       [](auto& e) { EXPECT_EQ(e.nCom, 33); }},
      {"dT 0 nCom 0", [](auto& e, auto&) { e.nCom = 0; }, 1, {head(7)}, nullptr},
      {"tEnd = T0",
       [](auto& e, auto&) {
         e.stopTime = 0;
         e.increment = 0.1;
         e.nCom = 5;
       },
       0, {}, [](auto& e) {
         // An interval of length zero is accepted, and neither grid setting is recomputed from it.
         EXPECT_EQ(e.nCom, 5);
         EXPECT_EQ(e.increment, 0.1);
       }},
      {"tEnd < T0", [](auto& e, auto&) { e.stopTime = -1; }, 1, {head(5)}, nullptr},
      {"hMin above hMax",
       [](auto& e, auto&) {
         e.method = methodLSODAR;
         e.hMax = 0.01;
         e.hMin = 0.1;
       },
       0,
       {"\n... minimum stepsize HMIN bigger than maximum stepsize HMAX.",
        "    Reduced to HMIN = 1.0e-02  (= HMAX)"},
       [](auto& e) { EXPECT_EQ(e.hMin, 0.01); }},
      {"lprec 2", [](auto&, auto& o) { o.lprec = 2; }, 1, {head(60), "lprec"}, nullptr},
      {"lform 5 is not tested", [](auto&, auto& o) { o.lform = 5; }, 0, {}, nullptr},
      {"time grid not increasing",
       [](auto& e, auto&) {
         // Static because the settings hold a pointer to the points and check() runs after this
         // lambda has returned. The third point equals the second, and the points must strictly
         // increase; the message counts them from 1.
         static double grid[4] = {0, 1, 1, 2};
         e.tgrid = grid;
         e.ntgrid = 4;
         e.grid = 2;
         // The method decides the replacement for an unusable grid 2: LSODAR falls back to grid 3,
         // while RKFIX4 in the next case falls back to grid 1.
         e.method = methodLSODAR;
       },
       0, {head(37), "3 ) = 1.000000e+00,\n tCom( 2 ) = 1.000000e+00", head(36)},
       [](auto& e) { EXPECT_EQ(e.grid, 3); }},
      {"Grid 2 without a grid, RKFIX", [](auto& e, auto&) { e.grid = 2; }, 0, {head(71)},
       [](auto& e) { EXPECT_EQ(e.grid, 1); }},
      {"fexcep 5", [](auto& e, auto&) { e.fexcep = 5; }, 0, {head(73)},
       [](auto& e) { EXPECT_EQ(e.fexcep, 1); }},
      {"shared 7", [](auto& e, auto&) { e.shared = 7; }, 0, {head(74)},
       [](auto& e) { EXPECT_EQ(e.shared, 0); }},
      {"method 16", [](auto& e, auto&) { e.method = 16; }, 1, {head(10), "rkfix4  |   14"},
       nullptr},
      {"method 0", [](auto& e, auto&) { e.method = 0; }, 1, {head(10)}, nullptr},
      {"RKFIX2 with Grid 3",
       [](auto& e, auto&) {
         e.method = methodRKFIX2;
         e.grid = 3;
       },
       1, {head(70)}, nullptr},
      {"H0 ignored by RKFIX4", [](auto& e, auto&) { e.h0 = 0.1; }, 0,
       {"\n... Initial stepsize H0 ignored for used integration method RKFIX4"}, nullptr},
      {"Grid 6", [](auto& e, auto&) { e.grid = 6; }, 1, {head(14)}, nullptr},
      {"EvIter 0", [](auto& e, auto&) { e.eviter = 0; }, 1, {head(34)}, nullptr},
      // Values from the input file that are not finite fail every range test.
      {"tEnd NaN", [](auto& e, auto&) { e.stopTime = nan; }, 1, {head(5)}, nullptr},
      {"dT NaN", [](auto& e, auto&) { e.increment = nan; }, 1, {head(6)}, nullptr},
      {"dT infinite", [](auto& e, auto&) { e.increment = inf; }, 1, {head(6)}, nullptr},
      {"tolerance NaN", [](auto& e, auto&) { e.tolerance = nan; }, 1, {head(9)}, nullptr},
      {"tolerance infinite", [](auto& e, auto&) { e.tolerance = inf; }, 1, {head(9)}, nullptr},
      {"hMax NaN", [](auto& e, auto&) { e.hMax = nan; }, 1, {head(29)}, nullptr},
      {"hMin infinite", [](auto& e, auto&) { e.hMin = inf; }, 1, {head(30)}, nullptr},
      {"tEps NaN", [](auto& e, auto&) { e.tEps = nan; }, 1, {head(32)}, nullptr},
      {"EvEps NaN", [](auto& e, auto&) { e.evEps = nan; }, 1, {head(33)}, nullptr},
      {"tscale infinite", [](auto& e, auto&) { e.tscale = inf; }, 1, {head(75)}, nullptr},
      // named as the setting it is (not as hMax, which the user did not touch)
      {"fixed step NaN", [](auto& e, auto&) { e.fixedStep = nan; }, 1,
       {"Parameter MaxFixedStep (= nan) must be a finite number.\n"}, nullptr},
      {"fixed step infinite", [](auto& e, auto&) { e.fixedStep = -inf; }, 1,
       {"Parameter MaxFixedStep (= -inf) must be a finite number.\n"}, nullptr},
      // A fixed step not above 0 means "no fixed step".
      {"fixed step negative", [](auto& e, auto&) { e.fixedStep = -0.1; }, 0, {}, nullptr},
      {"time grid with an infinite point",
       [](auto& e, auto&) {
         // The infinite point is still greater than 1, so a comparison of neighbouring points
         // alone would accept it; it has to be rejected for not being finite.
         static double grid[3] = {0, 1, inf};
         e.tgrid = grid;
         e.ntgrid = 3;
         e.grid = 2;
         e.method = methodLSODAR;
       },
       0, {head(37), head(36)}, [](auto& e) { EXPECT_EQ(e.grid, 3); }},
      // nint((tEnd - T0)/dT) beyond the int range.
      {"dT too small for nCom",
       [](auto& e, auto&) {
         // 10 / 1e-300 is about 1e301, which no int can hold, so the case expects the numbered
         // error 7 instead of a converted count.
         e.increment = 1e-300;
         e.nCom = 10;
       },
       1, {head(7)}, nullptr},
  };
  for (const Case& c : cases) {
    // The framework calls SetUp once per test, not per table row; without this call the settings
    // of one case would carry over into the next.
    SetUp();
    c.set(*e, currentState().output);
    EXPECT_EQ(check(), c.status) << c.what << "\n" << capturedMessages();
    // Each text is searched for behind the end of the previous one, which checks the order as well
    // as the presence.
    size_t at = 0;
    for (const std::string& p : c.printed) {
      const size_t found = capturedMessages().find(p, at);
      EXPECT_NE(found, std::string::npos) << c.what << ": missing \"" << p << "\" in\n" << capturedMessages();
      // After a missing text the position stays, so the remaining texts are still checked; adding
      // to npos would wrap around.
      if (found != std::string::npos) at = found + p.size();
    }
    // A case accepted without expected texts may print notes, but nothing containing "Error".
    if (c.printed.empty() && c.status == 0) {
      EXPECT_EQ(capturedMessages().find("Error"), std::string::npos) << c.what << "\n" << capturedMessages();
    }
    if (c.after) c.after(*e);
  }
}

TEST_F(SettingsChecksTest, MethodAndModelClass) {
  struct Case {
    // The error column is the number of the expected text in ControlErrorTexts, with 0 for an
    // accepted pair; the status itself is only 0 or 1.
    int modelClass, method, error;
  } cases[] = {
      {classDAE, methodEULER, 11},  {classDAE, methodDASSL, 0},
      {classInline, methodLSODAR, 77}, {classODE, methodIDASSL, 78},
      {classODE, methodDASSL, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    // Has to follow SetUp, which puts the model class back to classODE.
    driver::state().modelClass = c.modelClass;
    e->method = c.method;
    EXPECT_EQ(check(), c.error == 0 ? 0 : 1) << c.method;
    if (c.error != 0) {
      EXPECT_NE(capturedMessages().find(head(c.error)), std::string::npos) << capturedMessages();
    }
    // head() ends before the first filled-in value, so the method name in the message needs a
    // check of its own.
    if (c.error == 11) {
      EXPECT_NE(capturedMessages().find("method EULER is not"), std::string::npos);
    }
  }
}

}  // namespace

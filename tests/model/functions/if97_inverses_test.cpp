// IF97 inverse iterations and isentropic enthalpies through the probe: the region 3
// and region 5 iterations invert the states that the IAPWS releases tabulate, the
// region 3 box, and the range checks, iteration failures and guarded divisions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/model/functions/probe_runner.h"

namespace {

const std::string inverses = "Modelica.Media.Water.IF97_Utilities.BaseIF97.Inverses.";
const std::string isentropic = "Modelica.Media.Water.IF97_Utilities.BaseIF97.Isentropic.";

// IAPWS-IF97, Table 33: (T, rho) with the printed p and h. The printed nine digits
// leave about 1e-8 of uncertainty in the density.
struct Region3Point {
  double T, rho, p, h;
};
constexpr Region3Point table33[] = {
    {650.0, 500.0, 25.5837018e6, 1863.43019e3},
    {650.0, 200.0, 22.2930643e6, 2375.12401e3},
    {750.0, 500.0, 78.3095639e6, 2258.68845e3},
};

TEST(IF97Inverses, Region3InvertsTable33) {
  for (const Region3Point& point : table33) {
    char dofpt3[96];
    char dtofph3[96];
    std::snprintf(dofpt3, sizeof dofpt3, "dofpt3 %.17g %.17g 1e-7", point.p, point.T);
    std::snprintf(dtofph3, sizeof dtofph3, "dtofph3 %.17g %.17g 1e-7 1e-6", point.p, point.h);
    const std::vector<ProbeFields> a = probeBatch({dofpt3, dtofph3});
    ASSERT_EQ(a.size(), 2u) << dofpt3;
    EXPECT_NEAR(a[0].at("d"), point.rho, 1e-7 * point.rho) << dofpt3;
    EXPECT_EQ(a[0].at("error"), 0);
    EXPECT_NEAR(a[1].at("d"), point.rho, 1e-7 * point.rho) << dtofph3;
    EXPECT_NEAR(a[1].at("T"), point.T, 1e-7 * point.T) << dtofph3;
    EXPECT_EQ(a[1].at("error"), 0);
  }
}

// Above the critical pressure but below the critical temperature the iteration starts
// inside its bracket and finds the liquid-like density (python3-iapws: the region 3
// densities at which p(rho, T) is the given pressure, by root search).
TEST(IF97Inverses, Region3AboveTheCriticalPressureBelowTheCriticalTemperature) {
  const std::vector<ProbeFields> a = probeBatch(
      {"dofpt3 73351709.698532492 645.44688052178014 1e-7", "dofpt3 24884009.9543971 645.26 1e-7"});
  ASSERT_EQ(a.size(), 2u);
  EXPECT_NEAR(a[0].at("d"), 695.0504978220365, 1e-9 * 695.05);
  EXPECT_NEAR(a[1].at("d"), 525.6043700936411, 1e-9 * 525.6);
}

// IAPWS-IF97 as released in 1997, region 5: h at (1500 K, 0.5 MPa), (1500 K, 8 MPa),
// (2000 K, 8 MPa).
TEST(IF97Inverses, Region5InvertsThe1997Table) {
  struct Point {
    const char* call;
    double T;
  };
  const Point points[] = {{"tofph5 0.5e6 5219.76332e3 1e-7", 1500.0},
                          {"tofph5 8e6 5206.09634e3 1e-7", 1500.0},
                          {"tofph5 8e6 6583.80291e3 1e-7", 2000.0}};
  for (const Point& point : points) {
    const std::vector<ProbeFields> a = probeBatch({point.call});
    ASSERT_EQ(a.size(), 1u) << point.call;
    EXPECT_NEAR(a[0].at("T"), point.T, 1e-7 * point.T) << point.call;
    EXPECT_EQ(a[0].at("error"), 0);
  }
}

TEST(IF97Inverses, RegionThreeBox) {
  struct Case {
    const char* call;
    double dout, Tout;
  };
  const Case cases[] = {
      {"fixdT 800 700", 765.0, 632.644231495},           // density and T above the box
      {"fixdT 100 600", 110.0, 618.012917376},           // density below, T raised
      {"fixdT 322 647.096", 322.0, 647.096},             // the critical point stays
      {"fixdT 500 600", 500.0, 632.858090511111},        // T raised to the parabola
  };
  for (const Case& c : cases) {
    const std::vector<ProbeFields> a = probeBatch({c.call});
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].at("dout"), c.dout) << c.call;
    EXPECT_NEAR(a[0].at("Tout"), c.Tout, 1e-9) << c.call;
  }
}

// dofpt3's checks include their bounds: 16529200 Pa and 623.15 K pass, and the B23
// pressure at 623.15 K is 16529164.25 Pa.
TEST(IF97Inverses, Region3RangeChecks) {
  const std::vector<ProbeFields> ok = probeBatch({"dofpt3 16529200 623.15 1e-7"});
  ASSERT_EQ(ok.size(), 1u);
  EXPECT_NEAR(ok[0].at("d"), 574.67, 0.01);

  // The first message ends in the fixed text of its limit; String(p) prints glibc's
  // exponent.
  const ProgramResult low = runProbe({"dofpt3", "16529199", "700", "1e-7"});
  EXPECT_EQ(low.out,
            failedAnswer("p >= 16529200.0",
                         "BaseIF97.dofpt3: function called outside of region 3! p too low\np = "
                         "1.65292e+07 Pa < 1.65292e+007 Pa",
                         {inverses + "dofpt3"}));
  const std::size_t number = low.out.find("p = ") + 4;
  EXPECT_EQ(std::strtod(low.out.c_str() + number, nullptr), 1.65292e7);
  const ProgramResult cold = runProbe({"dofpt3", "2e7", "623.14", "1e-7"});
  EXPECT_EQ(cold.out,
            failedAnswer("T >= 623.15",
                         "BaseIF97.dofpt3: function called outside of region 3! T too low\nT = "
                         "623.14 K < 623.15 K",
                         {inverses + "dofpt3"}));
  const ProgramResult hot = runProbe({"dofpt3", "2e7", "700", "1e-7"});
  EXPECT_EQ(hot.out,
            failedAnswer("p >= Modelica.Media.Water.IF97_Utilities.BaseIF97.Regions.boundary23ofT(T)",
                         "BaseIF97.dofpt3: function called outside of region 3! T too high\np = "
                         "2e+07 Pa, T = 700 K",
                         {inverses + "dofpt3"}));
}

// A test that never passes ends after 50 passes with the iteration message.
TEST(IF97Inverses, IterationFailures) {
  struct Case {
    std::vector<std::string> call;
    std::string condition;
    std::string message;
  };
  const Case cases[] = {
      {{"dofpt3", "5e7", "700", "-1"}, "error <> 1",
       "error in inverse function dofpt3: iteration failed"},
      {{"dtofph3", "5e7", "2e6", "1e-7", "-1"}, "error <> 1",
       "error in inverse function dtofph3: iteration failed"},
      // The region 5 test is strict: a tolerance of 0 never passes.
      {{"tofph5", "5e6", "4e6", "0"}, "error <> 1",
       "error in inverse function tofph5: iteration failed"},
      {{"dtofph3", "2e7", "2e6", "1e-7", "1e-6"}, "subregion <> 0",
       "inverse iteration of dt from ph called in 2 phase region: this can not work"},
  };
  for (const Case& c : cases) {
    const ProgramResult result = runProbe(c.call);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, failedAnswer(c.condition, c.message, {inverses + c.call[0]}));
  }
}

// The two-phase test has a margin of 10 J/kg: hl + 10 itself is not sub-region 1.
TEST(IF97Inverses, TwoPhaseMargin) {
  const std::vector<ProbeFields> hl = probeBatch({"Regions.hl_p 2e7"});
  ASSERT_EQ(hl.size(), 1u);
  char at[64];
  char below[64];
  std::snprintf(at, sizeof at, "%.17g", hl[0].at("value") + 10.0);
  std::snprintf(below, sizeof below, "%.17g", std::nextafter(hl[0].at("value") + 10.0, 0.0));
  EXPECT_EQ(runProbe({"dtofph3", "2e7", at, "1e-7", "1e-6"}).exitCode, 1);
  EXPECT_EQ(runProbe({"dtofph3", "2e7", below, "1e-7", "1e-6"}).exitCode, 0);
}

// The region 5 iteration evaluates g5, whose pressure check stops it above 10 MPa.
TEST(IF97Inverses, Region5PressureCheck) {
  const ProgramResult result = runProbe({"tofph5", "2e7", "4e6", "1e-7"});
  EXPECT_EQ(result.out,
            failedAnswer("p <= 10000000.0",
                         "IF97 medium function g5: input pressure (= 2e+07 Pa) is higher than 10 "
                         "Mpa in region 5",
                         {"Modelica.Media.Water.IF97_Utilities.BaseIF97.Basic.g5",
                          inverses + "tofph5"}));
}

// python3-iapws: the saturated enthalpies at 101325 Pa (T_s = 373.1243 K) are
// 418.990718 and 2675.53147 kJ/kg.
TEST(IF97Inverses, IsentropicEnthalpies) {
  const std::vector<ProbeFields> a =
      probeBatch({"hofpT1 101325 373.12430000048056", "hofpT2 101325 373.12430000048056"});
  ASSERT_EQ(a.size(), 2u);
  EXPECT_NEAR(a[0].at("value"), 418990.71780418984, 1e-12 * 418990.7);
  EXPECT_NEAR(a[1].at("value"), 2675531.4660419476, 1e-12 * 2675531.5);

  struct Case {
    std::vector<std::string> call;
    std::string condition;
    std::string message;
    std::string frame;
  };
  const Case cases[] = {
      {{"hofpT1", "611.657", "300"}, "p > 611.657",
       "IF97 medium function hofpT1  called with too low pressure\np = 611.657 Pa <= 611.657 Pa "
       "(triple point pressure)",
       isentropic + "hofpT1"},
      {{"hofpT2", "611.657", "300"}, "p > 611.657",
       "IF97 medium function hofpT2 called with too low pressure\np = 611.657 Pa <= 611.657 Pa "
       "(triple point pressure)",
       isentropic + "hofpT2"},
      // hofpT1 forms tau before its pressure check, hofpT2 after it.
      {{"hofpT1", "100", "0"}, "", divisionByZero("1386.0", "T", "(1386) / (0)"),
       isentropic + "hofpT1"},
      {{"hofpT2", "101325", "0"}, "", divisionByZero("540.0", "T", "(540) / (0)"),
       isentropic + "hofpT2"},
      {{"hofpT1", "101325", "1134.2062193126023"}, "",
       divisionByZero("o[1]*(0.00424944110961118+(0.018990068218419+((-0.021841717175414)-0."
                      "00015851507390979*o[1])*o[1])*o[6])-0.00254871721114236",
                      "o[5]", "(-0.00254872) / (0)"),
       isentropic + "hofpT1"},
      {{"dofp23", "1e7"}, "", powerError("pi-13.91883977887", "0.5", "(-3.91884) ** (0.5)"),
       inverses + "dofp23"},
  };
  for (const Case& c : cases) {
    const ProgramResult result = runProbe(c.call);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, failedAnswer(c.condition, c.message, {c.frame}));
  }
}

}  // namespace

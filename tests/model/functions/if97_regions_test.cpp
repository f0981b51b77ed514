// IF97 region determination and boundaries through the probe: the decision tables of
// region_pT and region_ph, the B23 boundary, the enthalpy limits, the boiling and dew
// curves, the near-critical approximations and the explicit densities, with their
// failures. (The sweep against python3-iapws covers the values over whole ranges.)
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/model/functions/probe_runner.h"

namespace {

const std::string regions = "Modelica.Media.Water.IF97_Utilities.BaseIF97.Regions.";
const std::string basic = "Modelica.Media.Water.IF97_Utilities.BaseIF97.Basic.";

struct RegionCase {
  const char* call;
  int region;
};

TEST(IF97Regions, DecisionTables) {
  // Saturation temperature at 101325 Pa is about 373.124 K; the B23 and 1073.15 K
  // boundaries belong to region 2, 623.15 K to region 3.
  const RegionCase cases[] = {
      {"region_pT 101325 293.15 0", 1},   {"region_pT 101325 373.15 0", 2},
      {"region_pT 101325 373.12 0", 1},   {"region_pT 1e7 1073.15 0", 2},
      {"region_pT 1e7 1073.16 0", 5},     {"region_pT 2e7 623.14 0", 1},
      {"region_pT 2e7 623.15 0", 3},      {"region_pT 5e7 2000 0", 2},
      {"region_pT 0 300 7", 7},           {"region_pT -1 2000 0", 5},
      {"region_ph 101325 84013.0581525969 0 0", 1},
      {"region_ph 101325 2.6e6 0 0", 4},  {"region_ph 101325 2.6e6 1 0", 2},
      {"region_ph 101325 0 0 0", -1},     {"region_ph 2e8 1e6 0 0", -1},
      {"region_ph 101325 -1e9 2 0", 4},   {"region_ph 101325 84013 2 0", 4},
      {"region_ph 0 0 0 5", 5},           {"region_ph 101325 5e6 0 0", 5},
      {"region_ph 101325 7.5e6 0 0", -1}, {"region_ph 2e7 4.5e6 0 0", -1},
      {"region_ph 3e7 1e6 0 0", 1},       {"region_ph 3e7 2e6 0 0", 3},
      {"region_ph 3e7 3.5e6 0 0", 2},     {"region_ph 2e7 1.9e6 0 0", 4},
  };
  std::vector<std::string> calls;
  for (const RegionCase& c : cases) calls.push_back(c.call);
  const std::vector<ProbeFields> answers = probeBatch(calls);
  ASSERT_EQ(answers.size(), std::size(cases));
  for (std::size_t i = 0; i < answers.size(); ++i) {
    EXPECT_EQ(answers[i].at("value"), cases[i].region) << cases[i].call;
  }
}

// With mode 0 every pressure at or below the triple point stops in tsat inside the
// boiling curve, whatever the phase.
TEST(IF97Regions, LowPressureStopsInTsat) {
  for (const char* phase : {"0", "1", "2"}) {
    const ProgramResult result = runProbe({"region_ph", "611.657", "1e5", phase, "0"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out,
              failedAnswer("p > 611.657",
                           "IF97 medium function tsat called with too low pressure\np = 611.657 "
                           "Pa <= 611.657 Pa (triple point pressure)",
                           {basic + "tsat", regions + "boilingcurve_p", regions + "hl_p",
                            regions + "region_ph"}));
  }
}

// IAPWS-IF97, B23 check value: T = 623.15 K, p = 16.5291643 MPa; the saturated liquid
// at 623.15 K by python3-iapws (1670.85966 kJ/kg, 574.688637 kg/m3), the region 1
// enthalpy at 273.15 K and 101325 Pa 61.0119619 J/kg.
TEST(IF97Regions, BoundariesAndLimits) {
  const std::vector<ProbeFields> a =
      probeBatch({"boundary23ofT 623.15", "boundary23ofp 16529164.2526", "hupperofp1 16529200",
                  "dofp13 16529200", "dofp13 22064000", "hlowerofp1 101325",
                  "hlowerofp1 611.6571"});
  ASSERT_EQ(a.size(), 7u);
  EXPECT_NEAR(a[0].at("value"), 16529164.2526, 1e-4);
  EXPECT_NEAR(a[1].at("value"), 623.15, 1e-9);
  EXPECT_NEAR(a[2].at("value"), 1670857.88, 0.01);
  EXPECT_NEAR(a[3].at("value"), 574.689686, 1e-6);
  EXPECT_NEAR(a[4].at("value"), 611.995, 1e-3);
  EXPECT_NEAR(a[5].at("value"), 61.0119619, 1e-7);
  EXPECT_TRUE(std::isfinite(a[6].at("value")));
}

// The region 5 limits are the region 5 basic equation's enthalpy at 1073.15 and
// 2273.15 K.
TEST(IF97Regions, RegionFiveLimitsAreTheBasicEquation) {
  for (const char* p : {"611.6571", "1e5", "1e6", "5e6", "1e7", "3e7"}) {
    const std::vector<ProbeFields> a =
        probeBatch({std::string("hlowerofp5 ") + p, std::string("hupperofp5 ") + p,
                    std::string("g5 ") + p + " 1073.15", std::string("g5 ") + p + " 2273.15"});
    if (std::string(p) == "3e7") {
      EXPECT_TRUE(a.empty());  // g5 stops above 10 MPa; the limits do not
      continue;
    }
    ASSERT_EQ(a.size(), 4u) << p;
    for (int k = 0; k < 2; ++k) {
      const ProbeFields& g = a[2 + k];
      const double h = g.at("R") * g.at("T") * g.at("tau") * g.at("gtau");
      EXPECT_NEAR(a[k].at("value"), h, 1e-12 * h) << p;
    }
  }
}

TEST(IF97Regions, SaturationCurves) {
  const std::vector<ProbeFields> a = probeBatch(
      {"boilingcurve_p 101325", "dewcurve_p 101325", "boilingcurve_p 3e7", "dewcurve_p 3e7"});
  ASSERT_EQ(a.size(), 4u);
  // python3-iapws: T_s(101325 Pa) = 373.1243 K, h' = 418.990718, h'' = 2675.53147 kJ/kg.
  EXPECT_EQ(a[0].at("region3boundary"), 0);
  EXPECT_NEAR(a[0].at("T"), 373.1243, 1e-6);
  EXPECT_NEAR(a[0].at("h"), 418990.718, 1e-3);
  EXPECT_NEAR(a[1].at("h"), 2675531.47, 1e-2);
  EXPECT_EQ(a[0].at("cv"), 0.0);
  EXPECT_GT(a[0].at("cp"), 0.0);
  EXPECT_LT(a[0].at("vp"), 0.0);
  // Above the critical pressure both curves stop just below the critical point.
  for (int k = 2; k < 4; ++k) {
    EXPECT_EQ(a[k].at("region3boundary"), 1);
    EXPECT_NEAR(a[k].at("T"), 647.096, 1e-6);
    EXPECT_NEAR(a[k].at("d"), 322.0, 0.01);
    EXPECT_EQ(a[k].at("cp"), 0.0);
    EXPECT_EQ(a[k].at("vt"), 0.0);
    EXPECT_EQ(a[k].at("vp"), 0.0);
    EXPECT_GT(a[k].at("cv"), 0.0);
  }
  // hvl_p returns the record's enthalpy field, whatever the pressure.
  const std::vector<ProbeFields> h =
      probeBatch({"hvl_p 5 {1,2,3,4,5,6,7,8,9,1,11,12,13}", "Regions.hl_p 101325"});
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h[0].at("value"), 7.0);
  EXPECT_EQ(h[1].at("value"), a[0].at("h"));
}

// At 16529200 Pa (623.15 K) the approximations meet the basic equations (python3-iapws
// region 1 and 2 values at the saturation temperature) within 1e-5.
TEST(IF97Regions, NearCriticalApproximations) {
  const std::vector<ProbeFields> a =
      probeBatch({"hl_p_R4b 16529200", "hv_p_R4b 16529200", "rhol_p_R4b 16529200",
                  "rhov_p_R4b 16529200", "rhol_p_R4b 22064000", "rhov_p_R4b 3e7"});
  ASSERT_EQ(a.size(), 6u);
  const double expected[] = {1670859.65856, 2563590.80812, 574.688636540, 113.624768126};
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(a[k].at("value"), expected[k], 1e-5 * expected[k]) << k;
  }
  EXPECT_EQ(a[4].at("value"), 322.0);
  EXPECT_EQ(a[5].at("value"), 322.0);
  // 4.53226976069616e-8 * 22064000 is 1.0000000000000009: out of the arc cosine's domain.
  for (const char* function : {"hl_p_R4b", "hv_p_R4b"}) {
    const ProgramResult result = runProbe({function, "22064000"});
    EXPECT_EQ(result.out,
              failedAnswer("",
                           "\nModel error - Modelica.Math.acos (4.53226976069616E-008*p) = "
                           "Modelica.Math.acos (1)\n",
                           {regions + function}));
  }
}

TEST(IF97Regions, Failures) {
  struct Case {
    std::vector<std::string> call;
    std::string condition;
    std::string message;
  };
  const Case cases[] = {
      {{"boundary23ofp", "1e7"}, "",
       powerError("(pi-n[5])/n[3]", "0.5", "(-3844.65) ** (0.5)")},
      {{"hlowerofp2", "1e7"}, "", powerError("pi-13.91883977887", "0.5", "(-3.91884) ** (0.5)")},
      {{"d1n", "101325", "0"}, "", divisionByZero("1386.0", "T", "(1386) / (0)")},
      {{"d1n", "0", "300"}, "", divisionByZero("p", "461.526*(T*pi*gpi)", "(0) / (0)")},
      // tau - 1.222 exactly 0: the first reciprocal power of the expanded form.
      {{"d1n", "101325", "1134.2062193126023"}, "",
       divisionByZero(
           "9.5038934535162E-005+o[2]*(8.4812393955936E-006+2.55615384360309E-009*o[4])",
           "o[2]", "(9.50389e-05) / (0)")},
      {{"d2n", "101325", "0"}, "", divisionByZero("540.0", "T", "(540) / (0)")},
      {{"d2n", "0", "300"}, "", divisionByZero("1.0", "pi", "(1) / (0)")},
  };
  for (const Case& c : cases) {
    const ProgramResult result = runProbe(c.call);
    EXPECT_EQ(result.exitCode, 1) << c.call[0];
    EXPECT_EQ(result.out, failedAnswer(c.condition, c.message, {regions + c.call[0]}));
  }
  // The pressure check of every limit and of boundary23ofp.
  for (const char* function : {"boundary23ofp", "hlowerofp1", "hupperofp1", "hlowerofp2",
                               "hupperofp2", "hlowerofp5", "hupperofp5"}) {
    const ProgramResult result = runProbe({function, "611.657"});
    EXPECT_EQ(result.out, failedAnswer("p > 611.657",
                                       std::string("IF97 medium function ") + function +
                                           " called with too low pressure\np = 611.657 Pa <= "
                                           "611.657 Pa (triple point pressure)",
                                       {regions + function}));
  }
}

}  // namespace

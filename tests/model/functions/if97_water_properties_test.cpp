// The IF97 water property functions through the probe: the records from (p, T) and
// (p, h) in every region, the time derivatives, the saturation functions, the medium's
// state from (p, T), and the region messages.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/model/functions/probe_runner.h"

namespace {

const std::string utilities = "Modelica.Media.Water.IF97_Utilities.";

struct Field {
  const char* name;
  double value;
};

void expectFields(const ProbeFields& answer, const std::vector<Field>& fields, double relative,
                  const std::string& call) {
  for (const Field& f : fields) {
    EXPECT_NEAR(answer.at(f.name), f.value, relative * std::fabs(f.value)) << call << " " << f.name;
  }
}

// IAPWS-IF97 region 1 at 101325 Pa and 293.15 K by the relations of Table 3
// (python3-iapws agrees to 1e-14).
TEST(IF97WaterProperties, RecordFromPressureAndTemperature) {
  const std::vector<ProbeFields> a =
      probeBatch({"waterBaseProp_pT 101325 293.15 0", "waterBaseProp_pT 101325 328.15 0"});
  ASSERT_EQ(a.size(), 2u);
  expectFields(a[0],
               {{"h", 84013.0581525969}, {"rho", 998.206092467947}, {"s", 296.48264655725},
                {"cp", 4184.79409477555}, {"cv", 4157.43685131455}, {"vt", 2.0698144861508e-7},
                {"vp", -4.59071579951415e-13}, {"R", 461.526}, {"p", 101325}, {"T", 293.15}},
               1e-12, "293.15 K");
  for (const char* zero : {"pt", "pd", "x", "dpT"}) EXPECT_EQ(a[0].at(zero), 0.0) << zero;
  EXPECT_EQ(a[0].at("phase"), 1);
  EXPECT_EQ(a[0].at("region"), 1);
  expectFields(a[1],
               {{"h", 230313.82555502}, {"rho", 985.707007424608}, {"s", 767.935997194877},
                {"cp", 4180.89007315006}, {"cv", 3999.05708496152},
                {"vt", 4.98093759458233e-7}, {"vp", -4.4773591631157e-13}},
               1e-12, "328.15 K");
}

// Regions 2, 3 and 5 from (p, T): the printed values of IAPWS-IF97 Tables 15 and 33
// and of the 1997 region 5 table. Region 3 leaves cp, vt, vp and dpT at 0.
TEST(IF97WaterProperties, RecordFromPressureAndTemperatureOtherRegions) {
  const std::vector<ProbeFields> a =
      probeBatch({"waterBaseProp_pT 30e6 700 0", "waterBaseProp_pT 25.5837018e6 650 0",
                  "waterBaseProp_pT 0.5e6 1500 0"});
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0].at("region"), 2);
  EXPECT_EQ(a[0].at("x"), 1.0);
  expectFields(a[0], {{"h", 2631.49474e3}, {"rho", 1 / 0.542946619e-2}, {"cp", 10.3505092e3}},
               1e-8, "region 2");
  EXPECT_EQ(a[1].at("region"), 3);
  expectFields(a[1], {{"rho", 500.0}, {"h", 1863.43019e3}, {"s", 4.05427273e3}}, 1e-7,
               "region 3");
  for (const char* zero : {"cp", "vt", "vp", "dpT"}) EXPECT_EQ(a[1].at(zero), 0.0) << zero;
  EXPECT_EQ(a[2].at("region"), 5);
  expectFields(a[2], {{"h", 5219.76332e3}, {"rho", 1 / 1.38455354}}, 1e-8, "region 5");
  EXPECT_EQ(a[2].at("x"), 0.0);
}

// Regions 1 and 2 from (p, h) take T from the backward equation without iterating.
TEST(IF97WaterProperties, RecordFromPressureAndEnthalpy) {
  const std::vector<ProbeFields> a =
      probeBatch({"waterBaseProp_ph 101325 84013.0581525969 0 0",
                  "waterBaseProp_ph 101325 230313.82555502 0 0", "waterBaseProp_ph 101325 500 0 1"});
  ASSERT_EQ(a.size(), 3u);
  expectFields(a[0],
               {{"T", 293.173180471}, {"rho", 998.201308918}, {"cp", 4184.77780195},
                {"cv", 4157.35128642}, {"s", 296.81354021}},
               1e-9, "84013 J/kg");
  EXPECT_EQ(a[0].at("h"), 84013.0581525969);
  EXPECT_EQ(a[0].at("x"), 0.0);
  EXPECT_EQ(a[0].at("pt"), 0.0);
  EXPECT_EQ(a[0].at("pd"), 0.0);
  EXPECT_EQ(a[0].at("dpT"), -a[0].at("vt") / a[0].at("vp"));
  EXPECT_NEAR(a[0].at("dpT"), 4.5e5, 0.1e5);
  EXPECT_NEAR(a[1].at("T"), 328.156967239, 1e-9 * 328.16);
  // The enthalpy is raised to 1000 J/kg for the backward equation and the record.
  EXPECT_EQ(a[2].at("h"), 1000.0);
  const std::vector<ProbeFields> t = probeBatch({"tph1 101325 1000"});
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(a[2].at("T"), t[0].at("value"));
}

// Regions 3 and 5 from (p, h) iterate: the Table 33 state and the 1997 region 5 state.
TEST(IF97WaterProperties, RecordFromPressureAndEnthalpyIterated) {
  const std::vector<ProbeFields> a = probeBatch(
      {"waterBaseProp_ph 78.3095639e6 2258.68845e3 0 0", "waterBaseProp_ph 8e6 5206.09634e3 0 0"});
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0].at("region"), 3);
  expectFields(a[0], {{"T", 750.0}, {"rho", 500.0}, {"cp", 6.34165359e3}}, 1e-7, "region 3");
  EXPECT_EQ(a[0].at("dpT"), a[0].at("pt"));
  EXPECT_EQ(a[0].at("vt"), 0.0);
  EXPECT_EQ(a[1].at("region"), 5);
  expectFields(a[1], {{"T", 1500.0}, {"rho", 1 / 0.0865156616}}, 1e-8, "region 5");
  EXPECT_EQ(a[1].at("x"), 0.0);
  EXPECT_EQ(a[1].at("pt"), 0.0);
}

// Region 4: python3-iapws at 1 MPa and quality 0.5 (T 453.035632 K, rho 10.2314289
// kg/m3, s 4.36170517 kJ/(kg K)); the backward equations put the temperature within
// 2e-5 of the saturation temperature.
TEST(IF97WaterProperties, TwoPhaseRecord) {
  const std::vector<ProbeFields> a = probeBatch(
      {"waterBaseProp_ph 1e6 1769901.19101 0 0", "waterBaseProp_ph 1e5 84013 2 0",
       "waterBaseProp_ph 16529200 2e6 0 0", "tsat 16529200", "waterBaseProp_ph 16529199 2e6 0 0",
       "waterBaseProp_ph 1e5 500 0 4", "hl_p 1e5", "hv_p 1e5"});
  ASSERT_EQ(a.size(), 8u);
  EXPECT_EQ(a[0].at("region"), 4);
  EXPECT_EQ(a[0].at("phase"), 2);
  expectFields(a[0], {{"x", 0.5}, {"T", 453.035632}, {"rho", 10.2314289}, {"s", 4361.70517}},
               5e-5, "1 MPa");
  // Phase 2 takes region 4 without a test: the quality of a liquid state is below 0.
  EXPECT_EQ(a[1].at("region"), 4);
  EXPECT_LT(a[1].at("x"), 0.0);
  // At exactly 16529200 Pa the saturation temperature, just below it the backward
  // equations.
  EXPECT_EQ(a[2].at("region"), 4);
  EXPECT_EQ(a[2].at("T"), a[3].at("value"));
  EXPECT_NE(a[4].at("T"), a[3].at("value"));
  EXPECT_NEAR(a[4].at("T"), a[3].at("value"), 0.05);
  // The quality comes from the unclamped enthalpy, the record keeps the clamped one.
  EXPECT_EQ(a[5].at("h"), 1000.0);
  EXPECT_NEAR(a[5].at("x"),
              (500.0 - a[6].at("value")) / (a[7].at("value") - a[6].at("value")), 1e-15);
}

TEST(IF97WaterProperties, GivenRegionAndPhase) {
  const std::vector<ProbeFields> a = probeBatch(
      {"waterBaseProp_ph 78.3095639e6 2258.68845e3 0 3", "waterBaseProp_ph 1e6 1769901 1 4"});
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0].at("region"), 3);
  EXPECT_EQ(a[0].at("phase"), 1);
  EXPECT_EQ(a[1].at("region"), 4);
  EXPECT_EQ(a[1].at("phase"), 1);
}

const std::vector<std::string> recordFields = {"R", "T",  "cp",  "cv", "dpT", "h",  "p",  "pd",
                                               "phase", "pt", "region", "rho", "s", "vp", "vt", "x"};

// dT/dt = 1/cp and drho/dt = -rho^2 vt / cp for dh/dt = 1 in region 1.
TEST(IF97WaterProperties, TimeDerivatives) {
  const std::vector<ProbeFields> r = probeBatch({"waterBaseProp_ph 101325 84013.0581525969 0 0"});
  ASSERT_EQ(r.size(), 1u);
  const std::string aux = recordArgument(r[0], recordFields);
  const std::vector<ProbeFields> a = probeBatch({"T_ph_der 0 0 " + aux + " 0 1",
                                                 "rho_ph_der 0 0 " + aux + " 0 1"});
  ASSERT_EQ(a.size(), 2u);
  const double cp = r[0].at("cp"), rho = r[0].at("rho"), vt = r[0].at("vt");
  EXPECT_NEAR(a[0].at("value"), 1 / cp, 1e-12 / cp);
  EXPECT_NEAR(a[1].at("value"), -rho * rho * vt / cp, 1e-12 * rho * rho * vt / cp);

  // Along (p, h) the derivatives match central differences of the records (step 1000 Pa
  // and 1 J/kg in the direction (p_der, h_der) = (1000, 1)): T and rho in region 3, rho
  // in region 4; the region 4 temperature follows the saturation line, dT/dp = 1/dpT
  // by Clapeyron against the difference of tsat.
  struct State {
    double p, h;
    bool twoPhase;
  };
  for (const State s : {State{78.3095639e6, 2258.68845e3, false}, State{1e6, 1769901.19101, true}}) {
    char calls[5][96];
    std::snprintf(calls[0], sizeof calls[0], "waterBaseProp_ph %.17g %.17g 0 0", s.p, s.h);
    std::snprintf(calls[1], sizeof calls[1], "waterBaseProp_ph %.17g %.17g 0 0", s.p + 1000.0,
                  s.h + 1.0);
    std::snprintf(calls[2], sizeof calls[2], "waterBaseProp_ph %.17g %.17g 0 0", s.p - 1000.0,
                  s.h - 1.0);
    std::snprintf(calls[3], sizeof calls[3], "tsat %.17g", s.p + 1000.0);
    std::snprintf(calls[4], sizeof calls[4], "tsat %.17g", s.p - 1000.0);
    const std::vector<ProbeFields> b = probeBatch({calls[0], calls[1], calls[2], calls[3], calls[4]});
    ASSERT_EQ(b.size(), 5u);
    EXPECT_EQ(b[0].at("region"), s.twoPhase ? 4 : 3);
    const std::string record = recordArgument(b[0], recordFields);
    const std::vector<ProbeFields> d = probeBatch({"T_ph_der 0 0 " + record + " 1000 1",
                                                   "rho_ph_der 0 0 " + record + " 1000 1"});
    ASSERT_EQ(d.size(), 2u);
    const double dT = s.twoPhase ? (b[3].at("value") - b[4].at("value")) / 2
                                 : (b[1].at("T") - b[2].at("T")) / 2;
    const double drho = (b[1].at("rho") - b[2].at("rho")) / 2;
    EXPECT_NEAR(d[0].at("value"), dT, 1e-4 * std::fabs(dT)) << calls[0];
    EXPECT_NEAR(d[1].at("value"), drho, 1e-4 * std::fabs(drho)) << calls[0];
  }
}

// python3-iapws agrees with these to 8 digits.
TEST(IF97WaterProperties, SaturationFunctions) {
  const std::vector<ProbeFields> a =
      probeBatch({"hl_p 1e5", "hv_p 1e5", "hl_p 1e6", "hv_p 1e6", "rhol_T 300", "rhov_T 300",
                  "rhol_T 500", "rhov_T 500", "rhol_T 647.096", "rhov_T 647.096", "rhol_T 623.15",
                  "psat 623.15"});
  ASSERT_EQ(a.size(), 12u);
  const double expected[] = {417436.49, 2674949.6, 762682.84, 2777119.5, 996.51426,
                             0.025587189, 831.31796, 13.197637, 322.0, 322.0};
  for (int k = 0; k < 10; ++k) EXPECT_TRUE(agreesToPrintedDigits(a[k].at("value"), expected[k], 8)) << k;
  // From 623.15 K on the near-critical approximation.
  char call[64];
  std::snprintf(call, sizeof call, "rhol_p_R4b %.17g", a[11].at("value"));
  const std::vector<ProbeFields> r = probeBatch({call});
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(a[10].at("value"), r[0].at("value"));
}

TEST(IF97WaterProperties, ThinFunctions) {
  const std::vector<ProbeFields> a =
      probeBatch({"h_pT 101325 293.15 0", "rho_pT 101325 293.15 0",
                  "h_props_pT 0 0 {0,0,0,0,0,5,0,0,1,0,1,7,0,0,0,0}",
                  "rho_props_pT 0 0 {0,0,0,0,0,5,0,0,1,0,1,7,0,0,0,0}"});
  ASSERT_EQ(a.size(), 4u);
  EXPECT_NEAR(a[0].at("value"), 84013.0581525969, 1e-12 * 84013.06);
  EXPECT_NEAR(a[1].at("value"), 998.206092467947, 1e-12 * 998.2);
  EXPECT_EQ(a[2].at("value"), 5.0);
  EXPECT_EQ(a[3].at("value"), 7.0);
}

TEST(IF97WaterProperties, Messages) {
  struct Case {
    std::vector<std::string> call;
    std::string condition;
    std::string message;
    std::vector<std::string> frames;
  };
  const std::string basic = utilities + "BaseIF97.Basic.";
  const Case cases[] = {
      {{"waterBaseProp_ph", "101325", "0", "0", "0"}, "false",
       "error in region computation of IF97 steam tables(p = 101325, h = 0)",
       {utilities + "waterBaseProp_ph"}},
      {{"waterBaseProp_ph", "2e8", "1e6", "0", "0"}, "false",
       "error in region computation of IF97 steam tables(p = 2e+08, h = 1e+06)",
       {utilities + "waterBaseProp_ph"}},
      {{"waterBaseProp_pT", "101325", "300", "4"}, "false",
       "error in region computation of IF97 steam tables(p = 101325, T = 300)",
       {utilities + "waterBaseProp_pT"}},
      {{"waterBaseProp_ph", "2e7", "5e6", "0", "5"}, "p <= 10000000.0",
       "IF97 medium function g5: input pressure (= 2e+07 Pa) is higher than 10 Mpa in region 5",
       {basic + "g5", utilities + "BaseIF97.Inverses.tofph5", utilities + "waterBaseProp_ph"}},
      // With a region given the pressure check of the backward equation stops it.
      {{"waterBaseProp_ph", "611.657", "1e5", "0", "1"}, "p > 611.657",
       "IF97 medium function tph1 called with too low pressure\np = 611.657 Pa <= 611.657 Pa "
       "(triple point pressure)",
       {basic + "tph1", utilities + "waterBaseProp_ph"}},
      {{"waterBaseProp_ph", "500", "1e5", "2", "0"}, "p > 611.657",
       "IF97 medium function tsat called with too low pressure\np = 500 Pa <= 611.657 Pa "
       "(triple point pressure)",
       {basic + "tsat", utilities + "BaseIF97.Regions.boilingcurve_p", utilities + "hl_p",
        utilities + "waterBaseProp_ph"}},
  };
  for (const Case& c : cases) {
    const ProgramResult result = runProbe(c.call);
    EXPECT_EQ(result.exitCode, 1) << c.message;
    EXPECT_EQ(result.out, failedAnswer(c.condition, c.message, c.frames));
  }
}

// The medium's state from (p, T) is the region 1 state at 101325 Pa and 293.15 K.
TEST(IF97WaterProperties, MediumState) {
  const std::vector<ProbeFields> a =
      probeBatch({"setState_pTX 101325 293.15 {1} 0", "ThermodynamicState 2 3 4 5 6",
                  "specificEnthalpy_pT 101325 293.15 9", "density_pT 101325 293.15 9"});
  ASSERT_EQ(a.size(), 4u);
  EXPECT_NEAR(a[0].at("d"), 998.206092467947, 1e-12 * 998.2);
  EXPECT_NEAR(a[0].at("h"), 84013.0581525969, 1e-12 * 84013.06);
  EXPECT_EQ(a[0].at("T"), 293.15);
  EXPECT_EQ(a[0].at("p"), 101325);
  EXPECT_EQ(a[0].at("phase"), 1);
  // Declared order (phase, h, d, T, p) into stored order.
  EXPECT_EQ(a[1].at("phase"), 2);
  EXPECT_EQ(a[1].at("h"), 3);
  EXPECT_EQ(a[1].at("d"), 4);
  EXPECT_EQ(a[1].at("T"), 5);
  EXPECT_EQ(a[1].at("p"), 6);
  EXPECT_EQ(a[2].at("value"), a[0].at("h"));
  EXPECT_EQ(a[3].at("value"), a[0].at("d"));
}

}  // namespace

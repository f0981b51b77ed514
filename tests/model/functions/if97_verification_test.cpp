// The IF97 equations against the computer-program verification values that the IAPWS
// releases print (9 significant digits), through the probe.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/model/functions/probe_runner.h"

namespace {

// Properties from a derivative record by the release's relations, in the release's
// units: v m3/kg (or p MPa for region 3), h and u kJ/kg, s and cp kJ/(kg K), w m/s.
struct Properties {
  double vOrP, h, u, s, cp, w;
};

// IAPWS-IF97, Table 3 (and Tables 12 and 39): relations of the Gibbs free energy.
Properties fromGibbs(const ProbeFields& g) {
  const double R = g.at("R"), T = g.at("T"), p = g.at("p"), pi = g.at("pi"), tau = g.at("tau");
  const double gpi = g.at("gpi"), gpipi = g.at("gpipi"), gtau = g.at("gtau");
  const double gtautau = g.at("gtautau"), gtaupi = g.at("gtaupi"), gamma = g.at("g");
  const double a = gpi - tau * gtaupi;
  return {pi * gpi * R * T / p,
          tau * gtau * R * T / 1000.0,
          R * T * (tau * gtau - pi * gpi) / 1000.0,
          R * (tau * gtau - gamma) / 1000.0,
          -R * tau * tau * gtautau / 1000.0,
          std::sqrt(R * T * gpi * gpi / (a * a / (tau * tau * gtautau) - gpipi))};
}

// IAPWS-IF97, Table 31: relations of the Helmholtz free energy.
Properties fromHelmholtz(const ProbeFields& f) {
  const double R = f.at("R"), T = f.at("T"), d = f.at("d"), delta = f.at("delta");
  const double tau = f.at("tau"), phi = f.at("f"), fd = f.at("fdelta");
  const double fdd = f.at("fdeltadelta"), ft = f.at("ftau"), ftt = f.at("ftautau");
  const double fdt = f.at("fdeltatau");
  const double a = delta * fd - delta * tau * fdt;
  const double b = 2.0 * delta * fd + delta * delta * fdd;
  return {d * R * T * delta * fd / 1e6,
          R * T * (tau * ft + delta * fd) / 1000.0,
          R * T * tau * ft / 1000.0,
          R * (tau * ft - phi) / 1000.0,
          R * (-tau * tau * ftt + a * a / b) / 1000.0,
          std::sqrt(R * T * (b - a * a / (tau * tau * ftt)))};
}

struct PropertyCase {
  const char* call;     // probe call
  Properties expected;  // as printed in the release (NAN: not checked)
};

void expectPrintedProperties(const std::vector<PropertyCase>& cases, bool helmholtz) {
  std::vector<std::string> calls;
  for (const PropertyCase& c : cases) calls.push_back(c.call);
  const std::vector<ProbeFields> answers = probeBatch(calls);
  ASSERT_EQ(answers.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Properties got = helmholtz ? fromHelmholtz(answers[i]) : fromGibbs(answers[i]);
    const Properties& want = cases[i].expected;
    const double gotValues[] = {got.vOrP, got.h, got.u, got.s, got.cp, got.w};
    const double wantValues[] = {want.vOrP, want.h, want.u, want.s, want.cp, want.w};
    const char* names[] = {helmholtz ? "p" : "v", "h", "u", "s", "cp", "w"};
    for (int k = 0; k < 6; ++k) {
      if (std::isnan(wantValues[k])) continue;
      EXPECT_TRUE(agreesToPrintedDigits(gotValues[k], wantValues[k], 9))
          << cases[i].call << ": " << names[k] << " = " << gotValues[k] << ", printed "
          << wantValues[k];
    }
  }
}

// IAPWS-IF97, Table 5: region 1 at (T, p) = (300 K, 3 MPa), (300 K, 80 MPa), (500 K, 3 MPa).
TEST(IF97Verification, Region1Table5) {
  expectPrintedProperties(
      {{"g1 3e6 300", {0.100215168e-2, 0.115331273e3, 0.112324818e3, 0.392294792, 0.417301218e1,
                       0.150773921e4}},
       {"g1 80e6 300", {0.971180894e-3, 0.184142828e3, 0.106448356e3, 0.368563852,
                        0.401008987e1, 0.163469054e4}},
       {"g1 3e6 500", {0.120241800e-2, 0.975542239e3, 0.971934985e3, 0.258041912e1,
                       0.465580682e1, 0.124071337e4}}},
      false);
}

// IAPWS-IF97, Table 15: region 2 at (300 K, 0.0035 MPa), (700 K, 0.0035 MPa), (700 K, 30 MPa).
TEST(IF97Verification, Region2Table15) {
  expectPrintedProperties(
      {{"g2 3500 300", {0.394913866e2, 0.254991145e4, 0.241169160e4, 0.852238967e1,
                        0.191300162e1, 0.427920172e3}},
       {"g2 3500 700", {0.923015898e2, 0.333568375e4, 0.301262819e4, 0.101749996e2,
                        0.208141274e1, 0.644289068e3}},
       {"g2 30e6 700", {0.542946619e-2, 0.263149474e4, 0.246861076e4, 0.517540298e1,
                        0.103505092e2, 0.480386523e3}}},
      false);
}

// IAPWS-IF97, Table 33: region 3 at (T, rho) = (650 K, 500), (650 K, 200), (750 K, 500 kg/m3).
TEST(IF97Verification, Region3Table33) {
  expectPrintedProperties(
      {{"f3 500 650", {0.255837018e2, 0.186343019e4, 0.181226279e4, 0.405427273e1,
                       0.138935717e2, 0.502005554e3}},
       {"f3 200 650", {0.222930643e2, 0.237512401e4, 0.226365868e4, 0.485438792e1,
                       0.446579342e2, 0.383444594e3}},
       {"f3 500 750", {0.783095639e2, 0.225868845e4, 0.210206932e4, 0.446971906e1,
                       0.634165359e1, 0.760696041e3}}},
      true);
}

// IAPWS-IF97 as released in 1997, region 5 verification table: specific volume and
// enthalpy at (1500 K, 0.5 MPa), (1500 K, 8 MPa), (2000 K, 8 MPa) (the other columns are
// not checked here).
TEST(IF97Verification, Region5Release1997) {
  expectPrintedProperties(
      {{"g5 0.5e6 1500", {0.138455354e1, 0.521976332e4, NAN, NAN, NAN, NAN}},
       {"g5 8e6 1500", {0.865156616e-1, 0.520609634e4, NAN, NAN, NAN, NAN}},
       {"g5 8e6 2000", {0.115743146, 0.658380291e4, NAN, NAN, NAN, NAN}}},
      false);
}

struct ValueCase {
  const char* call;
  double printed;  // in the unit of the call's result (Pa, K, m3/kg, J/kg)
  int digits;      // significant digits printed
};

void expectPrintedValues(const std::vector<ValueCase>& cases) {
  std::vector<std::string> calls;
  for (const ValueCase& c : cases) calls.push_back(c.call);
  const std::vector<ProbeFields> answers = probeBatch(calls);
  ASSERT_EQ(answers.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const double got = answers[i].at("value");
    EXPECT_TRUE(agreesToPrintedDigits(got, cases[i].printed, cases[i].digits))
        << cases[i].call << " = " << got << ", printed " << cases[i].printed;
  }
}

// IAPWS-IF97, Table 35 (saturation pressure) and Table 36 (saturation temperature).
TEST(IF97Verification, SaturationTables35And36) {
  expectPrintedValues({{"psat 300", 0.353658941e-2 * 1e6, 9},
                       {"psat 500", 0.263889776e1 * 1e6, 9},
                       {"psat 600", 0.123443146e2 * 1e6, 9},
                       {"tsat 0.1e6", 0.372755919e3, 9},
                       {"tsat 1e6", 0.453035632e3, 9},
                       {"tsat 10e6", 0.584149488e3, 9}});
}

// IAPWS-IF97, Table 7 (T(p,h) of region 1) and Table 24 (T(p,h) of 2a, 2b and 2c).
TEST(IF97Verification, BackwardTables7And24) {
  expectPrintedValues({{"tph1 3e6 500e3", 0.391798509e3, 9},
                       {"tph1 80e6 500e3", 0.378108626e3, 9},
                       {"tph1 80e6 1500e3", 0.611041229e3, 9},
                       {"tph2 0.001e6 3000e3", 0.534433241e3, 9},
                       {"tph2 3e6 3000e3", 0.575373370e3, 9},
                       {"tph2 3e6 4000e3", 0.101077577e4, 9},
                       {"tph2 5e6 3500e3", 0.801299102e3, 9},
                       {"tph2 5e6 4000e3", 0.101531583e4, 9},
                       {"tph2 25e6 3500e3", 0.875279054e3, 9},
                       {"tph2 40e6 2700e3", 0.743056411e3, 9},
                       {"tph2 60e6 2700e3", 0.791137067e3, 9},
                       {"tph2 60e6 3200e3", 0.882756860e3, 9}});
}

// The supplementary release on the region 3 backward equations: Table 5 (T3a, T3b,
// v3a, v3b, 10 digits) and the value h3ab(25 MPa) = 2095.936454 kJ/kg of its Eq. 1.
TEST(IF97Verification, Region3BackwardSupplementaryRelease) {
  expectPrintedValues({{"T3a_ph 20e6 1700e3", 6.293083892e2, 10},
                       {"T3a_ph 50e6 2000e3", 6.905718338e2, 10},
                       {"T3a_ph 100e6 2100e3", 7.336163014e2, 10},
                       {"T3b_ph 20e6 2500e3", 6.418418053e2, 10},
                       {"T3b_ph 50e6 2400e3", 7.351848618e2, 10},
                       {"T3b_ph 100e6 2700e3", 8.420460876e2, 10},
                       {"v3a_ph 20e6 1700e3", 1.749903962e-3, 10},
                       {"v3a_ph 50e6 2000e3", 1.908139035e-3, 10},
                       {"v3a_ph 100e6 2100e3", 1.676229776e-3, 10},
                       {"v3b_ph 20e6 2500e3", 6.670547043e-3, 10},
                       {"v3b_ph 50e6 2400e3", 2.801244590e-3, 10},
                       {"v3b_ph 100e6 2700e3", 2.404234998e-3, 10},
                       {"h3ab_p 25e6", 2095.936454e3, 10}});
}

// Reference values of region 1 at 101325 Pa (15 digits): h, rho, s, cp, cv, dv/dT and
// dv/dp at 293.15 K; h, rho, s, cp at 328.15 K.
TEST(IF97Verification, Region1ReferenceValues) {
  const std::vector<ProbeFields> answers = probeBatch({"g1 101325 293.15", "g1 101325 328.15"});
  ASSERT_EQ(answers.size(), 2u);
  struct Expected {
    double h, rho, s, cp, cv, vt, vp;
  };
  const Expected expected[] = {
      {84013.0581525969, 998.206092467947, 296.48264655725, 4184.79409477555, 4157.43685131455,
       2.0698144861508e-007, -4.59071579951415e-013},
      {230313.82555502, 985.707007424608, 767.935997194877, 4180.89007315006, NAN, NAN, NAN}};
  for (int i = 0; i < 2; ++i) {
    const ProbeFields& g = answers[i];
    const double R = g.at("R"), T = g.at("T"), p = g.at("p"), pi = g.at("pi"),
                 tau = g.at("tau");
    const double gpi = g.at("gpi"), gpipi = g.at("gpipi"), gtau = g.at("gtau");
    const double gtautau = g.at("gtautau"), gtaupi = g.at("gtaupi");
    const double got[] = {R * T * tau * gtau,
                          p / (R * T * pi * gpi),
                          R * (tau * gtau - g.at("g")),
                          -R * tau * tau * gtautau,
                          R * (-tau * tau * gtautau +
                               (gpi - tau * gtaupi) * (gpi - tau * gtaupi) / gpipi),
                          (R / p) * (pi * gpi - tau * pi * gtaupi),
                          R * T * pi * pi * gpipi / (p * p)};
    const double want[] = {expected[i].h,  expected[i].rho, expected[i].s, expected[i].cp,
                           expected[i].cv, expected[i].vt,  expected[i].vp};
    for (int k = 0; k < 7; ++k) {
      if (std::isnan(want[k])) continue;
      EXPECT_NEAR(got[k], want[k], 1e-12 * std::fabs(want[k])) << "point " << i << " item " << k;
    }
  }
}

// tsat inverts psat to rounding.
TEST(IF97Verification, SaturationTemperatureInvertsPressure) {
  const std::vector<ProbeFields> pressures = probeBatch({"psat 300", "psat 450", "psat 640"});
  ASSERT_EQ(pressures.size(), 3u);
  const double temperatures[] = {300.0, 450.0, 640.0};
  for (int i = 0; i < 3; ++i) {
    char call[64];
    std::snprintf(call, sizeof call, "tsat %.17g", pressures[i].at("value"));
    const std::vector<ProbeFields> back = probeBatch({call});
    ASSERT_EQ(back.size(), 1u);
    EXPECT_NEAR(back[0].at("value"), temperatures[i], 1e-12 * temperatures[i]);
  }
}

}  // namespace

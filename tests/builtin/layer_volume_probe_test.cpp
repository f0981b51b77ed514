// The layer blocks and the volume systems seen from outside through modelprobe: the start
// call at the defaults against python3-iapws by the model's method, each volume's energy
// balance, the bookkeeping of the heat flows as the model writes it, the draw-off heat of
// a constant profile, and the stratification of a start from known values.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "builtin/draw_profile_fixture.h"
#include "builtin_call.h"
#include "support/test_fixtures.h"

namespace {

// python3-iapws, as the model computes it at the default state p = 0.3477 MPa,
// h = 230.31382555502 kJ/kg: T = _Backward1_T_Ph(0.3477, 230.31382555502), then
// _Region1(T, 0.3477): d = 1/v, m = 0.0068 m3 * d, der(d)/der(h) = -d^2 * alfav * v / cp
// (cp in J/(kg K)); the bubble enthalpy IAPWS97(P=0.3477, x=0).h in J/kg.
constexpr double iapwsDensity = 985.8351912432136;
constexpr double iapwsMass = 6.703679300453853;
// Negative because water expands as it is heated: 1 kJ/kg more enthalpy lowers the density by
// about 0.116 kg/m3.
constexpr double iapwsDensityByEnthalpy = -1.1569944621117388e-4;
// This is the difference h - h(bubble), not the bubble enthalpy itself: 230313.83 J/kg minus about
// 583318.49 J/kg. A negative value therefore means liquid.
constexpr double iapwsBelowBubble = -353004.6683668101;

std::string vol(int k, const char* field) {
  return "tan.vol[" + std::to_string(k) + "]." + field;
}
// With the default field the name ends at the bracket, as in "tan.buoHeaTra.QDotFlu[3]"; a field
// must bring its own leading dot, as in ".Q_flow".
std::string indexed(const char* family, int k, const char* field = "") {
  return std::string(family) + "[" + std::to_string(k) + "]" + field;
}

// Each test writes its draw profile into dir before it calls probe(), because the program run
// receives that directory.
class LayerVolumeProbe : public ::testing::Test {
 protected:
  ProgramResult probe(const std::vector<std::string>& args) {
    return runProgram(programPath("modelprobe"), args, dir);
  }
  // The probe's "NAME = V" lines as numbers.
  static std::map<std::string, double> values(const std::string& out) {
    std::map<std::string, double> v;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      const std::size_t at = line.find(" = ");
      // Status lines such as "call 1 level 0: IERR = 0" also contain " = " and would otherwise
      // enter the map as variables.
      if (at != std::string::npos && line.rfind("call ", 0) != 0)
        v[line.substr(0, at)] = std::stod(line.substr(at + 3));
    }
    // Reading an absent name with operator[] yields 0.0, so a misspelt name shows up only where a
    // nonzero value is expected.
    return v;
  }
  // The bound scales with the expected value: 1e-12 on a density of 985.8 allows about 1e-9. An
  // expected 0 would demand equality, and a NaN fails because the comparison is false.
  static void expectRelative(double actual, double expected, double tolerance,
                             const std::string& what) {
    EXPECT_LE(std::fabs(actual - expected), tolerance * std::fabs(expected))
        << what << ": " << actual << " vs " << expected;
  }
  TemporaryDirectory dir;
};

TEST_F(LayerVolumeProbe, DefaultStartAgainstIapwsAndEveryVolumesBalance) {
  writeShippedDrawProfile(dir);
  std::vector<std::string> names = {"Z[126]", "Z[127]", "Z[128]", "Z[129]"};
  for (int k = 1; k <= 20; ++k)
    for (const char* f : {"dynBal.medium.d", "dynBal.m", "dynBal.medium.u", "dynBal.medium.h",
                          "dynBal.medium.p", "dynBal.medium.state.phase", "dynBal.medium.der(d)",
                          "dynBal.medium.der(h)", "dynBal.der(U)", "dynBal.Hb_flow",
                          "heatPort.Q_flow", "dynBal.der(m)", "dynBal.mb_flow",
                          "ports[1].m_flow", "dynBal.ports_H_flow[1]"})
      names.push_back(vol(k, f));
  const ProgramResult r = probe(names);
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  std::map<std::string, double> v = values(r.out);
  for (int k = 1; k <= 20; ++k) {
    const std::string at = " of volume " + std::to_string(k);
    expectRelative(v[vol(k, "dynBal.medium.d")], iapwsDensity, 1e-12, "d" + at);
    expectRelative(v[vol(k, "dynBal.m")], iapwsMass, 1e-12, "m" + at);
    const double d = v[vol(k, "dynBal.medium.d")];
    // Exact equality needs printed numbers that read back to the same doubles, and the same order
    // of operations as the model: first p / d, then the subtraction.
    EXPECT_EQ(v[vol(k, "dynBal.medium.u")],
              v[vol(k, "dynBal.medium.h")] - v[vol(k, "dynBal.medium.p")] / d) << at;
    EXPECT_EQ(v[vol(k, "dynBal.medium.state.phase")], 1.0) << at;
    const double derH = v[vol(k, "dynBal.medium.der(h)")];
    // The next check divides by this derivative. At constant pressure der(d) = (dd/dh) * der(h),
    // so the quotient is a pure property of water, whatever heat flow drives the volume.
    ASSERT_NE(derH, 0.0) << at;
    expectRelative(v[vol(k, "dynBal.medium.der(d)")] / derH, iapwsDensityByEnthalpy, 1e-9,
                   "der(d)/der(h)" + at);
    const double Q = v[vol(k, "heatPort.Q_flow")];
    // The absolute 1e-9 keeps the bound usable for a volume whose heat flow is zero or tiny.
    EXPECT_LE(std::fabs(v[vol(k, "dynBal.der(U)")] - (v[vol(k, "dynBal.Hb_flow")] + Q)),
              1e-9 * std::fabs(Q) + 1e-9) << at;
    EXPECT_EQ(v[vol(k, "dynBal.mb_flow")], v[vol(k, "dynBal.der(m)")]) << at;
    EXPECT_EQ(v[vol(k, "ports[1].m_flow")], v[vol(k, "dynBal.der(m)")]) << at;
    EXPECT_EQ(v[vol(k, "dynBal.ports_H_flow[1]")], v[vol(k, "dynBal.Hb_flow")]) << at;
  }
  // Layer 15's bubble relation (64): h below the bubble enthalpy; its dew relation (65)
  // did not run, so its pair keeps the start call's 1.
  expectRelative(v["Z[126]"], iapwsBelowBubble, 1e-9, "Z[126]");
  EXPECT_EQ(v["Z[127]"], v["Z[126]"]);
  EXPECT_EQ(v["Z[128]"], 1.0);
  EXPECT_EQ(v["Z[129]"], 1.0);
}

TEST_F(LayerVolumeProbe, HeatFlowBookkeepingAsWritten) {
  writeShippedDrawProfile(dir);
  std::vector<std::string> names = {"tan.tanTop.opa_a.Q_flow", "tan.tanBas.opa_a.Q_flow",
                                    "tan.tanTop.opa_b.Q_flow"};
  for (int k = 1; k <= 20; ++k)
    for (const std::string& n :
         {vol(k, "heatPort.Q_flow"), indexed("tan.heaWatFit", k, ".Q_flow"),
          indexed("tan.tanJac", k, ".opa_a.Q_flow"), indexed("tan.buoHeaTra.QDotFlu", k),
          indexed("tan.draHeaTra.draHeaTra", k)})
      names.push_back(n);
  for (int k = 1; k < 20; ++k) names.push_back(indexed("tan.buoHeaTra.strLay.strLay", k));
  const ProgramResult r = probe(names);
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  std::map<std::string, double> v = values(r.out);
  // The identity below holds for an unstratified tank. The stratification total is divided by 20
  // minus the sum of these indicators, so two indicators at 1 would make the divisor 18 and change
  // the shares.
  for (int k = 1; k < 20; ++k) ASSERT_EQ(v[indexed("tan.buoHeaTra.strLay.strLay", k)], 0.0);
  double volumes = 0, right = 0, largest = 0;
  // Adds a signed term and remembers the largest magnitude, without the sign or the factor 2, as
  // the scale for the final tolerance.
  auto term = [&](double sign, double value) {
    right += sign * value;
    largest = std::fabs(value) > largest ? std::fabs(value) : largest;
  };
  for (int k = 1; k <= 20; ++k) {
    volumes += v[vol(k, "heatPort.Q_flow")];
    term(1, v[indexed("tan.heaWatFit", k, ".Q_flow")]);
    term(-1, v[indexed("tan.tanJac", k, ".opa_a.Q_flow")]);
    term(-1, v[indexed("tan.buoHeaTra.QDotFlu", k)]);
    term(1, v[indexed("tan.draHeaTra.draHeaTra", k)]);
  }
  term(-1, v["tan.tanTop.opa_a.Q_flow"]);
  term(-1, v["tan.tanBas.opa_a.Q_flow"]);
  term(-2, v["tan.tanTop.opa_b.Q_flow"]);
  // Without this, flows that are all zero would pass the last check as 0 <= 0. The largest term
  // serves as scale because the sums themselves may nearly cancel.
  ASSERT_GT(largest, 0.0);
  EXPECT_LE(std::fabs(volumes - right), 1e-9 * largest) << volumes << " vs " << right;
}

TEST_F(LayerVolumeProbe, ConstantDrawOffBringsTheInletHeat) {
  dir.write("StorageTankDrawProfile.txt", constantDrawProfile(0.1));
  std::vector<std::string> names = {"T_sensor.T", "tan.draHeaTra.c_p", "tan.draHeaTra.TIn"};
  for (int k = 1; k <= 20; ++k) {
    names.push_back(indexed("tan.m_flow_in", k));
    names.push_back(indexed("tan.draHeaTra.draHeaTra", k));
  }
  const ProgramResult r = probe(names);
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  std::map<std::string, double> v = values(r.out);
  // The expected heat below uses 288.75 as a literal, so a different inlet temperature has to stop
  // the test here.
  ASSERT_EQ(v["tan.draHeaTra.TIn"], 288.75);
  double total = 0;
  for (int k = 1; k <= 20; ++k) {
    EXPECT_EQ(v[indexed("tan.m_flow_in", k)], 0.1) << k;
    total += v[indexed("tan.draHeaTra.draHeaTra", k)];
  }
  // All volumes start at one temperature, so heat carried between layers vanishes and only the
  // mixing shares remain. With topMix at 15, layers 15 to 20 each take 1 / (21 - 15) of the
  // inflow's heat, and the six shares add up to the whole. The result is negative, since the inlet
  // is colder than the tank.
  expectRelative(total, 0.1 * v["tan.draHeaTra.c_p"] * (288.75 - v["T_sensor.T"]), 1e-12,
                 "draw-off heat");
}

TEST_F(LayerVolumeProbe, KnownStartWithAWarmTopStratifiesTheUpperLayers) {
  writeShippedDrawProfile(dir);
  std::vector<std::string> args = {"--known-start"};
  // An argument with "=" sets a start value, while a bare name asks for output. The 80 kJ/kg drop
  // lies between volumes 14 and 15 alone.
  for (int k = 1; k <= 20; ++k)
    args.push_back(vol(k, "dynBal.medium.h=") + (k <= 14 ? "240000" : "160000"));
  for (int k = 1; k < 20; ++k) args.push_back(indexed("tan.buoHeaTra.strLay.strLay", k));
  for (int k = 1; k <= 20; ++k) args.push_back(vol(k, "dynBal.medium.state.phase"));
  const ProgramResult r = probe(args);
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  // Checked in the raw output because values() drops the lines that begin with "call ".
  EXPECT_NE(r.out.find("call 1 level 0: IERR = 0"), std::string::npos);
  std::map<std::string, double> v = values(r.out);
  // The step of roughly 19 K from volume 14 to 15 far exceeds the 0.0003 K that saturates an
  // indicator, so indicator 14 is 1 and the cascade carries it down to 1. Pairs 15 to 19 see equal
  // temperatures and stay 0.
  for (int k = 1; k < 20; ++k)
    EXPECT_EQ(v[indexed("tan.buoHeaTra.strLay.strLay", k)], k <= 14 ? 1.0 : 0.0) << k;
  // Both start enthalpies lie well below the bubble enthalpy of about 583 kJ/kg at 0.3477 MPa,
  // hence a single phase throughout.
  for (int k = 1; k <= 20; ++k) EXPECT_EQ(v[vol(k, "dynBal.medium.state.phase")], 1.0) << k;
}

}  // namespace

// The bound-parameter block of links 21 to 27 from outside, through modelprobe: every
// value it writes against the model's equations evaluated in Python (defaults and a
// changed set), published values of the acceptance list, the division errors with their
// texts and the values stored before them, parameter changes, the stores per link and
// call, the folded property literals against IAPWS-IF97 (python3-iapws), and the rows
// of the variable data file against the script that writes them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "builtin/draw_profile_fixture.h"
#include "support/test_fixtures.h"

namespace {

// The power error of the burner's gas-side coefficient for a negative base.
constexpr const char* burnerPowerReport =
    "Model error - power: (burn.h_CB.mdot_G*burn.h_CB.Xn/(6.28318530717959*(burn.h_CB.DM*"
    "tan(0.5*burn.h_CB.alphaF)))/burn.h_CB.muF_G) ** (0.62) = (-";

// "NAME = VALUE" lines of modelprobe by name.
std::map<std::string, double> probeValues(const std::string& out) {
  std::map<std::string, double> values;
  for (const std::string& l : textLines(out)) {
    const std::size_t at = l.find(" = ");
    if (at == std::string::npos || startsWith(l, "call ") || startsWith(l, "link ")) continue;
    values[l.substr(0, at)] = std::strtod(l.c_str() + at + 3, nullptr);
  }
  return values;
}

// Bitwise equality that lets NaN equal NaN and tells -0.0 from 0.0.
bool sameDouble(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

class BoundParameters : public ::testing::Test {
 protected:
  void SetUp() override { writeShippedDrawProfile(dir); }
  ProgramResult probe(const std::vector<std::string>& args) {
    return runProgram(programPath("modelprobe"), args, dir);
  }
  // The expected values of the script for the parameter settings given.
  std::vector<std::pair<std::string, double>> expected(const std::vector<std::string>& settings) {
    std::vector<std::string> argv = {std::string(TARVRUN_SOURCE_DIR) +
                                     "/tests/builtin/bound_parameters_expected.py"};
    argv.insert(argv.end(), settings.begin(), settings.end());
    const ProgramResult r = runProgram("/usr/bin/python3", argv, dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::pair<std::string, double>> out;
    for (const std::string& l : textLines(r.out)) {
      const std::size_t at = l.find(' ');
      out.emplace_back(l.substr(0, at), std::strtod(l.c_str() + at + 1, nullptr));
    }
    return out;
  }
  // Runs modelprobe with the settings before the start call and compares every written
  // value with the script's, bit for bit.
  // A flue wider than the tank (negative gap) lets the block finish; the burner's gas-side
  // coefficient later in the call then refuses its negative base.
  void compareAll(const std::vector<std::string>& settings, bool negativeGap = false) {
    const auto want = expected(settings);
    ASSERT_EQ(want.size(), 1371u);
    std::vector<std::string> args = settings;
    for (const auto& [name, value] : want) args.push_back(name);
    const ProgramResult r = probe(args);
    if (negativeGap) {
      ASSERT_EQ(r.exitCode, 1) << r.out << r.err;
      ASSERT_NE(r.out.find(burnerPowerReport), std::string::npos) << r.out;
    } else {
      ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    }
    const std::map<std::string, double> got = probeValues(r.out);
    int differing = 0;
    for (const auto& [name, value] : want) {
      ASSERT_EQ(got.count(name), 1u) << name;
      if (!sameDouble(got.at(name), value) && ++differing <= 10)
        ADD_FAILURE() << name << ": stored " << got.at(name) << ", expected " << value;
    }
    EXPECT_EQ(differing, 0);
  }
  TemporaryDirectory dir;
};

TEST_F(BoundParameters, EveryValueFollowsTheEquationsWithDefaults) { compareAll({}); }

// Every parameter the block reads changed (some negative): the values follow, nothing is
// range-tested.
TEST_F(BoundParameters, EveryValueFollowsChangedParameters) {
  compareAll({"system.p_ambient=90000", "T_DB=280.5", "Q_Burner=9000", "Deadband=7",
              "TankDiameter=0.05", "FlueDiameter=0.1", "FuelHigherHeatingValue=5e7",
              "FuelLowerHeatingValue=4.1e7", "ExcessAir=-0.3", "GasSpecificHeat=1000.5",
              "StoichiometricAirFuelRatio=15", "topMix=3.5", "burn.datTanEnvBot.A=0.3",
              "tan.datFlueWall.A=-0.5", "tan.datFlueWall.T_b_start=350",
              "tan.datTanEnv.A=2.25", "tan.datTanEnvTop.A=0.07", "tan.datTanEnvBot.A=0.15",
              "tan.datTanEnvTop.T_a_start=300", "tan.hFixed=4.5", "tan.m_flow_nominal=-0.002",
              "tan.c_sr=1000", "tan.m_flow_sr=0.001", "tan.X_start[1]=0.75", "TankVolume=0.3",
              "InletWaterTemp=280", "FlueToWaterConvectionCoefficient=20",
              "GasToFlueConvectionCoefficient=60", "tan.mDotMix=0.5"},
             true);
}

// Values of the acceptance list, recomputed outside this project.
TEST_F(BoundParameters, PublishedDefaults) {
  const std::map<std::string, double> want = {
      {"burn.T_AD_flame.const.k", 1692.3300791068077},
      {"burn.T_F0.gain1.k", 0.90909090909090906},
      {"burn.h_CB.DM", 0.23750000000000002},
      {"burn.h_CB.Xn", 0.16250000000000001},
      {"T_switch.k", 323.14999999999998},
      {"tan.flueWall[7].opa.lay[1].R", 0.013661648324134832},
      {"tan.flueWall[7].opa.UA", 73.197609561753097},
      {"tan.flueWall[7].opa.U", 6203.1872509960249},
      {"tan.tanJac[7].A", 0.087500000000000008},
      {"tan.tanJac[7].opa.lay[1].R", 0.029360491788237481},
      {"tan.tanJac[7].opa.lay[2].R", 0.5714285714285714},
      {"tan.tanJac[7].opa.UA", 1.664477703115455},
      {"tan.tanTop.opa.R", 1.3142260757867694},
      {"tan.tanBas.opa.UA", 176.48614609571788},
      {"tan.flueWall[1].opa.lay[1].C", 32.785997554200002},
      {"tan.tanJac[3].opa.lay[1].C", 3874.3666500000004},
      {"tan.tanJac[3].opa.lay[2].C", 36.225000000000001},
      {"tan.tanTop.opa.lay[1].C", 1771.13904},
      {"tan.tanBas.opa.lay[1].C", 1406.28439776},
      {"tan.tanJac[3].opa.lay[1].UAnSta2", 68.118749999999935},
      {"tan.vol[5].V", 0.0068000000000000005},
      {"tan.vol[5].m_flow_small", 1.0000000000000001e-07},
      {"tan.vol[5].state_start.h", 230313.82555502001},
      {"tan.vol[5].rho_nominal", 985.70700742460804},
      {"tan.m_flow_C[19]", 69.299999999999997},
      {"tan.m_flow_C[20]", 0.00063000000000000003},
      {"tan.boundary[9].d", 998.20609246794697},
      {"tan.boundary[9].h", 84013.058152596903},
      {"tan.heaWatFit[4].A", 0.087500000000000008},
      {"tan.convTopAmb.A", 0.040000000000000001},
      {"tan.vol[20].dynBal.rho_nominal", 985.70700742460804},
  };
  std::vector<std::string> args;
  for (const auto& [name, value] : want) args.push_back(name);
  const ProgramResult r = probe(args);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::map<std::string, double> got = probeValues(r.out);
  for (const auto& [name, value] : want) EXPECT_EQ(got.at(name), value) << name;
}

// A zero divisor ends the start call with the report of the first failing division;
// what the block stored before it stays.
TEST_F(BoundParameters, DivisionErrorsAndWhatStaysStored) {
  struct Case {
    const char* setting;
    const char* report;
    const char* stored;   // a value stored before the failure, or null
    double value;
  } cases[] = {
      {"tan.datFlueWall.A=0",
       "(tan.flueWall[1].opa.lay[1].material.R) / (tan.flueWall[1].opa.lay[1].A) = "
       "(0.000161207) / (0)",
       "tan.flueWall[1].A", 0.0},
      {"tan.datTanEnv.A=0",
       "(tan.tanJac[1].opa.lay[1].material.R) / (tan.tanJac[1].opa.lay[1].A) = "
       "(0.00256904) / (0)",
       "tan.flueWall[20].opa.U", 6203.1872509960249},
      {"tan.datTanEnvTop.A=-0",
       "(tan.tanTop.opa.lay[1].material.R) / (tan.tanTop.opa.lay[1].A) = (0.00256904) / (-0)",
       "tan.vol[20].rho_nominal", 985.707007424608},
      {"GasSpecificHeat=0",
       "(burn.T_AD_flame.deltaHc_H) / (burn.T_AD_flame.cp_G) = (5.1172e+07) / (0)",
       "burn.T_AD_flame.cp_G", 0.0},
      {"ExcessAir=-1",
       "(burn.T_AD_flame.deltaHc_H/burn.T_AD_flame.cp_G) / "
       "((1+burn.T_AD_flame.stoich)*(1+burn.T_AD_flame.EA)) = (43662.1) / (0)",
       "burn.T_AD_flame.EA", -1.0},
      {"StoichiometricAirFuelRatio=-1",
       "(burn.T_AD_flame.deltaHc_H/burn.T_AD_flame.cp_G) / "
       "((1+burn.T_AD_flame.stoich)*(1+burn.T_AD_flame.EA)) = (43662.1) / (0)",
       nullptr, 0.0},
      {"FuelHigherHeatingValue=0",
       "(burn.T_F0.deltaHc_L) / (burn.T_F0.deltaHc_H) = (4.652e+07) / (0)",
       "burn.T_AD_flame.const.k", 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    std::vector<std::string> args = {c.setting};
    if (c.stored != nullptr) args.push_back(c.stored);
    const ProgramResult r = probe(args);
    EXPECT_EQ(r.exitCode, 1);
    const std::string report = std::string("The following error was detected at time: 0\n\n") +
                               "Model error - division by zero: " + c.report + "\n";
    EXPECT_NE(r.out.find(report), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("call 1 level 0: IERR = 1\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("The stack of functions is:"), std::string::npos) << r.out;
    if (c.stored != nullptr) {
      EXPECT_EQ(probeValues(r.out).at(c.stored), c.value);
    }
  }
}

// Negative and odd values pass through: a negative area gives negative resistances and a
// positive U-value, a negative nominal flow a positive small flow, a flue wider than the
// tank a negative gap (which the burner's gas-side coefficient refuses later in the call).
TEST_F(BoundParameters, NoRangeTests) {
  const ProgramResult r = probe({"tan.datFlueWall.A=-0.236", "tan.m_flow_nominal=-0.001",
                                 "FlueDiameter=0.5", "tan.flueWall[2].opa.R",
                                 "tan.flueWall[2].opa.U", "tan.vol[3].m_flow_small",
                                 "tan.vol[3].m_flow_nominal", "burn.h_CB.Xn"});
  ASSERT_EQ(r.exitCode, 1) << r.out;
  EXPECT_NE(r.out.find(burnerPowerReport), std::string::npos) << r.out;
  const std::map<std::string, double> got = probeValues(r.out);
  EXPECT_EQ(got.at("tan.flueWall[2].opa.R"), -0.013661648324134832);
  EXPECT_EQ(got.at("tan.flueWall[2].opa.U"), 6203.1872509960249);
  EXPECT_EQ(got.at("tan.vol[3].m_flow_small"), 1.0000000000000001e-07);
  EXPECT_EQ(got.at("tan.vol[3].m_flow_nominal"), -0.001);
  EXPECT_EQ(got.at("burn.h_CB.Xn"), (0.4 - 0.5) * 0.5);
}

// A parameter change reaches what derives from it in the event call; the folded values
// stay; a call without a change stores nothing in links 21 to 27.
TEST_F(BoundParameters, ParameterChangesAndCallsWithoutChange) {
  {
    const ProgramResult r = probe({"--then", "TankVolume=0.2", "tan.vol[5].V",
                                   "tan.vol[5].state_start.h", "tan.vol[5].rho_nominal",
                                   "tan.boundary[1].d", "tan.vol[7].dynBal.rho_nominal"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::map<std::string, double> got = probeValues(r.out);
    EXPECT_EQ(got.at("tan.vol[5].V"), 0.010000000000000002);
    EXPECT_EQ(got.at("tan.vol[5].state_start.h"), 230313.82555502);
    EXPECT_EQ(got.at("tan.vol[5].rho_nominal"), 985.707007424608);
    EXPECT_EQ(got.at("tan.boundary[1].d"), 998.206092467947);
    EXPECT_EQ(got.at("tan.vol[7].dynBal.rho_nominal"), 985.707007424608);
  }
  {
    std::vector<std::string> args = {"--then", "tan.datTanEnv.A=2", "--then", "tan.hFixed=5"};
    for (int k = 1; k <= 20; ++k)
      for (const char* family : {"heaWatFit", "convJacAmb", "radJacAmb"})
        args.push_back("tan." + std::string(family) + "[" + std::to_string(k) + "].A");
    args.push_back("tan.heaGasFlu[3].A");
    args.push_back("tan.convTopAmb.hFixed");
    args.push_back("tan.heaGasFlu[20].hFixed");
    const ProgramResult r = probe(args);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::map<std::string, double> got = probeValues(r.out);
    int areas = 0;
    for (const auto& [name, value] : got) {
      if (name.find("Jac") == std::string::npos && name.find("Fit") == std::string::npos) continue;
      EXPECT_EQ(value, 0.10000000000000001) << name;
      ++areas;
    }
    EXPECT_EQ(areas, 60);
    EXPECT_EQ(got.at("tan.heaGasFlu[3].A"), 0.05 * 0.236);
    EXPECT_EQ(got.at("tan.convTopAmb.hFixed"), 5.0);
    EXPECT_EQ(got.at("tan.heaGasFlu[20].hFixed"), 5.0);
  }
}

// modelprobe --stores: "pass P link L: W N (constant C), X M" per link that stored.
std::map<std::string, int> storesOfLinks(const std::string& out, int firstLink, int lastLink) {
  std::map<std::string, int> counts;
  int call = 1;
  for (const std::string& l : textLines(out)) {
    int pass = 0, link = 0, w = 0, constant = 0, x = 0;
    if (std::sscanf(l.c_str(), "pass %d link %d: W %d (constant %d), X %d", &pass, &link, &w,
                    &constant, &x) == 5) {
      if (link >= firstLink && link <= lastLink)
        counts["call " + std::to_string(call) + " pass " + std::to_string(pass) + " link " +
               std::to_string(link)] = w;
    } else if (startsWith(l, "call ")) {
      ++call;
    }
  }
  return counts;
}

// 250 stores in each of links 21 to 26 in the first pass of the call; after the start
// call link 21 stores the block's 81 without the structural constants.
std::map<std::string, int> fullLinks(int call) {
  std::map<std::string, int> counts;
  for (int link = 21; link <= 26; ++link)
    counts["call " + std::to_string(call) + " pass 1 link " + std::to_string(link)] =
        link == 21 && call > 1 ? 81 : 250;
  return counts;
}

TEST_F(BoundParameters, StoresPerLinkAndCall) {
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, int> want;
  };
  std::map<std::string, int> startAndChange = fullLinks(1);
  for (const auto& [key, count] : fullLinks(2)) startAndChange[key] = count;
  const Case cases[] = {
      {{"--stores"}, fullLinks(1)},
      {{"--stores", "--known-start"}, fullLinks(1)},
      {{"--stores", "--call", "2", "--call", "4"}, fullLinks(1)},
      {{"--stores", "--then", "tan.hFixed=4"}, startAndChange},
  };
  for (const Case& c : cases) {
    const ProgramResult r = probe(c.args);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(storesOfLinks(r.out, 21, 26), c.want) << r.out;
    // Link 27 stores in the same passes (its share of the block comes first).
    for (const auto& [key, count] : storesOfLinks(r.out, 27, 27)) {
      EXPECT_GE(count, 40) << key;
      EXPECT_EQ(c.want.count(key.substr(0, key.size() - 2) + "21"), 1u) << key;
    }
  }
}

// The folded property values against IAPWS-IF97 region 1 (python3-iapws): start state
// of the volumes (101325 Pa, 328.15 K) and the boundary sources (101325 Pa, 293.15 K).
TEST_F(BoundParameters, FoldedLiteralsAgreeWithIapws) {
  const ProgramResult py = runPython(dir,
                                     "from iapws.iapws97 import _Region1\n"
                                     "for T in (328.15, 293.15):\n"
                                     "    r = _Region1(T, 0.101325)\n"
                                     "    print(repr(r['h'] * 1000), repr(1 / r['v']))\n");
  ASSERT_EQ(py.exitCode, 0) << py.out;
  double h1 = 0, d1 = 0, h2 = 0, d2 = 0;
  ASSERT_EQ(std::sscanf(py.out.c_str(), "%lf %lf %lf %lf", &h1, &d1, &h2, &d2), 4) << py.out;
  const ProgramResult r = probe({"tan.vol[1].state_start.h", "tan.vol[1].state_start.d",
                                 "tan.vol[11].dynBal.rho_nominal", "tan.boundary[20].h",
                                 "tan.boundary[20].d"});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  const std::map<std::string, double> got = probeValues(r.out);
  const struct {
    const char* name;
    double iapws;
  } checks[] = {{"tan.vol[1].state_start.h", h1}, {"tan.vol[1].state_start.d", d1},
                {"tan.vol[11].dynBal.rho_nominal", d1}, {"tan.boundary[20].h", h2},
                {"tan.boundary[20].d", d2}};
  for (const auto& c : checks)
    EXPECT_LE(std::fabs(got.at(c.name) - c.iapws), 1e-13 * std::fabs(c.iapws)) << c.name;
}

}  // namespace

// Link 27's media, mixing weights and burner terms and the head of link 28, from outside
// through modelprobe: the boundary sources' states and media and the default heat
// capacity against IAPWS-IF97 (python3-iapws, by the model's route), the arithmetic terms
// recomputed in Python in the model's order, the division and IF97 errors with what stays
// stored, a parameter change after the start call, and the stores per link.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "builtin/draw_profile_fixture.h"
#include "support/test_fixtures.h"

namespace {

std::map<std::string, double> probeValues(const std::string& out) {
  std::map<std::string, double> values;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) {
    const std::size_t at = l.find(" = ");
    if (at == std::string::npos || l.rfind("call ", 0) == 0 || l.rfind("link ", 0) == 0 ||
        l.rfind("pass ", 0) == 0)
      continue;
    values[l.substr(0, at)] = std::strtod(l.c_str() + at + 3, nullptr);
  }
  return values;
}

// "name value" lines of a Python script.
std::map<std::string, double> pythonValues(const std::string& out) {
  std::map<std::string, double> values;
  std::istringstream in(out);
  for (std::string name, value; in >> name >> value;) values[name] = std::strtod(value.c_str(), nullptr);
  return values;
}

bool near(double got, double want, double relative) {
  return std::fabs(got - want) <= relative * std::fabs(want);
}

std::string source(int k, const std::string& field) {
  return "tan.boundary[" + std::to_string(k) + "]." + field;
}

class Media : public ::testing::Test {
 protected:
  void SetUp() override { writeShippedDrawProfile(dir); }
  ProgramResult probe(const std::vector<std::string>& args) {
    return runProgram(programPath("modelprobe"), args, dir);
  }
  std::map<std::string, double> python(const std::string& script) {
    const ProgramResult r = runPython(dir, script);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    return pythonValues(r.out);
  }
  TemporaryDirectory dir;
};

// The IF97 states of a source at (p, T) by the model's route: the record at (p, T), its
// enthalpy, then the medium at (p, h) with T from the backward equation of the region.
const char* const sourceScript =
    "import sys\n"
    "from iapws.iapws97 import _Region1, _Region2, _TSat_P, _Backward1_T_Ph, _Backward2_T_Ph\n"
    "P = 0.3477\n"
    "def state(T):\n"
    "    ts = _TSat_P(P)\n"
    "    liquid = T < ts\n"
    "    r = _Region1(T, P) if liquid else _Region2(T, P)\n"
    "    h = r['h'] * 1000\n"
    "    Tm = _Backward1_T_Ph(P, h / 1000) if liquid else _Backward2_T_Ph(P, h / 1000)\n"
    "    m = _Region1(Tm, P) if liquid else _Region2(Tm, P)\n"
    "    d = 1 / m['v']\n"
    "    return h, 1 / r['v'], Tm, d, h - 347700 / d, ts\n"
    "for T, name in ((293.15, 'default'), (450, 'hot'), (300, 'warm')):\n"
    "    h, dpT, Tm, d, u, ts = state(T)\n"
    "    for key, v in (('h', h), ('stated', dpT), ('T', Tm), ('d', d), ('u', u), ('Tsat', ts)):\n"
    "        print(name + '.' + key, repr(v))\n"
    "ts = _TSat_P(P)\n"
    "print('hl', repr(_Region1(ts, P)['h'] * 1000))\n"
    "print('hv', repr(_Region2(ts, P)['h'] * 1000))\n"
    "h0 = _Region1(293.15, 0.101325)['h']\n"
    "print('cp', repr(_Region1(_Backward1_T_Ph(0.101325, h0), 0.101325)['cp'] * 1000))\n";

// With the defaults every source has the same state: phase 1, its enthalpy saved bit for
// bit, the medium at (p, h) and the curve enthalpies against IAPWS-IF97; the volumes take
// the sources' pressure; both default heat capacities are the same bits.
TEST_F(Media, DefaultSourcesAndHeatCapacityAgainstIapws) {
  const std::map<std::string, double> want = python(sourceScript);
  std::vector<std::string> args = {"tan.draHeaTra.c_p", "tan.c_p"};
  for (int k = 1; k <= 20; ++k) {
    const std::string n = std::to_string(k);
    for (const char* f : {"ports[1].h_outflow", "state.d", "medium.state.phase", "medium.T",
                          "medium.d", "medium.u", "medium.T_degC", "medium.p_bar",
                          "medium.sat.Tsat"})
      args.push_back(source(k, f));
    args.push_back("SavedInitialValues[" + std::to_string(k - 1) + "]");
    args.push_back("ChainTemporaries[" + std::to_string(1014 + 44 * (k - 1) + 13) + "]");
    args.push_back("ChainTemporaries[" + std::to_string(1014 + 44 * (k - 1) + 27) + "]");
    args.push_back("tan.vol[" + n + "].dynBal.medium.p");
    args.push_back("tan.vol[" + n + "].dynBal.medium.p_bar");
    args.push_back("tan.vol[" + n + "].dynBal.medium.sat.Tsat");
  }
  const ProgramResult r = probe(args);
  ASSERT_EQ(r.exitCode, 0) << r.out;
  const std::map<std::string, double> got = probeValues(r.out);
  for (int k = 1; k <= 20; ++k) {
    SCOPED_TRACE(k);
    const std::string n = std::to_string(k);
    const double h = got.at(source(k, "ports[1].h_outflow"));
    EXPECT_TRUE(near(h, want.at("default.h"), 1e-12)) << h;
    EXPECT_EQ(got.at("SavedInitialValues[" + std::to_string(k - 1) + "]"), h);
    EXPECT_TRUE(near(got.at(source(k, "state.d")), want.at("default.stated"), 1e-12));
    EXPECT_EQ(got.at(source(k, "medium.state.phase")), 1.0);
    EXPECT_TRUE(near(got.at(source(k, "medium.T")), want.at("default.T"), 1e-12));
    EXPECT_TRUE(near(got.at(source(k, "medium.d")), want.at("default.d"), 1e-12));
    EXPECT_TRUE(near(got.at(source(k, "medium.u")), want.at("default.u"), 1e-12));
    EXPECT_EQ(got.at(source(k, "medium.T_degC")), got.at(source(k, "medium.T")) - 273.15);
    EXPECT_EQ(got.at(source(k, "medium.p_bar")), 1e-05 * 347700);
    EXPECT_TRUE(near(got.at(source(k, "medium.sat.Tsat")), want.at("default.Tsat"), 1e-12));
    const int b = 1014 + 44 * (k - 1);
    EXPECT_TRUE(near(got.at("ChainTemporaries[" + std::to_string(b + 13) + "]"), want.at("hl"), 1e-9));
    EXPECT_TRUE(near(got.at("ChainTemporaries[" + std::to_string(b + 27) + "]"), want.at("hv"), 1e-9));
    EXPECT_EQ(got.at("tan.vol[" + n + "].dynBal.medium.p"), 347700.0);
    EXPECT_EQ(got.at("tan.vol[" + n + "].dynBal.medium.p_bar"), 1e-05 * 347700);
    EXPECT_EQ(got.at("tan.vol[" + n + "].dynBal.medium.sat.Tsat"),
              got.at(source(k, "medium.sat.Tsat")));
  }
  EXPECT_EQ(got.at("tan.draHeaTra.c_p"), got.at("tan.c_p"));
  EXPECT_TRUE(near(got.at("tan.c_p"), want.at("cp"), 1e-9)) << got.at("tan.c_p");
}

// A source above its saturation temperature: the boiling test fails, the dew-curve test
// decides phase 1, and the medium is steam of region 2.
TEST_F(Media, SteamSourceDecidedByTheDewCurve) {
  const std::map<std::string, double> want = python(sourceScript);
  const ProgramResult r = probe({"tan.boundary[2].T=450", source(2, "medium.state.phase"),
                                 source(2, "ports[1].h_outflow"), source(2, "medium.T"),
                                 source(2, "medium.d"), source(2, "medium.u")});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  const std::map<std::string, double> got = probeValues(r.out);
  EXPECT_EQ(got.at(source(2, "medium.state.phase")), 1.0);
  EXPECT_TRUE(near(got.at(source(2, "ports[1].h_outflow")), want.at("hot.h"), 1e-12));
  EXPECT_TRUE(near(got.at(source(2, "medium.T")), want.at("hot.T"), 1e-11));
  EXPECT_TRUE(near(got.at(source(2, "medium.d")), want.at("hot.d"), 1e-11));
  EXPECT_TRUE(near(got.at(source(2, "medium.u")), want.at("hot.u"), 1e-11));
}

// A changed source temperature after the start call: its state follows in the same call;
// the default heat capacity is not evaluated again (its record keeps the start call's).
TEST_F(Media, ParameterChangeAfterTheStartCall) {
  const std::map<std::string, double> want = python(sourceScript);
  const ProgramResult before = probe({"tan.c_p", "tan.draHeaTra.c_p"});
  const ProgramResult r = probe({"--then", "tan.boundary[5].T=300", source(5, "ports[1].h_outflow"),
                                 "SavedInitialValues[4]", source(5, "medium.T"), "tan.c_p",
                                 "tan.draHeaTra.c_p", source(6, "ports[1].h_outflow")});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  const std::map<std::string, double> got = probeValues(r.out);
  const std::map<std::string, double> start = probeValues(before.out);
  const double h = got.at(source(5, "ports[1].h_outflow"));
  EXPECT_TRUE(near(h, want.at("warm.h"), 1e-12)) << h;
  EXPECT_EQ(got.at("SavedInitialValues[4]"), h);
  EXPECT_TRUE(near(got.at(source(5, "medium.T")), want.at("warm.T"), 1e-12));
  EXPECT_TRUE(near(got.at(source(6, "ports[1].h_outflow")), want.at("default.h"), 1e-12));
  EXPECT_EQ(got.at("tan.c_p"), start.at("tan.c_p"));
  EXPECT_EQ(got.at("tan.draHeaTra.c_p"), start.at("tan.draHeaTra.c_p"));
}

// The mixing weights for a table of topMix values against spliceFunction in Python.
TEST_F(Media, MixingWeights) {
  const char* const settings[] = {"15", "15.0001", "15.00005", "1", "14", "20.0003", "0.5"};
  for (const char* topMix : settings) {
    SCOPED_TRACE(topMix);
    std::vector<std::string> args = {std::string("topMix=") + topMix};
    for (int k = 1; k <= 20; ++k) args.push_back("tan.draHeaTra.mixZon[" + std::to_string(k) + "]");
    const ProgramResult r = probe(args);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::map<std::string, double> got = probeValues(r.out);
    const std::map<std::string, double> want = python(
        std::string("from math import tanh, tan\n"
                    "top = float('") + topMix + "')\n"
        "for k in range(1, 21):\n"
        "    w = (float(str(k) + '.0001') - top) / 0.0001\n"
        "    y = 0.0 if w <= -0.999999999 else 1.0 if w >= 0.999999999 else "
        "tanh(tan(1.5707963267949 * w)) * 0.5 + 0.5\n"
        "    print('mixZon[%d]' % k, repr(y))\n");
    for (int k = 1; k <= 20; ++k) {
      const std::string n = "mixZon[" + std::to_string(k) + "]";
      EXPECT_TRUE(near(got.at("tan.draHeaTra." + n), want.at(n), 1e-12))
          << n << " " << got.at("tan.draHeaTra." + n);
    }
  }
  // The published points.
  const std::map<std::string, double> half = probeValues(probe({"topMix=15.0001", "tan.draHeaTra.mixZon[15]"}).out);
  EXPECT_EQ(half.at("tan.draHeaTra.mixZon[15]"), 0.5);
  const std::map<std::string, double> between =
      probeValues(probe({"topMix=15.00005", "tan.draHeaTra.mixZon[15]"}).out);
  EXPECT_TRUE(near(between.at("tan.draHeaTra.mixZon[15]"), 0.88079707797711437, 1e-12));
}

// The burner terms recomputed in Python in the model's order, for the defaults and for a
// floor at and above the flame temperature.
TEST_F(Media, BurnerTermsFollowTheEquations) {
  const std::vector<std::string> names = {"burn.T_AD_flame.y", "burn.cdot_G.add.y",
                                          "burn.radGasFlr.u", "TBCBot.port.Q_flow",
                                          "tan.heaFluWat[7].u", "tan.convConBou3.u",
                                          "tan.heaFluWat[1].u", "tan.gain2[1].y",
                                          "tan.heaFluWat[20].u", "burn.T_AD_flame.const.k",
                                          "TDryBul.k", "TFloor.k", "burn.radGasFlr.A"};
  struct Case {
    const char* floor;
    double flow;   // published value of TBCBot.port.Q_flow
  } cases[] = {{"288.15", 291.47163274153075},
               {"1986.4800791068078", -0.0},
               {"2000", -8.0199137702943624}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.floor);
    std::vector<std::string> args = {std::string("T_Floor=") + c.floor};
    args.insert(args.end(), names.begin(), names.end());
    const ProgramResult r = probe(args);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::map<std::string, double> got = probeValues(r.out);
    char inputs[256];
    std::snprintf(inputs, sizeof inputs, "rise, dry, floor, area = %.17g, %.17g, %.17g, %.17g\n",
                  got.at("burn.T_AD_flame.const.k"), got.at("TDryBul.k"), got.at("TFloor.k"),
                  got.at("burn.radGasFlr.A"));
    const std::map<std::string, double> want = python(
        std::string(inputs) +
        "flame = 1.0 * rise + 1.0 * dry\n"
        "u = 1 / (1.22222222222222 + (1 + 1 / (0.07 * 0.2)) / 0.2)\n"
        "f = -5.6704e-8 * u * area\n"
        "print('flame', repr(flame))\n"
        "print('difference', repr(1.0 * flame + -1.0 * dry))\n"
        "print('u', repr(u))\n"
        "print('flow', repr((floor ** 4 - flame ** 4) * f))\n");
    EXPECT_EQ(got.at("burn.T_AD_flame.y"), want.at("flame"));
    EXPECT_EQ(got.at("burn.cdot_G.add.y"), want.at("difference"));
    EXPECT_EQ(got.at("burn.radGasFlr.u"), want.at("u"));
    EXPECT_TRUE(near(got.at("TBCBot.port.Q_flow"), want.at("flow"), 1e-14));
    EXPECT_TRUE(near(got.at("TBCBot.port.Q_flow"), c.flow, 1e-14));
    EXPECT_EQ(std::signbit(got.at("TBCBot.port.Q_flow")), std::signbit(c.flow));
    for (const char* input : {"tan.heaFluWat[7].u", "tan.convConBou3.u", "tan.heaFluWat[1].u",
                              "tan.gain2[1].y", "tan.heaFluWat[20].u"})
      EXPECT_EQ(got.at(input), 2.0 * 14.8) << input;
  }
}

// Model errors of the block: the report, IERR 1, the trace, and what stays stored.
TEST_F(Media, ErrorsAndWhatStaysStored) {
  struct Case {
    std::vector<std::string> args;
    const char* report;
    const char* stack;   // the statement's call text at the bottom of the trace, or null
  } cases[] = {
      {{"burn.fv=0"},
       "Model error - division by zero: (1) / (burn.absIR_Fla*burn.fv) = (1) / (0)\n", nullptr},
      {{"burn.absIR_FS=0"},
       "Model error - division by zero: (1+1/(burn.absIR_Fla*burn.fv)) / (burn.absIR_FS) = "
       "(72.4286) / (0)\n",
       nullptr},
      {{"--fill", "7", "tan.boundary[3].p=500"},
       "IF97 medium function tsat called with too low pressure\n"
       "p = 500 Pa <= 611.657 Pa (triple point pressure)\n",
       "Modelica.Media.Water.IF97_Utilities.waterBaseProp_pT(tan.boundary[3].p, "
       "tan.boundary[3].T, 0)\n"},
      // Source 19 comes after source 3 in the order of the inflow states.
      {{"--fill", "7", "tan.boundary[3].p=500", "tan.boundary[19].p=500"},
       "IF97 medium function tsat called with too low pressure\n"
       "p = 500 Pa <= 611.657 Pa (triple point pressure)\n",
       "Modelica.Media.Water.IF97_Utilities.waterBaseProp_pT(tan.boundary[3].p, "
       "tan.boundary[3].T, 0)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    std::vector<std::string> args = c.args;
    for (const char* n : {"tan.boundary[4].ports[1].h_outflow", "tan.boundary[3].ports[1].h_outflow",
                          "burn.cdot_G.add.y", "tan.c_p"})
      args.push_back(n);
    const ProgramResult r = probe(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find(std::string("The following error was detected at time: 0\n")), std::string::npos);
    EXPECT_NE(r.out.find(c.report), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("call 1 level 0: IERR = 1\n"), std::string::npos) << r.out;
    const std::map<std::string, double> got = probeValues(r.out);
    if (c.stack == nullptr) {
      EXPECT_EQ(r.out.find("The stack of functions is:"), std::string::npos) << r.out;
      // The flame-minus-ambient term stands before the radiation factor.
      EXPECT_EQ(got.at("burn.cdot_G.add.y"), 1692.3300791068077);
      continue;
    }
    const std::size_t stack = r.out.find("The stack of functions is:\n");
    ASSERT_NE(stack, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Modelica.Media.Water.IF97_Utilities.BaseIF97.Basic.tsat\n", stack),
              stack + 27);
    const std::size_t bottom = r.out.find(c.stack, stack);
    ASSERT_NE(bottom, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("tan.boundary[19]"), std::string::npos) << r.out;
    // Source 4 comes before source 3; source 3's enthalpy and the later statements keep
    // what they held.
    EXPECT_TRUE(near(got.at("tan.boundary[4].ports[1].h_outflow"), 84244.900058553205, 1e-12));
    EXPECT_EQ(got.at("tan.boundary[3].ports[1].h_outflow"), 7.0);
    EXPECT_EQ(got.at("burn.cdot_G.add.y"), 7.0);
  }
}

// Stores per link: link 27 writes its 40 rows of volume and layer data and the 190 of the
// media, weights and burner terms in every pass of the block, and nothing otherwise.
TEST_F(Media, StoresOfLinkTwentySeven) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> lines;   // expected "call N pass 1 link 27: W ..." heads
  } cases[] = {
      {{"--stores"}, {"pass 1 link 27: W 230 "}},
      {{"--stores", "--call", "2"}, {"pass 1 link 27: W 230 "}},
      {{"--stores", "--then", "tan.boundary[9].T=280"},
       {"pass 1 link 27: W 230 ", "pass 1 link 27: W 230 "}},
  };
  for (const Case& c : cases) {
    const ProgramResult r = probe(c.args);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::vector<std::string> seen;
    std::istringstream in(r.out);
    for (std::string l; std::getline(in, l);)
      if (l.find(" link 27: ") != std::string::npos) seen.push_back(l.substr(0, l.find("(")));
    EXPECT_EQ(seen, c.lines) << r.out;
  }
}

}  // namespace

// The level-2 media properties: the volume temperatures at the boundary pressures (against
// python3-iapws), the 19 stratification indicators with their cascade and cap, the
// draw-off of layer 15 (link 61) with its guarded mixing heat and checked table id, the
// call texts.
#include <cmath>
#include <sstream>

#include "builtin_call.h"
#include "model/builtin/draw_off.h"
#include "model/builtin/stratification_layers.h"
#include "model/builtin/volume_temperature.h"
#include "model/functions/combi_table_1ds.h"
#include "runtime/real_arrays.h"

namespace {

using Media = BuiltinCall;

TEST_F(Media, VolumeTemperaturesAtTheBoundaryPressures) {
  // Every volume at its own boundary pressure and enthalpy; the medium pressures differ
  // and must not be used.
  std::ostringstream cases;
  for (int k = 1; k <= 20; ++k) {
    DP[slot::tan_boundary_k_p[k]] = 150000.0 + 25000.0 * k;
    X[slot::tan_vol_k_dynBal_medium_h[k]] = 60000.0 + 17500.0 * k;
    W[slot::tan_vol_k_dynBal_medium_p[k]] = 9e6;
    cases << DP[slot::tan_boundary_k_p[k]] << " " << X[slot::tan_vol_k_dynBal_medium_h[k]] << "\n";
  }
  ChainPass p = pass(63);
  EXPECT_EQ(runVolumeTemperaturesAndLayers(p), statementsDone);
  storeVolumeTemperature(p, 1);
  storeVolumeTemperature(p, 15);
  storeVolumeTemperature(p, 16);
  EXPECT_EQ(FunctionCallTrace, nullptr);
  TemporaryDirectory dir;
  dir.write("cases.txt", cases.str());
  const ProgramResult r = runPython(dir,
      "from iapws import iapws97\n"
      "for line in open('cases.txt'):\n"
      "    p, h = map(float, line.split())\n"
      "    print(repr(iapws97._Backward1_T_Ph(p / 1e6, h / 1e3)))\n");
  std::istringstream reference(r.out);
  for (int k = 1; k <= 20; ++k) {
    double expected = 0;
    ASSERT_TRUE(reference >> expected) << r.out;
    EXPECT_NEAR(W[portTemperatureElement(k)], expected, 1e-12 * expected) << k;
  }
}

// The indicators from port temperatures given directly.
class Indicators : public BuiltinCall {
 protected:
  void temperatures(double T) {
    for (int k = 1; k <= 20; ++k) W[portTemperatureElement(k)] = T;
  }
  double strLay(int k) const { return W[slot::tan_buoHeaTra_strLay_strLay_k[k]]; }
  void store() {
    ChainPass p = pass(63);
    storeStratificationIndicators(p);
  }
};

TEST_F(Indicators, StepOfOnePairAndTheCascadeBelowIt) {
  // The step T(10) - T(11): a of pair 10; the indicators above stay 0, those below follow
  // from the cascade (any a above 0.1 + 0.0001 gives 1).
  struct Case {
    double step;
    double a;
    double below;
  } cases[] = {{0.0002, 0.5, 1}, {0.0001, 0, 0}, {0.00005, 0, 0}, {0.0003, 1, 1}, {0.5, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    temperatures(0);
    W[portTemperatureElement(10)] = c.step;
    store();
    for (int k = 19; k >= 11; --k) EXPECT_EQ(strLay(k), 0.0) << k;
    EXPECT_EQ(strLay(10), c.a);
    for (int k = 9; k >= 1; --k) EXPECT_EQ(strLay(k), c.below) << k;
  }
  // The step from volume 15 to 16 enters through T_sensor.T; a fully mixed tank gives 0.
  temperatures(330);
  W[slot::T_sensor_T] = 331;
  store();
  EXPECT_EQ(strLay(15), 1.0);
  EXPECT_EQ(strLay(14), 1.0);   // the cascade from 15 (its own pair 14-15 is a fall)
  EXPECT_EQ(strLay(16), 0.0);
  temperatures(330);
  store();
  for (int k = 1; k <= 19; ++k) EXPECT_EQ(strLay(k), 0.0) << k;
}

TEST_F(Indicators, CascadeThresholdCapAndNaN) {
  // The weight of the splice: a = 0.5 tanh(tan(pi/2 s)) + 0.5 with s = x / 0.0001; the
  // step that gives indicator 19 the value a.
  auto stepFor = [](double a) {
    const double s = std::atan(std::atanh(2 * a - 1)) / (M_PI / 2);
    return 0.0002 + s * 0.0001;
  };
  struct Case {
    double a19;
    double below;
  } cases[] = {{0.1002, 1}, {0.0998, 0}};
  for (const Case& c : cases) {
    temperatures(0);
    W[portTemperatureElement(19)] = stepFor(c.a19);
    store();
    EXPECT_NEAR(strLay(19), c.a19, 1e-9);
    for (int k = 18; k >= 1; --k) EXPECT_EQ(strLay(k), c.below) << k;
  }
  // a = 1 and b = 1: the sum 2 is capped to exactly 1.
  temperatures(0);
  W[portTemperatureElement(19)] = 1;
  W[portTemperatureElement(18)] = 2;
  store();
  EXPECT_EQ(strLay(18), 1.0);
  // A temperature that is not a number: the sums pass through the cap unchanged.
  temperatures(0);
  W[portTemperatureElement(5)] = NAN;
  store();
  for (int k = 19; k >= 6; --k) EXPECT_EQ(strLay(k), 0.0) << k;
  for (int k = 5; k >= 1; --k) EXPECT_TRUE(std::isnan(strLay(k))) << k;
}

TEST_F(Indicators, CallTexts) {
  EXPECT_STREQ(stratificationStepText(19),
               "Buildings.Utilities.Math.Functions.spliceFunction(1, 0, "
               "tan.heaPor[19].T-tan.heaPor[20].T-0.0002, 0.0001)");
  EXPECT_STREQ(stratificationStepText(15),
               "Buildings.Utilities.Math.Functions.spliceFunction(1, 0, "
               "T_sensor.T-tan.heaPor[16].T-0.0002, 0.0001)");
  EXPECT_STREQ(stratificationStepText(14),
               "Buildings.Utilities.Math.Functions.spliceFunction(1, 0, "
               "tan.heaPor[14].T-T_sensor.T-0.0002, 0.0001)");
  EXPECT_STREQ(stratificationCascadeText(18),
               "Buildings.Utilities.Math.Functions.spliceFunction(1, 0, "
               "tan.buoHeaTra.strLay.strLay[19]-0.1, 0.0001)");
  EXPECT_EQ(stratificationCascadeText(19), nullptr);
}

// Layer 15's draw-off from a table of the given constant flow.
class DrawOff : public BuiltinCall {
 protected:
  void openTable(double flow) {
    dir.write("profile.txt", constantDrawProfile(flow));
    const int id = Modelica::Blocks::Tables::CombiTable1Ds::tableInit(
        "Flow", dir.file("profile.txt").c_str(), RealArrayWrap(nullptr, 2, 0, 2), 1);
    resetModelCall();
    W[slot::combiTable1Ds_k_tableID[15]] = id;
  }
  int runLink61() {
    return guarded([&] {
      ChainPass p = pass(61);
      runLayer15DrawOff(p);
    });
  }
  TemporaryDirectory dir;
};

TEST_F(DrawOff, MixingHeatOfTheInflowAtOneTemperature) {
  openTable(0.1);
  time = 3600;
  W[slot::T_sensor_T] = 328.10652789569735;
  ASSERT_EQ(runLink61(), 0) << messages();
  EXPECT_EQ(W[slot::combiTable1Ds_15_u], 3600.0);
  EXPECT_EQ(W[slot::tan_m_flow_in_15], 0.1);
  // Volumes 16 and 1 at the start enthalpy: the port temperatures equal T_sensor.T, so only
  // the mixing term remains.
  const double T = W[slot::T_sensor_T];
  EXPECT_EQ(W[slot::tan_heaPor_k_T[16]], T);
  EXPECT_EQ(W[slot::tan_heaPor_k_T[1]], T);
  const double c_p = W[slot::tan_draHeaTra_c_p];
  EXPECT_EQ(c_p, 4184.7778019485486);
  EXPECT_NEAR(W[slot::tan_draHeaTra_draHeaTra_15], (288.75 - T) * (0.1 * c_p) / 6, 1e-12 * 2745);
  EXPECT_NEAR(W[slot::tan_draHeaTra_draHeaTra_15], -2744.9721, 1e-4);
  // A warmer layer 16: the draw-off carries its heat down, plus the zone's mixing flow.
  X[slot::tan_vol_k_dynBal_medium_h[16]] = 250000;
  W[slot::tan_draHeaTra_mDotMix] = 0.3;
  ASSERT_EQ(runLink61(), 0);
  const double T16 = W[slot::tan_heaPor_k_T[16]];
  EXPECT_GT(T16, T + 4);
  const double expected = 0.1 * c_p * (T16 - T) + (288.75 - T) * (1 * 0.1 * c_p) / 6 +
                          1 * 0.3 * c_p * (T16 - T);
  EXPECT_NEAR(W[slot::tan_draHeaTra_draHeaTra_15], expected, 1e-12 * std::fabs(expected));
}

TEST_F(DrawOff, Failures) {
  openTable(0.1);
  // The mixing zone reaching the tank's top: the guarded division reports its texts.
  W[slot::tan_draHeaTra_topMix] = 21;
  EXPECT_EQ(runLink61(), 1);
  EXPECT_NE(messages().find("\nModel error - division by zero: "
                            "(tan.draHeaTra.mixZon[15]*tan.m_flow_in[15]*tan.draHeaTra.c_p*"
                            "(tan.draHeaTra.TIn-T_sensor.T)) / (21-tan.draHeaTra.topMix) = "),
            std::string::npos) << messages();
  W[slot::tan_draHeaTra_topMix] = 15;
  // A table id that is not a number, or beyond the int range, is never converted.
  for (double id : {double(NAN), 1e300}) {
    captureMessages();
    W[slot::combiTable1Ds_k_tableID[15]] = id;
    EXPECT_EQ(runLink61(), 1);
    const std::size_t at = messages().find("\nModel error - conversion to Integer: (combiTable1Ds[15].tableID) = (");
    ASSERT_NE(at, std::string::npos) << messages();
    EXPECT_NE(messages().find("The stack of functions is:\nModelica.Blocks.Tables.CombiTable1Ds."
                              "tableIpo(combiTable1Ds[15].tableID, 2, combiTable1Ds[15].u)", at),
              std::string::npos) << messages();
  }
  // 799.9 is truncated to 799: a table that is not open is the table module's error.
  captureMessages();
  W[slot::combiTable1Ds_k_tableID[15]] = 799.9;
  EXPECT_EQ(runLink61(), 1);
  EXPECT_NE(messages().find("Modelica.Blocks.Tables.CombiTable1Ds.tableIpo\n"
                            "Modelica.Blocks.Tables.CombiTable1Ds.tableIpo(combiTable1Ds[15]"),
            std::string::npos) << messages();
}

}  // namespace

// The families of the initial equations on injected W values: the wall layers' start
// temperature profiles, the volumes' balance start states and the state start values,
// their division texts and their reports. Expected values were recomputed with python3 in
// the order of the equations.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/model_error.h"
#include "model/builtin/layer_profile.h"
#include "model/builtin/state_start.h"
#include "model/interface/model_statics.h"
#include "support/test_fixtures.h"

namespace {

// A small W and X with a call around them; the members name elements of W directly.
struct Fixture {
  int level = 0, status[3] = {}, control[11] = {}, ierr = 0;
  double time = 0;
  std::vector<double> W = std::vector<double>(40, 0.0), X = std::vector<double>(4, 0.0);
  ModelCall call{&level, status, &time, X.data(), nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr, nullptr, W.data(), nullptr, nullptr, control, nullptr, &ierr, 0};
  ChainPass pass{call, 32};
};

// Construction E with n layers: W[0] T_a_start, W[1] T_b_start, W[2] R, W[3..4] lay[j].R,
// outputs from W[10] on.
ProfileConstruction construction(const char* name, int n) {
  ProfileConstruction e{};
  e.layers = n;
  e.portA = 0;
  e.portB = 1;
  e.resistance = 2;
  for (int j = 0; j < n; ++j) {
    e.layerR[j] = 3 + j;
    e.profileA[j] = 10 + 4 * j;
    e.layerA[j] = 11 + 4 * j;
    e.profileB[j] = 12 + 4 * j;
    e.layerB[j] = 13 + 4 * j;
  }
  setProfileTexts(e, name);
  return e;
}

// The outputs of layer j: _T_a_start[j], lay[j].T_a_start, _T_b_start[j], lay[j].T_b_start.
std::vector<double> outputs(const Fixture& f, const ProfileConstruction& e, int j) {
  return {f.W[e.profileA[j - 1]], f.W[e.layerA[j - 1]], f.W[e.profileB[j - 1]],
          f.W[e.layerB[j - 1]]};
}

// Runs body as the chain would and returns the messages it printed.
template <class Body>
std::string reported(Body&& body, int* code) {
  captureMessages();
  PendingErrorCode = 0;
  *code = runAtRecoveryPoint(body);
  PendingErrorCode = 0;
  currentState().host.messageCallback = nullptr;
  return capturedMessages();
}

TEST(LayerProfile, TheSixTextForms) {
  const ProfileConstruction one = construction("tan.flueWall[1]", 1);
  const ProfileConstruction two = construction("tan.tanJac[1]", 2);
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {one.numeratorA[0], "(tan.flueWall[1].opa.T_a_start-tan.flueWall[1].opa.T_b_start)*tan.flueWall[1].opa.lay[1].R"},
      {one.numeratorB[0], "(tan.flueWall[1].opa.T_b_start-tan.flueWall[1].opa.T_a_start)*tan.flueWall[1].opa.lay[1].R"},
      {two.numeratorA[0], "(tan.tanJac[1].opa.T_a_start-tan.tanJac[1].opa.T_b_start)*(tan.tanJac[1].opa.lay[1].R+tan.tanJac[1].opa.lay[2].R)"},
      {two.numeratorB[0], "(tan.tanJac[1].opa.T_b_start-tan.tanJac[1].opa.T_a_start)*tan.tanJac[1].opa.lay[1].R"},
      {two.numeratorA[1], "(tan.tanJac[1].opa.T_a_start-tan.tanJac[1].opa.T_b_start)*tan.tanJac[1].opa.lay[2].R"},
      {two.numeratorB[1], "(tan.tanJac[1].opa.T_b_start-tan.tanJac[1].opa.T_a_start)*(tan.tanJac[1].opa.lay[1].R+tan.tanJac[1].opa.lay[2].R)"},
      {one.divisor, "tan.flueWall[1].opa.R"},
      {two.divisor, "tan.tanJac[1].opa.R"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.text, c.expected);
}

// A jacket segment with the default area and materials, port a at 333.15 K.
void setJacket(Fixture& f, double portB) {
  const double A = 0.05 * 1.75;
  f.W[0] = 333.15;
  f.W[1] = portB;
  f.W[3] = 0.00256904303147078 / A;
  f.W[4] = 0.05 / A;
  f.W[2] = f.W[3] + f.W[4];
}

TEST(LayerProfile, TwoLayersFromBothSides) {
  Fixture f;
  const ProfileConstruction e = construction("tan.tanJac[4]", 2);
  setJacket(f, 293.15);
  storeLayerProfile(f.pass, e, 1);
  storeLayerProfile(f.pass, e, 2);
  // The interface is computed from each side; here both give the same bits.
  EXPECT_EQ(outputs(f, e, 1), (std::vector<double>{333.15, 333.15, 331.19520464263894,
                                                  331.19520464263894}));
  EXPECT_EQ(outputs(f, e, 2), (std::vector<double>{331.19520464263894, 331.19520464263894,
                                                  293.14999999999998, 293.14999999999998}));
}

TEST(LayerProfile, EqualPortTemperaturesGiveThatTemperatureExactly) {
  Fixture f;
  const ProfileConstruction e = construction("tan.tanJac[2]", 2);
  setJacket(f, 333.15);
  storeLayerProfile(f.pass, e, 1);
  storeLayerProfile(f.pass, e, 2);
  for (int j : {1, 2})
    EXPECT_EQ(outputs(f, e, j), std::vector<double>(4, 333.15)) << j;
}

TEST(LayerProfile, OneLayerIsComputedNotCopied) {
  // lay[1].R differs from opa.R: a copy of the port temperatures would show.
  Fixture f;
  const ProfileConstruction e = construction("tan.flueWall[3]", 1);
  f.W[0] = 333.15;
  f.W[1] = 293.15;
  f.W[2] = 2.0;
  f.W[3] = 1.0;
  storeLayerProfile(f.pass, e, 1);
  EXPECT_EQ(outputs(f, e, 1), (std::vector<double>{313.15, 313.15, 313.15, 313.15}));
}

TEST(LayerProfile, NanResistanceGivesNanWithoutReport) {
  Fixture f;
  const ProfileConstruction e = construction("tan.tanJac[5]", 2);
  setJacket(f, 293.15);
  f.W[4] = NAN;
  f.W[2] = f.W[3] + f.W[4];
  int code = 0;
  const std::string text = reported([&] {
    storeLayerProfile(f.pass, e, 1);
    storeLayerProfile(f.pass, e, 2);
  }, &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(text, "");
  for (int j : {1, 2})
    for (double v : outputs(f, e, j)) EXPECT_TRUE(std::isnan(v)) << j;
}

TEST(LayerProfile, ZeroConstructionResistanceIsReportedBeforeAnyStore) {
  Fixture f;
  const ProfileConstruction e = construction("tan.tanBas", 1);
  f.W[0] = 333.15;
  f.W[1] = 293.15;
  f.W[3] = 0.5;
  f.W[2] = -0.0;
  f.W[e.profileA[0]] = 7;
  int code = 0;
  const std::string text = reported([&] { storeLayerProfile(f.pass, e, 1); }, &code);
  EXPECT_EQ(code, 1);
  EXPECT_NE(text.find("\nModel error - division by zero: "
                      "((tan.tanBas.opa.T_a_start-tan.tanBas.opa.T_b_start)*tan.tanBas.opa.lay[1].R)"
                      " / (tan.tanBas.opa.R) = (20) / (-0)\n"),
            std::string::npos) << text;
  EXPECT_EQ(f.W[e.profileA[0]], 7);
}

// A layer state: W[0] UA, W[1] UAnSta2, W[2] T_a_start, W[3] T_b_start; the state X[1].
StateStartMember layerState(const char* name) {
  StateStartMember m{};
  m.state = 1;
  m.UA = 0;
  m.UAnSta2 = 1;
  m.startA = 2;
  m.startB = 3;
  setStateStartTexts(m, name);
  return m;
}

TEST(StateStart, LayerStateAndTheTwoPlacementsTexts) {
  const StateStartMember m = layerState("tan.tanJac[15].opa.lay[2]");
  EXPECT_STREQ(m.numerator[stateStartAtLink28],
               "tan.tanJac[15].opa.lay[2].UA*(tan.tanJac[15].opa.lay[2].T_b_start-"
               "tan.tanJac[15].opa.lay[2].T_a_start)");
  EXPECT_STREQ(m.numerator[stateStartAtLink36],
               "(tan.tanJac[15].opa.lay[2].T_b_start-tan.tanJac[15].opa.lay[2].T_a_start)*"
               "tan.tanJac[15].opa.lay[2].UA");
  EXPECT_STREQ(m.denominator, "tan.tanJac[15].opa.lay[2].UAnSta2");
  for (int placement : {stateStartAtLink28, stateStartAtLink36}) {
    Fixture f;
    f.W[0] = 1 / 0.02936049178823748;
    f.W[1] = 2.0 * f.W[0];
    f.W[2] = 333.15;
    f.W[3] = 331.19520464263894;
    storeStateStart(f.pass, m, placement);
    EXPECT_EQ(f.X[1], 332.17260232131946) << placement;
  }
}

TEST(StateStart, ZeroUAnSta2IsReportedWithThePlacementsText) {
  const StateStartMember m = layerState("tan.flueWall[1].opa.lay[1]");
  Fixture f;
  f.W[2] = f.W[3] = 333.15;
  f.X[1] = 5;
  int code = 0;
  const std::string text = reported([&] { storeStateStart(f.pass, m, stateStartAtLink28); }, &code);
  EXPECT_EQ(code, 1);
  EXPECT_NE(text.find("\nModel error - division by zero: "
                      "(tan.flueWall[1].opa.lay[1].UA*(tan.flueWall[1].opa.lay[1].T_b_start-"
                      "tan.flueWall[1].opa.lay[1].T_a_start)) / "
                      "(tan.flueWall[1].opa.lay[1].UAnSta2) = (0) / (0)\n"),
            std::string::npos) << text;
  EXPECT_EQ(f.X[1], 5);
}

TEST(StateStart, VolumeEnthalpyIsTheFoldedConstantUnderItsCallText) {
  StateStartMember m{};
  m.state = 2;
  m.volume = true;
  Fixture f;
  FunctionCallTrace = nullptr;
  storeStateStart(f.pass, m, stateStartAtLink28);
  EXPECT_EQ(f.X[2], 230313.82555502001);
  EXPECT_EQ(FunctionCallTrace, nullptr);
  const std::string text = volumeStartEnthalpyText();
  EXPECT_EQ(text.size(), 395u);   // under the cut: kept whole
  EXPECT_EQ(text.substr(0, 59), "Modelica.Media.Water.IF97_Utilities.h_props_pT(\n101325.0, \n");
  EXPECT_EQ(text.substr(text.size() - 12), "dpT = 0.0\n))");
}

// A volume: W[0] dynBal.rho_nominal, W[1] state_start.d, W[2] V, W[3] rho_nominal,
// W[4] state_start.h; written W[5] medium.d, W[6] U, W[7] m.
VolumeStartMember volumeMember() {
  return {0, 1, 2, 3, 4, 5, 6, 7, "tan.vol[1].state_start.d"};
}

TEST(VolumeStart, DefaultStartState) {
  Fixture f;
  f.W[0] = f.W[1] = f.W[3] = 985.707007424608;
  f.W[2] = 0.05 * 0.136;
  f.W[4] = 230313.82555502;
  storeVolumeStart(f.pass, volumeMember());
  EXPECT_EQ(f.W[5], 985.70700742460804);
  EXPECT_EQ(f.W[6], 1543060.2619431936);
  EXPECT_EQ(f.W[7], 6.7028076504873351);
}

TEST(VolumeStart, ZeroStartDensityIsReportedAfterTheDensityStore) {
  Fixture f;
  f.W[0] = 985.707007424608;
  f.W[6] = 9;
  int code = 0;
  const std::string text = reported([&] { storeVolumeStart(f.pass, volumeMember()); }, &code);
  EXPECT_EQ(code, 1);
  EXPECT_NE(text.find("\nModel error - division by zero: (101325.0) / "
                      "(tan.vol[1].state_start.d) = (101325) / (0)\n"),
            std::string::npos) << text;
  EXPECT_EQ(f.W[5], 985.707007424608);
  EXPECT_EQ(f.W[6], 9);
}

}  // namespace

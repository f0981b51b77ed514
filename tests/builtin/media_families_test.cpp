// The media families, the mixing weight and the volume saturation data on their own, with
// values injected where the chain cannot reach them from outside: the phase test's strict
// comparisons and its call texts, the guards of the cached records, the default state's
// two forms and the work memory after them, the conversion of the stored phase, and the
// guarded division of the internal energy.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "builtin/builtin_call.h"
#include "builtin_variables.h"
#include "common/model_error.h"
#include "model/builtin/chain_statics.h"
#include "model/builtin/medium_states.h"
#include "model/builtin/mixing_weights.h"
#include "model/builtin/variable_names.h"
#include "model/functions/if97_regions.h"
#include "model/interface/model_statics.h"
#include "runtime/work_memory.h"
#include "support/test_fixtures.h"

namespace {

namespace Regions = Modelica::Media::Water::IF97_Utilities::BaseIF97::Regions;

// The statement numbers of the medium family used below.
constexpr int phaseStep = 5;
constexpr int recordStep = 6;
constexpr int energyStep = 9;

class MediaFamilies : public ::testing::Test {
 protected:
  void SetUp() override {
    resetModelStatics();
    resetChainStatics();
    ResetWorkMemory();
    PendingErrorCode = 0;
    FunctionCallTrace = nullptr;
    EquationCallFrame.name = nullptr;
    W.assign(builtin::auxiliaryRows, 0.0);
    DP = defaultParameters();
    call.W = W.data();
    call.DP = DP.data();
    Model.ParametersChanged = 1;
    Model.InitialCall = 1;
    captureMessages();
  }
  void TearDown() override {
    currentState().host.messageCallback = nullptr;
    PendingErrorCode = 0;
    Model.ParametersChanged = 0;
    Model.InitialCall = 0;
  }
  int run(void (*routine)(ChainPass&, int, int, int), int member, int from = 1,
          int to = 1 << 20) {
    ChainPass pass{call, 27};
    return runAtRecoveryPoint([&] { routine(pass, member, from, to); });
  }
  double& at(const std::string& name) {
    const int e = wElementNamed(name);
    EXPECT_GE(e, 0) << name;
    return W[static_cast<std::size_t>(e)];
  }
  double& parameter(const std::string& name) {
    const int e = dpElementNamed(name);
    EXPECT_GE(e, 0) << name;
    return DP[static_cast<std::size_t>(e)];
  }

  std::vector<double> W, DP;
  int level = 0, status[3] = {}, control[11] = {}, ierr = 0;
  double time = 0;
  ModelCall call{&level, status, &time, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr, nullptr, nullptr, nullptr, nullptr, control, nullptr, &ierr, 0};
};

double curveEnthalpy(bool boiling, double p) {
  BoundaryCurveProperties c;
  return (boiling ? Regions::boilingcurve_p(&c, p) : Regions::dewcurve_p(&c, p))->h;
}

const std::string boilingText =
    "Modelica.Media.Water.IF97_Utilities.BaseIF97.Regions.hvl_p(\ntan.boundary[1].p, \n"
    "Modelica.Media.Water.IF97_Utilities.BaseIF97.Regions.boilingcurve_p(tan.boundary[1].p))";
const std::string dewText =
    "Modelica.Media.Water.IF97_Utilities.BaseIF97.Regions.hvl_p(\ntan.boundary[1].p, \n"
    "Modelica.Media.Water.IF97_Utilities.BaseIF97.Regions.dewcurve_p(tan.boundary[1].p))";

// The phase test: strict comparisons with the curve enthalpies and the critical pressure;
// the dew curve's text is set only when the boiling test fails; the trace is empty after.
TEST_F(MediaFamilies, PhaseTest) {
  const double hl = curveEnthalpy(true, 1e6), hv = curveEnthalpy(false, 1e6);
  const double hlc = curveEnthalpy(true, 22064000), hvc = curveEnthalpy(false, 22064000);
  struct Case {
    double p, h, phase;
    bool dewCurveAsked;
  } cases[] = {
      {1e6, hl, 2, true},
      {1e6, hv, 2, true},
      {1e6, 0.5 * (hl + hv), 2, true},
      {1e6, std::nextafter(hl, 0.0), 1, false},
      {1e6, 1e5, 1, false},
      {1e6, std::nextafter(hv, 1e300), 1, true},
      {22064000, 0.5 * (hlc + hvc), 2, true},
      {22064000.000000004, 0.5 * (hlc + hvc), 1, true},
      {3e7, 0.5 * (hlc + hvc), 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.p) + " " + std::to_string(c.h));
    parameter("tan.boundary[1].p") = c.p;
    at("tan.boundary[1].ports[1].h_outflow") = c.h;
    EquationCallFrame.name = nullptr;
    ASSERT_EQ(run(runBoundaryMedium, 1, phaseStep, phaseStep), 0) << capturedMessages();
    EXPECT_EQ(at("tan.boundary[1].medium.state.phase"), c.phase);
    ASSERT_NE(EquationCallFrame.name, nullptr);
    EXPECT_EQ(std::string(EquationCallFrame.name), c.dewCurveAsked ? dewText : boilingText);
    EXPECT_EQ(FunctionCallTrace, nullptr);
  }
}

// The cached curve records and the record at (p, h, phase) are written only under
// ParametersChanged; the phase and the saturation temperature are fresh on every pass.
TEST_F(MediaFamilies, MediumCachesFollowTheirGuard) {
  ASSERT_EQ(run(runInflowState, 1), 0) << capturedMessages();
  ASSERT_EQ(run(runBoundaryMedium, 1), 0) << capturedMessages();
  const int b = chainSlot::mediumFirst(1);
  const std::vector<double> kept(Chain.ChainTemporaries + b, Chain.ChainTemporaries + b + 44);
  EXPECT_EQ(kept[13], kept[6]);
  EXPECT_EQ(kept[27], kept[20]);
  EXPECT_EQ(kept[28 + if97phase], 1.0);
  Model.ParametersChanged = 0;
  parameter("tan.boundary[1].p") = 2e6;
  ASSERT_EQ(run(runBoundaryMedium, 1), 0) << capturedMessages();
  EXPECT_EQ(std::vector<double>(Chain.ChainTemporaries + b, Chain.ChainTemporaries + b + 44), kept);
  EXPECT_EQ(at("tan.boundary[1].medium.p_bar"), 20.0);
  EXPECT_GT(at("tan.boundary[1].medium.sat.Tsat"), 480.0);   // tsat(2 MPa) = 485.5 K
  EXPECT_EQ(at("tan.boundary[1].medium.d"), kept[28 + if97rho]);
}

// A zero density reports the source's texts; a stored phase other than 1.0 or 2.0 is not
// converted to an Integer but reported.
TEST_F(MediaFamilies, DensityAndPhaseErrors) {
  ASSERT_EQ(run(runInflowState, 1), 0);
  at("tan.boundary[1].medium.d") = -0.0;
  EXPECT_EQ(run(runBoundaryMedium, 1, energyStep, energyStep), 1);
  EXPECT_NE(capturedMessages().find("(tan.boundary[1].p) / (tan.boundary[1].medium.d) = "
                                    "(347700) / (-0)"),
            std::string::npos)
      << capturedMessages();
  for (const double phase : {std::nan(""), 0.0, 1.5, 3.0}) {
    captureMessages();
    at("tan.boundary[1].medium.state.phase") = phase;
    EXPECT_EQ(run(runBoundaryMedium, 1, recordStep, recordStep), 1);
    EXPECT_NE(capturedMessages().find("Model error - conversion to Integer: "
                                      "(tan.boundary[1].medium.state.phase) = ("),
              std::string::npos)
        << capturedMessages();
  }
}

// The default state: cached under InitialCall only (with InitialCall 0 nothing is called
// and the variable copies the slot); the cached and the direct form store the same bits;
// afterwards the work memory is empty and the trace null.
TEST_F(MediaFamilies, DefaultStateForms) {
  const int cp = chainSlot::drawOffDefaultState + if97cp;
  Model.InitialCall = 0;
  Chain.ChainTemporaries[cp] = 1234.5;
  const long sizes = currentMark.place.Sizebuffer;
  ASSERT_EQ(run(runDefaultState, defaultStateDrawOff), 0);
  EXPECT_EQ(at("tan.draHeaTra.c_p"), 1234.5);
  EXPECT_EQ(currentMark.place.Sizebuffer, sizes);

  Model.InitialCall = 1;
  RealAlloc(5);   // work memory in use before the statement is released by it
  ASSERT_EQ(run(runDefaultState, defaultStateDrawOff), 0) << capturedMessages();
  const double cached = at("tan.draHeaTra.c_p");
  EXPECT_NEAR(cached, 4184.7778019485486, 1e-9);
  EXPECT_EQ(Chain.ChainTemporaries[chainSlot::drawOffDefaultState + if97p], 101325.0);
  EXPECT_EQ(Chain.ChainTemporaries[chainSlot::drawOffDefaultState + if97phase], 1.0);
  EXPECT_EQ(currentMark.place.Sizebuffer, startMark.place.Sizebuffer);
  EXPECT_EQ(currentMark.place.Realbuffer, startMark.place.Realbuffer);
  EXPECT_EQ(FunctionCallTrace, nullptr);

  ASSERT_EQ(run(runDefaultState, defaultStateTank), 0);
  ASSERT_EQ(run(runDefaultStateDirect, defaultStateTank), 0);
  EXPECT_EQ(at("tan.c_p"), cached);
  EXPECT_EQ(currentMark.place.Sizebuffer, startMark.place.Sizebuffer);
  EXPECT_EQ(FunctionCallTrace, nullptr);
  ASSERT_NE(EquationCallFrame.name, nullptr);
  const std::string text = EquationCallFrame.name;
  EXPECT_EQ(text.size(), 400u);
  EXPECT_EQ(text.substr(0, 49), "Modelica.Media.Water.IF97_Utilities.cp_props_ph(\n");
  EXPECT_EQ(text.substr(368), "\nvt = 2.0698144861508E-007, \n...");
}

// The inflow state: its record under ParametersChanged only; the saved enthalpy is the
// stored one.
TEST_F(MediaFamilies, InflowStateGuardAndSavedValue) {
  const int record = chainSlot::inflowRecord(15);
  Model.ParametersChanged = 0;
  Chain.ChainTemporaries[record + if97h] = 42.0;
  ASSERT_EQ(run(runInflowState, 15), 0);
  EXPECT_EQ(at("tan.boundary[15].ports[1].h_outflow"), 42.0);
  EXPECT_EQ(Chain.SavedInitialValues[14], 42.0);
  EXPECT_EQ(at("tan.vol[15].dynBal.medium.p"), 347700.0);
  Model.ParametersChanged = 1;
  ASSERT_EQ(run(runInflowState, 15, 2), 0);
  EXPECT_NEAR(at("tan.boundary[15].ports[1].h_outflow"), 84244.900058553205, 1e-12 * 84244.9);
  EXPECT_EQ(Chain.SavedInitialValues[14], at("tan.boundary[15].ports[1].h_outflow"));
}

// The direct forms evaluate afresh on every pass (no guard, no cache) and store the bits
// of the cached forms: for the defaults and for a steam source.
TEST_F(MediaFamilies, DirectFormsStoreTheCachedFormsValues) {
  const std::vector<std::string> fields = {
      "ports[1].h_outflow", "medium.state.phase", "medium.d", "medium.T", "medium.u",
      "medium.T_degC", "medium.p_bar", "medium.sat.Tsat", "state.d"};
  for (const double T : {293.15, 450.0}) {
    SCOPED_TRACE(T);
    parameter("tan.boundary[3].T") = T;
    Model.ParametersChanged = 1;
    ASSERT_EQ(run(runInflowState, 3), 0) << capturedMessages();
    ASSERT_EQ(run(runBoundaryMedium, 3), 0) << capturedMessages();
    std::vector<double> cached;
    for (const std::string& f : fields) cached.push_back(at("tan.boundary[3]." + f));
    const std::vector<double> slots(Chain.ChainTemporaries, Chain.ChainTemporaries + chainTemporarySlots);
    for (const std::string& f : fields) at("tan.boundary[3]." + f) = -1;
    Model.ParametersChanged = 0;
    ASSERT_EQ(run(runInflowStateDirect, 3), 0) << capturedMessages();
    ASSERT_EQ(run(runBoundaryMediumDirect, 3), 0) << capturedMessages();
    for (std::size_t i = 0; i < fields.size(); ++i)
      EXPECT_EQ(at("tan.boundary[3]." + fields[i]), cached[i]) << fields[i];
    EXPECT_EQ(std::vector<double>(Chain.ChainTemporaries, Chain.ChainTemporaries + chainTemporarySlots),
              slots);
    EXPECT_EQ(FunctionCallTrace, nullptr);
  }
}

// The mixing weight: the literal is the nearest double of "k.0001", the weight exactly 0.5
// there, NaN for a NaN topMix, and the call text as the model writes it.
TEST_F(MediaFamilies, MixingWeightInstance) {
  struct Case {
    int k;
    double topMix, weight;
  } cases[] = {{15, 15.0001, 0.5}, {15, 15.0, 1.0}, {15, 15.0003, 0.0}, {1, 1.0001, 0.5},
               {20, 20.0001, 0.5}, {20, NAN, NAN}};
  for (const Case& c : cases) {
    at("tan.draHeaTra.topMix") = c.topMix;
    ASSERT_EQ(run(runMixingWeight, c.k), 0);
    const double w = at("tan.draHeaTra.mixZon[" + std::to_string(c.k) + "]");
    if (std::isnan(c.weight)) EXPECT_TRUE(std::isnan(w));
    else EXPECT_EQ(w, c.weight) << c.k << " " << c.topMix;
  }
  EXPECT_STREQ(mixingWeightCallText(20),
               "Buildings.Utilities.Math.Functions.spliceFunction(1, 0, 20.0001-tan.draHeaTra.topMix, "
               "0.0001)");
  EXPECT_EQ(FunctionCallTrace, nullptr);
}

// The volume saturation data: a pressure below the triple point fails in tsat under the
// volume's own call text, after p_bar was stored.
TEST_F(MediaFamilies, VolumeSaturationError) {
  at("tan.vol[9].dynBal.medium.p") = 600;
  EXPECT_EQ(run(runVolumeSaturation, 9), 1);
  EXPECT_EQ(at("tan.vol[9].dynBal.medium.p_bar"), 1e-05 * 600);
  EXPECT_NE(capturedMessages().find(
                "Modelica.Media.Water.IF97_Utilities.BaseIF97.Basic.tsat(tan.vol[9].dynBal.medium.p)"),
            std::string::npos)
      << capturedMessages();
}

}  // namespace

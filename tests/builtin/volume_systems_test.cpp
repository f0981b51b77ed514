// The volume energy-balance systems in-process, on volume 15 (system 23): the solution
// against its closed form, the residual against J x - Q on both sides of der(m) = 0, the
// port enthalpy at der(m) = 0, the zero heat flow, and the failures (a zero density, a
// record region that is not a number).
#include <cmath>
#include <string>

#include "builtin_call.h"
#include "model/builtin/layer_record.h"
#include "model/builtin/nonlinear_system_block_data.h"
#include "model/builtin/volume_systems.h"
#include "model/functions/if97_water_properties.h"
#include "solvers/nonlinear_solve.h"

namespace {

constexpr int volume15 = 0;   // row of the member table
constexpr int k = 15;

class VolumeSystems : public BuiltinCall {
 protected:
  void SetUp() override {
    BuiltinCall::SetUp();
    Model.ModelTolerance = 1e-10;
    Model.InitCounter = 1;
    for (NonlinearSystemData& d : BuiltinNonlinearSystems) d = NonlinearSystemData{};
    // Volume 15 as the layer block leaves it: p, h, the record, d, u, m; V and hB.
    const double p = W[slot::tan_vol_k_dynBal_medium_p[k]], h = 230313.82555502;
    X[slot::tan_vol_k_dynBal_medium_h[k]] = h;
    IF97BaseTwoPhase aux{};
    Modelica::Media::Water::IF97_Utilities::waterBaseProp_ph(&aux, p, h, 1, 0);
    resetModelCall();
    keepLayerRecord(chainSlot::layerRecord(k), aux);
    W[slot::tan_vol_k_V[k]] = 0.0068;
    W[slot::tan_vol_k_dynBal_medium_d[k]] = aux.rho;
    W[slot::tan_vol_k_dynBal_medium_u[k]] = h - p / aux.rho;
    W[slot::tan_vol_k_dynBal_m[k]] = 0.0068 * aux.rho;
    Chain.SavedInitialValues[savedSlot::sourceOutflowEnthalpy(k)] = 83900;
    rhoH = Modelica::Media::Water::IF97_Utilities::rho_ph_der(p, h, aux, 0.0, 1.0);
    resetModelCall();
  }
  void TearDown() override {
    ModelFunctions = ModelFunctionTable{solveNonlinearEquations};
    BuiltinCall::TearDown();
  }
  const NonlinearMember& member() const { return volumeSystemMembers()[volume15]; }
  double& derH() { return F[member().element]; }
  double& scratch(int i) { return Chain.ChainTemporaries[chainSlot::volumeScratch(k) + i]; }
  int solve() {
    int result = statementsDone;
    const int code = guarded([&] {
      ChainPass p = pass(volumeSystemTable[volume15].link);
      result = solveVolumeSystem(p, volume15);
    });
    return code != 0 ? -code : result;
  }
  // Residual and Jacobian at x, as the block evaluates them.
  void evaluate(double x, double* f, double* J) {
    derH() = x;
    ASSERT_EQ(guarded([&] {
                volumeSystemResidual(member(), call, f);
                volumeSystemJacobian(member(), call, J);
              }), 0) << messages();
  }
  // The closed form x = Q / (rhoH a + m), a = (1/d^2) p m - (hPort - u) V.
  double closedForm(double hPort) const {
    const double p = W[slot::tan_vol_k_dynBal_medium_p[k]], d = W[slot::tan_vol_k_dynBal_medium_d[k]];
    const double m = W[slot::tan_vol_k_dynBal_m[k]], u = W[slot::tan_vol_k_dynBal_medium_u[k]];
    const double a = (1 / (d * d)) * p * m - (hPort - u) * W[slot::tan_vol_k_V[k]];
    return W[slot::tan_vol_k_heatPort_Q_flow[k]] / (rhoH * a + m);
  }
  double rhoH = 0;
};

TEST_F(VolumeSystems, SolutionMatchesTheClosedFormOnBothSides) {
  // Heating lowers the density: mass leaves, the port carries h. Cooling: the boundary's hB.
  const struct {
    double Q;
    bool inflow;
  } cases[] = {{250.0, false}, {-250.0, true}};
  for (const auto& c : cases) {
    W[slot::tan_vol_k_heatPort_Q_flow[k]] = c.Q;
    derH() = 0;
    ASSERT_EQ(solve(), statementsDone) << messages();
    const double hPort = c.inflow ? 83900 : X[slot::tan_vol_k_dynBal_medium_h[k]];
    EXPECT_EQ(scratch(2), hPort) << c.Q;
    EXPECT_EQ(W[slot::tan_vol_k_dynBal_der_m[k]] > 0, c.inflow) << c.Q;
    const double x = closedForm(hPort);
    EXPECT_LE(std::fabs(derH() - x), 1e-12 * std::fabs(x)) << derH() << " vs " << x;
    // The written values are those of the solution.
    EXPECT_EQ(W[slot::tan_vol_k_dynBal_der_m[k]],
              W[slot::tan_vol_k_V[k]] * W[slot::tan_vol_k_dynBal_medium_der_d[k]]);
    EXPECT_EQ(W[slot::tan_vol_k_dynBal_Hb_flow[k]], W[slot::tan_vol_k_dynBal_der_m[k]] * hPort);
  }
}

TEST_F(VolumeSystems, ResidualIsJxMinusQWithTheSamePortEnthalpy) {
  W[slot::tan_vol_k_heatPort_Q_flow[k]] = 120;
  for (double x : {35.0, -35.0, 1e-3, -2e4}) {
    double f = 0, J = 0;
    evaluate(x, &f, &J);
    const double Q = 120;
    EXPECT_LE(std::fabs(f - (J * x - Q)), 1e-12 * (std::fabs(J * x) + Q)) << x;
    EXPECT_EQ(scratch(2), x > 0 ? X[slot::tan_vol_k_dynBal_medium_h[k]] : 83900) << x;
  }
}

TEST_F(VolumeSystems, ZeroHeatFlowGivesZeroEverywhereAndThePortTakesH) {
  W[slot::tan_vol_k_heatPort_Q_flow[k]] = 0;
  derH() = 17;
  ASSERT_EQ(solve(), statementsDone) << messages();
  EXPECT_EQ(derH(), 0.0);
  for (int element : {slot::tan_vol_k_dynBal_medium_der_d[k], slot::tan_vol_k_dynBal_medium_der_u[k],
                      slot::tan_vol_k_dynBal_der_m[k], slot::tan_vol_k_dynBal_Hb_flow[k],
                      slot::tan_vol_k_dynBal_der_U[k]})
    EXPECT_EQ(W[element], 0.0) << element;
  // der(m) exactly 0 selects the volume's own enthalpy.
  EXPECT_EQ(scratch(2), X[slot::tan_vol_k_dynBal_medium_h[k]]);
}

TEST_F(VolumeSystems, Failures) {
  // A zero density: the division report with its texts, then the block's recovery line.
  W[slot::tan_vol_k_heatPort_Q_flow[k]] = 100;
  W[slot::tan_vol_k_dynBal_medium_d[k]] = 0;
  control[1] = 0;
  solve();
  const std::string& out = messages();
  const std::size_t at = out.find(
      "\nModel error - division by zero: (1.0) / (tan.vol[15].dynBal.medium.d^2) = (1) / (0)\n");
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_NE(out.find("First evaluation failed for non-linear solver.\n", at), std::string::npos)
      << out;
  // A record region that is not a number is never converted.
  captureMessages();
  W[slot::tan_vol_k_dynBal_medium_d[k]] = 985.8;
  Chain.ChainTemporaries[chainSlot::layerRecord(k) + if97region] = NAN;
  double f = 0;
  derH() = 1;
  EXPECT_EQ(guarded([&] { volumeSystemResidual(member(), call, &f); }), 1);
  EXPECT_NE(messages().find("\nModel error - conversion to Integer: (Modelica.Media.Water."
                            "IF97_Utilities.waterBaseProp_ph(tan.vol[15].dynBal.medium.p, "
                            "tan.vol[15].dynBal.medium.h, tan.vol[15].dynBal.medium.state."
                            "phase, 0).region) = (nan)"),
            std::string::npos) << messages();
}

}  // namespace

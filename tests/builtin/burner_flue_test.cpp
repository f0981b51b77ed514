// The controller, burner and flue links on fixtures with chosen inputs: the controller's
// decisions at event calls and its frozen output between them, the gas-side coefficient's
// kept tangent and its division reports, system 31's Jacobian against a central difference
// and its root against scipy's brentq, the gain link's report, and linear system 1's
// assembly points, exact start vector, failing solve and start-up checks.
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "builtin_call.h"
#include "model/builtin/burner_controller.h"
#include "model/builtin/burner_exchange.h"
#include "model/builtin/flue_chain.h"
#include "model/builtin/nonlinear_system_block_data.h"
#include "model/builtin/table_checks.h"
#include "model/interface/nonlinear_system_block.h"
#include "solvers/nonlinear_solve.h"

namespace {

class BurnerFlue : public BuiltinCall {
 protected:
  void SetUp() override {
    BuiltinCall::SetUp();
    freshNonlinearSystems();
    FlueLinearSystem = LinearSystemData{};
    // The values the earlier links give at the default parameters.
    const struct {
      double* at;
      double value;
    } inputs[] = {
        {&W[slot::T_switch_k], 323.15},
        {&W[slot::onOffController_bandwidth], 12},
        {&W[slot::QBurner_k], 10550},
        {&W[slot::QPilot_k], 205},
        {&W[slot::burn_T_F0_gain1_k], 0.90909090909090906},
        {&W[slot::burn_cdot_G_add_y], 1692.3300791068077},
        {&W[slot::burn_h_CB_DM], 0.2375},
        {&W[slot::burn_h_CB_Xn], 0.1625},
        {&W[slot::tan_tanJac_k_opa_lay_1_C[19]], 3874.36665},
        {&W[slot::tan_tanJac_k_opa_lay_2_C[19]], 800.0},
        {&W[slot::burn_h_GB], 210},
        {&W[slot::burn_heaGasBas_A], 0.12},
        {&W[slot::tan_tanBas_opa_lay_1_UAnSta2], 352.97229219143577},
        {&W[slot::burn_hotGasTemp_A_B], 0.12},
        {&W[slot::burn_T_AD_flame_y], 1986.4800791068078},
        {&X[slot::tan_tanBas_opa_lay_1_T_1], 288.15},
        {&W[slot::TBCBot_port_Q_flow], 291.47163274153075},
        {&W[slot::tan_h_cv_F], 79},
        {&W[slot::tan_DFlu], 0.075},
        {&W[slot::tan_LFlu], 1},
    };
    for (const auto& input : inputs) *input.at = input.value;
    for (int k = 1; k <= 20; ++k) {
      W[slot::tan_heaGasFlu_k_A[k]] = 0.0118;
      W[slot::tan_flueWall_k_opa_lay_1_UAnSta2[k]] = 146.39521912350619;
      X[slot::tan_flueWall_k_opa_lay_1_T_1[k]] = 330.0 - k;
    }
    Model.EventEpsilon = 1e-10;
  }
  void TearDown() override {
    ModelFunctions = ModelFunctionTable{solveNonlinearEquations};
    BuiltinCall::TearDown();
  }
  // Runs a link's statements as the chain does: its result, or minus the model error's code.
  template <class Run>
  int runLink(Run run, int link) {
    ChainPass p = pass(link);
    int result = statementsDone;
    const int code = guarded([&] { result = run(p); });
    return code != 0 ? -code : result;
  }
  int controllerLink() { return runLink(runBurnerControllerLink, burnerControllerLink); }
  double residual(double x) {
    W[slot::burn_heaGasBas_dT] = x;
    double f = 0;
    burnerSystemResidual(burnerSystemMember(), call, &f);
    return f;
  }
  double jacobian() {
    double J = 0;
    burnerSystemJacobian(burnerSystemMember(), call, &J);
    return J;
  }
  // The firing state's burner inputs, as link 128 leaves them.
  void setFiring() {
    W[slot::burn_h_CB_C_dotG] = 6.3561432033143115;
    W[slot::burn_hotGasTemp_h_CB] = 1.1660810610816135;
    W[slot::burn_T_F0_add_u1] = 9777.2727272727261;
  }
};

// ---------------------------------------------------------------------------
// The controller.

struct ControllerCase {
  double pre, T;
  double y;
};

TEST_F(BurnerFlue, ControllerAtEventCallsAndTheSkippedUpperRelation) {
  // T_Set 323.15, Deadband 12: on below 317.15, off above 329.15, inside the band as before.
  const ControllerCase cases[] = {{1, 323.15, 1}, {0, 323.15, 0}, {1, 310.0, 1},
                                  {0, 310.0, 1},  {1, 335.0, 0},  {0, 335.0, 0}};
  for (const ControllerCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "pre " << c.pre << " T " << c.T);
    resetModelStatics();
    Model.EventEpsilon = 1e-10;
    Model.ParametersChanged = 1;   // the tangent as the start call computes it
    EventFlag = 1;
    Model.DiscretePreValues[0] = c.pre;
    W[slot::T_sensor_T] = c.T;
    // Relation 76 as an earlier event left it.
    Model.RelationState[76] = 1;
    Model.RelationDifference[75] = 42.0;
    Model.RelationScale[75] = 7.0;
    Model.RelationLock[76] = 0;
    Z[150] = Z[151] = -3.0;
    Z[152] = Z[153] = -5.0;
    ASSERT_EQ(controllerLink(), statementsDone) << messages();
    EXPECT_EQ(W[slot::onOffController_y], c.y);
    EXPECT_EQ(W[slot::booleanToInteger_y], c.y);
    EXPECT_EQ(W[slot::add_y], c.y == 1 ? 10755.0 : 205.0);
    // Relation 77 runs unless relation 76 ran and was true.
    if (c.pre != 0 && c.T < 329.15) {
      EXPECT_EQ(Model.RelationLock[77], 0);
      EXPECT_EQ(Z[152], -5.0);
    } else {
      EXPECT_EQ(Model.RelationLock[77], 1);
      EXPECT_EQ(Z[152], c.T - (323.15 - 0.5 * 12) - Model.RelationStoredOffset[76]);
    }
    if (c.pre == 0) {   // relation 76 not evaluated: state, value, pair and lock kept
      EXPECT_EQ(Model.RelationState[76], 1);
      EXPECT_EQ(Model.RelationDifference[75], 42.0);
      EXPECT_EQ(Model.RelationScale[75], 7.0);
      EXPECT_EQ(Model.RelationLock[76], 0);
      EXPECT_EQ(Z[150], -3.0);
      EXPECT_EQ(Z[151], -3.0);
    } else {
      EXPECT_EQ(Model.RelationLock[76], 1);
      EXPECT_EQ(Model.RelationDifference[75], c.T - (0.5 * 12 + 323.15));
      EXPECT_EQ(Z[151], Z[150]);
    }
  }
}

TEST_F(BurnerFlue, BetweenEventsTheOutputStaysWhileThePairsMove) {
  // On (pre 1, relation 76 true) with the water already above the band.
  Model.ParametersChanged = 1;
  EventFlag = 0;
  Model.DiscretePreValues[0] = 1;
  Model.RelationState[76] = 1;
  W[slot::T_sensor_T] = 335.0;
  ASSERT_EQ(controllerLink(), statementsDone);
  EXPECT_EQ(W[slot::onOffController_y], 1.0);
  EXPECT_NEAR(Z[150], 335.0 - 329.15, 1e-12);
  // Off (pre 0, relation 77 false) with the water below the band: only 77's pair moves.
  Model.DiscretePreValues[0] = 0;
  Model.RelationState[77] = 0;
  W[slot::T_sensor_T] = 310.0;
  Z[150] = Z[151] = 0.5;
  ASSERT_EQ(controllerLink(), statementsDone);
  EXPECT_EQ(W[slot::onOffController_y], 0.0);
  EXPECT_NEAR(Z[152], 310.0 - 317.15, 1e-12);
  EXPECT_EQ(Z[153], Z[152]);
  EXPECT_EQ(Z[150], 0.5);
  EXPECT_EQ(Z[151], 0.5);
  EXPECT_EQ(Model.DiscreteChanged, 0);
}

TEST_F(BurnerFlue, GasSideCoefficientKeepsItsTangentAndReportsZeroDenominators) {
  EventFlag = 1;
  Model.ParametersChanged = 1;
  W[slot::T_sensor_T] = 323.15;
  ASSERT_EQ(controllerLink(), statementsDone);
  const double* kept = Chain.ChainTemporaries + chainSlot::burnerFirst;
  EXPECT_EQ(kept[chainSlot::burnerTangent], std::tan(0.5 * DP[slot::burn_h_CB_alphaF]));
  const double before = W[slot::burn_hotGasTemp_h_CB];
  // Without a parameter change a new alphaF is not seen: the kept tangent is used.
  DP[slot::burn_h_CB_alphaF] = 1.0;
  Model.ParametersChanged = 0;
  ASSERT_EQ(controllerLink(), statementsDone);
  EXPECT_EQ(W[slot::burn_hotGasTemp_h_CB], before);
  Model.ParametersChanged = 1;
  ASSERT_EQ(controllerLink(), statementsDone);
  EXPECT_EQ(kept[chainSlot::burnerTangent], std::tan(0.5));
  EXPECT_NE(W[slot::burn_hotGasTemp_h_CB], before);

  // No heat demand and no guard: a zero base gives a zero coefficient without an error.
  W[slot::QPilot_k] = 0;
  DP[slot::burn_cdot_G_guard_k] = 0;
  ASSERT_EQ(controllerLink(), statementsDone) << messages();
  EXPECT_EQ(W[slot::burn_hotGasTemp_h_CB], 0.0);
  W[slot::QPilot_k] = 205;
  DP[slot::burn_cdot_G_guard_k] = 0.001;

  struct ZeroCase {
    double* value;
    const char* report;
  };
  const ZeroCase zeros[] = {
      {&W[slot::tan_tanJac_k_opa_lay_2_C[19]],
       "(tan.tanJac[19].opa.Q_flow[2]+tan.tanJac[19].opa_b.Q_flow) / "
       "(tan.tanJac[19].opa.lay[2].C)"},
      {&W[slot::burn_cdot_G_add_y], "(add.y) / (burn.cdot_G.add.y)"},
      {&DP[slot::burn_h_CB_cp_G], "(burn.h_CB.C_dotG) / (burn.h_CB.cp_G)"},
      {&W[slot::burn_h_CB_DM],
       "(burn.h_CB.mdot_G*burn.h_CB.Xn) / "
       "(6.28318530717959*(burn.h_CB.DM*tan(0.5*burn.h_CB.alphaF)))"},
      {&DP[slot::burn_h_CB_muF_G], "(1.0) / (burn.h_CB.muF_G)"},
  };
  for (const ZeroCase& z : zeros) {
    SCOPED_TRACE(z.report);
    const double saved = *z.value;
    *z.value = 0;
    capturedMessages().clear();
    EXPECT_EQ(controllerLink(), -1);
    EXPECT_NE(messages().find(std::string("division by zero: ") + z.report), std::string::npos)
        << messages();
    *z.value = saved;
  }
}

// ---------------------------------------------------------------------------
// System 31 and the gain link.

TEST_F(BurnerFlue, BurnerJacobianAgainstACentralDifferenceAndWithoutRadiation) {
  setFiring();
  for (double x : {20.0, 151.0, 400.0}) {
    SCOPED_TRACE(x);
    const double h = 1e-4;
    const double difference = (residual(x + h) - residual(x - h)) / (2 * h);
    residual(x);
    const double J = jacobian();
    EXPECT_NEAR(J, difference, 1e-6 * std::fabs(J));
  }
  // A flame that does not radiate: the radiative terms vanish, exactly.
  DP[slot::burn_h_RB_absIR_flame] = 0;
  residual(151.0);
  EXPECT_EQ(W[slot::burn_h_RB_y], 0.0);
  const double t1 = 1.0 / W[slot::tan_tanBas_opa_lay_1_UAnSta2];
  const double t7 = 1.0 / (1.0 + W[slot::burn_hotGasTemp_Ntu_B]);
  EXPECT_EQ(jacobian(), 1 + t1 * W[slot::burn_heaGasBas_A] *
                                (1 - t7 * W[slot::burn_hotGasTemp_Ntu_B]) * W[slot::burn_h_GB]);
}

TEST_F(BurnerFlue, BurnerRootAgainstBrentqAtBothStates) {
  std::ostringstream script;
  script.precision(17);
  script << "from scipy.optimize import brentq\n"
            "def f(dT, hGB, A, U, Tb, Tad, aF, aT, C, hCB, AB):\n"
            "    Q = -A * (hGB * dT)\n"
            "    Tp = Tb - (1.0 / U) * Q\n"
            "    t2 = Tad ** 3 * aF * (1.0 + aT)\n"
            "    hR = 2.8352e-8 * t2 * ((1.0 / Tad) * Tp + 1.0)\n"
            "    Ntu = (hR + hCB) * (1.0 / C) * AB\n"
            "    return dT - (Ntu * Tp + Tad) / (1.0 + Ntu) + Tp\n"
            "for row in [\n";
  std::vector<double> roots;
  for (int firing = 0; firing < 2; ++firing) {
    if (firing) {
      setFiring();
    } else {
      W[slot::burn_h_CB_C_dotG] = 205 / 1692.3300791068077 + 0.001;
      W[slot::burn_hotGasTemp_h_CB] = 0.10059792498458135;
    }
    Model.LastSolution[burnerSystemSlot] = 10.0;
    ASSERT_EQ(runLink(runBurnerSystemLink, burnerSystemLink), statementsDone) << messages();
    ASSERT_EQ(ierr, 0);
    roots.push_back(W[slot::burn_heaGasBas_dT]);
    script << "    (" << W[slot::burn_h_GB] << ", " << W[slot::burn_heaGasBas_A] << ", "
           << W[slot::tan_tanBas_opa_lay_1_UAnSta2] << ", " << X[slot::tan_tanBas_opa_lay_1_T_1]
           << ", " << W[slot::burn_T_AD_flame_y] << ", " << DP[slot::burn_h_RB_absIR_flame] << ", "
           << DP[slot::burn_h_RB_absIR_tan] << ", " << W[slot::burn_h_CB_C_dotG] << ", "
           << W[slot::burn_hotGasTemp_h_CB] << ", " << W[slot::burn_hotGasTemp_A_B] << "),\n";
    // The stored values belong to the root.
    EXPECT_EQ(W[slot::burn_Q_B], -W[slot::burn_heaGasBas_A] * W[slot::burn_heaGasBas_q_flow]);
    EXPECT_NEAR(W[slot::burn_heaGasBas_dT],
                W[slot::burn_heaGasBas_solid_T] - W[slot::burn_heaPorTop_T], 1e-9);
  }
  script << "]:\n    print(repr(brentq(f, -2000.0, 2000.0, args=row, xtol=1e-13, rtol=1e-15)))\n";
  TemporaryDirectory dir;
  const ProgramResult py = runPython(dir, script.str());
  ASSERT_EQ(py.exitCode, 0) << py.out;
  std::istringstream out(py.out);
  for (double x : roots) {
    double root = 0;
    ASSERT_TRUE(out >> root) << py.out;
    EXPECT_NEAR(x, root, 1e-9);
  }
}

TEST_F(BurnerFlue, ZeroGasFlowEndsSystem31AndTheGainLinkReports) {
  W[slot::burn_h_CB_C_dotG] = 0;
  W[slot::burn_hotGasTemp_h_CB] = 0.1;
  EXPECT_EQ(runLink(runBurnerSystemLink, burnerSystemLink), passEnded);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(messages().find("division by zero: (1.0) / (burn.h_CB.C_dotG)"), std::string::npos)
      << messages();

  ierr = 0;
  capturedMessages().clear();
  DP[slot::burn_T_F0_gain2_k] = 0;
  EXPECT_EQ(runLink(runBurnerGainLink, burnerGainLink), -1);
  EXPECT_NE(messages().find("division by zero: (burn.T_F0.add.y) / (burn.T_F0.gain2.y)"),
            std::string::npos)
      << messages();
}

// The gain link's loss: the floor's radiation in proportion to the flame (whole, to the bit,
// while the burner fires), and never more than the heat the fuel releases into the gas, so
// that the flue inlet is never below the room air: a pilot or a burner too small for the
// floor's radiation, or no gas at all, give the room air's temperature and no more loss than
// the gas carries (none without gas). The inputs are those of the earlier links at each
// setting; the expected values are the gain link's formula by hand.
TEST_F(BurnerFlue, GainLinkLossIsWeightedByTheFlameAndLimitedToTheFuelsHeat) {
  const double floor = W[slot::TBCBot_port_Q_flow];
  const double room = 294.15;
  const double heatShare = W[slot::burn_T_F0_gain1_k];
  const struct Case {
    const char* what;
    double burner, pilot, demand;   // QBurner.k, QPilot.k, add.y
    double baseFlow, gasFlow;        // burn.Q_B, burn.h_CB.C_dotG
    double lossGain;                 // burn.T_F0.add.k2
    bool limited;                    // the demanded loss exceeds the fuel's heat
  } cases[] = {
      {"firing", 10550, 205, 10755, -2613.9, 6.3561432033143115, 1, false},
      {"the pilot alone", 10550, 205, 205, -90.285804043861717, 0.12213476119752988, 1, false},
      {"a pilot without a burner", 0, 205, 205, -90.3, 0.12213476119752988, 1, true},
      {"a small flame without a pilot", 100, 0, 100, -44.1, 0.060090080, 1, true},
      {"a one-watt pilot, burner off", 10550, 1, 1, -1.4, 0.0015909, 1, true},
      {"no pilot, burner off", 10550, 0, 0, -0.74, 0.001, 1, true},
      {"neither burner nor pilot", 0, 0, 0, -0.74, 0.001, 1, true},
      {"a pilot without a burner, loss gain 2", 0, 205, 205, -90.3, 0.12213476119752988, 2, true},
  };
  ASSERT_EQ(DP[slot::burn_add_k1], 1.0);
  ASSERT_EQ(DP[slot::burn_add_k2], 1.0);
  W[slot::TDryBul_k] = room;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ierr = 0;
    W[slot::QBurner_k] = c.burner;
    W[slot::QPilot_k] = c.pilot;
    W[slot::add_y] = c.demand;
    W[slot::burn_T_F0_add_u1] = heatShare * c.demand;
    W[slot::burn_Q_B] = c.baseFlow;
    W[slot::burn_h_CB_C_dotG] = c.gasFlow;
    DP[slot::burn_T_F0_add_k2] = c.lossGain;
    ASSERT_EQ(runLink(runBurnerGainLink, burnerGainLink), statementsDone) << messages();
    EXPECT_EQ(ierr, 0);
    const double released = heatShare * c.demand;
    if (c.demand == 0) {
      EXPECT_EQ(W[slot::burn_T_F0_QLoss], 0.0);   // no gas: nothing given off
    } else {
      const double demanded = c.baseFlow - floor * (c.demand / (c.burner + c.pilot));
      if (c.limited) {
        ASSERT_LT(released + c.lossGain * demanded, 0.0);
        EXPECT_EQ(W[slot::burn_T_F0_QLoss], -released / c.lossGain);
      } else {
        ASSERT_GT(released + demanded, 0.0);
        EXPECT_EQ(W[slot::burn_T_F0_QLoss], demanded);
        EXPECT_EQ(W[slot::burn_T_F0_y], room + (released + demanded) / c.gasFlow);
      }
    }
    if (c.limited) {
      EXPECT_NEAR(W[slot::burn_T_F0_y], room, 1e-9);
    }
    EXPECT_GE(W[slot::burn_T_F0_y], room - 1e-9);
  }
}

// ---------------------------------------------------------------------------
// Linear system 1.

// What the fake linear solver was handed, and whether it fails.
struct LinearCall {
  int sysnum, mode, lda, n, printSwitch, debug, factorState;
  const char* const* names;
};
std::vector<LinearCall> linearCalls;
bool linearFails = false;

int fakeLinearSolver(int* sysnum, int* mode, double*, int* lda, int* n, double* b, double*,
                     int* printSwitch, int* debug, double*, int*, int* factorState,
                     const char* const* names, int* failed) {
  linearCalls.push_back({*sysnum, *mode, *lda, *n, *printSwitch, *debug, *factorState, names});
  *failed = 0;
  if (linearFails) {
    *failed = 1;
    for (int i = 0; i < *n; ++i) b[i] = 1e6;
  }
  return 0;
}

class FlueSystem : public BurnerFlue {
 protected:
  void SetUp() override {
    BurnerFlue::SetUp();
    linearCalls.clear();
    linearFails = false;
    W[slot::burn_h_CB_C_dotG] = 6.3561432033143115;
    W[slot::burn_T_F0_y] = 1187.2629433874101;
    control[controlParameterChanges] = 1;
  }
  int flueLink() { return runLink(runFlueSystemLink, flueSystemLink); }
  std::vector<double> matrix() const {
    return std::vector<double>(FlueLinearSystem.A, FlueLinearSystem.A + flueUnknowns * flueUnknowns);
  }
  // The largest |A x - b| of the unknowns as stored, b recomputed from the inputs.
  double residualNow() const {
    const double G = W[slot::tan_h_cv_F] * W[slot::tan_DFlu] * W[slot::tan_LFlu];
    const double invC = 1.0 / W[slot::burn_h_CB_C_dotG];
    std::vector<double> x(flueUnknowns), b(flueUnknowns);
    for (int k = 1; k <= 20; ++k) {
      x[flueTemperatureColumn(k) - 1] = W[slot::tan_T_F_k[k]];
      x[flueDifferenceColumn(k) - 1] = W[slot::tan_heaGasFlu_k_dT[k]];
      b[k - 1] = W[slot::burn_T_F0_y] * std::exp(-invC * flueExponentFactor[k] * G);
      b[19 + k] = -X[slot::tan_flueWall_k_opa_lay_1_T_1[k]];
    }
    double largest = 0;
    for (int i = 0; i < flueUnknowns; ++i) {
      double r = -b[i];
      for (int j = 0; j < flueUnknowns; ++j) r += FlueLinearSystem.A[j * flueUnknowns + i] * x[j];
      largest = std::fmax(largest, std::fabs(r));
    }
    return largest;
  }
};

TEST_F(FlueSystem, TablesNamesAndTheWorkLengthCheck) {
  EXPECT_EQ(checkFlueTables(), 0) << messages();
  EXPECT_EQ(builtinSelfCheck(), 0) << messages();
  // The unknowns in column order.
  std::vector<std::string> expected;
  for (int k = 20; k >= 2; --k) expected.push_back("tan.T_F[" + std::to_string(k) + "]");
  expected.push_back("tan.heaGasFlu[20].dT");
  for (int k = 18; k >= 1; --k) expected.push_back("tan.heaGasFlu[" + std::to_string(k) + "].dT");
  expected.push_back("tan.T_F[1]");
  expected.push_back("tan.heaGasFlu[19].dT");
  for (int j = 0; j < flueUnknowns; ++j) EXPECT_EQ(flueUnknownNames()[j], expected[j]) << j;
  // The literals: c_k and d_k rounded from their fractions, e_2, e_3 and e_7 one digit off.
  for (int k = 1; k <= 20; ++k) {
    EXPECT_NEAR(flueExponentFactor[k], 3.141592653589793 * (21 - k) / 20, 1e-14) << k;
    if (k < 20) {
      EXPECT_NEAR(flueMeanWeight[k], 1.0 / (21 - k), 1e-15) << k;
    }
  }
  EXPECT_EQ(flueRemainderWeight[2], 0.947368421052631);
  EXPECT_NE(flueRemainderWeight[2], 18.0 / 19.0);
  EXPECT_EQ(flueRemainderWeight[3], 0.944444444444445);
  EXPECT_EQ(flueRemainderWeight[7], 0.928571428571428);
  // An order the work arrays cannot hold is refused.
  FlueLinearSystem.dims[0] = FlueLinearSystem.dims[1] = 41;
  EXPECT_EQ(checkFlueTables(), 1);
  EXPECT_NE(messages().find("Linear system 1: work arrays of 1840 and 81 for order 41, the "
                            "solver needs 1927 and 83."),
            std::string::npos)
      << messages();
  FlueLinearSystem.dims[0] = FlueLinearSystem.dims[1] = 40;
}

TEST_F(FlueSystem, GuardedExponential) {
  EXPECT_EQ(guardedExponential(0.0), 1.0);
  EXPECT_EQ(guardedExponential(-1.5), std::exp(-1.5));
  EXPECT_EQ(guardedExponential(std::log(1e100)), 1e100);
  EXPECT_EQ(guardedExponential(500.0), 1e100);
  EXPECT_EQ(guardedExponential(std::numeric_limits<double>::quiet_NaN()), 1e100);
}

TEST_F(FlueSystem, MatrixIsAssembledOnlyAtItsPoints) {
  // The start call assembles and hands the solver state 0, mode 3, system 1 and the flags.
  ModelFunctions.solveLinearSystemNamed = fakeLinearSolver;
  Model.InitialCall = 1;
  EventFlag = 1;
  control[controlMessageFlags] = 0x1002;
  Model.EventRoundCounter = 1;
  ASSERT_EQ(flueLink(), statementsDone) << messages();
  ASSERT_EQ(linearCalls.size(), 1u);
  EXPECT_EQ(linearCalls[0].sysnum, 1);
  EXPECT_EQ(linearCalls[0].mode, 3);
  EXPECT_EQ(linearCalls[0].lda, 40);
  EXPECT_EQ(linearCalls[0].n, 40);
  EXPECT_EQ(linearCalls[0].printSwitch, 1);
  EXPECT_EQ(linearCalls[0].debug, 0x1002);
  EXPECT_EQ(linearCalls[0].factorState, 0);
  EXPECT_EQ(linearCalls[0].names, flueUnknownNames());
  ModelFunctions.solveLinearSystemNamed = solveLinearSystemNamed;

  // A real solve at the start; then derivative calls keep A and its factorisation.
  FlueLinearSystem = LinearSystemData{};
  ASSERT_EQ(flueLink(), statementsDone);
  EXPECT_LT(residualNow(), 1e-9 * 1187.0);
  const std::vector<double> assembled = matrix();
  EXPECT_EQ(FlueLinearSystem.lastEventRound, 1);
  Model.InitialCall = 0;
  EventFlag = 0;
  W[slot::burn_h_CB_C_dotG] = 3.0;
  W[slot::burn_T_F0_y] = 900.0;
  for (int k = 1; k <= 20; ++k) W[slot::tan_flueWall_k_opa_lay_1_UAnSta2[k]] = 100.0;
  ASSERT_EQ(flueLink(), statementsDone);
  EXPECT_EQ(matrix(), assembled);
  EXPECT_NE(FlueLinearSystem.factorState & 3, 0);
  // The solution of the old matrix with the new right-hand side.
  EXPECT_LT(residualNow(), 1e-9 * 1187.0);

  // Each assembly point rebuilds A from the new inputs.
  struct Point {
    const char* what;
    void (*set)(int* control);
  };
  const Point points[] = {
      {"event call", [](int*) { EventFlag = 1; }},
      {"new event pass", [](int*) { Model.EventRoundCounter += 1; }},
      {"parameter change", [](int* c) { c[controlParameterChanges] += 1; }},
      {"start call", [](int*) { Model.InitialCall = 1; }},
  };
  for (const Point& point : points) {
    SCOPED_TRACE(point.what);
    FlueLinearSystem.A[0] = 12345.0;   // a stale entry the assembly must overwrite
    point.set(control);
    ASSERT_EQ(flueLink(), statementsDone);
    EXPECT_NE(FlueLinearSystem.A[0], 12345.0);
    EXPECT_NE(matrix(), assembled);
    Model.InitialCall = 0;
    EventFlag = 0;
    // The next derivative call keeps what this point assembled.
    FlueLinearSystem.A[0] = 12345.0;
    ASSERT_EQ(flueLink(), statementsDone);
    EXPECT_EQ(FlueLinearSystem.A[0], 12345.0);
  }
}

TEST_F(FlueSystem, ZeroResidualGivesTheLastSolutionAndAFailedSolveWritesNothing) {
  // No inlet and walls at 0 K: b = 0 and x = 0 give a zero residual and correction.
  W[slot::burn_T_F0_y] = 0;
  for (int k = 1; k <= 20; ++k) X[slot::tan_flueWall_k_opa_lay_1_T_1[k]] = 0;
  for (int j = 0; j < flueUnknowns; ++j) Model.LastSolution[flueSolutionFirstSlot + j] = 0;
  Model.InitialCall = 1;
  ASSERT_EQ(flueLink(), statementsDone);
  for (int k = 1; k <= 20; ++k) {
    EXPECT_EQ(W[slot::tan_T_F_k[k]], 0.0);
    EXPECT_EQ(W[slot::tan_heaGasFlu_k_dT[k]], 0.0);
  }

  // A rejected solution: IERR 1, the unknowns and the walls' flows as before.
  ModelFunctions.solveLinearSystemNamed = fakeLinearSolver;
  linearFails = true;
  Model.InitialCall = 0;
  for (int k = 1; k <= 20; ++k) {
    W[slot::tan_T_F_k[k]] = 300.0 + k;
    W[slot::tan_heaGasFlu_k_dT[k]] = 0.5 * k;
    W[slot::tan_flueWall_k_opa_b_Q_flow[k]] = -k;
  }
  EXPECT_EQ(flueLink(), passEnded);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(FlueLinearSystem.failed, 1);
  for (int k = 1; k <= 20; ++k) {
    EXPECT_EQ(W[slot::tan_T_F_k[k]], 300.0 + k);
    EXPECT_EQ(W[slot::tan_heaGasFlu_k_dT[k]], 0.5 * k);
    EXPECT_EQ(W[slot::tan_flueWall_k_opa_b_Q_flow[k]], -k);
  }
}

TEST_F(FlueSystem, AveragingWithEqualPortsAndTheWallFlows) {
  // Every difference 0: every port and every mean is the flue's mean temperature.
  for (int k = 1; k <= 20; ++k) {
    W[slot::tan_T_F_k[k]] = 400.0 + 3 * k;
    W[slot::tan_heaGasFlu_k_dT[k]] = 0;
  }
  ASSERT_EQ(runLink(runFlueAveragingLink, flueAveragingLink), statementsDone);
  const double mean = W[slot::tan_T_F_avg];
  EXPECT_NEAR(mean, 431.5, 1e-12);
  for (int k = 1; k <= 20; ++k) {
    EXPECT_NEAR(W[slot::tan_T_WL_avg_k[k]], mean, 1e-12) << k;
    EXPECT_EQ(W[slot::tan_flueWall_k_opa_b_Q_flow[k]], 0.0) << k;
  }
  // Wall k's flow is -A_k h dT_k; the means are those of the ports k to 20.
  for (int k = 1; k <= 20; ++k) W[slot::tan_heaGasFlu_k_dT[k]] = 0.25 * k;
  ASSERT_EQ(runLink(runFlueAveragingLink, flueAveragingLink), statementsDone);
  for (int k = 1; k <= 20; ++k) {
    EXPECT_NEAR(W[slot::tan_flueWall_k_opa_b_Q_flow[k]], -0.0118 * 79 * 0.25 * k, 1e-12) << k;
    double sum = 0;
    for (int j = k; j <= 20; ++j) sum += mean + 0.25 * j;
    EXPECT_NEAR(W[slot::tan_T_WL_avg_k[k]], sum / (21 - k), 1e-9) << k;
    if (k < 20) {
      EXPECT_EQ(W[slot::tan_flueWall_k_opa_b_T[k]], mean + 0.25 * k);
    }
  }
}

}  // namespace

namespace {

// The flue and burner from outside, at the defaults, firing and after a change of the flame
// cone's angle: every figure the probe
// prints recomputed by an independent script (numpy's solve of the flue system assembled
// from the section table, the gas-side coefficient, the gain link, the section identities).
const char* const burnerFlueCheck = R"py(import math, sys
import numpy as np
v = {}
for line in open(sys.argv[1]).read().splitlines():
    if " = " in line and not line.startswith("call "):
        name, value = line.split(" = ", 1)
        v[name] = float(value)
failures = []
def close(a, b, scale, tol, what):
    if not abs(a - b) <= tol * abs(scale):
        failures.append("%s: %r vs %r" % (what, a, b))
firing = sys.argv[2] == "firing"
y = v["onOffController.y"]
if y != (1.0 if firing else 0.0):
    failures.append("onOffController.y %r" % y)
add = 10755.0 if firing else 205.0
close(v["add.y"], add, add, 1e-12, "add.y")
C = add / 1692.3300791068077 + 0.001
close(v["burn.h_CB.C_dotG"], C, C, 1e-12, "burn.h_CB.C_dotG")
if firing:
    close(v["burn.h_CB.C_dotG"], 6.35614320331431, 6.36, 1e-12, "C_dotG figure")
# Gas-side coefficient.
k_g, Xn, DM = v["burn.h_CB.k_g"], v["burn.h_CB.Xn"], v["burn.h_CB.DM"]
mdot = v["burn.h_CB.C_dotG"] / v["burn.h_CB.cp_G"]
h = 0.51 * k_g / Xn * (mdot * Xn / (6.28318530717959 * DM * math.tan(v["burn.h_CB.alphaF"] / 2))
                        / v["burn.h_CB.muF_G"]) ** 0.62
close(v["burn.hotGasTemp.h_CB"], h, h, 1e-12, "burn.hotGasTemp.h_CB")
# Gain link: the floor's radiation weighted by the fuel flow's share of the full flame.
def flue_inlet(fraction):
    QLoss = v["burn.add.k1"] * v["burn.Q_B"] - v["burn.add.k2"] * v["TBCBot.port.Q_flow"] * fraction
    addy = v["burn.T_F0.add.k1"] * v["burn.T_F0.add.u1"] + v["burn.T_F0.add.k2"] * QLoss
    u2 = addy / (v["burn.T_F0.gain2.k"] * v["burn.h_CB.C_dotG"])
    return v["burn.T_F0.add1.k1"] * v["TDryBul.k"] + v["burn.T_F0.add1.k2"] * u2
full = v["add.k1"] * (v["booleanToInteger.realTrue"] * v["QBurner.k"]) + v["add.k2"] * v["QPilot.k"]
T0 = flue_inlet(v["add.y"] / full)
# At these settings the gas keeps heat, so the loss is never cut to the fuel's heat: the flue
# inlet is the weighted gain link's to the bit, with the pilot alone as while firing.
if v["burn.T_F0_y"] != T0:
    failures.append("burn.T_F0_y %r, weighted gain link %r" % (v["burn.T_F0_y"], T0))
# Above the ambient with the pilot alone; while firing the weight is exactly 1, so the value is
# the unweighted gain link's to the bit.
if not v["burn.T_F0_y"] > v["TDryBul.k"]:
    failures.append("flue inlet %r not above the ambient" % v["burn.T_F0_y"])
if firing and v["burn.T_F0_y"] != flue_inlet(1.0):
    failures.append("firing flue inlet %r, unweighted %r" % (v["burn.T_F0_y"], flue_inlet(1.0)))
if firing:
    if not (0 < -v["burn.Q_B"] < v["burn.T_F0.add.u1"]):
        failures.append("burner heat flow %r" % v["burn.Q_B"])
    if not (v["TDryBul.k"] < T0 < v["burn.T_AD_flame.y"]):
        failures.append("flue inlet %r" % T0)
# The flue system from the section table.
c = [math.pi * (21 - k) / 20 for k in range(1, 21)]
d = [1.0 / (21 - k) for k in range(1, 20)]
e = [(20 - k) / (21 - k) for k in range(1, 19)]
hF = v["tan.h_cv_F"]
G = hF * v["tan.DFlu"] * v["tan.LFlu"]
E = [math.exp(-c[k] * G / v["burn.h_CB.C_dotG"]) for k in range(20)]
colT = lambda k: 21 - k if k >= 2 else 39
colD = lambda k: {20: 20, 19: 40}.get(k, 39 - k)
A = np.zeros((40, 40))
rhs = np.zeros(40)
for k in range(1, 21):
    Ek = E[k - 1]
    if k <= 18:
        P = d[k - 1] * Ek; Q = P - 1; R = (e[k - 1] * Ek + Q) * 0.05
    elif k == 19:
        P = 0.5 * Ek; Q = P - 1; R = (Ek - 1) * 0.05
    else:
        P = 0.0; Q = Ek - 1; R = 0.05 * Q
    for j in range(1, 21):
        A[k - 1, colT(j) - 1] = R + (1 if j == k else 0)
        A[19 + k, colT(j) - 1] = -0.05
    A[k - 1, colD(k) - 1] = Q
    for j in range(k + 1, 21):
        A[k - 1, colD(j) - 1] = P
    F = 1.0 / v["tan.flueWall[%d].opa.lay[1].UAnSta2" % k]
    A[19 + k, colD(k) - 1] = -1 - F * v["tan.heaGasFlu[%d].A" % k] * hF
    rhs[k - 1] = T0 * Ek
    rhs[19 + k] = -v["tan.flueWall[%d].opa.lay[1].T[1]" % k]
x = np.linalg.solve(A, rhs)
largest = max(abs(x))
for k in range(1, 21):
    close(v["tan.T_F[%d]" % k], x[colT(k) - 1], largest, 1e-9, "tan.T_F[%d]" % k)
    close(v["tan.heaGasFlu[%d].dT" % k], x[colD(k) - 1], largest, 1e-9, "dT %d" % k)
# Section identities: the gas temperature from the inlet and the wall's mean, and the wall's
# conduction against the gas-side convection.
port = lambda k: v["tan.T_WL_avg[20]"] if k == 20 else v["tan.flueWall[%d].opa_b.T" % k]
for k in range(1, 21):
    if not 0 < E[k - 1] <= 1:
        failures.append("E_%d %r" % (k, E[k - 1]))
    Tw, dT = port(k), v["tan.heaGasFlu[%d].dT" % k]
    close(Tw, v["tan.T_F_avg"] + dT, Tw, 1e-12, "port %d" % k)
    mean = sum(port(j) for j in range(k, 21)) / (21 - k)
    close(v["tan.T_WL_avg[%d]" % k], mean, mean, 1e-12, "T_WL_avg[%d]" % k)
    TF = Tw + E[k - 1] * (T0 - v["tan.T_WL_avg[%d]" % k])
    close(v["tan.T_F[%d]" % k], TF, max(abs(Tw), abs(T0)), 1e-9, "T_F[%d] identity" % k)
    Tn, U = v["tan.flueWall[%d].opa.lay[1].T[1]" % k], v["tan.flueWall[%d].opa.lay[1].UAnSta2" % k]
    close((Tn - Tw) * U, v["tan.heaGasFlu[%d].A" % k] * hF * dT, max(abs(Tn), abs(Tw)) * U, 1e-9,
          "wall %d conduction" % k)
    close(v["tan.flueWall[%d].opa_b.Q_flow" % k], -v["tan.heaGasFlu[%d].A" % k] * hF * dT,
          v["tan.heaGasFlu[%d].A" % k] * hF * abs(dT) + 1e-300, 1e-12, "wall %d flow" % k)
if firing and not (v["tan.heaPor[1].T"] < v["tan.T_F[1]"] < T0):
    failures.append("tan.T_F[1] %r" % v["tan.T_F[1]"])
print("\n".join(failures) if failures else "all hold")
)py";

TEST(BurnerFlueProbe, DefaultsAndFiringAgainstAnIndependentRecomputation) {
  TemporaryDirectory dir;
  dir.write("StorageTankDrawProfile.txt", constantDrawProfile(0.1));
  struct State {
    const char* name;
    std::vector<std::string> args;
  };
  const State states[] = {
      {"defaults", {"--all"}},
      {"firing", {"--known-start", "tan.vol[15].dynBal.medium.h=154000", "--all"}},
      // The former base film and absorptances: the burner's state as before the weighting.
      {"firing", {"--known-start", "tan.vol[15].dynBal.medium.h=154000", "tan.h_cw_B_cons=14.8",
                  "burn.h_RB.absIR_tan=1", "burn.h_RB.absIR_flame=1", "--all"}},
      // The change call sees the new alphaF through a new tangent.
      {"changed", {"--then", "burn.h_CB.alphaF=1", "--all"}},
  };
  for (const State& s : states) {
    SCOPED_TRACE(s.name);
    const ProgramResult probe = runProgram(programPath("modelprobe"), s.args, dir);
    ASSERT_EQ(probe.exitCode, 0) << probe.err;
    if (std::string(s.name) == "changed") {
      ASSERT_NE(probe.out.find("call 2 level 5: IERR = 0"), std::string::npos);
      ASSERT_NE(probe.out.find("\nburn.h_CB.alphaF = 1\n"), std::string::npos);
    }
    dir.write(std::string(s.name) + ".txt", probe.out);
    const ProgramResult py =
        runPython(dir, burnerFlueCheck, std::string(s.name) + ".txt " + s.name);
    ASSERT_EQ(py.exitCode, 0) << py.out;
    EXPECT_NE(py.out.find("all hold"), std::string::npos) << py.out;
  }
}

TEST(BurnerFlueProbe, TheControllersEventLog) {
  TemporaryDirectory dir;
  dir.write("StorageTankDrawProfile.txt", constantDrawProfile(0.1));
  const ProgramResult logged = runProgram(
      programPath("modelprobe"), {"--flags", "6", "--known-start", "tan.vol[15].dynBal.medium.h=154000"},
      dir);
  ASSERT_EQ(logged.exitCode, 0) << logged.err;
  const std::string all = logged.out + logged.err;
  EXPECT_NE(all.find("Expression T_sensor.T < T_switch.k-0.5*onOffController.bandwidth became "
                     "true ( (T_sensor.T)-(T_switch.k-0.5*onOffController.bandwidth) = "),
            std::string::npos)
      << all;
  EXPECT_NE(all.find("  Variable onOffController.y = 1 at time 0"), std::string::npos) << all;
}

}  // namespace

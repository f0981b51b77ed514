// The end of the equation chain on fixtures with chosen inputs: the last five wall
// derivatives (balances, a zero capacity), the all-variables section on injected layer
// records (temperatures, dT/dt in regions 1, 3 and 4, sums, differences), the flame
// switch's relation (scale, hysteresis, widening limit, calls without an event), which
// blocks run at which request, and the failures of a kept record.
#include <cmath>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "builtin_call.h"
#include "model/builtin/all_variables.h"
#include "model/builtin/table_checks.h"
#include "model/builtin/wall_algebra_links.h"
#include "model/builtin/wall_derivatives.h"

namespace {

// Put into a slot before a run: if it is still there afterwards, the code under test did not write
// that slot, and if it is gone, it did.
constexpr double sentinel = 12345.0;
// A 1-based relation number. RelationState and RelationLock are indexed with it directly, while
// the scale, difference and offset arrays use the number minus one.
constexpr int flameRelation = 106;

// |a - b| within tol times the largest of the terms given.
void expectBalanced(double a, double b, std::initializer_list<double> terms, double tol = 1e-12) {
  // The tolerance follows the largest term and not the result, because a difference of large flows
  // keeps their rounding error. For 5.5 + -2.0 the allowance is 5.5e-12, although the sum is only
  // 3.5.
  double largest = 0;
  for (double t : terms) largest = std::fabs(t) > largest ? std::fabs(t) : largest;
  EXPECT_LE(std::fabs(a - b), tol * largest) << a << " vs " << b;
}

// Gives each test a prepared call whose 20 layer records are already filled, so the end of the
// chain can run without the links that would compute them. A test then overwrites single records
// or flows and starts either the chain, with runChainEnd, or the section alone, with runSection.
class AllVariables : public BuiltinCall {
 protected:
  void SetUp() override {
    BuiltinCall::SetUp();
    // Temperature and heat capacity carry the layer number, so a value taken from the wrong record
    // shows up: layer 4 has 324 and 4184.
    for (int k = 1; k <= 20; ++k) keepRecord(k, 320.0 + k, 4180.0 + k, 1);
  }

  // The 16 kept values of layer k: a one-phase record unless region says otherwise.
  void keepRecord(int k, double T, double cp, int region, double dpT = 0, double rho = 985.0,
                  double pd = 0, double cv = 0, double pt = 0) {
    double* s = Chain.ChainTemporaries + chainSlot::layerRecord(k);
    // The position in this list is the slot within the record, so the order has to agree with
    // indices such as if97T and if97region that the tests use. Region 4 also switches the ninth
    // value from 1 to 2, so the two cannot contradict each other.
    const double fields[if97RecordSlots] = {461.526, T,   cp,  cv,     dpT, 2.3e5, 347700.0, pd,
                                            region == 4 ? 2.0 : 1.0, pt, double(region), rho,
                                            700.0,   -4e-13, 5e-7, 0};
    for (int i = 0; i < if97RecordSlots; ++i) s[i] = fields[i];
  }

  // Links 1 to 245 hold only the level-2 opening of link 58; link 246 is the model's.
  int runChainEnd() {
    static const ChainSegment level2[] = {{blockLevel2, nullptr}};
    static const ChainSegment nothing[] = {{noOpening, nullptr}};
    // Link numbers are 1-based and the vector is 0-based, hence the subtractions. Every link
    // starts as an empty opening, so the records and flows set by a test are still there when link
    // 246 reads them.
    std::vector<ChainLink> links(chainLinkCount, ChainLink{nothing, 1});
    links[58 - 1] = ChainLink{level2, 1};
    links[246 - 1] = builtinChainLinks()[246 - 1];
    return guarded([&] { runChainPass(call, links.data(), chainLinkCount); });
  }

  // Calls the section directly instead of through runChainPass, for tests that look at its results
  // and not at whether a request reaches it.
  int runSection() {
    ChainPass p = pass(246);
    return guarded([&] { runAllVariablesSection(p); });
  }

  // The inputs of the five derivatives.
  void setLastWallFlows() {
    // The flows differ in size and sign, so an exchanged operand or a wrong sign changes the
    // balance: the inner layer of jacket 20 gets 7.25 - 5.5 = 1.75, where a sum would give 12.75.
    // The capacities differ as well, so a quotient with the wrong one is noticed.
    W[slot::tan_tanJac_k_opa_Q_flow_2[20]] = 5.5;
    W[slot::tan_tanJac_k_opa_b_Q_flow[20]] = -2.0;
    W[slot::tan_tanJac_k_opa_a_Q_flow[20]] = 7.25;
    W[slot::tan_tanJac_k_opa_lay_1_C[20]] = 800.0;
    W[slot::tan_tanJac_k_opa_lay_2_C[20]] = 300.0;
    W[slot::tan_buoHeaTra_QDotFlu_k[20]] = 12.0;
    W[slot::tan_flueWall_k_opa_b_Q_flow[20]] = -30.0;
    W[slot::tan_flueWall_k_opa_lay_1_C[20]] = 450.0;
    W[slot::tan_tanBas_opa_a_Q_flow] = -40.0;
    W[slot::burn_Q_B] = -3500.0;
    W[slot::tan_tanBas_opa_lay_1_C] = 2600.0;
    W[slot::tan_buoHeaTra_QDotFlu_k[15]] = 9.0;
    W[slot::tan_flueWall_k_opa_b_Q_flow[15]] = 21.0;
    W[slot::tan_flueWall_k_opa_lay_1_C[15]] = 440.0;
  }
  // The order is that of the quotients of link 246: the outer and inner layers of jacket 20, flue
  // wall 20, the tank base and flue wall 15. The tests pair their expected values with these
  // positions.
  const int lastDerivatives[5] = {
      slot::tan_tanJac_k_opa_lay_2_T_1[20], slot::tan_tanJac_k_opa_lay_1_T_1[20],
      slot::tan_flueWall_k_opa_lay_1_T_1[20], slot::tan_tanBas_opa_lay_1_T_1,
      slot::tan_flueWall_k_opa_lay_1_T_1[15]};
};

// First checks the table entry for link 246, then its results. Each derivative is multiplied by
// its capacity and compared with the flow balance, so the test does not repeat the division it is
// checking.
TEST_F(AllVariables, LastFiveWallDerivativesBalanceTheirFlows) {
  EXPECT_EQ(checkWallAlgebraTables(), 0) << messages();
  const LayerDerivativeMember* m = layerDerivativeOfLink(246);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->count, 5);
  EXPECT_STREQ(m->quotients[3].numeratorText, "tan.tanBas.opa_a.Q_flow-burn.Q_B");
  EXPECT_STREQ(m->quotients[3].capacityText, "tan.tanBas.opa.lay[1].C");
  EXPECT_STREQ(m->quotients[4].numeratorText,
               "tan.buoHeaTra.QDotFlu[15]+tan.flueWall[15].opa_b.Q_flow");

  setLastWallFlows();
  ChainPass p = pass(246);
  ASSERT_EQ(guarded([&] { runWallAlgebraLink(p); }), 0) << messages();
  expectBalanced(300.0 * F[lastDerivatives[0]], 5.5 + -2.0, {5.5, 2.0});
  expectBalanced(800.0 * F[lastDerivatives[1]], 7.25 - 5.5, {7.25, 5.5});
  expectBalanced(450.0 * F[lastDerivatives[2]], 12.0 + -30.0, {12.0, 30.0});
  expectBalanced(2600.0 * F[lastDerivatives[3]], -40.0 - -3500.0, {40.0, 3500.0});
  expectBalanced(440.0 * F[lastDerivatives[4]], 9.0 + 21.0, {9.0, 21.0});
}

// The outer layer of jacket 20 is the first quotient, so its failure has to leave all five
// derivatives unwritten and keep the all-variables section from running. The 3.5 in the expected
// report is the numerator 5.5 + -2.0.
TEST_F(AllVariables, ZeroOuterCapacityOfJacket20StopsTheRest) {
  setLastWallFlows();
  W[slot::tan_tanJac_k_opa_lay_2_C[20]] = 0.0;
  for (int f : lastDerivatives) F[f] = sentinel;
  W[slot::tan_T_WL_mean] = sentinel;
  Z[210] = sentinel;
  level = 3;
  EXPECT_EQ(runChainEnd(), 1);
  EXPECT_NE(messages().find("division by zero: (tan.tanJac[20].opa.Q_flow[2]+tan.tanJac[20]."
                            "opa_b.Q_flow) / (tan.tanJac[20].opa.lay[2].C) = (3.5) / (0)"),
            std::string::npos)
      << messages();
  for (int f : lastDerivatives) EXPECT_EQ(F[f], sentinel);
  EXPECT_EQ(W[slot::tan_T_WL_mean], sentinel);
  // This slot was given no sentinel; it still has to hold the zero it started with.
  EXPECT_EQ(W[slot::tan_vol_k_dynBal_medium_T[1]], 0.0);
  EXPECT_EQ(Z[210], sentinel);
}

// Fills every input of the section with values that depend on k, runs it once and recomputes each
// output here. Most comparisons are exact, so the expected expressions have to use the same
// operations in the same order as the section.
TEST_F(AllVariables, SectionOnKeptRecords) {
  // Volume 7 two-phase, volume 9 in region 3: rho 2, pd 3, cv 5, T 7, pt 11, der(h) 13 give
  // 4·3·13 / (4·3·5 + 7·121) = 156/907.
  keepRecord(7, 400.0, 0.0, 4, 1500.0);
  keepRecord(9, 7.0, 0.0, 3, 0.0, 2.0, 3.0, 5.0, 11.0);
  for (int k = 1; k <= 20; ++k) {
    F[slot::tan_vol_k_dynBal_medium_der_h[k]] = k == 9 ? 13.0 : 0.37 * k - 2.0;
    W[slot::tan_vol_k_dynBal_m[k]] = 6.7 + 0.01 * k;
    W[slot::tan_vol_k_dynBal_medium_u[k]] = 2.29e5 + 3.0 * k;
    W[slot::tan_flueWall_k_opa_a_T[k]] = 330.0 + 0.5 * k;
    // The wall surface of layer 20 is not read from this slot but from tan_T_WL_avg_20, which is
    // set to 345.5 below.
    if (k < 20) W[slot::tan_flueWall_k_opa_b_T[k]] = 335.0 + 0.1 * k;
    W[slot::tan_tanJac_k_opa_a_T[k]] = 328.0 - 0.2 * k;
    W[slot::tan_tanJac_k_opa_b_T[k]] = 300.0 + 0.3 * k;
    W[slot::tan_tanJac_k_opa_lay_1_port_b_T[k]] = 327.0 - 0.1 * k;
    W[slot::tan_convJacAmb_k_Q_flow[k]] = 1.0 / (k + 2.0);
    W[slot::tan_heaWatFit_k_Q_flow[k]] = -0.01 * k * k;
  }
  W[slot::tan_T_WL_avg_20] = 345.5;
  W[slot::tan_tanTop_opa_a_T] = 329.0;
  W[slot::tan_tanTop_opa_b_T] = 301.0;
  W[slot::tan_tanTop_opa_lay_1_port_b_T] = 328.5;
  W[slot::tan_tanBas_opa_a_T] = 331.0;
  W[slot::burn_heaPorTop_T] = 333.25;
  W[slot::tan_convTopAmb_Q_flow] = 4.75;
  ASSERT_EQ(runSection(), 0) << messages();

  double S = 0, collected = 0;
  for (int k = 1; k <= 20; ++k) {
    const double T = Chain.ChainTemporaries[chainSlot::layerRecord(k) + if97T];
    EXPECT_EQ(W[slot::tan_vol_k_dynBal_medium_T[k]], T);
    EXPECT_EQ(W[slot::tan_vol_k_dynBal_medium_T_degC[k]], T - 273.15);
    EXPECT_EQ(W[slot::tan_vol_k_dynBal_U[k]],
              W[slot::tan_vol_k_dynBal_m[k]] * W[slot::tan_vol_k_dynBal_medium_u[k]]);
    const double derT = W[slot::tan_vol_k_dynBal_medium_der_T[k]];
    // The three region cases. Volume 7 is two-phase, where the temperature depends on pressure
    // alone, and the pressure derivative passed is 0. Volume 9 is compared with a tolerance of a
    // few units in the last place, because 156/907 is reached by other operations. The others
    // divide der(h) by the kept heat capacity.
    if (k == 7) EXPECT_EQ(derT, 0.0);
    else if (k == 9) EXPECT_DOUBLE_EQ(derT, 156.0 / 907.0);
    else EXPECT_EQ(derT, F[slot::tan_vol_k_dynBal_medium_der_h[k]] / (4180.0 + k));

    const double surface = k < 20 ? W[slot::tan_flueWall_k_opa_b_T[k]] : 345.5;
    EXPECT_EQ(W[slot::tan_flueWall_k_opa_dT[k]], W[slot::tan_flueWall_k_opa_a_T[k]] - surface);
    EXPECT_EQ(W[slot::tan_flueWall_k_opa_lay_1_dT[k]], W[slot::tan_flueWall_k_opa_dT[k]]);
    EXPECT_EQ(W[slot::tan_tanJac_k_opa_dT[k]],
              W[slot::tan_tanJac_k_opa_a_T[k]] - W[slot::tan_tanJac_k_opa_b_T[k]]);
    EXPECT_EQ(W[slot::tan_tanJac_k_opa_lay_1_dT[k]],
              W[slot::tan_tanJac_k_opa_a_T[k]] - W[slot::tan_tanJac_k_opa_lay_1_port_b_T[k]]);
    EXPECT_EQ(W[slot::tan_tanJac_k_opa_lay_2_dT[k]],
              W[slot::tan_tanJac_k_opa_lay_1_port_b_T[k]] - W[slot::tan_tanJac_k_opa_b_T[k]]);
    // Summed from layer 1 to 20 one term at a time, because floating-point addition depends on the
    // order and the totals below are compared exactly.
    S = S + surface;
    const double port = W[slot::tan_theCol_port_a_k_Q_flow[k]];
    EXPECT_EQ(port, W[slot::tan_convJacAmb_k_Q_flow[k]] - W[slot::tan_heaWatFit_k_Q_flow[k]]);
    collected = collected + port;
  }
  // One twentieth as 0.05 times the sum, not the sum divided by 20.
  EXPECT_EQ(W[slot::tan_T_WL_mean], 0.05 * S);
  EXPECT_EQ(W[slot::tan_theCol_port_b_Q_flow], -collected);
  // The collector's port_b carries the negated sum, so the air port gets the top's 4.75 plus the
  // collected flow.
  EXPECT_EQ(W[slot::tan_Tair_port_Q_flow], 4.75 + collected);
  EXPECT_EQ(W[slot::tan_tanTop_opa_dT], 329.0 - 301.0);
  EXPECT_EQ(W[slot::tan_tanTop_opa_lay_1_dT], 329.0 - 328.5);
  // The two layer differences add up to the whole: 0.5 + 27.5 = 28. The base has a single layer,
  // so its difference equals the total, -2.25.
  EXPECT_EQ(W[slot::tan_tanTop_opa_lay_2_dT], 328.5 - 301.0);
  EXPECT_EQ(W[slot::tan_tanBas_opa_dT], 331.0 - 333.25);
  EXPECT_EQ(W[slot::tan_tanBas_opa_lay_1_dT], 331.0 - 333.25);
}

// The relation compares add.y with const1.k. While its state is true the switch passes the flame
// temperature, 2100, and otherwise const2.k, 293.15. The parts below share one model state, so
// their order matters: the lock set by the start call is what the widening part relies on.
TEST_F(AllVariables, FlameSwitchRelationScaleAndHysteresis) {
  W[slot::burn_T_AD_flame_y] = 2100.0;
  DP[slot::burn_T_AD_flame_const1_k] = 0.0;
  DP[slot::burn_T_AD_flame_const2_k] = 293.15;
  const int i = flameRelation;

  // Scale: max(|add.y|, 1), a value that is not a number giving 1.
  struct ScaleCase { double demand, scale; };
  for (const ScaleCase& c : {ScaleCase{1000.0, 1000.0}, ScaleCase{0.5, 1.0}, ScaleCase{-5.0, 5.0},
                             ScaleCase{std::nan(""), 1.0}}) {
    W[slot::add_y] = c.demand;
    ASSERT_EQ(runSection(), 0) << messages();
    EXPECT_EQ(Model.RelationScale[i - 1], c.scale) << c.demand;
  }

  // The start call's event: eps = 1000·EventEpsilon, the state becomes true.
  EventFlag = 1;
  // With demand 1000 and threshold 0 the scale is 1000, so eps is 1e-7. The stored offset is a
  // millionth of that, -1e-13, and Z[210] is the difference less this offset. The lock starts at 0
  // so that the call has to set it.
  Model.InitialCall = 1;
  Model.EventEpsilon = 1e-10;
  Model.RelationLock[i] = 0;
  W[slot::add_y] = 1000.0;
  ASSERT_EQ(runSection(), 0) << messages();
  const double eps = 1000.0 * 1e-10;
  EXPECT_EQ(Model.RelationIndicatorOffset[i - 1], -eps);
  EXPECT_EQ(Model.RelationStoredOffset[i - 1], -eps * 1e-6);
  EXPECT_EQ(Model.RelationState[i], 1);
  EXPECT_EQ(Z[210], 1000.0 - Model.RelationStoredOffset[i - 1]);
  EXPECT_EQ(Z[211], Z[210]);
  EXPECT_EQ(Model.RelationLock[i], 1);
  EXPECT_EQ(W[slot::burn_T_AD_flame_switch1_u2], 1.0);
  EXPECT_EQ(W[slot::burn_T_AD_flame_switch1_y], 2100.0);

  // A locked relation turning true near the threshold widens its offset up to 0.0001·scale
  // = 0.1, but only after the fifth pass of the call.
  Model.InitialCall = 0;
  // The demand is still 1000, so the difference is 0.05, above the stored offset 0.02, and the
  // relation turns true. In round 5 the offset only changes sign, to -0.02. In round 6 ten times
  // 0.02 is 0.2, which the limit cuts to 0.1. State and offset are reset each time because the
  // previous run changed them.
  DP[slot::burn_T_AD_flame_const1_k] = 999.95;
  for (int round : {5, 6}) {
    Model.EventIterationRound = round;
    Model.RelationState[i] = 0;
    Model.RelationStoredOffset[i - 1] = 0.02;   // 10 times it passes the limit
    ASSERT_EQ(runSection(), 0) << messages();
    EXPECT_EQ(Model.RelationState[i], 1);
    EXPECT_DOUBLE_EQ(Model.RelationStoredOffset[i - 1], round > 5 ? -0.1 : -0.02) << round;
  }

  // Without an event the state stays, while value, scale, pair and lock are written.
  EventFlag = 0;
  // The difference of -5 would make the relation false, yet a state of 1 must survive and still
  // select 2100. The stored offset 0.25 must survive as well: both runs expect -5 - 0.25 = -5.25,
  // which is exact in binary. The 7.0 only serves to show that the indicator offset is left alone.
  Model.RelationLock[i] = 0;
  Model.RelationIndicatorOffset[i - 1] = 7.0;
  Model.RelationStoredOffset[i - 1] = 0.25;
  DP[slot::burn_T_AD_flame_const1_k] = 0.0;
  W[slot::add_y] = -5.0;
  for (int state : {1, 0}) {
    Model.RelationState[i] = state;
    ASSERT_EQ(runSection(), 0) << messages();
    EXPECT_EQ(Model.RelationState[i], state);
    EXPECT_EQ(Model.RelationIndicatorOffset[i - 1], 7.0);
    EXPECT_EQ(Model.RelationDifference[i - 1], -5.0);
    EXPECT_EQ(Model.RelationScale[i - 1], 5.0);
    EXPECT_EQ(Z[210], -5.25);
    EXPECT_EQ(Z[211], -5.25);
    EXPECT_EQ(Model.RelationLock[i], 1);
    EXPECT_EQ(W[slot::burn_T_AD_flame_switch1_u2], state);
    EXPECT_EQ(W[slot::burn_T_AD_flame_switch1_y], state ? 2100.0 : 293.15);
  }
}

// Two calls in a row on the same data. The first asks for derivatives and raises status[0] from 1
// to 2; the second asks for all variables and raises it to 3. Sentinels show which body ran in
// each call, so the second half depends on the status left by the first.
TEST_F(AllVariables, BodiesRunAsTheRequestAsks) {
  setLastWallFlows();
  // Derivatives without an event: the wall derivatives, not the all-variables section.
  level = 2;
  status[0] = 1;
  for (int f : lastDerivatives) F[f] = sentinel;
  W[slot::tan_vol_k_dynBal_medium_T[4]] = sentinel;
  ASSERT_EQ(runChainEnd(), 0) << messages();
  for (int f : lastDerivatives) EXPECT_NE(F[f], sentinel);
  EXPECT_EQ(W[slot::tan_vol_k_dynBal_medium_T[4]], sentinel);
  EXPECT_EQ(status[0], 2);

  // All variables after the derivatives of the same time and states: the section on the
  // records of that earlier pass, the derivatives left alone.
  level = 3;
  for (int f : lastDerivatives) F[f] = sentinel;
  ASSERT_EQ(runChainEnd(), 0) << messages();
  for (int f : lastDerivatives) EXPECT_EQ(F[f], sentinel);
  EXPECT_EQ(W[slot::tan_vol_k_dynBal_medium_T[4]], 324.0);
  EXPECT_EQ(status[0], 3);
}

// Two records the section cannot use, one after the other: a division by zero in layer 3, reached
// through the chain, and a region that is not a number in layer 4, reached directly.
TEST_F(AllVariables, FailingRecordStopsTheSectionAndTheAcceptance) {
  // A two-phase record with a zero saturation slope: the division report of T_ph_der under
  // the volume's call text; the relation and the always block do not run.
  keepRecord(3, 400.0, 0.0, 4, 0.0);
  level = 3;
  // Marks the derivatives as already computed, so the chain goes on to the section, where the bad
  // record is read.
  status[0] = 2;
  Z[210] = sentinel;
  const double acceptedBefore = Model.LastSolutionTime;
  EXPECT_EQ(runChainEnd(), 1);
  const std::string expected = std::string("Model error - division by zero: (p_der) / (aux.dpT) = "
                                           "(0) / (0)\n\nThe stack of functions is:\n"
                                           "Modelica.Media.Water.IF97_Utilities.T_ph_der\n") +
                               temperatureDerivativeCallText(3);
  EXPECT_NE(messages().find(expected), std::string::npos) << messages();
  // The texts are spelled out in full for volume 1, so the comparison above does not rest only on
  // the function that also supplies its expected text.
  EXPECT_STREQ(temperatureDerivativeCallText(1),
               "Modelica.Media.Water.IF97_Utilities.T_ph_der(\ntan.vol[1].dynBal.medium.p, \n"
               "tan.vol[1].dynBal.medium.h, \nModelica.Media.Water.IF97_Utilities.waterBaseProp_ph("
               "tan.vol[1].dynBal.medium.p, tan.vol[1].dynBal.medium.h, "
               "tan.vol[1].dynBal.medium.state.phase, 0), \n0.0, \n"
               "der(tan.vol[1].dynBal.medium.h))");
  EXPECT_STREQ(keptTemperatureCallText(1),
               "Modelica.Media.Water.IF97_Utilities.T_props_ph(\ntan.vol[1].dynBal.medium.p, \n"
               "tan.vol[1].dynBal.medium.h, \nModelica.Media.Water.IF97_Utilities.waterBaseProp_ph("
               "tan.vol[1].dynBal.medium.p, tan.vol[1].dynBal.medium.h, "
               "tan.vol[1].dynBal.medium.state.phase, 0))");
  // The lock, the sentinel in Z[210] and the last solution time show that nothing after the
  // failure ran: neither the relation nor the step that accepts the solution.
  EXPECT_EQ(Model.RelationLock[flameRelation], 0);
  EXPECT_EQ(Z[210], sentinel);
  EXPECT_EQ(Model.LastSolutionTime, acceptedBefore);
  // Volume 2 comes before the failing volume 3, so it is expected to hold its quotient with its
  // own heat capacity, 4180 + 2.
  EXPECT_EQ(W[slot::tan_vol_k_dynBal_medium_der_T[2]],
            F[slot::tan_vol_k_dynBal_medium_der_h[2]] / 4182.0);

  // A kept region that is not a number is never converted.
  keepRecord(3, 400.0, 4183.0, 1);
  Chain.ChainTemporaries[chainSlot::layerRecord(4) + if97region] = std::nan("");
  captureMessages();
  EXPECT_EQ(runSection(), 1);
  EXPECT_NE(messages().find("conversion to Integer: (Modelica.Media.Water.IF97_Utilities."
                            "waterBaseProp_ph(tan.vol[4].dynBal.medium.p, tan.vol[4].dynBal."
                            "medium.h, tan.vol[4].dynBal.medium.state.phase, 0).region) = (nan)"),
            std::string::npos)
      << messages();
}

}  // namespace

namespace {

// The start call at the defaults, from outside, with every derivative filled with a finite
// sentinel before it: the section's values against python3-iapws and the identities they
// must satisfy, the last wall derivatives against their flows, and all 83 derivatives
// overwritten.
TEST(AllVariablesProbe, StartAtTheDefaults) {
  TemporaryDirectory dir;
  dir.write("StorageTankDrawProfile.txt", constantDrawProfile(0.1));
  // Besides all variables, the two relation values are requested by name, because the script
  // checks them as well.
  const ProgramResult probe = runProgram(programPath("modelprobe"),
                                         {"--fill-derivatives", "12345", "--all", "Z[210]", "Z[211]"}, dir);
  ASSERT_EQ(probe.exitCode, 0) << probe.err;
  ASSERT_NE(probe.out.find("call 1 level 0: IERR = 0\n"), std::string::npos);
  dir.write("probe.txt", probe.out);
  // The script reads the "name = value" lines into a dictionary, skips the call lines and gathers
  // every mismatch instead of stopping at the first. The reference heat capacity comes from the
  // region 1 equation at 0.3477 MPa, times 1000 to get from kJ to J. Plain assignments and sums
  // are compared exactly, quotients and balances with a tolerance. With add.y at 205, Z[210] must
  // be 205 less the threshold.
  const std::string script = R"py(from iapws.iapws97 import _Region1
v, derivatives = {}, []
for line in open("probe.txt").read().splitlines():
    if " = " in line and not line.startswith("call "):
        name, value = line.split(" = ", 1)
        v[name] = float(value)
        if "der(T[1])" in name or name.endswith(".der(h)"):
            derivatives.append(name)
failures = []
def close(a, b, scale, tol, what):
    if not abs(a - b) <= tol * scale:
        failures.append("%s: %r vs %r" % (what, a, b))
def exact(a, b, what):
    if a != b:
        failures.append("%s: %r vs %r" % (what, a, b))
if len(derivatives) != 83:
    failures.append("%d derivatives printed" % len(derivatives))
for name in derivatives:
    if v[name] == 12345 or v[name] != v[name]:
        failures.append("%s not written: %r" % (name, v[name]))
T = 328.10652789569735
cp = _Region1(T, 0.3477)["cp"] * 1000
close(cp, 4180.318239464991, cp, 1e-15, "cp")
vol = lambda k, f: v["tan.vol[%d].dynBal.%s" % (k, f)]
for k in range(1, 21):
    exact(vol(k, "medium.T"), T, "T[%d]" % k)
    close(vol(k, "medium.der(T)"), vol(k, "medium.der(h)") / cp, abs(vol(k, "medium.der(h)") / cp),
          1e-9, "der(T)[%d]" % k)
    exact(vol(k, "U"), vol(k, "m") * vol(k, "medium.u"), "U[%d]" % k)
    exact(vol(k, "medium.T_degC"), vol(k, "medium.T") - 273.15, "T_degC[%d]" % k)
S, collected = 0.0, 0.0
for k in range(1, 21):
    S = S + (v["tan.flueWall[%d].opa_b.T" % k] if k < 20 else v["tan.T_WL_avg[20]"])
    collected = collected + v["tan.theCol.port_a[%d].Q_flow" % k]
exact(v["tan.T_WL_mean"], 0.05 * S, "T_WL_mean")
exact(v["tan.theCol.port_b.Q_flow"], -collected, "theCol.port_b")
exact(v["tan.Tair.port.Q_flow"], v["tan.convTopAmb.Q_flow"] - v["tan.theCol.port_b.Q_flow"], "Tair")
exact(v["add.y"], 205.0, "add.y")
exact(v["burn.T_AD_flame.switch1.u2"], 1.0, "switch1.u2")
exact(v["burn.T_AD_flame.switch1.y"], v["burn.T_AD_flame.y"], "switch1.y")
c = v["burn.T_AD_flame.const1.k"]
close(v["Z[210]"], 205 - c, 205, 1e-9, "Z[210]")
exact(v["Z[211]"], v["Z[210]"], "Z[211]")
rows = [("tan.tanJac[20].opa.lay[2]", ["tan.tanJac[20].opa.Q_flow[2]", "tan.tanJac[20].opa_b.Q_flow"], 1),
        ("tan.tanJac[20].opa.lay[1]", ["tan.tanJac[20].opa_a.Q_flow", "tan.tanJac[20].opa.Q_flow[2]"], -1),
        ("tan.flueWall[20].opa.lay[1]", ["tan.buoHeaTra.QDotFlu[20]", "tan.flueWall[20].opa_b.Q_flow"], 1),
        ("tan.tanBas.opa.lay[1]", ["tan.tanBas.opa_a.Q_flow", "burn.Q_B"], -1),
        ("tan.flueWall[15].opa.lay[1]", ["tan.buoHeaTra.QDotFlu[15]", "tan.flueWall[15].opa_b.Q_flow"], 1)]
for layer, (a, b), sign in rows:
    flows = [v[a], v[b]]
    close(v[layer + ".C"] * v[layer + ".der(T[1])"], v[a] + sign * v[b], max(abs(f) for f in flows),
          1e-12, layer)
print("\n".join(failures) if failures else "all hold")
)py";
  const ProgramResult py = runPython(dir, script);
  // The script also ends normally when it has found mismatches, so the exit code only covers a
  // crash; the printed text decides, and it is shown on failure.
  ASSERT_EQ(py.exitCode, 0) << py.out;
  EXPECT_NE(py.out.find("all hold"), std::string::npos) << py.out;
}

// A known start with a warmer top layer: its temperature is the T field of its own kept
// record (python3-iapws's backward equation at the layer's state), the others stay.
TEST(AllVariablesProbe, KnownStartTakesEachLayersRecord) {
  TemporaryDirectory dir;
  dir.write("StorageTankDrawProfile.txt", constantDrawProfile(0.1));
  // The record slot is requested by its index, built from the same constants the model uses, so
  // the temperature can be compared with its source.
  const std::string recordT =
      "ChainTemporaries[" + std::to_string(chainSlot::layerRecord(1) + if97T) + "]";
  const ProgramResult probe =
      runProgram(programPath("modelprobe"),
                 {"--known-start", "tan.vol[1].dynBal.medium.h=2.4e5", "tan.vol[1].dynBal.medium.T",
                  "tan.vol[2].dynBal.medium.T", recordT},
                 dir);
  ASSERT_EQ(probe.exitCode, 0) << probe.err;
  std::istringstream lines(probe.out);
  double T1 = 0, T2 = 0, record = 0;
  // The value starts three characters after the position found, behind " = ". Names that never
  // appear leave their zero, which the comparison with the reference temperature would reveal for
  // layer 1.
  for (std::string line; std::getline(lines, line);) {
    const std::size_t at = line.find(" = ");
    if (at == std::string::npos || line.compare(0, 5, "call ") == 0) continue;
    const std::string name = line.substr(0, at);
    const double value = std::stod(line.substr(at + 3));
    if (name == "tan.vol[1].dynBal.medium.T") T1 = value;
    if (name == "tan.vol[2].dynBal.medium.T") T2 = value;
    if (name == recordT) record = value;
  }
  // Exact, because the section passes the kept value on without calculating with it.
  EXPECT_EQ(T1, record);
  // iapws.iapws97._Backward1_T_Ph(0.3477, 240)
  EXPECT_NEAR(T1, 330.42219496222884, 1e-12 * 330.42219496222884);
  // Only layer 1 was given another enthalpy, so equal temperatures would mean that both layers
  // read the same record.
  EXPECT_NE(T1, T2);
}

}  // namespace

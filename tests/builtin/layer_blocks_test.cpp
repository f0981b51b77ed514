// The layer blocks in-process: the start-up checks of both member tables, the splice
// window, the phase decision with its relations, layer 15's stratification totals and
// their cut denominator text, and the checked conversion of the table id.
#include <cmath>
#include <string>

#include "builtin_call.h"
#include "model/builtin/layer_blocks.h"
#include "model/builtin/table_checks.h"
#include "model/builtin/volume_systems.h"
#include "model/interface/relation_block.h"
#include "model/functions/combi_table_1ds.h"
#include "runtime/real_arrays.h"

namespace {

constexpr int layer15 = 0, layer16 = 2;   // rows of the member table

class LayerBlocks : public BuiltinCall {
 protected:
  void SetUp() override {
    BuiltinCall::SetUp();
    Model.EventEpsilon = 1e-10;
    dir.write("profile.txt", constantDrawProfile(0.1));
    const int id = Modelica::Blocks::Tables::CombiTable1Ds::tableInit(
        "Flow", dir.file("profile.txt").c_str(), RealArrayWrap(nullptr, 2, 0, 2), 1);
    resetModelCall();
    W[slot::combiTable1Ds_k_tableID[16]] = id;
    // Layer 16's bubble relation (68) holds unless a test decides it afresh.
    Model.RelationState[68] = 1;
  }
  int run(int member) {
    return guarded([&] {
      ChainPass p = pass(layerBlockTable[member].link);
      runLayerBlock(p, member);
    });
  }
  double& bubbleEnthalpy(int k) {
    return Chain.ChainTemporaries[chainSlot::mediumFirst(k) + chainSlot::mediumLiquidEnthalpy];
  }
  double& dewEnthalpy(int k) {
    return Chain.ChainTemporaries[chainSlot::mediumFirst(k) + chainSlot::mediumVapourEnthalpy];
  }
  TemporaryDirectory dir;
};

TEST_F(LayerBlocks, MemberTablesPassTheStartUpChecks) {
  EXPECT_EQ(checkLayerBlockMembers(), 0) << messages();
  EXPECT_EQ(checkVolumeSystemMembers(), 0) << messages();
  EXPECT_EQ(builtinSelfCheck(), 0) << messages();
  // Each volume system directly follows the layer block of its volume.
  for (const VolumeSystemRow& s : volumeSystemTable) {
    const int member = layerBlockOfLink(s.link - 1);
    ASSERT_GE(member, 0) << s.link;
    EXPECT_EQ(layerBlockTable[member].k, s.k);
  }
}

TEST_F(LayerBlocks, SpliceWindowClosesBothWeightsAtOneHundredthKelvin) {
  W[slot::tan_buoHeaTra_qIn_QIn_k[20]] = 50;
  W[slot::tan_buoHeaTra_QDotFlu_k[16]] = 7;
  W[slot::tan_heaPor_k_T[17]] = 330.0;
  const struct {
    double d, inflow;
  } cases[] = {{0.0100, 0.0}, {0.0, 50.0}, {0.0098, 50.0}, {0.0102, 7.0}, {-3, 50.0}, {3, 7.0}};
  for (const auto& c : cases) {
    W[slot::tan_heaPor_k_T[16]] = 330.0 + c.d;
    ASSERT_EQ(run(layer16), 0) << messages();
    EXPECT_EQ(W[slot::tan_buoHeaTra_qIn_QIn_k[16]], c.inflow) << c.d;
    EXPECT_EQ(W[slot::tan_buoHeaTra_buoHeaTra_k[16]], c.inflow - 7) << c.d;
  }
  // The heat balance of step 7, left to right.
  EXPECT_EQ(W[slot::tan_vol_k_heatPort_Q_flow[16]],
            W[slot::tan_heaWatFit_k_Q_flow[16]] - 7 - W[slot::tan_tanJac_k_opa_a_Q_flow[16]] +
                W[slot::tan_draHeaTra_draHeaTra_k[16]] - W[slot::tan_buoHeaTra_buoHeaTra_k[16]]);
}

TEST_F(LayerBlocks, PhaseDecision) {
  // The decision itself: the dew relation is asked only when the bubble relation is false;
  // the critical pressure is a plain strict comparison.
  int dewAsked = 0;
  auto yes = [] { return true; };
  auto no = [] { return false; };
  auto dewNo = [&] { ++dewAsked; return false; };
  EXPECT_EQ(layerPhase(yes, dewNo, 1e5), 1);
  EXPECT_EQ(dewAsked, 0);
  EXPECT_EQ(layerPhase(no, dewNo, 1e5), 2);
  EXPECT_EQ(layerPhase(no, dewNo, 22064000), 2);
  EXPECT_EQ(layerPhase(no, dewNo, 22064000.000000004), 1);
  EXPECT_EQ(layerPhase(no, yes, 1e5), 1);
  EXPECT_EQ(dewAsked, 3);

  // In the block, at an event: h below the bubble enthalpy makes relation 68 true and
  // leaves relation 69 (pair Z[136], Z[137]) as it was.
  EventFlag = 1;
  Model.RelationState[68] = 0;
  const double h = X[slot::tan_vol_k_dynBal_medium_h[16]];
  bubbleEnthalpy(16) = h + 1000;
  dewEnthalpy(16) = h + 2e6;
  Z[136] = Z[137] = 42;
  Model.RelationScale[68] = Model.RelationDifference[68] = 3;
  ASSERT_EQ(run(layer16), 0) << messages();
  EXPECT_EQ(Model.RelationState[68], 1);
  EXPECT_EQ(Model.RelationLock[68], 1);
  EXPECT_EQ(Model.RelationScale[67], h);
  EXPECT_EQ(Z[134], Model.RelationDifference[67] - Model.RelationStoredOffset[67]);
  EXPECT_EQ(W[slot::tan_vol_k_dynBal_medium_state_phase[16]], 1.0);
  EXPECT_EQ(Z[136], 42.0);
  EXPECT_EQ(Z[137], 42.0);
  EXPECT_EQ(Model.RelationScale[68], 3.0);
  EXPECT_EQ(Model.RelationDifference[68], 3.0);
  EXPECT_EQ(Model.RelationLock[69], 0);
  // The record is layer 16's, its density d, u = h - p/d and m = V d.
  const double* record = Chain.ChainTemporaries + chainSlot::layerRecord(16);
  const double d = W[slot::tan_vol_k_dynBal_medium_d[16]];
  EXPECT_EQ(record[if97rho], d);
  EXPECT_EQ(record[if97h], h);
  EXPECT_EQ(record[if97phase], 1.0);
  EXPECT_EQ(W[slot::tan_vol_k_dynBal_medium_u[16]],
            h - W[slot::tan_vol_k_dynBal_medium_p[16]] / d);
  EXPECT_EQ(W[slot::tan_vol_k_dynBal_m[16]], W[slot::tan_vol_k_V[16]] * d);
}

TEST_F(LayerBlocks, StratificationTotalsOfLayer15) {
  Model.RelationState[64] = 1;
  double expected = 0;
  for (int k = 1; k < 20; ++k) {
    W[slot::tan_buoHeaTra_heaSum1_heaBelStr_k[k]] = 0.5 * k;
    expected = expected + 0.5 * k;
  }
  W[slot::tan_buoHeaTra_QDotFlu_k[20]] = 3;
  W[slot::tan_tanBas_opa_a_Q_flow] = 4;
  expected = expected + 7;
  W[slot::tan_buoHeaTra_strLay_strLay_k[3]] = 1;
  W[slot::tan_buoHeaTra_strLay_strLay_k[4]] = 1;
  ASSERT_EQ(run(layer15), 0) << messages();
  EXPECT_EQ(W[slot::tan_buoHeaTra_heaSum1_heaBelStr_k[20]], 7.0);
  EXPECT_EQ(W[slot::tan_buoHeaTra_heaSum1_QBelStrTot], expected);
  EXPECT_EQ(W[slot::tan_buoHeaTra_qIn_QIn_k[20]], expected / 18);

  // The denominator text: the first 397 characters of the written sum and "...".
  std::string full = "20-(";
  for (int k = 1; k < 20; ++k)
    full += (k > 1 ? "+" : "") + std::string("tan.buoHeaTra.strLay.strLay[") +
            std::to_string(k) + "]";
  full += ")";
  const std::string cut = strataDenominatorText();
  EXPECT_EQ(cut.size(), 400u);
  EXPECT_EQ(cut, full.substr(0, 397) + "...");
  // Indicators adding up to 20 end the call with the division report and that text.
  for (int k = 1; k < 20; ++k) W[slot::tan_buoHeaTra_strLay_strLay_k[k]] = k == 1 ? 2 : 1;
  EXPECT_EQ(run(layer15), 1);
  EXPECT_NE(messages().find("\nModel error - division by zero: "
                            "(tan.buoHeaTra.heaSum1.QBelStrTot) / (" + cut + ") = ("),
            std::string::npos) << messages();
}

TEST_F(LayerBlocks, TableIdIsConvertedWithTheCheck) {
  for (double id : {double(NAN), -1e300}) {
    captureMessages();
    W[slot::combiTable1Ds_k_tableID[16]] = id;
    EXPECT_EQ(run(layer16), 1);
    EXPECT_NE(messages().find("\nModel error - conversion to Integer: (combiTable1Ds[16].tableID) = ("),
              std::string::npos) << messages();
  }
}

}  // namespace

namespace {

TEST(LayerTexts, RelationAndVolumeSystemTexts) {
  const char* hvl = "Modelica.Media.Water.IF97_Utilities.BaseIF97.Regions.hvl_p(\n"
                    "tan.boundary[16].p, \nModelica.Media.Water.IF97_Utilities.BaseIF97.Regions.";
  const RelationBlock* bubble = layerRelation(68);
  const RelationBlock* dew = layerRelation(69);
  ASSERT_NE(bubble, nullptr);
  ASSERT_NE(dew, nullptr);
  EXPECT_EQ(std::string(bubble->exprText), "tan.vol[16].dynBal.medium.h < " + std::string(hvl) +
                                               "boilingcurve_p(tan.boundary[16].p))");
  EXPECT_EQ(std::string(bubble->diffText), "(tan.vol[16].dynBal.medium.h)-(" + std::string(hvl) +
                                               "boilingcurve_p(tan.boundary[16].p)))");
  EXPECT_EQ(bubble->less, 1);
  EXPECT_EQ(std::string(dew->exprText), "tan.vol[16].dynBal.medium.h > " + std::string(hvl) +
                                            "dewcurve_p(tan.boundary[16].p))");
  EXPECT_EQ(dew->less, 0);
  EXPECT_EQ(layerRelation(76), nullptr);
  EXPECT_EQ(layerRelation(106), nullptr);
  EXPECT_EQ(layerRelation(105)->number, 105);

  const VolumeSystemBinding& v15 = volumeSystemBindings()[0];
  const std::string rho = "Modelica.Media.Water.IF97_Utilities.rho_ph_der(\n"
                          "tan.vol[15].dynBal.medium.p, \ntan.vol[15].dynBal.medium.h, \n"
                          "Modelica.Media.Water.IF97_Utilities.waterBaseProp_ph("
                          "tan.vol[15].dynBal.medium.p, tan.vol[15].dynBal.medium.h, "
                          "tan.vol[15].dynBal.medium.state.phase, 0), \n0.0, \n";
  EXPECT_STREQ(v15.name, "tan.vol[15].dynBal.medium.der(h)");
  EXPECT_EQ(std::string(v15.residualText), rho + "der(tan.vol[15].dynBal.medium.h))");
  EXPECT_EQ(std::string(v15.jacobianText), rho + "1.0)");
}

}  // namespace

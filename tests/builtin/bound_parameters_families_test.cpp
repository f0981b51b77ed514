// The bound-parameter families on their own, with W values injected where the chain cannot
// reach them from outside: the layer rule's two branches and their texts, the layer
// family's guards (zero area after the conductance, -0.0, NaN), the two forms of the volume
// step, the call texts around the folded stores, the windows that split a member between
// links, and the order of the block's stores against the rows of the variable data file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "builtin/builtin_call.h"
#include "builtin_variables.h"
#include "common/model_error.h"
#include "model/builtin/bound_parameters_elements.h"
#include "model/builtin/bound_parameters_layers.h"
#include "model/builtin/bound_parameters_links.h"
#include "model/builtin/bound_parameters_surface_data.h"
#include "model/builtin/bound_parameters_volumes.h"
#include "model/builtin/chain_statics.h"
#include "model/builtin/family_runs.h"
#include "model/builtin/variable_names.h"
#include "model/interface/model_statics.h"
#include "support/test_fixtures.h"

namespace {

// Every store the families made: its W element and the head of the call trace then.
struct Store {
  int link;
  int element;
  std::string frame;
};
std::vector<Store> stores;

void seeStore(int link, int vector, int element) {
  if (vector != storedW) return;
  stores.push_back({link, element, FunctionCallTrace != nullptr && FunctionCallTrace->name != nullptr
                                       ? FunctionCallTrace->name
                                       : ""});
}
const ChainObserver observer = {nullptr, seeStore};

int w(const std::string& name) {
  const int element = wElementNamed(name);
  EXPECT_GE(element, 0) << name;
  return element;
}

class Families : public ::testing::Test {
 protected:
  void SetUp() override {
    resetModelStatics();
    resetChainStatics();
    PendingErrorCode = 0;
    FunctionCallTrace = nullptr;
    // W with the structural constants, DP with the parameters' defaults.
    constexpr int firstAuxiliary =
        builtin::parameterRows + builtin::stateRows + builtin::derivativeRows;
    W.assign(builtin::auxiliaryRows, 0.0);
    for (int e = 0; e < builtin::auxiliaryRows; ++e) {
      const VariableEntry& v = builtin::variableEntries[firstAuxiliary + e];
      if ((v.flags & variableConstantBit) != 0) W[static_cast<std::size_t>(e)] = v.value;
    }
    DP = defaultParameters();
    call.W = W.data();
    call.DP = DP.data();
    Model.ParametersChanged = 1;
    stores.clear();
    chainObserver = &observer;
    captureMessages();
  }
  void TearDown() override {
    chainObserver = nullptr;
    currentState().host.messageCallback = nullptr;
    PendingErrorCode = 0;
    Model.ParametersChanged = 0;
  }
  // Runs one family window at a recovery point: 0, or the code of the model error.
  int run(FamilyRoutine routine, int member, int from = 1, int to = wholeMember) {
    ChainPass pass{call, 25};
    return runAtRecoveryPoint([&] { routine(pass, member, from, to); });
  }
  double& at(const std::string& name) { return W[static_cast<std::size_t>(w(name))]; }

  std::vector<double> W, DP;
  int level = 0, status[3] = {}, control[11] = {}, ierr = 0;
  double time = 0;
  ModelCall call{&level, status, &time, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr, nullptr, nullptr, nullptr, nullptr, control, nullptr, &ierr, 0};
};

std::string report(const std::string& a, const std::string& b, const char* values) {
  return "\nModel error - division by zero: (" + a + ") / (" + b + ") = " + values + "\n";
}

// The layer rule with a zero material resistance divides thickness by conductivity, then
// by the area, with the joined text; zero conductivity fails first, a zero thickness gives
// a zero resistance and the one-layer element fails at its conductance.
TEST_F(Families, LayerRuleBranchOfThicknessOverConductivity) {
  const std::string L = "tan.flueWall[5].opa.lay[1]";
  const int member = elementOfFlueWall(5);
  struct Case {
    double R, x, k, area;
    const char* numerator;     // null: no error
    const char* denominator;
    const char* values;
    double resistance;         // stored when no error
  } cases[] = {
      {0.0, 0.000753, 4.671, 0.236, nullptr, nullptr, nullptr, (0.000753 / 4.671) / (0.05 * 0.236)},
      {-0.0, 0.002, 0.04, 0.236, nullptr, nullptr, nullptr, (0.002 / 0.04) / (0.05 * 0.236)},
      {0.0, 0.000753, 0.0, 0.236, ".material.x", ".material.k", "(0.000753) / (0)", 0},
      {0.0, 0.000753, 4.671, 0.0, "x/k", ".A", "(0.000161207) / (0)", 0},
      {0.0, 0.0, 4.671, 0.236, "1", "tan.flueWall[5].opa.R", "(1) / (0)", 0},
      {0.000161207450224791, 1.0, 0.0, 0.236, nullptr, nullptr, nullptr,
       0.000161207450224791 / (0.05 * 0.236)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.R) + " " + std::to_string(c.x) + " " + std::to_string(c.k));
    captureMessages();
    at(L + ".material.R") = c.R;
    at(L + ".material.x") = c.x;
    at(L + ".material.k") = c.k;
    DP[slot::tan_datFlueWall_A] = c.area;
    const int code = run(runElementStep, member);
    if (c.numerator == nullptr) {
      EXPECT_EQ(code, 0) << capturedMessages();
      EXPECT_EQ(at(L + ".R"), c.resistance);
      continue;
    }
    EXPECT_EQ(code, 1);
    std::string numerator = c.numerator, denominator = c.denominator;
    if (numerator == "x/k") numerator = L + ".material.x/" + L + ".material.k";
    else if (numerator[0] == '.') numerator = L + numerator;
    if (denominator[0] == '.') denominator = L + denominator;
    EXPECT_NE(capturedMessages().find(report(numerator, denominator, c.values)), std::string::npos)
        << capturedMessages();
  }
}

// A jacket element: both layers' areas and resistances, the sum, the conductance and the
// U-value, each read from W as stored; a NaN area divides and stores NaN.
TEST_F(Families, JacketElementStepInOrder) {
  ASSERT_EQ(run(runElementStep, elementOfJacket(7)), 0);
  const std::string E = "tan.tanJac[7]";
  const std::vector<std::string> order = {
      ".A", ".AOpa", ".T_a_start", ".T_b_start", ".opa.A", ".opa.lay[1].A", ".opa.lay[1].R",
      ".opa.lay[2].A", ".opa.lay[2].R", ".opa.R", ".opa.UA", ".opa.U", ".opa.T_a_start",
      ".opa.T_b_start"};
  ASSERT_EQ(stores.size(), order.size());
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(stores[i].element, w(E + order[i]));
  const double A = 0.05 * 1.75;
  const double R = 0.00256904303147078 / A + 0.05 / A;
  EXPECT_EQ(at(E + ".opa.R"), R);
  EXPECT_EQ(at(E + ".opa.U"), (1 / R) / A);
  DP[slot::tan_datTanEnv_A] = NAN;
  ASSERT_EQ(run(runElementStep, elementOfJacket(7)), 0);
  EXPECT_TRUE(std::isnan(at(E + ".opa.UA")));
}

// The layer family's guards: a zero area fails at U after UA is stored, and the report
// shows the stored UA; -0.0 in R is a zero; a NaN R gives NaN conductances and no report,
// while C is computed normally; a zero material.nSta fails C with its product text.
TEST_F(Families, LayerGuards) {
  const std::string L = "tan.tanJac[7].opa.lay[2]";
  const int member = layerOfJacket(7, 2);
  at(L + ".A") = 0.0875;
  at(L + ".R") = 0.05 / 0.0875;

  at(L + ".A") = 0.0;
  EXPECT_EQ(run(runLayerStep, member), 1);
  EXPECT_EQ(at(L + ".UA"), 1 / (0.05 / 0.0875));
  EXPECT_NE(capturedMessages().find(report(L + ".UA", L + ".A", "(1.75) / (0)")), std::string::npos)
      << capturedMessages();
  ASSERT_EQ(stores.size(), 1u);

  captureMessages();
  at(L + ".A") = 0.0875;
  at(L + ".R") = -0.0;
  EXPECT_EQ(run(runLayerStep, member), 1);
  EXPECT_NE(capturedMessages().find(report("1", L + ".R", "(1) / (-0)")), std::string::npos)
      << capturedMessages();

  captureMessages();
  at(L + ".R") = NAN;
  EXPECT_EQ(run(runLayerStep, member), 0);
  EXPECT_EQ(capturedMessages(), "");
  for (const char* s : {".UA", ".U", ".UAnSta", ".UAnSta2"}) EXPECT_TRUE(std::isnan(at(L + s))) << s;
  EXPECT_EQ(at(L + ".C"), (((0.0875 * 0.002) * 150.0) * 1380.0) / 1);

  captureMessages();
  at(L + ".R") = 0.5;
  at(L + ".material.nSta") = 0.0;
  EXPECT_EQ(run(runLayerStep, member), 1);
  const std::string product =
      L + ".A*" + L + ".material.x*" + L + ".material.d*" + L + ".material.c";
  EXPECT_NE(capturedMessages().find(report(product, L + ".material.nSta", "(36.225) / (0)")),
            std::string::npos)
      << capturedMessages();
}

// UAnSta multiplies by the layer's nSta, C divides by the material's: two variables.
TEST_F(Families, LayerStateCountsAreTwoVariables) {
  const std::string L = "tan.tanBas.opa.lay[1]";
  at(L + ".A") = 0.12;
  at(L + ".R") = 0.000679940055662599 / 0.12;
  at(L + ".nSta") = 3;
  at(L + ".material.nSta") = 2;
  ASSERT_EQ(run(runLayerStep, layerOfBase), 0);
  EXPECT_EQ(at(L + ".UAnSta"), at(L + ".UA") * 3);
  EXPECT_EQ(at(L + ".UAnSta2"), 2.0 * (at(L + ".UA") * 3));
  EXPECT_EQ(at(L + ".C"), (((0.12 * 0.003176) * 7801.0) * 473.0) / 2);
}

// Both forms of the volume step store the same values; the bound form keeps the absolute
// nominal flow in its ChainTemporaries slot and, when the parameters did not change, uses
// the kept value; the initial form touches no slot. The folded stores stand under their
// call texts, and the trace is empty afterwards.
TEST_F(Families, VolumeStepForms) {
  for (double nominal : {0.001, -0.003, double(NAN)}) {
    SCOPED_TRACE(nominal);
    DP[slot::tan_m_flow_nominal] = nominal;
    resetChainStatics();
    stores.clear();
    ASSERT_EQ(run(runVolumeStep, 12), 0);
    std::vector<double> bound;
    for (const Store& s : stores) bound.push_back(W[static_cast<std::size_t>(s.element)]);
    const std::vector<Store> boundStores = stores;
    const double kept = Chain.ChainTemporaries[chainSlot::volumeFlowNominal(12)];
    if (std::isnan(nominal)) {
      EXPECT_TRUE(std::isnan(kept));
    } else {
      EXPECT_EQ(kept, std::fabs(nominal));
    }
    resetChainStatics();
    stores.clear();
    ASSERT_EQ(run(runVolumeStepInitial, 12), 0);
    ASSERT_EQ(stores.size(), 7u);
    for (std::size_t i = 0; i < stores.size(); ++i) {
      EXPECT_EQ(stores[i].element, boundStores[i].element);
      const double v = W[static_cast<std::size_t>(stores[i].element)];
      EXPECT_TRUE(std::memcmp(&v, &bound[i], sizeof v) == 0) << wName(stores[i].element);
    }
    for (double slotValue : Chain.ChainTemporaries) EXPECT_EQ(slotValue, 0.0);
    // The frames: h and d under their texts in both forms, rho_nominal only in the initial.
    EXPECT_EQ(boundStores[4].frame, volumeEnthalpyCallText(12));
    EXPECT_EQ(boundStores[5].frame, volumeDensityCallText(12));
    EXPECT_EQ(boundStores[6].frame, "");
    EXPECT_EQ(stores[6].frame, volumeDensityCallText(12));
    EXPECT_EQ(FunctionCallTrace, nullptr);
  }
  EXPECT_STREQ(volumeDensityCallText(12),
               "Modelica.Media.Water.IF97_Utilities.rho_props_pT(\ntan.vol[12].p_start, \n"
               "tan.vol[12].T_start, \nModelica.Media.Water.IF97_Utilities.waterBaseProp_pT("
               "tan.vol[12].p_start, tan.vol[12].T_start, 0))");
  // Without a parameter change the bound form reads the slot as the last change left it.
  Chain.ChainTemporaries[chainSlot::volumeFlowNominal(3)] = 0.5;
  Model.ParametersChanged = 0;
  ASSERT_EQ(run(runVolumeStep, 3), 0);
  EXPECT_EQ(at("tan.vol[3].m_flow_small"), 0.0001 * 0.5);
}

// The boundary defaults and the balances' densities stand under their texts: the two
// boundary texts whole (393 and 391 characters), the balance's with its own index.
TEST_F(Families, FoldedStoresUnderTheirCallTexts) {
  const std::string tail =
      "(\n101325, \n293.15, \nModelica.Media.Common.IF97BaseTwoPhase(\nphase = 1, \nregion = 1, "
      "\np = 101325, \nT = 293.15, \nh = 84013.0581525969, \nR = 461.526, "
      "\ncp = 4184.79409477555, \ncv = 4157.43685131455, \nrho = 998.206092467947, "
      "\ns = 296.48264655725, \npt = 0.0, \npd = 0.0, \nvt = 2.0698144861508E-007, "
      "\nvp = -4.59071579951415E-013, \nx = 0.0, \ndpT = 0.0\n))";
  EXPECT_EQ(std::string(boundaryDensityCallText()),
            "Modelica.Media.Water.IF97_Utilities.rho_props_pT" + tail);
  EXPECT_EQ(std::string(boundaryEnthalpyCallText()),
            "Modelica.Media.Water.IF97_Utilities.h_props_pT" + tail);
  EXPECT_EQ(std::strlen(boundaryDensityCallText()), 393u);
  EXPECT_EQ(std::strlen(boundaryEnthalpyCallText()), 391u);
  ASSERT_EQ(run(runBoundaryDefaults, 9), 0);
  ASSERT_EQ(run(runBalanceStartData, 17), 0);
  ASSERT_EQ(stores.size(), 4u);
  EXPECT_EQ(stores[0].frame, boundaryDensityCallText());
  EXPECT_EQ(stores[1].frame, boundaryEnthalpyCallText());
  EXPECT_EQ(stores[2].frame, "");
  EXPECT_EQ(stores[3].frame,
            "Modelica.Media.Water.IF97_Utilities.rho_props_pT(\ntan.vol[17].dynBal.p_start, \n"
            "tan.vol[17].dynBal.T_start, \nModelica.Media.Water.IF97_Utilities.waterBaseProp_pT("
            "tan.vol[17].dynBal.p_start, tan.vol[17].dynBal.T_start, 0))");
  EXPECT_EQ(FunctionCallTrace, nullptr);
}

// A member split into windows stores what the whole member stores, in the same order.
TEST_F(Families, WindowsSplitAMember) {
  ASSERT_EQ(run(runElementStep, elementOfTop), 0);
  const std::vector<Store> whole = stores;
  ASSERT_EQ(whole.size(), 14u);
  stores.clear();
  for (auto [from, to] : {std::pair{1, 1}, {2, 9}, {10, 13}, {14, wholeMember}})
    ASSERT_EQ(run(runElementStep, elementOfTop, from, to), 0);
  ASSERT_EQ(stores.size(), whole.size());
  for (std::size_t i = 0; i < whole.size(); ++i) EXPECT_EQ(stores[i].element, whole[i].element);
  // A placement row runs its first member from `from` and its last to `to`.
  stores.clear();
  ChainPass pass{call, 26};
  const FamilyRun rows[] = {{runBalanceStartData, 7, 9, 2, 1}};
  runFamilies(pass, rows, 1);
  ASSERT_EQ(stores.size(), 4u);
  EXPECT_EQ(stores[0].element, w("tan.vol[7].dynBal.rho_nominal"));
  EXPECT_EQ(stores[3].element, w("tan.vol[9].dynBal.X_start[1]"));
}

// Links 21 to 27 and the head of link 28 store exactly the rows of the data file's two
// regions of the block, in row order, and no other element.
TEST_F(Families, PlacementsStoreTheRowsInOrder) {
  std::ifstream in(std::string(TARVRUN_SOURCE_DIR) + "/model/data/variables.tsv");
  std::vector<int> rows;
  bool inside = false;
  for (std::string l; std::getline(in, l);) {
    if (l == "# end of the bound-parameter block" || l == "# end of link 27 and the head of link 28")
      inside = false;
    if (inside && l.rfind("auxiliary\t", 0) == 0) {
      const std::size_t a = l.find('\t') + 1;
      rows.push_back(w(l.substr(a, l.find('\t', a) - a)));
    }
    if (l.rfind("# bound-parameter block: rows written by", 0) == 0 ||
        l.rfind("# link 27 media and burner terms, head of link 28: rows written by", 0) == 0)
      inside = true;
  }
  ASSERT_EQ(rows.size(), 1371u + 286u);
  std::vector<int> perLink(9, 0);
  for (int link = boundParameterFirstLink; link <= boundParameterLastLink + 1; ++link) {
    ChainPass pass{call, link};
    const std::size_t before = stores.size();
    ASSERT_EQ(runAtRecoveryPoint([&] {
                if (link <= boundParameterLastLink) runBoundParameterStatements(pass);
                else runBoundParameterTail(pass);
              }), 0) << capturedMessages();
    perLink[static_cast<std::size_t>(link - 20)] = static_cast<int>(stores.size() - before);
  }
  EXPECT_EQ(perLink, (std::vector<int>{0, 81, 250, 250, 250, 250, 250, 230, 96}));
  ASSERT_EQ(stores.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i)
    ASSERT_EQ(stores[i].element, rows[i]) << i << ": " << wName(stores[i].element);
  // The flue-to-water and water-to-jacket areas are the elements' areas, bit for bit.
  for (int k = 1; k <= 20; ++k) {
    const std::string n = std::to_string(k);
    EXPECT_EQ(at("tan.heaFluWat[" + n + "].A"), at("tan.flueWall[" + n + "].A"));
    EXPECT_EQ(at("tan.heaWatJac[" + n + "].A"), at("tan.tanJac[" + n + "].A"));
  }
}

}  // namespace

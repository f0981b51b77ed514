// The section switch (link 58): the controller's restored start value, the acceptance with
// InitialCall cleared, the homotopy end check, the 20 pressure checks, the 20 boundary
// checks, the level-2 opening (T_sensor.T against python3-iapws, convection element 15),
// which blocks each request level runs over the whole chain, and modelprobe from outside.
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>

#include "builtin_call.h"
#include "builtin/probe_fixture.h"
#include "model/builtin/section_switch.h"
#include "model/builtin/volume_temperature.h"
#include "runtime/interpolation_tables.h"

namespace {

// T of IAPWS-IF97's region-1 backward equation at 347700 Pa and the volumes' start enthalpy
// 230313.82555502 J/kg: python3-iapws, iapws97._Backward1_T_Ph(0.3477, 230.31382555502).
constexpr double sensorStartTemperature = 328.10652789569735;

using Switch = BuiltinCall;

TEST_F(Switch, PressureChecksStopAtTheFirstFailingVolume) {
  W[slot::tan_vol_k_dynBal_medium_p[1]] = 0.0;
  W[slot::tan_vol_k_dynBal_medium_p[2]] = -0.0;
  W[slot::tan_vol_k_dynBal_medium_p[3]] = -1;
  W[slot::tan_vol_k_dynBal_medium_T[3]] = 328.15;
  W[slot::tan_vol_k_dynBal_medium_p[5]] = NAN;
  ChainPass p = pass(58);
  EXPECT_EQ(guarded([&] { checkVolumePressures(p); }), 1);
  EXPECT_EQ(PendingErrorCode, 1);
  const std::string expected =
      "tan.vol[3].dynBal.medium.p >= 0.0\n"
      "The following error was detected at time: 0\n";
  EXPECT_EQ(messages().rfind(expected, 0), 0u) << messages();
  EXPECT_NE(messages().find("Pressure (= -1 Pa) of medium \"WaterIF97\" is negative\n"
                            "(Temperature = 328.15 K)"),
            std::string::npos) << messages();
  EXPECT_EQ(messages().find("tan.vol[5]"), std::string::npos);

  // Not a number fails; a large negative pressure prints with six digits.
  struct Case {
    double pressure;
    const char* shown;
  } cases[] = {{NAN, "Pressure (= nan Pa)"}, {-1234567, "Pressure (= -1.23457e+06 Pa)"}};
  for (const Case& c : cases) {
    W[slot::tan_vol_k_dynBal_medium_p[3]] = 0;
    W[slot::tan_vol_k_dynBal_medium_p[5]] = 1;
    W[slot::tan_vol_k_dynBal_medium_p[7]] = c.pressure;
    captureMessages();
    EXPECT_EQ(guarded([&] { checkVolumePressures(p); }), 1);
    EXPECT_EQ(messages().rfind("tan.vol[7].dynBal.medium.p >= 0.0\n", 0), 0u) << messages();
    EXPECT_NE(messages().find(c.shown), std::string::npos) << messages();
  }
  W[slot::tan_vol_k_dynBal_medium_p[7]] = 2;
  EXPECT_EQ(guarded([&] { checkVolumePressures(p); }), 0);
}

TEST_F(Switch, HomotopyEndCheckAfterTheAcceptance) {
  struct Case {
    int active;
    double lambda;
    int pendingBefore;
    bool pressuresChecked;   // else the pass ended at the check
    int pendingAfter;
    int activeAfter;
    double lambdaAfter;
  } cases[] = {
      {1, 0.9, 0, false, homotopyInitializationEnded, 1, 0.9},
      {1, 0.9, 7, false, 7, 1, 0.9},
      {1, 1.0, 0, true, 1, 0, 1.0},
      {1, NAN, 0, true, 1, 0, 1.0},
      {0, 0.5, 0, true, 1, 0, 0.5},
  };
  W[slot::tan_vol_k_dynBal_medium_p[3]] = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lambda);
    Model.GlobalHomotopyActive = c.active;
    HomotopyLambda = c.lambda;
    Model.InitialCall = 1;
    Model.DiscreteChanged = 0;
    Model.LastSolutionTime = noSolutionTime;
    EventFlag = 1;
    time = 4.5;
    int result = statementsDone;
    const int code = guarded([&] {
      PendingErrorCode = c.pendingBefore;
      ChainPass p = pass(58);
      result = endInitialization(p);
    });
    // The pressure check of volume 3 fails when it runs.
    EXPECT_EQ(code, c.pressuresChecked ? 1 : 0);
    EXPECT_EQ(result, c.pressuresChecked ? statementsDone : passEnded);
    EXPECT_EQ(PendingErrorCode, c.pendingAfter);
    EXPECT_EQ(Model.GlobalHomotopyActive, c.activeAfter);
    EXPECT_EQ(HomotopyLambda, c.lambdaAfter);
    // The acceptance ran with InitialCall 0: no forced discrete change, start values kept.
    EXPECT_EQ(Model.InitialCall, 1);
    EXPECT_EQ(Model.DiscreteChanged, 0);
    EXPECT_EQ(Model.LastSolutionTime, 4.5);
  }
}

TEST_F(Switch, ControllerOutputRestoredFromItsSavedStartValue) {
  W[slot::onOffController_y] = 1;
  Chain.SavedInitialValues[20] = 0;
  ChainPass p = pass(58);
  EXPECT_EQ(restoreControllerOutput(p), statementsDone);
  EXPECT_EQ(W[slot::onOffController_y], 0);
}

TEST_F(Switch, BoundaryChecksReportTheFirstFaultyBoundary) {
  struct Case {
    int boundary;
    double fraction;
    std::vector<std::string> shown;
  } cases[] = {
      {2, 0.5,
       {"do not sum up to 1. Instead, sum(X_boundary) = 0.5:\n",
        "   X_boundary[1] = 0.5 \"water\"\n", "The stack of functions is:",
        "Modelica.Fluid.Utilities.checkBoundary\n"
        "Modelica.Fluid.Utilities.checkBoundary(\"WaterIF97\", {\"water\"}, false, "
        "tan.boundary[2].use_p, tan.boundary[2].X, \"FixedBoundary\")"}},
      {20, -0.1,
       {"X_boundary[i] >= 0.0\n",
        "The boundary value X_boundary(1) = -0.1\nis negative. It must be positive.\n",
        "tan.boundary[20].use_p, tan.boundary[20].X"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.boundary);
    SetUp();
    DP[slot::tan_boundary_k_X_1[c.boundary]] = c.fraction;
    ChainPass p = pass(58);
    EXPECT_EQ(guarded([&] { checkBoundaries(p); }), 1);
    for (const std::string& s : c.shown) EXPECT_NE(messages().find(s), std::string::npos) << s << messages();
  }
  // Only the first faulty boundary is reported.
  SetUp();
  DP[slot::tan_boundary_k_X_1[3]] = 0.5;
  DP[slot::tan_boundary_k_X_1[4]] = 0.5;
  ChainPass p = pass(58);
  EXPECT_EQ(guarded([&] { checkBoundaries(p); }), 1);
  EXPECT_NE(messages().find("tan.boundary[3].X"), std::string::npos);
  EXPECT_EQ(messages().find("tan.boundary[4].X"), std::string::npos);
  // A pressure switch that is not a number is never converted.
  SetUp();
  W[slot::tan_boundary_k_use_p[4]] = NAN;
  EXPECT_EQ(guarded([&] { checkBoundaries(p); }), 1);
  const std::size_t conversion =
      messages().find("\nModel error - conversion to Integer: (tan.boundary[4].use_p) = (nan)\n");
  ASSERT_NE(conversion, std::string::npos) << messages();
  EXPECT_NE(messages().find("The stack of functions is:\nModelica.Fluid.Utilities.checkBoundary("
                            "\"WaterIF97\", {\"water\"}, false, tan.boundary[4].use_p",
                            conversion),
            std::string::npos) << messages();
  // The defaults pass, and the trace is empty afterwards.
  SetUp();
  EXPECT_EQ(guarded([&] { checkBoundaries(p); }), 0);
  EXPECT_EQ(FunctionCallTrace, nullptr);
  EXPECT_EQ(messages(), "");
}

TEST_F(Switch, DerivativesOpeningGivesTheSensorTemperatureAndItsRecord) {
  ChainPass p = pass(58);
  EXPECT_EQ(openDerivativesSection(p), statementsDone);
  const double T = W[slot::T_sensor_T];
  EXPECT_NEAR(T, sensorStartTemperature, 1e-12 * sensorStartTemperature);
  const double* record = Chain.ChainTemporaries + chainSlot::sensorRecord;
  EXPECT_EQ(record[if97T], T);
  EXPECT_EQ(record[if97R], 461.526);
  EXPECT_EQ(record[if97p], 347700.0);
  EXPECT_EQ(record[if97h], 230313.82555502);
  EXPECT_EQ(record[if97phase], 1.0);
  EXPECT_EQ(record[if97region], 1.0);
  EXPECT_GT(record[if97rho], 980.0);
  EXPECT_EQ(FunctionCallTrace, nullptr);
  // Convection element 15: 0.2 W/(m2 K) between the ambient and the sensor's layer.
  const double A = W[slot::tan_heaWatFit_15_A];
  EXPECT_EQ(W[slot::tan_heaWatFit_15_dT], 294.15 - T);
  EXPECT_EQ(W[slot::tan_heaWatFit_15_q_flow], 0.2 * (294.15 - T));
  EXPECT_EQ(W[slot::tan_heaWatFit_15_Q_flow], A * (0.2 * (294.15 - T)));
  // An ambient at the water's temperature: no flow; one kelvin colder water gains 0.2·A.
  W[slot::TDryBul_k] = T;
  openDerivativesSection(p);
  EXPECT_EQ(W[slot::tan_heaWatFit_15_Q_flow], 0.0);
  W[slot::TDryBul_k] = T + 1;
  openDerivativesSection(p);
  EXPECT_NEAR(W[slot::tan_heaWatFit_15_Q_flow], 0.2 * A, 1e-12);
}

TEST_F(Switch, CallTexts) {
  EXPECT_STREQ(volumeRecordCallText(2),
               "Modelica.Media.Water.IF97_Utilities.waterBaseProp_ph(tan.boundary[2].p, "
               "tan.vol[2].dynBal.medium.h, 0, 0)");
  EXPECT_STREQ(volumeTemperatureCallText(2),
               "Modelica.Media.Water.IF97_Utilities.T_props_ph(\ntan.boundary[2].p, \n"
               "tan.vol[2].dynBal.medium.h, \nModelica.Media.Water.IF97_Utilities."
               "waterBaseProp_ph(tan.boundary[2].p, tan.vol[2].dynBal.medium.h, 0, 0))");
  EXPECT_STREQ(pressureConditionText(20), "tan.vol[20].dynBal.medium.p >= 0.0");
  EXPECT_STREQ(boundaryCheckCallText(15),
               "Modelica.Fluid.Utilities.checkBoundary(\"WaterIF97\", {\"water\"}, false, "
               "tan.boundary[15].use_p, tan.boundary[15].X, \"FixedBoundary\")");
}

// --- Which blocks each request level runs, over the whole chain ------------------------

std::vector<std::string> openings;
std::map<int, int> storesPerLink;
void seeOpening(int link, int kind, int condition) {
  if (link == 58 || link == 246)
    openings.push_back(std::to_string(link) + " " + blockKindName(kind) + " " +
                       std::to_string(condition));
}
void seeStore(int link, int, int) { ++storesPerLink[link]; }
const ChainObserver observer = {seeOpening, seeStore};

class RequestLevels : public BuiltinCall {
 protected:
  void SetUp() override {
    BuiltinCall::SetUp();
    previous = std::filesystem::current_path();
    dir.write("StorageTankDrawProfile.txt", constantDrawProfile(0.1));
    std::filesystem::current_path(dir.path());
    chainObserver = &observer;
  }
  void TearDown() override {
    std::filesystem::current_path(previous);
    BuiltinCall::TearDown();
  }
  // One pass at request r with doneLevel d, EventFlag e and InitialCall i.
  void run(int r, int d, int e, int i) {
    level = r;
    status[0] = d;
    EventFlag = e;
    Model.InitialCall = i;
    Model.ParametersChanged = i;  // a start pass computes the bound parameters first
    ierr = 0;
    PendingErrorCode = 0;
    openings.clear();
    storesPerLink.clear();
    runBuiltinChain(call);
  }
  // The conditions of link 58's four openings and link 246's two, in order.
  std::string conditions() const {
    std::string s;
    for (const std::string& o : openings) s += o.back();
    return s;
  }
  TemporaryDirectory dir;
  std::filesystem::path previous;
};

TEST_F(RequestLevels, BlocksRunAsTheLevelTableSays) {
  run(requestStart, 0, 1, 1);   // the start pass opens the tables
  ASSERT_EQ(ierr, 0) << messages();
  EXPECT_EQ(conditions(), "111111");
  struct Case {
    int request, done, event;
    const char* conditions;   // initial equations, initialization, level 1, 2 (link 58);
                              // level 3, always (link 246)
    int doneAfter;
  } cases[] = {
      {requestOutputs, 0, 0, "001001", 1},     {requestOutputs, 0, 1, "001111", 3},
      {requestDerivatives, 0, 0, "001101", 2}, {requestDerivatives, 1, 0, "000101", 2},
      {requestDerivatives, 2, 0, "000001", 2}, {requestAllVariables, 1, 0, "000111", 3},
      {requestAllVariables, 3, 0, "000001", 3}, {requestCrossings, 3, 0, "001111", 3},
      {requestEvent, 3, 1, "001111", 3},       {requestTerminal, 0, 1, "001111", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.request) + " " + std::to_string(c.done) + " " +
                 std::to_string(c.event));
    time = 10;
    Model.LastSolutionTime = noSolutionTime;
    run(c.request, c.done, c.event, 0);
    EXPECT_EQ(ierr, 0) << messages();
    EXPECT_EQ(conditions(), c.conditions);
    EXPECT_EQ(status[0], c.doneAfter);
    const bool derivatives = c.conditions[3] == '1';
    EXPECT_EQ(storesPerLink.count(61), derivatives ? 1u : 0u);
    EXPECT_EQ(storesPerLink.count(63), derivatives ? 1u : 0u);
    // The always block of link 246 accepts the pass's values and empties the trace.
    EXPECT_EQ(Model.LastSolutionTime, 10.0);
    EXPECT_EQ(FunctionCallTrace, nullptr);
  }
}

TEST_F(RequestLevels, StartEdgeCases) {
  // A start from known values: the initial equations (and the restore) do not run.
  W[slot::onOffController_y] = 1;
  control[controlStartFromKnown] = 1;
  run(requestStart, 0, 1, 1);
  ASSERT_EQ(ierr, 0) << messages();
  EXPECT_EQ(conditions(), "011111");
  EXPECT_EQ(W[slot::onOffController_y], 1);
  control[controlStartFromKnown] = 0;

  // A further start pass stores the open draw-off tables' ids again.
  const double id15 = W[slot::combiTable1Ds_k_tableID[15]];
  const int lastId = LastTableId;
  run(requestStart, 0, 1, 1);
  EXPECT_EQ(W[slot::combiTable1Ds_k_tableID[15]], id15);
  EXPECT_EQ(LastTableId, lastId);

  // The continuation below lambda 1 ends the pass at link 58 with -996: the controller's
  // output is restored, nothing after the acceptance runs.
  Model.GlobalHomotopyActive = 1;
  HomotopyLambda = 0.9;
  W[slot::T_sensor_T] = -5;
  run(requestStart, 0, 1, 1);
  EXPECT_EQ(ierr, homotopyInitializationEnded);
  EXPECT_EQ(conditions(), "11");
  EXPECT_EQ(W[slot::onOffController_y], 0);
  EXPECT_EQ(W[slot::T_sensor_T], -5);
  EXPECT_EQ(storesPerLink.rbegin()->first, 58);

  // A nonzero error word on entry leaves every link after link 1 idle.
  Model.GlobalHomotopyActive = 0;
  level = requestDerivatives;
  status[0] = 0;
  PendingErrorCode = 0;
  ierr = 3;
  openings.clear();
  runBuiltinChain(call);
  EXPECT_EQ(ierr, 3);
  EXPECT_TRUE(openings.empty());
}

// --- modelprobe from outside -------------------------------------------------------------

using SwitchProbe = ModelProbeTest;

TEST_F(SwitchProbe, StartAtTheDefaults) {
  dir.write("StorageTankDrawProfile.txt", constantDrawProfile(0.1));
  std::vector<std::string> names = {"T_sensor.T", "tan.heaPor[15].T", "tan.heaWatFit[15].A",
                                    "tan.heaWatFit[15].Q_flow", "onOffController.y",
                                    "tan.m_flow_in[15]", "tan.draHeaTra.draHeaTra[15]",
                                    "tan.draHeaTra.c_p"};
  for (int k = 1; k <= 20; ++k)
    if (k != 15) names.push_back("tan.heaPor[" + std::to_string(k) + "].T");
  for (int k = 1; k <= 19; ++k) names.push_back("tan.buoHeaTra.strLay.strLay[" + std::to_string(k) + "]");
  const ProgramResult r = probe(names);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("call 1 level 0: IERR = 0\n"), std::string::npos);
  std::map<std::string, std::string> v = values(r.out);
  const double T = std::strtod(v["T_sensor.T"].c_str(), nullptr);
  EXPECT_NEAR(T, sensorStartTemperature, 1e-12 * sensorStartTemperature);
  for (int k = 1; k <= 20; ++k)
    EXPECT_EQ(v["tan.heaPor[" + std::to_string(k) + "].T"], v["T_sensor.T"]) << k;
  for (int k = 1; k <= 19; ++k)
    EXPECT_EQ(v["tan.buoHeaTra.strLay.strLay[" + std::to_string(k) + "]"], "0") << k;
  EXPECT_EQ(v["onOffController.y"], "0");
  const double A = std::strtod(v["tan.heaWatFit[15].A"].c_str(), nullptr);
  EXPECT_EQ(std::strtod(v["tan.heaWatFit[15].Q_flow"].c_str(), nullptr), A * (0.2 * (294.15 - T)));
  // The draw-off of layer 15 at 0.1 kg/s, all layers at one temperature: the mixing heat.
  EXPECT_EQ(v["tan.m_flow_in[15]"], "0.10000000000000001");
  const double c_p = std::strtod(v["tan.draHeaTra.c_p"].c_str(), nullptr);
  const double heat = std::strtod(v["tan.draHeaTra.draHeaTra[15]"].c_str(), nullptr);
  EXPECT_NEAR(heat, (288.75 - T) * (0.1 * c_p) / 6, 1e-12 * 2744.9721);
  EXPECT_NEAR(heat, -2744.9721, 1e-4);
}

TEST_F(SwitchProbe, FaultyBoundaryFractionFailsTheStartCall) {
  dir.write("StorageTankDrawProfile.txt", constantDrawProfile(0.1));
  struct Case {
    const char* setting;
    const char* shown;
  } cases[] = {{"tan.boundary[2].X[1]=0.5", "   X_boundary[1] = 0.5 \"water\""},
               {"tan.boundary[2].X[1]=-0.1", "is negative. It must be positive."}};
  for (const Case& c : cases) {
    const ProgramResult r = probe({c.setting});
    EXPECT_EQ(r.exitCode, 1) << c.setting;
    const std::string all = r.out + r.err;
    EXPECT_NE(all.find("call 1 level 0: IERR = 1"), std::string::npos) << all;
    EXPECT_NE(all.find(c.shown), std::string::npos) << all;
    EXPECT_NE(all.find("The stack of functions is:"), std::string::npos) << all;
    EXPECT_NE(all.find("tan.boundary[2].use_p, tan.boundary[2].X"), std::string::npos) << all;
  }
}

}  // namespace

// Links 34 to 36 of the built-in chain, the end of the start call's initialization: what
// they store and in which blocks, the values they repeat bit for bit from the
// bound-parameter block, the order of the state start values, the draw-off tables (the
// ids kept while the registry holds the tables, the smoothness check, the profile's
// faults) and the controller's saved start value. Expected numbers come from python3
// (python3-iapws by the model's route, and the layers' formula in its order).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "builtin/builtin_call.h"
#include "builtin/draw_profile_fixture.h"
#include "builtin/probe_fixture.h"
#include "model/builtin/variable_names.h"
#include "model/model_interface.h"
#include "runtime/interpolation_tables.h"

namespace {

struct Store {
  int link, vector, element;
  double value;
  bool afterFirstOpening;   // made after the link's first block opening
};
struct Opening {
  int link, kind;
};
std::vector<Store> stores;
std::vector<Opening> openings;
const double* observedW = nullptr;
const double* observedX = nullptr;

void seeOpening(int link, int kind, int) { openings.push_back({link, kind}); }
void seeStore(int link, int vector, int element) {
  const bool after = !openings.empty() && openings.back().link == link;
  stores.push_back({link, vector, element, vector == storedW ? observedW[element] : observedX[element],
                    after});
}
const ChainObserver observer = {seeOpening, seeStore};

uint64_t bits(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

std::string indexed(const char* pattern, int k) {
  std::string s = pattern;
  const std::size_t at = s.find("{k}");
  return s.replace(at, 3, std::to_string(k));
}

class HandOver : public BuiltinCall {
 protected:
  void SetUp() override {
    BuiltinCall::SetUp();
    trvTableFreeFiles();   // each test reads the profile of its own directory
    profile = std::make_unique<DrawProfileDirectory>();
    observedW = W.data();
    observedX = X.data();
    chainObserver = &observer;
  }
  void TearDown() override {
    BuiltinCall::TearDown();
    profile.reset();
    trvTableFreeFiles();
    EventFlag = 0;
  }
  // One pass of the chain with the evaluation entry's flags; 0 or the error code.
  int pass(int initialCall, int parametersChanged) {
    stores.clear();
    openings.clear();
    Model.InitialCall = initialCall;
    Model.ParametersChanged = parametersChanged;
    EventFlag = initialCall != 0 || parametersChanged != 0 ? 1 : 0;
    level = initialCall != 0 ? 0 : 2;
    ierr = 0;
    const int code = guarded([&] { runBuiltinChain(call); });
    return code != 0 ? code : ierr;
  }
  int startPass() { return pass(1, 1); }
  int count(int link, int vector) const {
    int n = 0;
    for (const Store& s : stores) n += s.link == link && s.vector == vector ? 1 : 0;
    return n;
  }
  double& dp(const std::string& name) { return DP[static_cast<std::size_t>(dpElementNamed(name))]; }
  double& w(const std::string& name) { return W[static_cast<std::size_t>(wElementNamed(name))]; }
  double tableId(int k) { return w(indexed("combiTable1Ds[{k}].tableID", k)); }
  std::unique_ptr<DrawProfileDirectory> profile;
};

// Links 34 to 36 on a start call: their shares of stores, and every store of a variable
// that the bound-parameter block wrote in the same pass repeats its bits; each source's
// saved enthalpy is its outflow enthalpy.
TEST_F(HandOver, StartCallRepeatsTheBoundParameterValues) {
  ASSERT_EQ(startPass(), 0) << messages();
  // Link 34: 220 repetition stores and the 30 of its tail. Link 35: 6 in its first row,
  // 2 for each of the other 19 inflow states, 8 in row 28, 3 burner terms, a weight and
  // an enthalpy in row 38, then the heat capacity, 20 media of 8 and 7 volumes of 2.
  // Link 36: 13 volumes of 2, the 20 table ids, the 83 states.
  EXPECT_EQ(count(34, storedW), 250);
  EXPECT_EQ(count(35, storedW), 6 + 2 * 18 + 8 + 5 + 1 + 8 * 20 + 2 * 7);
  EXPECT_EQ(count(35, storedX), 0);
  EXPECT_EQ(count(36, storedW), 2 * 13 + 20);
  EXPECT_EQ(count(36, storedX), 83);

  // The bound-parameter block: links 21 to 27 and link 28 before its first opening.
  std::map<int, double> bound;
  int repeated = 0, link34 = 0;
  for (const Store& s : stores) {
    if (s.vector != storedW) continue;
    if ((s.link >= 21 && s.link <= 27) || (s.link == 28 && !s.afterFirstOpening))
      bound[s.element] = s.value;
    if (s.link == 34 && ++link34 <= 220) continue;   // the repetition, tested with link 28
    if (s.link < 34 || s.link > 36) continue;
    const auto b = bound.find(s.element);
    if (b == bound.end()) continue;
    ++repeated;
    EXPECT_EQ(bits(s.value), bits(b->second)) << wName(s.element) << " link " << s.link;
  }
  // All but link 36's table ids.
  EXPECT_EQ(repeated, 30 + (6 + 2 * 18 + 8 + 5 + 1 + 8 * 20 + 2 * 7) + 2 * 13);
  for (int k = 1; k <= 20; ++k)
    EXPECT_EQ(bits(Chain.SavedInitialValues[k - 1]),
              bits(w(indexed("tan.boundary[{k}].ports[1].h_outflow", k))))
        << k;
  EXPECT_EQ(bits(w("tan.c_p")), bits(w("tan.draHeaTra.c_p")));
}

// The 40 openings of link 35 and the two of link 36, as the sequence gives them.
TEST_F(HandOver, BlocksOfLinks35And36) {
  ASSERT_EQ(startPass(), 0) << messages();
  std::vector<int> want35 = {blockInitialization};
  auto source = [&] {
    want35.push_back(blockInitialEquations);
    want35.push_back(blockInitialization);
  };
  for (int k = 13; k >= 1; --k) source();
  for (int k = 19; k >= 16; --k) source();
  source();   // source 20
  source();   // source 15
  want35.push_back(blockInitialEquations);
  std::vector<int> got35, got36;
  for (const Opening& o : openings) {
    if (o.link == 35) got35.push_back(o.kind);
    if (o.link == 36) got36.push_back(o.kind);
  }
  EXPECT_EQ(want35.size(), 40u);
  EXPECT_EQ(got35, want35);
  EXPECT_EQ(got36, (std::vector<int>{blockInitialization, blockInitialEquations}));
}

// Link 36 sets all 83 states in its order, from the final layer data, over whatever they
// held.
TEST_F(HandOver, StatesInLink36Order) {
  for (double& x : X) x = 12345;
  ASSERT_EQ(startPass(), 0) << messages();
  auto flue = [](int k) { return indexed("tan.flueWall[{k}].opa.lay[1].T[1]", k); };
  auto jacket = [](int k, int j) {
    return indexed("tan.tanJac[{k}].opa.lay[", k) + std::to_string(j) + "].T[1]";
  };
  auto vol = [](int k) { return indexed("tan.vol[{k}].dynBal.medium.h", k); };
  std::vector<std::string> want = {vol(15), jacket(15, 2), jacket(15, 1), vol(20)};
  for (int k = 16; k <= 19; ++k) want.push_back(vol(k));
  for (int k = 19; k >= 16; --k) want.insert(want.end(), {jacket(k, 2), jacket(k, 1), flue(k)});
  for (int k = 1; k <= 14; ++k) want.push_back(vol(k));
  for (int k = 14; k >= 2; --k) want.insert(want.end(), {jacket(k, 2), jacket(k, 1), flue(k)});
  want.insert(want.end(), {jacket(1, 2), jacket(1, 1), "tan.tanTop.opa.lay[2].T[1]",
                           "tan.tanTop.opa.lay[1].T[1]", flue(1), jacket(20, 2), jacket(20, 1),
                           flue(20), "tan.tanBas.opa.lay[1].T[1]", flue(15)});
  ASSERT_EQ(want.size(), 83u);
  std::map<int, std::string> nameOf;
  for (const std::string& n : want) nameOf[xElementNamed(n)] = n;
  std::vector<std::string> got;
  for (const Store& s : stores) {
    if (s.link != 36 || s.vector != storedX) continue;
    got.push_back(nameOf[s.element]);
    EXPECT_EQ(s.value, got.back().find("tan.vol[") == 0 ? 230313.82555502 : 333.15) << got.back();
  }
  EXPECT_EQ(got, want);
  for (std::size_t i = 0; i < X.size(); ++i) EXPECT_NE(X[i], 12345) << i;
}

// Starting from known values: no initial equation runs, the states keep their values; the
// initialization blocks still save the enthalpies of the bound-parameter block, open the
// tables and save the controller's start value.
TEST_F(HandOver, KnownStartOpensTablesAndSavesOnly) {
  control[controlStartFromKnown] = 1;
  dp("onOffController.pre_y_start") = 1;
  std::set<int> volumes;
  for (int k = 1; k <= 20; ++k) volumes.insert(xElementNamed(indexed("tan.vol[{k}].dynBal.medium.h", k)));
  for (std::size_t i = 0; i < X.size(); ++i) X[i] = volumes.count(static_cast<int>(i)) ? 1e5 : 300;
  ASSERT_EQ(startPass(), 0) << messages();
  EXPECT_EQ(count(34, storedW) + count(35, storedW) + count(36, storedX), 0);
  EXPECT_EQ(count(36, storedW), 20);
  for (int k = 1; k <= 20; ++k) {
    EXPECT_EQ(tableId(k), k - 1);
    EXPECT_EQ(Chain.SavedInitialValues[k - 1], w(indexed("tan.boundary[{k}].ports[1].h_outflow", k)));
  }
  EXPECT_EQ(Chain.SavedInitialValues[20], 1.0);
  for (std::size_t i = 0; i < X.size(); ++i) EXPECT_EQ(X[i], volumes.count(static_cast<int>(i)) ? 1e5 : 300);
}

// Later calls: nothing stored in links 34 to 36, and the chain goes on past them.
TEST_F(HandOver, LaterCallsStoreNothing) {
  ASSERT_EQ(startPass(), 0) << messages();
  for (int changed : {0, 1}) {
    ASSERT_EQ(pass(0, changed), 0) << messages();
    for (const Store& s : stores) EXPECT_FALSE(s.link >= 34 && s.link <= 36) << s.link;
    bool link58 = false;
    for (const Opening& o : openings) link58 = link58 || o.link == 58;
    EXPECT_TRUE(link58);
  }
}

// Homotopy reruns of one start call keep the 20 tables: no number of passes exhausts the
// registry (start calls: HandOverProbe.StartCallsKeepTheTables). A table reset opens them afresh; a table whose
// smoothness changes gets a new table, the others keep theirs.
TEST_F(HandOver, TableIdsAreKeptWhileTheRegistryHoldsThem) {
  auto expectIds = [&](const char* when) {
    for (int k = 1; k <= 20; ++k) ASSERT_EQ(tableId(k), k - 1) << when << " table " << k;
    ASSERT_EQ(LastTableId, 19) << when;
  };
  for (int rerun = 0; rerun < 60; ++rerun) {
    ASSERT_EQ(startPass(), 0) << messages();
    expectIds("homotopy pass");
  }
  EXPECT_EQ(messages().find("loading (tables for interpolation)"),
            messages().rfind("loading (tables for interpolation)"));
  trvTableReset();
  W[static_cast<std::size_t>(wElementNamed("combiTable1Ds[1].tableID"))] = -7;
  ASSERT_EQ(startPass(), 0) << messages();
  expectIds("after a table reset");

  dp("combiTable1Ds[3].smoothness") = 2;
  ASSERT_EQ(startPass(), 0) << messages();
  EXPECT_EQ(tableId(3), 20);
  EXPECT_EQ(InterpolationTables[20].nipoType, 1);
  dp("combiTable1Ds[3].smoothness") = 1.9;
  ASSERT_EQ(startPass(), 0) << messages();
  EXPECT_EQ(tableId(3), 21);
  EXPECT_EQ(InterpolationTables[21].nipoType, 0);
  for (int k : {1, 2, 4, 20}) EXPECT_EQ(tableId(k), k - 1);
  EXPECT_EQ(LastTableId, 21);
}

// The smoothness of table 3: values with an int reach the table module (which takes 1 and
// 2 and refuses the others with its own message); values without one end in the new
// message under the call text. The tables before keep their new ids, table 3 its old.
TEST_F(HandOver, SmoothnessIsCheckedBeforeTheTableIsOpened) {
  const std::string callText =
      "Modelica.Blocks.Tables.CombiTable1Ds.tableInit(\"Flow\", \"StorageTankDrawProfile.txt\", "
      "combiTable1Ds[3].table, combiTable1Ds[3].smoothness)";
  struct Case {
    double smoothness;
    int kind;                // the table's interpolation kind, or -1: the call fails
    const char* message;     // the first line of the report
    bool inTableModule;      // the tableInit frame above the call text
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {1.9, 0, nullptr, false},
      {2, 1, nullptr, false},
      {3, -1, "Argument 2 (nipoType=2) of function \"trvTableInit\"", true},
      {0, -1, "Argument 2 (nipoType=-1) of function \"trvTableInit\"", true},
      {-2147483648.0, -1, "Argument 2 (nipoType=-2147483648)", true},
      {nan, -1, "Smoothness combiTable1Ds[3].smoothness = nan is not an integer value.", false},
      {1e300, -1, "Smoothness combiTable1Ds[3].smoothness = 1e+300 is not an integer value.", false},
      {-inf, -1, "Smoothness combiTable1Ds[3].smoothness = -inf is not an integer value.", false},
      {2147483648.0, -1,
       "Smoothness combiTable1Ds[3].smoothness = 2.14748e+09 is not an integer value.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smoothness);
    trvTableReset();
    W[static_cast<std::size_t>(wElementNamed("combiTable1Ds[3].tableID"))] = -5;
    dp("combiTable1Ds[3].smoothness") = c.smoothness;
    captureMessages();
    const int code = startPass();
    if (c.kind >= 0) {
      ASSERT_EQ(code, 0) << messages();
      EXPECT_EQ(InterpolationTables[static_cast<int>(tableId(3))].nipoType, c.kind);
      continue;
    }
    EXPECT_EQ(code, 1);
    const std::string head = std::string("The following error was detected at time: 0\n") + c.message;
    EXPECT_NE(messages().find(head), std::string::npos) << messages();
    const std::string stack = std::string("The stack of functions is:\n") +
                              (c.inTableModule ? "Modelica.Blocks.Tables.CombiTable1Ds.tableInit\n" : "") +
                              callText + "\n";
    EXPECT_NE(messages().find(stack), std::string::npos) << messages();
    EXPECT_EQ(tableId(1), 0);
    EXPECT_EQ(tableId(2), 1);
    EXPECT_EQ(tableId(3), -5);
    EXPECT_EQ(LastTableId, 1);
    EXPECT_EQ(FunctionCallTrace, nullptr);
  }
}

// From outside, through modelprobe.
class HandOverProbe : public ModelProbeTest {
 protected:
  std::map<std::string, double> python(const std::string& script) {
    const ProgramResult r = runPython(dir, script);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    std::map<std::string, double> v;
    std::istringstream in(r.out);
    for (std::string name, value; in >> name >> value;) v[name] = std::strtod(value.c_str(), nullptr);
    return v;
  }
};

std::vector<std::string> allStates() {
  std::vector<std::string> n;
  for (int k = 1; k <= 20; ++k) n.push_back(indexed("tan.flueWall[{k}].opa.lay[1].T[1]", k));
  for (int k = 1; k <= 20; ++k)
    for (int j = 1; j <= 2; ++j)
      n.push_back(indexed("tan.tanJac[{k}].opa.lay[", k) + std::to_string(j) + "].T[1]");
  for (int k = 1; k <= 20; ++k) n.push_back(indexed("tan.vol[{k}].dynBal.medium.h", k));
  for (const char* s : {"tan.tanTop.opa.lay[1].T[1]", "tan.tanTop.opa.lay[2].T[1]",
                        "tan.tanBas.opa.lay[1].T[1]"})
    n.push_back(s);
  return n;
}

TEST_F(HandOverProbe, DefaultsTablesSavedValuesAndStates) {
  std::vector<std::string> args = {"--fill", "12345", "SavedInitialValues[20]", "tan.c_p",
                                   "tan.draHeaTra.c_p", "tan.draHeaTra.mixZon[13]",
                                   "tan.draHeaTra.mixZon[16]", "tan.vol[14].dynBal.medium.sat.Tsat"};
  for (int k = 1; k <= 20; ++k) {
    args.push_back(indexed("combiTable1Ds[{k}].tableID", k));
    args.push_back("SavedInitialValues[" + std::to_string(k - 1) + "]");
    args.push_back(indexed("tan.boundary[{k}].ports[1].h_outflow", k));
  }
  for (const std::string& s : allStates()) args.push_back(s);
  const ProgramResult r = probe(args);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  std::map<std::string, std::string> v = values(r.out);
  const std::string loading = "... \"StorageTankDrawProfile.txt\" loading (tables for interpolation)";
  const std::string all = r.out + r.err;
  ASSERT_NE(all.find(loading), std::string::npos) << all;
  EXPECT_EQ(all.find(loading), all.rfind(loading));
  EXPECT_EQ(v["SavedInitialValues[20]"], "0");
  const std::map<std::string, double> want = python(
      "from iapws.iapws97 import _Region1, _TSat_P, _Backward1_T_Ph\n"
      "P = 0.3477\n"
      "print('h', repr(_Region1(293.15, P)['h'] * 1000))\n"
      "print('Tsat', repr(_TSat_P(P)))\n"
      "h0 = _Region1(293.15, 0.101325)['h']\n"
      "print('cp', repr(_Region1(_Backward1_T_Ph(0.101325, h0), 0.101325)['cp'] * 1000))\n");
  for (int k = 1; k <= 20; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(v[indexed("combiTable1Ds[{k}].tableID", k)], std::to_string(k - 1));
    const std::string h = v[indexed("tan.boundary[{k}].ports[1].h_outflow", k)];
    EXPECT_EQ(v["SavedInitialValues[" + std::to_string(k - 1) + "]"], h);
    EXPECT_NEAR(std::stod(h), want.at("h"), 1e-12 * want.at("h"));
  }
  EXPECT_EQ(v["tan.c_p"], v["tan.draHeaTra.c_p"]);
  EXPECT_NEAR(std::stod(v["tan.c_p"]), want.at("cp"), 1e-9 * want.at("cp"));
  EXPECT_EQ(v["tan.draHeaTra.mixZon[13]"], "0");
  EXPECT_EQ(v["tan.draHeaTra.mixZon[16]"], "1");
  EXPECT_NEAR(std::stod(v["tan.vol[14].dynBal.medium.sat.Tsat"]), want.at("Tsat"), 1e-12 * 412);
  for (const std::string& s : allStates())
    EXPECT_EQ(v[s], s.find("tan.vol[") == 0 ? "230313.82555502001" : "333.14999999999998") << s;

  const ProgramResult on = probe({"onOffController.pre_y_start=1", "SavedInitialValues[20]"});
  ASSERT_EQ(on.exitCode, 0) << on.out;
  EXPECT_EQ(values(on.out)["SavedInitialValues[20]"], "1");
}

// A colder room side: each jacket layer's state is its layer's formula on the final layer
// data (recomputed in python in the formula's order), the mean of its start temperatures.
TEST_F(HandOverProbe, JacketStatesFromTheFinalLayerData) {
  std::vector<std::string> args = {"tan.datTanEnv.T_b_start=293.15"};
  for (int k = 1; k <= 20; ++k)
    for (int j = 1; j <= 2; ++j) {
      const std::string L = indexed("tan.tanJac[{k}].opa.lay[", k) + std::to_string(j) + "]";
      for (const char* f : {".T[1]", ".T_a_start", ".T_b_start", ".UA", ".UAnSta2"})
        args.push_back(L + f);
    }
  for (const std::string& s : allStates()) args.push_back(s);
  const ProgramResult r = probe(args);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  std::map<std::string, std::string> v = values(r.out);
  std::string script = "v = {}\n";
  for (int k = 1; k <= 20; ++k)
    for (int j = 1; j <= 2; ++j) {
      const std::string L = indexed("tan.tanJac[{k}].opa.lay[", k) + std::to_string(j) + "]";
      script += "a, b, ua, ua2 = " + v[L + ".T_a_start"] + ", " + v[L + ".T_b_start"] + ", " +
                v[L + ".UA"] + ", " + v[L + ".UAnSta2"] + "\n";
      script += "print('" + L + "', repr(a + ((b - a) * ua) / ua2))\n";
    }
  const std::map<std::string, double> want = python(script);
  for (int k = 1; k <= 20; ++k) {
    EXPECT_EQ(v[indexed("tan.tanJac[{k}].opa.lay[1].T[1]", k)], "332.17260232131946") << k;
    EXPECT_EQ(v[indexed("tan.tanJac[{k}].opa.lay[2].T[1]", k)], "312.17260232131946") << k;
    for (int j = 1; j <= 2; ++j) {
      const std::string L = indexed("tan.tanJac[{k}].opa.lay[", k) + std::to_string(j) + "]";
      EXPECT_EQ(std::stod(v[L + ".T[1]"]), want.at(L)) << L;
    }
  }
  for (const std::string& s : allStates()) {
    if (s.find("tan.tanJac[") == 0) continue;
    EXPECT_EQ(v[s], s.find("tan.vol[") == 0 ? "230313.82555502001" : "333.14999999999998") << s;
  }
}

TEST_F(HandOverProbe, LaterCallStoresNothingAndReachesTheSystems) {
  const ProgramResult r = probe({"--stores", "--observe", "--call", "2"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::size_t second = r.out.find("call 1 level 0: IERR = 0");
  ASSERT_NE(second, std::string::npos) << r.out;
  const std::string later = r.out.substr(second);
  for (const char* link : {" link 34:", " link 35:", " link 36:"})
    EXPECT_EQ(later.find(link), std::string::npos) << link;
  EXPECT_NE(later.find("link 58: "), std::string::npos);
  // The start call's link 34 holds its 250 stores.
  EXPECT_NE(r.out.find("pass 1 link 34: W 250 "), std::string::npos) << r.out;
}

// 61 start calls (the registry would be full after 40 if each opened 20 tables): the same
// ids every time, the profile read once.
TEST_F(HandOverProbe, StartCallsKeepTheTables) {
  std::vector<std::string> args;
  for (int call = 0; call < 60; ++call) args.insert(args.end(), {"--call", "0"});
  for (int k = 1; k <= 20; ++k) args.push_back(indexed("combiTable1Ds[{k}].tableID", k));
  const ProgramResult r = probe(args);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("call 61 level 0: IERR = 0"), std::string::npos) << r.out;
  std::map<std::string, std::string> v = values(r.out);
  for (int k = 1; k <= 20; ++k)
    EXPECT_EQ(v[indexed("combiTable1Ds[{k}].tableID", k)], std::to_string(k - 1)) << k;
  const std::string all = r.out + r.err;
  EXPECT_EQ(all.find("loading (tables"), all.rfind("loading (tables"));
}

TEST_F(HandOverProbe, KnownStartKeepsStatesAndOpensTables) {
  const ProgramResult r = probe({"--known-start", "onOffController.pre_y_start=1",
                                 "tan.flueWall[15].opa.lay[1].T[1]=300", "tan.vol[15].dynBal.medium.h=1e5",
                                 "tan.flueWall[15].opa.lay[1].T[1]", "tan.vol[15].dynBal.medium.h",
                                 "combiTable1Ds[1].tableID", "combiTable1Ds[20].tableID",
                                 "SavedInitialValues[20]", "SavedInitialValues[4]",
                                 "tan.boundary[5].ports[1].h_outflow"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  std::map<std::string, std::string> v = values(r.out);
  EXPECT_EQ(v["tan.flueWall[15].opa.lay[1].T[1]"], "300");
  EXPECT_EQ(v["tan.vol[15].dynBal.medium.h"], "100000");
  EXPECT_EQ(v["combiTable1Ds[1].tableID"], "0");
  EXPECT_EQ(v["combiTable1Ds[20].tableID"], "19");
  EXPECT_EQ(v["SavedInitialValues[20]"], "1");
  EXPECT_EQ(v["SavedInitialValues[4]"], v["tan.boundary[5].ports[1].h_outflow"]);
}

// Faults of the profile: each ends the start call with the table module's message under
// the call text of table 1, IERR 1, no crash.
TEST_F(HandOverProbe, ProfileFaultsEndTheStartCall) {
  struct Case {
    const char* name;
    const char* file;   // null: no file
    const char* message;
  };
  const Case cases[] = {
      {"no file", nullptr, "StorageTankDrawProfile.txt"},
      {"no Flow", "#1\ndouble Draw(2,2)\n0 0\n1 0\n", "Matrix \"Flow\" not found on file"},
      {"Flow as float", "#1\nfloat Flow(2,2)\n0 0\n1 0\n",
       "Table matrix \"Flow\" has not the required datatype"},
      {"times not increasing", "#1\ndouble Flow(3,2)\n0 0\n5 0\n5 1\n",
       "NOT STRICT monotonically increasing"},
      {"one column", "#1\ndouble Flow(2,1)\n0\n1\n", "does not have appropriate\ndimensions"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory d;
    if (c.file != nullptr) d.write("StorageTankDrawProfile.txt", c.file);
    const ProgramResult r = runProgram(programPath("modelprobe"), {"combiTable1Ds[1].tableID"}, d);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    const std::string all = r.out + r.err;
    EXPECT_NE(all.find("call 1 level 0: IERR = 1"), std::string::npos) << all;
    const std::size_t at = all.find("The following error was detected at time: 0\n");
    ASSERT_NE(at, std::string::npos) << all;
    const std::size_t message = all.find(c.message, at);
    EXPECT_NE(message, std::string::npos) << all;
    EXPECT_NE(all.find("The stack of functions is:\nModelica.Blocks.Tables.CombiTable1Ds.tableInit\n"
                       "Modelica.Blocks.Tables.CombiTable1Ds.tableInit(\"Flow\", "
                       "\"StorageTankDrawProfile.txt\", combiTable1Ds[1].table, "
                       "combiTable1Ds[1].smoothness)\n",
                       at),
              std::string::npos)
        << all;
  }
}

}  // namespace

namespace {

// The initial value calculation of the whole program: its result holds the 83 start
// values and the last table's id.
TEST_F(HandOverProbe, InitialValueCalculationKeepsStartValuesAndTables) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-i"}, std::vector<std::string>{"-t", "-b"}}) {
    const ProgramResult r = runProgram(programPath("tarvrun"), args, dir);
    ASSERT_EQ(r.exitCode, 0) << args[0] << r.out << r.err;
  }
  const ProgramResult r = runPython(dir, R"PY(
import scipy.io
m = scipy.io.loadmat('trres.mat')
value = {n.rstrip(): row[1] for n, row in zip(m['initialName'], m['initialValue'])}
states = [n for n in value if n.endswith('.T[1]') or n.endswith('.dynBal.medium.h')]
layers = all(value[n] == 333.15 for n in states if n.endswith('.T[1]'))
volumes = all(value[n] == 230313.82555502 for n in states if n.endswith('.medium.h'))
print(len(states), layers, volumes, value['combiTable1Ds[20].tableID'])
)PY");
  EXPECT_EQ(r.out, "83 True True 19.0\n") << r.err;
}

}  // namespace

// The initial equations of links 28 to 34 in the built-in chain: what each link stores on
// the start call and on later calls, the repetition of the bound-parameter block bit for
// bit and in its order, link 28's acceptance call per pass, and from outside through
// modelprobe the start states, the start profiles and the start from known values.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/model_error.h"
#include "model/builtin/chain_statics.h"
#include "model/builtin/equation_chain.h"
#include "model/builtin/initial_equations.h"
#include "model/builtin/initial_equations_members.h"
#include "model/interface/model_descriptor.h"
#include "model/interface/model_statics.h"
#include "model/model_interface.h"
#include "builtin/draw_profile_fixture.h"
#include "builtin/probe_fixture.h"
#include "support/test_fixtures.h"

namespace {

// One store seen by the observer: its link, W or X, the element and the value stored.
struct Store {
  int link, vector, element;
  double value;
  bool afterFirstOpening;   // made after the link's first block opening
};
std::vector<Store> stores;
const double* observedW = nullptr;
const double* observedX = nullptr;
int lastOpeningLink = 0;

void seeOpening(int link, int, int) { lastOpeningLink = link; }
void seeStore(int link, int vector, int element) {
  const double v = vector == storedW ? observedW[element] : observedX[element];
  stores.push_back({link, vector, element, v, lastOpeningLink == link});
}
const ChainObserver observer = {seeOpening, seeStore};

uint64_t bits(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// The built-in model's vectors with their start values, and passes of the chain.
class InitialEquations : public ::testing::Test {
 protected:
  void SetUp() override {
    const VariableTable& table = thisModel().variables;
    const VariableCounts n = countVariables(table);
    X.assign(n.ofType[variableState], 0.0);
    XD = F = X;
    DP.assign(n.ofType[variableParameter], 0.0);
    W.assign(n.ofType[variableAuxiliary], 0.0);
    int element = 0;
    for (int i = 0; i < table.count; ++i) {
      const VariableEntry& v = table.entries[i];
      if (variableType(v) == variableParameter) DP[v.index] = v.value;
      if (variableType(v) == variableState) X[v.index] = v.value;
      if (variableType(v) == variableAuxiliary) W[element++] = v.value;
    }
    call = ModelCall{&level, status, &time, X.data(), XD.data(), nullptr, DP.data(), nullptr,
                     nullptr, F.data(), nullptr, W.data(), Z.data(), DUSER.data(), control,
                     nullptr, &ierr, 0};
    resetModelStatics();
    resetChainStatics();
    observedW = W.data();
    observedX = X.data();
    chainObserver = &observer;
    profileDirectory = std::make_unique<DrawProfileDirectory>();
  }
  void TearDown() override {
    profileDirectory.reset();
    chainObserver = nullptr;
    acceptedValuesAtLink28 = storeAcceptedValues;
    PendingErrorCode = 0;
    EventFlag = 0;
  }
  // One pass with the evaluation entry's flags; the stores it made are in `stores`.
  int pass(int initialCall, int parametersChanged, int eventFlag) {
    stores.clear();
    lastOpeningLink = 0;
    Model.InitialCall = initialCall;
    Model.ParametersChanged = parametersChanged;
    EventFlag = eventFlag;
    PendingErrorCode = 0;
    ierr = 0;
    evaluate();
    return ierr;
  }
  int startPass() { return pass(1, 1, 1); }
  std::unique_ptr<DrawProfileDirectory> profileDirectory;
  // The chain with the evaluation entry's recovery point around it.
  void evaluate() {
    const int code = runAtRecoveryPoint([&] { runBuiltinChain(call); });
    if (code != 0) ierr = code;
  }
  std::map<int, int> wStoresPerLink() const {
    std::map<int, int> count;
    for (const Store& s : stores)
      if (s.vector == storedW) ++count[s.link];
    return count;
  }
  static int dpIndex(const char* name) {
    const VariableTable& table = thisModel().variables;
    for (int i = 0; i < table.count; ++i)
      if (variableType(table.entries[i]) == variableParameter &&
          std::strcmp(table.entries[i].name, name) == 0)
        return table.entries[i].index;
    ADD_FAILURE() << "no parameter " << name;
    return 0;
  }
  std::vector<double> X, XD, F, DP, W, Z = std::vector<double>(212), DUSER = std::vector<double>(4);
  int level = 0, status[3] = {}, control[11] = {}, ierr = 0;
  double time = 0;
  ModelCall call{};
};

TEST_F(InitialEquations, TablesResolve) { EXPECT_EQ(checkInitialEquationTables(), 0); }

TEST_F(InitialEquations, LinksHoldTheirShareOfAssignments) {
  ASSERT_EQ(startPass(), 0);
  const std::map<int, int> count = wStoresPerLink();
  for (int link = 29; link <= 33; ++link) EXPECT_EQ(count.at(link), 250) << link;
  EXPECT_EQ(count.at(34), 220 + 30);   // the repetition, then the draw-off values
  // Link 28 after block A: 60 volume start values and 153 assignments of the repetition;
  // the 83 state start values go to X.
  int link28 = 0, link28X = 0;
  for (const Store& s : stores)
    if (s.link == 28 && s.afterFirstOpening) (s.vector == storedW ? link28 : link28X) += 1;
  EXPECT_EQ(link28, 60 + 153);
  EXPECT_EQ(link28X, 83);
}

// Every repeated store writes what the bound-parameter block wrote in the same pass, bit
// for bit, and the repeated stores come in the bound-parameter block's order.
TEST_F(InitialEquations, RepetitionRepeatsTheBoundParameterBlock) {
  ASSERT_EQ(startPass(), 0);
  std::vector<Store> bound, repeated;
  std::set<int> boundElements, profileElements;
  for (const ProfileConstruction& e : initialMembers().constructions)
    for (int j = 0; j < e.layers; ++j)
      for (int element : {e.profileA[j], e.layerA[j], e.profileB[j], e.layerB[j]})
        profileElements.insert(element);
  std::set<int> volumeStartElements;
  for (const VolumeStartMember& v : initialMembers().volumes)
    for (int element : {v.density, v.energy, v.mass}) volumeStartElements.insert(element);
  for (const Store& s : stores) {
    if (s.vector != storedW) continue;
    if (s.link >= 21 && s.link <= 27 && (s.link > 21 || s.afterFirstOpening)) {
      bound.push_back(s);
      boundElements.insert(s.element);
    } else if (s.link >= 28 && s.link <= 34 && (s.link > 28 || s.afterFirstOpening) &&
               profileElements.count(s.element) == 0 &&
               volumeStartElements.count(s.element) == 0) {
      repeated.push_back(s);
    }
  }
  // Block H 153, links 29 to 34 250 each (link 34 ends with the 30 draw-off values of link
  // 27, the heat capacity evaluated afresh), less the 4 profile values of each of the 63
  // layers.
  ASSERT_EQ(repeated.size(), 153u + 6 * 250 - 4 * 63);
  ASSERT_LE(repeated.size(), bound.size());
  for (std::size_t i = 0; i < repeated.size(); ++i) {
    ASSERT_EQ(repeated[i].element, bound[i].element) << i;
    EXPECT_EQ(bits(repeated[i].value), bits(bound[i].value)) << repeated[i].element;
  }
}

TEST_F(InitialEquations, LaterCallsStoreNothingInLinks28To34) {
  ASSERT_EQ(startPass(), 0);
  // A derivative call, and the first pass after a parameter change: the bound-parameter
  // block runs, the initial equations do not.
  for (int changed : {0, 1}) {
    ASSERT_EQ(pass(0, changed, changed), 0);
    for (const Store& s : stores) {
      EXPECT_FALSE(s.link >= 29 && s.link <= 34) << s.link;
      EXPECT_FALSE(s.link == 28 && s.afterFirstOpening) << s.element;
    }
  }
}

// Link 28 computes the layer states from the profile values that the start call has not
// computed yet (here all 12345); link 36 sets them again from the final layer data.
TEST_F(InitialEquations, Link28ReadsTheProfilesBeforeTheyAreComputed) {
  for (const ProfileConstruction& e : initialMembers().constructions)
    for (int j = 0; j < e.layers; ++j)
      for (int element : {e.layerA[j], e.layerB[j]}) W[static_cast<std::size_t>(element)] = 12345;
  ASSERT_EQ(startPass(), 0);
  int layers = 0;
  for (const Store& s : stores) {
    if (s.link != 28 || s.vector != storedX || initialMembers().states[static_cast<std::size_t>(s.element)].volume)
      continue;
    ++layers;
    EXPECT_EQ(s.value, 12345) << s.element;
  }
  EXPECT_EQ(layers, 63);
}

// A counting stand-in for storeAcceptedValues.
struct AcceptCall {
  int d, e, f, g;
};
std::vector<AcceptCall> acceptCalls;
void countAccept(double*, double*, double*, double*, double*, int*, int*, double*, double*,
                 double*, double*, double*, int*, char**, int* d, int* e, int* f, int* g) {
  acceptCalls.push_back({*d, *e, *f, *g});
}

TEST_F(InitialEquations, Link28AcceptsOncePerPassThatReachesIt) {
  acceptedValuesAtLink28 = countAccept;
  struct Case {
    int initialCall, parametersChanged, eventFlag, errorWord, calls;
  } cases[] = {
      {1, 1, 1, 0, 1},   // start call
      {0, 0, 1, 0, 1},   // further event iteration
      {0, 0, 0, 0, 1},   // derivative call
      {0, 1, 1, 0, 1},   // parameter change
      {0, 0, 0, 3, 0},   // error word set on entry: no link after 2 runs
  };
  for (const Case& c : cases) {
    acceptCalls.clear();
    Model.InitialCall = c.initialCall;
    Model.ParametersChanged = c.parametersChanged;
    EventFlag = c.eventFlag;
    PendingErrorCode = 0;
    ierr = c.errorWord;
    evaluate();
    ASSERT_EQ(static_cast<int>(acceptCalls.size()), c.calls) << c.initialCall << c.eventFlag;
    if (c.calls == 1) {
      EXPECT_EQ(acceptCalls[0].d, 0);
      EXPECT_EQ(acceptCalls[0].e, c.initialCall);
      EXPECT_EQ(acceptCalls[0].f, c.eventFlag);
      EXPECT_EQ(acceptCalls[0].g, 0);
    }
  }
  // A pass that fails before link 28 (a zero flue-wall area in link 21) does not reach it.
  acceptCalls.clear();
  DP[static_cast<std::size_t>(dpIndex("tan.datFlueWall.A"))] = 0;
  captureMessages();
  EXPECT_EQ(startPass(), 1);
  currentState().host.messageCallback = nullptr;
  EXPECT_TRUE(acceptCalls.empty());
}

// From outside.
using InitialEquationsProbe = ModelProbeTest;

// The profile variables of every layer, and the layer states.
std::vector<std::string> profileNames() {
  std::vector<std::string> names;
  auto add = [&](const std::string& e, int layers) {
    for (int j = 1; j <= layers; ++j) {
      const std::string J = std::to_string(j);
      for (const std::string& n : {e + ".opa._T_a_start[" + J + "]", e + ".opa._T_b_start[" + J + "]",
                                   e + ".opa.lay[" + J + "].T_a_start",
                                   e + ".opa.lay[" + J + "].T_b_start"})
        names.push_back(n);
    }
  };
  for (int k = 1; k <= 20; ++k) add("tan.flueWall[" + std::to_string(k) + "]", 1);
  for (int k = 1; k <= 20; ++k) add("tan.tanJac[" + std::to_string(k) + "]", 2);
  add("tan.tanTop", 2);
  add("tan.tanBas", 1);
  return names;
}
TEST_F(InitialEquationsProbe, DefaultStartStatesAndProfiles) {
  std::vector<std::string> args = {"tan.vol[3].dynBal.medium.d", "tan.vol[3].dynBal.m",
                                   "tan.vol[3].dynBal.U", "tan.vol[3].dynBal.medium.h"};
  for (const std::string& n : profileNames()) args.push_back(n);
  const ProgramResult r = probe(args);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::map<std::string, std::string> v = values(r.out);
  // The layer block of the derivative level, which the start call also runs, recomputes d
  // and m from (p, h) (checked in layer_volume_probe_test); the all-variables section then
  // gives U = m·u with u = h - p/d.
  EXPECT_EQ(v["tan.vol[3].dynBal.medium.d"], "985.83519124321333");
  EXPECT_EQ(v["tan.vol[3].dynBal.m"], "6.7036793004538513");
  EXPECT_EQ(v["tan.vol[3].dynBal.U"], "1541585.664981527");
  EXPECT_EQ(v["tan.vol[3].dynBal.medium.h"], "230313.82555502001");
  for (const std::string& n : profileNames()) EXPECT_EQ(v[n], "333.14999999999998") << n;
}

TEST_F(InitialEquationsProbe, JacketProfileWithColderOuterSurface) {
  const std::vector<std::string> names = {
      "tan.tanJac[4].opa._T_a_start[1]", "tan.tanJac[4].opa._T_b_start[1]",
      "tan.tanJac[4].opa._T_a_start[2]", "tan.tanJac[4].opa._T_b_start[2]",
      "tan.tanJac[4].opa.lay[1].T_a_start", "tan.tanJac[4].opa.lay[1].T_b_start",
      "tan.tanJac[4].opa.lay[2].T_a_start", "tan.tanJac[4].opa.lay[2].T_b_start"};
  std::vector<std::string> args = {"tan.datTanEnv.T_b_start=293.15"};
  args.insert(args.end(), names.begin(), names.end());
  const ProgramResult r = probe(args);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::map<std::string, std::string> v = values(r.out);
  const char* expected[] = {"333.14999999999998", "331.19520464263894", "331.19520464263894",
                            "293.14999999999998"};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(v[names[i]], expected[i % 4]) << names[i];
}

TEST_F(InitialEquationsProbe, StartFromKnownValuesKeepsTheStates) {
  const ProgramResult r = probe({"--known-start", "--observe",
                                 "tan.flueWall[1].opa.lay[1].T[1]=300",
                                 "tan.flueWall[1].opa.lay[1].T[1]",
                                 "tan.flueWall[1].opa._T_a_start[1]"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::map<std::string, std::string> v = values(r.out);
  EXPECT_EQ(v["tan.flueWall[1].opa.lay[1].T[1]"], "300");
  EXPECT_EQ(v["tan.flueWall[1].opa._T_a_start[1]"], "288.14999999999998");
  EXPECT_NE(r.out.find("call 1 level 0: IERR = 0"), std::string::npos);
  // Link 28's first pass: the initial-equation openings closed, the initialization ones open.
  const std::string link28 =
      "link 28: initialization = 1\nlink 28: initial equations = 0\n"
      "link 28: initialization = 1\nlink 28: always = 1\nlink 28: initialization = 1\n"
      "link 28: initialization = 1\nlink 28: initial equations = 0\n";
  EXPECT_NE(r.out.find(link28), std::string::npos) << r.out;
}

TEST_F(InitialEquationsProbe, ProfilesBelongToTheStartCallOnly) {
  const ProgramResult r = probe({"--then", "tan.datTanEnv.T_b_start=293.15",
                                 "tan.tanJac[4].opa._T_b_start[1]", "tan.tanJac[4].T_b_start"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::map<std::string, std::string> v = values(r.out);
  EXPECT_EQ(v["tan.tanJac[4].opa._T_b_start[1]"], "333.14999999999998");
  EXPECT_EQ(v["tan.tanJac[4].T_b_start"], "293.14999999999998");   // the bound parameters did run
}

}  // namespace

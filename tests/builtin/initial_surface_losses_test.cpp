// The initial surface heat-loss systems 1 to 21 on a fixture: the member table and texts,
// the convection law under the homotopy operator, the roots of all 21 balances against
// scipy's brentq, and the hand-over to global homotopy with the continuation that follows.
// The inputs the bound-parameter section provides are put into spare W elements.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "builtin_variables.h"
#include "model/builtin/chain_statics.h"
#include "model/builtin/equation_chain.h"
#include "model/builtin/initial_surface_losses.h"
#include "model/builtin/nonlinear_system_block_data.h"
#include "model/interface/homotopy_continuation.h"
#include "model/interface/model_entry.h"
#include "model/interface/model_statics.h"
#include "solvers/nonlinear_solve.h"
#include "builtin/draw_profile_fixture.h"
#include "support/test_fixtures.h"

namespace {

constexpr int members = surfaceLossMemberCount;
// In the jacket setup of initial_families_test.cpp layer 2 has R = 0.05 / (0.05 * 1.75) =
// 0.571429. The conductance here is 2 / R, about 3.5, which matches UAnSta2 = 2 * UA, the quantity
// the probe test below uses in the same place.
constexpr double jacketConductance = 2 / 0.571429;
constexpr double topConductance = 1.6;

// The inputs of member m (from 0): node temperature, conductance, convection and
// radiation areas; the air and the surroundings are shared.
struct MemberInputs {
  // The conducted flow is conductance * (surface temperature - node), so it is negative while the
  // node is the warmer side.
  double node, conductance, convectionArea, radiationArea;
};
// Air and surroundings differ by 4 K, so a balance that used one in place of the other would miss
// its root.
constexpr double airTemperature = 294.15;
constexpr double radiantTemperature = 290.15;

// Row k == 0 of the table is the tank top, the other rows are jacket sections. The node falls by
// 0.5 K per member, so member 10 has 328.15 K and member 20 has 323.15 K. Members 4 (280 K) and 11
// (294 K) lie below the air at 294.15 K and therefore get a negative root.
MemberInputs inputsOf(int m) {
  const bool top = surfaceLossTable[m].k == 0;
  // Mostly warmer than the air, two members colder (the other branch of the law).
  const double node = m == 4 ? 280.0 : m == 11 ? 294.0 : 333.15 - 0.5 * m;
  return {node, top ? topConductance : jacketConductance, top ? 0.04 : 0.0875,
          top ? 0.04 : 0.0875};
}

// Gives each balance its own inputs without running the chain's earlier links. The bindings come
// from the real table, but their input slots are redirected to elements appended behind the
// model's own W. Outputs such as the difference, the surface temperature and the flows stay in
// their real slots.
class SurfaceLosses : public ::testing::Test {
 protected:
  void SetUp() override {
    resetModelStatics();
    resetChainStatics();
    PendingErrorCode = 0;
    Model.ModelTolerance = 1e-6;
    Model.EventEpsilon = 1e-10;
    Model.InitCounter = 1;
    Model.InitialCall = 1;
    // These records are global and outlive a test, so they are cleared here; otherwise a solve
    // could begin with what an earlier test left in them.
    for (NonlinearSystemData& d : BuiltinNonlinearSystems) d = NonlinearSystemData{};
    // The appended part holds two shared elements and a stride of four for each member, 2 + 4 * 21
    // = 86 in total. The increments of spare below must stay within this size.
    W.assign(builtin::auxiliaryRows + 2 + 4 * members, 0.0);
    X.assign(builtin::stateRows, 0.0);
    // The pointers are taken after both assigns, because assign may reallocate and would leave
    // earlier ones dangling.
    call.W = W.data();
    call.X = X.data();
    int spare = builtin::auxiliaryRows;
    const int dryBulb = spare++, radiant = spare++;
    W[dryBulb] = airTemperature;
    W[radiant] = radiantTemperature;
    for (int m = 0; m < members; ++m) {
      // The order matters: bind first, then redirect the input slots, and build rows[m] last, so
      // that the row is made from the redirected binding.
      bindings[m] = bindSurfaceLoss(surfaceLossTable[m]);
      SurfaceLossSlots& s = bindings[m].slots;
      s.dryBulb = dryBulb;
      s.radiant = radiant;
      s.conductance = spare++;
      s.convectionArea = spare++;
      s.radiationArea = spare++;
      ++spare;
      const MemberInputs in = inputsOf(m);
      // The node temperature is a state and goes to X; the other inputs are auxiliaries and go to
      // W.
      X[s.layerTemperature] = in.node;
      W[s.conductance] = in.conductance;
      W[s.convectionArea] = in.convectionArea;
      W[s.radiationArea] = in.radiationArea;
      rows[m] = surfaceLossMember(bindings[m]);
    }
    captureMessages();
  }
  // The hand-over test replaces the solver in the global function table, so the real one is put
  // back here even when an assertion ended the test early.
  void TearDown() override {
    ModelFunctions = ModelFunctionTable{solveNonlinearEquations};
    resetModelStatics();
  }
  // The unknown of each system is the surface temperature minus the air temperature, not the
  // surface temperature itself.
  double unknown(int m) const { return W[bindings[m].slots.difference]; }

  SurfaceLossBinding bindings[members];
  NonlinearMember rows[members];
  std::vector<double> W, X;
  int control[modelControlWords] = {};
  int ierr = 0;
  int level = requestStart;
  int callStatus[3] = {};
  double time = 0;
  // The vector pointers start as null; SetUp fills in W and X, the two that the fixture provides.
  ModelCall call{&level,  callStatus, &time,   nullptr, nullptr, nullptr,
                 nullptr, nullptr,    nullptr, nullptr, nullptr, nullptr,
                 nullptr, nullptr,    control, nullptr, &ierr,   0};
};

TEST_F(SurfaceLosses, MemberTableAndTexts) {
  EXPECT_EQ(checkSurfaceLossMembers(thisModel().homotopyUnknowns,
                                    thisModel().homotopyUnknownCount),
            0);
  const SurfaceLossBinding& top = bindings[0];
  EXPECT_STREQ(top.name, "tan.convTopAmb.dT");
  EXPECT_STREQ(top.texts.temperature, "tan.tanTop.opa_b.T");
  EXPECT_STREQ(top.texts.negatedDifference, " -tan.convTopAmb.dT");
  const SurfaceLossBinding& second = bindings[1];
  EXPECT_EQ(second.row.k, 15);
  EXPECT_STREQ(second.name, "tan.convJacAmb[15].dT");
  EXPECT_STREQ(second.texts.temperature, "tan.tanJac[15].opa_b.T");
  EXPECT_STREQ(second.texts.negatedDifference, " -tan.convJacAmb[15].dT");
  EXPECT_EQ(bindings[20].row.k, 20);
  // This is the offset of the member's block in Chain.ChainTemporaries; the convection test adds
  // the temporaryBranch, temporaryT2 and temporaryT3 indices to such an offset.
  EXPECT_EQ(bindings[20].temporaries, 1974);
  // The slots are those the variable table names.
  EXPECT_EQ(top.slots.difference, slot::tan_convTopAmb_dT);
  EXPECT_EQ(second.slots.temperature, slot::tan_tanJac_k_opa_b_T[15]);
  EXPECT_EQ(second.slots.conductedFlow, slot::tan_tanJac_k_opa_b_Q_flow[15]);
  EXPECT_EQ(second.slots.layerTemperature, slot::tan_tanJac_k_opa_lay_2_T_1[15]);
  // A table out of order or a homotopy unknown out of system order is refused.
  int swapped[members];
  for (int m = 0; m < members; ++m) swapped[m] = thisModel().homotopyUnknowns[m];
  // Indices 1 and 2 count from 0 while the message counts from 1, so the first mismatch is
  // reported as unknown 2, where jacket section 15 was expected.
  std::swap(swapped[1], swapped[2]);
  EXPECT_EQ(checkSurfaceLossMembers(swapped, members), 1);
  EXPECT_NE(capturedMessages().find("homotopy unknown 2 is not tan.convJacAmb[15].dT"),
            std::string::npos);
}

// The convective heat flux and its derivative of the top (member 0) and a jacket section
// (member 1) at dT, with only the convection area 1 (no radiation, no conduction).
struct Law {
  double flux, slope;
};

// At lambda 1 the flux is a * |dT|^1.3333 with a coefficient that depends on the sign. For the top
// at dT = 1 this gives 0.76 and the slope 0.76 * 1.3333 = 1.013308; at dT = -1 it gives -1.51 and
// the slope 1.51 * 1.3333 = 2.013283. At lambda 0 the law is linear with one factor for both
// signs, so flux / dT equals the slope.
TEST_F(SurfaceLosses, ConvectionLawUnderTheHomotopyOperator) {
  struct Case {
    int member;
    double lambda, dT;
    Law expected;
  } cases[] = {
      {0, 1.0, 1.0, {0.76, 1.013308}},   {0, 1.0, -1.0, {-1.51, 2.013283}},
      {1, 1.0, 1.0, {1.3, 1.73329}},     {1, 1.0, -1.0, {-1.3, 1.73329}},
      {0, 1.0, 0.0, {0.0, 0.0}},         {1, 1.0, 0.0, {0.0, 0.0}},
      {0, 0.0, 3.0, {0.957517874304026 * 3.0, 0.957517874304026}},
      {0, 0.0, -3.0, {0.957517874304026 * -3.0, 0.957517874304026}},
      {1, 0.0, 3.0, {1.63785952183583 * 3.0, 1.63785952183583}},
      {1, 0.0, -3.0, {1.63785952183583 * -3.0, 1.63785952183583}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.member) + " " + std::to_string(c.lambda) + " " +
                 std::to_string(c.dT));
    HomotopyLambda = c.lambda;
    HomotopyUsed = 0;
    const SurfaceLossSlots& s = bindings[c.member].slots;
    // With area 1 the convective flow equals the flux, and with the other two terms at zero the
    // Jacobian is the slope of the convection law alone.
    W[s.convectionArea] = 1.0;
    W[s.radiationArea] = 0.0;
    W[s.conductance] = 0.0;
    W[s.difference] = c.dT;
    double f = 0, J = 0;
    surfaceLossResidual(rows[c.member], call, &f);
    surfaceLossJacobian(rows[c.member], call, &J);
    EXPECT_EQ(W[s.convectiveFlux], c.expected.flux);
    EXPECT_EQ(W[s.convectiveFlow], c.expected.flux);
    EXPECT_EQ(J, c.expected.slope);
    EXPECT_EQ(W[s.temperature], c.dT + airTemperature);
    EXPECT_EQ(HomotopyUsed, 1);   // t2 = homotopy(0, 0) * A is kept
    const double* t = Chain.ChainTemporaries + bindings[c.member].temporaries;
    // dT = 0 does not count as positive, so it takes the same branch as negative differences.
    EXPECT_EQ(t[temporaryBranch], c.dT > 0 ? 1.0 : 0.0);
    EXPECT_EQ(t[temporaryT2], 0.0);
    EXPECT_EQ(t[temporaryT3], 1.0);
  }
  EXPECT_EQ(capturedMessages(), "");   // dT = 0 raises no model error
}

// Solves the 21 systems one by one through the real block runner, then has Python solve the same
// balances from a separately written formula. Only the inputs are passed to the script, so an
// error in the C++ residual cannot carry over to the reference roots.
TEST_F(SurfaceLosses, RootsAgreeWithBrentq) {
  for (int m = 0; m < members; ++m) {
    ierr = 0;
    ASSERT_EQ(runNonlinearSystemBlock(rows[m], BuiltinNonlinearSystems[m], call),
              blockContinues);
    ASSERT_EQ(ierr, 0) << m;
  }
  std::ostringstream script;
  // 17 significant digits let a double survive the trip through text unchanged, so both sides
  // solve with identical inputs.
  script.precision(17);
  script << "from scipy.optimize import brentq\n"
            "Ta, Tr = " << airTemperature << ", " << radiantTemperature << "\n"
            "def balance(dT, top, Tn, G, Ac, Ar):\n"
            "    a, b = (0.76, -1.51) if top else (1.3, -1.3)\n"
            "    T = dT + Ta\n"
            "    g = dT ** 1.3333 * a if dT > 0 else (-dT) ** 1.3333 * b\n"
            "    return G * (T - Tn) + Ac * g + 5.10336e-8 * Ar * (T ** 4 - Tr ** 4)\n"
            "for row in [\n";
  for (int m = 0; m < members; ++m) {
    const MemberInputs in = inputsOf(m);
    script << "    (" << (surfaceLossTable[m].k == 0 ? "True" : "False") << ", " << in.node
           << ", " << in.conductance << ", " << in.convectionArea << ", " << in.radiationArea
           << "),\n";
  }
  // The bracket covers surface temperatures from 94.15 K to 494.15 K. The three terms rise with dT
  // over that range, so the balance changes sign exactly once and brentq has a single root to
  // find.
  script << "]:\n"
            "    print(repr(brentq(balance, -200.0, 200.0, args=row, xtol=1e-13, rtol=1e-15)))\n";
  TemporaryDirectory dir;
  const ProgramResult py = runPython(dir, script.str());
  ASSERT_EQ(py.exitCode, 0) << py.out;
  std::istringstream roots(py.out);
  for (int m = 0; m < members; ++m) {
    double root = 0;
    ASSERT_TRUE(roots >> root);
    SCOPED_TRACE(bindings[m].name);
    EXPECT_NEAR(unknown(m), root, 1e-7);
    const SurfaceLossSlots& s = bindings[m].slots;
    // The flows in W belong to the final iterate and balance.
    EXPECT_EQ(W[s.temperature], unknown(m) + airTemperature);
    EXPECT_LT(std::fabs(W[s.conductedFlow] + W[s.convectiveFlow] + W[s.radiatedFlow]), 1e-6);
    // Compared exactly: the stored flow must come from the same surface temperature that is in W,
    // not from an earlier iterate.
    EXPECT_EQ(W[s.conductedFlow], (W[s.temperature] - inputsOf(m).node) * inputsOf(m).conductance);
  }
  // The orientation figures: jacket and top at 333.15 K over air and surroundings at 294.15 K.
  W[bindings[0].slots.radiant] = 294.15;
  // The radiant slot is shared by the members, so the single write above serves both systems.
  for (int m : {0, 1}) {
    X[bindings[m].slots.layerTemperature] = 333.15;
    // The counter moves on from the 1 set in SetUp before these two systems are solved a second
    // time, just as startCall in the hand-over test raises it before each start.
    Model.InitCounter = 2;
    ierr = 0;
    runNonlinearSystemBlock(rows[m], BuiltinNonlinearSystems[m], call);
  }
  // Check for the top: the surface is at 294.15 + 32.147 = 326.297 K. Conduction gives 1.6 *
  // (326.297 - 333.15) = -10.965, balanced by about 3.107 of convection and 7.858 of radiation.
  EXPECT_NEAR(unknown(0), 32.1470, 1e-4);
  EXPECT_NEAR(unknown(1), 31.0965, 1e-4);
}

// The fixture's chain: links 37 to 57 solve the members, link 58 ends the initialization
// section (as the section switch does); the links that ran are recorded.
const NonlinearMember* chainRows = nullptr;
// These are globals because the chain segments and the solver replacement are plain functions,
// which cannot capture the fixture.
std::vector<int> ranLinks;
int failingSystem = 0;
// While this is 0 the replacement solver only forwards its calls.
int failuresLeft = 0;

int memberLink(ChainPass& p) {
  ranLinks.push_back(p.link);
  // Relies on the table's links being consecutive: link 37 is member 0, and link 41 is member 4,
  // which is system 5.
  const int m = p.link - surfaceLossTable[0].link;
  return runMemberBlock(chainRows[m], p);
}
int sectionEnd(ChainPass& p) {
  ranLinks.push_back(p.link);
  return endInitializationSection() ? passEnded : statementsDone;
}

// The run time's solver, except that it fails the chosen system's first call once.
int solverFailingOnce(int* ido, int method, int n, double* x, double* fvec, double* fjac,
                      double tol, double tol2, int* info, double* rwork, int lrwork, int* iwork,
                      int flags, int keepStart, int sysnum, double time, int* residualCounts,
                      int* jacobianCounts, int nsys, const char* const* names,
                      const double* nominal, int* failed) {
  // The failure is reported without touching x and without the real solver seeing the call.
  // Counting down first means that later calls for the same system go through, so the continuation
  // can succeed.
  if (sysnum == failingSystem && failuresLeft > 0 && *ido == -11) {
    --failuresLeft;
    *ido = 0;
    *failed = 1;
    return 0;
  }
  return solveNonlinearEquations(ido, method, n, x, fvec, fjac, tol, tol2, info, rwork, lrwork,
                                 iwork, flags, keepStart, sysnum, time, residualCounts,
                                 jacobianCounts, nsys, names, nominal, failed);
}

// Runs the start twice on the same inputs, once undisturbed and once with a forced failure in
// system 5. The solution of the first run is the reference for the second, which has to reach it
// by continuation in lambda.
TEST_F(SurfaceLosses, HandOverToGlobalHomotopyAndTheContinuation) {
  const ChainSegment member[] = {{noOpening, memberLink}};
  const ChainSegment end[] = {{noOpening, sectionEnd}};
  // The table is indexed by link - 1. Links 1 to 36 stay without segments, so a pass has nothing
  // to run before link 37.
  std::vector<ChainLink> links(58, ChainLink{nullptr, 0});
  for (int link = 37; link <= 57; ++link) links[link - 1] = {member, 1};
  links[57] = {end, 1};
  chainRows = rows;
  // The start call: passes of the chain as the evaluation entry makes them.
  auto startCall = [&] {
    // The counter and the homotopy state are renewed once per start, not per pass, since the
    // continuation passes must carry lambda forward from one to the next.
    ++Model.InitCounter;
    resetHomotopy();
    ierr = 0;
    PendingErrorCode = 0;
    runChainPass(call, links.data(), 58);
    // Copied before the loop because the continuation passes append to the same vector.
    const std::vector<int> firstPass = ranLinks;
    int passes = 1;
    while (continueHomotopy(thisModel(), call)) {
      runChainPass(call, links.data(), 58);
      ++passes;
    }
    return std::make_pair(firstPass, passes);
  };

  const auto plain = startCall();
  ASSERT_EQ(ierr, 0);
  // Without a failure continueHomotopy declines at once, so the first pass is the only one.
  EXPECT_EQ(plain.second, 1);
  std::vector<double> solution(members);
  for (int m = 0; m < members; ++m) solution[m] = unknown(m);

  // System 5 (jacket 17) fails once at its first solver call, after the marker.
  for (int m = 0; m < members; ++m) W[bindings[m].slots.difference] = 0.0;
  ModelFunctions.solveNonlinearEquations = solverFailingOnce;
  failingSystem = 5;
  failuresLeft = 1;
  // The undisturbed start already filled this list; without the clear its links would appear in
  // the recorded first pass.
  ranLinks.clear();
  captureMessages();
  const auto handedOver = startCall();
  const std::string out = capturedMessages();
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(Model.GlobalHomotopyActive, 0);
  EXPECT_EQ(HomotopyLambda, 1.0);
  // A hand-over costs the broken-off first pass and then several continuation passes, so two
  // passes in total would be too few.
  EXPECT_GT(handedOver.second, 2);
  size_t handOvers = 0;
  for (size_t at = out.find(nonlinearHandOverText); at != std::string::npos;
       at = out.find(nonlinearHandOverText, at + 1))
    ++handOvers;
  // The hand-over is announced once, however many continuation passes follow it.
  EXPECT_EQ(handOvers, 1u);
  // The first pass ended at system 5's link.
  EXPECT_EQ(handedOver.first, (std::vector<int>{37, 38, 39, 40, 41}));
  for (int m = 0; m < members; ++m)
    EXPECT_NEAR(unknown(m), solution[m], 1e-3) << bindings[m].name;
}

// The tests above use a chain of their own; this one checks that the built-in chain has the member
// solver at the same links, as a single segment without a block opening.
TEST(SurfaceLossLinks, LinksThirtySevenToFiftySevenRunTheMembers) {
  const ChainLink* links = builtinChainLinks();
  for (int link = 37; link <= 57; ++link) {
    ASSERT_EQ(links[link - 1].count, 1) << link;
    EXPECT_EQ(links[link - 1].segments[0].opening, noOpening);
    EXPECT_EQ(links[link - 1].segments[0].run, solveInitialSurfaceLoss) << link;
  }
}

// The start call of the built-in model at its defaults, from outside: each unknown is the
// root of its balance for the inputs the probe prints, and the flows balance. Needs the
// inputs of the bound-parameter section in the variable table.
TEST(SurfaceLossProbe, StartCallSolvesEveryBalance) {
  if (surfaceLossPendingInputs() > 0)
    GTEST_SKIP() << surfaceLossPendingInputs() << " inputs not yet in the variable table";
  std::vector<std::string> args = {"TDryBul.k", "TRadMea.k"};
  // Requests eight values for each of the 21 members, after the two shared temperatures. The names
  // must match those the script builds, or its dictionary lookup fails and the exit code check
  // reports it.
  for (const SurfaceLossMember& row : surfaceLossTable) {
    const std::string top = "tan.tanTop", conv = "tan.convTopAmb", rad = "tan.radTopAmb";
    const std::string k = std::to_string(row.k);
    const std::string wall = row.k == 0 ? top : "tan.tanJac[" + k + "]";
    const std::string c = row.k == 0 ? conv : "tan.convJacAmb[" + k + "]";
    const std::string r = row.k == 0 ? rad : "tan.radJacAmb[" + k + "]";
    for (const std::string& name :
         {c + ".dT", c + ".A", r + ".A", wall + ".opa.lay[2].UAnSta2", wall + ".opa.lay[2].T[1]",
          wall + ".opa_b.Q_flow", c + ".Q_flow", r + ".port.Q_flow"})
      args.push_back(name);
  }
  TemporaryDirectory dir;
  // The profile is written into the directory before the probe is run with that directory.
  writeShippedDrawProfile(dir);
  const ProgramResult probe = runProgram(programPath("modelprobe"), args, dir);
  ASSERT_EQ(probe.exitCode, 0) << probe.out << probe.err;
  // Had a system been handed over, the roots could still agree; this makes sure the start needed
  // no continuation.
  EXPECT_EQ(probe.out.find(nonlinearHandOverText), std::string::npos);
  // The script keeps the lines of the form "name = value" and skips the "call" status lines. It
  // solves each balance from the printed inputs and prints three words per member: the name,
  // whether dT is within 1e-7 of the root, and whether the flows sum to less than 1e-6.
  std::string script = R"(import sys
from scipy.optimize import brentq
v = {}
for line in sys.stdin.read().splitlines():
    if " = " in line and not line.startswith("call "):
        name, value = line.split(" = ")
        v[name] = float(value)
Ta, Tr = v["TDryBul.k"], v["TRadMea.k"]
rows = [(0, "tan.tanTop", "tan.convTopAmb", "tan.radTopAmb")] + [
    (k, "tan.tanJac[%d]" % k, "tan.convJacAmb[%d]" % k, "tan.radJacAmb[%d]" % k)
    for k in (15, 19, 18, 17, 16, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 20)]
for k, wall, c, r in rows:
    a, b = (0.76, -1.51) if k == 0 else (1.3, -1.3)
    G, Tn = v[wall + ".opa.lay[2].UAnSta2"], v[wall + ".opa.lay[2].T[1]"]
    Ac, Ar = v[c + ".A"], v[r + ".A"]
    def f(dT):
        T = dT + Ta
        g = dT ** 1.3333 * a if dT > 0 else (-dT) ** 1.3333 * b
        return G * (T - Tn) + Ac * g + 5.10336e-8 * Ar * (T ** 4 - Tr ** 4)
    root = brentq(f, -200.0, 200.0, xtol=1e-13, rtol=1e-15)
    flows = v[wall + ".opa_b.Q_flow"] + v[c + ".Q_flow"] + v[r + ".port.Q_flow"]
    print(c, abs(v[c + ".dT"] - root) <= 1e-7, abs(flows) < 1e-6)
)";
  // The probe's output reaches the script through a file that replaces sys.stdin, so the script
  // text itself can go on reading standard input.
  dir.write("probe.txt", probe.out);
  const ProgramResult py = runPython(dir, "import sys\nsys.stdin = open('probe.txt')\n" + script);
  ASSERT_EQ(py.exitCode, 0) << py.out;
  std::istringstream lines(py.out);
  int checked = 0;
  // Reading by whitespace works because the variable names contain no spaces.
  for (std::string name, root, flows; lines >> name >> root >> flows; ++checked) {
    EXPECT_EQ(root, "True") << name;
    EXPECT_EQ(flows, "True") << name;
  }
  // Without this count, a script that printed nothing would pass, since the loop body would never
  // run.
  EXPECT_EQ(checked, surfaceLossMemberCount);
}

}  // namespace

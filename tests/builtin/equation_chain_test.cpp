// The chain runner and the statement helpers: the link frame (error word and restart on
// entry, early ends, the copy of the pending code), block openings across links with
// their conditions and doneLevel, the observer on the built-in chain, the guarded
// division, the call frames and the kept call texts.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "builtin_variables.h"
#include "model/builtin/chain_statics.h"
#include "model/builtin/equation_chain.h"
#include "model/builtin/statement_helpers.h"
#include "model/interface/model_entry.h"
#include "model/interface/model_statics.h"
#include "model/interface/variable_table.h"
#include "runtime/work_memory.h"
#include "support/test_fixtures.h"

namespace {

// What the statement runs and the observer saw.
std::vector<int> ranLinks;
// File-wide because the statement runs and observer callbacks below are plain functions. ChainTest
// clears both lists in SetUp; a test outside that fixture has to clear seen itself.
std::vector<std::string> seen;

int record(ChainPass& p) {
  ranLinks.push_back(p.link);
  return statementsDone;
}
// Ends the pass from inside a segment: the code waits in PendingErrorCode, and the runner copies
// it to the error word once passEnded stops the chain.
int endWith996(ChainPass& p) {
  ranLinks.push_back(p.link);
  PendingErrorCode = homotopyInitializationEnded;
  return passEnded;
}
int storeTwo(ChainPass& p) {
  storeW(p, 1, 2.0);
  storeX(p, 0, 3.0);
  return statementsDone;
}

// The " = " in this text matters: the start pass test picks openings out of seen by it, so store
// entries must not contain it.
void seeOpening(int link, int kind, int condition) {
  seen.push_back("link " + std::to_string(link) + ": " + blockKindName(kind) + " = " +
                 std::to_string(condition));
}
void seeStore(int link, int vector, int element) {
  seen.push_back("link " + std::to_string(link) + ": " + (vector == storedW ? "W" : "X") + "[" +
                 std::to_string(element) + "]");
}
const ChainObserver observer = {seeOpening, seeStore};

// Runs small hand-made chains through runChainPass. A test describes its links with links(), sets
// the model flags, calls pass() and compares ranLinks, seen and the call's own words.
class ChainTest : public ::testing::Test {
 protected:
  // The model statics, PendingErrorCode, EventFlag and the observer outlive a single test, so each
  // test starts by putting them into a known state.
  void SetUp() override {
    resetModelStatics();
    ranLinks.clear();
    seen.clear();
    PendingErrorCode = 0;
    EventFlag = 0;
    chainObserver = &observer;
  }
  void TearDown() override {
    chainObserver = nullptr;
    PendingErrorCode = 0;
  }
  // Links 1..n: link k holds the segments given for it, else one statement run (record).
  void links(int n, std::vector<std::pair<int, std::vector<ChainSegment>>> special) {
    // Every link first gets one plain record run, then the special ones replace theirs; link
    // numbers start at 1, hence k - 1. The table keeps pointers into bodies, so it is filled only
    // after the last replacement.
    bodies.assign(n, {{noOpening, record}});
    for (auto& [k, segments] : special) bodies[k - 1] = segments;
    table.clear();
    for (auto& b : bodies) table.push_back({b.data(), static_cast<int>(b.size())});
  }
  void pass() { runChainPass(call, table.data(), static_cast<int>(table.size())); }

  std::vector<std::vector<ChainSegment>> bodies;
  std::vector<ChainLink> table;
  int level = 2, status[3] = {5, 0, 0}, control[11] = {}, ierr = 0;
  double time = 0, X[2] = {}, W[2] = {};
  // Filled by position with the addresses of the members above. Vectors these tests do not use
  // stay null, so a statement run here may store only in X and W, two elements each.
  ModelCall call{&level, status, &time, X, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr, nullptr, W, nullptr, nullptr, control, nullptr, &ierr, 0};
};

constexpr ChainSegment run = {noOpening, record};
// An opening without statements: it sets the condition for the segments that follow, in this link
// or later ones.
constexpr ChainSegment opens(int kind) { return {kind, nullptr}; }

TEST_F(ChainTest, ErrorWordOrRestartOnEntryLeavesOnlyLinkOne) {
  for (int restart : {0, 1}) {
    SCOPED_TRACE(restart);
    links(5, {{1, {opens(blockInitialization), run}}});
    Model.InitialCall = 1;
    Model.RestartRequested = restart;
    // One cause at a time: the first round enters with error word 5 and no restart, the second
    // with a restart and a clear word.
    ierr = restart ? 0 : 5;
    seen.clear();
    ranLinks.clear();
    pass();
    EXPECT_EQ(ranLinks, std::vector<int>{1});
    EXPECT_EQ(ierr, restart ? 0 : 5);   // kept: PendingErrorCode is 0
    EXPECT_EQ(seen, std::vector<std::string>{"link 1: initialization = 1"});
  }
  // A pending code reaches the word on the way back.
  Model.RestartRequested = 0;
  ierr = 5;
  // With a code pending, the word changes from 5 to 1, although the pass again leaves after link
  // 1.
  PendingErrorCode = 1;
  pass();
  EXPECT_EQ(ierr, 1);
}

TEST_F(ChainTest, FalseOpeningSkipsStatementsAcrossLinksUpToTheNextOpening) {
  // Links 2 and 3 have no opening and link 4 starts with a plain run, so all three depend on the
  // bound parameters block opened at the end of link 1.
  links(6, {{1, {opens(blockAlways), run, opens(blockBoundParameters), run}},
            {4, {run, opens(blockAlways), run}}});
  Model.ParametersChanged = 0;
  pass();
  // Link 1's first run, then nothing until link 4 opens an always block.
  EXPECT_EQ(ranLinks, (std::vector<int>{1, 4, 5, 6}));
  EXPECT_EQ(ierr, 0);
  Model.ParametersChanged = 1;
  ranLinks.clear();
  pass();
  // Now the second run of link 1, links 2 and 3 and the first run of link 4 take part as well:
  // eight runs instead of four.
  EXPECT_EQ(ranLinks, (std::vector<int>{1, 1, 2, 3, 4, 4, 5, 6}));
}

TEST_F(ChainTest, EarlyEndStopsThePassAndHandsOnItsCode) {
  links(6, {{1, {opens(blockAlways), run}}, {3, {run, {noOpening, endWith996}, run}}});
  pass();
  // Link 3 appears twice, for record and for endWith996; its third run and links 4 to 6 are not
  // reached.
  EXPECT_EQ(ranLinks, (std::vector<int>{1, 2, 3, 3}));
  EXPECT_EQ(ierr, homotopyInitializationEnded);
}

TEST_F(ChainTest, StoresAreObservedWithTheirLink) {
  // The block opens in link 1 but the stores sit in link 2, so the entries show that a store is
  // reported under the link that makes it.
  links(3, {{1, {opens(blockAlways)}}, {2, {{noOpening, storeTwo}}}});
  pass();
  EXPECT_EQ(seen, (std::vector<std::string>{"link 1: always = 1", "link 2: W[1]", "link 2: X[0]"}));
  EXPECT_EQ(W[1], 2.0);
  EXPECT_EQ(X[0], 3.0);
}

// Conditions of every kind and their effect on doneLevel.
TEST_F(ChainTest, OpeningConditionsAndDoneLevel) {
  // request is the call's level word and doneBefore and doneAfter are status[0]. The 5 is a level
  // no block sets, so an untouched doneLevel differs from one reset to 0. Example: level 2 with
  // request 2 and level 1 done opens and raises it to 2, while level 3 with request 2 stays shut.
  struct Case {
    int kind, initialCall, initPhase, knownStart, parametersChanged, eventFlag, request,
        doneBefore, condition, doneAfter;
  } cases[] = {
      {blockInitialization, 1, 0, 0, 0, 0, 0, 5, 1, 0},
      {blockInitialization, 0, 0, 0, 1, 1, 0, 5, 0, 5},
      {blockInitialization, 0, 1, 0, 0, 0, 2, 5, 1, 0},      // InitPhase term
      {blockInitialEquations, 1, 0, 0, 0, 0, 0, 5, 1, 0},
      {blockInitialEquations, 1, 0, 1, 0, 0, 0, 5, 0, 5},    // start from known values
      {blockInitialEquations, 0, 2, 1, 0, 0, 2, 5, 1, 0},    // InitPhase 2
      {blockInitialEquations, 1, 1, 0, 0, 0, 0, 5, 0, 5},    // InitPhase 1
      {blockBoundParameters, 0, 0, 0, 1, 0, 2, 5, 1, 5},
      {blockBoundParameters, 1, 0, 0, 0, 1, 0, 5, 0, 5},
      {blockAlways, 0, 0, 0, 0, 0, 2, 5, 1, 5},
      {blockLevel1, 0, 0, 0, 0, 0, 2, 0, 1, 1},
      {blockLevel2, 0, 0, 0, 0, 0, 2, 1, 1, 2},
      {blockLevel3, 0, 0, 0, 0, 0, 2, 2, 0, 2},
      {blockLevel2, 0, 0, 0, 0, 0, 2, 2, 0, 2},              // already done
      {blockLevel2, 0, 0, 0, 0, 1, 2, 2, 1, 2},              // an event forces it
      {blockLevel3, 0, 0, 0, 0, 0, 4, 3, 1, 3},              // crossing functions force it
      {blockLevel3, 0, 0, 0, 0, 0, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(blockKindName(c.kind)) + " request " + std::to_string(c.request));
    Model.InitialCall = c.initialCall;
    Model.InitPhase = c.initPhase;
    Model.ParametersChanged = c.parametersChanged;
    EventFlag = c.eventFlag;
    control[controlStartFromKnown] = c.knownStart;
    level = c.request;
    status[0] = c.doneBefore;
    // A single opening with no statements, so Chain.BlockCondition still holds this case's result
    // after the pass.
    links(1, {{1, {opens(c.kind)}}});
    pass();
    EXPECT_EQ(Chain.BlockCondition, c.condition);
    EXPECT_EQ(status[0], c.doneAfter);
  }
}

// The built-in chain's openings, in chain order, on the first pass of a start call.
TEST(BuiltinChain, StartPassOpensEveryBlockInOrder) {
  std::vector<std::string> expected;
  auto add = [&](int link, const char* kind) {
    expected.push_back("link " + std::to_string(link) + ": " + kind + " = 1");
  };
  add(1, "always");
  add(1, "initialization");
  add(21, "bound parameters");
  for (const char* k : {"initialization", "initial equations", "initialization", "always",
                        "initialization", "initialization", "initial equations"})
    add(28, k);
  // Link 35 repeats the same pair twenty times, which gives 40 of the 58 expected openings.
  for (int k = 0; k < 20; ++k) {
    add(35, "initialization");
    add(35, "initial equations");
  }
  add(36, "initialization");
  add(36, "initial equations");
  for (const char* k : {"initial equations", "initialization", "level 1", "level 2"}) add(58, k);
  add(246, "level 3");
  add(246, "always");

  resetModelStatics();
  seen.clear();
  chainObserver = &observer;
  // Bound parameters open only with ParametersChanged set; InitialCall alone does not open them.
  Model.InitialCall = Model.ParametersChanged = 1;
  EventFlag = 1;
  PendingErrorCode = 0;
  int level = 0, status[3] = {}, control[11] = {}, ierr = 0;
  double time = 0;
  // The table's start values (pressures, boundary fractions, enthalpies) and the draw-off
  // profile in the working directory, which the start pass opens.
  std::vector<double> X(83), XD(83), F(83), W(thisModel().variables.count), Z(212), DUSER(4),
      DP(builtin::parameterRows);
  int w = 0;
  // Parameters and states go to their own index, while auxiliaries are packed into W in table
  // order through w. W is sized for all variables, which is more than the auxiliaries need.
  for (int i = 0; i < thisModel().variables.count; ++i) {
    const VariableEntry& v = thisModel().variables.entries[i];
    if (variableType(v) == variableParameter) DP[v.index] = v.value;
    if (variableType(v) == variableState) X[v.index] = v.value;
    if (variableType(v) == variableAuxiliary) W[w++] = v.value;
  }
  TemporaryDirectory dir;
  dir.write("StorageTankDrawProfile.txt", "#1\ndouble Flow(2,2)\n0 0\n1 0\n");
  // The profile is opened by a relative name, and the working directory belongs to the whole
  // process. It is restored right after the run, before dir goes out of scope.
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  ModelCall c{&level, status, &time, X.data(), XD.data(), nullptr, DP.data(), nullptr, nullptr,
              F.data(), nullptr, W.data(), Z.data(), DUSER.data(), control, nullptr, &ierr, 0};
  runBuiltinChain(c);
  std::filesystem::current_path(previous);
  chainObserver = nullptr;
  // The openings only: the stores between them are the sections' own tests.
  std::vector<std::string> openings;
  for (const std::string& s : seen)
    if (s.find(" = ") != std::string::npos) openings.push_back(s);
  EXPECT_EQ(openings, expected);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(status[0], 3);
}

// The statement helpers.
TEST(StatementHelpers, GuardedDivision) {
  EXPECT_EQ(guardedDivide("a", 1.0, "b", 4.0), 0.25);
  EXPECT_TRUE(std::isnan(guardedDivide("a", 1.0, "b", NAN)));
  // Only an exact zero is refused. 1e-320 is subnormal but not zero, so the quotient, about 1e320,
  // overflows to infinity; a NaN divisor likewise passes through.
  EXPECT_EQ(guardedDivide("a", 1.0, "b", 1e-320), INFINITY);
  for (double zero : {0.0, -0.0}) {
    captureMessages();
    PendingErrorCode = 0;
    const int code = runAtRecoveryPoint([&] { guardedDivide("a", 1.0, "b", zero); });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(PendingErrorCode, 1);
    // -0.0 compares equal to 0.0, so both are refused, and only signbit tells which text to
    // expect: the message keeps the sign.
    const std::string text = std::signbit(zero)
        ? "\nModel error - division by zero: (a) / (b) = (1) / (-0)\n"
        : "\nModel error - division by zero: (a) / (b) = (1) / (0)\n";
    EXPECT_NE(capturedMessages().find(text), std::string::npos) << capturedMessages();
  }
  currentState().host.messageCallback = nullptr;
  PendingErrorCode = 0;
}

TEST(StatementHelpers, CallFramesShowTheCallAndAreClearedAfterwards) {
  FunctionCallTrace = nullptr;
  const char* text = keepCallText("f(x)");
  const double v = framedCall(text, [&] {
    EXPECT_EQ(FunctionCallTrace, &EquationCallFrame);
    EXPECT_STREQ(FunctionCallTrace->name, "f(x)");
    return 2.5;
  });
  EXPECT_EQ(v, 2.5);
  EXPECT_EQ(FunctionCallTrace, nullptr);
  // A model error inside the call prints the call text after the function's own frame.
  captureMessages();
  // The error cuts the framed call short, so no value comes back; the trace must still be null
  // afterwards, or later messages would show a call that has ended.
  const int code = runAtRecoveryPoint([&] {
    framedCall(text, [] {
      FunctionFrame frame{"g", nullptr};
      FunctionScope scope(frame);
      return reportDivisionByZero("u", 1, "v", 0);
    });
  });
  EXPECT_EQ(code, 1);
  EXPECT_EQ(FunctionCallTrace, nullptr);
  const std::string& m = capturedMessages();
  ASSERT_NE(m.find("The stack of functions is:"), std::string::npos) << m;
  // The stack is printed from the innermost frame outwards: g, then the equation's call text.
  EXPECT_LT(m.find("g\n"), m.find("f(x)")) << m;
  // The releasing form clears the trace through resetModelCall.
  framedCallReleasing(text, [] { return 0; });
  EXPECT_EQ(FunctionCallTrace, nullptr);
  currentState().host.messageCallback = nullptr;
  PendingErrorCode = 0;
}

TEST(StatementHelpers, FoldedStoreIsFramedAndObserved) {
  seen.clear();
  chainObserver = &observer;
  double W[3] = {};
  int ierr = 0;
  ModelCall c{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr, nullptr, W, nullptr, nullptr, nullptr, nullptr, &ierr, 0};
  // A pass made by hand for link 24, without the runner; the store needs only W and the observer.
  ChainPass p{c, 24};
  storeFolded(p, keepCallText("h_props_pT(1, 2)"), 2, 230313.82555502);
  chainObserver = nullptr;
  EXPECT_EQ(W[2], 230313.82555502);
  EXPECT_EQ(FunctionCallTrace, nullptr);
  EXPECT_EQ(seen, std::vector<std::string>{"link 24: W[2]"});
}

TEST(StatementHelpers, CallTextsAreCutAndKept) {
  // Up to 400 characters are kept whole; a longer text keeps its first 397 and ends in three dots,
  // again 400 in all.
  struct Case {
    size_t length, kept;
    bool dots;
  } cases[] = {{399, 399, false}, {400, 400, false}, {401, 400, true}, {1000, 400, true}};
  for (const Case& c : cases) {
    std::string text(c.length, 'x');
    // The two letters straddle the cut: index 396 is the last character kept from a long text,
    // index 397 the first one the dots replace. At length 400 the b survives.
    text[396] = 'a';
    text[397] = 'b';
    const char* kept = keepCallText(text);
    const std::string k = kept;
    EXPECT_EQ(k.size(), c.kept);
    EXPECT_EQ(k.compare(0, 397, text, 0, 397), 0);
    EXPECT_EQ(k.size() == 400 && k.substr(397) == "...", c.dots) << c.length;
    // Both sides are const char*, so this compares addresses, not characters.
    EXPECT_EQ(keepCallText(text), kept);   // the same storage for the same text
  }
  const char* first = memberText("tsat(tan.vol[{k}].p, tan.boundary[{k}].p)", 1);
  EXPECT_STREQ(first, "tsat(tan.vol[1].p, tan.boundary[1].p)");
  const char* twelfth = memberText("tsat(tan.vol[{k}].p, tan.boundary[{k}].p)", 12);
  EXPECT_STREQ(twelfth, "tsat(tan.vol[12].p, tan.boundary[12].p)");
  // The text for member 12 must not reuse the storage of member 1, since callers hold on to the
  // pointers.
  EXPECT_STREQ(first, "tsat(tan.vol[1].p, tan.boundary[1].p)");   // still valid
}

}  // namespace

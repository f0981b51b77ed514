// The built-in model's variable table and descriptor: the state order, the pinned W
// elements, the snapshot sources and homotopy unknowns by name, the dimensions that
// blockB and getModelDimensions report, the slot map of the chain's statics, the
// self-checks against planted faults, and the generator on planted data files.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "builtin_variables.h"
#include "model/builtin/chain_statics.h"
#include "model/builtin/table_checks.h"
#include "model/interface/model_descriptor.h"
#include "model/interface/model_statics.h"
#include "support/test_fixtures.h"

namespace {

const VariableTable& table() { return thisModel().variables; }

// The names of one type, in table order.
std::vector<std::string> namesOf(int type) {
  // The position in the result is the variable's place within its own type, not its row in the
  // table; the descriptor tests below use it to turn a W or F element into a name.
  std::vector<std::string> names;
  for (int i = 0; i < table().count; ++i)
    if (variableType(table().entries[i]) == type) names.push_back(table().entries[i].name);
  return names;
}

std::string layer(const std::string& element, int j) {
  return element + ".opa.lay[" + std::to_string(j) + "]";
}

// The state vector's order as the initialization writes it: flue walls, jacket layers
// (both layers of an element before the next), volumes, top, base.
std::vector<std::string> expectedStates() {
  // The sections take 20 + 2 * 20 + 20 + 2 + 1 = 83 places: flue walls at 0 to 19, jacket layers
  // at 20 to 59, volumes at 60 to 79, the top at 80 and 81 and the base at 82.
  std::vector<std::string> s;
  for (int k = 1; k <= 20; ++k) s.push_back(layer("tan.flueWall[" + std::to_string(k) + "]", 1) + ".T[1]");
  for (int k = 1; k <= 20; ++k)
    for (int j = 1; j <= 2; ++j) s.push_back(layer("tan.tanJac[" + std::to_string(k) + "]", j) + ".T[1]");
  for (int k = 1; k <= 20; ++k) s.push_back("tan.vol[" + std::to_string(k) + "].dynBal.medium.h");
  s.push_back("tan.tanTop.opa.lay[1].T[1]");
  s.push_back("tan.tanTop.opa.lay[2].T[1]");
  s.push_back("tan.tanBas.opa.lay[1].T[1]");
  return s;
}

TEST(BuiltinVariableTable, StatesAndDerivativesInStateVectorOrder) {
  const std::vector<std::string> states = namesOf(variableState);
  EXPECT_EQ(states, expectedStates());
  const std::vector<std::string> derivatives = namesOf(variableStateDerivative);
  ASSERT_EQ(derivatives.size(), 83u);
  EXPECT_EQ(derivatives[0], "tan.flueWall[1].opa.lay[1].der(T[1])");
  EXPECT_EQ(derivatives[21], "tan.tanJac[1].opa.lay[2].der(T[1])");
  EXPECT_EQ(derivatives[74], "tan.vol[15].dynBal.medium.der(h)");
  EXPECT_EQ(derivatives[82], "tan.tanBas.opa.lay[1].der(T[1])");
  // Start values: what the start call gives with the default parameters.
  for (int i = 0; i < table().count; ++i) {
    const VariableEntry& v = table().entries[i];
    if (variableType(v) != variableState) continue;
    const double expected = std::string(v.name).find(".vol[") != std::string::npos
                                ? 230313.82555502 : 333.15;
    EXPECT_EQ(v.value, expected) << v.name;
    // The parameters fill the first rows of the table, so the row minus their number is the place
    // in the state vector, and it must equal the index that the row stores.
    EXPECT_EQ(v.index, static_cast<int>(i - namesOf(variableParameter).size())) << v.name;
  }
}

// The W element of a name (its running number among the auxiliary variables), or -1.
int elementOf(const std::string& name) {
  int element = 0;
  for (int i = 0; i < table().count; ++i) {
    const VariableEntry& v = table().entries[i];
    if (variableType(v) != variableAuxiliary) continue;
    if (name == v.name) return element;
    ++element;
  }
  return -1;
}

TEST(BuiltinVariableTable, PinsHoldWherePlacedAndThePendingCloseTheTable) {
  int pending = 0;
  // A pin is the element asked for, while element is where the name was put. checkPins returns the
  // faults among the pins below auxiliaryRows and gives the number of the other pins in pending.
  EXPECT_EQ(checkPins(builtin::pinnedElements, builtin::auxiliaryRows, &pending), 0);
  // Every pin below the number of W rows holds.
  EXPECT_EQ(elementOf("onOffController.y"), 62);
  EXPECT_EQ(elementOf("burn.heaGasBas.dT"), 122);
  // The rows are parameters, states, derivatives, then auxiliary variables, and there is one
  // derivative for each state, hence 2 * stateRows. The offset 62 is the W element.
  const VariableEntry& y = table().entries[builtin::parameterRows + 2 * builtin::stateRows + 62];
  EXPECT_STREQ(y.name, "onOffController.y");
  EXPECT_EQ(variableAttributes(y), dataBoolean);
  // The others are pending: they fill the elements left, in pin order.
  int placed = 0, lastPending = -1, lastElement = -1;
  // The walk ends at a null name, not at a count. A pending pin and its element must both rise
  // from one pending entry to the next; both start at -1 so that the first one passes.
  for (const builtin::PinnedElement* p = builtin::pinnedElements; p->name != nullptr; ++p) {
    EXPECT_EQ(elementOf(p->name), p->element) << p->name;
    if (p->pin < builtin::auxiliaryRows) {
      ++placed;
      continue;
    }
    EXPECT_GT(p->pin, lastPending);
    EXPECT_GT(p->element, lastElement) << p->name;
    lastPending = p->pin;
    lastElement = p->element;
  }
  std::printf("W rows %d, pins %d: %d placed, %d pending\n", builtin::auxiliaryRows,
              builtin::pinnedRows, placed, pending);
  EXPECT_EQ(placed + pending, builtin::pinnedRows);
}

// Part of the snapshot's slot table by name: (slot, name, vector).
TEST(BuiltinDescriptor, SnapshotSourcesAndHomotopyUnknownsByName) {
  // The expected list is built by appending, so the order of the calls below is the slot order: w
  // adds a W source, f the derivative of a volume's state, and jacket two W sources in a row. The
  // first four calls fill slots 0 to 3, the two loops 4 to 21, tan.heaBasWat.dT slot 22, f(15)
  // slot 23 and jacket(15) slots 24 and 25.
  std::vector<std::pair<std::string, int>> expected;   // name, vector
  auto w = [&](const std::string& n) { expected.push_back({n, snapshotOfW}); };
  auto f = [&](int k) { expected.push_back({"tan.vol[" + std::to_string(k) + "].dynBal.medium.der(h)", snapshotOfF}); };
  auto fw = [](int k) { return "tan.heaFluWat[" + std::to_string(k) + "].dT"; };
  auto wj = [](int k) { return "tan.heaWatJac[" + std::to_string(k) + "].dT"; };
  auto jacket = [&](int k) {
    w("tan.tanJac[" + std::to_string(k) + "].opa.lay[1].port_b.T");
    w("tan.tanJac[" + std::to_string(k) + "].opa_b.T");
  };
  w(fw(15)); w(wj(15)); w(fw(1)); w("tan.tanTop.opa_b.T");
  for (int k = 2; k <= 14; ++k) w(fw(k));
  for (int k = 16; k <= 20; ++k) w(fw(k));
  w("tan.heaBasWat.dT"); f(15); jacket(15); w(wj(20)); f(20);
  for (int k = 16; k <= 19; ++k) { w(wj(k)); f(k); }
  jacket(19); w("burn.heaGasBas.dT");
  for (int k = 20; k >= 2; --k) w("tan.T_F[" + std::to_string(k) + "]");
  w("tan.heaGasFlu[20].dT");
  for (int k = 18; k >= 1; --k) w("tan.heaGasFlu[" + std::to_string(k) + "].dT");
  w("tan.T_F[1]"); w("tan.heaGasFlu[19].dT");
  for (int k = 18; k >= 16; --k) jacket(k);
  w("tan.convConBou3.dT");
  for (int k = 1; k <= 14; ++k) { w(wj(k)); f(k); }
  for (int k = 14; k >= 1; --k) jacket(k);
  w("tan.tanTop.opa.lay[1].port_b.T"); jacket(20);

  const ModelDescriptor& m = thisModel();
  ASSERT_EQ(m.snapshotSlots, 145);
  ASSERT_EQ(expected.size(), 145u);
  const std::vector<std::string> aux = namesOf(variableAuxiliary);
  const std::vector<std::string> der = namesOf(variableStateDerivative);
  for (int k = 0; k < 145; ++k) {
    const SnapshotSource& s = m.snapshots[k];
    ASSERT_EQ(s.vector, expected[k].second) << "slot " << k;
    // The index counts within the source's own vector, so the same number means a different
    // variable in W and in F. at throws on an index past the end instead of reading beyond the
    // list.
    const std::string name = s.vector == snapshotOfW ? aux.at(s.index) : der.at(s.index);
    EXPECT_EQ(name, expected[k].first) << "slot " << k;
  }
  // The homotopy unknowns in the order of their systems 1 to 21.
  ASSERT_EQ(m.homotopyUnknownCount, 21);
  EXPECT_EQ(aux.at(m.homotopyUnknowns[0]), "tan.convTopAmb.dT");
  // Unknown 0 belongs to the top; unknown i takes jacket element jacketOrder[i - 1], so unknown 1
  // is element 15, unknown 6 is element 14 and unknown 20 is element 20.
  const int jacketOrder[20] = {15, 19, 18, 17, 16, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 20};
  for (int i = 1; i <= 20; ++i)
    EXPECT_EQ(aux.at(m.homotopyUnknowns[i]),
              "tan.convJacAmb[" + std::to_string(jacketOrder[i - 1]) + "].dT");
  ASSERT_EQ(m.discreteCount, 1);
  EXPECT_EQ(aux.at(m.discretes[0].index), "onOffController.y");
}

TEST(BuiltinDescriptor, DimensionsComeFromTheTableCounts) {
  const VariableCounts c = countVariables(table());
  const int nw = c.ofType[variableAuxiliary], np = c.ofType[variableParameter];
  EXPECT_EQ(nw, builtin::auxiliaryRows);
  EXPECT_EQ(np, builtin::parameterRows);
  // With iopt 2 the test asks blockB for the counts alone and passes null for the eight pointers
  // after the time; a change that makes this call read through one of them would crash the test.
  int iopt = 2, info[3] = {}, sig[8] = {}, dim[20] = {}, ierr = 0;
  double time = 0;
  blockB(&iopt, info, sig, dim, &time, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
         nullptr, nullptr, &ierr);
  EXPECT_EQ(ierr, 0);
  const int expectedSig[8] = {83, 0, 0, 1, nw, np, c.ofType[variableAlias], c.ofType[variableAlias]};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(sig[i], expectedSig[i]) << "SIG(" << i + 1 << ")";
  // The keys are numbered from 1, hence dim[index - 1]. DIM(9) is a sum: 83 + 0 + 212 + 4 = 299
  // plus the number of W rows. DIM(14) is the number of the chain's temporaries, whose last slot
  // is 3002. Only the words listed here are compared.
  const std::map<int, int> expectedDim = {{1, 83}, {2, 0}, {3, 0}, {4, 212}, {5, nw}, {6, np},
                                          {7, 105}, {8, 145}, {9, 83 + 0 + 212 + nw + 4},
                                          {12, 83}, {13, 0}, {14, 3003}, {16, 0}};
  for (const auto& [index, value] : expectedDim) EXPECT_EQ(dim[index - 1], value) << "DIM(" << index << ")";
  int d[11];
  getModelDimensions(&d[0], &d[1], &d[2], &d[3], &d[4], &d[5], &d[6], &d[7], &d[8], &d[9], &d[10]);
  const int expectedWords[11] = {83, 63, 0, 0, nw, np, 0, 105, 106, 0, 0};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(d[i], expectedWords[i]) << "word " << i;
}

TEST(BuiltinDescriptor, ModelSizesAreStatesSystemsAuxiliariesParametersAndRelations) {
  const VariableCounts c = countVariables(table());
  int z[9];
  // -7 is none of the expected words, so one that getModelSizes leaves unwritten is seen and not
  // taken for one of the expected zeros.
  for (int& word : z) word = -7;
  getModelSizes(&z[0], &z[1], &z[2], &z[3], &z[4], &z[5], &z[6], &z[7], &z[8]);
  const int expected[9] = {83, 63, 0, 0, c.ofType[variableAuxiliary], c.ofType[variableParameter],
                           106, 0, 0};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(z[i], expected[i]) << "word " << i;
}

TEST(BuiltinDescriptor, UpdateStateDifferenceChangesNothing) {
  int flag = 1;
  double states[83], previous[83];
  // Every value differs from every other (300 to 382 and -1 to -83), so a copy, a shift or a
  // difference written to either array would show.
  for (int i = 0; i < 83; ++i) {
    states[i] = 300.0 + i;
    previous[i] = -1.0 - i;
  }
  updateStateDifference(&flag, states, previous);
  EXPECT_EQ(flag, 1);
  for (int i = 0; i < 83; ++i) {
    EXPECT_EQ(states[i], 300.0 + i);
    EXPECT_EQ(previous[i], -1.0 - i);
  }
}

TEST(BuiltinStatics, SlotMapMatchesItsOwnersAndIsDisjoint) {
  // The expected numbers show how the sections join: the medium records are 44 slots apart, so
  // number 13 starts at 1014 + 12 * 44 = 1542 and number 20 ends at 1014 + 19 * 44 + 43 = 1893.
  // The surface losses follow at 1894 with 4 slots each, the 21st ending at 1894 + 20 * 4 + 3 =
  // 1977.
  struct Case {
    int slot, expected;
  } cases[] = {
      {chainSlot::volumeFlowNominal(1), 0},   {chainSlot::volumeFlowNominal(20), 323},
      {chainSlot::inflowRecord(14), 677},      {chainSlot::inflowRecord(1), 885},
      {chainSlot::inflowRecord(19), 901},      {chainSlot::inflowRecord(20), 965},
      {chainSlot::inflowRecord(15), 981},      {chainSlot::mediumFirst(1), 1014},
      {chainSlot::mediumFirst(13), 1542},      {chainSlot::mediumFirst(20) + 43, 1893},
      {savedSlot::sourceOutflowEnthalpy(20), 19}, {savedSlot::controllerStart, 20},
      {if97rho, 11}, {if97h, 5}, {curveH, 6},
      {chainSlot::surfaceLossFirst(1), 1894},  {chainSlot::surfaceLossFirst(21) + 3, 1977},
  };
  for (const Case& c : cases) EXPECT_EQ(c.slot, c.expected);
  SlotRange ranges[512];
  const int n = chainSlotRanges(ranges, 512);
  ASSERT_LE(n, 512);
  EXPECT_EQ(checkSlotRanges(ranges, n), 0);
  for (int i = 0; i < n; ++i) {
    // No range of the constant and parameter sections reaches into the dynamic sections'.
    if (ranges[i].array == slotsOfTemporaries && ranges[i].first < chainSlot::dynamicSectionsFirst) {
      EXPECT_LT(ranges[i].first + ranges[i].length - 1, chainSlot::dynamicSectionsFirst);
    }
  }
  EXPECT_EQ(builtinSelfCheck(), 0);
}

TEST(BuiltinStatics, ResetZeroesTemporariesAndSavedValues) {
  Chain.ChainTemporaries[3002] = 1.5;
  Chain.SavedInitialValues[10020] = 2.5;
  Chain.SavedInitialValues[0] = 3.5;
  resetModelState();
  EXPECT_EQ(Chain.ChainTemporaries[3002], 0.0);
  EXPECT_EQ(Chain.SavedInitialValues[10020], 0.0);
  EXPECT_EQ(Chain.SavedInitialValues[0], 0.0);
}

// The self-checks against planted faults.
TEST(BuiltinSelfChecks, CatchPlantedFaults) {
  captureMessages();
  // The fifth row repeats the first state's name under another type, so names must be unique
  // across the whole table. The order check below gets only the first four rows, the states and
  // derivatives.
  const VariableEntry duplicate[] = {stateEntry("a.T[1]", "", 1, 0), stateEntry("b.T[1]", "", 1, 1),
                                     derivativeEntry("a.der(T[1])", ""),
                                     derivativeEntry("b.der(T[1])", ""), auxiliaryEntry("a.T[1]", "")};
  EXPECT_EQ(checkUniqueNames({duplicate, 5}), 1);
  EXPECT_NE(capturedMessages().find("Variable table: name a.T[1] twice."), std::string::npos);
  EXPECT_EQ(checkStateOrder({duplicate, 4}), 0);
  const VariableEntry swapped[] = {stateEntry("a.T[1]", "", 1, 0), stateEntry("b.T[1]", "", 1, 1),
                                   derivativeEntry("b.der(T[1])", ""),
                                   derivativeEntry("a.der(T[1])", "")};
  EXPECT_EQ(checkStateOrder({swapped, 4}), 1);
  const VariableEntry aliasZero[] = {auxiliaryEntry("w", ""),
                                     aliasEntry("v", "", aliasOfAuxiliary, 0, 0)};
  EXPECT_EQ(checkVariableTable({aliasZero, 2}), 1);
  EXPECT_NE(capturedMessages().find("alias value 0"), std::string::npos);

  // With 5 rows pin 2 is inside the table, and b, placed at 3, is a fault. With 2 rows pin 2 lies
  // beyond the last element, 1, so b counts as pending while a still holds its pin 1.
  const builtin::PinnedElement pins[] = {{"a", 1, 1}, {"b", 2, 3}, {nullptr, -1, -1}};
  int pending = 0;
  EXPECT_EQ(checkPins(pins, 5, &pending), 1);
  EXPECT_EQ(checkPins(pins, 2, &pending), 0);
  EXPECT_EQ(pending, 1);

  // 10 + 16 - 1 = 25 is the last slot of first and also the first slot of second, the smallest
  // possible overlap. The same numbers in two different arrays, as in the next case, are no
  // conflict.
  const SlotRange overlapping[] = {{"first", slotsOfTemporaries, 10, 16},
                                   {"second", slotsOfTemporaries, 25, 2}};
  EXPECT_EQ(checkSlotRanges(overlapping, 2), 1);
  EXPECT_NE(capturedMessages().find("Chain slots: first and second share slot 25."),
            std::string::npos);
  const SlotRange apart[] = {{"first", slotsOfTemporaries, 10, 16},
                             {"second", slotsOfSavedValues, 25, 2}};
  EXPECT_EQ(checkSlotRanges(apart, 2), 0);
  const SlotRange outside[] = {{"last", slotsOfTemporaries, 3000, 4}};
  EXPECT_EQ(checkSlotRanges(outside, 1), 1);
  const SlotRange savedEnd[] = {{"last", slotsOfSavedValues, 10020, 1}};
  EXPECT_EQ(checkSlotRanges(savedEnd, 1), 0);
  // EXPECT does not leave the test, so this line is reached even after a failed check, and the
  // callback does not stay set for later tests.
  currentState().host.messageCallback = nullptr;
}

// The generator on small data files.
class VariableGenerator : public ::testing::Test {
 protected:
  // Runs the generator on header + rows; its exit code, and its output in out.
  int generate(const std::string& rows) {
    const std::string header =
        "# test\ntype\tname\tdescription\tstart\tmin\tmax\tnominal\tdatatype\talias_target\t"
        "alias_sign\tpin\twriter\n";
    dir.write("v.tsv", header + rows);
    const ProgramResult r = runProgram(
        "/usr/bin/python3",
        {std::string(TARVRUN_SOURCE_DIR) + "/scripts/generate_variables.py", dir.file("v.tsv"),
         dir.file("out")},
        dir);
    out = r.err;
    return r.exitCode;
  }
  static std::string row(const std::string& type, const std::string& name,
                         const std::string& pin = "", const std::string& alias = "",
                         const std::string& sign = "") {
    return type + "\t" + name + "\t\t0\t0\t0\t0\tReal\t" + alias + "\t" + sign + "\t" + pin +
           "\tstatement\n";
  }
  TemporaryDirectory dir;
  std::string out;
};

TEST_F(VariableGenerator, RefusesFaultyDataWithTheLine) {
  const std::string state = row("state", "s.T[1]") + row("derivative", "s.der(T[1])");
  struct Case {
    std::string rows, message;
  } cases[] = {
      {state + row("auxiliary", "a") + row("auxiliary", "a"), "variables.tsv:6: duplicate name \"a\""},
      {state + row("auxiliary", "a") + row("alias", "b", "", "a", "0"), "alias sign must be 1 or -1"},
      {state + row("alias", "b", "", "nowhere", "1"), "alias target \"nowhere\" is not in the table"},
      {state + row("auxiliary", "a") + row("alias", "b", "", "a", "1") + row("alias", "c", "", "b", "-1"),
       "alias target \"b\" is an alias itself"},
      {row("state", "s.T[1]") + row("state", "r.T[1]") + row("derivative", "r.der(T[1])") +
           row("derivative", "s.der(T[1])"),
       "is not that of state \"s.T[1]\""},
      {state + row("auxiliary", "a", "4") + row("auxiliary", "b", "4"), "pin 4 taken twice"},
      {state + row("parameter", "p", "4"), "only auxiliary variables are pinned"},
      {state + row("auxiliary", "a.b") + row("auxiliary", "a_b"), "gives the same constant"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(generate(c.rows), 1) << c.message;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    // The cases share one directory, so this also shows that no earlier case left a header: a
    // refused run must leave none behind.
    EXPECT_FALSE(dir.exists("out/builtin_variables.h")) << c.message;
  }
}

TEST_F(VariableGenerator, PlacesPinsThenFileOrderThenPendingPins) {
  // Five W rows: b keeps its pin 1; a and d take 0 and 2 in file order; the pins 7 and 9
  // lie beyond the table and take 3 and 4 in pin order.
  ASSERT_EQ(generate(row("auxiliary", "a") + row("auxiliary", "b", "1") + row("auxiliary", "c", "9") +
                     row("auxiliary", "d") + row("auxiliary", "e", "7") +
                     row("parameter", "p") + row("alias", "x", "", "e", "-1")),
            0)
      << out;
  const std::string h = dir.read("out/builtin_variables.h");
  for (const char* line : {"constexpr int a = 0;", "constexpr int b = 1;", "constexpr int d = 2;",
                           "constexpr int e = 3;", "constexpr int c = 4;", "constexpr int p = 0;",
                           "constexpr int auxiliaryRows = 5;"})
    EXPECT_NE(h.find(line), std::string::npos) << line;
  const std::string cpp = dir.read("out/builtin_variables.cpp");
  // The alias: category 5 (auxiliary) in bits 3-5, sign -1, the target's element.
  EXPECT_NE(cpp.find("{47, \"x\", \"\", -1.0, 0.0, 0.0, 0.0, 3},"), std::string::npos) << cpp;
  // Parameters come before the auxiliary variables in the table although p stands behind them in
  // the data, and the auxiliary rows follow their elements: a 0, b 1, d 2, e 3.
  EXPECT_LT(cpp.find("\"p\""), cpp.find("\"a\""));
  EXPECT_LT(cpp.find("\"a\""), cpp.find("\"b\""));
  EXPECT_LT(cpp.find("\"d\""), cpp.find("\"e\""));
  // Name, pin and element, in the order of PinnedElement: e asked for 7 and got 3, so in a table
  // of five W rows it is pending.
  EXPECT_NE(cpp.find("{\"e\", 7, 3},"), std::string::npos);
}

}  // namespace

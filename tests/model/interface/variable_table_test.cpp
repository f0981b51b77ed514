// test-model: scripted
// The self-checks of a variable table and of a model descriptor: each fault is refused
// with a message naming it; a sound table and descriptor pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/interface/model_descriptor.h"
#include "model/interface/model_statics.h"
#include "common/simulator_state.h"
#include "common/state_record.h"
#include "support/test_fixtures.h"

namespace {

// Feeds hand-built tables and descriptors to checkVariableTable and checkModelDescriptor and
// compares both the return value and the captured message text with what each case expects. The
// fixture starts every test from a reset simulator state with messages captured. The tests then
// walk through lists of cases, emptying the capture buffer before each one so that a message can
// only be matched with the case that caused it. A sound input must return 0, a refused one 1.
class TableChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    resetSimulatorState();
    captureMessages();
  }
  // Unhooks the callback so that no message of a later test reaches this capture.
  void TearDown() override { currentState().host.messageCallback = nullptr; }
};

TEST_F(TableChecks, FaultyEntriesAreRefused) {
  // The last argument is the zero-based position among entries of the same type, so p0 and x0 are
  // both 0 although they are neighbours in one table. The faulty cases break this: q is the second
  // parameter and should have 1 but carries 2.
  const VariableEntry p0 = parameterEntry("p", "", 1.0, 0);
  const VariableEntry x0 = stateEntry("x", "", 1.0, 0);
  const VariableEntry w = auxiliaryEntry("w", "");
  // Entry numbers in the messages count from 1 over the whole table, whatever the type: a is entry
  // 3 after p0 and w. The alias of parameter 1 is out of range because p0 is the only parameter,
  // at index 0.
  struct Case {
    const char* what;
    std::vector<VariableEntry> entries;
    const char* message;   // "" when sound
  } cases[] = {
      {"sound", {p0, x0, w, aliasEntry("a", "", aliasOfAuxiliary, 0, -1)}, ""},
      {"alias value 0",
       {p0, w, VariableEntry{variableAlias | aliasOfAuxiliary << 3, "a", "", 0.0, 0, 0, 0, 0}},
       "Variable table: entry 3 (a): alias value 0 (the sign must be +1 or -1).\n"},
      {"alias beyond its category",
       {p0, w, aliasEntry("a", "", aliasOfParameter, 1, 1)},
       "Variable table: entry 3 (a): alias target outside its category.\n"},
      {"alias of an unknown category",
       {p0, aliasEntry("a", "", 0, 0, 1)},
       "Variable table: entry 2 (a): alias of an unknown category.\n"},
      {"parameter out of order",
       {p0, parameterEntry("q", "", 2.0, 2)},
       "Variable table: entry 2 (q): index is not its position among its type.\n"},
      {"state out of order",
       {stateEntry("x", "", 1.0, 1)},
       "Variable table: entry 1 (x): index is not its position among its type.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    capturedMessages().clear();
    // The table only points into the case's vector, which outlives the check.
    const VariableTable table = {c.entries.data(), static_cast<int>(c.entries.size())};
    EXPECT_EQ(checkVariableTable(table), *c.message ? 1 : 0);
    if (*c.message)
      EXPECT_NE(capturedMessages().find(c.message), std::string::npos) << capturedMessages();
    else
      EXPECT_EQ(capturedMessages(), "");
  }
}

TEST_F(TableChecks, DescriptorBeyondItsTableOrCapacities) {
  // One derivative and one auxiliary give F and W a single slot each, so index 0 is the last valid
  // one and index 1 is already outside.
  const VariableEntry entries[] = {stateEntry("x", "", 1.0, 0), derivativeEntry("der(x)", ""),
                                   auxiliaryEntry("w", "")};
  const SnapshotSource inside[] = {{snapshotOfW, 0}, {snapshotOfF, 0}};
  const SnapshotSource outside[] = {{snapshotOfF, 1}};
  const DiscreteVariable beyond[] = {{"d", 1}};
  auto chain = [](ModelCall&) {};
  // Sits exactly on the limit of two crossing functions per relation: 2 relations need 4.
  const ModelDescriptor sound = {.variables = {entries, 3}, .chain = chain, .crossingFunctions = 4,
                                 .relations = 2, .anticipatedPairs = 1, .snapshots = inside,
                                 .snapshotSlots = 2};
  EXPECT_EQ(checkModelDescriptor(sound), 0);
  // Each case keeps the other limits satisfied so that the intended check is the one that answers:
  // 500 relations come with 1000 crossing functions, for instance. The number in parentheses is
  // the offending count, or the zero-based index of the snapshot source or discrete variable.
  struct Case {
    const char* what;
    ModelDescriptor model;
    const char* message;
  } cases[] = {
      {"no chain", {.variables = {entries, 3}}, "Model descriptor: no equation chain (0).\n"},
      {"too few crossing functions",
       {.variables = {entries, 3}, .chain = chain, .crossingFunctions = 3, .relations = 2},
       "Model descriptor: fewer crossing functions than two per relation (3).\n"},
      {"relations beyond the capacity",
       {.variables = {entries, 3}, .chain = chain, .crossingFunctions = 1000, .relations = 500},
       "Model descriptor: relations beyond the capacity (500).\n"},
      {"anticipated pairs beyond the relations",
       {.variables = {entries, 3}, .chain = chain, .crossingFunctions = 2, .relations = 1,
        .anticipatedPairs = 2},
       "Model descriptor: anticipated pairs beyond the relations (2).\n"},
      {"snapshot source outside F",
       {.variables = {entries, 3}, .chain = chain, .snapshots = outside, .snapshotSlots = 1},
       "Model descriptor: snapshot source outside W or F (0).\n"},
      {"discrete variable outside W",
       {.variables = {entries, 3}, .chain = chain, .discretes = beyond, .discreteCount = 1},
       "Model descriptor: discrete variable outside W (0).\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    capturedMessages().clear();
    EXPECT_EQ(checkModelDescriptor(c.model), 1);
    EXPECT_NE(capturedMessages().find(c.message), std::string::npos) << capturedMessages();
  }
}

TEST_F(TableChecks, ColumnGroupsOfAWrongLayoutAreRefused) {
  // three states; the sound table groups x1 with x3 (rows 1 and 3) and x2 alone (row 2)
  const VariableEntry entries[] = {stateEntry("x1", "", 1.0, 0), stateEntry("x2", "", 1.0, 1),
                                   stateEntry("x3", "", 1.0, 2), derivativeEntry("der(x1)", ""),
                                   derivativeEntry("der(x2)", ""), derivativeEntry("der(x3)", "")};
  auto chain = [](ModelCall&) {};
  // Word 0 is the number of groups. Each group follows as a column count and its one-based
  // columns: 2, 1, 3 and then 1, 2. The row map holds one word per state for each group, naming
  // the group's column that acts on that row, or 0 for none. The length is thus 1 + 3 + 2 + 2 * 3
  // = 12.
  const std::vector<int> sound = {2, 2, 1, 3, 1, 2, /* row map */ 1, 0, 3, 0, 2, 0};
  // The number in a message is the state for a state fault, the group for a fault inside a group,
  // and 0 for the table as a whole. A lone 0 is sound even though it leaves the states ungrouped.
  struct Case {
    const char* what;
    std::vector<int> table;
    int length;            // -1: the table's size
    const char* message;   // "" when sound
  } cases[] = {
      {"sound", sound, -1, ""},
      {"sound, every state alone", {3, 1, 1, 1, 2, 1, 3, 1, 0, 0, 0, 2, 0, 0, 0, 3}, -1, ""},
      {"no groups", {0}, -1, ""},
      {"a state in two groups", {2, 2, 1, 2, 1, 2, 1, 0, 0, 0, 2, 0}, -1,
       "Jacobian column groups: state in two groups (2)."},
      {"a state in no group", {2, 1, 1, 1, 2, 1, 0, 0, 0, 2, 0}, -1,
       "Jacobian column groups: state in no group (3)."},
      {"a row map naming a column outside its group", {2, 2, 1, 3, 1, 2, 1, 0, 3, 0, 2, 1}, -1,
       "Jacobian column groups: row-map entry names a column outside its group (2)."},
      {"a row map naming no state", {2, 2, 1, 3, 1, 2, 1, 0, 3, 0, 2, -1}, -1,
       "Jacobian column groups: row-map entry names a column outside its group (2)."},
      {"a column beyond the states", {2, 2, 1, 4, 1, 2, 1, 0, 0, 0, 2, 0}, -1,
       "Jacobian column groups: group column outside the states (1)."},
      {"an empty group", {2, 0, 1, 3, 1, 2, 1, 0, 3, 0, 2, 0}, -1,
       "Jacobian column groups: group column count outside 1 to the number of states (1)."},
      {"more groups than states", {4, 1, 1, 1, 2, 1, 3, 1, 3}, -1,
       "Jacobian column groups: number of groups outside 0 to the number of states (0)."},
      {"a row map cut short", sound, 11,
       "Jacobian column groups: table length does not match its groups (0)."},
      {"the lists cut short", sound, 4,
       "Jacobian column groups: table ends inside the group lists (2)."},
      {"words beyond the row map", {2, 2, 1, 3, 1, 2, 1, 0, 3, 0, 2, 0, 0}, -1,
       "Jacobian column groups: table length does not match its groups (0)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    capturedMessages().clear();
    // An explicit length lets the cut-short cases pass the sound table with fewer words declared
    // than it holds. With 4, the lists end just before the count of group 2.
    const ModelDescriptor model = {
        .variables = {entries, 6},
        .chain = chain,
        .columnGroups = c.table.data(),
        .columnGroupsLength = c.length >= 0 ? c.length : static_cast<int>(c.table.size())};
    EXPECT_EQ(checkModelDescriptor(model), *c.message ? 1 : 0);
    if (*c.message)
      EXPECT_NE(capturedMessages().find(std::string("Model descriptor: ") + c.message),
                std::string::npos) << capturedMessages();
    else
      EXPECT_EQ(capturedMessages(), "");
  }
}

}  // namespace

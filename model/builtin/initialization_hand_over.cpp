// The sequences of links 35 and 36 as tables of family runs, one row per block, and the
// order of link 36's state start values.
#include "model/builtin/initialization_hand_over.h"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "builtin_variables.h"
#include "model/builtin/draw_off_tables.h"
#include "model/builtin/family_runs.h"
#include "model/builtin/flame_terms.h"
#include "model/builtin/initial_equations_members.h"
#include "model/builtin/medium_states.h"
#include "model/builtin/state_start.h"
#include "model/builtin/variable_names.h"
#include "common/messages.h"

namespace {

// One row of a link's sequence: the block it opens (noOpening: the rows before the link's
// first opening continue the block left open) and its statement runs in order.
constexpr int maxRunsPerRow = 3;
struct SequenceRow {
  int opening = noOpening;
  FamilyRun runs[maxRunsPerRow] = {};
  int count = 0;
};

template <std::size_t N>
struct Sequence {
  std::array<SequenceRow, N> rows{};
  std::size_t size = 0;
  constexpr void add(int opening, std::initializer_list<FamilyRun> runs) {
    SequenceRow& r = rows[size++];
    r.opening = opening;
    for (const FamilyRun& run : runs) r.runs[r.count++] = run;
  }
};

// Source k's inflow state in direct form, B(k), and the save of its outflow enthalpy,
// S(k).
constexpr FamilyRun inflow(int k) { return {runInflowStateDirect, k, k}; }
constexpr FamilyRun save(int k) { return {runInflowState, k, k, inflowSave, inflowSave}; }

constexpr int link35Rows = 41;
constexpr Sequence<link35Rows> link35 = [] {
  Sequence<link35Rows> s;
  s.add(noOpening, {{runFlueInputAndWeight, 13, 14}, inflow(14)});
  s.add(blockInitialization, {save(14)});
  for (int k = 13; k >= 1; --k) {
    s.add(blockInitialEquations, {inflow(k)});
    s.add(blockInitialization, {save(k)});
  }
  s.add(blockInitialEquations, {{runFlueInputAndWeight, 16, 19}, inflow(19)});
  s.add(blockInitialization, {save(19)});
  for (int k = 18; k >= 16; --k) {
    s.add(blockInitialEquations, {inflow(k)});
    s.add(blockInitialization, {save(k)});
  }
  s.add(blockInitialEquations, {inflow(20)});
  s.add(blockInitialization, {save(20)});
  s.add(blockInitialEquations, {{runBurnerTerm, flameMinusAmbient, floorRadiation},
                                {runFlueInputAndWeight, 15, 15, pairWeight, pairWeight},
                                {runInflowStateDirect, 15, 15, inflowDirectEnthalpy, inflowDirectEnthalpy}});
  s.add(blockInitialization, {save(15)});
  s.add(blockInitialEquations, {{runDefaultStateDirect, defaultStateTank, defaultStateTank},
                                {runBoundaryMediumDirect, 1, 20},
                                {runVolumeSaturation, 1, 7}});
  return s;
}();
static_assert(link35.size == link35Rows, "link 35 has 41 rows");

// Link 36's state start values, one member each, in the order of finalStateOrder.
constexpr int stateStarts = 83;
void runFinalStateStart(ChainPass& p, int position, int from, int to) {
  AssignmentWindow window{from, to};
  if (window.take())
    storeStateStart(p, initialMembers().states[static_cast<std::size_t>(finalStateOrder()[position - 1])],
                    stateStartAtLink36);
}

constexpr int link36Rows = 3;
constexpr Sequence<link36Rows> link36 = [] {
  Sequence<link36Rows> s;
  s.add(noOpening, {{runVolumeSaturation, 8, 20}, {runFinalStateStart, 1, stateStarts}});
  s.add(blockInitialization,
        {{runDrawOffTable, 1, drawOffTableCount}, {runControllerStartValue, 0, 0}});
  s.add(blockInitialEquations, {});
  return s;
}();
static_assert(link36.size == link36Rows, "link 36 has 3 rows");

// The statement run of row Row of a sequence.
template <const auto& S, std::size_t Row>
int runRow(ChainPass& p) {
  runFamilies(p, S.rows[Row].runs, S.rows[Row].count);
  return statementsDone;
}

// The segments of a sequence: each row's opening (a row that continues the open block has
// none: a segment without opening and run is passed over), then its statements.
template <const auto& S, std::size_t... Row>
constexpr auto segmentsOf(std::index_sequence<Row...>) {
  std::array<ChainSegment, 2 * sizeof...(Row)> segments{};
  std::size_t n = 0;
  ((segments[n++] = {S.rows[Row].opening, nullptr}, segments[n++] = {noOpening, &runRow<S, Row>}),
   ...);
  return segments;
}

constexpr auto link35Segments = segmentsOf<link35>(std::make_index_sequence<link35Rows>());
constexpr auto link36Segments = segmentsOf<link36>(std::make_index_sequence<link36Rows>());

// The 12 rows of link 36's order of the states (fW k: tan.flueWall[k].opa.lay[1], tJ k j:
// tan.tanJac[k].opa.lay[j], vol k: tan.vol[k].dynBal.medium.h).
std::string flueWall(int k) { return "tan.flueWall[" + std::to_string(k) + "].opa.lay[1].T[1]"; }
std::string jacket(int k, int j) {
  return "tan.tanJac[" + std::to_string(k) + "].opa.lay[" + std::to_string(j) + "].T[1]";
}
std::string volume(int k) { return "tan.vol[" + std::to_string(k) + "].dynBal.medium.h"; }

struct StateOrder {
  int elements[stateStarts] = {};
  int count = 0;
  NameResolver names;
};

const StateOrder& stateOrder() {
  static const StateOrder order = [] {
    StateOrder o;
    std::vector<std::string> n;
    auto segmentWalls = [&](int k) {
      n.push_back(jacket(k, 2));
      n.push_back(jacket(k, 1));
      n.push_back(flueWall(k));
    };
    n.push_back(volume(15));                                         // 1
    n.push_back(jacket(15, 2));                                      // 2
    n.push_back(jacket(15, 1));
    n.push_back(volume(20));                                         // 3
    for (int k = 16; k <= 19; ++k) n.push_back(volume(k));
    for (int k = 19; k >= 16; --k) segmentWalls(k);                  // 4
    for (int k = 1; k <= 14; ++k) n.push_back(volume(k));            // 5
    for (int k = 14; k >= 2; --k) segmentWalls(k);                   // 6
    n.push_back(jacket(1, 2));                                       // 7
    n.push_back(jacket(1, 1));
    n.push_back("tan.tanTop.opa.lay[2].T[1]");                       // 8
    n.push_back("tan.tanTop.opa.lay[1].T[1]");
    n.push_back(flueWall(1));                                        // 9
    segmentWalls(20);                                                // 10
    n.push_back("tan.tanBas.opa.lay[1].T[1]");                       // 11
    n.push_back(flueWall(15));                                       // 12
    o.count = static_cast<int>(n.size());
    for (int i = 0; i < o.count && i < stateStarts; ++i) o.elements[i] = o.names.x(n[static_cast<std::size_t>(i)]);
    return o;
  }();
  return order;
}

}  // namespace

ChainLink link35Body() { return {link35Segments.data(), static_cast<int>(link35Segments.size())}; }

ChainLink link36Body() { return {link36Segments.data(), static_cast<int>(link36Segments.size())}; }

const int* finalStateOrder() { return stateOrder().elements; }

int checkHandOverTables() {
  const StateOrder& o = stateOrder();
  if (reportMissingName(o.names, "state start values of link 36") != 0) return 1;
  bool seen[stateStarts] = {};
  bool complete = o.count == stateStarts && builtin::stateRows == stateStarts;
  for (int i = 0; complete && i < o.count; ++i) {
    const int x = o.elements[i];
    complete = x >= 0 && x < stateStarts && !seen[x];
    if (complete) seen[x] = true;
  }
  if (!complete) {
    printMessageFormat(messageError,
                       "Variable table: link 36 does not set each of the %d states once.\n",
                       stateStarts);
    return 1;
  }
  buildDrawOffTableTexts();
  return 0;
}

// The draw-off tables' opening, with the ids kept while the registry holds the tables.
#include "model/builtin/draw_off_tables.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "builtin_variables.h"
#include "model/builtin/chain_statics.h"
#include "model/builtin/checked_conversion.h"
#include "model/builtin/family_runs.h"
#include "model/builtin/statement_helpers.h"
#include "model/functions/combi_table_1ds.h"
#include "runtime/interpolation_tables.h"
#include "runtime/real_arrays.h"

namespace {

constexpr const char* drawOffTableName = "Flow";

// The id that table k got when it was last opened (-1: never).
std::array<int, drawOffTableCount + 1> openedIds = [] {
  std::array<int, drawOffTableCount + 1> ids{};
  ids.fill(-1);
  return ids;
}();

const char* tableInitText(int k) {
  return memberText(
      "Modelica.Blocks.Tables.CombiTable1Ds.tableInit(\"Flow\", \"StorageTankDrawProfile.txt\", "
      "combiTable1Ds[{k}].table, combiTable1Ds[{k}].smoothness)",
      k);
}

// True when id is an open one-dimensional table of the draw profile with the
// interpolation kind of smoothness (kind 0 linear for 1, 1 spline for 2).
bool openAsDrawOffTable(int id, int smoothness) {
  if (id < 0 || id > LastTableId) return false;
  const InterpolationTable& t = InterpolationTables[id];
  return t.nipo == 1 && t.nipoType + 1 == smoothness && t.data != nullptr &&
         t.tableName != nullptr && std::strcmp(t.tableName, drawOffTableName) == 0 &&
         t.fileName != nullptr && std::strcmp(t.fileName, drawOffFileName) == 0;
}

[[noreturn]] void reportSmoothness(int k, double value) {
  char text[160];
  std::snprintf(text, sizeof text,
                "Smoothness combiTable1Ds[%d].smoothness = %g is not an integer value.", k, value);
  modelError(text);
}

}  // namespace

void runDrawOffTable(ChainPass& p, int k, int from, int to) {
  AssignmentWindow window{from, to};
  if (!window.take()) return;
  int& kept = openedIds[static_cast<std::size_t>(k)];
  const int id = framedCallReleasing(tableInitText(k), [&] {
    const double smoothness = p.call.DP[slot::combiTable1Ds_k_smoothness[k]];
    const int s = checkedInteger(smoothness, [k](double v) { reportSmoothness(k, v); });
    if (openAsDrawOffTable(kept, s)) return kept;
    return Modelica::Blocks::Tables::CombiTable1Ds::tableInit(
        drawOffTableName, drawOffFileName, RealArrayWrap(nullptr, 2, 0, 2), s);
  });
  kept = id;
  storeW(p, slot::combiTable1Ds_k_tableID[k], id);
}

void runControllerStartValue(ChainPass& p, int, int from, int to) {
  AssignmentWindow window{from, to};
  if (window.take())
    Chain.SavedInitialValues[savedSlot::controllerStart] =
        p.call.DP[slot::onOffController_pre_y_start];
}

void buildDrawOffTableTexts() {
  for (int k = 1; k <= drawOffTableCount; ++k) tableInitText(k);
}

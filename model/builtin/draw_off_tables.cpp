// The draw-off tables' stand-in opening.
#include "model/builtin/draw_off_tables.h"

#include "builtin_variables.h"
#include "model/builtin/statement_helpers.h"
#include "model/functions/combi_table_1ds.h"
#include "runtime/interpolation_tables.h"
#include "runtime/real_arrays.h"

namespace {

constexpr int drawOffTables = 20;

// The ids of the last opening, valid while no table was opened or reset since then.
struct OpenedTables {
  int lastTableId = -2;   // LastTableId right after the opening
  int ids[drawOffTables + 1] = {};
};
OpenedTables opened;

}  // namespace

int openDrawOffTables(ChainPass& p) {
  if (LastTableId >= 0 && LastTableId == opened.lastTableId) {
    for (int k = 1; k <= drawOffTables; ++k) storeW(p, slot::combiTable1Ds_k_tableID[k], opened.ids[k]);
    return statementsDone;
  }
  for (int k = 1; k <= drawOffTables; ++k) {
    const char* text = memberText(
        "Modelica.Blocks.Tables.CombiTable1Ds.tableInit(\"Flow\", \"StorageTankDrawProfile.txt\", "
        "combiTable1Ds[{k}].table, combiTable1Ds[{k}].smoothness)", k);
    const int id = framedCallReleasing(text, [] {
      return Modelica::Blocks::Tables::CombiTable1Ds::tableInit(
          "Flow", "StorageTankDrawProfile.txt", RealArrayWrap(nullptr, 2, 0, 2), 1);
    });
    opened.ids[k] = id;
    storeW(p, slot::combiTable1Ds_k_tableID[k], id);
  }
  opened.lastTableId = LastTableId;
  return statementsDone;
}

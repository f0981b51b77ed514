// The draw-off tables' stand-in opening.
#include "model/builtin/draw_off_tables.h"

#include "builtin_variables.h"
#include "model/builtin/statement_helpers.h"
#include "model/functions/combi_table_1ds.h"
#include "runtime/real_arrays.h"

int openDrawOffTables(ChainPass& p) {
  for (int k = 1; k <= 20; ++k) {
    const char* text = memberText(
        "Modelica.Blocks.Tables.CombiTable1Ds.tableInit(\"Flow\", \"StorageTankDrawProfile.txt\", "
        "combiTable1Ds[{k}].table, combiTable1Ds[{k}].smoothness)", k);
    const int id = framedCallReleasing(text, [] {
      return Modelica::Blocks::Tables::CombiTable1Ds::tableInit(
          "Flow", "StorageTankDrawProfile.txt", RealArrayWrap(nullptr, 2, 0, 2), 1);
    });
    storeW(p, slot::combiTable1Ds_k_tableID[k], id);
  }
  return statementsDone;
}

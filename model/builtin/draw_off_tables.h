// The opening of the 20 draw-off tables in the initialization block of link 36.
#pragma once

#include "model/builtin/equation_chain.h"

// Stand-in until the initialization hand-over is built: for k = 1..20, under the call text
// of tableInit, combiTable1Ds[k].tableID := the id of table "Flow" of
// "StorageTankDrawProfile.txt" (linear interpolation), the work memory released after each.
// While no table was opened or reset since, a later pass stores the same ids again
// (homotopy passes and start calls do not exhaust the table registry). Missing: the
// smoothness parameter with its check, a check that the file and the smoothness are still
// those of the open tables, and the controller's saved start value.
int openDrawOffTables(ChainPass& p);

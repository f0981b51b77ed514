// The opening of the 20 draw-off tables in the initialization block of link 36.
#pragma once

#include "model/builtin/equation_chain.h"

// Stand-in until the initialization hand-over is built: for k = 1..20, under the call text
// of tableInit, combiTable1Ds[k].tableID := the id of table "Flow" of
// "StorageTankDrawProfile.txt" (linear interpolation), the work memory released after each.
// Missing: the smoothness parameter with its check, the reuse of the ids across passes
// and start calls, and the controller's saved start value.
int openDrawOffTables(ChainPass& p);

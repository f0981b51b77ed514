// The 20 draw-off tables combiTable1Ds[1] to combiTable1Ds[20] and the on-off
// controller's start value, in the initialization block of link 36.
//
// Each table is the matrix "Flow" of "StorageTankDrawProfile.txt" (read from the working
// directory), opened with an empty table argument of sizes 0 and 2 and the interpolation
// kind of its smoothness parameter. The table registry holds 800 tables and every opening
// takes a new one, while the start call runs this block on every homotopy pass and a run
// may make many start calls. So the ids are kept: a table that is still open in the
// registry with the same file, table name and smoothness is not opened again, its id is
// stored once more. A table reset (a new simulation line) empties the registry and the
// next pass opens the tables afresh.
#pragma once

#include "model/builtin/equation_chain.h"

constexpr int drawOffTableCount = 20;

// The draw profile's file, read from the working directory.
constexpr const char* drawOffFileName = "StorageTankDrawProfile.txt";

// Table k (1..20), one statement, under the tableInit call text of the table:
//   s := combiTable1Ds[k].smoothness truncated to an integer (a value with no int, NaN,
//        infinite or out of range, ends in a model error "Smoothness ... is not an integer
//        value."),
//   combiTable1Ds[k].tableID := the id of the table, kept or from tableInit("Flow",
//        "StorageTankDrawProfile.txt", an empty 0 x 2 array, s),
// then resetModelCall.
void runDrawOffTable(ChainPass& pass, int k, int from, int to);

// One statement: SavedInitialValues[20] := onOffController.pre_y_start (read back when the
// initialization ends).
void runControllerStartValue(ChainPass& pass, int member, int from, int to);

// The tableInit call texts, built now into their stable storage (start-up).
void buildDrawOffTableTexts();

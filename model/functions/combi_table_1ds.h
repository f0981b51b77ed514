// The two table functions of Modelica.Blocks.Tables.CombiTable1Ds compiled as Modelica
// functions: they reach the table service through its Modelica adapters.
#pragma once

#include "runtime/array_shape.h"

namespace Modelica::Blocks::Tables::CombiTable1Ds {

// The id of the table: from the file fileName (matrix tableName), from the built-in
// list (tableName only) or, with neither name, the rows x columns array table, which must
// outlive the id. smoothness in the library's numbering (1 linear, 2 spline).
int tableInit(const char* tableName, const char* fileName, RealArray table, int smoothness);

// Column icol (from 1, the abscissae being column 1) of table tableID at u.
double tableIpo(int tableID, int icol, double u);

}  // namespace Modelica::Blocks::Tables::CombiTable1Ds

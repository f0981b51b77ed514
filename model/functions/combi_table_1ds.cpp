// The CombiTable1Ds table functions as compiled Modelica functions.
#include "model/functions/combi_table_1ds.h"

#include "model/functions/function_convention.h"
#include "runtime/modelica_tables.h"

namespace Modelica::Blocks::Tables::CombiTable1Ds {

int tableInit(const char* tableName, const char* fileName, RealArray table, int smoothness) {
  // The frame is declared before the scope that takes it, so it is destroyed after it.
  FunctionFrame frame{"Modelica.Blocks.Tables.CombiTable1Ds.tableInit", nullptr};
  FunctionScope scope(frame);
  // A dimension the array lacks counts as 0, so dims is read only below ndims: a one-dimensional
  // array of 5 goes on as 5 x 0.
  const int rows = table.ndims >= 1 ? table.dims[0] : 0;
  const int columns = table.ndims >= 2 ? table.dims[1] : 0;
  return ModelicaTables_CombiTable1D_init(tableName, fileName, table.data, rows, columns,
                                          smoothness);
}

// Needs an id from an earlier tableInit; icol and u reach the table service unchanged.
double tableIpo(int tableID, int icol, double u) {
  FunctionFrame frame{"Modelica.Blocks.Tables.CombiTable1Ds.tableIpo", nullptr};
  FunctionScope scope(frame);
  return ModelicaTables_CombiTable1D_interpolate(tableID, icol, u);
}

}  // namespace Modelica::Blocks::Tables::CombiTable1Ds

// A draw-off profile read from a table file: the one-dimensional table "Flow" of
// "profile.txt" in the working directory, interpolated linearly in time through the
// CombiTable1Ds functions, and its integral:
//   q = tableIpo(tableInit(tableName, fileName, no data, linear), 2, time)
//   der(V) = q
// With the rows (0, 0), (10, 2), (20, 2), (30, 0): V(10) = 10, V(20) = 30, V(30) = 40.
#include "model/functions/combi_table_1ds.h"
#include "model/interface/model_descriptor.h"
#include "model/interface/model_statics.h"
#include "common/model_error.h"

namespace {

using namespace Modelica::Blocks::Tables::CombiTable1Ds;

const VariableEntry variables[] = {
    makeEntry(variableStringParameter, "fileName", "profile.txt", 0.0, 0, {}),
    makeEntry(variableStringParameter, "tableName", "Flow", 0.0, 1, {}),
    stateEntry("V", "volume drawn [m3]", 0.0, 0),
    derivativeEntry("der(V)", "der(volume drawn)"),
    auxiliaryEntry("q", "volume flow rate [m3/s]"),
};

constexpr int fileNameIndex = 0, tableNameIndex = 1;
constexpr int qIndex = 0;
constexpr int linearSegments = 1;   // Modelica.Blocks.Types.Smoothness.LinearSegments

// The table id, set at the start call (generated code keeps it in a dependent
// parameter).
int tableID = -1;

void chain(ModelCall& c) {
  if (Model.InitialCall) {
    EquationCallScope call(
        "Modelica.Blocks.Tables.CombiTable1Ds.tableInit(tableName, fileName, fill(0.0, 0, 2), "
        "Modelica.Blocks.Types.Smoothness.LinearSegments)");
    int dims[2] = {0, 2};
    const RealArray noData{2, dims, nullptr};
    tableID = tableInit(c.stringParameters[tableNameIndex], c.stringParameters[fileNameIndex],
                        noData, linearSegments);
  }
  {
    EquationCallScope call("Modelica.Blocks.Tables.CombiTable1Ds.tableIpo(tableID, 2, time)");
    c.W[qIndex] = tableIpo(tableID, 2, *c.time);
  }
  c.F[0] = c.W[qIndex];
}

const ModelDescriptor profile = {
    .variables = {variables, sizeof variables / sizeof variables[0]},
    .chain = chain,
};

}  // namespace

const ModelDescriptor& thisModel() { return profile; }

// The table-file reader behind the water heater's draw profile on arbitrary bytes: the
// file read into the table cache and its matrix "Flow" initialised as the model does
// (CombiTable1Ds, linear and spline), as a time table (held, extrapolated, periodic),
// each interpolated from before its first abscissa to beyond its last; then the cache
// released, so that the next input is read anew.
#include <cmath>
#include <cstdint>

#include "common/model_control.h"
#include "common/model_error.h"
#include "common/state_record.h"
#include "fuzz_file.h"
#include "model/functions/combi_table_1ds.h"
#include "runtime/interpolation_tables.h"
#include "runtime/work_memory.h"

namespace {

namespace Tables = Modelica::Blocks::Tables::CombiTable1Ds;

// Runs body at a recovery point; a model error (a refused table, a failed
// interpolation) ends only this call.
template <class Body>
bool recovered(Body&& body) {
  const WorkMemoryMark mark = MarkWorkMemory();
  const int code = runAtRecoveryPoint(body);
  RestoreWorkMemory(mark);
  FunctionCallTrace = nullptr;
  PendingErrorCode = 0;
  return code == 0;
}

// Eleven points from a tenth of the range before the first abscissa to a tenth beyond
// the last, in every column of table id.
template <class Interpolate>
void acrossTheTable(int id, Interpolate interpolate) {
  const InterpolationTable& t = InterpolationTables[id];
  const double first = trvTableMinAbscissa(id), last = trvTableMaxAbscissa(id);
  for (int column = 2; column <= t.size[1] && column <= 4; ++column) {
    for (int k = -1; k <= 11; ++k) {
      const double u = first + (last - first) * k / 10.0;
      recovered([&] { interpolate(id, column, u); });
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = fuzz::scratchInput(data, size, ".txt");
  if (path == nullptr) return 0;
  resetSimulatorState();
  trvTableReset();
  int dims[2] = {0, 2};
  const RealArray noData{2, dims, nullptr};
  for (int smoothness : {1, 2}) {
    int id = -1;
    if (recovered([&] { id = Tables::tableInit("Flow", path, noData, smoothness); }) && id >= 0) {
      acrossTheTable(id, [](int table, int column, double u) { Tables::tableIpo(table, column, u); });
    }
  }
  for (int extrapolation : {0, 1, 2}) {
    int id = -1;
    if (recovered([&] {
          id = trvTableTimeInit(0.0, extrapolation == 1 ? 1 : 0, extrapolation, "Flow", path,
                                nullptr, 0, 0, 0);
        }) &&
        id >= 0) {
      acrossTheTable(id, [](int table, int column, double t) { trvTableTimeIpo(table, column, t); });
    }
  }
  trvTableFreeFiles();
  return 0;
}

// The row the real-time link receives (see realtime_row.h).
#include "integration/realtime_row.h"

#include "datafiles/result_file.h"
#include "integration/driver_vectors.h"
#include "integration/integration_driver.h"
#include "common/simulator_state.h"
#include "common/work_storage.h"

namespace {

// The parameter vector DP (null when the model has no double parameters).
const double* parameterVector() {
  const ParameterDefinitionState& p = currentState().block.parameters;
  return p.allocated[0] != 0 ? workDoubles(p.dpIndex) : nullptr;
}

}  // namespace

int writeRealtimeRow(int* mode, double* clockTime, int* clockState) {
  const double* row =
      resultRowDoubles(driver::T(), driver::values(), driver::state().valueLength);
  if (row == nullptr) return 2;
  if (*mode != 0) {
    *clockState = realtimeExchange(row, parameterVector(), clockTime);
    return 0;
  }
  *clockState = 0;
  return realtimeSend(row, clockTime) != 0 ? 2 : 0;
}

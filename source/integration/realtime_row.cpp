// The row the real-time link receives (see realtime_row.h).
#include "integration/realtime_row.h"

#include "datafiles/result_file.h"
#include "integration/driver_vectors.h"
#include "integration/integration_driver.h"
#include "shell/parameter_definitions.h"

int writeRealtimeRow(int* mode, double* clockTime, int* clockState) {
  const double* row =
      resultRowDoubles(driver::T(), driver::values(), driver::state().valueLength);
  if (row == nullptr) return 2;
  if (*mode != 0) {
    *clockState = realtimeExchange(row, parameterValues(), clockTime);
    return 0;
  }
  *clockState = 0;
  return realtimeSend(row, clockTime) != 0 ? 2 : 0;
}

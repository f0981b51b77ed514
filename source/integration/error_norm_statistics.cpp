// The error-norm statistics in their least form: collecting and printing them is not
// built yet, so no array is allocated, nothing is counted and nothing printed; only
// the release of an array is complete.
#include "integration/error_norm_statistics.h"

#include <cstdlib>

#include "common/simulator_state.h"

// Not built: no counters are kept.
void allocErrorNormStatistics(int) {}

void freeErrorNormStatistics() {
  SimulatorState& s = currentState();
  std::free(s.errorNormCounts);
  s.errorNormCounts = nullptr;
  s.errorNormCountLength = 0;
}

// Not built: nothing is counted.
void recordErrorNormStatistics(int, double*, double*, double, double, int) {}

// Not built: nothing was counted, so nothing is printed.
void printErrorNormStatistics() {}

// test-model: fullsize
// The block set-up at the built-in model's size (83 states, 8205 auxiliary variables,
// 213 parameters, 212 crossing functions, 2974 aliases): time of one whole set-up,
// definition protocol, checks, storage layout and initial-variable table, and its release.
#include <benchmark/benchmark.h>

#include "integration/error_norm_statistics.h"
#include "shell/block_setup.h"
#include "common/messages.h"
#include "shell/parameter_definitions.h"
#include "shell/signal_definitions.h"
#include "shell/signal_table.h"
#include "common/simulator_state.h"
#include "common/state_record.h"
#include "common/work_storage.h"

namespace {

int discardMessage(int, const char*) { return 0; }

void fullSizeSetup(benchmark::State& state) {
  for (auto _ : state) {
    resetSimulatorState();
    currentState().host.messageCallback = discardMessage;
    currentState().messages.closed = 1;
    int INFO[3] = {}, DIM[20] = {};
    double startTime = 0, doubles[8] = {};
    int ints[6] = {}, x0 = 0, xd0 = 0, xScale = 0, gxd = 0, kxd = 0, ierr = 0;
    int block = 1, mode = definitionSignalTable;
    TRUSE(&block, &mode, INFO, DIM, &startTime, &x0, &xd0, &xScale, doubles, ints, &gxd, &kxd,
          &ierr);
    if (ierr != 0) {
      state.SkipWithError("block set-up failed");
      break;
    }
    freeInitialVariables();
    freeErrorNormStatistics();
    releaseSignalDefinitions();
    releaseSignalTable();
    releaseParameterDefinitions();
    releaseBlockStorage();
    int unused = 0, count = 1, type = storageDouble;
    for (int index : {x0, xd0, xScale}) {
      if (index != 0) freeWorkStorage(&index, &unused, &count, &type);
    }
  }
}
BENCHMARK(fullSizeSetup)->Unit(benchmark::kMillisecond);

}  // namespace

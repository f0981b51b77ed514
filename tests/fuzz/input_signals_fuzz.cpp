// The input-signal loader on arbitrary bytes: the file loaded as the input signals of a
// model with three inputs (u1 and u2, which a trajectory may name, and one that none
// names), evaluated from before its first abscissa to beyond its last while passing
// every discontinuity it reports, then freed.
#include <cstdint>

#include "common/simulator_state.h"
#include "common/state_record.h"
#include "datafiles/input_signals.h"
#include "datafiles/trajectory_access.h"
#include "fuzz_file.h"

namespace {

constexpr int inputCount = 3;

const char* inputName(int i) {
  static const char* const names[inputCount] = {"u1", "u2", "absent"};
  return i >= 0 && i < inputCount ? names[i] : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = fuzz::scratchInput(data, size, ".txt");
  if (path == nullptr) return 0;
  resetSimulatorState();
  currentState().integration.nu = inputCount;
  double time = 0.0;
  int status = 0, indexFlag = 0;
  loadInputSignals(path, inputName, &time, nullptr, &status, 1, &indexFlag);
  Atrajectory* traj = currentState().inputSignals.trajectory;
  if (status == 0 && traj != nullptr) {
    const double first = atrajFirstAbscissa(traj), last = atrajLastAbscissa(traj);
    double u[inputCount];
    for (int k = -1; k <= 11; ++k) {
      double t = first + (last - first) * k / 10.0;
      // Past every discontinuity up to t (a bounded number: a file may hold many).
      for (int passed = 0; passed < 64; ++passed) {
        double next = 0.0;
        int exists = 0;
        nextInputDiscontinuity(nullptr, &next, &exists);
        if (!exists || next > t) break;
        advanceInputDiscontinuity();
      }
      evaluateInputSignals(nullptr, &t, u);
    }
  }
  freeInputSignalTrajectory();
  return 0;
}

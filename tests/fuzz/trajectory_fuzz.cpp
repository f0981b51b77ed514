// The trajectory reader on arbitrary bytes, in each of its storage kinds, the
// evaluation of every signal across the data with its discontinuities, the signal pair
// of the last signal over the abscissa, and the re-read of a growing file.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "datafiles/signal_pairs.h"
#include "datafiles/trajectory.h"
#include "datafiles/trajectory_access.h"
#include "datafiles/trajectory_eval.h"
#include "fuzz_file.h"

namespace {

// Evaluates every signal from before the first to after the last abscissa value,
// passing each discontinuity, then resamples the last signal (a few points).
void evaluateAll(Atrajectory* traj) {
  const double first = atrajFirstAbscissa(traj), last = atrajLastAbscissa(traj);
  if (atrajEvalInit(traj, nullptr, 0, first) == 2) return;
  std::vector<double> values(static_cast<size_t>(atrajNsignals(traj)) + 1);
  std::vector<float> floats(values.size());
  for (int k = -1; k <= 11; ++k) {
    const double t = first + (last - first) * k / 10.0;
    int flag = 0;
    const double jump = atrajNextDiscontinuity(traj, &flag);
    if (flag && jump <= t) atrajUpdateDiscontinuity(traj);
    atrajEvalD(traj, t, values.data());
    atrajEvalRD(traj, t, values.data());
    atrajEvalR(traj, static_cast<float>(t), floats.data());
    atrajEvalRowR(traj, t, values.data());
    atrajEvalRowD(traj, t, values.data());
  }
  atrajSetNpoints(traj, 7);
  int n = 0;
  double *x = nullptr, *y = nullptr;
  const char* name = atrajSignalName(traj, atrajNsignals(traj) - 1);
  if (atrajSignalOverAbscissaD(traj, name, &n, &x, &y) == 1) {
    std::free(x);
    std::free(y);
  }
  float *fx = nullptr, *fy = nullptr;
  if (atrajSignalOverAbscissa(traj, name, &n, &fx, &fy) == 1) {
    std::free(fx);
    std::free(fy);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quietStdout();
  const char* path = fuzz::scratchPath();
  if (!fuzz::writeScratch(data, size, path)) return 0;
  for (int kind : {atrajFloat, atrajDouble, atrajFloatRows, atrajDoubleRows}) {
    Atrajectory* traj = atrajReadFile(path, kind);
    if (traj != nullptr) evaluateAll(traj);
    atrajFree(traj);
  }
  AtrajReadPosition position{};
  Atrajectory* traj = atrajRead(path, atrajDoubleRows, &position);
  if (traj != nullptr) {
    atrajReread(&position);
    atrajRereadClose(&position);  // closes the kept stream itself
    atrajFree(traj);
  }
  return 0;
}

// The trajectory reader on arbitrary bytes, in each of its storage kinds, and the
// re-read of a growing file.
#include <cstdint>

#include "datafiles/trajectory.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quietStdout();
  const char* path = fuzz::scratchPath();
  if (!fuzz::writeScratch(data, size, path)) return 0;
  for (int kind : {atrajFloat, atrajDouble, atrajFloatRows, atrajDoubleRows}) {
    Atrajectory* traj = atrajReadFile(path, kind);
    if (traj != nullptr) atrajFree(traj);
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

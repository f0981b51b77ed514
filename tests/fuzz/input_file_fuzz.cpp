// The input-file reader on arbitrary bytes: into a new image and into a model's image
// (parameters, a state, its derivative and a string parameter); a file that reads is
// written back in text and binary form and read again.
#include <cstdint>
#include <cstdlib>

#include "datafiles/input_file.h"
#include "datafiles/settings_image.h"
#include "fuzz_file.h"

namespace {

// The image a small model gives: gain (integer parameter), x1 (state), der(x1) and
// label (string parameter).
SimulatorSettings modelImage() {
  SimulatorSettings s;
  initSimulatorSettings(&s);
  const char* names[] = {"gain", "x1", "der(x1)", "label"};
  const int flags[] = {categoryParameter << 8 | dataTypeInteger << 16, categoryState << 8,
                       categoryStateDerivative << 8 | kindFree,
                       categoryStringParameter << 8 | 0x21b << 16};
  s.ni = 4;
  s.np = s.ndp = 1;
  s.nx = 1;
  s.names = static_cast<char**>(std::calloc(4, sizeof(char*)));
  s.descriptions = static_cast<char**>(std::calloc(4, sizeof(char*)));
  s.variables = static_cast<InitialVariable*>(std::calloc(4, sizeof(InitialVariable)));
  for (int i = 0; i < 4; ++i) {
    s.names[i] = copySettingsText(names[i]);
    s.variables[i].flags = flags[i];
  }
  s.descriptions[3] = copySettingsText("text");
  return s;
}

// Writes the image in both forms and reads each back into a new image.
void writeAndReread(const SimulatorSettings& s) {
  const char* copy = fuzz::scratchPath(".copy");
  for (int binary : {0, 1}) {
    if (writeInputFile(copy, binary, s, "fuzz") != 0) continue;
    SimulatorSettings* again = atarvrunRead(copy, nullptr);
    deleteSimulatorSettings(again);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quietStdout();
  const char* path = fuzz::scratchPath();
  if (!fuzz::writeScratch(data, size, path)) return 0;
  SimulatorSettings* fresh = atarvrunRead(path, nullptr);
  if (fresh != nullptr) writeAndReread(*fresh);
  deleteSimulatorSettings(fresh);
  SimulatorSettings model = modelImage();
  if (atarvrunRead(path, &model) == &model) writeAndReread(model);
  freeSimulatorSettings(&model);
  return 0;
}

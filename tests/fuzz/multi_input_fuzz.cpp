// The multi-simulation's readers on arbitrary bytes: as an input file (its header
// against a few entry names, then one number per column until the input ends or a
// field is refused) and as an output header (its first line written to /dev/null).
// Every read must end, every position must lie in the bytes, every number be finite.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "datafiles/settings_image.h"
#include "fuzz_file.h"
#include "shell/multi_input.h"

namespace {

// An image with the entries omega, x and der(x).
SimulatorSettings namedImage() {
  SimulatorSettings s;
  initSimulatorSettings(&s);
  const char* names[] = {"omega", "x", "der(x)"};
  s.ni = 3;
  s.names = static_cast<char**>(std::calloc(3, sizeof(char*)));
  s.variables = static_cast<InitialVariable*>(std::calloc(3, sizeof(InitialVariable)));
  for (int i = 0; i < 3; ++i) s.names[i] = copySettingsText(names[i]);
  return s;
}

void readAsInput(const char* path, size_t size, const SimulatorSettings& image) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return;
  MultiInput in = multiInputAt(file);
  std::vector<int> columns;
  if (readMultiInputHeader(&in, image, &columns) == 0 && !columns.empty()) {
    for (size_t reads = 0;; ++reads) {
      // Every number takes at least one byte: more reads than bytes is an endless loop.
      if (reads > size) std::abort();
      double value = 0.0;
      MultiNumberError error{};
      const MultiNumberResult result = readMultiNumber(&in, &value, &error);
      if (result == multiInputEnded) break;
      if (result == multiNumberMalformed) {
        if (error.line < 1 || error.column < 1 ||
            static_cast<size_t>(error.line) > size + 1 ||
            static_cast<size_t>(error.column) > size + 1 ||
            std::strlen(error.text) >= sizeof error.text)
          std::abort();
        break;
      }
      if (!std::isfinite(value)) std::abort();
    }
  }
  for (int column : columns)
    if (column < -1 || column >= image.ni) std::abort();
  std::fclose(file);
}

void readAsOutputHeader(const char* path) {
  std::FILE* header = std::fopen(path, "rb");
  std::FILE* out = std::fopen("/dev/null", "wb");
  if (header != nullptr && out != nullptr) {
    std::vector<MultiOutput> outputs;
    bool terminal = false;
    readMultiOutputHeader(header, out, &outputs, &terminal);
  }
  if (header != nullptr) std::fclose(header);
  if (out != nullptr) std::fclose(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quietStdout();
  static const SimulatorSettings image = namedImage();
  const char* path = fuzz::scratchPath();
  if (!fuzz::writeScratch(data, size, path)) return 0;
  readAsInput(path, size, image);
  readAsOutputHeader(path);
  return 0;
}

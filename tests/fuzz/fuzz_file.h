// One scratch file per fuzzing process: the readers take a path, so each input is
// written to it before the reader runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace fuzz {

// The scratch file's path, made once in the temporary directory and removed at exit.
inline const char* scratchPath(const char* suffix = "") {
  static std::string path;
  if (path.empty()) {
    const char* dir = std::getenv("TMPDIR");
    path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/tarvrun_fuzz_" +
           std::to_string(getpid()) + suffix;
    std::atexit([] { std::remove(path.c_str()); });
  }
  return path.c_str();
}

// Replaces the scratch file's contents with the input; false when it cannot be written.
inline bool writeScratch(const uint8_t* data, size_t size, const char* path) {
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

// Quiets the information lines the readers print (names ignored, files loaded).
inline void quietStdout() {
  static bool done = false;
  if (!done) {
    done = std::freopen("/dev/null", "w", stdout) != nullptr;
  }
}

// One input for a reader that takes a path: the console quieted and the input written
// to the scratch file (suffix as scratchPath's); the path, or null when it cannot be
// written.
inline const char* scratchInput(const uint8_t* data, size_t size, const char* suffix = "") {
  quietStdout();
  const char* path = scratchPath(suffix);
  return writeScratch(data, size, path) ? path : nullptr;
}

}  // namespace fuzz

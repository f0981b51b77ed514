// The built-in model's start call opens its draw-off tables from
// "StorageTankDrawProfile.txt" in the working directory. Tests that run a start call
// put the shipped profile into theirs.
#pragma once

#include <filesystem>
#include <string>

#include "support/test_fixtures.h"

inline void writeShippedDrawProfile(TemporaryDirectory& dir) {
  dir.write("StorageTankDrawProfile.txt",
            readFile(std::string(TARVRUN_SOURCE_DIR) + "/model/data/StorageTankDrawProfile.txt"));
}

// Runs in-process start calls in a directory of their own holding the shipped profile,
// and returns to the previous working directory at the end of the scope.
struct DrawProfileDirectory {
  TemporaryDirectory dir;
  std::filesystem::path previous = std::filesystem::current_path();
  DrawProfileDirectory() {
    writeShippedDrawProfile(dir);
    std::filesystem::current_path(dir.path());
  }
  ~DrawProfileDirectory() { std::filesystem::current_path(previous); }
};

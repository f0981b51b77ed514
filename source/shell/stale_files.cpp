// Removal of result files left over from an earlier run.
#include "shell/stale_files.h"

#include <cstdio>
#include <cstring>

#include "shell/simulator_main.h"

namespace {

void removeUnlessInput(const char* file, const char* inputFile) {
  if (strcmp(file, inputFile) != 0) remove(file);
}

}  // namespace

void removeStaleFiles(int action, const char* inputFile, const char* outputFile) {
  if (action == actionLinearize) {
    removeUnlessInput("trlin.txt", inputFile);
    removeUnlessInput("trlin.mat", inputFile);
  } else {
    removeUnlessInput("trres.txt", inputFile);
    removeUnlessInput("trres.mat", inputFile);
  }
  if (outputFile && outputFile[0]) removeUnlessInput(outputFile, inputFile);
  remove("trshare.txt");
}

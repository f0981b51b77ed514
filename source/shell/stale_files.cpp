// Removal of result files left over from an earlier run.
#include "shell/stale_files.h"

#include <cstdio>
#include <cstring>

#include "shell/command_line.h"
#include "shell/output_names.h"
#include "shell/simulator_main.h"

namespace {

void removeUnlessRead(const char* file, const CommandLine& line) {
  if (std::strcmp(file, line.inputFile) != 0 && !isReadFile(line, file)) std::remove(file);
}

}  // namespace

void removeStaleFiles(const CommandLine& line) {
  if (line.action == actionLinearize) {
    removeUnlessRead("trlin.txt", line);
    removeUnlessRead("trlin.mat", line);
  } else {
    removeUnlessRead("trres.txt", line);
    removeUnlessRead("trres.mat", line);
  }
  if (line.outputFile[0] != '\0') removeUnlessRead(line.outputFile, line);
  removeUnlessRead("trshare.txt", line);
}

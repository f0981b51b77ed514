// Removal of result files left over from an earlier run.
#include "shell/stale_files.h"

#include <cstring>

#include "common/regular_file_removal.h"
#include "shell/command_line.h"
#include "shell/output_names.h"
#include "shell/simulator_main.h"

namespace {

// Only a regular file (or a link to one, or a dangling link) goes: a device, a FIFO or
// a directory under the name is then written in place by the result writer, or refused
// by it, as an ordinary open would.
void removeUnlessRead(const char* file, const CommandLine& line) {
  if (std::strcmp(file, line.inputFile) != 0 && !isReadFile(line, file)) removeRegularFile(file);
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

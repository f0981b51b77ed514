// Output names of a run against its input file: a result, log or verify file that is
// the input file would destroy it before it is read, or overwrite it with output while
// reporting success. The final-state file may be the input file: it is written at the
// end of a run whose input was read whole, and continuing a run from its final state
// ("-s trfinal.txt") is the intended use.
#include "shell/output_names.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "shell/command_line.h"
#include "common/messages.h"
#include "shell/simulator_main.h"

namespace {

// True when both names exist and denote the same file.
bool sameFile(const char* a, const char* b) {
  struct stat sa, sb;
  if (stat(a, &sa) != 0 || stat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void refuse(const char* kind, const char* file) {
  char text[600];
  snprintf(text, sizeof text,
           "The %s file \"%.190s\" is the input file.\nIt is not overwritten; the run is not "
           "started.\n",
           kind, file);
  printMessage(messageError, text);
}

}  // namespace

int refuseOutputNames(const CommandLine& line, std::size_t finalStateCapacity) {
  if (line.finalStateFlag && std::strlen(line.finalStateFile) >= finalStateCapacity) {
    char text[400];
    snprintf(text, sizeof text,
             "Name of the final state file (option -f) is too long: at most %ld characters.\n",
             static_cast<long>(finalStateCapacity - 1));
    printMessage(messageError, text);
    return 1;
  }
  if (line.action == actionWriteInput) return 0;
  struct Output {
    const char* kind;
    const char* file;
    bool written;
  } outputs[] = {
      {"log", line.logFile, std::strcmp(line.logFile, "nolog") != 0},
      {"result", line.outputFile, line.outputFile[0] != '\0'},
      {"result", "trres.mat", line.outputFile[0] == '\0'},
      {"result", "trres.txt", line.outputFile[0] == '\0'},
      {"verify", "trinver.txt", line.verify != 0},
  };
  for (const Output& o : outputs) {
    if (o.written && sameFile(o.file, line.inputFile)) {
      refuse(o.kind, o.file);
      return 1;
    }
  }
  return 0;
}

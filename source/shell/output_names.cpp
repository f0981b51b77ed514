// Output names of a run against the files it reads: a result, log, verify,
// linear-system or multi-simulation output file that is one of them would destroy it
// before it is read, or overwrite it with output while reporting success. The
// final-state file may be the input file: it is written at the end of a run whose input
// was read whole, and continuing a run from its final state ("-s trfinal.txt") is the
// intended use.
#include "shell/output_names.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/command_line.h"
#include "common/messages.h"
#include "shell/simulator_main.h"

namespace {

// A file a run reads or writes: the word its message names it by, its name, and
// whether a name "#n" stands for the inherited descriptor n (the multi-simulation's).
struct RunFile {
  const char* kind;
  const char* name;
  bool descriptorName;
};

// Most files a run reads.
constexpr int mostReadFiles = 5;

constexpr const char* RefusedOutputText =
    "The %s file \"%.190s\" is the %s file.\nIt is not overwritten; the run is not started.\n";

// The identity (device and inode) of the file a name denotes; false when there is none.
bool fileIdentity(const RunFile& file, struct stat* identity) {
  if (file.descriptorName && file.name[0] == '#') {
    char* end = nullptr;
    errno = 0;
    const long descriptor = std::strtol(file.name + 1, &end, 10);
    if (end == file.name + 1 || *end != '\0' || errno != 0 || descriptor < 0 ||
        descriptor > 65535)
      return false;
    return fstat(static_cast<int>(descriptor), identity) == 0;
  }
  return stat(file.name, identity) == 0;
}

// True when both exist and are the same file.
bool sameFile(const RunFile& a, const RunFile& b) {
  struct stat sa, sb;
  if (!fileIdentity(a, &sa) || !fileIdentity(b, &sb)) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The files the run reads; returns their number.
int readFiles(const CommandLine& line, RunFile (&files)[mostReadFiles]) {
  int n = 0;
  if (line.action != actionWriteInput) files[n++] = {"input", line.inputFile, false};
  if (line.defaultsFlag) files[n++] = {"defaults", line.defaultsFile, false};
  if (line.inputSignalsFlag) files[n++] = {"input signal", line.inputSignalsFile, false};
  if (line.multi) {
    files[n++] = {"multi-simulation input", line.multiFiles[0], true};
    files[n++] = {"multi-simulation output header", line.multiFiles[1], true};
  }
  return n;
}

// Refuses (message, true) when written is one of the files the run reads.
bool refusedOverRead(const CommandLine& line, const RunFile& written) {
  RunFile read[mostReadFiles];
  const int count = readFiles(line, read);
  for (int k = 0; k < count; ++k) {
    if (!sameFile(written, read[k])) continue;
    printMessageFormat(messageError, RefusedOutputText, written.kind, written.name, read[k].kind);
    return true;
  }
  return false;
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
  // The names known from the command line; the default result file of -s and the
  // linear-system file of -l depend on lform and are checked once it is read
  // (refuseWrittenOverRead). A named output file is removed as a stale file by every
  // action.
  const RunFile written[] = {
      {"log", std::strcmp(line.logFile, "nolog") != 0 ? line.logFile : nullptr, false},
      {line.action == actionLinearize ? "linear system" : "result",
       line.outputFile[0] != '\0' ? line.outputFile : nullptr, false},
      {"result",
       line.action == actionInitialValues && line.outputFile[0] == '\0'
           ? (line.binary ? "trres.mat" : "trres.txt")
           : nullptr,
       false},
      {"verify", line.verify != 0 && line.action != actionWriteInput ? "trinver.txt" : nullptr,
       false},
      {"multi-simulation output", line.multi ? line.multiFiles[2] : nullptr, true},
  };
  for (const RunFile& file : written)
    if (file.name != nullptr && refusedOverRead(line, file)) return 1;
  return 0;
}

int refuseWrittenOverRead(const CommandLine& line, const char* kind, const char* file) {
  return refusedOverRead(line, RunFile{kind, file, false}) ? 1 : 0;
}

bool isReadFile(const CommandLine& line, const char* file) {
  RunFile read[mostReadFiles];
  const int count = readFiles(line, read);
  const RunFile candidate{"", file, false};
  for (int k = 0; k < count; ++k)
    if (std::strcmp(file, read[k].name) == 0 || sameFile(candidate, read[k])) return true;
  return false;
}

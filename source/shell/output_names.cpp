// Output names of a run against the files it reads: a result, log, verify,
// linear-system, share-info, final-state or multi-simulation output file that is one of
// them would destroy it before it is read, or overwrite it with output while reporting
// success. The files read are those the command line names, the default input-signal
// file of a model with inputs and the model's table files. The final-state file may be
// the input file: it is written at the end of a run whose input was read whole, and
// continuing a run from its final state ("-s trfinal.txt") is the intended use.
#include "shell/output_names.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/command_line.h"
#include "common/messages.h"
#include "common/simulator_state.h"
#include "datafiles/input_signals.h"
#include "model/model_interface.h"
#include "runtime/interpolation_tables.h"
#include "shell/simulator_main.h"

namespace {

// A file a run reads or writes: the word its message names it by, its name, and
// whether a name "#n" stands for the inherited descriptor n (the multi-simulation's).
struct RunFile {
  const char* kind;
  const char* name;
  bool descriptorName;
};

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

// True when writing `written` would destroy `read`: both are the same regular file. A
// terminal, pipe or socket that one descriptor reads and another writes is one inode for
// both directions, and writing to it destroys nothing.
bool writtenOverRead(const RunFile& written, const RunFile& read) {
  struct stat identity;
  return fileIdentity(written, &identity) && S_ISREG(identity.st_mode) &&
         sameFile(written, read);
}

// Calls visit (a RunFile, returning true to stop) for every table file of the model: its
// own and those it has read so far by a string parameter. True when a visit returned true.
template <class Visit>
bool anyTableFile(Visit visit) {
  for (int k = 0; modelTableFile(k) != nullptr; ++k)
    if (visit(RunFile{"table", modelTableFile(k), false})) return true;
  for (int k = 0; tableFileName(k) != nullptr; ++k)
    if (visit(RunFile{"table", tableFileName(k), false})) return true;
  return false;
}

// Calls visit (a RunFile, returning true to stop) for every file the run reads: the
// input file (not for -i, which writes it), the defaults file, the input-signal file
// (the default one when the model has inputs), the multi-simulation input and output
// header, and the model's table files. True when a visit returned true.
template <class Visit>
bool anyReadFile(const CommandLine& line, Visit visit) {
  if (line.action != actionWriteInput && visit(RunFile{"input", line.inputFile, false}))
    return true;
  if (line.defaultsFlag && visit(RunFile{"defaults", line.defaultsFile, false})) return true;
  if (line.inputSignalsFlag && line.inputSignalsFile[0] != '\0') {
    if (visit(RunFile{"input signal", line.inputSignalsFile, false})) return true;
  } else if (modelInputCount() > 0 &&
             visit(RunFile{"input signal", defaultInputSignalsFile, false})) {
    return true;
  }
  if (line.multi && (visit(RunFile{"multi-simulation input", line.multiFiles[0], true}) ||
                     visit(RunFile{"multi-simulation output header", line.multiFiles[1], true})))
    return true;
  return anyTableFile(visit);
}

// True when file is read, by name or as the same file.
bool namesReadFile(const char* file, const RunFile& read) {
  return std::strcmp(file, read.name) == 0 || sameFile(RunFile{"", file, false}, read);
}

// Refuses (message, true) when written is one of the files the run reads, passing over
// the read file of kind allowedKind (null: none): an input file that a run has read whole
// before it writes the same kind of file over it.
bool refusedOverRead(const CommandLine& line, const RunFile& written,
                     const char* allowedKind = nullptr) {
  return anyReadFile(line, [&](const RunFile& read) {
    if (allowedKind != nullptr && std::strcmp(read.kind, allowedKind) == 0) return false;
    if (!writtenOverRead(written, read)) return false;
    printMessageFormat(messageError, RefusedOutputText, written.kind, written.name, read.kind);
    return true;
  });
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
  // The input file that -i writes may replace its defaults file (an input file updated
  // in place), and the final state of a simulation its input file (a run continued from
  // its final state); neither may replace another file the run reads.
  if (line.action == actionWriteInput &&
      refusedOverRead(line, RunFile{"input", line.inputFile, false}, "defaults"))
    return 1;
  const RunFile finalState{"final state", currentState().signals.finalStateFile, false};
  if (line.action == actionSimulate && refusedOverRead(line, finalState, "input")) return 1;
  return 0;
}

int refuseWrittenOverRead(const CommandLine& line, const char* kind, const char* file) {
  return refusedOverRead(line, RunFile{kind, file, false}) ? 1 : 0;
}

bool isReadFile(const CommandLine& line, const char* file) {
  return anyReadFile(line, [&](const RunFile& read) { return namesReadFile(file, read); });
}

bool isTableFile(const char* file) {
  return anyTableFile([&](const RunFile& read) { return namesReadFile(file, read); });
}

int readFileIdentities(const CommandLine& line, FileIdentity* identities, int capacity) {
  int count = 0;
  anyReadFile(line, [&](const RunFile& read) {
    struct stat identity;
    if (count < capacity && fileIdentity(read, &identity))
      identities[count++] = FileIdentity{identity.st_dev, identity.st_ino};
    return count >= capacity;
  });
  return count;
}

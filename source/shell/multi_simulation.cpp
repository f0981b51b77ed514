// The multi-simulation loop: set-up of the three files and the two headers, then one
// run per line of numbers, one line of outputs per run.
#include "shell/multi_simulation.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/messages.h"
#include "common/simulator_state.h"
#include "common/state_record.h"
#include "common/work_storage.h"
#include "datafiles/input_file.h"
#include "datafiles/result_file.h"
#include "datafiles/share_info.h"
#include "integration/block_interface.h"
#include "integration/driver_vectors.h"
#include "integration/integration_driver.h"
#include "model/model_interface.h"
#include "runtime/runtime_services.h"
#include "shell/command_line.h"
#include "shell/initial_value_access.h"
#include "shell/result_description.h"
#include "shell/run_end.h"
#include "shell/settings_copy.h"
#include "shell/signal_table.h"
#include "shell/simulator_main.h"
#include "solvers/solver_services.h"

namespace {

// Output categories besides those of lookupSignalByName (categoryIndexX ...).
constexpr int outputUnknown = -1;    // a name that is no signal: written as 0
constexpr int outputTerminal = -2;   // "terminal": 1 for a successful run, 0 for a failed one

// One column of the output file.
struct MultiOutput {
  int category;   // a SignalCategoryIndex, outputUnknown or outputTerminal
  int index;      // element within its vector
  int sign;       // -1 for a negated alias, else 1
};

// One of the three files: its stream and whether it came from an inherited descriptor
// (which stays open at the end).
struct MultiFile {
  std::FILE* stream = nullptr;
  bool inherited = false;
};

// How one line's run ended.
enum LineOutcome {
  lineSucceeded = 0,
  lineFailed = 1,   // failed in its initial values, start, integration or a result row
  lineAborts = 2,   // any other failure: the program ends with exit code 2
};

bool isRecordEnd(int c) { return c == '\n' || c == '\r'; }
bool isTokenEnd(int c) {
  return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ',' || c == ';' || c == EOF;
}
bool isSeparator(int c) { return c == '\t' || c == ' ' || c == ',' || c == ';'; }

// Opens a file by name, or a stream on the descriptor of a name "#n".
MultiFile openMultiFile(const char* name, const char* mode) {
  MultiFile file;
  if (name[0] == '#') {
    char* end = nullptr;
    errno = 0;
    const long descriptor = std::strtol(name + 1, &end, 10);
    if (end == name + 1 || *end != '\0' || errno != 0 || descriptor < 0 || descriptor > 65535)
      return file;
    file.stream = fdopen(static_cast<int>(descriptor), mode);
    file.inherited = true;
  } else {
    file.stream = std::fopen(name, mode);
  }
  return file;
}

void closeMultiFile(MultiFile& file) {
  if (file.stream != nullptr && !file.inherited) std::fclose(file.stream);
  file.stream = nullptr;
}

// Reads the next number of the input file: " %lg", then tabs, carriage returns, blanks,
// semicolons and commas up to and including the line's newline. false when no number
// can be read (the file has ended).
bool readMultiNumber(std::FILE* file, double* value) {
  if (std::fscanf(file, " %lg", value) != 1) return false;
  int c;
  while ((c = std::fgetc(file)) != EOF && (isSeparator(c) || c == '\r')) {
  }
  if (c != EOF && c != '\n') std::ungetc(c, file);
  return true;
}

// The value of one output column after a successful run.
double outputValue(const MultiOutput& out) {
  if (driver::values() == nullptr) return 0.0;
  const IntegrationState& s = currentState().integration;
  const double* vector = nullptr;
  int length = 0;
  switch (out.category) {
    case categoryIndexX: vector = driver::X(); length = s.nx; break;
    case categoryIndexU: vector = driver::U(); length = s.nu; break;
    case categoryIndexY: vector = driver::Y(); length = s.ny; break;
    case categoryIndexW: vector = driver::W(); length = s.nw; break;
    case categoryIndexXD: vector = driver::XD(); length = s.nx; break;
    case categoryIndexParameter: {
      const int position = currentState().block.parameterPosition;
      vector = position > 0 ? workDoubles(position) : nullptr;
      length = signalCountOfType(signalTypeParameter);
      break;
    }
    default: break;   // unknown names, the crossing functions, the time: 0
  }
  if (vector == nullptr || out.index < 0 || out.index >= length) return 0.0;
  return out.sign * vector[out.index];
}

// Steps 17 to 24 of the main program for one line, as a simulation without reports.
LineOutcome runOneLine(const CommandLine& line, SimulatorSettings* settings, int* indexFlag) {
  SimulatorState& s = currentState();
  settingsToState(settings);
  if (updateInputSignals(line.inputSignalsFlag ? line.inputSignalsFile : nullptr, settings, 1,
                         indexFlag) > 0)
    return lineAborts;
  int status = 0;
  checkIntegratorSettings(&status);
  if (status != 0) return lineAborts;
  if (line.verify) {
    printMessageFormat(messageInformation, "... \"%s\" creating (tarvrun verify input file)\n",
                       "trinver.txt");
    if (writeVerifyFile(settings, line.oldFormat)) {
      printMessage(messageError, LastErrorText);
      return lineAborts;
    }
  }
  if (calculateInitialValues(settings, line.defaultWeights, runTimeInitialValueAccess()) > 0)
    return lineFailed;

  const char* file = line.outputFile[0] ? line.outputFile
                     : s.output.lform    ? "trres.mat"
                                         : "trres.txt";
  printMessageFormat(messageInformation,
                     "results will NOT be written to file \"%s\", because \"lres=0\".\n", file);
  if (openResultFile(file, *indexFlag, driver::values(), s.integration.valueLength))
    return lineAborts;
  if (s.experiment.grid == 5) {
    // The real-time link is not available in this program: its refusal ends the run.
    UtrShare share;
    clearShareInfo(&share);
    int debug = 0;
    if (realtimeOpen(&s.experiment.shared, &debug, &share, &s.experiment.tscale,
                     &s.experiment.increment, &s.experiment.startTime, nullptr))
      return lineAborts;
  }
  startIntegration(&status);
  if (status != 0) return lineFailed;
  markIntegrationStarted();
  s.signals.runActive = 1;
  int runStatus = 0;
  for (;;) {
    aatrbs(&runStatus);
    if (runStatus != 0) break;
    if (writePendingResultRow() != 0) {
      runStatus = 2;
      break;
    }
  }
  return runStatus == 2 ? lineFailed : lineSucceeded;
}

// Reads the input header into the column map (sized by the header).
int readInputHeader(std::FILE* file, const SimulatorSettings& settings, std::vector<int>* map) {
  char token[multiTokenBufferSize];
  int read;
  while ((read = readMultiToken(file, token, sizeof token, nullptr)) == 1) {
    int entry = -1;
    for (int k = 0; k < settings.ni && settings.names != nullptr; ++k)
      if (settings.names[k] != nullptr && std::strcmp(settings.names[k], token) == 0) {
        entry = k;
        break;
      }
    if (entry < 0)
      printMessage(messageInformation, "Ignoring unknown parameter for multi-simulation\n");
    map->push_back(entry);
  }
  return read;
}

// Reads the output header into the output list and writes it as the output file's
// first line; terminal := 1 when it names "terminal".
int readOutputHeader(std::FILE* header, std::FILE* out, std::vector<MultiOutput>* outputs,
                     bool* terminal) {
  char token[multiTokenBufferSize];
  int quoted = 0;
  int read;
  while ((read = readMultiToken(header, token, sizeof token, &quoted)) == 1) {
    if (!outputs->empty()) std::fputs(";", out);
    std::fprintf(out, quoted ? "\"%s\"" : "%s", token);
    MultiOutput output{outputUnknown, -1, 1};
    if (std::strcmp(token, "terminal") == 0) {
      output.category = outputTerminal;
      *terminal = true;
    } else {
      lookupSignalByName(token, &output.category, &output.index, &output.sign);
      if (output.category < 0) {
        output.category = outputUnknown;
        printMessage(messageInformation, "Ignoring unknown output for multi-simulation\n");
      }
    }
    outputs->push_back(output);
  }
  std::fputs("\n", out);
  return read;
}

}  // namespace

int readMultiToken(std::FILE* file, char* buffer, int size, int* quoted) {
  if (quoted != nullptr) *quoted = 0;
  buffer[0] = '\0';
  int c = std::fgetc(file);
  if (c == EOF) return 0;
  if (isRecordEnd(c)) {
    while ((c = std::fgetc(file)) != EOF && isRecordEnd(c)) {
    }
    if (c != EOF) std::ungetc(c, file);
    return 0;
  }
  const bool inQuotes = c == '"';
  if (inQuotes) {
    if (quoted != nullptr) *quoted = 1;
    c = std::fgetc(file);
  }
  const int room = size - 1 < multiTokenLength ? size - 1 : multiTokenLength;
  int used = 0;
  while (inQuotes ? (c != '"' && c != EOF) : !isTokenEnd(c)) {
    if (used >= room) {
      printMessage(messageInformation, "Too long variable name for multi-simulation\n");
      return -1;
    }
    buffer[used++] = static_cast<char>(c);
    c = std::fgetc(file);
  }
  buffer[used] = '\0';
  // The closing quote is consumed; the character that ended a plain token is looked at
  // again with the separators after the token.
  if (inQuotes && c != EOF) c = std::fgetc(file);
  while (c != EOF && isSeparator(c)) c = std::fgetc(file);
  if (c != EOF) std::ungetc(c, file);
  return 1;
}

int runMultiSimulation(const CommandLine& line, SimulatorSettings* settings, int* indexFlag) {
  SimulatorState& s = currentState();
  s.supervision.multiSimulation = 1;
  settings->lres = 0;
  if (line.stdoutToNull && std::freopen("/dev/null", "w", stdout) == nullptr)
    printMessage(messageWarning, "The standard output could not be redirected to /dev/null.\n");

  MultiFile files[3];
  const char* const modes[3] = {"r", "r", "w"};
  bool opened = true;
  for (int k = 0; k < 3 && opened; ++k) {
    files[k] = openMultiFile(line.multiFiles[k], modes[k]);
    if (files[k].stream == nullptr) {
      printMessageFormat(messageWarning,
                         "Multi-simulation file \"%.900s\" cannot be opened: no simulation "
                         "is run.\n",
                         line.multiFiles[k]);
      opened = false;
    }
  }
  MultiFile& input = files[0];
  MultiFile& header = files[1];
  MultiFile& output = files[2];
  int code = exitSuccess;
  std::vector<int> columns;
  std::vector<MultiOutput> outputs;
  bool terminal = false;
  if (opened) {
    printMessage(messageInformation, "Files opened\n");
    if (readInputHeader(input.stream, *settings, &columns) < 0 ||
        readOutputHeader(header.stream, output.stream, &outputs, &terminal) < 0)
      return exitDriverError;
  }
  // The driver brings the derivatives, outputs and auxiliary variables up to date at an
  // output point only when their output flag is on: an output column of such a signal
  // switches its flag on (no result file is written, so the flags change nothing else).
  for (const MultiOutput& out : outputs) {
    if (out.category == categoryIndexXD) settings->lxd = 1;
    if (out.category == categoryIndexY) settings->ly = 1;
    if (out.category == categoryIndexW) settings->lw = 1;
  }
  // Outputs and auxiliary variables start every run from the values the file gave.
  InitialVariable* entries = settings->variables;
  const int entryCount = entries != nullptr ? settings->ni : 0;
  auto restorable = [&](int k) {
    const int category = initialVariableCategory(entries[k].flags);
    return category == categoryOutput || category == categoryAuxiliary;
  };
  for (int k = 0; k < entryCount; ++k)
    if (restorable(k)) entries[k].savedValue = entries[k].value;

  for (bool first = true; opened; first = false) {
    if (!first)
      for (int k = 0; k < entryCount; ++k)
        if (restorable(k)) entries[k].value = entries[k].savedValue;
    bool complete = true;
    for (int column : columns) {
      double value = 0.0;
      if (!readMultiNumber(input.stream, &value)) {
        complete = false;
        break;
      }
      if (column >= 0 && column < entryCount) entries[column].value = value;
    }
    if (!complete) break;

    const LineOutcome outcome = runOneLine(line, settings, indexFlag);
    if (outcome == lineAborts || (outcome == lineFailed && !terminal)) {
      code = exitFailure;
      break;
    }
    callTerminalSection(1, actionSimulate);
    const bool success = outcome == lineSucceeded;
    printMessage(messageInformation, "Completed one simulation.\n");
    for (size_t k = 0; k < outputs.size(); ++k) {
      const MultiOutput& out = outputs[k];
      const double value = out.category == outputTerminal ? (success ? 1.0 : 0.0)
                           : success                      ? outputValue(out)
                                                          : 0.0;
      std::fprintf(output.stream, k == 0 ? "%.14g" : ";%.14g", value);
    }
    std::fputs("\n", output.stream);
    if (output.inherited) std::fflush(output.stream);

    double* duser = getModelDuser();
    if (duser != nullptr) duser[duserLargestTime] = 0.0;
    trvTableReset();
    resetModelState();
    blockForgetRun();
  }
  for (MultiFile& file : files) closeMultiFile(file);
  s.signals.runActive = 0;
  return code;
}

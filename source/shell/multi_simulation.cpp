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
#include "shell/multi_input.h"
#include "shell/result_description.h"
#include "shell/run_end.h"
#include "shell/settings_copy.h"
#include "shell/settings_value_checks.h"
#include "shell/signal_table.h"
#include "shell/simulator_main.h"
#include "shell/status_files.h"
#include "solvers/solver_services.h"

namespace {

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

// How reading the numbers of one line ended.
enum LineNumbers {
  lineNumbersRead = 0,
  lineInputEnded = 1,       // the input ended before the line's first number
  lineNumbersRefused = 2,   // a field that is no number, or the input ended inside the line
};

// The messages of the multi-simulation's files.
constexpr const char* NoColumnText =
    "The first line of the multi-simulation input file \"%.400s\" names no column:\n"
    "no simulation is run.\n";
constexpr const char* MalformedNumberText =
    "Multi-simulation input file \"%.400s\", line %ld, column %ld:\n"
    "\"%s\" is not a number; no further simulation is run.\n";
constexpr const char* NotFiniteNumberText =
    "Multi-simulation input file \"%.400s\", line %ld, column %ld:\n"
    "\"%s\" is not a finite number; no further simulation is run.\n";
constexpr const char* TooLongNumberText =
    "Multi-simulation input file \"%.400s\", line %ld, column %ld:\n"
    "\"%s\" is longer than %d characters; no further simulation is run.\n";
constexpr const char* InputEndsInsideLineText =
    "Multi-simulation input file \"%.400s\" ends after %d of the %d numbers of a line:\n"
    "that line is not simulated.\n";
constexpr const char* OutputNotWrittenText =
    "Multi-simulation output file \"%.400s\" could not be written: %s\n";

// Reads one number per column into the entries the columns name (the numbers of
// unknown columns are dropped). A refused field or an input that ends inside the line
// is reported.
LineNumbers readLineNumbers(MultiInput* in, const std::vector<int>& columns,
                            SimulatorSettings* settings, const char* file) {
  const int entryCount = settings->variables != nullptr ? settings->ni : 0;
  int count = 0;
  for (int column : columns) {
    double value = 0.0;
    MultiNumberError error{};
    const MultiNumberResult result = readMultiNumber(in, &value, &error);
    if (result == multiInputEnded) {
      if (count == 0) return lineInputEnded;
      printMessageFormat(messageError, InputEndsInsideLineText, file, count,
                         static_cast<int>(columns.size()));
      return lineNumbersRefused;
    }
    if (result == multiNumberMalformed) {
      if (error.tooLong)
        printMessageFormat(messageError, TooLongNumberText, file, error.line, error.column,
                           error.text, multiNumberLength);
      else
        printMessageFormat(messageError,
                           error.notFinite ? NotFiniteNumberText : MalformedNumberText, file,
                           error.line, error.column, error.text);
      return lineNumbersRefused;
    }
    if (column >= 0 && column < entryCount) settings->variables[column].value = value;
    ++count;
  }
  return lineNumbersRead;
}

// Flushes the output file; false (with the message) when what was written did not
// reach it.
bool outputWritten(std::FILE* out, const char* file) {
  if (std::fflush(out) == 0 && std::ferror(out) == 0) return true;
  printMessageFormat(messageError, OutputNotWrittenText, file, std::strerror(errno));
  return false;
}

// Opens a file by name, or a stream on the descriptor of a name "#n"; errno says why
// when the stream is null.
MultiFile openMultiFile(const char* name, const char* mode) {
  MultiFile file;
  if (name[0] == '#') {
    char* end = nullptr;
    errno = 0;
    const long descriptor = std::strtol(name + 1, &end, 10);
    // A name that is no descriptor number names no open file.
    if (end == name + 1 || *end != '\0' || errno != 0 || descriptor < 0 ||
        descriptor > 65535) {
      errno = EBADF;
      return file;
    }
    file.stream = fdopen(static_cast<int>(descriptor), mode);
    file.inherited = true;
  } else {
    file.stream = std::fopen(name, mode);
  }
  return file;
}

// Closes a file opened by name (an inherited descriptor stays open for its owner).
// false when the close failed: for the output file the last lines may not be stored.
bool closeMultiFile(MultiFile& file) {
  bool closed = true;
  if (file.stream != nullptr && !file.inherited) {
    errno = 0;
    closed = std::fclose(file.stream) == 0;
    if (!closed && errno == 0) errno = EIO;
  }
  file.stream = nullptr;
  return closed;
}

// A header token that is too long ends the program at once with exit code 1, without
// the closing routine; the status files still give the study's verdict, so that a
// supervising program does not read an earlier run's success as this one's.
int endAfterTooLongToken(MultiFile (&files)[3]) {
  for (MultiFile& file : files) closeMultiFile(file);
  int failed = 2;
  writeFinalStatusFiles(&failed);
  return exitDriverError;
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
  if (checkSettingsValues(settings) != 0) return lineFailed;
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

}  // namespace

int runMultiSimulation(const CommandLine& line, SimulatorSettings* settings, int* indexFlag) {
  SimulatorState& s = currentState();
  s.supervision.multiSimulation = 1;
  settings->lres = 0;
  if (line.stdoutToNull && std::freopen("/dev/null", "w", stdout) == nullptr)
    printMessage(messageWarning, "The standard output could not be redirected to /dev/null.\n");

  MultiFile files[3];
  const char* const modes[3] = {"r", "r", "w"};
  bool running = true;
  int code = exitSuccess;
  for (int k = 0; k < 3 && running; ++k) {
    files[k] = openMultiFile(line.multiFiles[k], modes[k]);
    if (files[k].stream == nullptr) {
      printMessageFormat(messageWarning,
                         "Multi-simulation file \"%.900s\" cannot be opened: %s; no "
                         "simulation is run.\n",
                         line.multiFiles[k], std::strerror(errno));
      running = false;
      // No run happened: the study failed, though its files are only warned of.
      code = exitFailure;
    }
  }
  MultiFile& input = files[0];
  MultiFile& header = files[1];
  MultiFile& output = files[2];
  // A write of the output failed and was said.
  bool outputFailed = false;
  MultiInput numbers = multiInputAt(input.stream);
  std::vector<int> columns;
  std::vector<MultiOutput> outputs;
  bool terminal = false;
  if (running) {
    printMessage(messageInformation, "Files opened\n");
    if (readMultiInputHeader(&numbers, *settings, &columns) < 0)
      return endAfterTooLongToken(files);
    // Without a column every line would read no number and never end.
    if (columns.empty()) {
      printMessageFormat(messageError, NoColumnText, line.multiFiles[0]);
      running = false;
      code = exitFailure;
    } else if (readMultiOutputHeader(header.stream, output.stream, &outputs, &terminal) < 0) {
      return endAfterTooLongToken(files);
    } else if (!outputWritten(output.stream, line.multiFiles[2])) {
      running = false;
      code = exitFailure;
      outputFailed = true;
    }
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

  for (bool first = true; running; first = false) {
    if (!first)
      for (int k = 0; k < entryCount; ++k)
        if (restorable(k)) entries[k].value = entries[k].savedValue;
    const LineNumbers read = readLineNumbers(&numbers, columns, settings, line.multiFiles[0]);
    if (read == lineInputEnded) break;
    if (read == lineNumbersRefused) {
      code = exitFailure;
      break;
    }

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
      const double value = out.category == multiOutputTerminal ? (success ? 1.0 : 0.0)
                           : success                           ? outputValue(out)
                                                               : 0.0;
      std::fprintf(output.stream, k == 0 ? "%.14g" : ";%.14g", value);
    }
    std::fputs("\n", output.stream);
    // Each line is on its way at once: a supervising program reads it as it comes.
    if (!outputWritten(output.stream, line.multiFiles[2])) {
      code = exitFailure;
      outputFailed = true;
      break;
    }

    double* duser = getModelDuser();
    if (duser != nullptr) duser[duserLargestTime] = 0.0;
    trvTableReset();
    resetModelState();
    blockForgetRun();
  }
  closeMultiFile(input);
  closeMultiFile(header);
  // The output's lines reach the file, or its file system stores them, at the close: a
  // close that fails is a failed write of the output, said unless a write was already.
  if (!closeMultiFile(output) && !outputFailed) {
    printMessageFormat(messageError, OutputNotWrittenText, line.multiFiles[2],
                       std::strerror(errno));
    code = exitFailure;
  }
  s.signals.runActive = 0;
  return code;
}

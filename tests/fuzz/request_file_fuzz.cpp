// The control files on arbitrary bytes: the input is the file "request" (consumed and
// handed line by line, with the vectors of the built-in model's states, parameters and
// auxiliary variables, to the request-line handler with its "set" forms) and the file
// "stop" (its first line). The model is set up once, so that the names of "set"
// requests are looked up in its signal table; each vector has exactly the length of
// its category, so that a value set outside it is a finding.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/simulator_state.h"
#include "common/state_record.h"
#include "fuzz_file.h"
#include "integration/integration_driver.h"
#include "model/model_interface.h"
#include "shell/control_files.h"
#include "shell/signal_table.h"

namespace {

// The directory of the control files: a fresh one, removed at exit (the fuzzer's own
// relative paths keep the working directory as it is).
std::string ControlDirectory;
std::string RequestPath, StopPath;

void removeControlDirectory() {
  for (const char* name : {"request", "request.bak", "stop", "stop.bak"})
    std::remove((ControlDirectory + "/" + name).c_str());
  rmdir(ControlDirectory.c_str());
}

// Sets up the built-in model as the program does and makes the directory.
bool setUp() {
  resetSimulatorState();
  SimulatorState& s = currentState();
  s.libraryNames = const_cast<char**>(ModelLibraries);
  modelStartHook();
  int status = 0, blockNumber = 1, definitionMode = -1;
  setupSimulationModel(&blockNumber, &definitionMode, "++++", &status, 4);
  if (status != 0) return false;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tarvrun_request_XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return false;
  ControlDirectory = pattern;
  RequestPath = ControlDirectory + "/request";
  StopPath = ControlDirectory + "/stop";
  std::atexit(removeControlDirectory);
  return true;
}

void keepStopLine(const char* line, int, double*, double*, double*) { checkStopLine(line); }

bool writeControlFile(const char* name, const uint8_t* data, size_t size) {
  return fuzz::writeScratch(data, size, name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quietStdout();
  static const bool ready = setUp();
  if (!ready) std::abort();
  std::vector<double> states(static_cast<size_t>(signalCountOfType(signalTypeState)));
  std::vector<double> parameters(static_cast<size_t>(signalCountOfType(signalTypeParameter)));
  std::vector<double> auxiliaries(static_cast<size_t>(signalCountOfType(signalTypeAuxiliary)));
  SupervisionState& supervision = currentState().supervision;
  supervision.stopRequested = 0;
  supervision.requestPending = 0;

  const char* request = RequestPath.c_str();
  if (!writeControlFile(request, data, size)) return 0;
  consumeFileLines(request, 1, states.data(), parameters.data(), auxiliaries.data(),
                   handleRequestLine, keepStopLine);
  if (writeControlFile(request, data, size))
    consumeFileLines(request, 0, nullptr, nullptr, nullptr, handleRequestLine, nullptr);
  if (writeControlFile(StopPath.c_str(), data, size)) {
    char first[stopLineLength + 1];
    if (consumeFileFirstLine(StopPath.c_str(), first) != 1 || std::strlen(first) > stopLineLength)
      std::abort();
  }
  return 0;
}

// Shared fixture of the run-time library tests: captures the messages, starts every test
// from empty work memory, and reads a model error as the report prints it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/simulator_state.h"
#include "common/state_record.h"
#include "model/model_interface.h"
#include "runtime/work_memory.h"
#include "common/model_error.h"

namespace runtime_test {

inline std::string captured;

inline int captureMessage(int, const char* text) {
  captured += text;
  return 0;
}

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetSimulatorState();
    currentState().host.messageCallback = captureMessage;
    captured.clear();
    PendingErrorCode = 0;
    FunctionCallTrace = nullptr;
    ModelTime = 0.0;
    ResetWorkMemory();
  }
  void TearDown() override {
    currentState().host.messageCallback = nullptr;
    ResetWorkMemory();
  }

  // Runs body at a recovery point; the text the model error report printed, or "" when
  // body completed.
  template <class Body>
  std::string errorOf(Body&& body) {
    captured.clear();
    const int code = runAtRecoveryPoint(body);
    return code == 0 ? std::string() : captured;
  }

  // The report of a failed assertion: the condition text on one line, the time line,
  // and the message on its own line.
  static std::string assertionReport(const std::string& condition, const std::string& message) {
    return condition + "\nThe following error was detected at time: 0\n" + message + "\n";
  }
};

}  // namespace runtime_test

// The model error report, the function-call trace and the guarded arithmetic.
#include "common/model_error.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/messages.h"
#include "common/model_control.h"
#include "common/simulator_state.h"

FunctionFrame* FunctionCallTrace = nullptr;
FunctionFrame EquationCallFrame = {nullptr, nullptr};

namespace {

// Size of the buffer a report is formatted into; each expression text is cut to 400
// characters, so the formatted report always fits.
constexpr int reportBufferSize = 1004;

bool quietReports() {
  const int* control = currentState().block.modelControl;
  return control != nullptr && (control[controlMessageFlags] & modelMessageQuiet) != 0;
}

// Prints text and a line end as one message, whole: printMessageLine would cut a text
// longer than 997 characters, and with it a file name that the text holds.
void printWholeLine(const char* text) {
  const size_t length = std::strlen(text);
  if (length <= 997) {
    printMessageLine(text);
    return;
  }
  char* line = static_cast<char*>(std::malloc(length + 2));
  if (line == nullptr) {
    printMessage(messageInformation, text);
    printMessage(messageInformation, "\n");
    return;
  }
  std::memcpy(line, text, length);
  line[length] = '\n';
  line[length + 1] = '\0';
  printMessage(messageInformation, line);
  std::free(line);
}

}  // namespace

void modelError(const char* text) {
  if (!quietReports()) {
    char line[204];
    std::snprintf(line, sizeof line, "%.160s %.16G", "The following error was detected at time:",
                  ModelTime);
    printMessageLine(line);
    printWholeLine(text != nullptr ? text : "");
    if (FunctionCallTrace != nullptr) {
      printMessageLine("The stack of functions is:");
      // Innermost first; the trace is empty afterwards. The frames themselves are left
      // intact: a compiled function still pops its own frame when the error unwinds
      // through it.
      for (const FunctionFrame* frame = FunctionCallTrace; frame != nullptr;
           frame = frame->previous) {
        printMessageLine(frame->name != nullptr ? frame->name : "");
      }
      FunctionCallTrace = nullptr;
    }
  }
  PendingErrorCode = 1;
  throw ModelErrorUnwind{1};
}

void modelAssert(int condition, const char* conditionText, const char* message) {
  if (condition != 0) return;
  printMessageLine(conditionText != nullptr ? conditionText : "");
  modelError(message);
}

double reportDivisionByZero(const char* numeratorText, double numerator,
                            const char* denominatorText, double denominator) {
  char text[reportBufferSize];
  std::snprintf(text, sizeof text,
                "\nModel error - division by zero: (%.400s) / (%.400s) = (%g) / (%g)\n",
                numeratorText != nullptr ? numeratorText : "",
                denominatorText != nullptr ? denominatorText : "", numerator, denominator);
  modelError(text);
}

double reportPowerError(const char* baseText, double base, const char* exponentText,
                        double exponent) {
  char text[reportBufferSize];
  std::snprintf(text, sizeof text, "\nModel error - power: (%.400s) ** (%.400s) = (%g) ** (%g)\n",
                baseText != nullptr ? baseText : "", exponentText != nullptr ? exponentText : "",
                base, exponent);
  modelError(text);
}

double checkedPower(const char* baseText, double base, const char* exponentText,
                    double exponent) {
  if ((base == 0.0 && !(exponent > 0.0)) || (base < 0.0 && exponent != std::floor(exponent))) {
    return reportPowerError(baseText, base, exponentText, exponent);
  }
  return std::pow(base, exponent);
}

void reportDomainError(const char* argumentText, double value, const char* functionName) {
  const char* name = functionName != nullptr ? functionName : "";
  char text[reportBufferSize];
  std::snprintf(text, sizeof text, "\nModel error - %s (%.400s) = %s (%g)\n", name,
                argumentText != nullptr ? argumentText : "", name, value);
  modelError(text);
}

void reportSuccessfulEnd(const char* text) {
  if (PendingErrorCode == modelTerminate) return;
  printMessageLine("Simulation successfully terminated");
  printMessageLine(text != nullptr ? text : "");
  PendingErrorCode = modelTerminate;
}

void requestStopNoMessage() { PendingErrorCode = modelTerminateNoMessage; }

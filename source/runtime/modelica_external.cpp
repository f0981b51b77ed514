// The Modelica external-function interface.
#include "runtime/modelica_external.h"

#include <cstdarg>
#include <cstdio>

#include "common/messages.h"
#include "runtime/work_memory.h"
#include "common/model_error.h"

// Passes texts from external functions on to the run time and hands out string memory for the
// texts they return: the error pair ends in modelError, the message pair in printMessageRaw.
void ModelicaError(const char* text) { modelError(NullToEmptyString(text)); }

void ModelicaFormatError(const char* format, ...) {
  char text[modelicaFormatBufferSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, NullToEmptyString(format), args);
  va_end(args);
  modelError(text);
}

void ModelicaMessage(const char* text) { printMessageRaw(NullToEmptyString(text)); }

void ModelicaFormatMessage(const char* format, ...) {
  char text[modelicaFormatBufferSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, NullToEmptyString(format), args);
  va_end(args);
  printMessageRaw(text);
}

char* ModelicaAllocateString(int64_t n) {
  char* text = SimpleStringAlloc(n);
  text[0] = '\0';
  return text;
}

char* ModelicaAllocateStringWithErrorReturn(int64_t n) {
  char* text = SimpleStringAllocOrNull(n);
  // Only a successful allocation is terminated; a null goes back as it is, so that a caller can
  // first release what it holds, as listDirectory closes its directory stream.
  if (text != nullptr) text[0] = '\0';
  return text;
}

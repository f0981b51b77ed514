// The six utility functions of the Modelica external-function interface: errors and
// messages of external functions, and the texts they return (allocated in the
// simple-string area, released with the string marks).
#pragma once

#include <cstdint>

// Raises the model error with the text; does not return.
[[noreturn]] void ModelicaError(const char* text);
// Formats into 4000 bytes (cut, always terminated) and raises the model error with it.
[[noreturn]] void ModelicaFormatError(const char* format, ...)
    __attribute__((format(printf, 1, 2)));
// Prints the text unchanged as an information message.
void ModelicaMessage(const char* text);
// Formats into 4000 bytes (cut, always terminated) and prints it as ModelicaMessage does.
void ModelicaFormatMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// n + 1 bytes at the string mark holding the empty text; fails like SimpleStringAlloc.
char* ModelicaAllocateString(int64_t n);
// The same, but null and nothing changed when the bytes do not fit.
char* ModelicaAllocateStringWithErrorReturn(int64_t n);

// Size of the buffer the formatted texts are cut to (terminator included).
constexpr int modelicaFormatBufferSize = 4000;

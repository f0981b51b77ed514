// The compiled calls of the Modelica utility functions: each passes the Modelica
// arguments to its utility (modelica_internal.h, text_scanners.h) and returns the
// outputs together. Texts are new in the simple-string area.
#pragma once

#include "runtime/array_shape.h"

struct ReadLineResult {
  const char* string;   // the line
  int endOfFile;        // 1 past the last line
};
ReadLineResult externalReadLineCall(const char* fileName, int lineNumber);

struct GetenvResult {
  const char* content;   // the value, "" when unset
  int exist;             // 1 when the variable is set
};
// Names itself "ModelicaInternal_getenv" in the function-call trace around the call.
GetenvResult externalGetenvCall(const char* name, int convertToSlash);

// A String vector of the nFiles entry names of the directory. The vector stays in the
// work memory of the caller's scope.
StringArray externalReadDirectoryCall(const char* directory, int nFiles);

struct ScanIntegerResult {
  int nextIndex;
  int number;
};
ScanIntegerResult externalScanIntegerCall(const char* string, int startIndex, int isUnsigned);

// A record of two fields in the order of their names, one 8-byte slot each.
struct ScanRealResult {
  int nextIndex;
  double number;
};
ScanRealResult externalScanRealCall(const char* string, int startIndex, int isUnsigned);

struct ScanStringResult {
  int nextIndex;
  const char* string;
};
ScanStringResult externalScanStringCall(const char* string, int startIndex);

struct ScanIdentifierResult {
  int nextIndex;
  const char* identifier;
};
ScanIdentifierResult externalScanIdentifierCall(const char* string, int startIndex);

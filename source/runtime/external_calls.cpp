// Compiled calls of the Modelica utility functions.
#include "runtime/external_calls.h"

#include "runtime/modelica_internal.h"
#include "runtime/string_arrays.h"
#include "runtime/text_scanners.h"
#include "runtime/work_memory.h"
#include "common/model_error.h"

// Adapts utility functions that return one result directly and another through a pointer, so that
// compiled code receives both in one struct by value. The file, environment and scanning work is
// done by the called functions; the directory call instead returns a String array and manages work
// memory marks around the listing.
ReadLineResult externalReadLineCall(const char* fileName, int lineNumber) {
  ReadLineResult result{nullptr, 0};
  result.string = readFileLine(fileName, lineNumber, &result.endOfFile);
  return result;
}

GetenvResult externalGetenvCall(const char* name, int convertToSlash) {
  // The frame is declared before the scope built on it, so it is destroyed after the scope on
  // return.
  FunctionFrame frame{"ModelicaInternal_getenv", nullptr};
  FunctionScope scope(frame);
  GetenvResult result{nullptr, 0};
  result.content = ModelicaInternal_getenv(name, convertToSlash, &result.exist);
  return result;
}

StringArray externalReadDirectoryCall(const char* directory, int nFiles) {
  // The vector is made before the inner mark, so that closing the inner scope keeps it.
  MarkWorkMemory();
  StringArray names = StringArrayNew(1, nFiles);
  const WorkMemoryMark inner = MarkWorkMemory();
  // Every element gets a valid empty text before the listing is asked to fill the vector.
  for (int k = 0; k < nFiles; ++k) names.data[k] = "";
  listDirectory(directory, nFiles, names.data);
  RestoreWorkMemory(inner);
  return names;
}

ScanIntegerResult externalScanIntegerCall(const char* string, int startIndex, int isUnsigned) {
  // nextIndex begins at startIndex, so it has a defined value even before the scanner sets it; the
  // other scan calls do the same.
  ScanIntegerResult result{startIndex, 0};
  result.number = scanIntegerAt(string, startIndex, isUnsigned, &result.nextIndex);
  return result;
}

ScanRealResult externalScanRealCall(const char* string, int startIndex, int isUnsigned) {
  ScanRealResult result{startIndex, 0.0};
  result.number = scanRealAt(string, startIndex, isUnsigned, &result.nextIndex);
  return result;
}

ScanStringResult externalScanStringCall(const char* string, int startIndex) {
  ScanStringResult result{startIndex, nullptr};
  result.string = scanQuotedStringAt(string, startIndex, &result.nextIndex);
  return result;
}

ScanIdentifierResult externalScanIdentifierCall(const char* string, int startIndex) {
  ScanIdentifierResult result{startIndex, nullptr};
  result.identifier = scanIdentifierAt(string, startIndex, &result.nextIndex);
  return result;
}

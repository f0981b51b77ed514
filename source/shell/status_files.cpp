// The final status files of a supervised run.
#include "shell/status_files.h"

#include <cstdio>

namespace {

// Names of the status files: the original trailing dot meant "no extension".
constexpr const char* successFileName = "success";
constexpr const char* failureFileName = "failure";
constexpr const char* statusFileName = "status";

// A supervisor may hold the file open for a moment: try this many opens in a row.
constexpr int openAttempts = 100;

// Writes text and a line end into path; 1 when written, 0 when the file could not
// be opened after all attempts (skipped without a message).
int writeStatusLine(const char* path, const char* text) {
  for (int attempt = 0; attempt < openAttempts; ++attempt) {
    std::FILE* file = std::fopen(path, "w");
    if (file == nullptr) continue;
    std::fprintf(file, "%s\n", text);
    std::fclose(file);
    return 1;
  }
  return 0;
}

}  // namespace

void writeFinalStatusFiles(int* status) {
  const bool finished = status != nullptr && *status == 1;
  const char* text = finished ? "Finished\n" : "Failed\n";
  // A verdict file of an earlier run in the same directory would contradict this one.
  std::remove(finished ? failureFileName : successFileName);
  writeStatusLine(finished ? successFileName : failureFileName, text);
  writeStatusLine(statusFileName, text);
}

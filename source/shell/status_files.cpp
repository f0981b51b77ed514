// The final status files of a supervised run.
#include "shell/status_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "shell/control_files.h"

namespace {

// Names of the status files: the original trailing dot meant "no extension".
constexpr const char* successFileName = "success";
constexpr const char* failureFileName = "failure";
constexpr const char* statusFileName = "status";

// A supervisor may hold the file open for a moment: try this many opens in a row.
constexpr int openAttempts = 100;

// Writes text and a line end into path; 1 when written and closed. A file that cannot
// be opened after all attempts, whose write or close fails (a full disk), or that is no
// regular file is reported on standard error: the status files themselves cannot carry
// the failure.
int writeStatusLine(const char* path, const char* text) {
  for (int attempt = 0; attempt < openAttempts; ++attempt) {
    bool notRegular = false;
    std::FILE* file = openControlFileForWriting(path, &notRegular);
    if (notRegular) {
      std::fprintf(stderr, "Error: status file \"%.190s\" is no regular file: not written\n",
                   path);
      return 0;
    }
    if (file == nullptr) continue;
    bool written = std::fprintf(file, "%s\n", text) >= 0;
    written = std::fclose(file) == 0 && written;
    if (written) return 1;
    break;
  }
  std::fprintf(stderr, "Error: status file \"%.190s\" could not be written: %s\n", path,
               std::strerror(errno));
  return 0;
}

}  // namespace

void writeFinalStatusFiles(int* status) {
  // Also at the end of a multi-simulation: its verdict is the whole study's.
  const bool finished = status != nullptr && *status == 1;
  const char* text = finished ? "Finished\n" : "Failed\n";
  // A verdict file of an earlier run in the same directory would contradict this one.
  std::remove(finished ? failureFileName : successFileName);
  writeStatusLine(finished ? successFileName : failureFileName, text);
  writeStatusLine(statusFileName, text);
}

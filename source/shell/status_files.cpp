// The final status files of a supervised run.
#include "shell/status_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "shell/control_files.h"

namespace {

// An earlier verdict file that cannot be removed: its name, the reason, the name of this
// run's verdict file. The immediate end on a signal says the same (interrupts.cpp).
constexpr const char* VerdictLeftText =
    "Error: status file \"%.190s\" from an earlier run cannot be removed (%s): it contradicts "
    "this run's \"%s\"\n";

// Writes text and a line end into path (writeLineToFile). A name that the rule of every
// status write refuses (openControlFileDescriptor), a file that cannot be opened after
// all attempts, or whose write or close fails (a full disk) is reported on standard
// error: the status files themselves cannot carry the failure.
void writeStatusLine(const char* path, const char* text) {
  int refusal = controlFileAccepted;
  if (writeLineToFile(path, text, &refusal) != 0) return;
  if (refusal != controlFileAccepted)
    std::fprintf(stderr, "Error: status file \"%.190s\" %s: not written\n", path,
                 controlFileRefusalText(refusal));
  else
    std::fprintf(stderr, "Error: status file \"%.190s\" could not be written: %s\n", path,
                 std::strerror(errno));
}

}  // namespace

void writeFinalStatusFiles(int* status) {
  // Also at the end of a multi-simulation: its verdict is the whole study's.
  const bool finished = status != nullptr && *status == 1;
  const char* text = finished ? "Finished\n" : "Failed\n";
  // A verdict file of an earlier run in the same directory would contradict this one:
  // one that cannot be removed is said (a supervisor may look only at which name exists).
  const char* verdict = finished ? successFileName : failureFileName;
  const char* earlier = finished ? failureFileName : successFileName;
  const int error = removeControlFile(earlier);
  if (error != 0)
    std::fprintf(stderr, VerdictLeftText, earlier, std::strerror(error), verdict);
  writeStatusLine(verdict, text);
  writeStatusLine(statusFileName, text);
}

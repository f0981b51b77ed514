// The final status files of a supervised run.
#include "shell/status_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "shell/control_files.h"
#include "shell/earlier_status_files.h"

namespace {

// Writes text and a line end into path (writeLineToFile). A name that the rule of every
// status write refuses (openControlFileDescriptor), a file that cannot be opened, or
// whose write or close fails (a full disk) is reported on standard error: the status
// files themselves cannot carry the failure. A name given up for the run is said once.
// true when written.
bool writeStatusLine(const char* path, const char* text) {
  int refusal = controlFileAccepted;
  if (writeLineToFile(path, text, &refusal) != 0) return true;
  if (refusal != controlFileAccepted)
    std::fprintf(stderr, "Error: status file \"%.190s\" %s: not written\n", path,
                 controlFileRefusalText(refusal));
  else
    sayStatusFileNotWritten(path, errno);
  return false;
}

}  // namespace

bool writeFinalStatusFiles(int* status) {
  // Also at the end of a multi-simulation: its verdict is the whole study's.
  const bool finished = status != nullptr && *status == 1;
  const char* text = finished ? "Finished\n" : "Failed\n";
  // A verdict file of an earlier run in the same directory would contradict this one:
  // one that is left (no regular file, a table file the model reads, one that cannot be
  // removed) is said (a supervisor may look only at which name exists).
  const char* verdict = finished ? successFileName : failureFileName;
  removeEarlierVerdict(finished ? failureFileName : successFileName, verdict);
  const bool verdictWritten = writeStatusLine(verdict, text);
  const bool statusWritten = writeStatusLine(statusFileName, text);
  return verdictWritten && statusWritten;
}

void removeEarlierStatusFiles() {
  forgetGivenUpStatusFiles();
  for (const char* name : {successFileName, failureFileName, statusFileName}) {
    int look = statusTextHeld;
    const int outcome = removeEarlierStatusFile(name, &look);
    // A name that cannot be looked at, or a status text that cannot be removed, is said
    // at once: a supervisor may read it as this action's verdict while it runs, and a
    // killed run never reaches its end to say it.
    if (look > 0)
      sayEarlierStatusFileLeft(name, look, true);
    else if (outcome > 0)
      sayEarlierStatusFileLeft(name, outcome, false);
  }
}

// The final status files of a supervised run.
#include "shell/status_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "shell/control_files.h"

namespace {

// Writes text and a line end into path (writeLineToFile). A name that the rule of every
// status write refuses (openControlFileDescriptor), a file that cannot be opened after
// all attempts, or whose write or close fails (a full disk) is reported on standard
// error: the status files themselves cannot carry the failure. true when written.
bool writeStatusLine(const char* path, const char* text) {
  int refusal = controlFileAccepted;
  if (writeLineToFile(path, text, &refusal) != 0) return true;
  if (refusal != controlFileAccepted)
    std::fprintf(stderr, "Error: status file \"%.190s\" %s: not written\n", path,
                 controlFileRefusalText(refusal));
  else
    std::fprintf(stderr, "Error: status file \"%.190s\" could not be written: %s\n", path,
                 std::strerror(errno));
  return false;
}

// The most bytes a status file holds (the progress line with a request number).
constexpr long statusTextBytes = 200;

// True when what is under path may go as an earlier action's status file: nothing that
// can be read (nothing at all, a dangling link: the removal rule decides), or a regular
// file that holds no more than a text the status writes leave: "Finished" or "Failed",
// or the progress line, each with an empty line after it (or nothing, a write caught
// between its emptying and its text). At the start of an action the table files the
// model will read by a string parameter are not known yet: one under a status name
// holds a table, never such a text, and is left. Without waiting: a FIFO is not read.
bool earlierStatusText(const char* path) {
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  struct stat st {};
  char text[statusTextBytes + 1];
  ssize_t length = -1;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= statusTextBytes)
    length = read(fd, text, statusTextBytes);
  close(fd);
  if (length < 0) return false;
  text[length] = '\0';
  if (length == 0) return true;
  const char* lineEnd = std::strchr(text, '\n');
  if (lineEnd == nullptr || std::strcmp(lineEnd, "\n\n") != 0) return false;
  const std::string line(static_cast<const char*>(text), lineEnd);
  return line == "Finished" || line == "Failed" ||
         line.find("Simulating: Time=") != std::string::npos;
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
  for (const char* name : {successFileName, failureFileName, statusFileName})
    if (earlierStatusText(name)) removeControlFile(name);
}

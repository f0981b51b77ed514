// The interrupt key and the termination signal: handlers that only record, the poll
// points that act on what they recorded, and the orderly end after a signal.
//
// A handler may run in the middle of any statement of the program, also inside a stdio
// call that holds a stream's lock or between the append of a result row and the
// rewrite of its header. So the handlers touch nothing but the few words below, and
// the end of the run (which writes the console, the log, the result file and the
// status files) runs at a poll point, where no write is in progress.
#include "shell/interrupts.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/bounded_copy.h"
#include "common/messages.h"
#include "common/simulator_state.h"
#include "common/waiting_open.h"
#include "datafiles/amatrix.h"
#include "datafiles/result_file.h"
#include "integration/integration_driver.h"
#include "shell/block_adapter.h"
#include "shell/control_files.h"
#include "shell/earlier_status_files.h"
#include "shell/run_end.h"
#include "shell/signal_safe_text.h"
#include "shell/simulator_main.h"
#include "shell/status_files.h"

namespace {

// Two presses of the interrupt key closer than this (seconds) make a double press.
constexpr double doublePressSeconds = 2.0;
// More pending presses than this end the run.
constexpr int mostPendingPresses = 4;

// What the handlers record, process-wide and outside SimulatorState: a signal belongs
// to the process, not to one instance of the state record, and a handler must not
// depend on which instance is current. Written by the handlers (with both signals
// blocked while either runs) and read at the poll points.
struct InterruptState {
  volatile sig_atomic_t firstPress;          // a press has been seen
  volatile sig_atomic_t pendingPresses;      // presses not yet answered by the prompt
  volatile sig_atomic_t doublePress;         // the last press came within 2 s of the one before
  volatile double lastPressTime;             // monotonic time of the last press, seconds
  volatile sig_atomic_t termination;         // signal that ends the run at the next poll (0: none)
  volatile sig_atomic_t terminationRequests; // SIGTERMs received
  volatile sig_atomic_t ending;              // the run is ending: polls do nothing
};
InterruptState Interrupts = {0, 0, 0, 0.0, 0, 0, 0};

// The handlers are installed once per process.
bool HandlersInstalled = false;

// The dispositions of SIGXFSZ and SIGPIPE the process was started with (a parent may
// have them ignored), kept by the first installation before the run ignores them: the
// command of -c gets them back.
struct sigaction StartingFileSizeAction {};
bool StartingFileSizeActionKept = false;
struct sigaction StartingPipeAction {};
bool StartingPipeActionKept = false;

// Ignores signal, keeping the disposition it replaces in *starting the first time.
void ignoreSignal(int signal, struct sigaction* starting, bool* kept) {
  struct sigaction ignore {};
  sigemptyset(&ignore.sa_mask);
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous {};
  if (sigaction(signal, &ignore, &previous) == 0 && !*kept) {
    *starting = previous;
    *kept = true;
  }
}

// The termination that came while the run wrote its final files has been said (once a
// run: reportTerminationWhileClosing), or it ended the wait of an open in the closing
// routine (that write failed with its own error: nothing was completed to say).
bool TerminationWhileClosingSaid = false;
bool TerminationEndedAWait = false;

// The line of a termination signal that came while the closing routine ran: the program,
// the signal, how it is given, and what became of the final files. A final file whose
// write failed (a FIFO whose reader went, a full disk) has said so in its own error, so
// the line claims completeness only of the others.
constexpr const char* ClosingSignalText =
    "\n%s received signal %d%s while writing its final files: %s\n";
constexpr const char* FilesCompleteText = "they are complete.";
constexpr const char* FilesFailedText =
    "they are complete but for those named in the errors above.";

// The program name for the message of an immediate end (copied at installation, read
// by the handler).
char ProgramName[256] = "tarvrun";

// clock_gettime is async-signal-safe.
double monotonicSeconds() {
  timespec now{};
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return 0.0;
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// --- The immediate end: async-signal-safe calls only (write, read, lstat, stat, open,
// fstat, ftruncate, close, unlink, _exit, strerrordesc_np, and the plain system call
// fstatfs), no stdio, no allocation, no locks. ---

// A status file under the rule of every status write (openControlFileDescriptor:
// never waiting for a FIFO, never through a link, never into a file the run reads); a
// refusal is said on standard error, as the orderly end says it.
void writeStatusFile(const char* path, const char* text, size_t length) {
  int refusal = controlFileAccepted;
  const int fd = openControlFileDescriptor(path, &refusal);
  if (fd >= 0) {
    writeAll(fd, text, length);
    close(fd);
    return;
  }
  const char* reason = controlFileRefusalText(refusal);
  if (reason == nullptr) return;
  static char message[512];
  size_t used = appendText(message, sizeof message, 0, "Error: status file \"");
  used = appendText(message, sizeof message, used, path);
  used = appendText(message, sizeof message, used, "\" ");
  used = appendText(message, sizeof message, used, reason);
  used = appendText(message, sizeof message, used, ": not written\n");
  writeAll(STDERR_FILENO, message, used);
}

// A second SIGTERM before the run has ended: the termination line on the console, the
// status files as failed, exit code 2. The log and the result file stay as they are.
[[noreturn]] void endAtOnce(int signal) {
  static char line[sizeof ProgramName + 128];
  size_t used = appendText(line, sizeof line, 0, "\n");
  used = appendText(line, sizeof line, used, ProgramName);
  used = appendText(line, sizeof line, used, " terminated since signal ");
  used = appendNumber(line, sizeof line, used, signal);
  used = appendText(line, sizeof line, used, " raised (= SIGTERM; kill <process-ID>).\n");
  writeAll(STDOUT_FILENO, line, used);
  static const char failed[] = "Failed\n\n";
  // The earlier run's "success" that is left contradicts the "failure" written now:
  // said on standard error, as the orderly end says it.
  removeEarlierVerdict(successFileName, failureFileName);
  writeStatusFile(failureFileName, failed, sizeof failed - 1);
  writeStatusFile(statusFileName, failed, sizeof failed - 1);
  _exit(exitFailure);
}

// Poll point of the matrix-file reader (amatStopHook, before every matrix and row it
// reads): a file that never ends, a device or a pipe fed without end, does not keep a
// termination signal from ending the run. Ends the run, or answers 0 (read on).
int pollWhileReading() {
  pollTermination();
  return 0;
}

// Poll point of an open that waits for the reader of a FIFO or the end of a lease
// (openWaitHook, asked between the tries of the open): a termination ends the run as at
// any poll, presses of the interrupt key bring up the progress report or the command
// prompt, whose "continue" goes on waiting. In the closing routine, where polls do
// nothing, a termination ends the wait instead (the open fails with EINTR and the run
// with it). 0: wait on.
int pollWhileOpening() {
  if (Interrupts.ending != 0) {
    if (Interrupts.termination == 0) return 0;
    TerminationEndedAWait = true;
    return 1;
  }
  pollModelCall();
  return 0;
}

}  // namespace

void onInterruptSignal(int) {
  const double now = monotonicSeconds();
  if (Interrupts.firstPress == 0) {
    Interrupts.firstPress = 1;
  } else {
    Interrupts.doublePress = now - Interrupts.lastPressTime < doublePressSeconds ? 1 : 0;
  }
  Interrupts.lastPressTime = now;
  Interrupts.pendingPresses = Interrupts.pendingPresses + 1;
  if (Interrupts.pendingPresses > mostPendingPresses && Interrupts.termination == 0)
    Interrupts.termination = SIGINT;
}

void onTerminationSignal(int signal) {
  if (Interrupts.terminationRequests > 0) endAtOnce(signal);
  Interrupts.terminationRequests = 1;
  if (Interrupts.termination == 0) Interrupts.termination = signal;
}

void installSignalHandlers(const char* programName) {
  copyBounded(ProgramName, sizeof ProgramName, programName ? programName : "tarvrun");
  Interrupts.ending = 0;
  TerminationWhileClosingSaid = false;
  TerminationEndedAWait = false;
  amatStopHook = pollWhileReading;
  openWaitHook = pollWhileOpening;
  // A write past the file-size limit (ulimit -f) fails with EFBIG and takes the error
  // path of that write (its message, exit code 2, "failure"), where SIGXFSZ would kill
  // the process without a word and leave a temporary file behind.
  ignoreSignal(SIGXFSZ, &StartingFileSizeAction, &StartingFileSizeActionKept);
  // So does a write to a pipe or FIFO whose reader has left (EPIPE), where SIGPIPE would
  // kill the process without its end: a final file on such a FIFO is a failed write of
  // that file, and a console read by a program that quits (tarvrun -s | head -1) drops
  // the lines meant for it while the run goes on (writeMessageText).
  ignoreSignal(SIGPIPE, &StartingPipeAction, &StartingPipeActionKept);
  if (HandlersInstalled) return;
  HandlersInstalled = true;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  // Neither handler runs inside the other. Interrupted system calls are restarted, so
  // that a press during a write to the console, a pipe or a file does not make the
  // write fail and its text get lost; the prompt waits for its input in ppoll, which a
  // signal always interrupts (ppoll is never restarted), so a press or a termination
  // while the prompt waits is answered at once.
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  action.sa_flags = SA_RESTART;
  action.sa_handler = onInterruptSignal;
  sigaction(SIGINT, &action, nullptr);
  action.sa_handler = onTerminationSignal;
  sigaction(SIGTERM, &action, nullptr);
}

void restoreStartingSignals() {
  if (StartingFileSizeActionKept) sigaction(SIGXFSZ, &StartingFileSizeAction, nullptr);
  if (StartingPipeActionKept) sigaction(SIGPIPE, &StartingPipeAction, nullptr);
}

int takePendingPresses(int* doublePress) {
  if (Interrupts.pendingPresses == 0) {
    *doublePress = Interrupts.doublePress;
    return 0;
  }
  // Read and clear with the handlers held back, so that no press is lost in between.
  sigset_t held, previous;
  sigemptyset(&held);
  sigaddset(&held, SIGINT);
  sigaddset(&held, SIGTERM);
  sigprocmask(SIG_BLOCK, &held, &previous);
  const int presses = Interrupts.pendingPresses;
  Interrupts.pendingPresses = 0;
  if (presses >= 2) Interrupts.doublePress = 1;
  *doublePress = Interrupts.doublePress;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return presses;
}

void stopPolling() { Interrupts.ending = 1; }

void reportTerminationWhileClosing(bool filesComplete) {
  const int signal = Interrupts.termination;
  if (signal == 0 || Interrupts.ending == 0 || TerminationWhileClosingSaid ||
      TerminationEndedAWait)
    return;
  TerminationWhileClosingSaid = true;
  const char* how = signal == SIGINT    ? " (= SIGINT; <CTRL> C)"
                    : signal == SIGTERM ? " (= SIGTERM; kill <process-ID>)"
                                        : "";
  char line[sizeof ProgramName + 200];
  std::snprintf(line, sizeof line, ClosingSignalText, ProgramName, signal, how,
                filesComplete ? FilesCompleteText : FilesFailedText);
  // After the log is closed the message service drops every text: the console then
  // gets the line straight.
  if (getOutputStream() != nullptr) {
    printMessage(messageInformation, line);
  } else {
    std::fputs(line, stdout);
    std::fflush(stdout);
  }
}

int signalWhilePromptWaits() {
  if (Interrupts.termination != 0) return Interrupts.termination;
  return Interrupts.pendingPresses > 0 ? SIGINT : 0;
}

int readPromptLine(char* buffer, int size) {
  if (buffer == nullptr || size < 2) return promptSignal;
  int used = 0;
  buffer[0] = '\0';
  // The signals are held back while the recorded words are looked at, and let through
  // only inside ppoll: a signal that arrives just before the wait still ends it.
  sigset_t held, previous;
  sigemptyset(&held);
  sigaddset(&held, SIGINT);
  sigaddset(&held, SIGTERM);
  sigprocmask(SIG_BLOCK, &held, &previous);
  int result = promptLine;
  for (;;) {
    if (signalWhilePromptWaits() != 0) {
      result = promptSignal;
      break;
    }
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready = ppoll(&input, 1, nullptr, &previous);
    if (ready < 0) {
      if (errno == EINTR) continue;
      result = promptEnd;
      break;
    }
    char c = 0;
    const ssize_t got = read(STDIN_FILENO, &c, 1);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) {
      // End of input: a line already begun still counts.
      result = used > 0 ? promptLine : promptEnd;
      break;
    }
    if (c == '\n') break;
    // The rest of a line longer than the buffer is read and dropped.
    if (used + 1 < size) {
      buffer[used++] = c;
      buffer[used] = '\0';
    }
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return result;
}

void pollTermination() {
  if (Interrupts.termination != 0 && Interrupts.ending == 0) onFatalSignal(Interrupts.termination);
}

void pollModelCall() {
  // The common case, nothing recorded, costs two loads.
  if (Interrupts.termination == 0 && Interrupts.pendingPresses == 0) return;
  if (Interrupts.ending != 0) return;
  pollTermination();
  commandPrompt(-1, 0, nullptr, nullptr);
}

int pollInterrupt(int evaluations, int n, double* x, double* f) {
  if (Interrupts.ending != 0) return 0;
  pollTermination();
  return Interrupts.pendingPresses > 0 ? commandPrompt(evaluations, n, x, f) : 0;
}

void onFatalSignal(int signal) {
  // Model calls made on the way out (the block reset) poll again: they do nothing now.
  Interrupts.ending = 1;
  // A signal that came while the model's start call read a table file (the reader is a
  // poll point) ends the run before that call's guard: the file is guarded here.
  guardTableFileNames();
  printMessage(messageInformation, "\n");
  realtimeClose();
  int block = 1, status = 0;
  blockTerminate(&block, nullptr, &status);
  if (closeResultFileOnSignal()) {
    int failed = 2;
    integrationReport(&failed);
  }
  const char* how = signal == SIGINT    ? " (= SIGINT; <CTRL> C).\n"
                    : signal == SIGTERM ? " (= SIGTERM; kill <process-ID>).\n"
                                        : "\n";
  if (snprintf(LastErrorText, sizeof LastErrorText, "\n%s terminated since signal %d raised%s",
               getProgramName(), signal, how) > 0)
    printMessage(messageInformation, LastErrorText);
  else
    printMessage(messageInformation, "\ntarvrun terminated since a signal was raised.\n");
  closeLogFile(2);
  int failed = 2;
  writeFinalStatusFiles(&failed);
  std::exit(exitFailure);
}

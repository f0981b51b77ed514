// The interrupt key (SIGINT) and the termination signal (SIGTERM).
//
// The handlers only record: the SIGINT handler counts a press and keeps its time on
// the monotonic clock, the SIGTERM handler notes the termination. Everything else (the
// progress report, the end report, closing the result file, the status files, exit
// code 2) happens at the next poll point, outside any handler: at every model call
// through the block adapter, in every iteration of the nonlinear solver, before every
// matrix and row the matrix-file reader reads, while a file opened for writing waits
// in its open for the reader of a FIFO or the end of another process's lease, and in
// the main program between its steps. A second SIGTERM before the run has ended ends
// the process at once, through async-signal-safe calls only. One that comes while the
// closing routine runs ends nothing: the run completes its files and says so.
#pragma once

#include "solvers/console_poll.h"

// Installs the two handlers with sigaction (the first call only), ignores SIGXFSZ and
// SIGPIPE (a write past the file-size limit then fails with EFBIG, one to a pipe whose
// reader left with EPIPE; the first call keeps the dispositions it replaces for
// restoreStartingSignals), keeps the program name for the message of an immediate end,
// makes the matrix-file reader a poll point of the termination (amatStopHook) and an
// open that waits (openForWriting) a poll point of both signals (openWaitHook). Clears
// the mark of a run that is ending, so that the run starting now polls again.
void installSignalHandlers(const char* programName);

// Gives SIGXFSZ and SIGPIPE back the dispositions the process had before the first
// installSignalHandlers (the default action, or ignored where a parent ignored them).
void restoreStartingSignals();

// SIGINT handler: counts the press, keeps its time and marks a double press (less than
// 2 s after the previous one); more than four presses pending ask for the end of the run.
void onInterruptSignal(int signal);

// SIGTERM handler: notes the termination; a second SIGTERM ends the process at once
// with exit code 2 ("failure" and "status" written, the termination line on the console).
void onTerminationSignal(int signal);

// The orderly end after a signal: resets the model block, closes the result file
// (printing the end report as a failure when the integration had started), prints
// "\n%s terminated since signal %d raised" with its reason, closes the log, writes the
// status files as failed and ends the process with exit code 2. Never called inside a
// handler; polls made while it runs do nothing.
[[noreturn]] void onFatalSignal(int signal);

// Poll point of the main program: ends the run (onFatalSignal) when a termination
// signal was recorded.
void pollTermination();

// Poll point at every model call through the block adapter: the termination, then the
// command prompt with evaluations -1.
void pollModelCall();

// Poll point of the nonlinear solver (pollInterrupt, declared with the solver): the
// termination, then the command prompt when presses are pending (else 0).

// Marks the run as ending by its closing routine: later polls do nothing (a second
// SIGTERM still ends the process at once).
void stopPolling();

// Says once, in one console line, that a termination signal recorded while the closing
// routine ran (after stopPolling) was not acted on: the run went on writing its final
// files and keeps its outcome. Called once the status files are written too.
// filesComplete: every final file, the status files included, was written whole ("they
// are complete."); else the line says that those named in the errors before it are not.
// Does nothing when none was recorded, or when it ended an open's wait for a FIFO's
// reader or a lease (that write failed and said so).
void reportTerminationWhileClosing(bool filesComplete);

// Takes the pending presses of the interrupt key: returns their number and clears it;
// doublePress := 1 when the last press followed the one before within 2 s.
int takePendingPresses(int* doublePress);

// What readPromptLine read.
enum PromptInput {
  promptLine = 1,     // a line (without its line end)
  promptEnd = 0,      // the end of the standard input (or a failed read)
  promptSignal = -1,  // a press of the interrupt key or a termination while waiting
};

// Reads one line of at most size - 1 characters from the standard input for the
// command prompt (longer lines are cut, their rest dropped). The wait ends early when a
// press of the interrupt key or a termination signal is recorded (also one recorded
// just before the call): promptSignal. Returns a PromptInput.
int readPromptLine(char* buffer, int size);

// The signal that ended a prompt's wait: the termination signal when one is recorded,
// else SIGINT when presses are pending, else 0.
int signalWhilePromptWaits();

// The command prompt (command_prompt.cpp): answers pending presses of the interrupt key
// at a model call (evaluations -1) or inside the nonlinear solver (its evaluation count
// and the current iterate x with residuals f of length n). 1 when the user asked to stop
// the nonlinear solver, else 0.
int commandPrompt(int evaluations, int n, double* x, double* f);

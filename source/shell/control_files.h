// The control files of a supervising program, in the working directory: the simulator
// writes its progress into "status" about once a second (the final verdict goes into
// "success" or "failure" and "status", status_files.h); it consumes "request" (lines of
// requests; a line "Stop" stops the run) and "stop" (its mere existence stops the run).
// A file is consumed by first moving it to its name followed by ".bak", so that a
// supervisor can write the next one while the simulator reads. An old backup is removed
// first only when it is a regular file (or a link to one, or a dangling link). "request"
// is read only when it is a regular file (a FIFO or a device under its name is left
// alone); "stop" of any kind is moved aside and removed, and read only when it is a
// regular file. Where the backup name is taken (a directory, a FIFO, a device, a file
// the run reads), the file is taken where it is. A "stop" stops the run even when it
// cannot be moved aside or removed; what is left then is named in a warning. A file the
// run reads is never a control file: under "stop" or "request" (by name, or as a link to
// or another name of one, put there before the start or while the run goes) it is
// neither acted on nor removed (a warning says so, once per run, at the first check that
// finds it), and under a backup name it is never replaced. A line ends at "\n", a
// carriage return before it (or at the end of the file) included. At most 1 MiB of a
// file is read, and nothing is waited for. Every status write (the progress line, the
// final verdict, the verdict of an immediate end on a signal) keeps one rule,
// openControlFileDescriptor: it writes only a regular file that has no other name and is
// no file the run reads, never through a link. Other failed file operations of the
// protocol are skipped without a message. Nothing is read or written during a
// multi-simulation (its final status files excepted, status_files.h).
#pragma once

#include <cstdio>

struct CommandLine;
struct stat;

// The file names (without the trailing dot of the original platform's names).
constexpr const char* statusFileName = "status";     // the progress line, then the verdict
constexpr const char* successFileName = "success";   // the verdict of a run that succeeded
constexpr const char* failureFileName = "failure";   // the verdict of one that did not
constexpr const char* requestFileName = "request";
constexpr const char* stopFileName = "stop";

// Longest request line handed on (characters; a longer line is not handed on at all).
constexpr int requestLineLength = 2000;
// Longest first line of "stop" that is read.
constexpr int stopLineLength = 100;

// A handler of request lines: the line (without its line end), 1 when the vectors of the
// states, parameters and auxiliary variables are given (else they are null).
typedef void (*RequestLineHandlerFunction)(const char* line, int haveVectors, double* states,
                                           double* parameters, double* auxiliaries);

// The stop flag (SupervisionState::stopRequested): what stopped the run.
enum StopCause {
  stopCauseNone = 0,      // nothing: the run goes on
  stopCauseRequest = 1,   // a line "Stop" in "request"
  stopCauseFile = 2,      // the file "stop"
};

// Checks the control files at an output point (the all-variables request, at time):
// about once a second (every 10th call at the most, and only once the result file was
// opened) writes the progress line into "status", consumes "request" and "stop". 1 when
// the run is to stop (a "Stop" line or a "stop" file, now or earlier in the run: the
// stop flag says which came first), else 0.
int checkStatusAndStop(double* time);

// Consumes "request", handing each line with the vectors to the installed request-line
// handler; returns the stop flag (1 after a "Stop" line). Called by the event adapter
// when its request-reading flag is above 1.
int readRequestFile(double* time, double* states, double* parameters, double* auxiliaries);

// Installs the request-line handler of an embedding host (null removes it); the status
// check calls it with each request line and no vectors.
void setRequestLineHandler(RequestLineHandlerFunction handler);

// Says which control file stopped the run at time (the stop flag; nothing when none did)
// and, when finalStateFile is not null, that this file, written at the end, holds the
// point to continue from. Called at the end of a run.
void reportStopCause(const char* finalStateFile, double time);

// The request-line handler offered to hosts. Without vectors it prints "Ignoring message
// ... since no vectors". Otherwise the parts of the line between ";" are read: "set N
// name value" (or "set Nl name value") sets a state, auxiliary variable or parameter to
// the value times the sign of its name and raises the last request number to N;
// "tscale_=..." and "realtime_=..." are accepted and do nothing; other parts are ignored.
// A set done or a ";" in the line marks a request pending; a value set counts a
// parameter change of the model (ModelControl word 8).
void handleRequestLine(const char* line, int haveVectors, double* states, double* parameters,
                       double* auxiliaries);

// Why a status write left a name alone.
enum ControlFileRefusal {
  controlFileAccepted = 0,     // not refused (opened, or the open failed: errno says why)
  controlFileNotRegular = 1,   // a FIFO, a device or a directory (also behind a link)
  controlFileLink = 2,         // a symbolic link (also a dangling one), or a file with a second name
  controlFileReadByRun = 3,    // a file the run reads (guardStatusNames)
  controlFileNoStatusText = 4, // a file that holds no status text (statusTextOther)
};

// Marks the control names that are files the run reads (isReadFile: the input,
// defaults, input-signal, multi-simulation and table files, by name or as the same
// file): no status write opens or removes a status name so marked ("status",
// "success", "failure"), and "stop", "request" and their backups so marked are never
// consumed, moved over or removed. Keeps the identities of those files too, so that a
// link to or another name of one that appears under "stop", "request" or a backup name
// later is known at the check that finds it. Called once the command line is read; a
// later call replaces the marks and the identities, and lets the next check say again
// that such a file is kept.
void guardStatusNames(const CommandLine& line);

// Marks the control names that are table files of the model, those it has read so far
// included (isTableFile), beside the marks of guardStatusNames, which clears these.
// Called right after every start call of the model, which reads the table files a
// string parameter names, so that no later status write replaces one: neither the
// verdict of an orderly end on a signal nor that of an immediate end, whose handler can
// only look at the marks.
void guardTableFileNames();

// The one rule of every status write: opens path for writing, created when absent (an
// exclusive create) and emptied when it is a regular file with no other name, no link, no
// file the run reads and that holds a status text or nothing (statusTextHeld,
// earlier_status_files.h; a file the run cannot read is not opened for writing: its failed
// look gives the name up, as below); anything else is neither emptied nor waited for
// (refusal := its reason). What a name holds is read without opening it for writing, and
// the file opened for writing is emptied only once it is known to be the file read (on a
// FUSE mount, where an object store may refuse to open an existing file for writing unless
// the open empties it, the open empties it right after the look). Something put under the
// name between the look and the open (a link, a FIFO, another file) is looked at again, up
// to 100 times in a row; any other failure gives a status name ("status", "success",
// "failure") up for the run (statusFileGivenUp): no later write or look tries it. The
// descriptor, or -1 (errno says why the open failed). Async-signal-safe (lstat, stat,
// open, fstat, fstatfs, read, ftruncate, close): the immediate end on a second termination
// signal writes its verdict through it.
int openControlFileDescriptor(const char* path, int* refusal);

// What the status writes share with the removal of earlier status files
// (earlier_status_files.h), each async-signal-safe.

// True when path is a control name that the run reads (guardStatusNames,
// guardTableFileNames).
bool controlNameReadByRun(const char* path);

// True when path is a control name marked as a table file of the model and something is
// under it (lstat).
bool tableFileUnderControlName(const char* path);

// The status-text look on an open descriptor of the file st describes, read from its
// current offset (the start): statusTextHeld, statusTextOther, statusTextNotRegular
// (earlier_status_files.h), or the errno of a read that failed. Where text is given
// (statusTextBytes bytes), it receives what was read of a status text, and length its
// bytes.
int statusTextOf(int fd, const struct stat& st, char* text = nullptr, long* length = nullptr);

// Gives the status name path up for the run with error (positive; no other path is
// kept): no later write or look tries it (statusFileGivenUp).
void giveUpStatusFile(const char* path, int error);

// True when the file system that holds the open fd is a FUSE mount. An object-store
// mount without a write cache refuses to open an existing file for writing unless the
// open empties it: there a status file is emptied by its open. Elsewhere it is opened
// without being emptied and cut once the open file is known to be the file looked at,
// so that a file put under the name since the look is never cut. Such a mount may also
// number a file by its path, so that its inode number does not tell it from another.
bool onFuseMount(int fd);

// Renames from to to, never over what is under to where the file system can refuse that
// (RENAME_NOREPLACE: EEXIST); where the kernel or the file system has no such rename, an
// ordinary one. true when moved (else errno says why).
bool renameAside(const char* from, const char* to);

// The error that gave the status name path up for the run (0 while it is tried, and for
// any other path): a failed open (openControlFileDescriptor) or an error that says its
// mount is gone (noteStatusFileError).
int statusFileGivenUp(const char* path);

// Gives the status name path up for the run where error says that its mount is gone
// (mountGoneError: a lost server or device, a file system turned read-only): after it a
// run whose mount died makes no more calls on the name. Async-signal-safe.
void noteStatusFileError(const char* path, int error);

// True when a failed write of path is to be said now: always, but once only for a
// status name given up for the run (the first call after it is given up says it).
bool statusFileFailureToSay(const char* path);

// Says on standard error 'Error: status file "<path>" could not be written: <reason>'
// (error), but only once for a status name given up for the run
// (statusFileFailureToSay): a progress line that could not be written says only that.
void sayStatusFileNotWritten(const char* path, int error);

// Lets every status name be tried again (the start of an action: guardStatusNames,
// removeEarlierStatusFiles).
void forgetGivenUpStatusFiles();

// openControlFileDescriptor as a stream; null when refused or not opened.
std::FILE* openControlFileForWriting(const char* path, int* refusal);

// The words of a refusal for the message "Error: status file "..." <words>: not
// written" (null for controlFileAccepted).
const char* controlFileRefusalText(int refusal);

// Sets the stop flag (stopCauseRequest, unless it was set already) when the line is
// "Stop" with or without its line end ("\n" or "\r\n").
void checkStopLine(const char* line);
// Writes text and a line end into path (openControlFileDescriptor); a write or close that
// fails on a gone mount gives a status name up (noteStatusFileError). 1 when written,
// else 0 (also when the name is refused); refusal (when not null) := why the name was
// refused, or controlFileAccepted (errno then says why the open, write or close
// failed).
int writeLineToFile(const char* path, const char* text, int* refusal = nullptr);
// Consumes path, whatever it is (a FIFO, a device or a link is moved aside and removed
// without being opened), and reads the first line of a regular file moved aside (at
// most stopLineLength characters, without its line end) into buffer (stopLineLength +
// 1 bytes; empty for any other kind). Where it cannot be moved aside it is removed
// where it is; what can be neither is left and named in a warning. 0 when nothing is
// under the name or it is a file the run reads (left in place, and said once per run),
// else 1.
int consumeFileFirstLine(const char* path, char* buffer);
// Consumes path and hands each line (at most requestLineLength characters, without its
// line end) with the vectors to both handlers (either may be null); a longer line, or a
// last line cut by the 1 MiB read, is said in a warning and handed to neither, as its cut
// text could ask for something else. Where it cannot be
// moved aside it is read where it is, once removed; what cannot be removed either is
// left unread. 0 when absent, no regular file, a file the run reads (left in place, and
// said once per run) or not read.
int consumeFileLines(const char* path, int haveVectors, double* states, double* parameters,
                     double* auxiliaries, RequestLineHandlerFunction handler,
                     RequestLineHandlerFunction handler2);

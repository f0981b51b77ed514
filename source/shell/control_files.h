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

// What the look at a status name finds (removeEarlierStatusFile), beside the errno of a
// look or read that failed (positive): the name cannot be checked then.
constexpr int statusTextHeld = 0;         // nothing, a dangling link, or a regular file
                                          // (or a link to one) that holds a status text
constexpr int statusTextOther = -1;       // a regular file with other contents (a table)
constexpr int statusTextNotRegular = -2;  // a FIFO, a device, a socket or a directory,
                                          // also behind a link: the removal rule decides

// Looks at what is under the status name path (a link followed, a FIFO never waited for)
// and removes it where it may go as an earlier action's status file; look := what the
// look found (statusTextHeld, statusTextOther, statusTextNotRegular, or the errno of the
// look that failed). Only a file that holds a text the status writes leave may go (and
// only such a file may be replaced by a status write): nothing, "Finished" or "Failed"
// or the progress line, each with an empty line after it, or the start of one of these
// (a write cut short by a full disk). Anything else is a file of the user's, a table file
// the model reads by a string parameter above all, and is left. A file this run cannot
// read (EACCES: a table at mode 0200, another user's file) cannot be told from a user's:
// the name cannot be checked (EACCES is returned) and is given up for the run, neither
// removed nor written. A status name given up for the run is not looked at (its error
// is returned), and a look or removal that fails on a gone mount gives it up too
// (noteStatusFileError). A file the run reads is neither looked at nor removed.
// The removal keeps the rule of every removal of a name the run did not create
// (regular_file_removal.h: a regular file, a link to one or a dangling link goes, only
// the name of a link; a FIFO, a device, a socket or a directory, also behind a link,
// stays), and it takes only what was looked at: what is under the name is first moved
// aside to a private name of the run's, ".<path>.<process ID>.<six random
// characters>.old" beside it, and removed there only where it is the file the look read
// (a link itself; its device, size and modification time, and its inode unless on a FUSE
// mount, which may number a file by its path) and still holds a status text. Anything else (a
// file moved under the name since the look) is put back under the name, never over a
// file that took the name meanwhile (a rename without replacing, else a second name and
// the removal of the private one), and looked at again, at most 100 times in a row;
// where it cannot be put back it is left under the private name, which is said at once
// on standard error: 'Error: status file "<path>" was moved aside to "<private name>" and
// cannot be put back (<reason>): what was under the name is kept there'. Where the file
// system refuses the move aside (other than on a gone mount), the name is removed where
// it is, as looked at. A run killed between the move aside and the removal leaves the
// file under its private name. Returns removalDone when nothing is left under the name
// but what the look leaves (also a file the command line names); removalTableFileKept
// when a table file of the model is under it; removalNotRegular; else the errno of the
// failed removal (a directory that takes writes but no removals of another user's file,
// a read-only file system). Async-signal-safe (lstat, stat, open, fstat, read, close,
// rename, renameat2, link, unlink, getrandom, getpid, clock_gettime, write): the
// immediate end on a signal removes an earlier verdict through it.
int removeEarlierStatusFile(const char* path, int* look);

// Says on standard error, at the start of an action, that the status file path of an
// earlier action is left while the action runs: outcome is the errno of the removal
// that failed or, when unchecked, of the look that failed ("cannot be checked").
void sayEarlierStatusFileLeft(const char* path, int outcome, bool unchecked);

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
// file the run reads and that holds a status text or nothing (statusTextHeld; a file
// the run cannot read is not opened for writing: its failed look gives the name up, as
// below); anything else is neither emptied nor waited for (refusal := its reason). What a
// name holds is read without opening it for writing, and the file opened for writing is
// emptied only once it is known to be the file read (on a FUSE mount, where an object
// store may refuse to open an existing file for writing unless the open empties it, the
// open empties it right after the look). Something put under the name between the look
// and the open (a link, a FIFO, another file) is looked at again, up to 100 times in a
// row; any other failure gives a status name ("status", "success", "failure") up for the
// run (statusFileGivenUp): no later write or look tries it. The descriptor, or -1 (errno
// says why the open failed). Async-signal-safe (lstat, stat, open, fstat, fstatfs, read,
// ftruncate, close): the immediate end on a second termination signal writes its verdict
// through it.
int openControlFileDescriptor(const char* path, int* refusal);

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

// removeEarlierStatusFile's outcome beside those of removeRegularFile (removalDone,
// removalNotRegular, an errno): a table file the model has read is under the name.
constexpr int removalTableFileKept = -2;

// Removes the verdict file of an earlier run, earlier, that would contradict this run's
// verdict file, verdict (removeEarlierStatusFile: only a file that holds a status text,
// and only the one looked at), and says on standard error what is left there: 'Error:
// status file "<earlier>" from an earlier run cannot be removed (<reason>): it
// contradicts this run's "<verdict>"', the reason "not a regular file" or the errno's
// description; for a table file the model reads, 'Error: status file "<earlier>" is a
// file the run reads: not removed; it contradicts this run's "<verdict>"'; for another
// file that holds no status text, 'Error: status file "<earlier>" holds no status text:
// not removed; it contradicts this run's "<verdict>"'. A name that cannot be looked at
// (a lost server, a failing device) is said as such: 'Error: status file "<earlier>"
// cannot be checked (<reason>): an earlier run's verdict may be left there,
// contradicting this run's "<verdict>"'. A file the command line names is left without
// a word. Async-signal-safe (write, no stdio, no allocation): the immediate end on a
// signal calls it.
void removeEarlierVerdict(const char* earlier, const char* verdict);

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

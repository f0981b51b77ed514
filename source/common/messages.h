// The message service: every text the simulator prints goes through here, at one of
// three levels, to an optional host callback, the log file and the console. Also the
// last-error buffer of the file routines and the optimiser, the stored error status of
// the integration callbacks, and the line-printing routines of the numerical kernels.
#pragma once
#include <cstdio>

// Message levels; the same number is the type handed to the sink.
enum MessageLevel {
  messageInformation = 0,
  messageWarning = 1,   // header "\n... Warning message from %s\n"
  messageError = 2,     // header "\n... Error message from %s\n"
};

// Text of the last failure of a file reader or writer, a table function or the
// optimiser (terminator included). Initial text "No message.".
constexpr int lastErrorTextSize = 1500;
extern char LastErrorText[lastErrorTextSize];

// Overwrites LastErrorText with a formatted text (bounded, truncated).
void setLastErrorText(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Appends a formatted text to LastErrorText (bounded, truncated).
void appendLastErrorText(const char* format, ...) __attribute__((format(printf, 1, 2)));
char* getLastErrorText();

// Level 1 and 2 first write their header (with the program base name), then the
// text as it stands, then a closing "\n". Level 0 writes the text only.
void printMessage(int level, const char* text);
// printMessage with a printf-style text (formatted into 2000 characters, truncated).
void printMessageFormat(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Copies at most 998 characters (all when length <= 997), appends "\n", prints at *level.
void printMessageLineLevel(int* level, const char* text, int length);
void printMessageCounted(const char* text, int length);   // level 0
void printMessageLine(const char* text);                  // one information line
void printMessageRaw(const char* text);                   // printMessage(0, text)
void printMessageForward(int level, const char* text);    // printMessage(level, text)

// The sink: host callback, then the error stream for types 1 and 2 or the output
// stream otherwise (with the line prefix when set), echoed to the console when the
// stream is the log file. A console stream whose reader has left (a pipe: EPIPE) gets
// nothing more; the log goes on.
void writeMessageText(int type, const char* text);
void hostMessage(const char* text);
void hostMessageLevel(int level, const char* text);

// True for an error that says a file's mount is gone: a lost server or device
// (ENOTCONN, EIO, ESTALE, ETIMEDOUT; ECONNABORTED, what a call in flight gets when a FUSE
// daemon dies) or a file system turned read-only (EROFS). A file
// that meets one is not tried again in the run, so that a run on a dead mount ends soon.
bool mountGoneError(int error);

// Opens the log file (header "Log-file of program %s\n(generated: %s\n\n"); "nolog"
// or null keeps the console streams. A log file that cannot be opened keeps them too,
// after a warning on the console that names the file and the reason. Returns 1 when a
// log file was opened, else 0.
int openLogFile(const char* programName, const char* logPath);
// Closes the log file (never stdout or stderr); unless mode is 2 flushes all streams.
// After it every further text is dropped until the next openLogFile. A log whose write
// failed on a gone mount (mountGoneError) is not written again: its later texts go to
// the console alone, and its close drops what it holds unwritten.
void closeLogFile(int mode);
void setLinePrefix();
const char* getProgramName();
// The output stream: stdout before the log is opened, null after closeLogFile.
FILE* getOutputStream();
// The part after the last '/' or '\\' (the whole text when there is none).
const char* baseFileName(const char* path);

// Stored error status of the integration callbacks.
int setErrorStatus(int* code);
int setErrorStatusText(int* code, const char* text, int length);
void getErrorStatus(int* mode, int* status, char* text, int length);

// Trace hooks of the callbacks, kernels and optimiser: they do nothing.
int traceRoutine(const char* routineName, int length);
int errorTracebackStub(int* code);
int errorContinueStub();

// Line printing of the kernels. mode 0 and 2: *blankLines blank lines, then the text;
// 1: the same only when *flag is 1; 3: blank lines only; 4: text only. The text is
// printed without its trailing blanks and ended by "\n". *status := 0.
void printTextLines(int mode, int* blankLines, const char* text, int* status, int* flag,
                    int textLength);
void printTextAfterBlankLines(int* blankLines, const char* text, int* status, int textLength);
void printTextIfFlag(int* blankLines, const char* text, int* status, int* flag, int textLength);
void printTextAfterBlankLines2(int* blankLines, const char* text, int* status, int textLength);
void printBlankLines(int* blankLines, int* status);
void printTextOnly(const char* text, int* status, int textLength);
// "... All U signals are zero." when the model has inputs, else "... No signal U defined".
void reportInputSignals(int* status);
// Prints a text of at most 255 characters as lines of at most 80 columns, continuation
// lines indented by *startColumn - 1 blanks (only when *flag is 1).
void wrapMessageLines(int* flag, int* blankLines, const char* text, int* startColumn,
                      int* passedOn1, int* passedOn2, int* status, int textLength);
void wrapMessageLines3(int* blankLines, const char* text, int* startColumn, int* passedOn1,
                       int* passedOn2, int* status, int textLength);

// Stubs of an absent interactive front end.
void terminalSize(int* unit, int* rows, int* columns);            // 25 rows, 80 columns
void nodeName(int* flag, char* buffer, int* length, int bufferLength);  // "++++" or " "
void clearStatus(int* status);
void blockDescriptionStub(char* text, int* status1, int* status2, int textLength);
int frontEndStub1();   // 15
int frontEndStub2();   // 0

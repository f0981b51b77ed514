// The message service, the log file and the last-error buffer.
#include "common/messages.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <ctime>

#include <stdio_ext.h>

#include "common/bounded_copy.h"
#include "common/simulator_state.h"
#include "common/waiting_open.h"

char LastErrorText[lastErrorTextSize] = "No message.";

namespace {

// The console streams whose reader has left: a pipe to a program that quit
// (tarvrun -s | head -1) fails every write with EPIPE, the run ignoring SIGPIPE. The
// run goes on and writes its log and files as usual; the lines meant for that stream are
// dropped from then on instead of being tried again at every line.
bool StandardOutputGone = false;
bool StandardErrorGone = false;

bool& consoleGone(FILE* console) {
  return console == stderr ? StandardErrorGone : StandardOutputGone;
}

// Flushes a console stream; a reader that has left marks it gone. errno is kept for
// the caller, which may be reporting an error of its own.
void flushConsole(FILE* console) {
  if (consoleGone(console)) return;
  const int saved = errno;
  errno = 0;
  if (fflush(console) != 0 && errno == EPIPE) consoleGone(console) = true;
  errno = saved;
}

// The log file that could not be written (a full disk, a failing device, a FIFO whose
// reader has left) or closed: said once per log on the error stream, as the log cannot
// carry it. The run goes on and its verdict stays its own: the log is a record of the
// run, not one of its results.
bool LogFailureSaid = false;
constexpr const char* LogFailureText = "Error: log file \"%.190s\" could not be written: %s\n";

// The log's write failed on a gone mount: nothing more is written into it in this run.
bool LogGone = false;

void sayLogFailure(const char* logFileName, int error) {
  if (LogFailureSaid) return;
  LogFailureSaid = true;
  if (consoleGone(stderr)) return;
  fprintf(stderr, LogFailureText, logFileName, strerror(error != 0 ? error : EIO));
  flushConsole(stderr);
}

constexpr int headerBufferSize = 500;
constexpr int countedBufferSize = 1000;
constexpr int formatBufferSize = 2000;

// Writes text with the base name and " | " at the start of every line. midLine
// carries over between texts, so that a line continued by the next text gets no
// second prefix.
void writePrefixed(FILE* stream, const char* text, const char* name, int* midLine) {
  for (const char* p = text; *p; ++p) {
    if (!*midLine) {
      fputs(name, stream);
      fputs(" | ", stream);
      *midLine = 1;
    }
    fputc(*p, stream);
    if (*p == '\n') *midLine = 0;
  }
}

}  // namespace

bool mountGoneError(int error) {
  return error == ENOTCONN || error == ECONNABORTED || error == EIO || error == ESTALE ||
         error == ETIMEDOUT || error == EROFS;
}

void setLastErrorText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(LastErrorText, sizeof LastErrorText, format, args);
  va_end(args);
}

void appendLastErrorText(const char* format, ...) {
  size_t used = strnlen(LastErrorText, sizeof LastErrorText - 1);
  va_list args;
  va_start(args, format);
  vsnprintf(LastErrorText + used, sizeof LastErrorText - used, format, args);
  va_end(args);
}

char* getLastErrorText() { return LastErrorText; }

void writeMessageText(int type, const char* text) {
  if (!text) return;
  SimulatorState& s = currentState();
  MessageHead& m = s.messages;
  if (s.host.messageCallback) s.host.messageCallback(type, text);
  bool errorType = type == messageWarning || type == messageError;
  // Information waiting in the output buffer goes first, so that a console that shows
  // both streams shows the messages in the order they were written.
  if (errorType) flushConsole(stdout);
  FILE* console = errorType ? stderr : stdout;
  FILE* stream = errorType ? m.err : m.out;
  if (!stream) {
    // Before the log is opened the console serves; after it is closed nothing is written.
    if (m.closed) return;
    stream = console;
  }
  if (stream == m.logFile && LogGone) stream = console;
  const bool toConsole = !consoleGone(console);
  if (stream == console && !toConsole) return;
  // The error of a failed write of the log is its own, not an earlier call's.
  const int callersError = errno;
  errno = 0;
  if (m.linePrefix) {
    int which = (errorType && stream != m.out) ? 1 : 0;
    writePrefixed(stream, text, m.programName, &m.midLine[which]);
  } else {
    fputs(text, stream);
    if (stream != console && toConsole) fputs(text, console);
  }
  // A program that reads the console through a pipe, or the log while the run goes on,
  // sees each line when it is written: the streams are flushed at every line end, as a
  // terminal would have them.
  if (strchr(text, '\n') != nullptr) {
    if (stream == console) {
      flushConsole(console);
    } else {
      fflush(stream);
      if (toConsole) flushConsole(console);
    }
  }
  // The error flag stays set: the first failed write of the log is said, once.
  if (stream == m.logFile && stream != nullptr && ferror(stream) != 0) {
    const int error = errno;
    sayLogFailure(m.logFileName, error);
    if (mountGoneError(error)) LogGone = true;
  }
  errno = callersError;
}

void printMessage(int level, const char* text) {
  if (level == messageWarning || level == messageError) {
    char header[headerBufferSize];
    snprintf(header, sizeof header,
             level == messageWarning ? "\n... Warning message from %s\n"
                                     : "\n... Error message from %s\n",
             currentState().messages.programName);
    writeMessageText(level, header);
  }
  writeMessageText(level, text ? text : "");
  if (level != messageInformation) writeMessageText(level, "\n");
}

void printMessageFormat(int level, const char* format, ...) {
  char buffer[formatBufferSize];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  printMessage(level, buffer);
}

void printMessageLineLevel(int* level, const char* text, int length) {
  char line[countedBufferSize];
  int n = length <= 997 ? length : 998;
  if (n < 0 || !text) n = 0;
  n = static_cast<int>(strnlen(text ? text : "", static_cast<size_t>(n)));
  if (n > 0) memcpy(line, text, static_cast<size_t>(n));
  line[n] = '\n';
  line[n + 1] = '\0';
  printMessage(level ? *level : 0, line);
}

void printMessageCounted(const char* text, int length) {
  int level = messageInformation;
  printMessageLineLevel(&level, text, length);
}

void printMessageLine(const char* text) {
  size_t n = text ? strlen(text) : 0;
  printMessageCounted(text, n > 100000 ? 100000 : static_cast<int>(n));
}

void printMessageRaw(const char* text) { printMessage(messageInformation, text); }

void printMessageForward(int level, const char* text) { printMessage(level, text); }

void hostMessage(const char* text) {
  MessageCallback callback = currentState().host.messageCallback;
  if (callback) {
    callback(messageInformation, text);
    return;
  }
  printMessageLine(text);
}

void hostMessageLevel(int level, const char* text) {
  MessageCallback callback = currentState().host.messageCallback;
  if (callback) {
    callback(level, text);
    return;
  }
  if (level == messageInformation) {
    printMessageLine(text);
  } else {
    writeMessageText(level, text);
    writeMessageText(level, "\n");
  }
}

const char* baseFileName(const char* path) {
  if (!path) return "";
  const char* base = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  return base;
}

int openLogFile(const char* programName, const char* logPath) {
  MessageHead& m = currentState().messages;
  m.out = stdout;
  m.err = stderr;
  m.closed = 0;
  m.logFile = nullptr;
  m.midLine[0] = m.midLine[1] = 0;
  LogFailureSaid = false;
  LogGone = false;
  copyBounded(m.programName, sizeof m.programName, baseFileName(programName ? programName : ""));
  copyBounded(m.logFileName, sizeof m.logFileName, logPath);
  if (!logPath || logPath[0] == '\0' || strcmp(logPath, "nolog") == 0) return 0;
  // A FIFO without reader is waited for as fopen would, but a termination or the
  // interrupt key reaches the program while it waits.
  FILE* log = openStreamForWriting(logPath);
  if (!log) {
    // Not an error: the run goes on with the console streams, but says so.
    const int reason = errno;
    char text[600];
    snprintf(text, sizeof text,
             "Log file \"%.400s\" cannot be opened: %s.\nThe run goes on without a log file.\n",
             logPath, strerror(reason));
    printMessage(messageWarning, text);
    return 0;
  }
  m.logFile = log;
  m.out = log;
  m.err = log;
  char generated[64];
  time_t now = time(nullptr);
  const char* stamp = ctime(&now);
  copyBounded(generated, sizeof generated, stamp ? stamp : "?");
  size_t n = strlen(generated);
  if (n > 0 && generated[n - 1] == '\n') generated[n - 1] = ')';
  fprintf(log, "Log-file of program %s\n(generated: %s\n\n", programName ? programName : "",
          generated);
  return 1;
}

void closeLogFile(int mode) {
  MessageHead& m = currentState().messages;
  if (m.logFile && m.logFile != stdout && m.logFile != stderr) {
    // The last lines reach the log at the close, and a file system may store them only
    // then: a close that fails, or a log whose writes failed before, is said once.
    const bool writeFailed = ferror(m.logFile) != 0;
    if (LogGone) __fpurge(m.logFile);
    errno = 0;
    if (fclose(m.logFile) != 0 || writeFailed) sayLogFailure(m.logFileName, errno);
  }
  m.logFile = nullptr;
  m.out = nullptr;
  m.err = nullptr;
  m.closed = 1;
  if (mode != 2) fflush(nullptr);
}

void setLinePrefix() { currentState().messages.linePrefix = 1; }

const char* getProgramName() { return currentState().messages.programName; }

FILE* getOutputStream() {
  MessageHead& m = currentState().messages;
  if (m.out) return m.out;
  return m.closed ? nullptr : stdout;
}

int setErrorStatus(int* code) {
  currentState().errorStatus = code ? *code : 0;
  return 1;
}

int setErrorStatusText(int* code, const char*, int) { return setErrorStatus(code); }

void getErrorStatus(int* mode, int* status, char* text, int length) {
  if (status) *status = (mode && *mode == 1) ? currentState().errorStatus : 0;
  if (text && length > 0) memset(text, ' ', static_cast<size_t>(length));
}

int traceRoutine(const char*, int) { return 0; }
int errorTracebackStub(int*) { return 0; }
int errorContinueStub() { return 0; }

// ---------------------------------------------------------------------------
// Line printing of the kernels.

namespace {

// Length of a declared-length text up to its first terminator, without trailing blanks.
int trimmedLength(const char* text, int length) {
  if (!text || length <= 0) return 0;
  int n = static_cast<int>(strnlen(text, static_cast<size_t>(length)));
  while (n > 0 && text[n - 1] == ' ') --n;
  return n;
}

void printBlank(int count) {
  for (int k = 0; k < count; ++k) printMessage(messageInformation, "\n");
}

void printTrimmed(const char* text, int length) {
  char line[countedBufferSize];
  int n = trimmedLength(text, length);
  if (n > countedBufferSize - 2) n = countedBufferSize - 2;
  if (n > 0) memcpy(line, text, static_cast<size_t>(n));
  line[n] = '\n';
  line[n + 1] = '\0';
  printMessage(messageInformation, line);
}

}  // namespace

void printTextLines(int mode, int* blankLines, const char* text, int* status, int* flag,
                    int textLength) {
  if (status) *status = 0;
  int blanks = blankLines ? *blankLines : 0;
  switch (mode) {
    case 0:
    case 2:
      printBlank(blanks);
      printTrimmed(text, textLength);
      break;
    case 1:
      if (flag && *flag == 1) {
        printBlank(blanks);
        printTrimmed(text, textLength);
      }
      break;
    case 3:
      printBlank(blanks);
      break;
    case 4:
      printTrimmed(text, textLength);
      break;
    default:
      break;
  }
}

void printTextAfterBlankLines(int* blankLines, const char* text, int* status, int textLength) {
  printTextLines(0, blankLines, text, status, nullptr, textLength);
}

void printTextIfFlag(int* blankLines, const char* text, int* status, int* flag, int textLength) {
  printTextLines(1, blankLines, text, status, flag, textLength);
}

void printTextAfterBlankLines2(int* blankLines, const char* text, int* status, int textLength) {
  printTextLines(2, blankLines, text, status, nullptr, textLength);
}

void printBlankLines(int* blankLines, int* status) {
  printTextLines(3, blankLines, "", status, nullptr, 0);
}

void printTextOnly(const char* text, int* status, int textLength) {
  printTextLines(4, nullptr, text, status, nullptr, textLength);
}

void reportInputSignals(int* status) {
  const char* text = currentState().integration.nu > 0 ? "... All U signals are zero."
                                                        : "... No signal U defined";
  int blanks = 0;
  printTextLines(0, &blanks, text, status, nullptr, static_cast<int>(strlen(text)));
}

void wrapMessageLines(int* flag, int* blankLines, const char* text, int* startColumn, int*,
                      int*, int* status, int textLength) {
  constexpr int maxText = 255;
  constexpr int width = 80;
  static const char breakCharacters[] = ", .:;!+-_)*&";
  if (status) *status = 0;
  int length = textLength < maxText ? textLength : maxText;
  if (length < 0) length = 0;
  length = text ? static_cast<int>(strnlen(text, static_cast<size_t>(length))) : 0;
  int start = startColumn ? *startColumn : 0;
  if (start < 1 || start > width) {
    printTextLines(1, blankLines, text, status, flag, length);
    return;
  }
  int c = trimmedLength(text, length);
  if (c < 1) c = 1;
  // Positions are 1-based as in the text's declared layout.
  char line[2 * width + 2];
  int first = 1;
  int end = width;
  int d = start;
  int zero = 0;
  bool firstLine = true;
  while (first <= c) {
    int last;
    if (c <= end) {
      last = c;
    } else {
      last = end;
      for (int p = end; p >= d + 15 && p >= first; --p) {
        if (strchr(breakCharacters, text[p - 1])) {
          last = p;
          break;
        }
      }
    }
    int indent = firstLine ? 0 : start - 1;
    int n = 0;
    for (int k = 0; k < indent && n < static_cast<int>(sizeof line) - 1; ++k) line[n++] = ' ';
    for (int p = first; p <= last && n < static_cast<int>(sizeof line) - 1; ++p)
      line[n++] = text[p - 1];
    line[n] = '\0';
    int st = 0;
    printTextLines(1, firstLine ? blankLines : &zero, line, &st, flag, n);
    if (status) *status = st;
    if (st > 0) break;
    firstLine = false;
    first = last + 1;
    d = first;
    end = last + (width + 1 - start);
  }
}

void wrapMessageLines3(int* blankLines, const char* text, int* startColumn, int* passedOn1,
                       int* passedOn2, int* status, int textLength) {
  for (int f = 1; f <= 3; ++f) {
    int flag = f;
    wrapMessageLines(&flag, blankLines, text, startColumn, passedOn1, passedOn2, status,
                     textLength);
  }
  if (status && *status == 1 && (textLength == 0 || (passedOn2 && *passedOn2 == 0)))
    *status = 0;
}

// ---------------------------------------------------------------------------
// Stubs of an absent interactive front end.

void terminalSize(int*, int* rows, int* columns) {
  if (rows) *rows = 25;
  if (columns) *columns = 80;
}

void nodeName(int* flag, char* buffer, int* length, int bufferLength) {
  if (!buffer || bufferLength <= 0) {
    if (length) *length = 0;
    return;
  }
  if (flag && *flag) {
    int n = bufferLength < 4 ? bufferLength : 4;
    memcpy(buffer, "++++", static_cast<size_t>(n));
    if (length) *length = n;
  } else {
    buffer[0] = ' ';
    if (length) *length = 1;
  }
}

void clearStatus(int* status) {
  if (status) *status = 0;
}

void blockDescriptionStub(char* text, int* status1, int* status2, int textLength) {
  if (text && textLength > 0) memset(text, ' ', static_cast<size_t>(textLength));
  if (status1) *status1 = 0;
  if (status2) *status2 = 0;
}

int frontEndStub1() { return 15; }
int frontEndStub2() { return 0; }

// The control-file protocol with a supervising program: the progress line in "status",
// the requests in "request" and the stop file "stop".
#include "shell/control_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "common/messages.h"
#include "common/regular_file_open.h"
#include "common/regular_file_removal.h"
#include "common/simulator_state.h"
#include "common/model_control.h"
#include "shell/earlier_status_files.h"
#include "shell/output_names.h"
#include "shell/signal_table.h"

namespace {

// The status check reads the clock only every this many calls.
constexpr int callsPerClockReading = 10;
// The progress line is written at most once per this many milliseconds.
constexpr double checkIntervalMs = 1000.0;
// A status write that meets something put under the name between its look and its open
// (a link, a FIFO, another file) looks again: at most this many times in a row.
constexpr int openAttempts = 100;
// A model that asks for fixed steps with more steps than this per unit of time is
// checked only on request (its output points come too fast for a clock reading).
constexpr double mostFixedStepsPerTime = 10.0;
// Longest name and value field of a "set" request.
constexpr int requestFieldLength = 255;
// Most bytes read from one control file: a file that is larger (or grows while it is
// read) is read up to here.
constexpr long controlFileBytes = 1L << 20;

// Process-wide, outside the state record: the clock at the last due check (the
// supervisor's cadence belongs to the process, not to one instance of the state) and the
// request-line handler of an embedding host (null in this program).
struct ControlClock {
  bool marked;    // the mark has been set
  double markMs;  // monotonic milliseconds at the last due check
};
ControlClock StatusClock = {false, 0.0};
RequestLineHandlerFunction RequestLineHandler = nullptr;

// The control names and, process-wide like the signals whose immediate end writes the
// status names, whether the run reads a file under each: one the command line names
// (guardStatusNames) or a table file the model has read (guardTableFileNames). Read
// inside a signal handler: plain flags, each set before a status write can meet it.
constexpr const char* ControlNames[] = {statusFileName, successFileName, failureFileName,
                                        requestFileName, stopFileName, "request.bak",
                                        "stop.bak"};
constexpr int controlNameCount = sizeof ControlNames / sizeof ControlNames[0];
volatile sig_atomic_t ControlNameRead[controlNameCount] = {};
volatile sig_atomic_t ControlNameTable[controlNameCount] = {};
// A check has said that the file the run reads under the name is kept: said once per
// run (guardStatusNames clears these), also when it is put there again.
bool ControlNameKeptSaid[controlNameCount] = {};

// The files the run reads, by device and inode, kept by guardStatusNames (the table files
// the model reads later are asked of isTableFile at each look): a link or a second name
// that appears under a control name while the run goes is known by them. Process-wide,
// as the marks.
constexpr int mostReadFiles = 16;
struct ReadFileSet {
  FileIdentity identities[mostReadFiles];
  int count;
};
ReadFileSet ReadFiles = {};

// The reasons of a refusal, by ControlFileRefusal.
constexpr const char* RefusalTexts[] = {
    nullptr, "is no regular file", "is a link to another file", "is a file the run reads",
    "holds no status text"};

// What is said about consumed files that are left, and about what stopped a run.
constexpr const char* StopLeftInBackupText =
    "\"%.190s\" stops the run; moved aside to \"%.190s\", it cannot be removed (%s) and is "
    "left there.\n";
constexpr const char* StopLeftText =
    "\"%.190s\" stops the run; it cannot be moved aside or removed (%s) and stops the next "
    "run in this directory as well.\n";
constexpr const char* StopCauseTexts[] = {
    nullptr, "The \"Stop\" request in the file \"request\" ended the run at T = %.10g.\n",
    "The file \"stop\" ended the run at T = %.10g.\n"};
// What is said, once per run, of a file the run reads under "stop" or "request": it is
// left in place, so a supervisor that put it there must not wait for the run to act on it.
constexpr const char* ReadLinkUnderControlNameText =
    "\"%s\" is a link to \"%.190s\", a file the run reads: %s\n";
constexpr const char* ReadFileUnderControlNameText = "\"%s\" is a file the run reads: %s\n";
constexpr const char* KeptStopText = "it does not stop the run and is left in place.";
constexpr const char* KeptRequestText =
    "its lines are not taken as requests, and it is left in place.";
constexpr const char* RequestLineCutText =
    "Line %d of \"%.190s\" is cut (longer than %d characters, or past the first MiB of "
    "the file): it is not taken as a request.\n";
constexpr const char* ContinueFromText =
    "The final state in \"%.190s\" is the point to continue from.\n";

// Equal texts; a plain loop, async-signal-safe.
bool sameText(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

// True when what path leads to now (a link followed) is a file the run reads: one of the
// files kept by guardStatusNames or a table file of the model, by name or as the same file.
bool leadsToReadFile(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0) return false;
  for (int k = 0; k < ReadFiles.count; ++k)
    if (ReadFiles.identities[k].device == st.st_dev && ReadFiles.identities[k].inode == st.st_ino)
      return true;
  return isTableFile(path);
}

// True when a control name that the run consumes (never a status name, whose writes
// refuse every link and second name) holds a file the run reads: marked by name, or
// put there at any time as a link to or another name of one. Not for a signal handler.
bool keptForTheRun(const char* path) { return controlNameReadByRun(path) || leadsToReadFile(path); }

// Says on the error stream that the file the run reads under the control name path
// ("stop" or "request") is neither acted on nor removed: once per run, and only while
// something is under the name.
void sayReadFileKept(const char* path) {
  int k = 0;
  while (k < controlNameCount && !sameText(path, ControlNames[k])) ++k;
  struct stat st;
  if (k == controlNameCount || ControlNameKeptSaid[k] || lstat(path, &st) != 0) return;
  ControlNameKeptSaid[k] = true;
  const char* kept = sameText(path, stopFileName) ? KeptStopText : KeptRequestText;
  char target[256];
  const ssize_t length = S_ISLNK(st.st_mode) ? readlink(path, target, sizeof target - 1) : -1;
  if (length > 0) {
    target[length] = '\0';
    printMessageFormat(messageWarning, ReadLinkUnderControlNameText, path, target, kept);
  } else {
    printMessageFormat(messageWarning, ReadFileUnderControlNameText, path, kept);
  }
}

// The reason to leave what is under path alone (its status st), or controlFileAccepted.
// A link to a FIFO or a device is no regular file, as its target is; any other link,
// and a file with a second name, is a link.
int refusalOf(const char* path, const struct stat& st) {
  struct stat target;
  if (S_ISLNK(st.st_mode))
    return stat(path, &target) == 0 && !S_ISREG(target.st_mode) ? controlFileNotRegular
                                                                : controlFileLink;
  if (!S_ISREG(st.st_mode)) return controlFileNotRegular;
  return st.st_nlink > 1 ? controlFileLink : controlFileAccepted;
}

// True when the length bytes of text are what a status write leaves: nothing, a line
// ("Finished", "Failed", or the progress line with or without its request number "<n>l ")
// with an empty line after it, or the start of one (a write cut short). Plain loops,
// async-signal-safe.
bool isStatusText(const char* text, long length) {
  long line = length;   // the line without the line ends after it
  while (line > 0 && text[line - 1] == '\n') --line;
  const long ends = length - line;
  if (ends > 2) return false;
  for (long k = 0; k < line; ++k)
    if (text[k] == '\n' || text[k] == '\0') return false;
  const bool whole = ends > 0;   // the line is complete
  for (const char* verdict : {"Finished", "Failed"}) {
    long k = 0;
    while (k < line && verdict[k] != '\0' && text[k] == verdict[k]) ++k;
    if (k == line && (!whole || verdict[k] == '\0')) return true;
  }
  // The progress line: an optional request number "<n>l ", then "Simulating: Time=" and
  // the time (a cut line may end anywhere in it).
  long k = 0;
  while (k < line && text[k] >= '0' && text[k] <= '9') ++k;
  if (k > 0) {
    if (k + 2 > line || text[k] != 'l' || text[k + 1] != ' ') return false;
    k += 2;
  }
  const char* head = "Simulating: Time=";
  long h = 0;
  while (k < line && head[h] != '\0' && text[k] == head[h]) {
    ++k;
    ++h;
  }
  return head[h] == '\0' || (k == line && !whole);
}

// The index of a status name among the control names, or -1 (another path).
int statusNameIndex(const char* path) {
  for (int k : {0, 1, 2})
    if (sameText(path, ControlNames[k])) return k;
  return -1;
}

// The status names given up for the run: the error that gave each up (0 while it is
// tried), and whether a failed write of it has been said since. A failed open of the
// name, other than the race of the open loop, gives it up, and so does any error that
// says the mount is gone (a lost server or device): the name is not tried again, so
// that a run on a dead mount ends soon. Process-wide plain flags, as the marks: the
// immediate end on a signal reads and sets them.
volatile sig_atomic_t StatusNameGivenUp[3] = {};
volatile sig_atomic_t StatusNameGivenUpSaid[3] = {};

// The same file (device and inode) with one name: what was looked at is what was opened.
bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && S_ISREG(b.st_mode) && b.st_nlink == 1;
}

// The magic number of a FUSE file system (fstatfs).
constexpr long fuseMagic = 0x65735546;

// One open of a status file (see openControlFileDescriptor); -1 with errno when it
// failed, -1 with refusal set when refused. race := true when the open failed on the
// race the loop of openControlFileDescriptor is there for: something else (a link, a
// FIFO, a file) was put under the name between the look at it and its open.
int openOnce(const char* path, int* refusal, bool* race) {
  constexpr int common = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  *race = false;
  struct stat looked;
  if (lstat(path, &looked) != 0) {
    if (errno != ENOENT) return -1;
    // Nothing under the name: made anew, never over what was put there since the look.
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | common, 0666);
    *race = fd < 0 && errno == EEXIST;
    return fd;
  }
  if ((*refusal = refusalOf(path, looked)) != controlFileAccepted) return -1;
  // A regular file with this one name: what it holds is read without opening it for
  // writing (a mount without a write cache refuses an open for reading and writing).
  // Never through a link, never waiting, and never as an end of a pipe: a link or a FIFO
  // put there since the look above is reached and not opened (openRegularFile), and
  // refused. A file this run cannot read (EACCES: a table at mode 0200, another user's
  // file) cannot be told from a user's: it is left, and its failed open gives the name up.
  struct stat st;
  bool other = false;
  const int reader = openRegularFile(path, O_RDONLY | common, &st, &other);
  if (reader < 0) {
    *race = other || errno == ELOOP || errno == ENOENT;
    return -1;
  }
  int look = fstat(reader, &st) != 0 ? errno : statusTextHeld;
  if (look == statusTextHeld && !sameFile(looked, st)) *race = true;
  if (look == statusTextHeld && !*race) look = statusTextOf(reader, st);
  const bool emptied = look == statusTextHeld && onFuseMount(reader);
  close(reader);
  if (*race) {
    errno = EAGAIN;
    return -1;
  }
  if (look == statusTextOther) *refusal = controlFileNoStatusText;
  if (look != statusTextHeld) {
    errno = look > 0 ? look : 0;
    return -1;
  }
  // Emptied only once it is known to be the file looked at: where the open itself
  // empties it, the open comes right after the look (the one window left, where the
  // file system allows nothing else). A link or a FIFO there now is reached, not opened.
  struct stat opened;
  const int fd =
      openRegularFile(path, O_WRONLY | (emptied ? O_TRUNC : 0) | common, &opened, &other);
  if (fd < 0) {
    // A link, a FIFO (reached: other) or nothing (ENOENT) there now.
    *race = other || errno == ELOOP || errno == ENXIO || errno == ENOENT;
    return -1;
  }
  int error = 0;
  if (fstat(fd, &opened) != 0) {
    error = errno;
  } else if (!sameFile(looked, opened)) {
    // Another file put there since the look: tried again where the open left it as it
    // was; where the open emptied it, never touched again.
    *race = !emptied;
    error = EAGAIN;
  } else if (!emptied && ftruncate(fd, 0) != 0) {
    error = errno;
  }
  if (error != 0) {
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// The monotonic clock in milliseconds: the cadence of a supervisor is wall time, also
// on a loaded machine where the process gets less than a full processor.
double monotonicMs() {
  timespec now{};
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return -1.0;
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

SupervisionState& supervision() { return currentState().supervision; }

// True when path names a regular file (a link is followed).
bool isRegularFile(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Opens a regular file for reading without waiting on it: a FIFO or a device under the
// name is not opened (null), as nothing in it is a request.
std::FILE* openRegularFileForReading(const char* path) {
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "r");
  if (file == nullptr) close(fd);
  return file;
}

// Moves path to its backup, path followed by ".bak", whose name backup receives. An old
// backup goes first, only when it is a regular file (or a link to one, or a dangling
// link: removeRegularFile); anything else under the backup name (a FIFO, a device, a
// directory, a link to one) is left, and the move is not made, as a rename would replace
// it. false when the backup name does not fit size, is a file the run reads, holds what
// the rule leaves or what cannot be removed, or when the move fails: path is then where
// it was.
bool moveAside(const char* path, char* backup, size_t size) {
  // A cut backup name would be another file's.
  const int length = std::snprintf(backup, size, "%s.bak", path);
  if (length <= 0 || static_cast<size_t>(length) >= size || keptForTheRun(backup)) return false;
  if (removeRegularFile(backup) != removalDone) return false;
  // Nothing put under the backup name since the removal is replaced either.
  return renameAside(path, backup);
}

// Removes path (a directory only when empty); true when nothing is left under it.
bool removeName(const char* path) { return std::remove(path) == 0 || errno == ENOENT; }

// Reads one line of at most length characters into buffer (length + 1 bytes) without
// its line end, dropping the rest of a longer line (*cut := true, else false); every byte
// read counts against budget, and reading stops when it is spent (a line that the budget
// ends before its end is cut as well). A carriage return that ends the line belongs to
// its line end ("\r\n" of a supervisor that writes DOS line ends, or a last line cut
// after its "\r"). false at the end of the file or budget.
bool readLine(std::FILE* file, char* buffer, int length, long* budget, bool* cut) {
  int used = 0;
  int dropped = 0;           // characters past length
  int c = EOF;
  bool returnLast = false;   // the last character of the line was a carriage return
  while (*budget > 0 && (c = std::fgetc(file)) != EOF) {
    --*budget;
    if (c == '\n') break;
    returnLast = c == '\r';
    if (used < length)
      buffer[used++] = static_cast<char>(c);
    else
      ++dropped;
  }
  const bool ended = c == '\n' || used > 0;
  if (returnLast) {
    if (dropped > 0)
      --dropped;
    else
      --used;
  }
  buffer[used] = '\0';
  const bool budgetSpent = c != '\n' && c != EOF && *budget == 0 && std::fgetc(file) != EOF;
  *cut = dropped > 0 || budgetSpent;
  return ended;
}

// A model that asks for fixed steps, more than 10 per unit of time.
bool fastFixedSteps() {
  const int* control = currentState().block.modelControl;
  const double step = currentState().experiment.fixedStep;
  return control != nullptr && control[controlFixedStep] != 0 && step > 0.0 &&
         1.0 / step > mostFixedStepsPerTime;
}

// Number of elements of the vector a lookup category refers to; 0 for a category that a
// request may not set.
int settableLength(int category) {
  switch (category) {
    case categoryIndexX: return signalCountOfType(signalTypeState);
    case categoryIndexW: return signalCountOfType(signalTypeAuxiliary);
    case categoryIndexParameter: return signalCountOfType(signalTypeParameter);
    default: return 0;
  }
}

// One "set N name value" (or "set Nl name value") part: true when a value was set.
bool setRequest(const char* part, double* states, double* parameters, double* auxiliaries) {
  if (std::strncmp(part, "set", 3) != 0) return false;
  const char* p = part + 3;
  if (*p != ' ' && *p != '\t') return false;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p < '0' || *p > '9') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long number = std::strtoul(p, &end, 10);
  if (errno != 0 || number > UINT_MAX) return false;
  p = end;
  if (*p == 'l') ++p;
  // The name and the value: blank-separated fields of bounded length.
  char fields[2][requestFieldLength + 1];
  for (auto& field : fields) {
    if (*p != ' ' && *p != '\t') return false;
    while (*p == ' ' || *p == '\t') ++p;
    int used = 0;
    while (*p != '\0' && *p != ' ' && *p != '\t') {
      if (used >= requestFieldLength) return false;
      field[used++] = *p++;
    }
    if (used == 0) return false;
    field[used] = '\0';
  }
  const double value = std::strtod(fields[1], &end);
  if (end == fields[1]) return false;
  int category = -1, index = -1, sign = 1;
  lookupSignalByName(fields[0], &category, &index, &sign);
  double* vector = category == categoryIndexX         ? states
                   : category == categoryIndexW         ? auxiliaries
                   : category == categoryIndexParameter ? parameters
                                                        : nullptr;
  if (vector == nullptr || index < 0 || index >= settableLength(category)) return false;
  vector[index] = value * sign;
  SupervisionState& s = supervision();
  if (number > s.lastRequestNumber) s.lastRequestNumber = static_cast<unsigned>(number);
  return true;
}

// Accepted parts that change nothing.
bool acceptedPart(const char* part) {
  double ignored = 0.0;
  return std::sscanf(part, "tscale_=%lg", &ignored) == 1 ||
         std::sscanf(part, "realtime_=%lg", &ignored) == 1;
}

void stopLineHandler(const char* line, int, double*, double*, double*) { checkStopLine(line); }

}  // namespace

bool controlNameReadByRun(const char* path) {
  for (int k = 0; k < controlNameCount; ++k)
    if ((ControlNameRead[k] != 0 || ControlNameTable[k] != 0) && sameText(path, ControlNames[k]))
      return true;
  return false;
}

bool tableFileUnderControlName(const char* path) {
  struct stat st;
  for (int k = 0; k < controlNameCount; ++k)
    if (ControlNameTable[k] != 0 && sameText(path, ControlNames[k])) return lstat(path, &st) == 0;
  return false;
}

int statusTextOf(int fd, const struct stat& st, char* text, long* length) {
  if (!S_ISREG(st.st_mode)) return statusTextNotRegular;
  if (st.st_size > statusTextBytes) return statusTextOther;
  char bytes[statusTextBytes + 1];
  long used = 0;
  for (;;) {
    const ssize_t n = read(fd, bytes + used, sizeof bytes - static_cast<size_t>(used));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    used += n;
    if (used > statusTextBytes) return statusTextOther;   // grew since the look
  }
  if (!isStatusText(bytes, used)) return statusTextOther;
  if (text != nullptr && length != nullptr) {
    std::memcpy(text, bytes, static_cast<size_t>(used));
    *length = used;
  }
  return statusTextHeld;
}

void giveUpStatusFile(const char* path, int error) {
  const int k = statusNameIndex(path);
  if (k >= 0 && error > 0 && StatusNameGivenUp[k] == 0) StatusNameGivenUp[k] = error;
}

bool onFuseMount(int fd) {
  struct statfs fs;
  return fstatfs(fd, &fs) == 0 && static_cast<long>(fs.f_type) == fuseMagic;
}

bool renameAside(const char* from, const char* to) {
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  return std::rename(from, to) == 0;
}

void checkStopLine(const char* line) {
  if (line != nullptr && (std::strcmp(line, "Stop") == 0 || std::strcmp(line, "Stop\n") == 0 ||
                          std::strcmp(line, "Stop\r\n") == 0)) {
    SupervisionState& s = supervision();
    if (s.stopRequested == stopCauseNone) s.stopRequested = stopCauseRequest;
  }
}

void guardStatusNames(const CommandLine& line) {
  for (int k = 0; k < controlNameCount; ++k) {
    ControlNameRead[k] = isReadFile(line, ControlNames[k]) ? 1 : 0;
    ControlNameTable[k] = 0;   // an earlier run's table files (isReadFile has the current)
    ControlNameKeptSaid[k] = false;
  }
  forgetGivenUpStatusFiles();
  ReadFiles.count = readFileIdentities(line, ReadFiles.identities, mostReadFiles);
}

void guardTableFileNames() {
  for (int k = 0; k < controlNameCount; ++k)
    ControlNameTable[k] = isTableFile(ControlNames[k]) ? 1 : 0;
}

int openControlFileDescriptor(const char* path, int* refusal) {
  *refusal = controlFileAccepted;
  if (controlNameReadByRun(path)) {
    *refusal = controlFileReadByRun;
    return -1;
  }
  const int k = statusNameIndex(path);
  if (k >= 0 && StatusNameGivenUp[k] != 0) {
    errno = StatusNameGivenUp[k];
    return -1;
  }
  for (int attempt = 0; attempt < openAttempts; ++attempt) {
    bool race = false;
    const int fd = openOnce(path, refusal, &race);
    if (fd >= 0 || *refusal != controlFileAccepted) return fd;
    if (!race) {
      giveUpStatusFile(path, errno);
      return -1;
    }
  }
  return -1;
}

int statusFileGivenUp(const char* path) {
  const int k = statusNameIndex(path);
  return k >= 0 ? StatusNameGivenUp[k] : 0;
}

void noteStatusFileError(const char* path, int error) {
  if (mountGoneError(error)) giveUpStatusFile(path, error);
}

bool statusFileFailureToSay(const char* path) {
  const int k = statusNameIndex(path);
  if (k < 0 || StatusNameGivenUp[k] == 0) return true;
  if (StatusNameGivenUpSaid[k] != 0) return false;
  StatusNameGivenUpSaid[k] = 1;
  return true;
}

void sayStatusFileNotWritten(const char* path, int error) {
  if (!statusFileFailureToSay(path)) return;
  std::fprintf(stderr, "Error: status file \"%.190s\" could not be written: %s\n", path,
               std::strerror(error));
}

void forgetGivenUpStatusFiles() {
  for (int k : {0, 1, 2}) {
    StatusNameGivenUp[k] = 0;
    StatusNameGivenUpSaid[k] = 0;
  }
}

std::FILE* openControlFileForWriting(const char* path, int* refusal) {
  const int fd = openControlFileDescriptor(path, refusal);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "w");
  if (file == nullptr) close(fd);
  return file;
}

const char* controlFileRefusalText(int refusal) {
  return refusal > controlFileAccepted && refusal <= controlFileNoStatusText
             ? RefusalTexts[refusal]
             : nullptr;
}

int writeLineToFile(const char* path, const char* text, int* refusal) {
  int reason = controlFileAccepted;
  std::FILE* file = openControlFileForWriting(path, &reason);
  if (refusal != nullptr) *refusal = reason;
  if (file == nullptr) return 0;
  bool written = std::fprintf(file, "%s\n", text) >= 0;
  int error = written ? 0 : errno;
  if (std::fclose(file) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written) return 1;
  noteStatusFileError(path, error);
  errno = error;
  return 0;
}

int consumeFileFirstLine(const char* path, char* buffer) {
  buffer[0] = '\0';
  if (keptForTheRun(path)) {
    sayReadFileKept(path);
    return 0;
  }
  struct stat st;
  if (lstat(path, &st) != 0) return 0;
  char backup[256];
  if (!moveAside(path, backup, sizeof backup)) {
    // Removed where it is: its existence was the message.
    if (!removeName(path))
      printMessageFormat(messageWarning, StopLeftText, path, std::strerror(errno));
    return 1;
  }
  // The first look at the name and the file moved may differ: what was moved is looked
  // at again, and only a regular file is opened (a FIFO is never opened, so never
  // waited for; a link is not followed).
  struct stat moved;
  if (lstat(backup, &moved) == 0 && S_ISREG(moved.st_mode)) {
    std::FILE* file = openRegularFileForReading(backup);
    if (file != nullptr) {
      long budget = controlFileBytes;
      bool cut = false;   // the line is only read, never acted on
      if (!readLine(file, buffer, stopLineLength, &budget, &cut)) buffer[0] = '\0';
      std::fclose(file);
    }
  }
  if (!removeName(backup))
    printMessageFormat(messageWarning, StopLeftInBackupText, path, backup, std::strerror(errno));
  return 1;
}

int consumeFileLines(const char* path, int haveVectors, double* states, double* parameters,
                     double* auxiliaries, RequestLineHandlerFunction handler,
                     RequestLineHandlerFunction handler2) {
  if (keptForTheRun(path)) {
    sayReadFileKept(path);
    return 0;
  }
  if (!isRegularFile(path)) return 0;
  char backup[256];
  const bool moved = moveAside(path, backup, sizeof backup);
  // Only a regular file is opened (a FIFO moved there since the look is not waited for).
  std::FILE* file = openRegularFileForReading(moved ? backup : path);
  if (file == nullptr) {
    if (moved) std::remove(backup);
    return 0;
  }
  // Taken where it is: removed before it is read, so that it is read once; what cannot
  // be removed is not read at all (it would be read again at every check).
  if (!moved && unlink(path) != 0) {
    std::fclose(file);
    return 0;
  }
  char line[requestLineLength + 1];
  long budget = controlFileBytes;
  bool cut = false;
  for (int number = 1; readLine(file, line, requestLineLength, &budget, &cut); ++number) {
    if (cut) {
      printMessageFormat(messageWarning, RequestLineCutText, number, path, requestLineLength);
      continue;
    }
    if (handler != nullptr) handler(line, haveVectors, states, parameters, auxiliaries);
    if (handler2 != nullptr) handler2(line, haveVectors, states, parameters, auxiliaries);
  }
  std::fclose(file);
  if (moved) std::remove(backup);
  return 1;
}

int checkStatusAndStop(double* time) {
  SupervisionState& s = supervision();
  ++s.statusCheckCalls;
  if (!StatusClock.marked) {
    StatusClock.marked = true;
    StatusClock.markMs = monotonicMs();
  }
  if (s.requestPending == 0) {
    if (s.statusCheckCalls < callsPerClockReading || s.multiSimulation != 0 || fastFixedSteps())
      return 0;
  }
  bool due = false;
  if (s.statusCheckCalls >= callsPerClockReading) {
    const double now = monotonicMs();
    due = now < 0.0 || now - StatusClock.markMs >= checkIntervalMs || now < StatusClock.markMs;
    if (due) StatusClock.markMs = now;
    s.statusCheckCalls = 0;
  }
  if (!due && s.requestPending == 0) return 0;

  // The progress line ("%ul": the request number followed by the letter l).
  char progress[120];
  const double t = time != nullptr ? *time : currentState().clock.time;
  if (s.lastRequestNumber != 0)
    std::snprintf(progress, sizeof progress, "%ul Simulating: Time= %-10.4g\n",
                  s.lastRequestNumber, t);
  else
    std::snprintf(progress, sizeof progress, "Simulating: Time= %-10.4g\n", t);
  // A progress line that could not be written is said only where the name is given up
  // for the run (a failed open, a gone mount): said once, and not tried again.
  if (currentState().resultFile.statusFileAllowed != 0 &&
      writeLineToFile(statusFileName, progress) == 0 && statusFileGivenUp(statusFileName) != 0)
    sayStatusFileNotWritten(statusFileName, statusFileGivenUp(statusFileName));
  // The request is answered with this line; later lines follow the clock again (a flag
  // kept set would rewrite "status" and re-read "request" at every output point).
  s.requestPending = 0;

  consumeFileLines(requestFileName, 0, nullptr, nullptr, nullptr, RequestLineHandler,
                   stopLineHandler);
  char first[stopLineLength + 1];
  if (s.stopRequested != 0) {
    // A "stop" given with the request is answered by the same stop: left behind, it
    // would stop the next run in the directory.
    consumeFileFirstLine(stopFileName, first);
    return 1;
  }
  if (!due || consumeFileFirstLine(stopFileName, first) == 0) return 0;
  s.stopRequested = stopCauseFile;
  return 1;
}

int readRequestFile(double*, double* states, double* parameters, double* auxiliaries) {
  consumeFileLines(requestFileName, 1, states, parameters, auxiliaries, RequestLineHandler,
                   stopLineHandler);
  return supervision().stopRequested;
}

void setRequestLineHandler(RequestLineHandlerFunction handler) { RequestLineHandler = handler; }

void reportStopCause(const char* finalStateFile, double time) {
  const int cause = supervision().stopRequested;
  if (cause != stopCauseRequest && cause != stopCauseFile) return;
  printMessageFormat(messageInformation, StopCauseTexts[cause], time);
  if (finalStateFile != nullptr)
    printMessageFormat(messageInformation, ContinueFromText, finalStateFile);
}

void handleRequestLine(const char* line, int haveVectors, double* states, double* parameters,
                       double* auxiliaries) {
  if (line == nullptr) return;
  if (haveVectors == 0) {
    printMessageFormat(messageInformation, "Ignoring message %.2000s since no vectors\n", line);
    return;
  }
  // The parts between ";" (a copy: the caller's line stays as it is).
  char copy[requestLineLength + 1];
  std::snprintf(copy, sizeof copy, "%s", line);
  int values = 0;
  bool acted = std::strchr(copy, ';') != nullptr;
  for (char* part = copy; part != nullptr;) {
    char* next = std::strchr(part, ';');
    if (next != nullptr) *next++ = '\0';
    while (*part == ' ' || *part == '\t') ++part;
    if (!acceptedPart(part) && setRequest(part, states, parameters, auxiliaries)) {
      ++values;
      acted = true;
    }
    part = next;
  }
  if (acted) supervision().requestPending = 1;
  int* control = currentState().block.modelControl;
  if (values > 0 && control != nullptr) ++control[controlParameterChanges];
}

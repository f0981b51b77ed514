// test-model: oscillator
// An open for writing that waits for the reader of a FIFO: the wait asks the program's
// hook between its looks for the reader, so that a run whose result file or log is a
// FIFO without reader ends on one SIGTERM (in order, with its verdict files) and answers
// the interrupt key with its prompt, whose "continue" goes on waiting.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/waiting_open.h"
#include "support/running_program.h"
#include "support/test_fixtures.h"

namespace {

// The hook of the unit tests: counts its calls; at call openReaderAt it opens the FIFO's
// read end (a reader comes), and from call giveUpAt on it ends the wait (0: never).
struct HookScript {
  int calls = 0;
  int openReaderAt = 0;
  int giveUpAt = 0;
  std::string fifo;
  int reader = -1;
};
HookScript Script;

int scriptedHook() {
  ++Script.calls;
  if (Script.calls == Script.openReaderAt)
    Script.reader = open(Script.fifo.c_str(), O_RDONLY | O_NONBLOCK);
  return Script.giveUpAt != 0 && Script.calls >= Script.giveUpAt ? 1 : 0;
}

// Sets the hook and the script for one test and puts both back at its end.
class ScriptedWait {
 public:
  explicit ScriptedWait(const HookScript& script) {
    Script = script;
    openWaitHook = scriptedHook;
  }
  ~ScriptedWait() {
    openWaitHook = nullptr;
    if (Script.reader >= 0) close(Script.reader);
    Script = HookScript{};
  }
};

bool blocks(int fd) { return (fcntl(fd, F_GETFL) & O_NONBLOCK) == 0; }

}  // namespace

// A regular file opens at once, created, with a blocking descriptor; the hook is not asked.
TEST(OpenForWriting, ARegularFileOpensAtOnce) {
  TemporaryDirectory dir;
  ScriptedWait wait({});
  const int fd = openForWriting(dir.file("new.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0640);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(blocks(fd));
  EXPECT_EQ(write(fd, "x", 1), 1);
  close(fd);
  EXPECT_EQ(dir.read("new.txt"), "x");
  EXPECT_EQ(Script.calls, 0);
}

// A FIFO is waited for until its reader comes (the wait asks the hook meanwhile) or the
// hook ends the wait (EINTR). Asked for O_NONBLOCK, the open does not wait (ENXIO), and a
// socket, which no open can open, is no FIFO to wait for.
TEST(OpenForWriting, OnlyAFifoWithoutReaderIsWaitedFor) {
  TemporaryDirectory dir;
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  {
    ScriptedWait wait({0, 3, 0, fifo, -1});
    const int fd = openForWriting(fifo.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    EXPECT_TRUE(blocks(fd));
    EXPECT_EQ(Script.calls, 3);
    EXPECT_EQ(write(fd, "row", 3), 3);
    char got[4] = {};
    EXPECT_EQ(read(Script.reader, got, 3), 3);
    EXPECT_STREQ(got, "row");
    close(fd);
  }
  {
    ScriptedWait wait({0, 0, 2, fifo, -1});
    errno = 0;
    EXPECT_EQ(openForWriting(fifo.c_str(), O_WRONLY, 0), -1);
    EXPECT_EQ(errno, EINTR);
    EXPECT_EQ(Script.calls, 2);
  }
  {
    ScriptedWait wait({0, 0, 0, fifo, -1});
    errno = 0;
    EXPECT_EQ(openForWriting(fifo.c_str(), O_WRONLY | O_NONBLOCK, 0), -1);
    EXPECT_EQ(errno, ENXIO);
    EXPECT_EQ(Script.calls, 0);
  }
  {
    const std::string socketPath = dir.file("socket");
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ScriptedWait wait({0, 0, 0, fifo, -1});
    errno = 0;
    EXPECT_EQ(openForWriting(socketPath.c_str(), O_WRONLY, 0), -1);
    EXPECT_EQ(errno, ENXIO);
    EXPECT_EQ(Script.calls, 0);
    close(listener);
  }
}

namespace {

using Clock = std::chrono::steady_clock;

const char* const termLine =
    "\n\ntarvrun-oscillator terminated since signal 15 raised (= SIGTERM; kill "
    "<process-ID>).\n";
const char* const interruptLine =
    "\n\ntarvrun-oscillator terminated since signal 2 raised (= SIGINT; <CTRL> C).\n";
const char* const promptLine = "Enter command: continue(c), quit(q),\n";

// A run whose output file is a FIFO without reader: the result file, the log, or a file
// written whole.
struct FifoCase {
  const char* name;
  std::vector<std::string> args;
  const char* transcript;   // where the run's messages go: the log, or the console
  const char* waitLine;     // printed just before the open waits ("" for the log)
};
const FifoCase fifoCases[] = {
    {"result file", {"-s", "trin.txt", "fifo.mat"}, "trlog.txt",
     "... \"fifo.mat\" creating (simulation result file)\n"},
    {"log", {"-s", "-w", "fifo.mat"}, "run.out", ""},
    {"input file, written whole", {"-i", "fifo.mat"}, "run.out",
     "... \"fifo.mat\" creating (tarvrun input file).\n"},
};

// True when text appears in the file within the time.
bool appearsWithin(const TemporaryDirectory& dir, const char* file, const std::string& text,
                   Clock::duration time) {
  const auto until = Clock::now() + time;
  do {
    if (dir.read(file).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (Clock::now() < until);
  return false;
}

// Starts the case's run in a directory that holds the oscillator's input file and the
// FIFO, and waits until the run waits in its open. False, with the failure recorded,
// when the run could not be brought there.
bool startWaitingRun(const TemporaryDirectory& dir, const FifoCase& c,
                     std::unique_ptr<RunningProgram>& run) {
  const ProgramResult input = runProgram(programPath("tarvrun-oscillator"), {"-i"}, dir);
  if (input.exitCode != 0) {
    ADD_FAILURE() << "the input file could not be written: " << input.out << input.err;
    return false;
  }
  for (const char* name : {"success", "status", "trlog.txt"}) fs::remove(dir.path() / name);
  if (mkfifo(dir.file("fifo.mat").c_str(), 0600) != 0) {
    ADD_FAILURE() << "mkfifo: " << std::strerror(errno);
    return false;
  }
  run = std::make_unique<RunningProgram>(dir, true, c.args);
  if (!run->handlesTermination()) {
    ADD_FAILURE() << "the run does not handle SIGTERM";
    return false;
  }
  if (c.waitLine[0] != '\0') {
    if (!appearsWithin(dir, c.transcript, c.waitLine, hangLimit)) {
      ADD_FAILURE() << "no line before the wait: " << dir.read(c.transcript);
      return false;
    }
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  if (run->endsWithin(std::chrono::milliseconds(0))) {
    ADD_FAILURE() << "the run ended instead of waiting: " << dir.read(c.transcript);
    return false;
  }
  return true;
}

void expectFailedVerdict(const TemporaryDirectory& dir) {
  EXPECT_EQ(dir.read("failure"), "Failed\n\n");
  EXPECT_EQ(dir.read("status"), "Failed\n\n");
  EXPECT_FALSE(dir.exists("success"));
  EXPECT_TRUE(fs::is_fifo(dir.path() / "fifo.mat"));
}

}  // namespace

// One SIGTERM ends a run that waits for the reader of its result file or log, in order:
// the termination line, exit code 2, "failure" and "status".
TEST(FifoWithoutReader, OneTerminationEndsTheRun) {
  for (const FifoCase& c : fifoCases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory dir;
    std::unique_ptr<RunningProgram> run;
    if (!startWaitingRun(dir, c, run)) continue;
    kill(run->pid, SIGTERM);
    const bool ended = run->endsWithin(hangLimit);
    EXPECT_TRUE(ended);
    if (!ended) continue;
    EXPECT_EQ(run->exitCode(), 2);
    EXPECT_NE(dir.read(c.transcript).find(termLine), std::string::npos) << dir.read(c.transcript);
    expectFailedVerdict(dir);
  }
}

// The interrupt key reaches the prompt while the run waits: "c" goes on waiting (and a
// SIGTERM then ends the run), "q" ends the run in order.
TEST(FifoWithoutReader, TheInterruptKeyReachesThePrompt) {
  struct Answer {
    const char* typed;
    const char* line;   // the termination line of the end
  };
  const Answer answers[] = {{"c\n", termLine}, {"q\n", interruptLine}};
  for (const FifoCase& c : fifoCases) {
    for (const Answer& answer : answers) {
      SCOPED_TRACE(std::string(c.name) + ", answer " + answer.typed);
      TemporaryDirectory dir;
      std::unique_ptr<RunningProgram> run;
      if (!startWaitingRun(dir, c, run)) continue;
      // Two presses 0.5 s apart open the prompt.
      kill(run->pid, SIGINT);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      kill(run->pid, SIGINT);
      const bool prompted = appearsWithin(dir, c.transcript, promptLine, hangLimit);
      EXPECT_TRUE(prompted) << dir.read(c.transcript);
      const bool endedEarly = run->endsWithin(std::chrono::milliseconds(0));
      EXPECT_FALSE(endedEarly);
      if (!prompted || endedEarly) continue;
      run->type(answer.typed);
      if (answer.line == termLine) {
        EXPECT_FALSE(run->endsWithin(std::chrono::milliseconds(500)));
        kill(run->pid, SIGTERM);
      }
      const bool ended = run->endsWithin(hangLimit);
      EXPECT_TRUE(ended);
      if (!ended) continue;
      EXPECT_EQ(run->exitCode(), 2);
      EXPECT_NE(dir.read(c.transcript).find(answer.line), std::string::npos)
          << dir.read(c.transcript);
      expectFailedVerdict(dir);
    }
  }
}

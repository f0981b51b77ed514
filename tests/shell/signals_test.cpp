// The interrupt key and the termination signal: the handlers only record, the run ends
// at the next poll point (orderly: end report, result file loadable, status files,
// exit code 2), a second SIGTERM ends the process at once, and a burst of presses of
// the interrupt key ends the run as SIGTERM does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "shell/interrupts.h"
#include "common/messages.h"
#include "common/simulator_state.h"
#include "common/state_record.h"
#include "support/immediate_end.h"
#include "support/running_program.h"
#include "support/scratch_volumes.h"
#include "support/test_fixtures.h"

namespace {

const char* const termLine =
    "\n\ntarvrun-oscillator terminated since signal 15 raised (= SIGTERM; kill "
    "<process-ID>).\n";
const char* const interruptLine =
    "\n\ntarvrun-oscillator terminated since signal 2 raised (= SIGINT; <CTRL> C).\n";

// hangLimit as a timeout of poll.
const int hangLimitMs = static_cast<int>(std::chrono::milliseconds(hangLimit).count());

// Runs the statement in dir (the current directory of a death-test child is its
// parent's, so the parent changes into dir around the test).
class InDirectory {
 public:
  explicit InDirectory(const TemporaryDirectory& dir) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir.path());
  }
  ~InDirectory() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

// The oscillator with RKFIX4, fixed step 1e-5, a row every 10 steps and a stop time it
// never reaches in a test: a fast stream of result rows.
void prepareRowStream(const TemporaryDirectory& dir) {
  const std::string program = programPath("tarvrun-oscillator");
  ASSERT_EQ(runProgram(program, {"-i"}, dir).exitCode, 0);
  std::string input = dir.read("trin.txt");
  input = setInputValues(input, {{"StopTime", "1e4"},
                                 {"nInterval", "100000000"},
                                 {"MaxFixedStep", "1e-5"},
                                 {"Algorithm", "14"}});   // RKFIX4
  dir.write("trin.txt", input);
  std::filesystem::remove(dir.path() / "success");   // from the run that wrote the input file
}

// scipy.io.loadmat without variable_names refuses a file whose bytes go past the rows
// its header counts. One line per file: its matrix names, or the reader's refusal.
std::string loadWhole(const std::vector<std::string>& files) {
  std::string list;
  for (const std::string& file : files) list += "'" + file + "',";
  const std::string command =
      "/usr/bin/python3 -c \"import scipy.io as s\nfor f in [" + list +
      "]:\n try: print(sorted(k for k in s.loadmat(f) if not k.startswith('__')))\n except "
      "Exception as e: print(f, e)\" 2>&1";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  return out;
}

const char* const wholeFile =
    "['Aclass', 'dataInfo', 'data_1', 'data_2', 'description', 'name']\n";

// The default action of SIGPIPE for the programs started while the object lives, as a
// shell gives it: the run itself keeps a pipe whose reader left from killing it.
class DefaultPipeSignal {
 public:
  DefaultPipeSignal() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, &previous_);
  }
  ~DefaultPipeSignal() { sigaction(SIGPIPE, &previous_, nullptr); }
  DefaultPipeSignal(const DefaultPipeSignal&) = delete;
  DefaultPipeSignal& operator=(const DefaultPipeSignal&) = delete;

 private:
  struct sigaction previous_ {};
};

// The end report, the termination line and the status files of an orderly end.
void expectOrderlyEnd(const TemporaryDirectory& dir, const char* line) {
  const std::string log = dir.read("trlog.txt");
  EXPECT_NE(log.find("Integration terminated before reaching \"StopTime\" at T = "),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(line), std::string::npos) << log;
  EXPECT_EQ(dir.read("status"), "Failed\n\n");
  EXPECT_EQ(dir.read("failure"), "Failed\n\n");
  EXPECT_FALSE(dir.exists("success"));
}

}  // namespace

// The SIGTERM handler only records: the process goes on until the next poll, where the
// run ends in order with the termination line, the status files and exit code 2.
TEST(Signals, TerminationEndsTheRunAtThePollNotInTheHandler) {
  TemporaryDirectory dir;
  InDirectory in(dir);
  EXPECT_EXIT(
      {
        resetSimulatorState();
        openLogFile("/x/tarvrun", "trlog.txt");
        installSignalHandlers("tarvrun");
        raise(SIGTERM);
        std::fclose(std::fopen("after-the-signal", "w"));
        pollTermination();
        std::_Exit(0);
      },
      testing::ExitedWithCode(2), "");
  EXPECT_TRUE(dir.exists("after-the-signal"));
  EXPECT_NE(dir.read("trlog.txt").find("\n\ntarvrun terminated since signal 15 raised (= "
                                       "SIGTERM; kill <process-ID>).\n"),
            std::string::npos);
  EXPECT_EQ(dir.read("failure"), "Failed\n\n");
}

// A second SIGTERM before the poll ends the process at once: the termination line on
// the console, "failure" and "status" as failed, a "success" of an earlier run removed.
TEST(Signals, SecondTerminationBeforeThePollEndsAtOnce) {
  TemporaryDirectory dir;
  dir.write("success", "Finished\n\n");
  InDirectory in(dir);
  EXPECT_EXIT(endAtOnceOnTwoTerminations(),
      testing::ExitedWithCode(2), "");
  EXPECT_EQ(dir.read("console.out"),
            "\ntarvrun-x terminated since signal 15 raised (= SIGTERM; kill <process-ID>).\n");
  EXPECT_EQ(dir.read("failure"), "Failed\n\n");
  EXPECT_EQ(dir.read("status"), "Failed\n\n");
  EXPECT_FALSE(dir.exists("success"));
}

// The immediate end keeps the rule of every status write: a FIFO named "failure" is not
// waited for, a link named "status" is not written through, and both are said on
// standard error. (The alarm ends a child that would hang instead.)
TEST(Signals, SecondTerminationNeitherWaitsForAFifoNorWritesThroughALink) {
  TemporaryDirectory dir;
  dir.write("trin.txt", "input\n");
  InDirectory in(dir);
  ASSERT_EQ(mkfifo("failure", 0600), 0);
  std::filesystem::create_symlink("trin.txt", "status");
  EXPECT_EXIT(endAtOnceOnTwoTerminations(),
      testing::ExitedWithCode(2),
      "^Error: status file \"failure\" is no regular file: not written\n"
      "Error: status file \"status\" is a link to another file: not written\n$");
  EXPECT_EQ(dir.read("console.out"),
            "\ntarvrun-x terminated since signal 15 raised (= SIGTERM; kill <process-ID>).\n");
  EXPECT_TRUE(std::filesystem::is_fifo(dir.path() / "failure"));
  EXPECT_EQ(dir.read("trin.txt"), "input\n");
}

// Presses are counted until a poll takes them; two or more pending, or one within 2 s
// of the one before, make a double press; a fifth pending press ends the run at the
// next poll with the SIGINT termination line.
TEST(Signals, PressesAreCountedAndAFifthEndsTheRunAtThePoll) {
  TemporaryDirectory dir;
  InDirectory in(dir);
  EXPECT_EXIT(
      {
        resetSimulatorState();
        openLogFile("/x/tarvrun", "trlog.txt");
        installSignalHandlers("tarvrun");
        int doublePress = -1;
        if (takePendingPresses(&doublePress) != 0) std::_Exit(10);
        raise(SIGINT);
        if (takePendingPresses(&doublePress) != 1 || doublePress != 0) std::_Exit(11);
        raise(SIGINT);   // within 2 s of the first
        if (takePendingPresses(&doublePress) != 1 || doublePress != 1) std::_Exit(12);
        for (int k = 0; k < 4; ++k) raise(SIGINT);
        pollTermination();   // four pending: the run goes on
        raise(SIGINT);
        std::fclose(std::fopen("after-the-fifth", "w"));
        pollTermination();
        std::_Exit(0);
      },
      testing::ExitedWithCode(2), "");
  EXPECT_TRUE(dir.exists("after-the-fifth"));
  EXPECT_NE(dir.read("trlog.txt").find(
                "\n\ntarvrun terminated since signal 2 raised (= SIGINT; <CTRL> C).\n"),
            std::string::npos);
  EXPECT_EQ(dir.read("status"), "Failed\n\n");
}

// SIGTERM at several moments of a fast row stream: every run ends in order, and its
// result file counts every row it holds (scipy loads it whole).
TEST(Signals, TerminationDuringARowStreamLeavesEveryRowCounted) {
  TemporaryDirectory dir;
  prepareRowStream(dir);
  std::vector<std::string> files;
  std::string expected;
  for (int delay : {0, 2, 5, 11, 23, 41}) {
    SCOPED_TRACE("SIGTERM " + std::to_string(delay) + " ms into the row stream");
    for (const char* name : {"trres.mat", "trlog.txt", "status", "failure"})
      std::filesystem::remove(dir.path() / name);
    RunningProgram run(dir);
    ASSERT_TRUE(run.waitForRows(dir)) << dir.read("run.out") << dir.read("run.err");
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    kill(run.pid, SIGTERM);
    ASSERT_TRUE(run.endsWithin(hangLimit));
    EXPECT_EQ(run.exitCode(), 2);
    expectOrderlyEnd(dir, termLine);
    files.push_back((dir.path() / ("trres-" + std::to_string(delay) + ".mat")).string());
    std::filesystem::rename(dir.path() / "trres.mat", files.back());
    expected += wholeFile;
  }
  EXPECT_EQ(loadWhole(files), expected);
}

// Two SIGTERMs in a row end the run with exit code 2 and the status files as failed,
// whether the second arrives before the poll (at once) or during the orderly end.
TEST(Signals, TwoTerminationsEndTheRunWithCode2) {
  TemporaryDirectory dir;
  prepareRowStream(dir);
  RunningProgram run(dir);
  ASSERT_TRUE(run.waitForRows(dir));
  kill(run.pid, SIGTERM);
  kill(run.pid, SIGTERM);
  ASSERT_TRUE(run.endsWithin(hangLimit));
  EXPECT_EQ(run.exitCode(), 2);
  EXPECT_EQ(dir.read("status"), "Failed\n\n");
  EXPECT_EQ(dir.read("failure"), "Failed\n\n");
  EXPECT_FALSE(dir.exists("success"));
}

// A SIGTERM that comes while the closing routine writes the final state finds no poll
// point: the run goes on writing, keeps its outcome and says in one line that the signal
// came, once the status files are written too. The final state goes into a FIFO whose
// pipe holds 4096 bytes, so the write waits for the test while the signal comes. A
// reader that takes it all gets the whole file (exit code 0, "Finished", "they are
// complete."); one that closes the pipe then fails the write (its error, exit code 2,
// "Failed"), and the line says the files are complete but for that one. So it says
// where the verdict "success" cannot be written (a link there), though the final state
// is whole and the run keeps its outcome, and where the text result's last line, written
// when the file is closed, goes past the file-size limit: that close fails the run as a
// failed final file (exit code 2, "Failed"). The run is started with the default action
// of SIGPIPE, as a shell starts it: the closed pipe fails the write instead of killing
// the process.
TEST(Signals, TerminationWhileTheFinalStateIsWrittenIsSaidAndTheFileCompleted) {
  const struct {
    const char* what;
    bool readerCloses;    // the test closes the FIFO after the signal (else reads it all)
    bool verdictLinked;   // "success" is a link: the verdict is not written
    bool resultCut;       // the result's last line goes past the file-size limit
    int exitCode;
    const char* verdict;
    const char* state;    // the end of the line that says the signal came
  } cases[] = {
      {"the reader takes it all", false, false, false, 0, "Finished\n\n",
       "they are complete.\n"},
      {"the reader closes", true, false, false, 2, "Failed\n\n",
       "they are complete but for those named in the errors above.\n"},
      {"the verdict cannot be written", false, true, false, 0, "Finished\n\n",
       "they are complete but for those named in the errors above.\n"},
      {"the result cannot be closed", false, false, true, 2, "Failed\n\n",
       "they are complete but for those named in the errors above.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TemporaryDirectory dir;
    const std::string program = programPath("tarvrun-oscillator");
    ASSERT_EQ(runProgram(program, {"-i"}, dir).exitCode, 0);
    // A text result of 2000 rows, far larger than the final state and the log.
    if (c.resultCut)
      setInputFileValues(dir.path() / "trin.txt",
                         {{"StopTime", "10"}, {"nInterval", "2000"}, {"lform", "0"}});
    ASSERT_EQ(runProgram(program, {"-s", "-f", "reference.txt"}, dir).exitCode, 0);
    const std::string reference = dir.read("reference.txt");
    ASSERT_GT(reference.size(), 8192u);
    const std::string result = c.resultCut ? dir.read("trres.txt") : "";
    if (c.resultCut) {
      ASSERT_GT(result.size(), 100000u);
    }
    for (const char* name : {"success", "status", "trlog.txt"}) fs::remove(dir.path() / name);
    if (c.verdictLinked) {
      dir.write("elsewhere.txt", "kept\n");
      fs::create_symlink("elsewhere.txt", dir.path() / "success");
    }
    ASSERT_EQ(mkfifo(dir.file("trfinal.txt").c_str(), 0600), 0);
    // Not inherited: the program must not hold a read end of its own.
    const int reader = open(dir.file("trfinal.txt").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(fcntl(reader, F_SETPIPE_SZ, 4096), 4096);
    std::unique_ptr<RunningProgram> started;
    {
      DefaultPipeSignal pipeSignal;
      // The program inherits the limit: room for every byte of the result but its last
      // line's. This process writes nothing while the limit stands.
      rlimit saved{};
      ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
      rlimit limited = saved;
      if (c.resultCut) limited.rlim_cur = static_cast<rlim_t>(result.size() - 1);
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
      started = std::make_unique<RunningProgram>(dir);
      setrlimit(RLIMIT_FSIZE, &saved);
    }
    RunningProgram& run = *started;
    pollfd ready{reader, POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, hangLimitMs), 1) << dir.read("run.out");
    // The writer fills the pipe and waits there.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_FALSE(run.endsWithin(std::chrono::milliseconds(0)));
    kill(run.pid, SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::string written;
    while (!c.readerCloses) {
      pollfd more{reader, POLLIN, 0};
      if (poll(&more, 1, hangLimitMs) != 1) break;
      char buffer[4096];
      const ssize_t got = read(reader, buffer, sizeof buffer);
      if (got < 0 && errno == EAGAIN) continue;
      if (got <= 0) break;
      written.append(buffer, static_cast<size_t>(got));
    }
    close(reader);
    ASSERT_TRUE(run.endsWithin(hangLimit));
    EXPECT_EQ(run.exitCode(), c.exitCode);
    if (!c.readerCloses) {
      EXPECT_EQ(written, reference);
    }
    EXPECT_EQ(dir.read("status"), c.verdict);
    if (c.verdictLinked) {
      EXPECT_TRUE(fs::is_symlink(dir.path() / "success"));
      EXPECT_EQ(dir.read("elsewhere.txt"), "kept\n");
      EXPECT_NE(dir.read("run.err").find(
                    "Error: status file \"success\" is a link to another file: not written\n"),
                std::string::npos)
          << dir.read("run.err");
    } else {
      EXPECT_EQ(dir.read(c.exitCode == 0 ? "success" : "failure"), c.verdict);
    }
    EXPECT_FALSE(dir.exists(c.exitCode == 0 ? "failure" : "success"));
    const std::string line =
        std::string("\ntarvrun-oscillator received signal 15 (= SIGTERM; kill <process-ID>) "
                    "while writing its final files: ") +
        c.state;
    const std::string console = dir.read("run.out");
    const size_t at = console.find(line);
    EXPECT_NE(at, std::string::npos) << console;
    if (at != std::string::npos) {
      EXPECT_EQ(console.find(line, at + 1), std::string::npos) << "said twice:\n" << console;
    }
    const std::string log = dir.read("trlog.txt");
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(console.find("terminated since signal"), std::string::npos) << console;
    // The failed write is named before the line, in the log as on the console.
    if (c.readerCloses || c.resultCut) {
      const size_t error =
          c.readerCloses ? log.find("Broken pipe")
                         : log.find("Error when writing matrix \"data_2\" row-wise to file "
                                    "\"trres.txt\":\n" +
                                    std::string(std::strerror(EFBIG)));
      EXPECT_NE(error, std::string::npos) << log;
      EXPECT_LT(error, log.find(line)) << log;
    }
  }
}

// The same SIGTERM in a working directory whose volume is full: the final state (a FIFO
// outside it, as are the log and the result) is complete, but neither status file can be
// written. The line that says the signal came follows the errors that name them and does
// not call the files complete; the run keeps its outcome (exit code 0).
TEST(Signals, TerminationWhileClosingInAFullDirectorySaysTheStatusFilesFailed) {
  TemporaryDirectory dir;
  const std::string program = programPath("tarvrun-oscillator");
  ASSERT_EQ(runProgram(program, {"-i"}, dir).exitCode, 0);
  ASSERT_EQ(runProgram(program, {"-s", "-f", "reference.txt"}, dir).exitCode, 0);
  const std::string reference = dir.read("reference.txt");
  ASSERT_GT(reference.size(), 8192u);
  ASSERT_EQ(mkfifo(dir.file("trfinal.txt").c_str(), 0600), 0);
  const int reader = open(dir.file("trfinal.txt").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(fcntl(reader, F_SETPIPE_SZ, 4096), 4096);
  // The working directory "w" is a full tmpfs of its own; the program's pid and exit code
  // and what became of the status files are recorded beside it.
  std::string script = withSystemTools;
  script += mountVolumeLines({"tmpfs", "1M", ""}, "w");
  script += "cp trin.txt w/ || exit 1\n";
  script += fillVolumeLines("w", 0);
  script += "cd w\n'" + program +
            "' -s -f ../trfinal.txt -w ../trlog.txt trin.txt ../trres.mat > ../run.out "
            "2> ../run.err &\n"
            "echo $! > ../pid\nwait $!\necho $? > ../code\n"
            "for f in status success failure; do [ -s $f ] && cp $f ../kept-$f; done\n"
            "exit 0\n";
  dir.write("scenario.sh", script);
  pid_t scenario = -1;
  std::vector<std::string> words = {"unshare", "-m", "--propagation", "private", "sh",
                                    "scenario.sh"};
  const std::vector<char*> argv = argvPointers(words);
  std::vector<std::string> variables = runEnvironment(dir.runsTemporaryDirectory());
  const std::vector<char*> environment = argvPointers(variables);
  {
    DefaultPipeSignal pipeSignal;
    scenario = fork();
    if (scenario == 0) {
      if (chdir(dir.path().c_str()) != 0) _exit(127);
      if (!freopen("scenario.out", "w", stdout) || !freopen("scenario.out", "a", stderr))
        _exit(127);
      execvpe("unshare", argv.data(), environment.data());
      _exit(127);
    }
  }
  ASSERT_GT(scenario, 0);
  // Until the final state reaches the FIFO, or the scenario ends without it (no volume of
  // its own where mounts are refused).
  int status = 0;
  bool readable = false, ended = false;
  const auto until = std::chrono::steady_clock::now() + hangLimit;
  while (!readable && !ended && std::chrono::steady_clock::now() < until) {
    pollfd ready{reader, POLLIN, 0};
    readable = poll(&ready, 1, 100) == 1;
    ended = !readable && waitpid(scenario, &status, WNOHANG) == scenario;
  }
  if (!readable) {
    close(reader);
    if (!ended) {
      const std::string runPid = dir.read("pid");
      if (!runPid.empty()) kill(static_cast<pid_t>(std::stol(runPid)), SIGKILL);
      kill(scenario, SIGKILL);
      waitpid(scenario, &status, 0);
    }
    if (ended && WIFEXITED(status) && WEXITSTATUS(status) == volumeNotMade)
      GTEST_SKIP() << "no tmpfs of its own: " << dir.read("scenario.out");
    FAIL() << dir.read("scenario.out") << dir.read("run.out") << dir.read("run.err");
  }
  // The writer fills the pipe and waits there.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const pid_t runPid = static_cast<pid_t>(std::stol(dir.read("pid")));
  ASSERT_GT(runPid, 0);
  kill(runPid, SIGTERM);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::string written;
  for (;;) {
    pollfd more{reader, POLLIN, 0};
    if (poll(&more, 1, hangLimitMs) != 1) break;
    char buffer[4096];
    const ssize_t got = read(reader, buffer, sizeof buffer);
    if (got < 0 && errno == EAGAIN) continue;
    if (got <= 0) break;
    written.append(buffer, static_cast<size_t>(got));
  }
  close(reader);
  waitpid(scenario, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << dir.read("scenario.out");
  EXPECT_EQ(dir.read("code"), "0\n") << dir.read("run.out") << dir.read("run.err");
  EXPECT_EQ(written, reference);
  // Nothing of either status file reached the volume.
  EXPECT_FALSE(dir.exists("kept-success"));
  EXPECT_FALSE(dir.exists("kept-status"));
  const std::string full = std::strerror(ENOSPC);
  const std::string errors = dir.read("run.err");
  EXPECT_NE(errors.find("Error: status file \"success\" could not be written: " + full),
            std::string::npos)
      << errors;
  EXPECT_NE(errors.find("Error: status file \"status\" could not be written: " + full),
            std::string::npos)
      << errors;
  const std::string line =
      "\ntarvrun-oscillator received signal 15 (= SIGTERM; kill <process-ID>) while writing "
      "its final files: they are complete but for those named in the errors above.\n";
  const std::string console = dir.read("run.out");
  EXPECT_NE(console.find(line), std::string::npos) << console;
  EXPECT_EQ(console.find("final files: they are complete.\n"), std::string::npos) << console;
  EXPECT_NE(dir.read("trlog.txt").find(line), std::string::npos) << dir.read("trlog.txt");
}

// A final state written to a FIFO whose reader closes early (as "head -c 100" does) is a
// failed write of that file, however the run was started: its error ("Broken pipe"),
// exit code 2 and the status files as failed, where SIGPIPE would end the process
// without a word (exit code 141, no status files).
TEST(Signals, AFinalStateFifoWhoseReaderClosesEarlyIsAFailedWrite) {
  TemporaryDirectory dir;
  const std::string program = programPath("tarvrun-oscillator");
  ASSERT_EQ(runProgram(program, {"-i"}, dir).exitCode, 0);
  for (const char* name : {"success", "status", "trlog.txt"}) fs::remove(dir.path() / name);
  ASSERT_EQ(mkfifo(dir.file("trfinal.txt").c_str(), 0600), 0);
  // A pipe of 4096 bytes, less than the final state: the writer waits for the reader.
  const int reader = open(dir.file("trfinal.txt").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(fcntl(reader, F_SETPIPE_SZ, 4096), 4096);
  std::unique_ptr<RunningProgram> started;
  {
    DefaultPipeSignal pipeSignal;
    started = std::make_unique<RunningProgram>(dir);
  }
  RunningProgram& run = *started;
  pollfd ready{reader, POLLIN, 0};
  ASSERT_EQ(poll(&ready, 1, hangLimitMs), 1) << dir.read("run.out");
  char first[100];
  EXPECT_EQ(read(reader, first, sizeof first), static_cast<ssize_t>(sizeof first));
  close(reader);
  ASSERT_TRUE(run.endsWithin(hangLimit));
  EXPECT_EQ(run.exitCode(), 2);
  const std::string log = dir.read("trlog.txt");
  const size_t error = log.find("\"trfinal.txt\"", log.find("... Error message from"));
  EXPECT_NE(error, std::string::npos) << log;
  EXPECT_NE(log.find(std::strerror(EPIPE), error), std::string::npos) << log;
  EXPECT_NE(dir.read("run.err").find(std::strerror(EPIPE)), std::string::npos)
      << dir.read("run.err");
  EXPECT_EQ(dir.read("status"), "Failed\n\n");
  EXPECT_EQ(dir.read("failure"), "Failed\n\n");
  EXPECT_FALSE(dir.exists("success"));
}

// One press prints the progress report and the hint, and the run goes on.
TEST(Signals, OnePressReportsProgressAndTheRunGoesOn) {
  TemporaryDirectory dir;
  prepareRowStream(dir);
  RunningProgram run(dir);
  ASSERT_TRUE(run.waitForRows(dir));
  kill(run.pid, SIGINT);
  EXPECT_FALSE(run.endsWithin(std::chrono::milliseconds(500)));
  kill(run.pid, SIGTERM);
  ASSERT_TRUE(run.endsWithin(hangLimit));
  EXPECT_EQ(run.exitCode(), 2);
  const std::string log = dir.read("trlog.txt");
  const size_t probed = log.find("\n\nIntegration status probed at T = ");
  const size_t hint = log.find("Press CTRL-C twice to interrupt tarvrun.exe\n\n");
  const size_t ended = log.find(termLine);
  ASSERT_NE(probed, std::string::npos) << log;
  ASSERT_NE(hint, std::string::npos) << log;
  EXPECT_LT(probed, hint);
  EXPECT_LT(hint, ended);
}

// Five presses in a burst (as quick presses of the key, a few milliseconds apart) end
// the run as SIGTERM does, with the SIGINT termination line.
TEST(Signals, BurstOfPressesEndsTheRunInOrder) {
  TemporaryDirectory dir;
  prepareRowStream(dir);
  RunningProgram run(dir);
  ASSERT_TRUE(run.waitForRows(dir));
  for (int k = 0; k < 5; ++k) {
    kill(run.pid, SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(run.endsWithin(hangLimit));
  EXPECT_EQ(run.exitCode(), 2);
  expectOrderlyEnd(dir, interruptLine);
  EXPECT_EQ(loadWhole({(dir.path() / "trres.mat").string()}), wholeFile);
}

namespace {

const char* const promptLines =
    "Enter command: continue(c), quit(q),\n"
    " log event(le), log norm(ln), log singular(ls)=log & allow singular systems\n"
    " log iterationsnonlinear(li), log debugnonlinear(ld), log resultnonlinear(lr)\n"
    "Logging command syntax: log event true, log norm false, and log norm reset\n";

// Occurrences of text in log.
int occurrences(const std::string& log, const std::string& text) {
  int n = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
  return n;
}

// Two presses 0.5 s apart into a running program: the prompt opens at the second.
void openPrompt(RunningProgram& run) {
  kill(run.pid, SIGINT);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  kill(run.pid, SIGINT);
}

}  // namespace

// Two presses 0.5 s apart open the prompt; its log commands switch the model's flags
// and "c" lets the run go on.
TEST(CommandPromptRun, LogCommandsThenContinue) {
  TemporaryDirectory dir;
  prepareRowStream(dir);
  RunningProgram run(dir, true);
  ASSERT_TRUE(run.waitForRows(dir));
  openPrompt(run);
  run.type("le true\nls true\nln reset\nc\n");
  EXPECT_FALSE(run.endsWithin(std::chrono::milliseconds(700)));
  kill(run.pid, SIGTERM);
  ASSERT_TRUE(run.endsWithin(hangLimit));
  EXPECT_EQ(run.exitCode(), 2);
  const std::string log = dir.read("trlog.txt");
  EXPECT_EQ(occurrences(log, "Integration status probed at T = "), 2) << log;
  EXPECT_EQ(occurrences(log, "Press CTRL-C twice to interrupt tarvrun.exe\n\n"), 1) << log;
  const size_t prompt = log.find(promptLines);
  const size_t event = log.find("Write event status =  true\n");
  const size_t singular = log.find("Allow inconsistent singular systems =  true\n");
  const size_t norm = log.find("Write dominating component in norm was reset\n");
  ASSERT_NE(prompt, std::string::npos) << log;
  ASSERT_NE(event, std::string::npos) << log;
  EXPECT_LT(prompt, event);
  EXPECT_LT(event, singular);
  EXPECT_LT(singular, norm);
  EXPECT_NE(singular, std::string::npos);
  EXPECT_NE(norm, std::string::npos);
  // The prompt is shown again after each log command.
  EXPECT_EQ(occurrences(log, promptLines), 4);
  EXPECT_LT(norm, log.find(termLine));
}

// "q", "s" outside a nonlinear solve, the end of the input, a press or a termination
// while the prompt waits: the run ends in order with exit code 2.
TEST(CommandPromptRun, EveryWayOutOfThePromptEndsTheRunInOrder) {
  struct Way {
    const char* name;
    const char* typed;   // the answer; null: nothing typed
    bool closeInput;
    int signal;          // sent while the prompt waits (0: none)
    const char* line;
  };
  const Way ways[] = {
      {"quit", "q\n", false, 0, interruptLine},
      {"stop outside a nonlinear solve", "s\n", false, 0, interruptLine},
      {"end of input", nullptr, true, 0, interruptLine},
      {"unknown answer, then end of input", "x\n", true, 0, interruptLine},
      {"another press", nullptr, false, SIGINT, interruptLine},
      {"termination", nullptr, false, SIGTERM, termLine},
  };
  TemporaryDirectory dir;
  prepareRowStream(dir);
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    for (const char* name : {"trres.mat", "trlog.txt", "status", "failure"})
      std::filesystem::remove(dir.path() / name);
    RunningProgram run(dir, true);
    ASSERT_TRUE(run.waitForRows(dir));
    openPrompt(run);
    if (way.typed != nullptr) run.type(way.typed);
    if (way.closeInput) run.closeInput();
    if (way.signal != 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      EXPECT_FALSE(run.endsWithin(std::chrono::milliseconds(0)));   // the prompt waits
      kill(run.pid, way.signal);
    }
    ASSERT_TRUE(run.endsWithin(hangLimit));
    EXPECT_EQ(run.exitCode(), 2);
    expectOrderlyEnd(dir, way.line);
    EXPECT_NE(dir.read("trlog.txt").find(promptLines), std::string::npos);
    EXPECT_EQ(loadWhole({(dir.path() / "trres.mat").string()}), wholeFile);
  }
}

// Two presses 3 s apart: two progress reports with their hints, no prompt.
TEST(CommandPromptRun, PressesFarApartOnlyReport) {
  TemporaryDirectory dir;
  prepareRowStream(dir);
  RunningProgram run(dir, true);
  ASSERT_TRUE(run.waitForRows(dir));
  kill(run.pid, SIGINT);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  kill(run.pid, SIGINT);
  EXPECT_FALSE(run.endsWithin(std::chrono::milliseconds(500)));
  kill(run.pid, SIGTERM);
  ASSERT_TRUE(run.endsWithin(hangLimit));
  const std::string log = dir.read("trlog.txt");
  EXPECT_EQ(occurrences(log, "Integration status probed at T = "), 2) << log;
  EXPECT_EQ(occurrences(log, "Press CTRL-C twice to interrupt tarvrun.exe\n\n"), 2) << log;
  EXPECT_EQ(log.find("Enter command"), std::string::npos) << log;
}

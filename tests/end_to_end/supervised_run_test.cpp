// A run as a supervising program sees it while it goes on: its console read through a
// pipe, control files that are no regular files, a second run in the same directory.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include "support/test_fixtures.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string Oscillator = programPath("tarvrun-oscillator");
const std::string Profile = programPath("tarvrun-profile");

// A simulator program running in the background: its standard input a pipe the test
// writes, its standard output a pipe the test reads while it runs, its standard error
// the file "run.err", its $TMPDIR the directory's own (runEnvironment).
struct BackgroundRun {
  pid_t pid = -1;
  int input = -1;      // write end of the program's standard input
  int output = -1;     // read end of its standard output
  std::string seen;    // its standard output read so far
};

BackgroundRun startRun(const TemporaryDirectory& dir, const std::vector<std::string>& args,
                       const std::string& program = Oscillator) {
  BackgroundRun run;
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2 failed";
    return run;
  }
  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv = argvPointers(words);
  std::vector<std::string> variables = runEnvironment(dir.runsTemporaryDirectory());
  std::vector<char*> environment = argvPointers(variables);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "run.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (posix_spawn(&run.pid, program.c_str(), &actions, nullptr, argv.data(),
                  environment.data()) != 0) {
    ADD_FAILURE() << "cannot start " << program;
    run.pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  run.input = in[1];
  run.output = out[0];
  return run;
}

// Reads the program's standard output until text appears in it (true) or the output
// ends or the program hangs (false).
bool readUntil(BackgroundRun& run, const std::string& text) {
  const auto until = Clock::now() + hangLimit;
  while (run.seen.find(text) == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{run.output, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(run.output, buffer, sizeof buffer);
    if (n <= 0) return run.seen.find(text) != std::string::npos;
    run.seen.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

bool alive(const BackgroundRun& run) { return waitpid(run.pid, nullptr, WNOHANG) == 0; }

// Sends signal (none when 0) and waits for the end: the exit code, or -1 when the
// program hung and had to be killed.
int endRun(BackgroundRun& run, int signal) {
  if (signal != 0) kill(run.pid, signal);
  const auto until = Clock::now() + hangLimit;
  int status = 0;
  pid_t done = 0;
  while ((done = waitpid(run.pid, &status, WNOHANG)) == 0 && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (done == 0) {
    kill(run.pid, SIGKILL);
    waitpid(run.pid, &status, 0);
  }
  close(run.input);
  close(run.output);
  return done != 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SupervisingProgram : public WorkDirectory {
 protected:
  // trin.txt for RKFIX4 with step 1e-3 and dense output, up to a stop time no test
  // reaches.
  void SetUp() override {
    ASSERT_EQ(run("'" + Oscillator + "' -i").exitCode, 0);
    setInputFileValues(file("trin.txt"), {{"StopTime", "100000"},
                                          {"nInterval", "10000000"},
                                          {"MaxFixedStep", "1e-3"},
                                          {"Algorithm", "14"}});
    for (const char* name : {"success", "status", "failure"}) fs::remove(file(name));
  }
  // Waits until the run has written its progress line twice (so its control files have
  // been checked once in full); false when the run ended or hangs.
  bool checkedTwice(const BackgroundRun& r) {
    const auto until = Clock::now() + hangLimit;
    std::string first;
    while (Clock::now() < until && alive(r)) {
      const std::string now = readFile(file("status"));
      if (startsWith(now, "Simulating: Time=")) {
        if (first.empty()) first = now;
        if (now != first) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
};

// Through a pipe the start report, the progress report of one interrupt, and the
// command prompt of two reach the reader while the run goes on; the log has them too.
TEST_F(SupervisingProgram, TheConsoleReachesAPipeAsItIsWritten) {
  BackgroundRun r = startRun(dir_, {"-s"});
  ASSERT_GT(r.pid, 0);
  EXPECT_TRUE(readUntil(r, "\nIntegration started at T = 0 using integration method")) << r.seen;
  EXPECT_TRUE(alive(r));
  EXPECT_NE(readFile(file("trlog.txt")).find("Integration started at T = 0"), std::string::npos);

  kill(r.pid, SIGINT);
  EXPECT_TRUE(readUntil(r, "Press CTRL-C twice to interrupt")) << r.seen;
  EXPECT_NE(r.seen.find("Integration status probed at T = "), std::string::npos) << r.seen;
  EXPECT_TRUE(alive(r));

  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  kill(r.pid, SIGINT);
  kill(r.pid, SIGINT);
  EXPECT_TRUE(readUntil(r, "Logging command syntax: log event true, log norm false, and log "
                           "norm reset\n"))
      << r.seen;
  EXPECT_NE(r.seen.find("Enter command: continue(c), quit(q),\n"), std::string::npos);
  EXPECT_TRUE(alive(r));
  ASSERT_EQ(write(r.input, "q\n", 2), 2);
  EXPECT_EQ(endRun(r, 0), 2);
  EXPECT_EQ(readFile(file("failure")), "Failed\n\n");
}

// A console read by a program that quits does not end the run: the lines meant for it
// are dropped, and the log, the result and the final state are written as usual, with the
// run's own exit code and verdict. The program is started with the default action of
// SIGPIPE, as a shell starts it. As found: "tarvrun -s | head -1", whose reader leaves
// after the first line while the run integrates; and a reader that leaves before the
// progress report of the interrupt key, which is then written to no one.
TEST_F(SupervisingProgram, AConsoleWhoseReaderQuitsDoesNotEndTheRun) {
  // About half a second of integration.
  setInputFileValues(file("trin.txt"), {{"StopTime", "2000"}, {"nInterval", "1000"}});
  ASSERT_EQ(run("'" + Oscillator + "' -s > reference.out 2>&1").exitCode, 0)
      << readFile(file("reference.out"));
  const std::string result = readFile(file("trres.mat"));
  const std::string finalState = readFile(file("trfinal.txt"));
  ASSERT_GT(finalState.size(), 1000u);
  struct sigaction defaultAction {}, previous {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  sigaction(SIGPIPE, &defaultAction, &previous);
  for (const char* reader : {"head -1", "a reader that leaves before the interrupt key"}) {
    SCOPED_TRACE(reader);
    for (const char* name : {"trres.mat", "trfinal.txt", "trlog.txt", "success", "status", "code"})
      fs::remove(file(name));
    const std::string how = reader;
    int exitCode = -1;
    if (how == "head -1") {
      const ProgramResult r =
          run("{ '" + Oscillator + "' -s 2>run.err; echo $? > code; } | head -1 > first");
      EXPECT_EQ(r.exitCode, 0) << r.out;
      EXPECT_EQ(readFile(file("first")), "tarvrun-oscillator started\n");
      const std::string code = readFile(file("code"));
      exitCode = code.empty() ? -1 : std::stoi(code);
    } else {
      BackgroundRun r = startRun(dir_, {"-s"});
      ASSERT_GT(r.pid, 0);
      ASSERT_TRUE(readUntil(r, "Integration started")) << r.seen;
      close(r.output);
      r.output = -1;
      ASSERT_TRUE(alive(r));
      kill(r.pid, SIGINT);
      exitCode = endRun(r, 0);
      EXPECT_NE(readFile(file("trlog.txt")).find("Integration status probed at T = "),
                std::string::npos);
    }
    EXPECT_EQ(exitCode, 0) << readFile(file("run.err"));
    EXPECT_EQ(readFile(file("status")), "Finished\n\n");
    EXPECT_EQ(readFile(file("success")), "Finished\n\n");
    const std::string log = readFile(file("trlog.txt"));
    EXPECT_NE(log.find("Integration terminated successfully at T = 2000\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("... \"trfinal.txt\" creating (final states)\n"), std::string::npos)
        << log;
    EXPECT_TRUE(readFile(file("trres.mat")) == result) << "the result file differs";
    EXPECT_TRUE(readFile(file("trfinal.txt")) == finalState) << "the final state differs";
  }
  sigaction(SIGPIPE, &previous, nullptr);
}

// Which ends leave a state to continue from: a "stop" file and a "Stop" request write
// trfinal.txt with the time at which the run stopped; q at the command prompt and SIGTERM
// write none, and the trfinal.txt of an earlier run stays as it was.
TEST_F(SupervisingProgram, OnlyAStopOrStopRequestLeavesAFinalState) {
  const std::string earlier = "an earlier run's final state\n";
  for (const char* end : {"q", "SIGTERM", "stop", "request"}) {
    SCOPED_TRACE(end);
    const std::string how = end;
    writeFile(file("trfinal.txt"), earlier);
    BackgroundRun r = startRun(dir_, {"-s"});
    ASSERT_GT(r.pid, 0);
    ASSERT_TRUE(readUntil(r, "Integration started")) << r.seen;
    int exitCode = 0;
    if (how == "q") {
      kill(r.pid, SIGINT);
      ASSERT_TRUE(readUntil(r, "Press CTRL-C twice to interrupt"));
      kill(r.pid, SIGINT);
      ASSERT_TRUE(readUntil(r, "Logging command syntax")) << r.seen;
      ASSERT_EQ(write(r.input, "q\n", 2), 2);
      exitCode = endRun(r, 0);
    } else if (how == "SIGTERM") {
      exitCode = endRun(r, SIGTERM);
    } else {
      writeFile(file(end), how == "request" ? "Stop\n" : "");
      exitCode = endRun(r, 0);
    }
    EXPECT_EQ(exitCode, 2);
    const std::string final = readFile(file("trfinal.txt"));
    if (how == "q" || how == "SIGTERM") {
      EXPECT_EQ(final, earlier);
      continue;
    }
    // StartTime is where the run stopped, StopTime one run length (100000) later.
    const std::string start = python(
        "t = open('trfinal.txt').read().split('\\n')\n"
        "v = lambda tag: float(next(l for l in t if tag in l).split()[0])\n"
        "print(v('# StartTime ') > 0, round(v('# StopTime ') - v('# StartTime '), 3))\n");
    EXPECT_EQ(start, "True 100000.0\n") << final.substr(0, 400);
  }
}

// A FIFO or a link to a device named "request" is left alone: the run goes on past its
// checks (its progress line is written again and again) and ends at once on SIGTERM.
// A "stop" of any kind (a FIFO, a link to a device, a directory) stops the run by its
// existence, is consumed and never blocks it.
TEST_F(SupervisingProgram, ControlFilesThatAreNoRegularFilesDoNotBlock) {
  struct Case {
    const char* name;
    int (*make)(const char* path);
  } cases[] = {
      {"request", [](const char* path) { return mkfifo(path, 0600); }},
      {"request", [](const char* path) { return symlink("/dev/zero", path); }},
      {"stop", [](const char* path) { return mkfifo(path, 0600); }},
      {"stop", [](const char* path) { return symlink("/dev/null", path); }},
      {"stop", [](const char* path) { return mkdir(path, 0700); }},
  };
  for (const Case& c : cases) {
    const fs::path path = file(c.name);
    ASSERT_EQ(c.make(path.c_str()), 0);
    const fs::file_type type = fs::symlink_status(path).type();
    SCOPED_TRACE(std::string(c.name) + " of type " + std::to_string(static_cast<int>(type)));
    BackgroundRun r = startRun(dir_, {"-s"});
    ASSERT_GT(r.pid, 0);
    if (std::string(c.name) == "request") {
      EXPECT_TRUE(checkedTwice(r));
      EXPECT_EQ(endRun(r, SIGTERM), 2);
      EXPECT_EQ(fs::symlink_status(path).type(), type);
      fs::remove(path);
    } else {
      EXPECT_EQ(endRun(r, 0), 2);
      EXPECT_EQ(readFile(file("failure")), "Failed\n\n");
      EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
      EXPECT_FALSE(fs::exists(fs::symlink_status(file("stop.bak"))));
      fs::remove_all(path);
      fs::remove(file("failure"));
    }
    fs::remove(file("status"));
  }
}

namespace {

// The number in the given column (from 0) of the first line of an input file whose
// comment starts with the word name (a setting or a variable); NaN when there is none.
double inputFileValue(const std::string& text, const std::string& name, int column) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const size_t hash = line.find('#');
    if (hash == std::string::npos) continue;
    std::istringstream comment(line.substr(hash + 1));
    std::string word;
    if (!(comment >> word) || word != name) continue;
    std::istringstream fields(line.substr(0, hash));
    double value = NAN;
    for (int k = 0; k <= column; ++k)
      if (!(fields >> value)) return NAN;
    return value;
  }
  return NAN;
}

// The time in "... at T = <time>." of text after what; NaN when it is not there.
double timeSaid(const std::string& text, const std::string& what) {
  const std::string said = what + " at T = ";
  const size_t at = text.find(said);
  return at == std::string::npos ? NAN : std::strtod(text.c_str() + at + said.size(), nullptr);
}

// Puts a file, or a directory holding one file, under name at once (made aside, then
// renamed), so that a check never sees it half made.
void placeAtOnce(const fs::path& path, const std::string& bytes, bool directory) {
  const fs::path made = path.parent_path() / "being-made";
  if (directory) {
    fs::create_directory(made);
    writeFile(made / "kept", bytes);
  } else {
    writeFile(made, bytes);
  }
  fs::rename(made, path);
}

}  // namespace

// A run ended by "stop" (also when "stop.bak" is a non-empty directory, or when "stop"
// is one) or by a "Stop" request says so on the console and in the log, and names the
// final-state file: it holds the state at the time said (x = cos(2 t) of the
// oscillator), to continue from. What is left is named on the error stream.
TEST_F(SupervisingProgram, AStopSaysWhyAndWhereToContinueFrom) {
  const std::string byFile = "The file \"stop\" ended the run";
  const std::string continueFrom =
      "The final state in \"trfinal.txt\" is the point to continue from.\n";
  struct Case {
    const char* what;
    bool fullBackup;        // "stop.bak" a non-empty directory before the run
    const char* name;       // the control file given while the run goes on
    const char* bytes;      // what it holds (a directory: its one file)
    bool directory;         // given as a non-empty directory
    std::string said;       // the cause
    std::string warning;    // on the error stream (empty: nothing)
  };
  const Case cases[] = {
      {"a stop file", false, "stop", "Stop\n", false, byFile, ""},
      {"a stop file, stop.bak a non-empty directory", true, "stop", "Stop\n", false, byFile, ""},
      {"a non-empty stop directory", false, "stop", "Stop\n", true, byFile,
       "\"stop\" stops the run; moved aside to \"stop.bak\", it cannot be removed (Directory "
       "not empty) and is left there.\n"},
      {"a Stop request", false, "request", "Stop\n", false,
       "The \"Stop\" request in the file \"request\" ended the run", ""},
      {"a Stop request with DOS line ends", false, "request", "set 1 omega 2\r\nStop\r\n", false,
       "The \"Stop\" request in the file \"request\" ended the run", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"stop", "stop.bak", "request", "trfinal.txt", "failure", "status"})
      fs::remove_all(file(name));
    if (c.fullBackup) placeAtOnce(file("stop.bak"), "kept\n", true);
    BackgroundRun r = startRun(dir_, {"-s"});
    ASSERT_GT(r.pid, 0);
    ASSERT_TRUE(checkedTwice(r)) << readFile(file("run.err"));
    placeAtOnce(file(c.name), c.bytes, c.directory);
    EXPECT_TRUE(readUntil(r, continueFrom)) << r.seen;
    EXPECT_EQ(endRun(r, 0), 2);
    EXPECT_EQ(readFile(file("failure")), "Failed\n\n");

    const double t = timeSaid(r.seen, c.said);
    ASSERT_TRUE(std::isfinite(t)) << r.seen;
    EXPECT_GT(t, 0.0);
    const std::string log = readFile(file("trlog.txt"));
    EXPECT_EQ(timeSaid(log, c.said), t) << log;
    EXPECT_NE(log.find(continueFrom), std::string::npos) << log;
    const std::string err = readFile(file("run.err"));
    if (c.warning.empty()) {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_NE(err.find(c.warning), std::string::npos) << err;
    }

    // The final state at the time said: the solution x = cos(2 t), v = -2 sin(2 t).
    const std::string final = readFile(file("trfinal.txt"));
    EXPECT_NEAR(inputFileValue(final, "StartTime", 0), t, 1e-9 * t);
    EXPECT_NEAR(inputFileValue(final, "x", 1), std::cos(2 * t), 1e-6);
    EXPECT_NEAR(inputFileValue(final, "v", 1), -2 * std::sin(2 * t), 1e-6);
    EXPECT_FALSE(fs::exists(fs::symlink_status(file(c.name))));
    // A non-empty directory under "stop.bak" is left there with what it holds.
    if (c.fullBackup || c.directory) {
      EXPECT_EQ(readFile(file("stop.bak") / "kept"), c.directory ? "Stop\n" : "kept\n");
    }
  }
}

// A file the run reads is no control file: an input file named "stop" or "request"
// neither stops the run nor is removed at its checks.
TEST_F(SupervisingProgram, AFileTheRunReadsIsNoControlFile) {
  const std::string input = readFile(file("trin.txt"));
  for (const char* name : {"stop", "request"}) {
    SCOPED_TRACE(name);
    writeFile(file(name), input);
    BackgroundRun r = startRun(dir_, {"-s", name});
    ASSERT_GT(r.pid, 0);
    EXPECT_TRUE(checkedTwice(r)) << r.seen;
    EXPECT_TRUE(alive(r));
    EXPECT_EQ(readFile(file(name)), input);
    EXPECT_EQ(endRun(r, SIGTERM), 2);
    EXPECT_EQ(readFile(file(name)), input);
    fs::remove(file(name));
    fs::remove(file("status"));
  }
}

// A link under "stop" or "request" to a file the run reads (its input file, the profile
// model's table file, read at its start call), put there before the start or while the
// run goes, is no control file either: the run goes on past its checks and the link
// stays. The error stream says once why, so that a supervisor does not wait for a stop
// that never comes.
TEST_F(SupervisingProgram, ALinkToAFileTheRunReadsIsNamedOnceAndLeftInPlace) {
  const std::string stopKept = "it does not stop the run and is left in place.\n";
  const std::string requestKept =
      "its lines are not taken as requests, and it is left in place.\n";
  const struct {
    const std::string& program;
    const char* name;
    const char* target;
    const std::string& kept;
    bool whileRunning;   // made after the run's first checks (else before its start)
  } cases[] = {
      {Oscillator, "stop", "trin.txt", stopKept, false},
      {Oscillator, "request", "trin.txt", requestKept, false},
      {Oscillator, "stop", "trin.txt", stopKept, true},
      {Oscillator, "request", "trin.txt", requestKept, true},
      // The profile model's rows last: they replace the oscillator's input file.
      {Profile, "stop", "profile.txt", stopKept, false},
      {Profile, "stop", "profile.txt", stopKept, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " -> " + c.target +
                 (c.whileRunning ? ", made while the run goes" : ", made before the start"));
    if (c.program == Profile) {
      ASSERT_EQ(runProgram(Profile, {"-i"}, dir_).exitCode, 0);
      setInputFileValues(file("trin.txt"), {{"StopTime", "100000"},
                                            {"nInterval", "10000000"},
                                            {"MaxFixedStep", "1e-3"},
                                            {"Algorithm", "14"}});
      writeFile(file("profile.txt"), "#1\ndouble Flow(2,2)\n0 0\n1e6 1\n");
    }
    const std::string target = readFile(file(c.target));
    if (!c.whileRunning) fs::create_symlink(c.target, file(c.name));
    BackgroundRun r = startRun(dir_, {"-s"}, c.program);
    ASSERT_GT(r.pid, 0);
    if (c.whileRunning) {
      EXPECT_TRUE(checkedTwice(r)) << readFile(file("run.err"));
      fs::create_symlink(c.target, file(c.name));
    }
    // Two rounds of checks: at least three checks found the link.
    EXPECT_TRUE(checkedTwice(r)) << readFile(file("run.err"));
    EXPECT_TRUE(checkedTwice(r)) << readFile(file("run.err"));
    EXPECT_TRUE(alive(r));
    EXPECT_EQ(endRun(r, SIGTERM), 2);
    const std::string log = readFile(file("trlog.txt"));
    EXPECT_EQ(log.find("ended the run"), std::string::npos) << log;
    EXPECT_TRUE(fs::is_symlink(file(c.name)));
    EXPECT_EQ(readFile(file(c.target)), target);
    EXPECT_FALSE(fs::exists(fs::symlink_status(file(std::string(c.name) + ".bak"))));
    std::string said = c.name;
    said.insert(said.begin(), '"');
    said += std::string("\" is a link to \"") + c.target + "\", a file the run reads: " + c.kept;
    const std::string err = readFile(file("run.err"));
    const size_t at = err.find(said);
    EXPECT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.find(said, at + 1), std::string::npos) << err;
    EXPECT_NE(err.find("Warning message from"), std::string::npos) << err;
    fs::remove(file(c.name));
    fs::remove(file("status"));
  }
}

// A run whose status names are links onto the files it reads (a symbolic link onto its
// input file, a second name of it) succeeds without writing through them: the input
// file keeps its bytes, and the refusals, which name the file as one the run reads, are
// said on standard error.
TEST_F(SupervisingProgram, StatusNamesThatAreLinksAreNotWrittenThrough) {
  setInputFileValues(file("trin.txt"), {{"StopTime", "0.01"}});
  const std::string input = readFile(file("trin.txt"));
  fs::create_symlink("trin.txt", file("success"));
  fs::create_hard_link(file("trin.txt"), file("status"));
  const ProgramResult r = runProgram(Oscillator, {"-s"}, dir_);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.err,
            "Error: status file \"success\" is a file the run reads: not written\n"
            "Error: status file \"status\" is a file the run reads: not written\n");
  EXPECT_EQ(readFile(file("trin.txt")), input);
  EXPECT_TRUE(fs::is_symlink(file("success")));
}

// A verdict file of an earlier run that this run cannot remove is left beside its own
// and contradicts it: that is said on the standard error, at the start (before the log
// is opened: a run killed on its way would never say it) and at the end. The run is the
// user nobody's in a sticky world-writable directory, the old verdict file another
// user's: the directory takes the run's files but refuses to remove that one. The run's
// own verdict is written and its exit code kept.
TEST_F(SupervisingProgram, AnEarlierVerdictThatCannotBeRemovedIsSaid) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  // setpriv drops every privilege with the change of user.
  const std::vector<std::string> asNobody = {"/usr/bin/setpriv", "--reuid=65534",
                                             "--regid=65534", "--clear-groups"};
  std::vector<std::string> probe = asNobody;
  probe.push_back("/bin/true");
  if (spawnProgram(probe[0], probe, dir_, true).exitCode != 0)
    GTEST_SKIP() << "cannot act as the user nobody";
  setInputFileValues(file("trin.txt"), {{"StopTime", "0.01"}});
  const std::string fast = readFile(file("trin.txt"));
  for (const auto& entry : fs::directory_iterator(dir_.path())) fs::remove_all(entry.path());
  ASSERT_EQ(chmod(dir_.path().c_str(), 01777), 0);
  auto left = [](const char* earlier, const char* verdict) {
    return "Error: status file \"" + std::string(earlier) +
           "\" from an earlier run cannot be removed (" + std::strerror(EPERM) +
           "): it contradicts this run's \"" + verdict + "\"\n";
  };
  struct Case {
    const char* options;
    int exitCode;
    const char* earlier;   // the old verdict, root's
    const char* verdict;   // this run's
  } cases[] = {
      {"-s", 0, "failure", "success"},
      {"-s absent.txt", 2, "success", "failure"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    writeFile(file("trin.txt"), fast);
    const std::string earlierText = c.exitCode == 0 ? "Failed\n\n" : "Finished\n\n";
    writeFile(file(c.earlier), earlierText);
    std::vector<std::string> words = asNobody;
    words.push_back(Oscillator);
    std::istringstream options(c.options);
    for (std::string w; options >> w;) words.push_back(w);
    const ProgramResult r = spawnProgram(words[0], words, dir_, false);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
    // The last words on the error stream (a failed run's error message comes before).
    const std::string said = left(c.earlier, c.verdict);
    EXPECT_TRUE(r.err.size() >= said.size() &&
                r.err.compare(r.err.size() - said.size(), said.size(), said) == 0)
        << r.err;
    const std::string atStart = "Error: status file \"" + std::string(c.earlier) +
                                "\" from an earlier run cannot be removed (" +
                                std::strerror(EPERM) + "): it is not this run's verdict\n";
    EXPECT_TRUE(startsWith(r.err, atStart)) << r.err;
    EXPECT_EQ(readFile(file(c.earlier)), earlierText);
    const char* text = c.exitCode == 0 ? "Finished\n\n" : "Failed\n\n";
    EXPECT_EQ(readFile(file(c.verdict)), text);
    EXPECT_EQ(readFile(file("status")), text);
    for (const auto& entry : fs::directory_iterator(dir_.path())) fs::remove_all(entry.path());
  }
}

// A second run in a directory another run uses stops at once with its message and
// removes and writes nothing there: neither the result of the first, nor its log, nor
// the status files. -h still lists the usage, on the console only. The lock goes with
// the first run, and before its -c command, which may start the next run there.
TEST_F(SupervisingProgram, ASecondRunInTheSameDirectoryStopsAtOnce) {
  BackgroundRun first = startRun(dir_, {"-s"});
  ASSERT_GT(first.pid, 0);
  if (!readUntil(first, "Integration started")) {
    endRun(first, SIGKILL);
    FAIL() << first.seen;
  }
  const std::string log = readFile(file("trlog.txt"));
  // How long a run with the options takes from its start to its end (*result).
  auto timedRun = [&](const std::string& options, ProgramResult* result) {
    const auto started = Clock::now();
    *result = run("timeout -k 1 " + std::to_string(hangLimit.count()) + " '" + Oscillator +
                  "' " + options);
    return Clock::now() - started;
  };
  for (const char* options : {"-s", "-m", "-t", "-l", "-i", "-s -w other.txt"}) {
    SCOPED_TRACE(options);
    // At once: within 5 s of a run that takes no lock (-h) just before it, as a loaded
    // machine can take seconds to start and end either.
    ProgramResult usage, second;
    const auto alone = timedRun("-h", &usage);
    EXPECT_LT(timedRun(options, &second), alone + std::chrono::seconds(5));
    EXPECT_EQ(second.exitCode, 2) << second.out;
    EXPECT_NE(second.out.find("Another run is using the working directory \"" +
                              dir_.path().string() +
                              "\":\nthis run is not started, and no file is written or "
                              "removed.\n"),
              std::string::npos)
        << second.out;
    EXPECT_TRUE(fs::exists(file("trres.mat")));
    EXPECT_TRUE(startsWith(readFile(file("trlog.txt")), log));
    EXPECT_FALSE(fs::exists(file("other.txt")));
    EXPECT_FALSE(fs::exists(file("failure")));
    EXPECT_FALSE(fs::exists(file("success")));
  }
  const ProgramResult usage = run("'" + Oscillator + "' -h");
  EXPECT_EQ(usage.exitCode, 0);
  EXPECT_NE(usage.out.find("  Usage: tarvrun-oscillator"), std::string::npos) << usage.out;
  EXPECT_TRUE(startsWith(readFile(file("trlog.txt")), log));
  EXPECT_FALSE(fs::exists(file("success")));
  EXPECT_TRUE(alive(first));
  EXPECT_EQ(endRun(first, SIGTERM), 2);

  // Free again; the command of -c runs the next simulation in the directory.
  setInputFileValues(file("trin.txt"), {{"StopTime", "0.01"}});
  const ProgramResult chained = run("'" + Oscillator + "' -s -c \"'" + Oscillator +
                                    "' -t -w nolog trin.txt next.txt; echo \\$? > chained\"");
  EXPECT_EQ(chained.exitCode, 0) << chained.out;
  EXPECT_EQ(readFile(file("chained")), "0\n");
  EXPECT_TRUE(fs::exists(file("next.txt")));
}

}  // namespace

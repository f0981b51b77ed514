// The status files while a run goes on after an earlier action in the same directory:
// the earlier "success" or "failure" is gone from the run's start, and "status" holds no
// earlier verdict, only the run's progress and, at its end, its own verdict.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/file_kinds.h"
#include "support/fuse_mount.h"
#include "support/pipe_ends.h"
#include "support/test_fixtures.h"
#include "support/traced_runs.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string Oscillator = programPath("tarvrun-oscillator");

// Starts the oscillator with args in dir, its standard output into "run.out" and its
// standard error into "run.err"; the process id, or -1.
pid_t startInBackground(const TemporaryDirectory& dir, const std::vector<std::string>& args) {
  std::vector<std::string> words = {Oscillator};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv = argvPointers(words);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "run.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "run.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  if (posix_spawn(&pid, Oscillator.c_str(), &actions, nullptr, argv.data(), environ) != 0)
    pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// True when the process has ended (it is reaped).
bool ended(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == pid;
}

}  // namespace

// After a success (-i) and after a failure (an input file that is missing), a long
// simulation is watched from the start of its integration until its first progress line
// in "status" and a little longer: no "success", no "failure", and no verdict in
// "status" the whole time. A termination then ends it with its own verdict.
TEST(EarlierStatusFiles, NoEarlierVerdictWhileTheNextRunGoes) {
  const struct {
    const char* earlier;            // the arguments of the earlier action
    const char* earlierVerdict;     // the file it leaves
  } cases[] = {
      {"-i", "success"},
      {"-s absent.txt", "failure"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.earlier);
    TemporaryDirectory dir;
    ASSERT_EQ(runProgram(Oscillator, {"-i"}, dir).exitCode, 0);
    runCommand("'" + Oscillator + "' " + c.earlier, dir);
    ASSERT_TRUE(dir.exists(c.earlierVerdict));
    ASSERT_TRUE(dir.exists("status"));
    // Some four hundred million steps of DEABM, a minute or more, in output intervals
    // of a millisecond or less: ended by the test after its first progress line.
    setInputFileValues(dir.path() / "trin.txt", {{"StopTime", "1e8"}, {"nInterval", "100000"}});

    const pid_t pid = startInBackground(dir, {"-s"});
    ASSERT_GT(pid, 0);
    bool started = false;    // "Integration started" was printed
    bool progress = false;   // "status" held the run's progress line
    bool gone = false;       // the run ended before the watch did
    const Clock::time_point begin = Clock::now();
    Clock::time_point progressSeen{};
    while (Clock::now() - begin < hangLimit) {
      if (ended(pid)) {
        gone = true;
        break;
      }
      if (!started) started = dir.read("run.out").find("Integration started") != std::string::npos;
      if (started) {
        EXPECT_FALSE(dir.exists("success"));
        EXPECT_FALSE(dir.exists("failure"));
        const std::string status = dir.exists("status") ? dir.read("status") : "";
        EXPECT_EQ(status.find("Finished"), std::string::npos) << status;
        EXPECT_EQ(status.find("Failed"), std::string::npos) << status;
        if (!progress && status.find("Simulating: Time=") != std::string::npos) {
          progress = true;
          progressSeen = Clock::now();
        }
        if (progress && Clock::now() - progressSeen > std::chrono::milliseconds(300)) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(started) << dir.read("run.out");
    EXPECT_TRUE(progress);
    EXPECT_FALSE(gone) << "the run ended before it was watched: make it longer";
    if (!gone) {
      kill(pid, SIGTERM);
      const Clock::time_point stopAt = Clock::now();
      while (!ended(pid)) {
        if (Clock::now() - stopAt > hangLimit) {
          kill(pid, SIGKILL);
          waitpid(pid, nullptr, 0);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    // The run's own verdict: stopped by the termination, it failed.
    EXPECT_EQ(dir.read("failure"), "Failed\n\n");
    EXPECT_FALSE(dir.exists("success"));
  }
}

// Files of a user's under the status names (a table file the model does not read in
// this action) outlive every action, those that never start the model above all: -i,
// -h, an option error, a misspelt input name and a run. Each keeps its bytes, and the
// end says each name it did not write or remove.
TEST(EarlierStatusFiles, FilesThatHoldNoStatusTextOutliveEveryAction) {
  TemporaryDirectory dir;
  ASSERT_EQ(runProgram(Oscillator, {"-i"}, dir).exitCode, 0);
  setInputFileValues(dir.path() / "trin.txt", {{"StopTime", "0.01"}});
  const char* names[] = {"success", "failure", "status"};
  const struct {
    std::vector<std::string> args;
    int exitCode;
    const char* verdict;   // the verdict the action would write
  } cases[] = {
      {{"-i"}, 0, "success"},
      {{"-h"}, 0, "success"},
      {{"-Q"}, 2, "failure"},
      {{"-s", "trni.txt"}, 2, "failure"},
      {{"-s"}, 0, "success"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    for (const char* name : names)
      dir.write(name, std::string("#1\ndouble ") + name + "(2,2)\n0 0\n1 1\n");
    const ProgramResult r = runProgram(Oscillator, c.args, dir);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    for (const char* name : names)
      EXPECT_EQ(dir.read(name), std::string("#1\ndouble ") + name + "(2,2)\n0 0\n1 1\n") << name;
    const std::string other = c.exitCode == 0 ? "failure" : "success";
    EXPECT_NE(r.err.find("Error: status file \"" + other +
                         "\" holds no status text: not removed; it contradicts this run's \"" +
                         c.verdict + "\"\n"),
              std::string::npos)
        << r.err;
    for (const char* name : {c.verdict, "status"})
      EXPECT_NE(r.err.find("Error: status file \"" + std::string(name) +
                           "\" holds no status text: not written\n"),
                std::string::npos)
          << r.err;
  }
}

// Files under the status names that the run (as the user nobody) cannot read: its own
// at mode 0200 or 0000, and another user's at mode 0600, in a directory where it may
// create and remove names. It cannot tell them from a user's files (a table at mode
// 0200), so each keeps its bytes, mode and owner, in a run that fails and in one that
// succeeds. The start says at once that each name could not be checked; the end says
// that the earlier verdict it left may contradict this run's, and, once each, that this
// run's verdict and "status" could not be written. The exit code is the run's own.
TEST(EarlierStatusFiles, FilesTheRunCannotReadAreLeftAndSaid) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const std::vector<std::string> asNobody = {"/usr/bin/setpriv", "--reuid=65534",
                                             "--regid=65534", "--clear-groups"};
  TemporaryDirectory dir;
  std::vector<std::string> probe = asNobody;
  probe.push_back("/bin/true");
  if (spawnProgram(probe[0], probe, dir, true).exitCode != 0)
    GTEST_SKIP() << "cannot act as the user nobody";
  ASSERT_EQ(runProgram(Oscillator, {"-i"}, dir).exitCode, 0);
  setInputFileValues(dir.path() / "trin.txt", {{"StopTime", "0.01"}});
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  const struct {
    const char* kind;
    uid_t owner;
    mode_t mode;
  } files[] = {
      {"nobody's at mode 0200", 65534, 0200},
      {"nobody's at mode 0000", 65534, 0000},
      {"another user's at mode 0600", 65533, 0600},
  };
  const struct {
    const char* option;
    int exitCode;
    const char* earlier;   // the verdict this run removes, where it can
    const char* verdict;   // the verdict this run writes, where it can
  } runs[] = {
      {"absent.txt", 2, "success", "failure"},
      {"trin.txt", 0, "failure", "success"},
  };
  const std::string denied = std::strerror(EACCES);
  auto head = [](const std::string& name) { return "Error: status file \"" + name + "\" "; };
  auto count = [](const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  };
  for (const auto& f : files) {
    for (const auto& c : runs) {
      SCOPED_TRACE(std::string(f.kind) + ", -s " + c.option);
      for (const char* name : {"success", "failure", "status"}) {
        fs::remove(dir.path() / name);
        dir.write(name, std::string("#1\ndouble ") + name + "(2,2)\n0 0\n1 1\n");
        const std::string path = dir.file(name);
        ASSERT_EQ(chown(path.c_str(), f.owner, f.owner), 0);
        ASSERT_EQ(chmod(path.c_str(), f.mode), 0);
      }
      for (const char* name : {"trin.txt", "trlog.txt", "trres.mat", "trfinal.txt"})
        if (dir.exists(name)) chmod(dir.file(name).c_str(), 0666);
      std::vector<std::string> words = asNobody;
      words.insert(words.end(), {Oscillator, "-s", c.option});
      const ProgramResult r = spawnProgram(words[0], words, dir, false);
      EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
      for (const char* name : {"success", "failure", "status"}) {
        SCOPED_TRACE(name);
        struct stat st;
        ASSERT_EQ(stat(dir.file(name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, f.mode);
        EXPECT_EQ(st.st_uid, f.owner);
        EXPECT_EQ(dir.read(name), std::string("#1\ndouble ") + name + "(2,2)\n0 0\n1 1\n");
      }
      // At the start, before anything else: each name, in the order the start looks.
      std::string atStart;
      for (const char* name : {"success", "failure", "status"})
        atStart += head(name) + "cannot be checked (" + denied +
                   "): an earlier run's verdict may be left there\n";
      EXPECT_TRUE(startsWith(r.err, atStart)) << r.err;
      EXPECT_EQ(count(r.err, head(c.earlier) + "cannot be checked (" + denied +
                                 "): an earlier run's verdict may be left there, contradicting "
                                 "this run's \"" + c.verdict + "\"\n"),
                1u)
          << r.err;
      for (const char* name : {c.verdict, "status"})
        EXPECT_EQ(count(r.err, head(name) + "could not be written: " + denied + "\n"), 1u)
            << r.err;
      EXPECT_EQ(count(r.err, "status file"), 6u) << r.err;
    }
  }
}

namespace {

// A user's table, moved under a status name while a run removes an earlier status file.
const std::string Table = "#1\ndouble tab(2,2)\n0 0\n1 1\n";

// The private name that a run gives a status name's file it moved aside (in a message).
const std::regex PrivateName(R"(\.(status|success|failure)\.[0-9]+\.[0-9A-Za-z]{6}\.old)");

// Runs whose calls on a status name stop the program (strace delivers SIGSTOP as the
// chosen call returns), so that the test can put files under the name between the run's
// look at an earlier status file and its removal, and let the run go on (SIGCONT). Every
// wait is for its event: the stop said in the trace, or the run's end; a limit that only
// a hang meets ends the run.
class StatusNameRaces : public TracedRuns {
 protected:
  void SetUp() override {
    TracedRuns::SetUp();
    if (IsSkipped()) return;
    ASSERT_EQ(run("'" + Oscillator + "' -i").exitCode, 0);
    setInputFileValues(file("trin.txt"), {{"StopTime", "0.01"}});
  }
  void TearDown() override {
    if (tracer_ > 0) end(std::chrono::seconds(0));
  }

  // Starts the oscillator with args under strace with options (what it traces and where
  // it stops the program), standard error into "run.err".
  void start(const std::string& options, const std::string& args) {
    fs::remove(file("trace.log"));   // an earlier run's stops
    const std::string line =
        "exec " + traced(options, "tarvrun-oscillator", args) + " >run.out 2>run.err";
    std::vector<std::string> words = {"/bin/sh", "-c", line};
    std::vector<char*> argv = argvPointers(words);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir_.path().c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (posix_spawn(&tracer_, "/bin/sh", &actions, nullptr, argv.data(), environ) != 0)
      tracer_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    reaped_ = false;
    stops_ = 0;
  }

  // Waits until the program has stopped once more, at strace's next injection; the thread
  // that made the call (a SIGCONT to it continues the program), or -1 where the run ended
  // first (or met the limit of a hang).
  pid_t awaitStop() {
    const auto limit = Clock::now() + hangLimit;
    while (Clock::now() < limit && !ended()) {
      const pid_t stopped = injectedStop(readFile(file("trace.log")), stops_ + 1);
      if (stopped > 0) {
        ++stops_;
        return stopped;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

  // Waits for the end of the run (ending it, stopped or not, after limit); its exit code,
  // -1 where it was ended.
  int end(std::chrono::seconds limit = hangLimit) {
    const auto until = Clock::now() + limit;
    while (!ended() && Clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool done = ended();
    if (!done) {
      // The program (the process of the trace's first line) and its tracer.
      const pid_t program = static_cast<pid_t>(std::atol(readFile(file("trace.log")).c_str()));
      if (program > 0) kill(program, SIGKILL);
      kill(tracer_, SIGKILL);
      waitpid(tracer_, &status_, 0);
    }
    tracer_ = -1;
    return done && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

  // The program's own lines in its standard error, the file errors (strace says there
  // where it found a path).
  static std::string programErrors(const fs::path& errors) {
    std::string err;
    std::istringstream lines(readFile(errors));
    for (std::string line; std::getline(lines, line);)
      if (!startsWith(line, "strace: ")) err += line + "\n";
    return err;
  }

  // The names in the directory that match the private names of moved status files.
  std::vector<std::string> privateFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      if (std::regex_match(name, PrivateName)) names.push_back(name);
    }
    return names;
  }

 private:
  // True when strace (and with it the program) has ended; it is reaped then.
  bool ended() {
    if (tracer_ <= 0 || reaped_) return true;
    reaped_ = waitpid(tracer_, &status_, WNOHANG) == tracer_;
    return reaped_;
  }
  pid_t tracer_ = -1;   // strace, the shell that started it having become it
  bool reaped_ = false;
  int status_ = 0;      // its wait status, once reaped
  int stops_ = 0;       // the program's stops seen
};

}  // namespace

// A user's table moved under "status" or "success" while a run looks at the earlier
// status file there (its look has opened the earlier file and read "Finished" from it)
// keeps its bytes: the run takes only the file it looked at. So at the start of the run
// (the earlier "status", "success") and at its end (an earlier "success" that came
// after the start, under the failed run's "failure"). Where a file of its own took the
// name again between the run's move aside and its removal, the table is kept under the
// private name, which the run says at once, and the new file stays under the name. No
// other private file is left.
TEST_F(StatusNameRaces, AFileMovedUnderAStatusNameAfterTheLookIsKept) {
  const std::string stopAtLook = "-e inject=openat:signal=SIGSTOP:when=1";
  auto moveTable = [this](const std::string& name) {
    writeFile(file("table.txt"), Table);
    fs::rename(file("table.txt"), file(name));
  };
  auto writeEarlierVerdict = [this](const std::string& name) {
    writeFile(file(name), "Finished\n\n");
  };
  auto takeName = [this](const std::string& name) { writeFile(file(name), "taken again\n"); };
  using Step = std::function<void(const std::string& name)>;
  const struct {
    const char* what;
    const char* name;
    const char* args;
    bool earlier;               // "Finished" under the name at the start
    std::string stops;          // strace's injections that stop the run
    std::vector<Step> steps;    // what the test does at each stop
    int exitCode;
    bool takenAgain;            // the table is kept under a private name
    std::string said;           // a line the run says
  } cases[] = {
      {"the start's look at \"status\"", "status", "-s", true, stopAtLook, {moveTable}, 0,
       false, "Error: status file \"status\" holds no status text: not written\n"},
      {"the start's look at \"success\"", "success", "-s", true, stopAtLook, {moveTable}, 0,
       false, "Error: status file \"success\" holds no status text: not written\n"},
      // The start's look finds nothing under "success" (the second stat of the name); an
      // earlier verdict is there by the end.
      {"the failed run's end, at \"success\"", "success", "-s absent.txt", false,
       "-e inject=newfstatat:signal=SIGSTOP:when=2 " + stopAtLook,
       {writeEarlierVerdict, moveTable}, 2, false,
       "Error: status file \"success\" holds no status text: not removed; it contradicts this "
       "run's \"failure\"\n"},
      {"the start's look at \"status\", the name taken again", "status", "-s", true,
       stopAtLook + " -e inject=renameat2:signal=SIGSTOP:when=1", {moveTable, takeName}, 0,
       true, "Error: status file \"status\" holds no status text: not written\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"success", "failure", "status"}) fs::remove(file(name));
    if (c.earlier) writeEarlierVerdict(c.name);
    start("-P '" + std::string(c.name) + "' -P '" + file(c.name).string() +
              "' -e trace=openat,newfstatat,renameat2,unlink " + c.stops,
          c.args);
    bool stopped = true;
    for (const Step& step : c.steps) {
      const pid_t program = awaitStop();
      stopped = program > 0;
      if (!stopped) break;
      step(c.name);
      kill(program, SIGCONT);
    }
    EXPECT_TRUE(stopped) << "the run ended before it made the call it was to stop at";
    const int exitCode = end();
    const std::string err = programErrors(file("run.err"));
    EXPECT_EQ(exitCode, c.exitCode) << err;
    EXPECT_NE(err.find(c.said), std::string::npos) << err;
    const std::vector<std::string> kept = privateFiles();
    if (c.takenAgain) {
      EXPECT_EQ(readFile(file(c.name)), "taken again\n");
      ASSERT_EQ(kept.size(), 1u) << err;
      EXPECT_EQ(readFile(file(kept[0])), Table);
      EXPECT_NE(err.find("Error: status file \"" + std::string(c.name) +
                         "\" was moved aside to \"" + kept[0] + "\" and cannot be put back (" +
                         std::strerror(EEXIST) + "): what was under the name is kept there\n"),
                std::string::npos)
          << err;
    } else {
      EXPECT_EQ(readFile(file(c.name)), Table) << err;
      EXPECT_TRUE(kept.empty()) << kept[0];
    }
  }
}

// A FIFO whose writer waits for a reader (as `seq 1000 > fifo` does), moved under
// "status" or "success" right after the start's look found the earlier verdict there (as
// its stat of the name returns, before any open of it):
// the run never opens it, neither to read it nor to write it, so its writer still waits
// once the run has ended and its reader then gets every line.
TEST_F(StatusNameRaces, AFifoMovedUnderAStatusNameAfterTheLookIsNeverOpened) {
  for (const char* name : {"status", "success"}) {
    SCOPED_TRACE(name);
    for (const char* other : {"success", "failure", "status"}) fs::remove(file(other));
    writeFile(file(name), "Finished\n\n");
    const std::string made = file("pipe.made").string();
    fs::remove(made);
    ASSERT_EQ(mkfifo(made.c_str(), 0600), 0);
    PipeWriter writer(made);
    ASSERT_TRUE(writer.awaitWaitingInOpen());
    start("-P '" + std::string(name) + "' -P '" + file(name).string() +
              "' -e trace=openat,newfstatat -e inject=newfstatat:signal=SIGSTOP:when=2",
          "-s");
    const pid_t program = awaitStop();
    ASSERT_GT(program, 0) << "the run ended before it looked at the name";
    fs::rename(made, file(name));
    kill(program, SIGCONT);
    const int exitCode = end();
    const std::string err = programErrors(file("run.err"));
    EXPECT_EQ(exitCode, 0) << err;
    EXPECT_FALSE(writer.ended()) << "the writer's open found a reader: " << writer.written();
    EXPECT_EQ(fileKind(file(name)), "FIFO");
    const int reader = open(file(name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const std::string lines = readToEndOfStream(reader);
    EXPECT_TRUE(lines == pipeLines()) << "the reader got " << lines.size() << " of "
                                      << pipeLines().size() << " bytes";
    close(reader);
  }
}

// The same on an object-store mount (rclone, without a write cache and with one), where
// a file renamed gets another inode number and the mount renames nothing without
// replacing and makes no second names: a table moved under "status" or "success" once
// the start's look has read the earlier verdict there (at the close of the look's reader,
// the second close on the name after that of the descriptor that only reached it: the
// mount answers a read of a file replaced meanwhile with an error) keeps its bytes, under
// the name or under the private name the run says. Nothing else is said about the name
// at the start, and the run ends as it would (its result outside the mount).
TEST_F(StatusNameRaces, AFileMovedUnderAStatusNameOnAnObjectStoreMountIsKept) {
  const std::string refusal = rcloneMountRefusal();
  if (!refusal.empty()) GTEST_SKIP() << refusal;
  const std::string input = readFile(file("trin.txt"));
  for (const char* mode : {"off", "writes"}) {
    for (const char* name : {"status", "success"}) {
      SCOPED_TRACE(std::string(name) + ", cache mode " + mode);
      TemporaryDirectory mount;
      fs::create_directories(mount / "store/day");
      writeFile(mount / "store/day/trin.txt", input);
      writeFile(mount / "store/day/table.txt", Table);
      writeFile(mount / ("store/day/" + std::string(name)), "Finished\n\n");
      const std::string trace = (mount / "trace.log").string();
      const ProgramResult r = runOnRcloneMount(
          mount, mode,
          "cd mnt/day || exit 1\n"
          // The leak check of a sanitized build cannot work under the trace.
          "strace -f -E ASAN_OPTIONS=detect_leaks=0 -o " + trace + " -P " + name +
              " -P \"$PWD/" + name +
              "\" -e trace=openat,read,close -e inject=close:signal=SIGSTOP:when=2 " +
              programPath("tarvrun-oscillator") +
              " -s trin.txt $top/result.mat >$top/run.out 2>$top/run.err &\n"
              "tracer=$!\n"
              "stopped() { thread=$(" + injectedStopCommand + " " + trace +
              " 2>/dev/null); [ -n \"$thread\" ] || ! kill -0 $tracer 2>/dev/null; }\n"
              "await 'the run to stop at its look' stopped\n"
              "mv table.txt " + name + "\n"
              "kill -CONT $thread\n"
              "wait $tracer; echo $? > $top/run.code\n");
      if (r.exitCode == fuseMountNotMade) GTEST_SKIP() << r.out;
      ASSERT_EQ(r.exitCode, 0) << r.out;
      const std::string err = programErrors(mount / "run.err");
      EXPECT_EQ(readFile(mount / "run.code"), "0\n") << err;
      EXPECT_NE(readFile(mount / "trace.log").find("stopped by SIGSTOP"), std::string::npos);
      // Where the table is now: under the name, or under the private name said.
      std::smatch said;
      const std::string head =
          "Error: status file \"" + std::string(name) + "\" was moved aside to \"";
      const size_t at = err.find(head);
      if (at == std::string::npos) {
        EXPECT_EQ(readFile(mount / ("store/day/" + std::string(name))), Table) << err;
      } else {
        const std::string rest = err.substr(at + head.size());
        ASSERT_TRUE(std::regex_search(rest, said, PrivateName)) << err;
        EXPECT_EQ(said.position(0), 0) << err;
        EXPECT_EQ(readFile(mount / ("store/day/" + said.str(0))), Table) << err;
      }
      EXPECT_EQ(err.find("status file \"" + std::string(name) + "\" cannot"), std::string::npos)
          << err;
    }
  }
}

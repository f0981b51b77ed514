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
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "support/test_fixtures.h"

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
    while (Clock::now() - begin < std::chrono::seconds(20)) {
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
        if (Clock::now() - stopAt > std::chrono::seconds(20)) {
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

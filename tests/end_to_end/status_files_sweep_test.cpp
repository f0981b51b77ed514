// The error sweep of the files a run writes beside its results, through the real
// program under strace: the status files ("success", "failure", "status": the removal
// of an earlier action's at the start, the writes at the end), the log and the study
// output. A clean traced run counts the calls on the file (open, openat, write, close,
// unlink, fstat, newfstatat, the look's read, the move aside of an earlier status file
// before its removal (renameat2) and the status write's ftruncate, fstatfs and statfs,
// as they come); then every call fails in turn with each error a failing device or a
// lost server gives, alone and with every later call on the file, and pairs of calls
// fail together. After every run: no crash and no hang; the exit code and the verdict
// files are true (no "success" after a failed write or close of a file the run needs, a
// status file that could not be written said on the error stream, no earlier verdict
// left unsaid); every message names the injected reason. Skipped where strace is
// missing or may not trace.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_fixtures.h"
#include "support/traced_runs.h"

namespace {

// The errors of a failing device, a full disk, a lost server and a file system turned
// read-only.
const int SweepErrors[] = {EIO, ENOSPC, ENOTCONN, EROFS};

const char* errorName(int error) {
  switch (error) {
    case EIO: return "EIO";
    case ENOSPC: return "ENOSPC";
    case ENOTCONN: return "ENOTCONN";
    default: return "EROFS";
  }
}

const char* const TracedCalls =
    "open,openat,write,close,unlink,fstat,newfstatat,read,renameat2,ftruncate,fstatfs,statfs";

// One call on the file: its system call and its number among the calls of that system
// call on the file (from 1), as strace counts them for an injection.
struct Call {
  std::string name;
  int ordinal;
  bool stores = false;   // a write, or the close of a descriptor written to: a failure
                         // loses what was written
};

// A call of the sweep answered with an error; onward: every later call of its system
// call on the file too.
struct Failure {
  Call call;
  int error;
  bool onward;
};

// The traced calls in a trace, in order; injected: only those strace answered with an
// error of its own.
std::vector<Call> tracedCalls(const std::string& trace, bool injected) {
  std::vector<Call> calls;
  std::map<std::string, int> counts;
  std::map<int, bool> written;   // by descriptor: written to since its open
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    // "<pid> <name>(<arguments>) = <result>", the process id padded with blanks.
    const size_t begin = line.find_first_not_of(' ', line.find_first_not_of("0123456789"));
    const size_t open = line.find('(');
    if (begin == std::string::npos || open == std::string::npos || open < begin) continue;
    const std::string name = line.substr(begin, open - begin);
    if (name.empty() || name.find_first_of(" +-") != std::string::npos) continue;
    const int ordinal = ++counts[name];
    const int descriptor = std::atoi(line.c_str() + open + 1);
    bool stores = false;
    if (name == "write") stores = written[descriptor] = true;
    if (name == "close") stores = written[descriptor];
    if ((name == "open" || name == "openat") && line.rfind(") = ") != std::string::npos)
      written[std::atoi(line.c_str() + line.rfind(") = ") + 4)] = false;
    if (!injected || line.find("(INJECTED)") != std::string::npos)
      calls.push_back({name, ordinal, stores});
  }
  return calls;
}

// The calls a sweep fails: a long row of one system call (the writes of the log) by its
// first two and last two.
std::vector<Call> boundedCalls(const std::vector<Call>& calls) {
  std::vector<Call> kept;
  for (size_t k = 0; k < calls.size(); ++k) {
    size_t first = k, last = k;
    while (first > 0 && calls[first - 1].name == calls[k].name) --first;
    while (last + 1 < calls.size() && calls[last + 1].name == calls[k].name) ++last;
    if (k < first + 2 || k + 2 > last) kept.push_back(calls[k]);
  }
  return kept;
}

// The error strace injected into a traced line ("= -1 EIO (...) (INJECTED)"), by the
// calls' order: the errors of the injected calls in a trace.
std::vector<int> injectedErrors(const std::string& trace) {
  std::vector<int> errors;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("(INJECTED)") == std::string::npos) continue;
    for (int error : SweepErrors)
      if (line.find(std::string("= -1 ") + errorName(error) + " ") != std::string::npos)
        errors.push_back(error);
  }
  return errors;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// What a target's runs are: the file swept, the arguments, the exit code of its clean
// run, and what kind of file it is.
enum FileKind { statusFile, logFile, studyOutput };

struct Target {
  const char* file;
  const char* args;
  int cleanExitCode;
  FileKind kind;
};

// A target as the test's name shows it: the file and the program's arguments.
void PrintTo(const Target& t, std::ostream* out) { *out << t.file << " " << t.args; }

class StatusFilesSweep : public TracedRuns {
 protected:
  void SetUp() override {
    TracedRuns::SetUp();
    if (IsSkipped()) return;
    ASSERT_EQ(run(programPath("tarvrun-oscillator") + " -i").exitCode, 0);
    setInputFileValues(file("trin.txt"), {{"StopTime", "0.01"}});
    dir_.write("multIn.csv", "omega\n1\n2\n");
    dir_.write("multOutHeader.csv", "x\n");
  }

  // The earlier action's status files, both verdicts among them (a supervisor that
  // looks at which name exists must see neither as this run's).
  void earlierStatusFiles() const {
    dir_.write("success", "Finished\n\n");
    dir_.write("failure", "Failed\n\n");
    dir_.write("status", "Failed\n\n");
  }

  // Runs the target with the failures injected; standard error in err, the trace in
  // trace.
  ProgramResult runWith(const Target& t, const std::vector<Failure>& failures, std::string* err,
                        std::string* trace) const {
    earlierStatusFiles();
    std::string options = "-P '" + std::string(t.file) + "' -P '" + file(t.file).string() +
                          "' -e trace=" + TracedCalls;
    // Two failures of one system call are one injection (first..last+step).
    std::map<std::string, std::vector<const Failure*>> bySyscall;
    for (const Failure& f : failures) bySyscall[f.call.name].push_back(&f);
    for (const auto& [name, list] : bySyscall) {
      std::string when = std::to_string(list[0]->call.ordinal);
      if (list.size() == 2) {
        const int step = list[1]->call.ordinal - list[0]->call.ordinal;
        when += ".." + std::to_string(list[1]->call.ordinal) + "+" + std::to_string(step);
      } else if (list[0]->onward) {
        when += "+";
      }
      options += " -e inject=" + name + ":error=" + errorName(list[0]->error) + ":when=" + when;
    }
    const ProgramResult r =
        run(hangTimeout("-s KILL ") + traced(options, "tarvrun-oscillator", t.args) + " 2>run.err");
    // The program's own lines (strace says where it found a path).
    err->clear();
    std::istringstream lines(readFile(file("run.err")));
    for (std::string line; std::getline(lines, line);)
      if (!startsWith(line, "strace: ")) *err += line + "\n";
    *trace = readFile(file("trace.log"));
    return r;
  }

  // The checks of one run (see the head of the file); what it failed is in the trace.
  void check(const Target& t, const ProgramResult& r, const std::string& err,
             const std::string& trace) const {
    EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 2) << "crashed or hung: " << r.exitCode;
    const std::vector<Call> injected = tracedCalls(trace, true);
    const std::vector<int> errors = injectedErrors(trace);
    // Every message of these files names an injected reason.
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
      if (!contains(line, "could not be written") && !contains(line, "cannot be checked") &&
          !contains(line, "cannot be removed") && !contains(line, "cannot be opened"))
        continue;
      bool named = false;
      for (int error : errors) named = named || contains(line, std::strerror(error));
      EXPECT_TRUE(named) << "a message without the injected reason: " << line;
    }
    EXPECT_FALSE(contains(err, "holds no status text")) << err;
    auto said = [&](const char* name) {
      return contains(err, "status file \"" + std::string(name) + "\"");
    };
    // The verdict: this run's where it could be written, or said; the other absent, or said.
    const bool succeeded = r.exitCode == 0;
    const char* verdict = succeeded ? "success" : "failure";
    const char* other = succeeded ? "failure" : "success";
    const std::string text = succeeded ? "Finished\n\n" : "Failed\n\n";
    if (!said(verdict)) {
      EXPECT_EQ(dir_.read(verdict), text) << err;
    }
    if (!said("status")) {
      EXPECT_EQ(dir_.read("status"), text) << err;
    }
    if (!said(other)) {
      EXPECT_FALSE(dir_.exists(other)) << err;
    }
    bool written = false;   // a write or close of the file failed
    bool opened = false;    // its open failed
    for (const Call& c : injected) {
      written = written || c.stores;
      opened = opened || c.name == "openat" || c.name == "open";
    }
    switch (t.kind) {
      case statusFile:
        // The run's own outcome stays; a status file it could not write is said.
        if (written) {
          EXPECT_TRUE(said(t.file)) << err;
        }
        EXPECT_EQ(r.exitCode, t.cleanExitCode) << err;
        break;
      case logFile:
        // A record of the run, not one of its results: the verdict stays the run's.
        EXPECT_EQ(r.exitCode, t.cleanExitCode) << err;
        if (written) {
          const std::string line = "Error: log file \"trlog.txt\" could not be written: ";
          const size_t at = err.find(line);
          EXPECT_NE(at, std::string::npos) << err;
          if (at != std::string::npos) {
            EXPECT_EQ(err.find(line, at + 1), std::string::npos) << err;
          }
        }
        if (opened) {
          EXPECT_TRUE(contains(err, "Log file \"trlog.txt\" cannot be opened: ")) << err;
        }
        break;
      case studyOutput:
        if (written || opened) {
          EXPECT_EQ(r.exitCode, 2) << err;
          EXPECT_TRUE(contains(err, "\"multOut.csv\"")) << err;
        }
        break;
    }
  }

  // The sweep of one target; the number of runs.
  int sweep(const Target& t) {
    std::string err, trace;
    const ProgramResult clean = runWith(t, {}, &err, &trace);
    EXPECT_EQ(clean.exitCode, t.cleanExitCode) << err;
    const std::vector<Call> calls = boundedCalls(tracedCalls(trace, false));
    EXPECT_FALSE(calls.empty()) << trace;
    int runs = 1;
    auto one = [&](const std::vector<Failure>& failures) {
      std::string label;
      for (const Failure& f : failures)
        label += f.call.name + "#" + std::to_string(f.call.ordinal) + ":" + errorName(f.error) +
                 (f.onward ? "+ " : " ");
      SCOPED_TRACE(std::string(t.file) + " " + t.args + ": " + label);
      const ProgramResult r = runWith(t, failures, &err, &trace);
      check(t, r, err, trace);
      ++runs;
    };
    for (size_t n = 0; n < calls.size(); ++n) {
      for (int error : SweepErrors) {
        one({{calls[n], error, false}});
        one({{calls[n], error, true}});
      }
      // Pairs: call n with EIO and a later call with EIO or ENOSPC (the next two: the
      // calls of one open, write and close meet there).
      for (size_t m = n + 1; m < calls.size() && m <= n + 2; ++m)
        for (int error : {EIO, ENOSPC}) {
          if (calls[m].name == calls[n].name && error != EIO) continue;   // one injection
          one({{calls[n], EIO, false}, {calls[m], error, false}});
        }
    }
    return runs;
  }
};

// The lost server: the look at "success" fails from the run's end on, after the start
// has removed the earlier verdict. The end says it could not check the name, not that an
// earlier verdict is there; and a name that cannot be looked at from the start on is
// said at once, before the run's first message, and again at the end.
TEST_F(StatusFilesSweep, ANameThatCannotBeLookedAtIsSaidAsUnchecked) {
  const Target failing = {"success", "-s absent.txt", 2, statusFile};
  std::string err, trace;
  runWith(failing, {}, &err, &trace);
  const std::vector<Call> calls = tracedCalls(trace, false);
  // The start's removal moves the earlier verdict aside; the next call is the end's look.
  size_t moved = 0;
  while (moved < calls.size() && calls[moved].name != "renameat2") ++moved;
  ASSERT_LT(moved + 1, calls.size()) << trace;
  const Call endLook = calls[moved + 1];
  const std::string lost = std::strerror(ENOTCONN);
  const std::string atEnd = "Error: status file \"success\" cannot be checked (" + lost +
                            "): an earlier run's verdict may be left there, contradicting "
                            "this run's \"failure\"\n";
  ProgramResult r = runWith(failing, {{endLook, ENOTCONN, true}}, &err, &trace);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_FALSE(contains(err, "from an earlier run cannot be removed")) << err;
  EXPECT_TRUE(contains(err, atEnd)) << err;
  EXPECT_EQ(dir_.read("failure"), "Failed\n\n");

  r = runWith(failing, {{{"newfstatat", 1}, ENOTCONN, true}, {{"openat", 1}, ENOTCONN, true}},
              &err, &trace);
  EXPECT_EQ(r.exitCode, 2);
  const std::string atStart = "Error: status file \"success\" cannot be checked (" + lost +
                              "): an earlier run's verdict may be left there\n";
  EXPECT_TRUE(startsWith(err, atStart)) << err;
  EXPECT_TRUE(contains(err, atEnd)) << err;
  EXPECT_EQ(dir_.read("success"), "Finished\n\n");
}

// A run of some seconds whose "status" gets a progress line about every second; the
// calls on "status" are traced, and options (strace's) inject failures.
class StatusWrites : public StatusFilesSweep {
 protected:
  void SetUp() override {
    StatusFilesSweep::SetUp();
    if (IsSkipped()) return;
    setInputFileValues(file("trin.txt"), {{"StopTime", "3e5"}, {"nInterval", "100000"}});
  }
  // Runs -s with the injections; standard error in err; the calls on the names (every
  // call traced on them: strace follows their descriptors too) in calls.
  ProgramResult runInjected(const std::vector<std::string>& names, const std::string& injections,
                            std::string* err, std::vector<std::string>* calls) const {
    earlierStatusFiles();
    std::string options =
        "-e trace=" + std::string(TracedCalls) + ",lseek,pwrite64,fsync " + injections;
    for (const std::string& name : names) options += " -P '" + name + "' -P '" + file(name).string() + "'";
    const ProgramResult r =
        run(hangTimeout("-s KILL ") + traced(options, "tarvrun-oscillator", "-s") + " 2>run.err");
    err->clear();
    std::istringstream lines(readFile(file("run.err")));
    for (std::string line; std::getline(lines, line);)
      if (!startsWith(line, "strace: ")) *err += line + "\n";
    calls->clear();
    std::istringstream traceLines(readFile(file("trace.log")));
    for (std::string line; std::getline(traceLines, line);)
      if (line.find('(') != std::string::npos && !contains(line, "+++") && !contains(line, "---"))
        calls->push_back(line);
    return r;
  }
};

// The number of times part is in text.
size_t countOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The calls after the first one strace answered with an error of its own.
size_t callsAfterFirstInjected(const std::vector<std::string>& calls) {
  size_t k = 0;
  while (k < calls.size() && !contains(calls[k], "(INJECTED)")) ++k;
  return k < calls.size() ? calls.size() - k - 1 : 0;
}

// The open of the first progress line (the second open of "status": the first is the
// start's look at the earlier one) fails. Where something was put under the name since
// the look (EEXIST on the exclusive create), the write looks again and goes on: nothing
// is said, and "status" ends with the verdict. Any other error gives "status" up for the
// run: it is said once (the later progress lines and the verdict do not say it again),
// and no later call touches the name.
TEST_F(StatusWrites, OnlyTheRaceIsTriedAgainAndAFileGivenUpIsSaidOnce) {
  std::string err;
  std::vector<std::string> calls;
  ProgramResult r = runInjected({"status"}, "-e inject=openat:error=EEXIST:when=2", &err, &calls);
  EXPECT_EQ(r.exitCode, 0) << err;
  EXPECT_GT(callsAfterFirstInjected(calls), 0u);
  EXPECT_FALSE(contains(err, "status file")) << err;
  EXPECT_EQ(dir_.read("status"), "Finished\n\n");
  size_t progressLines = 0;
  for (const std::string& call : calls) progressLines += contains(call, "write(") && contains(call, "Simulating");
  EXPECT_GE(progressLines, 2u) << "too short a run: no progress line after the failed one";

  for (int error : {EACCES, ENOTCONN}) {
    const std::string name = error == EACCES ? "EACCES" : "ENOTCONN";
    SCOPED_TRACE(name);
    r = runInjected({"status"}, "-e inject=openat:error=" + name + ":when=2", &err, &calls);
    EXPECT_EQ(r.exitCode, 0) << err;
    EXPECT_EQ(countOf(err, "Error: status file \"status\" could not be written: " +
                               std::string(std::strerror(error)) + "\n"),
              1u)
        << err;
    EXPECT_EQ(countOf(err, "status file"), 1u) << err;
    EXPECT_EQ(callsAfterFirstInjected(calls), 0u) << calls.size() << " calls";
    EXPECT_FALSE(dir_.exists("status"));
  }
}

// The start's look into the earlier "status" finds it cannot read it (EACCES: a table of
// a user's at mode 0200 cannot be told from a status file). The start says so at once
// and leaves it; from then on no call touches the name, neither the progress lines nor
// the verdict, and its first write says once that it could not be written. The exit code
// is the run's own.
TEST_F(StatusWrites, AStatusFileTheRunCannotReadIsNeverTouched) {
  std::string err;
  std::vector<std::string> calls;
  const ProgramResult r =
      runInjected({"status"}, "-e inject=openat:error=EACCES:when=1", &err, &calls);
  EXPECT_EQ(r.exitCode, 0) << err;
  const std::string denied = std::strerror(EACCES);
  EXPECT_TRUE(startsWith(err, "Error: status file \"status\" cannot be checked (" + denied +
                                  "): an earlier run's verdict may be left there\n"))
      << err;
  EXPECT_EQ(countOf(err, "Error: status file \"status\" could not be written: " + denied + "\n"),
            1u)
      << err;
  EXPECT_EQ(countOf(err, "status file"), 2u) << err;
  EXPECT_EQ(callsAfterFirstInjected(calls), 0u) << calls.size() << " calls";
  EXPECT_EQ(dir_.read("status"), "Failed\n\n");
  EXPECT_EQ(dir_.read("success"), "Finished\n\n");
  EXPECT_FALSE(dir_.exists("failure"));
}

// "status" turns unreadable after the start (a user's chmod 0200 of a table put there):
// the read-only open that looks at it before a later progress line (the third open of
// the name: the start's look at the earlier one, the first line's exclusive create, then
// this one) answers EACCES. The run cannot tell it from a user's file, so the name is
// given up: said once, no later call touches it, and the file keeps the line written
// before, uncut. The exit code is the run's own.
TEST_F(StatusWrites, AStatusFileThatTurnsUnreadableIsNeitherCutNorWritten) {
  std::string err;
  std::vector<std::string> calls;
  const ProgramResult r =
      runInjected({"status"}, "-e inject=openat:error=EACCES:when=3", &err, &calls);
  EXPECT_EQ(r.exitCode, 0) << err;
  size_t injected = 0;
  while (injected < calls.size() && !contains(calls[injected], "(INJECTED)")) ++injected;
  ASSERT_LT(injected, calls.size());
  EXPECT_TRUE(contains(calls[injected], "O_RDONLY")) << calls[injected];
  const std::string denied = std::strerror(EACCES);
  EXPECT_EQ(countOf(err, "Error: status file \"status\" could not be written: " + denied + "\n"),
            1u)
      << err;
  EXPECT_EQ(countOf(err, "status file"), 1u) << err;
  EXPECT_EQ(callsAfterFirstInjected(calls), 0u) << calls.size() << " calls";
  // The progress line written before, as its write call gave it ("= <length>").
  std::string written;
  for (const std::string& call : calls)
    if (contains(call, "write(") && contains(call, "Simulating")) written = call;
  const std::string status = dir_.read("status");
  EXPECT_TRUE(startsWith(status, "Simulating: Time=")) << status;
  EXPECT_TRUE(contains(written, ") = " + std::to_string(status.size()))) << written;
}

// The mount of the status files, the log and the result is lost: from a call on, every
// call on them fails with ENOTCONN (from the first call of each kind, or from the fifth,
// or on the status files alone from the eighth: while the run goes on), or with
// ECONNABORTED from the fifth (a FUSE daemon that died in a call). The run ends,
// and after the first failed call it makes at most a few dozen more on them (the status
// writes, the looks at their names, the log's lines and the result's rows are not tried
// again and again).
TEST_F(StatusWrites, ARunOnALostMountEndsAfterAFewDozenCalls) {
  const std::vector<std::string> statusNames = {"status", "success", "failure"};
  std::vector<std::string> allNames = statusNames;
  allNames.insert(allNames.end(), {"trlog.txt", "trres.mat"});
  const struct {
    const std::vector<std::string>* names;
    const char* from;   // the first failing call of each kind
    const char* error;
  } cases[] = {{&allNames, "1+", "ENOTCONN"},
               {&allNames, "5+", "ENOTCONN"},
               {&statusNames, "8+", "ENOTCONN"},
               {&allNames, "5+", "ECONNABORTED"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.names->size()) + " files failing from call " + c.from +
                 " with " + c.error);
    std::string injections;
    for (const char* call : {"open", "openat", "write", "close", "unlink", "fstat", "newfstatat",
                             "read", "renameat2", "ftruncate", "fstatfs", "statfs", "lseek",
                             "pwrite64", "fsync"})
      injections += std::string(" -e inject=") + call + ":error=" + c.error + ":when=" + c.from;
    std::string err;
    std::vector<std::string> calls;
    const ProgramResult r = runInjected(*c.names, injections, &err, &calls);
    EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 2) << r.exitCode << err;
    EXPECT_LE(callsAfterFirstInjected(calls), 36u) << calls.size() << " calls\n" << err;
    std::printf("lost mount: %zu files failing from call %s with %s: %zu calls after the first\n",
                c.names->size(), c.from, c.error, callsAfterFirstInjected(calls));
  }
}

// The sweep of the status files, the log and the study output: one test a file, so that
// each runs on its own (the slowest takes minutes in the sanitized build).
class StatusFilesSweepOf : public StatusFilesSweep, public ::testing::WithParamInterface<Target> {};

TEST_P(StatusFilesSweepOf, EveryCallOfTheFileFails) {
  const Target& t = GetParam();
  std::printf("status sweep: %s %s: %d runs\n", t.file, t.args, sweep(t));
}

const Target SweptFiles[] = {
    {"success", "-s", 0, statusFile},
    {"failure", "-s", 0, statusFile},
    {"failure", "-s absent.txt", 2, statusFile},
    {"status", "-s", 0, statusFile},
    {"trlog.txt", "-s", 0, logFile},
    {"multOut.csv", "-m", 0, studyOutput},
};

// success, failure, failureOfAFailedRun, status, trlog_txt, multOut_csv.
std::string sweptFileName(const ::testing::TestParamInfo<Target>& info) {
  std::string name = info.param.file;
  for (char& c : name)
    if (c == '.') c = '_';
  return std::strcmp(info.param.args, "-s absent.txt") == 0 ? name + "OfAFailedRun" : name;
}

INSTANTIATE_TEST_SUITE_P(Files, StatusFilesSweepOf, ::testing::ValuesIn(SweptFiles),
                         sweptFileName);

}  // namespace

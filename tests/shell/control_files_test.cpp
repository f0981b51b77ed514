// test-model: oscillator
// The control-file protocol: request lines of a host, the consumption of a file through
// its backup, and a supervised run that a "stop" file or a "Stop" request ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/simulator_state.h"
#include "common/work_storage.h"
#include "model/model_interface.h"
#include "shell/control_files.h"
#include "shell/interrupts.h"
#include "shell/signal_table.h"
#include "shell/status_files.h"
#include "support/command_line_words.h"
#include "support/file_kinds.h"
#include "support/immediate_end.h"
#include "support/running_program.h"
#include "support/test_fixtures.h"
#include "shell/model_block_setup.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs a test in dir and goes back to the previous directory at its end.
class InDirectory {
 public:
  explicit InDirectory(const TemporaryDirectory& dir) : previous_(fs::current_path()) {
    fs::current_path(dir.path());
  }
  ~InDirectory() { fs::current_path(previous_); }

 private:
  fs::path previous_;
};

std::vector<std::string> Lines;
void keepLine(const char* line, int, double*, double*, double*) { Lines.push_back(line); }

}  // namespace

// "set" parts reach states and parameters (the sign of the name applied), raise the
// request number and count a parameter change; anything else in the line is ignored.
TEST(RequestLines, SetPartsChangeStatesAndParameters) {
  ASSERT_EQ(setUpModelBlock(captureMessage), 0);
  int omega = -1, x = -1, v = -1, category = -1, sign = 1;
  lookupSignalByName("omega", &category, &omega, &sign);
  ASSERT_EQ(category, categoryIndexParameter);
  lookupSignalByName("x", &category, &x, &sign);
  lookupSignalByName("v", &category, &v, &sign);
  ASSERT_EQ(category, categoryIndexX);
  struct Case {
    const char* line;
    double omega, x, v;        // the vectors after the line
    unsigned requestNumber;
    int pending;
    int changes;               // parameter changes counted so far
  };
  const Case cases[] = {
      {"set 3 omega 5", 5, 0, 0, 3, 1, 1},
      {"set 7l x -2.5;set 4 v 1e3", 5, -2.5, 1000, 7, 1, 2},
      {"tscale_=2;realtime_=1", 5, -2.5, 1000, 7, 1, 2},
      {"set 9 Time 4", 5, -2.5, 1000, 7, 1, 2},           // the time is no element
      {"set 9 y 4", 5, -2.5, 1000, 7, 1, 2},              // outputs are not set
      {"set 9 nosuchname 4", 5, -2.5, 1000, 7, 1, 2},
      {"set 9 x notanumber", 5, -2.5, 1000, 7, 1, 2},
      {"set x 4", 5, -2.5, 1000, 7, 1, 2},                // no request number
      {"set 2 omega", 5, -2.5, 1000, 7, 1, 2},            // no value
      {"Stop", 5, -2.5, 1000, 7, 1, 2},
  };
  double parameters[1] = {0}, states[2] = {0, 0}, auxiliaries[1] = {0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    handleRequestLine(c.line, 1, states, parameters, auxiliaries);
    EXPECT_EQ(parameters[omega], c.omega);
    EXPECT_EQ(states[x], c.x);
    EXPECT_EQ(states[v], c.v);
    EXPECT_EQ(currentState().supervision.lastRequestNumber, c.requestNumber);
    EXPECT_EQ(currentState().supervision.requestPending, c.pending);
    EXPECT_EQ(getModelControl()[controlParameterChanges], c.changes);
  }
  // A name longer than the field is refused, not cut to a name that exists.
  const std::string longName = "set 10 " + std::string(300, 'x') + " 1";
  handleRequestLine(longName.c_str(), 1, states, parameters, auxiliaries);
  EXPECT_EQ(states[x], -2.5);
  EXPECT_EQ(currentState().supervision.lastRequestNumber, 7u);

  // Without vectors the line is only reported.
  capturedMessages().clear();
  handleRequestLine("set 11 x 1", 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(capturedMessages(), "Ignoring message set 11 x 1 since no vectors\n");
  releaseTestModelBlock();
  resetSimulatorState();
}

TEST(RequestLines, OnlyStopAloneOnItsLineStops) {
  const std::pair<const char*, int> lines[] = {
      {"Stop", 1}, {"Stop\n", 1}, {"stop", 0}, {"Stop now", 0}, {" Stop", 0}, {"", 0}};
  for (const auto& [line, stops] : lines) {
    resetSimulatorState();
    checkStopLine(line);
    EXPECT_EQ(currentState().supervision.stopRequested, stops) << line;
  }
  resetSimulatorState();
}

// A file is moved to its backup (an old backup removed first), read there and removed;
// its lines reach both handlers, except a line longer than 2000 characters, which is
// said and handed to neither: cut, "set 1 x 75" could become "set 1 x 7".
TEST(RequestLines, ConsumingAFileGoesThroughItsBackup) {
  TemporaryDirectory dir;
  InDirectory in(dir);
  dir.write("request.bak", "left over\n");
  const std::string longLine = std::string(1991, ' ') + "set 1 x 75";
  dir.write("request", "first\n" + longLine + "\nlast without line end");
  Lines.clear();
  captureMessages();
  EXPECT_EQ(consumeFileLines("request", 0, nullptr, nullptr, nullptr, keepLine, keepLine), 1);
  currentState().host.messageCallback = nullptr;
  EXPECT_EQ(Lines, (std::vector<std::string>{"first", "first", "last without line end",
                                             "last without line end"}));
  EXPECT_NE(capturedMessages().find("Line 2 of \"request\" is cut (longer than 2000 "
                                    "characters, or past the first MiB of the file): it is "
                                    "not taken as a request.\n"),
            std::string::npos)
      << capturedMessages();
  EXPECT_FALSE(dir.exists("request"));
  EXPECT_FALSE(dir.exists("request.bak"));
  EXPECT_EQ(consumeFileLines("request", 0, nullptr, nullptr, nullptr, keepLine, nullptr), 0);

  dir.write("stop", "please stop now\nsecond line\n");
  char first[stopLineLength + 1];
  EXPECT_EQ(consumeFileFirstLine("stop", first), 1);
  EXPECT_STREQ(first, "please stop now");
  EXPECT_FALSE(dir.exists("stop"));
  EXPECT_FALSE(dir.exists("stop.bak"));
  EXPECT_EQ(consumeFileFirstLine("stop", first), 0);

  EXPECT_EQ(writeLineToFile("status", "Simulating: Time= 1         \n"), 1);
  EXPECT_EQ(dir.read("status"), "Simulating: Time= 1         \n\n");
  EXPECT_EQ(writeLineToFile("no/such/directory/status", "x"), 0);
}

// A long name goes through its whole backup name, and one whose backup name does not fit
// its field is consumed where it is: no file under a cut backup name (another file's
// name) is removed or written.
TEST(RequestLines, ALongNameIsNeverMovedToACutBackupName) {
  TemporaryDirectory dir;
  InDirectory in(dir);
  const std::string cutBackup = std::string(190, 'r') + ".bak";
  dir.write(cutBackup, "another file\n");
  for (size_t length : {208, 253}) {
    SCOPED_TRACE(length);
    const std::string name = std::string(length - 8, 'r') + "-control";
    dir.write(name, "Stop\n");
    Lines.clear();
    EXPECT_EQ(consumeFileLines(name.c_str(), 0, nullptr, nullptr, nullptr, keepLine, nullptr), 1);
    EXPECT_EQ(Lines, std::vector<std::string>{"Stop"});
    dir.write(name, "stop now\n");
    char first[stopLineLength + 1];
    EXPECT_EQ(consumeFileFirstLine(name.c_str(), first), 1);
    EXPECT_FALSE(dir.exists(name));
    if (length == 208) {
      EXPECT_FALSE(dir.exists(name + ".bak"));
    }
    EXPECT_EQ(dir.read(cutBackup), "another file\n");
  }
}

// A FIFO, a link to a device or a directory under the name of a file that is read for
// its lines or written is neither waited for nor moved; a regular file is read up to
// 1 MiB, however long it is.
TEST(RequestLines, OnlyRegularControlFilesAreActedOn) {
  TemporaryDirectory dir;
  InDirectory in(dir);
  for (const char* name : {"request", "status"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(mkfifo(name, 0600), 0);
    EXPECT_EQ(consumeFileLines(name, 0, nullptr, nullptr, nullptr, keepLine, nullptr), 0);
    EXPECT_EQ(writeLineToFile(name, "Simulating: Time= 1         \n"), 0);
    EXPECT_TRUE(fs::is_fifo(name));
    fs::remove(name);
    fs::create_symlink("/dev/zero", name);
    EXPECT_EQ(consumeFileLines(name, 0, nullptr, nullptr, nullptr, keepLine, nullptr), 0);
    EXPECT_EQ(writeLineToFile(name, "x"), 0);
    EXPECT_TRUE(fs::is_symlink(name));
    fs::remove(name);
    fs::create_directory(name);
    EXPECT_EQ(consumeFileLines(name, 0, nullptr, nullptr, nullptr, keepLine, nullptr), 0);
    EXPECT_EQ(writeLineToFile(name, "x"), 0);
    EXPECT_TRUE(fs::is_directory(name));
    fs::remove(name);
  }
  EXPECT_FALSE(dir.exists("request.bak"));

  // 3 MiB of lines "Stop": those of the first MiB are handed on, but not the line that
  // the MiB ends inside (its cut text "S").
  std::string lines;
  while (lines.size() < (3u << 20)) lines += "Stop\n";
  dir.write("request", lines);
  Lines.clear();
  captureMessages();
  EXPECT_EQ(consumeFileLines("request", 0, nullptr, nullptr, nullptr, keepLine, nullptr), 1);
  currentState().host.messageCallback = nullptr;
  EXPECT_EQ(Lines.size(), (1u << 20) / 5);
  EXPECT_NE(capturedMessages().find("Line 209716 of \"request\" is cut"),
            std::string::npos);
  EXPECT_FALSE(dir.exists("request"));
  EXPECT_FALSE(dir.exists("request.bak"));
  // A link to a regular file is read through the link, and the link is consumed.
  dir.write("target", "Stop\n");
  fs::create_symlink("target", "request");
  Lines.clear();
  EXPECT_EQ(consumeFileLines("request", 0, nullptr, nullptr, nullptr, keepLine, nullptr), 1);
  EXPECT_EQ(Lines, std::vector<std::string>{"Stop"});
  EXPECT_TRUE(dir.exists("target"));
  EXPECT_FALSE(fs::is_symlink("request"));
}

// "stop" is consumed whatever it is: a FIFO, a link to a device or to a file, a dangling
// link, an empty directory. It is moved aside and removed without being opened (a FIFO
// is not waited for, nothing behind a link is read or touched).
TEST(RequestLines, AStopOfAnyKindIsConsumed) {
  TemporaryDirectory dir;
  InDirectory in(dir);
  dir.write("target", "kept\n");
  struct Case {
    const char* kind;
    int (*make)(const char* name);
  };
  const Case cases[] = {
      {"FIFO", [](const char* name) { return mkfifo(name, 0600); }},
      {"link to /dev/null", [](const char* name) { return symlink("/dev/null", name); }},
      {"link to a FIFO", [](const char* name) { return symlink("fifo", name); }},
      {"link to a file", [](const char* name) { return symlink("target", name); }},
      {"dangling link", [](const char* name) { return symlink("absent", name); }},
      {"directory", [](const char* name) { return mkdir(name, 0700); }},
  };
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  char first[stopLineLength + 1];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    dir.write("stop.bak", "left over\n");
    ASSERT_EQ(c.make("stop"), 0);
    EXPECT_EQ(consumeFileFirstLine("stop", first), 1);
    EXPECT_FALSE(fs::exists(fs::symlink_status("stop")));
    EXPECT_FALSE(fs::exists(fs::symlink_status("stop.bak")));
    EXPECT_EQ(consumeFileFirstLine("stop", first), 0);
  }
  EXPECT_EQ(dir.read("target"), "kept\n");
  EXPECT_TRUE(fs::is_fifo("fifo"));
  EXPECT_FALSE(dir.exists("absent"));
}

namespace {

// What is under a name: "absent", "directory of N", or the bytes of a file.
std::string contentOf(const char* name) {
  const fs::file_status status = fs::symlink_status(name);
  if (!fs::exists(status)) return "absent";
  if (fs::is_directory(status)) {
    const auto entries = fs::directory_iterator(name);
    return "directory of " + std::to_string(std::distance(entries, fs::directory_iterator()));
  }
  return readFile(name);
}

// A directory that holds one file.
int makeFullDirectory(const char* name) {
  if (mkdir(name, 0700) != 0) return -1;
  writeFile(fs::path(name) / "kept", "kept\n");
  return 0;
}

}  // namespace

// "stop" stops the run whatever its backup name holds: what cannot be moved aside is
// removed where it is, and what can be neither is left and named. A file the run reads
// is never a control file: under "stop" or "request" (also as a link to it) it is
// neither acted on nor removed, which is said, and under a backup name it is never
// replaced.
TEST(RequestLines, AStopIsNeitherLostNorLeftBehind) {
  TemporaryDirectory dir;
  InDirectory in(dir);
  struct Case {
    const char* what;
    std::vector<std::string> words;   // the command line (the files the run reads)
    std::vector<std::pair<const char*, int (*)(const char*)>> made;
    const char* consumed;             // "stop" or "request"
    int result;                       // of the consumption
    std::vector<std::string> lines;   // request lines handed on
    std::vector<std::pair<const char*, std::string>> after;   // what is under each name
    std::string warning;              // said about what is left (empty: nothing)
  };
  const auto file = [](const char* name) { return writeFile(name, "Stop\n"), 0; };
  const auto full = makeFullDirectory;
  const auto toInput = [](const char* name) { return symlink("trin.txt", name); };
  const std::string keptStop =
      "\"stop\" is a file the run reads: it does not stop the run and is left in place.\n";
  const Case cases[] = {
      {"a stop file, its backup name a non-empty directory", {"-s"},
       {{"stop.bak", full}, {"stop", file}}, "stop", 1, {},
       {{"stop", "absent"}, {"stop.bak", "directory of 1"}}, ""},
      {"a non-empty stop directory", {"-s"}, {{"stop", full}}, "stop", 1, {},
       {{"stop", "absent"}, {"stop.bak", "directory of 1"}},
       "\"stop\" stops the run; moved aside to \"stop.bak\", it cannot be removed (Directory "
       "not empty) and is left there.\n"},
      {"a non-empty stop directory, its backup name one too", {"-s"},
       {{"stop.bak", full}, {"stop", full}}, "stop", 1, {},
       {{"stop", "directory of 1"}, {"stop.bak", "directory of 1"}},
       "\"stop\" stops the run; it cannot be moved aside or removed (Directory not empty) and "
       "stops the next run in this directory as well.\n"},
      {"the input file named stop", {"-s", "stop"}, {{"stop", file}}, "stop", 0, {},
       {{"stop", "Stop\n"}}, keptStop},
      {"the defaults file named stop", {"-d", "stop", "-s"}, {{"stop", file}}, "stop", 0, {},
       {{"stop", "Stop\n"}}, keptStop},
      {"a link to the input file named stop", {"-s"}, {{"trin.txt", file}, {"stop", toInput}},
       "stop", 0, {}, {{"stop", "Stop\n"}, {"stop.bak", "absent"}},
       "\"stop\" is a link to \"trin.txt\", a file the run reads: it does not stop the run "
       "and is left in place.\n"},
      {"a stop file, the input file its backup name", {"-s", "stop.bak"},
       {{"stop.bak", file}, {"stop", [](const char* name) { return writeFile(name, ""), 0; }}},
       "stop", 1, {}, {{"stop", "absent"}, {"stop.bak", "Stop\n"}}, ""},
      {"the input file named request", {"-s", "request"}, {{"request", file}}, "request", 0,
       {}, {{"request", "Stop\n"}},
       "\"request\" is a file the run reads: its lines are not taken as requests, and it is "
       "left in place.\n"},
      {"a link to the input file named request", {"-s"},
       {{"trin.txt", file}, {"request", toInput}}, "request", 0, {},
       {{"request", "Stop\n"}, {"request.bak", "absent"}},
       "\"request\" is a link to \"trin.txt\", a file the run reads: its lines are not taken "
       "as requests, and it is left in place.\n"},
      {"a request, its backup name a non-empty directory", {"-s"},
       {{"request.bak", full}, {"request", file}}, "request", 1, {"Stop"},
       {{"request", "absent"}, {"request.bak", "directory of 1"}}, ""},
      {"a request, the input file its backup name", {"-s", "request.bak"},
       {{"request.bak", [](const char* name) { return writeFile(name, "input\n"), 0; }},
        {"request", file}},
       "request", 1, {"Stop"}, {{"request", "absent"}, {"request.bak", "input\n"}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [name, make] : c.made) ASSERT_EQ(make(name), 0) << name;
    guardStatusNames(parse(c.words));
    captureMessages();
    Lines.clear();
    char first[stopLineLength + 1];
    const int result =
        std::string(c.consumed) == "stop"
            ? consumeFileFirstLine(c.consumed, first)
            : consumeFileLines(c.consumed, 0, nullptr, nullptr, nullptr, keepLine, nullptr);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(Lines, c.lines);
    for (const auto& [name, content] : c.after) EXPECT_EQ(contentOf(name), content) << name;
    if (c.warning.empty()) {
      EXPECT_EQ(capturedMessages(), "");
    } else {
      EXPECT_NE(capturedMessages().find(c.warning), std::string::npos) << capturedMessages();
    }
    for (const char* name : {"stop", "stop.bak", "request", "request.bak", "trin.txt"})
      fs::remove_all(name);
  }
  guardStatusNames(parse({"-s"}));
  resetSimulatorState();
}

// A file the run reads under "stop" is named at the first check that finds it, not at
// every later one; the next run (its names marked again) names it again, and a run in
// which it is gone by its first check says nothing.
TEST(RequestLines, AFileTheRunReadsUnderStopIsNamedOncePerRun) {
  TemporaryDirectory dir;
  InDirectory in(dir);
  dir.write("trin.txt", "input\n");
  fs::create_symlink("trin.txt", "stop");
  const std::string said = "\"stop\" is a link to \"trin.txt\"";
  char first[stopLineLength + 1];
  for (const char* run : {"first run", "second run"}) {
    SCOPED_TRACE(run);
    guardStatusNames(parse({"-s"}));
    captureMessages();
    for (int check = 0; check < 3; ++check) EXPECT_EQ(consumeFileFirstLine("stop", first), 0);
    const std::string messages = capturedMessages();
    ASSERT_NE(messages.find(said), std::string::npos) << messages;
    EXPECT_EQ(messages.find(said, messages.find(said) + 1), std::string::npos) << messages;
    EXPECT_TRUE(fs::is_symlink("stop"));
  }
  guardStatusNames(parse({"-s"}));
  fs::remove("stop");
  captureMessages();
  EXPECT_EQ(consumeFileFirstLine("stop", first), 0);
  EXPECT_EQ(capturedMessages(), "");
  guardStatusNames(parse({"-s"}));
  resetSimulatorState();
}

// A link to the input file or a second name of it that appears under "stop", "request"
// or "stop.bak" after the run's start (after its names were marked) is no control file
// either: every check leaves it, the first one says so, and the input keeps its bytes.
// Once it is gone, a file put under the same name is a control file again.
TEST(RequestLines, AFileTheRunReadsPutUnderAControlNameLaterIsKept) {
  TemporaryDirectory dir;
  InDirectory in(dir);
  const auto symbolic = [](const char* name) { return symlink("trin.txt", name); };
  const auto hard = [](const char* name) { return link("trin.txt", name); };
  const std::string keptStop = "a file the run reads: it does not stop the run and is left "
                               "in place.\n";
  const std::string keptRequest = "a file the run reads: its lines are not taken as "
                                  "requests, and it is left in place.\n";
  struct Case {
    const char* name;                 // where the link appears
    const char* how;                  // "symbolic" or "hard"
    int (*make)(const char* name);
    std::string said;                 // the warning (empty: none)
  };
  const Case cases[] = {
      {"stop", "symbolic", symbolic, "\"stop\" is a link to \"trin.txt\", " + keptStop},
      {"stop", "hard", hard, "\"stop\" is " + keptStop},
      {"request", "symbolic", symbolic,
       "\"request\" is a link to \"trin.txt\", " + keptRequest},
      {"request", "hard", hard, "\"request\" is " + keptRequest},
      {"stop.bak", "hard", hard, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", " + c.how + " link");
    writeFile("trin.txt", "Stop\n");
    guardStatusNames(parse({"-s"}));
    ASSERT_EQ(c.make(c.name), 0);
    const std::string consumed = c.said.empty() ? "stop" : c.name;
    captureMessages();
    char first[stopLineLength + 1];
    Lines.clear();
    const auto consume = [&] {
      return consumed == "stop"
                 ? consumeFileFirstLine("stop", first)
                 : consumeFileLines("request", 0, nullptr, nullptr, nullptr, keepLine, nullptr);
    };
    if (c.said.empty()) {
      // A stop whose backup name leads to the input: taken where it is.
      writeFile("stop", "");
      EXPECT_EQ(consume(), 1);
      EXPECT_FALSE(fs::exists(fs::symlink_status("stop")));
      EXPECT_EQ(contentOf("stop.bak"), "Stop\n");
      EXPECT_EQ(capturedMessages(), "");
    } else {
      for (int check = 0; check < 3; ++check) EXPECT_EQ(consume(), 0);
      EXPECT_TRUE(Lines.empty());
      const std::string messages = capturedMessages();
      const size_t at = messages.find(c.said);
      EXPECT_NE(at, std::string::npos) << messages;
      EXPECT_EQ(messages.find(c.said, at + 1), std::string::npos) << messages;
      EXPECT_EQ(contentOf(c.name), "Stop\n");
      EXPECT_FALSE(fs::exists(fs::symlink_status(std::string(c.name) + ".bak")));
      // Replaced by a file of its own, the name is a control file again.
      fs::remove(c.name);
      writeFile(c.name, "Stop\n");
      EXPECT_EQ(consume(), 1);
      EXPECT_FALSE(fs::exists(fs::symlink_status(c.name)));
    }
    EXPECT_EQ(contentOf("trin.txt"), "Stop\n");
    for (const char* name : {"stop", "stop.bak", "request", "request.bak", "trin.txt"})
      fs::remove_all(name);
  }
  guardStatusNames(parse({"-s"}));
  resetSimulatorState();
}

namespace {

// A thing put under a control name that the run did not create, and whether the one rule
// for such names (regular_file_removal.h) leaves it there. The regular files hold a
// status text, as an earlier verdict does (a status name that holds another text is
// left by a rule of its own).
struct LeftOver {
  const char* kind;
  bool node;                          // needs a device node
  int (*make)(const char* name);
  bool left;                          // left by the rule (else removed)
};

// A null-device node under name (0, or -1 where mknod is refused), for the rows that need one.
int makeNode(const char* name) { return makeNullDevice(name) ? 0 : -1; }

const LeftOver LeftOvers[] = {
    {"FIFO", false, [](const char* name) { return mkfifo(name, 0600); }, true},
    {"empty directory", false, [](const char* name) { return mkdir(name, 0700); }, true},
    {"link to a FIFO", false,
     [](const char* name) { return mkfifo("fifo", 0600) | symlink("fifo", name); }, true},
    {"regular file", false, [](const char* name) { return writeFile(name, "Failed\n\n"), 0; },
     false},
    {"dangling link", false, [](const char* name) { return symlink("absent", name); }, false},
    {"link to a regular file", false,
     [](const char* name) { return writeFile("target", "Finished\n\n"), symlink("target", name); },
     false},
    {"device node", true, makeNode, true},
    {"link to a device node", true,
     [](const char* name) { return makeNode("node") | symlink("node", name); }, true},
};

// Empties the working directory (a test's own).
void clearDirectory() {
  for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
}

}  // namespace

// A failed run's verdict: the earlier run's "success" goes when it is a regular file, a
// link to one (the link only) or a dangling link. A FIFO, a directory, a device node or
// a link to one is left as it was, and said, with the reason, beside this run's
// "failure", which is written.
TEST(EarlierVerdict, OnlyARegularFileOrALinkToOneIsRemoved) {
  TemporaryDirectory dir;
  InDirectory in(dir);
  guardStatusNames(parse({"-s"}));
  const bool nodes = deviceNodesAllowed(".");
  const std::string said =
      "Error: status file \"success\" from an earlier run cannot be removed (not a regular "
      "file): it contradicts this run's \"failure\"\n";
  for (const LeftOver& c : LeftOvers) {
    if (c.node && !nodes) continue;
    SCOPED_TRACE(c.kind);
    ASSERT_EQ(c.make("success"), 0);
    const std::string before = fileKind("success");
    int failed = 0;
    testing::internal::CaptureStderr();
    writeFinalStatusFiles(&failed);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.left ? said : "");
    EXPECT_EQ(fileKind("success"), c.left ? before : "absent");
    EXPECT_EQ(readFile("failure"), "Failed\n\n");
    if (fs::exists("target")) {
      EXPECT_EQ(readFile("target"), "Finished\n\n");
    }
    EXPECT_EQ(fileKind("absent"), "absent");
    clearDirectory();
  }
  if (!nodes) GTEST_SKIP() << DeviceRowsSkipped;
}

// The immediate end on a second termination signal keeps the same rule: a FIFO named
// "success" is left and said. (The alarm ends a child that would hang instead.)
TEST(EarlierVerdict, AnImmediateEndLeavesAFifoUnderSuccess) {
  TemporaryDirectory dir;
  InDirectory in(dir);
  guardStatusNames(parse({"-s"}));
  ASSERT_EQ(mkfifo("success", 0600), 0);
  EXPECT_EXIT(endAtOnceOnTwoTerminations(),
      testing::ExitedWithCode(2),
      "^Error: status file \"success\" from an earlier run cannot be removed \\(not a regular "
      "file\\): it contradicts this run's \"failure\"\n$");
  EXPECT_TRUE(fs::is_fifo("success"));
  EXPECT_EQ(dir.read("failure"), "Failed\n\n");
}

// What is under a status name goes, at the start of an action or under this run's
// verdict, only when it holds a status text or nothing: a verdict, a progress line (with
// or without its request number), or the start of one that a full disk cut short. Any
// other file (a table file the model may read, a user's file) keeps its bytes: the start
// leaves it without a word, the end and the progress line do not write it, and the end
// says each name it left.
TEST(EarlierVerdict, OnlyAStatusTextIsReplacedOrRemoved) {
  TemporaryDirectory dir;
  InDirectory in(dir);
  guardStatusNames(parse({"-s"}));
  const struct {
    const char* text;
    bool statusText;
  } cases[] = {
      {"", true},
      {"Finished\n\n", true},
      {"Failed\n\n", true},
      {"Simulating: Time= 0.5       \n\n", true},
      {"12l Simulating: Time= 3         \n\n", true},
      {"Finis", true},
      {"7l Simulating: Ti", true},
      {"#1\ndouble tab(2,2)\n0 0\n1 1\n", false},
      {"Finished\n\nmore\n", false},
      {"Failed\n\n\n", false},
      {"Stop\n", false},
      {"12 Simulating: Time= 1\n\n", false},
  };
  const char* names[] = {"success", "failure", "status"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    for (const char* name : names) writeFile(name, c.text);
    testing::internal::CaptureStderr();
    removeEarlierStatusFiles();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    for (const char* name : names) EXPECT_EQ(fs::exists(name), !c.statusText) << name;

    for (const char* name : names) writeFile(name, c.text);
    EXPECT_EQ(writeLineToFile("status", "Simulating: Time= 1         \n"), c.statusText ? 1 : 0);
    int failed = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(writeFinalStatusFiles(&failed), c.statusText);
    const std::string said = testing::internal::GetCapturedStderr();
    if (c.statusText) {
      EXPECT_EQ(said, "");
      EXPECT_FALSE(fs::exists("success"));
      EXPECT_EQ(readFile("failure"), "Failed\n\n");
      EXPECT_EQ(readFile("status"), "Failed\n\n");
    } else {
      EXPECT_EQ(said,
                "Error: status file \"success\" holds no status text: not removed; it "
                "contradicts this run's \"failure\"\n"
                "Error: status file \"failure\" holds no status text: not written\n"
                "Error: status file \"status\" holds no status text: not written\n");
      for (const char* name : names) EXPECT_EQ(readFile(name), c.text) << name;
    }
    clearDirectory();
  }
}

// An old backup ("stop.bak", "request.bak") goes before the move aside only when it is a
// regular file, a link to one or a dangling link. Anything else stays as it was, and the
// control file is taken where it is: "stop" stops and is removed, "request" is read and
// removed.
TEST(RequestLines, AnOldBackupThatIsNoRegularFileStays) {
  TemporaryDirectory dir;
  InDirectory in(dir);
  guardStatusNames(parse({"-s"}));
  const bool nodes = deviceNodesAllowed(".");
  char first[stopLineLength + 1];
  for (const char* name : {"stop", "request"}) {
    const std::string backup = std::string(name) + ".bak";
    for (const LeftOver& c : LeftOvers) {
      if (c.node && !nodes) continue;
      SCOPED_TRACE(backup + " a " + c.kind);
      ASSERT_EQ(c.make(backup.c_str()), 0);
      const std::string before = fileKind(backup);
      writeFile(name, "Stop\n");
      Lines.clear();
      const int result =
          std::string(name) == "stop"
              ? consumeFileFirstLine(name, first)
              : consumeFileLines(name, 0, nullptr, nullptr, nullptr, keepLine, nullptr);
      EXPECT_EQ(result, 1);
      EXPECT_EQ(Lines, std::string(name) == "stop" ? std::vector<std::string>{}
                                                   : std::vector<std::string>{"Stop"});
      EXPECT_EQ(fileKind(name), "absent");
      EXPECT_EQ(fileKind(backup), c.left ? before : "absent");
      if (fs::exists("target")) {
        EXPECT_EQ(readFile("target"), "Finished\n\n");
      }
      clearDirectory();
    }
  }
  resetSimulatorState();
  if (!nodes) GTEST_SKIP() << DeviceRowsSkipped;
}

// A supervisor that writes DOS line ends: a carriage return that ends a line belongs to
// its line end, so "Stop\r\n" (or a last line "Stop\r") stops the run at the check and
// the lines reach a host's handler without it. A carriage return inside a line is kept.
TEST(RequestLines, ACarriageReturnBeforeTheLineEndBelongsToIt) {
  TemporaryDirectory dir;
  InDirectory in(dir);
  const std::pair<std::string, int> requests[] = {
      {"Stop\r\n", 1}, {"Stop\r", 1}, {"set 1 x 2\r\nStop\r\n", 1},
      {"Stop\r\r\n", 0}, {"St\rop\r\n", 0}, {"\r\nStop now\r\n", 0}};
  for (const auto& [bytes, stops] : requests) {
    SCOPED_TRACE(bytes);
    resetSimulatorState();
    currentState().supervision.requestPending = 1;
    dir.write("request", bytes);
    double time = 1.0;
    EXPECT_EQ(checkStatusAndStop(&time), stops);
    EXPECT_EQ(currentState().supervision.stopRequested, stops != 0 ? stopCauseRequest : 0);
    EXPECT_FALSE(dir.exists("request"));
  }
  const std::string longLine(2000, 'a');
  dir.write("request", "set 1 x 2\r\n" + longLine + "\r\n" + longLine + "b\r\nlast\r");
  Lines.clear();
  captureMessages();
  EXPECT_EQ(consumeFileLines("request", 0, nullptr, nullptr, nullptr, keepLine, nullptr), 1);
  currentState().host.messageCallback = nullptr;
  EXPECT_EQ(Lines, (std::vector<std::string>{"set 1 x 2", longLine, "last"}));
  EXPECT_NE(capturedMessages().find("Line 3 of \"request\" is cut"),
            std::string::npos);
  resetSimulatorState();
}

// A "Stop" request and a "stop" file found together: the run stops on the request and
// both are consumed (a "stop" left behind would stop the next run in the directory).
TEST(RequestLines, StopFileIsConsumedWithTheStopRequest) {
  TemporaryDirectory dir;
  InDirectory in(dir);
  resetSimulatorState();
  currentState().resultFile.statusFileAllowed = 1;
  currentState().supervision.requestPending = 1;
  dir.write("request", "Stop\n");
  dir.write("stop", "");
  double time = 1.5;
  EXPECT_EQ(checkStatusAndStop(&time), 1);
  EXPECT_FALSE(dir.exists("request"));
  EXPECT_FALSE(dir.exists("stop"));
  EXPECT_FALSE(dir.exists("stop.bak"));
  resetSimulatorState();
}

namespace {

// The oscillator with RKFIX4, fixed step 1e-5, a row every 0.01 s and a stop time it
// never reaches in a test.
void prepareLongRun(const TemporaryDirectory& dir) {
  const std::string program = programPath("tarvrun-oscillator");
  ASSERT_EQ(runProgram(program, {"-i"}, dir).exitCode, 0);
  setInputFileValues(dir.path() / "trin.txt", {{"StopTime", "1e4"},
                                               {"nInterval", "1000000"},
                                               {"MaxFixedStep", "1e-5"},
                                               {"Algorithm", "14"}});   // RKFIX4
  fs::remove(dir.path() / "success");
  fs::remove(dir.path() / "status");
}

// Waits until "status" holds a progress line; returns it (empty when the run hangs).
std::string waitForProgress(const TemporaryDirectory& dir) {
  const auto until = Clock::now() + hangLimit;
  while (Clock::now() < until) {
    const std::string text = dir.read("status");
    if (text.rfind("Simulating: Time= ", 0) == 0) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return "";
}

void expectFailedRun(RunningProgram& run, const TemporaryDirectory& dir) {
  EXPECT_EQ(run.exitCode(), 2);
  EXPECT_EQ(dir.read("failure"), "Failed\n\n");
  EXPECT_EQ(dir.read("status"), "Failed\n\n");
  EXPECT_FALSE(dir.exists("success"));
}

}  // namespace

// The progress line about once a second; a "stop" file ends the run as failed within
// about 2 s of the run's processor time (a loaded machine draws its wall time out), and
// neither it nor its backup is left.
TEST(SupervisedRun, StopFileEndsTheRun) {
  TemporaryDirectory dir;
  prepareLongRun(dir);
  RunningProgram run(dir);
  const std::string progress = waitForProgress(dir);
  ASSERT_FALSE(progress.empty()) << dir.read("run.out") << dir.read("run.err");
  // "Simulating: Time= %-10.4g" and the empty line.
  double time = -1;
  ASSERT_EQ(sscanf(progress.c_str(), "Simulating: Time= %lg", &time), 1);
  EXPECT_GT(time, 0.0);
  EXPECT_EQ(progress.substr(progress.size() - 2), "\n\n");
  EXPECT_GE(progress.size(), std::string("Simulating: Time= ").size() + 10 + 2);
  const auto used = run.processorTime();
  dir.write("stop", "");
  ASSERT_TRUE(run.endsWithin(hangLimit));
  EXPECT_LT(run.processorTime() - used, std::chrono::seconds(3));
  expectFailedRun(run, dir);
  EXPECT_FALSE(dir.exists("stop"));
  EXPECT_FALSE(dir.exists("stop.bak"));
  const std::string out = dir.read("run.out");
  EXPECT_NE(out.find("Integration terminated before reaching \"StopTime\""), std::string::npos)
      << out;
  // The rows written so far, loaded whole (scipy refuses bytes past the counted rows).
  const ProgramResult loaded =
      runPython(dir, "import scipy.io\nm = scipy.io.loadmat('trres.mat')\nprint(m['data_2'].shape[1] > 10)\n");
  EXPECT_EQ(loaded.out, "True\n");
}

// A request whose second line is "Stop" ends the run; "stop" and "Stop now" do not.
TEST(SupervisedRun, StopRequestEndsTheRunOthersDoNot) {
  TemporaryDirectory dir;
  prepareLongRun(dir);
  RunningProgram run(dir);
  ASSERT_FALSE(waitForProgress(dir).empty());
  dir.write("request", "stop\nStop now\n");
  const auto until = Clock::now() + hangLimit;
  while (dir.exists("request") && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(dir.exists("request"));   // consumed
  EXPECT_FALSE(run.endsWithin(std::chrono::milliseconds(1500)));
  const auto used = run.processorTime();
  dir.write("request", "set 1 x 2\nStop\n");
  ASSERT_TRUE(run.endsWithin(hangLimit));
  EXPECT_LT(run.processorTime() - used, std::chrono::seconds(3));
  expectFailedRun(run, dir);
  EXPECT_FALSE(dir.exists("request"));
  EXPECT_FALSE(dir.exists("request.bak"));
}

// A run of fewer than 10 output points never checks: a "Stop" request waits unread and
// the run succeeds.
TEST(SupervisedRun, ShortRunNeverChecks) {
  TemporaryDirectory dir;
  const std::string program = programPath("tarvrun-oscillator");
  ASSERT_EQ(runProgram(program, {"-i"}, dir).exitCode, 0);
  setInputFileValues(dir.path() / "trin.txt", {{"StopTime", "1"}, {"nInterval", "7"}});
  dir.write("request", "Stop\n");
  dir.write("stop", "");
  const ProgramResult r = runProgram(program, {"-s"}, dir);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(dir.read("request"), "Stop\n");
  EXPECT_TRUE(dir.exists("stop"));
  EXPECT_EQ(dir.read("status"), "Finished\n\n");
  EXPECT_EQ(dir.read("success"), "Finished\n\n");
}

// A pending request is answered at the next output point with the progress line that
// carries the request number ("%ul": the number and the letter l); later output points
// follow the clock again (fewer than 10 calls: no check).
TEST(RequestLines, PendingRequestIsAnsweredAtTheNextOutputPoint) {
  TemporaryDirectory dir;
  InDirectory in(dir);
  resetSimulatorState();
  currentState().resultFile.statusFileAllowed = 1;
  currentState().supervision.requestPending = 1;
  currentState().supervision.lastRequestNumber = 5;
  double time = 2.5;
  EXPECT_EQ(checkStatusAndStop(&time), 0);
  EXPECT_EQ(dir.read("status"), "5l Simulating: Time= 2.5       \n\n");
  EXPECT_EQ(currentState().supervision.requestPending, 0);
  fs::remove(dir.path() / "status");
  dir.write("stop", "");
  time = 3.0;
  for (int k = 0; k < 5; ++k) EXPECT_EQ(checkStatusAndStop(&time), 0);
  EXPECT_FALSE(dir.exists("status"));
  EXPECT_TRUE(dir.exists("stop"));
  // A stop asked earlier in the run holds at every later check.
  currentState().supervision.stopRequested = 1;
  currentState().supervision.requestPending = 1;
  EXPECT_EQ(checkStatusAndStop(&time), 1);
  EXPECT_EQ(dir.read("status"), "5l Simulating: Time= 3         \n\n");
  resetSimulatorState();
}

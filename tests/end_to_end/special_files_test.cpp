// Result names that hold something other than a regular file. Before a run, only a
// regular file (or a link to one, or a dangling link) left under a result name is
// removed; a device, a FIFO or a directory, also behind a link, stays and is written as
// an ordinary open writes it: the private null device takes the result and discards it,
// a FIFO's reader gets what is written (the whole result of -l and -t, which write
// front to back; the result file of -s until its first seek, which fails), a directory
// is refused and stays as it was. A regular result file that takes writes only at its
// end fails the run at its first row, as a pipe does.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "datafiles/amatrix.h"
#include "datafiles/whole_file_stand_ins.h"
#include "support/file_kinds.h"
#include "support/in_process_runs.h"
#include "support/test_fixtures.h"

namespace {

const std::string Oscillator = programPath("tarvrun-oscillator");

class SpecialFiles : public WorkDirectory {
 protected:
  void SetUp() override {
    ASSERT_EQ(runProgram(Oscillator, {"-i"}, dir_).exitCode, 0);
    setInputFileValues(file("trin.txt"), {{"StopTime", "0.1"}});
  }
  // Runs the action with the result named "result"; a FIFO there is read to its end by
  // a child (cut off after 60 s: the run may never open it) into "got".
  ProgramResult runAction(const std::string& action, bool readFifo) const {
    const std::string reader = readFifo ? hangTimeout() + "cat result > got & " : std::string();
    return run(reader + hangTimeout("-k 1 ") + "'" + Oscillator + "' " + action +
               " trin.txt result; code=$?; wait; exit $code");
  }
};

// What a run does with what is under the result name.
enum class Outcome {
  written,     // the name holds the complete result (exit 0)
  discarded,   // the null device took it (exit 0)
  read,        // a FIFO: -s fails at its first seek (exit 2) after the reader got the
               // start of the result; -l and -t write it whole (exit 0)
  refused,     // a directory: the open fails (exit 2), the directory stays empty
};

// The result named as a device, a link to one, a FIFO with a reader, an empty directory,
// a dangling link, a link to a regular file and a regular file, for the result file of
// -s, the linear system of -l and the initial-value result of -t (a complete result,
// written to a plain name first, is what a name that takes it must hold). What a link
// leads to stays as it was.
TEST_F(SpecialFiles, OnlyARegularFileUnderTheResultNameIsRemoved) {
  const bool nodes = deviceNodesAllowed(dir_.path());
  struct Kind {
    const char* what;
    bool node;                             // needs a device node
    bool (*make)(const fs::path& result);  // puts it under the name "result"
    const char* after;                     // what is under the name after the run
    Outcome outcome;
  };
  const Kind kinds[] = {
      {"device", true, [](const fs::path& p) { return makeNullDevice(p); }, "device",
       Outcome::discarded},
      {"link to a device", true,
       [](const fs::path& p) {
         return makeNullDevice(p.parent_path() / "node") && symlink("node", p.c_str()) == 0;
       },
       "link", Outcome::discarded},
      {"FIFO with a reader", false, [](const fs::path& p) { return mkfifo(p.c_str(), 0600) == 0; },
       "FIFO", Outcome::read},
      {"empty directory", false, [](const fs::path& p) { return mkdir(p.c_str(), 0700) == 0; },
       "directory", Outcome::refused},
      {"dangling link", false, [](const fs::path& p) { return symlink("absent", p.c_str()) == 0; },
       "file", Outcome::written},
      {"link to a regular file", false,
       [](const fs::path& p) {
         writeFile(p.parent_path() / "target", "old\n");
         return symlink("target", p.c_str()) == 0;
       },
       "file", Outcome::written},
      {"regular file", false, [](const fs::path& p) { return writeFile(p, "old\n"), true; },
       "file", Outcome::written},
  };
  for (const std::string action : {"-s", "-l", "-t"}) {
    const ProgramResult plain = runAction(action, false);
    ASSERT_EQ(plain.exitCode, 0) << plain.out;
    const std::string complete = readFile(file("result"));
    ASSERT_FALSE(complete.empty());
    for (const Kind& k : kinds) {
      if (k.node && !nodes) continue;
      SCOPED_TRACE(action + ", the result named as a " + k.what);
      for (const char* name : {"result", "node", "target", "got"}) fs::remove_all(file(name));
      ASSERT_TRUE(k.make(file("result")));
      const ProgramResult r = runAction(action, k.outcome == Outcome::read);
      EXPECT_EQ(fileKind(file("result")), k.after);
      switch (k.outcome) {
        case Outcome::written:
          EXPECT_EQ(r.exitCode, 0) << r.out;
          EXPECT_TRUE(readFile(file("result")) == complete) << "the result is not there";
          break;
        case Outcome::discarded:
          EXPECT_EQ(r.exitCode, 0) << r.out;
          break;
        case Outcome::read:
          if (action == "-s") {
            EXPECT_EQ(r.exitCode, 2) << r.out;
            EXPECT_NE(r.out.find("Error when writing matrix \"data_2\" row-wise to file "
                                 "\"result\":\nIllegal seek"),
                      std::string::npos)
                << r.out;
            const std::string got = readFile(file("got"));
            EXPECT_FALSE(got.empty());
            EXPECT_EQ(complete.compare(0, got.size(), got), 0) << "the reader got other bytes";
          } else {
            EXPECT_EQ(r.exitCode, 0) << r.out;
            EXPECT_TRUE(readFile(file("got")) == complete) << "the reader got no whole result";
          }
          break;
        case Outcome::refused:
          EXPECT_EQ(r.exitCode, 2) << r.out;
          EXPECT_NE(r.out.find("Error opening file \"result\": Is a directory"),
                    std::string::npos)
              << r.out;
          EXPECT_TRUE(fs::is_empty(file("result")));
          break;
      }
      // What a link led to is as it was.
      const std::string node = fileKind(file("node"));
      EXPECT_TRUE(node == "absent" || node == "device") << node;
      if (fs::exists(file("target"))) {
        EXPECT_EQ(readFile(file("target")), "old\n");
      }
      EXPECT_EQ(fileKind(file("absent")), "absent");
    }
  }
  if (!nodes) GTEST_SKIP() << DeviceRowsSkipped;
}

// The stale result names a run does not write ("trres.txt" beside the binary result of
// -s, "trlin.txt" beside that of -l, "trshare.txt") stay when they are a device, a
// FIFO or a directory; the run succeeds beside them.
TEST_F(SpecialFiles, StaleResultNamesThatAreNoRegularFilesStay) {
  const bool nodes = deviceNodesAllowed(dir_.path());
  struct Case {
    const char* action;
    const char* name;
    const char* kind;
  };
  const Case cases[] = {
      {"-s", "trres.txt", "FIFO"},      {"-s", "trshare.txt", "directory"},
      {"-l", "trlin.txt", "directory"}, {"-s", "trres.txt", "device"},
      {"-l", "trshare.txt", "device"},
  };
  for (const Case& c : cases) {
    const std::string kind = c.kind;
    if (kind == "device" && !nodes) continue;
    SCOPED_TRACE(std::string(c.action) + ", " + c.name + " a " + c.kind);
    fs::remove_all(file(c.name));
    if (kind == "FIFO") {
      ASSERT_EQ(mkfifo(file(c.name).c_str(), 0600), 0);
    }
    if (kind == "directory") fs::create_directory(file(c.name));
    if (kind == "device") {
      ASSERT_TRUE(makeNullDevice(file(c.name)));
    }
    const ProgramResult r = run(hangTimeout("-k 1 ") + "'" + Oscillator + "' " + c.action);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(fileKind(file(c.name)), kind);
    fs::remove_all(file(c.name));
  }
  if (!nodes) GTEST_SKIP() << DeviceRowsSkipped;
}

// A file that takes writes only at its end, as a network mount without a cache does: a
// positioned write before the end of a regular file fails with ESPIPE.
ssize_t writeOnlyAtTheEnd(int fd, const void* data, size_t size, off_t offset) {
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && offset < info.st_size) {
    errno = ESPIPE;
    return -1;
  }
  return pwrite(fd, data, size, offset);
}

// A regular result file whose header cannot be rewritten in place to count a row fails
// the run at its first row, as a result on a pipe does: the error once ('Illegal seek'),
// exit code 2, "failure" and "status", where the run used to go on to its end with a
// header that counts no row, exit code 0 and "success".
TEST(ResultFileThatCannotBePatched, FailsTheRunAtItsFirstRow) {
  InProcessWaterHeater heater;
  setInputFileValues("trin.txt", {{"StopTime", "3600"}});
  int exitCode = 0;
  std::string errors;
  {
    const wholefiletest::SavedStandIns saved;
    amatRowsWriteAt = writeOnlyAtTheEnd;
    testing::internal::CaptureStderr();
    exitCode = heater.simulate();
    errors = testing::internal::GetCapturedStderr();
  }
  const std::string out = heater.output();
  EXPECT_EQ(exitCode, 2) << out << errors;
  const std::string error =
      "Error when writing matrix \"data_2\" row-wise to file \"trres.mat\":\n" +
      std::string(std::strerror(ESPIPE)) + "\n";
  const size_t first = errors.find(error);
  EXPECT_NE(first, std::string::npos) << errors;
  if (first != std::string::npos) {
    EXPECT_EQ(errors.find(error, first + 1), std::string::npos) << "printed twice:\n" << errors;
  }
  // The first row is the one at the start time.
  EXPECT_NE(out.find("Integration terminated before reaching \"StopTime\" at T = 0\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(readFile("failure"), "Failed\n\n");
  EXPECT_EQ(readFile("status"), "Failed\n\n");
  EXPECT_FALSE(fs::exists("success"));
}

}  // namespace

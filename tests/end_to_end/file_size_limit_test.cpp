// test-model: oscillator
// A run under a file-size limit (ulimit -f) that its writes go past: the program ignores
// SIGXFSZ, so the write fails with EFBIG and the run ends through its error path ("File
// too large", exit code 2, "failure" and "status"), leaves no temporary file and keeps
// the old contents of a file it replaces. The shells here set no trap for SIGXFSZ.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <string>

#include "support/test_fixtures.h"

namespace {

const std::string program = programPath("tarvrun-oscillator");

// The default action of SIGXFSZ in this process, which the shells below inherit: a
// process that ignores it would hide the signal from the program under test.
bool fileSizeSignalIsDefault() {
  struct sigaction action {};
  return sigaction(SIGXFSZ, nullptr, &action) == 0 && action.sa_handler == SIG_DFL;
}

bool anyTemporaryFile(const TemporaryDirectory& dir) {
  for (const auto& entry : fs::directory_iterator(dir.path()))
    if (entry.path().filename().string().find(".tmp") != std::string::npos) return true;
  return false;
}

}  // namespace

TEST(FileSizeLimit, AWritePastTheLimitFailsTheRunWithItsMessage) {
  ASSERT_TRUE(fileSizeSignalIsDefault());
  struct Case {
    const char* name;
    const char* arguments;
    const char* written;   // the file whose write goes past the limit
  };
  // The input file is about 9.5 kB; a result of 2000 rows goes past 4 kB as well.
  const Case cases[] = {
      {"input file written by -i", "-i", "trin.txt"},
      {"result file", "-s trin.txt res.mat", "res.mat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory dir;
    ASSERT_EQ(runProgram(program, {"-i"}, dir).exitCode, 0);
    setInputFileValues(dir.path() / "trin.txt", {{"StopTime", "10"}, {"nInterval", "2000"}});
    const std::string input = dir.read("trin.txt");
    fs::remove(dir.path() / "success");
    // 8 blocks of 512 bytes (the shell is dash): 4096 bytes.
    const ProgramResult r =
        runCommand("ulimit -f 8; exec " + program + " " + c.arguments + " > run.txt 2>&1", dir);
    const std::string out = dir.read("run.txt");
    EXPECT_EQ(r.exitCode, 2) << out;
    // The error of the write is printed once (the terminal section's row is not tried
    // again after the row before it failed). A file written whole says where its new
    // contents could not be kept (every place is under the limit too).
    const std::string error = std::string("file \"") + c.written + "\"";
    const size_t first = out.find(error);
    EXPECT_NE(first, std::string::npos) << out;
    if (first != std::string::npos) {
      EXPECT_EQ(out.find(error, first + 1), std::string::npos) << "printed twice:\n" << out;
    }
    EXPECT_NE(out.find(std::strerror(EFBIG)), std::string::npos) << out;
    EXPECT_EQ(dir.read("failure"), "Failed\n\n");
    EXPECT_EQ(dir.read("status"), "Failed\n\n");
    EXPECT_FALSE(dir.exists("success"));
    EXPECT_FALSE(anyTemporaryFile(dir));
    EXPECT_EQ(dir.read("trin.txt"), input);
  }
}

// The command of -c is not the run's own writer: it gets SIGXFSZ as the run was started
// with it, the default action or ignored where the run's parent ignored it.
TEST(FileSizeLimit, TheCommandGetsTheDefaultActionOfTheSignal) {
  struct Case {
    const char* name;
    const char* before;   // the shell's words before the run starts
    bool ignored;         // SIGXFSZ ignored in the command
  };
  const Case cases[] = {
      {"started with the default action", "", false},
      {"started with the signal ignored", "trap '' XFSZ; ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory dir;
    const ProgramResult r = runCommand(std::string(c.before) + "exec " + program +
                                           " -h -c 'grep SigIgn /proc/$$/status > ignored'"
                                           " > run.txt 2>&1",
                                       dir);
    EXPECT_EQ(r.exitCode, 0) << dir.read("run.txt");
    const std::string line = dir.read("ignored");
    EXPECT_EQ(line.rfind("SigIgn:", 0), 0u) << line;
    if (line.rfind("SigIgn:", 0) != 0) continue;
    const unsigned long long ignored = std::stoull(line.substr(7), nullptr, 16);
    EXPECT_EQ((ignored & (1ULL << (SIGXFSZ - 1))) != 0, c.ignored) << line;
  }
}

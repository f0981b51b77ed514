// test-model: oscillator
// A run under a file-size limit (ulimit -f) that its writes go past: the program ignores
// SIGXFSZ, so the write fails with EFBIG and the run ends through its error path ("File
// too large", exit code 2, "failure" and "status"), leaves no temporary file and keeps
// the old contents of a file it replaces. The shells here set no trap for SIGXFSZ.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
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

// The command of -c is not the run's own writer: it gets SIGXFSZ and SIGPIPE, which the
// run ignores for itself, as the run was started with them, the default action or
// ignored where the run's parent ignored them.
TEST(FileSizeLimit, TheCommandGetsTheDefaultActionOfTheSignal) {
  ASSERT_TRUE(fileSizeSignalIsDefault());
  // The shells below start with the default action of SIGPIPE, whatever this process was
  // given; its own is given back at the end.
  struct sigaction pipeDefault {}, pipePrevious {};
  pipeDefault.sa_handler = SIG_DFL;
  sigemptyset(&pipeDefault.sa_mask);
  ASSERT_EQ(sigaction(SIGPIPE, &pipeDefault, &pipePrevious), 0);
  struct Case {
    const char* name;
    const char* before;   // the shell's words before the run starts
    bool ignored;         // SIGXFSZ and SIGPIPE ignored in the command
  };
  const Case cases[] = {
      {"started with the default action", "", false},
      {"started with the signals ignored", "trap '' XFSZ PIPE; ", true},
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
    EXPECT_EQ((ignored & (1ULL << (SIGPIPE - 1))) != 0, c.ignored) << line;
  }
  sigaction(SIGPIPE, &pipePrevious, nullptr);
}

// A text result whose rows all fit under the limit but whose last line, written when the
// file is closed, does not: the file is not whole, and its failed close fails the run as
// a failed final file does (its error once, exit code 2, "failure" and "status"), where
// the run used to print the error and end with exit code 0 and "success".
TEST(FileSizeLimit, AResultFileWhoseCloseFailsFailsTheRun) {
  TemporaryDirectory dir;
  ASSERT_EQ(runProgram(program, {"-i"}, dir).exitCode, 0);
  setInputFileValues(dir.path() / "trin.txt",
                     {{"StopTime", "10"}, {"nInterval", "2000"}, {"lform", "0"}});
  ASSERT_EQ(runProgram(program, {"-s", "trin.txt", "res.txt"}, dir).exitCode, 0);
  const std::string whole = dir.read("res.txt");
  // The final state and the log are far smaller than the result.
  ASSERT_GT(whole.size(), dir.read("trfinal.txt").size() + 20000);
  ASSERT_EQ(whole.substr(whole.size() - 2), "\n\n");
  for (const char* name : {"res.txt", "success", "status", "trfinal.txt"})
    fs::remove(dir.path() / name);
  // Room for every byte but the last line's.
  const ProgramResult r = runCommand("exec prlimit --fsize=" + std::to_string(whole.size() - 1) +
                                         " " + program + " -s trin.txt res.txt > run.txt 2>&1",
                                     dir);
  const std::string out = dir.read("run.txt");
  EXPECT_EQ(r.exitCode, 2) << out;
  const std::string error = "Error when writing matrix \"data_2\" row-wise to file \"res.txt\":\n" +
                            std::string(std::strerror(EFBIG));
  const size_t first = out.find(error);
  EXPECT_NE(first, std::string::npos) << out;
  if (first != std::string::npos) {
    EXPECT_EQ(out.find(error, first + 1), std::string::npos) << "printed twice:\n" << out;
  }
  EXPECT_EQ(dir.read("res.txt"), whole.substr(0, whole.size() - 1));
  EXPECT_EQ(dir.read("failure"), "Failed\n\n");
  EXPECT_EQ(dir.read("status"), "Failed\n\n");
  EXPECT_FALSE(dir.exists("success"));
}

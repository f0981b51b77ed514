// Runs whose files cannot be closed, the close answered by strace as a failing device or
// a network mount that stores the data only at the close answers it: a result file or a
// study's output whose close fails is a failed write (exit 2, "failure", the file and
// the system's reason named); a log whose writes or close fail is said in one line on
// the error stream and leaves the run's verdict as it was. Skipped where strace is
// missing or may not trace.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "datafiles/amat_messages.h"
#include "support/test_fixtures.h"
#include "support/traced_runs.h"

namespace {

// A message-table entry with its texts filled in.
std::string formatted(const char* format, const char* text, const char* error) {
  char line[2000];
  std::snprintf(line, sizeof line, format, text, error);
  return line;
}

int occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class FailedClose : public TracedRuns {
 protected:
  void SetUp() override {
    TracedRuns::SetUp();
    if (IsSkipped()) return;
    // A short run of the oscillator; a study of two lines.
    ASSERT_EQ(run(programPath("tarvrun-oscillator") + " -i").exitCode, 0);
    setInputFileValues(file("trin.txt"), {{"StopTime", "1"}});
    dir_.write("multIn.csv", "omega\n1\n2\n");
    dir_.write("multOutHeader.csv", "x\n");
  }
  // The command line that runs the oscillator with args, every call (close, write) on a
  // descriptor of the file name in the directory answered with EIO (strace matches a
  // descriptor by the absolute path it leads to).
  std::string callFails(const std::string& call, const std::string& name,
                        const std::string& args) const {
    return traced("-P '" + file(name).string() + "' -e trace=" + call + " -e inject=" + call +
                      ":error=EIO",
                  "tarvrun-oscillator", args);
  }
  std::string closeFails(const std::string& name, const std::string& args) const {
    return callFails("close", name, args);
  }
};

// The result file in either form and the study's output: the run fails, says which file
// and why, and leaves "failure", not "success".
TEST_F(FailedClose, ResultOrStudyOutputNotClosedFailsTheRun) {
  const std::string eio = std::strerror(EIO);
  const std::string resultError = formatted(amatMsgPutClose, "trres.mat", eio.c_str());
  const std::string textError = formatted(amatMsgPutClose, "trres.txt", eio.c_str());
  const struct {
    const char* file;
    const char* args;
    const char* lform;   // the result form of the input file
    std::string error;
  } cases[] = {
      {"trres.mat", "-s", "1", resultError},
      {"trres.txt", "-s", "0", textError},
      {"multOut.csv", "-m", "1",
       "Multi-simulation output file \"multOut.csv\" could not be written: " + eio + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    setInputFileValues(file("trin.txt"), {{"lform", c.lform}});
    dir_.write("success", "Finished\n\n");
    const ProgramResult r = run(closeFails(c.file, c.args));
    EXPECT_EQ(r.exitCode, 2) << r.out;
    EXPECT_EQ(occurrences(r.out, c.error), 1) << r.out;
    EXPECT_NE(readFile(file("trace.log")).find("EIO (Input/output error) (INJECTED)"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(file("success")));
    EXPECT_EQ(readFile(file("failure")), "Failed\n\n");
    EXPECT_EQ(readFile(file("status")), "Failed\n\n");
  }
}

// A log whose writes or close fail: one line on the error stream names it and the
// reason; the exit code and the status files are the run's, a success's as a failure's.
TEST_F(FailedClose, LogNotWrittenOrClosedIsSaidOnceAndKeepsTheVerdict) {
  const std::string line =
      "Error: log file \"trlog.txt\" could not be written: " + std::string(std::strerror(EIO)) +
      "\n";
  const struct {
    const char* call;
    const char* args;
    int exitCode;
    const char* verdict;
  } cases[] = {
      {"close", "-s", 0, "success"},
      {"close", "-s absent.txt", 2, "failure"},
      {"write", "-s", 0, "success"},
      {"write", "-s absent.txt", 2, "failure"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " " + c.args);
    const ProgramResult r = run(callFails(c.call, "trlog.txt", c.args) + " 2>run.err");
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
    const std::string err = readFile(file("run.err"));
    EXPECT_EQ(occurrences(err, "log file"), 1) << err;
    EXPECT_NE(err.find(line), std::string::npos) << err;
    EXPECT_NE(readFile(file("trace.log")).find("EIO (Input/output error) (INJECTED)"),
              std::string::npos);
    EXPECT_TRUE(fs::exists(file(c.verdict)));
  }
}

}  // namespace

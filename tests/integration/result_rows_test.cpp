// test-model: counting
// Result rows are written by the driver's caller only, as the main program runs it: at a
// terminate request of the model's event routine the row of the event comes back to the
// caller, so that a row that cannot be written fails the run there, as the last row of
// the terminal section does. The counting model: der(x) = -x from x = 1, a state event
// at x = 0.5 (t = 0.69 with Euler steps of 0.01).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "integration/error_norm_statistics.h"
#include "datafiles/result_file.h"
#include "shell/result_description.h"
#include "driver_run.h"
#include "shell/run_end.h"
#include "shell/simulator_main.h"
#include "model/model_interface.h"

extern int CountingAnswer[8];

namespace {


long fileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// The file-size limit of the process, set for a scope: writes beyond it fail (EFBIG)
// instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(long bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved_;
    limited.rlim_cur = static_cast<rlim_t>(bytes);
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = SIG_DFL;
};

struct RowRun {
  int requests = 0;          // requests of the driver made
  int finalStatus = 0;       // the driver's last status (0: the loop ended on a row)
  int rowFailed = 0;         // a row write failed (the run then fails)
  double failedAt = -1.0;    // time of the row that failed
  int terminalRowFailed = 0; // the terminal section's row failed
};

class ResultRows : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int& a : CountingAnswer) a = 0;
  }
  void TearDown() override {
    for (int& a : CountingAnswer) a = 0;
  }
  std::string file() const { return dir_.file("trres.mat"); }

  // Euler to t = 3 with rows at 0, 1, 2, 3 and event rows, the result file binary with
  // float rows. After the start row the file may grow by `room` rows only (negative: no
  // limit); the terminal section's row is written when the driver finished.
  RowRun run(long room) {
    RowRun r;
    resetSimulatorState();
    PendingErrorCode = 0;
    captureMessages();
    int block = 1, mode = -1, status = 0;
    setupSimulationModel(&block, &mode, "++++", &status, 4);
    EXPECT_EQ(status, 0);
    ExperimentSettings& e = currentState().experiment;
    e.method = methodEULER;
    e.fixedStep = 0.01;
    e.stopTime = 3.0;
    e.nCom = 3;
    e.increment = 0.0;
    currentState().output.lres = 1;
    currentState().output.lform = 1;
    checkIntegratorSettings(&status);
    EXPECT_EQ(status, 0);
    initialModelCall(&status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(openResultFile(file().c_str(), 0, driver::values(), driver::state().valueLength), 0);
    startIntegration(&status);
    EXPECT_EQ(status, 0);
    {
      FileSizeLimit* limit = nullptr;
      for (; r.requests < 1000; ) {
        aatrbs(&status);
        ++r.requests;
        if (status != 0) break;
        if (writePendingResultRow() != 0) {
          r.rowFailed = 1;
          r.failedAt = driver::T();
          break;
        }
        if (r.requests == 1 && room >= 0) {
          const long rowBytes = currentState().resultFile.columns * static_cast<long>(sizeof(float));
          limit = new FileSizeLimit(fileSize(file()) + room * rowBytes);
        }
      }
      r.finalStatus = status;
      if (status == 1) r.terminalRowFailed = callTerminalSection(1, actionSimulate);
      delete limit;
    }
    closeResultFile();
    methodFreeWork();
    freeIntegrationVectors();
    freeInitialVariables();
    freeErrorNormStatistics();
    currentState().host.messageCallback = nullptr;
    return r;
  }

  // Rows of "data_2" as scipy reads the whole file (no variable_names).
  std::string rowTimes() {
    return runPython(dir_, "import scipy.io as s; d = s.loadmat('" + file() +
                               "')['data_2']; print(' '.join('%.2f' % t for t in d[0]))")
        .out;
  }

  TemporaryDirectory dir_;
};

TEST_F(ResultRows, TerminateAtAnEventHandsTheEventRowToTheCaller) {
  CountingAnswer[requestEvent] = modelTerminate;
  const RowRun r = run(-1);
  // Start row, the event row (returned with status 0), then the end of the run.
  EXPECT_EQ(r.rowFailed, 0);
  EXPECT_EQ(r.finalStatus, 1) << capturedMessages();
  EXPECT_EQ(r.requests, 3);
  EXPECT_EQ(driver::state().runStatus, 1);
  // The terminal section adds its row at the same time.
  EXPECT_EQ(r.terminalRowFailed, 0);
  EXPECT_EQ(rowTimes(), "0.00 0.69 0.69\n");
}

TEST_F(ResultRows, EventRowThatCannotBeWrittenFailsTheRun) {
  struct Case {
    int eventAnswer;   // the event routine's answer
    const char* what;
  };
  const Case cases[] = {
      {modelTerminate, "terminate at the event"},
      {0, "an ordinary event"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CountingAnswer[requestEvent] = c.eventAnswer;
    const RowRun r = run(0);
    EXPECT_EQ(r.rowFailed, 1);
    EXPECT_NEAR(r.failedAt, 0.69, 1e-12);
    EXPECT_EQ(r.finalStatus, 0);
    EXPECT_NE(capturedMessages().find("Error when writing row 2 of matrix \"data_2\""),
              std::string::npos)
        << capturedMessages();
    // The file stays whole: the header counts the start row only.
    EXPECT_EQ(rowTimes(), "0.00\n");
  }
}

TEST_F(ResultRows, TerminalSectionRowThatCannotBeWrittenIsReported) {
  // Room for every row but the terminal section's: after the start row, the event row (the
  // event changes no stored value: one row) and the rows at 1, 2 and 3.
  const RowRun r = run(4);
  EXPECT_EQ(r.rowFailed, 0);
  EXPECT_EQ(r.finalStatus, 1) << capturedMessages();
  EXPECT_EQ(r.terminalRowFailed, 1);
  EXPECT_EQ(rowTimes(), "0.00 0.69 1.00 2.00 3.00\n");
}

}  // namespace

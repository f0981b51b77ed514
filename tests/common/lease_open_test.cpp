// An open for writing of a regular file on which another process holds a read lease (as a
// file server holds one for a delegation or an oplock): a plain open waits until the
// holder gives the lease up; openForWriting waits too, in slices that ask the program's
// hook, so that the hook can end the wait, and a run that waits so for its log ends on
// one SIGTERM.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "common/waiting_open.h"
#include "support/running_program.h"
#include "support/test_fixtures.h"

namespace {

using Clock = std::chrono::steady_clock;

// A child process that holds a read lease on a file. Told of the lease's break (SIGIO),
// it gives the lease up after releaseAfter seconds, or never when releaseAfter is 0 (it is
// killed when the object goes).
struct LeaseHolder {
  pid_t pid = -1;
  bool holds = false;   // the lease was taken

  LeaseHolder(const std::string& path, int releaseAfter) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(ready[0]);
      // SIGIO blocked: the break stays pending for sigtimedwait instead of ending the child.
      sigset_t breakSignal;
      sigemptyset(&breakSignal);
      sigaddset(&breakSignal, SIGIO);
      sigprocmask(SIG_BLOCK, &breakSignal, nullptr);
      const int fd = open(path.c_str(), O_RDONLY);
      const char answer = fd >= 0 && fcntl(fd, F_SETLEASE, F_RDLCK) == 0 ? 'y' : 'n';
      if (write(ready[1], &answer, 1) != 1 || answer != 'y') _exit(1);
      const timespec longest{60, 0};
      sigtimedwait(&breakSignal, nullptr, &longest);
      if (releaseAfter == 0) {
        for (;;) pause();
      }
      const timespec hold{releaseAfter, 0};
      nanosleep(&hold, nullptr);
      fcntl(fd, F_SETLEASE, F_UNLCK);
      _exit(0);
    }
    close(ready[1]);
    char answer = 'n';
    holds = pid > 0 && read(ready[0], &answer, 1) == 1 && answer == 'y';
    close(ready[0]);
  }
  ~LeaseHolder() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  LeaseHolder(const LeaseHolder&) = delete;
  LeaseHolder& operator=(const LeaseHolder&) = delete;
};

// The hook of these tests: counts its calls and, from call giveUpAt on, ends the wait
// (0: never).
int HookCalls = 0;
int GiveUpAt = 0;

int countingHook() {
  ++HookCalls;
  return GiveUpAt != 0 && HookCalls >= GiveUpAt ? 1 : 0;
}

// Sets the hook for one case and takes it away at its end.
struct CountedWait {
  explicit CountedWait(int giveUpAt) {
    HookCalls = 0;
    GiveUpAt = giveUpAt;
    openWaitHook = countingHook;
  }
  ~CountedWait() { openWaitHook = nullptr; }
};

}  // namespace

TEST(OpenForWriting, AFileUnderALeaseIsWaitedFor) {
  struct Case {
    const char* name;
    int releaseAfter;   // seconds the holder keeps the lease after its break; 0: never
    int flags;
    int giveUpAt;       // the hook's call that ends the wait; 0: none
    int expectedError;  // 0: the open succeeds
  };
  const Case cases[] = {
      {"the holder gives the lease up after 1 s", 1, O_WRONLY | O_TRUNC, 0, 0},
      {"the hook ends the wait", 0, O_WRONLY | O_TRUNC, 3, EINTR},
      {"asked not to block", 0, O_WRONLY | O_NONBLOCK, 0, EWOULDBLOCK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory dir;
    const std::string path = dir.write("trfinal.txt", "old contents\n");
    LeaseHolder holder(path, c.releaseAfter);
    if (!holder.holds) GTEST_SKIP() << "no read lease could be taken on " << path;
    CountedWait wait(c.giveUpAt);
    const auto start = Clock::now();
    errno = 0;
    const int fd = openForWriting(path.c_str(), c.flags, 0666);
    const int error = errno;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (c.expectedError == 0) {
      EXPECT_GE(fd, 0) << std::strerror(error);
      // The holder gave the lease up about 1 s after its break: the open waited for it,
      // asking the hook at every 50 ms slice.
      EXPECT_GE(seconds, 0.9);
      EXPECT_GE(HookCalls, 10);
      if (fd >= 0) {
        EXPECT_EQ(write(fd, "new", 3), 3);
        close(fd);
        EXPECT_EQ(dir.read("trfinal.txt"), "new");
      }
      continue;
    }
    EXPECT_EQ(fd, -1);
    if (fd >= 0) close(fd);
    EXPECT_EQ(error, c.expectedError) << std::strerror(error);
    EXPECT_EQ(HookCalls, c.giveUpAt);
    EXPECT_EQ(dir.read("trfinal.txt"), "old contents\n");
  }
}

// A run whose log is under a lease that is not given up waits in its open; one SIGTERM
// ends it in order (the termination line, "failure" and "status", exit code 2), and the
// file keeps its contents.
TEST(LeasedLog, OneTerminationEndsTheWaitingRun) {
  // The kernel breaks a lease itself after this many seconds: the wait must outlast the
  // test's half second.
  if (std::stoi(readFile("/proc/sys/fs/lease-break-time")) < 5)
    GTEST_SKIP() << "the kernel breaks leases within 5 s";
  TemporaryDirectory dir;
  ASSERT_EQ(runProgram(programPath("tarvrun-oscillator"), {"-i"}, dir).exitCode, 0);
  for (const char* name : {"success", "status"}) fs::remove(dir.path() / name);
  const std::string path = dir.write("leased.txt", "old contents\n");
  LeaseHolder holder(path, 0);
  if (!holder.holds) GTEST_SKIP() << "no read lease could be taken on " << path;
  RunningProgram run(dir, false, {"-s", "-w", "leased.txt"});
  ASSERT_TRUE(run.handlesTermination());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_FALSE(run.endsWithin(std::chrono::milliseconds(0))) << dir.read("run.out");
  kill(run.pid, SIGTERM);
  ASSERT_TRUE(run.endsWithin(hangLimit));
  EXPECT_EQ(run.exitCode(), 2);
  EXPECT_NE(dir.read("run.out").find("\n\ntarvrun-oscillator terminated since signal 15 raised "
                                     "(= SIGTERM; kill <process-ID>).\n"),
            std::string::npos)
      << dir.read("run.out");
  EXPECT_EQ(dir.read("failure"), "Failed\n\n");
  EXPECT_EQ(dir.read("status"), "Failed\n\n");
  EXPECT_FALSE(dir.exists("success"));
  EXPECT_EQ(dir.read("leased.txt"), "old contents\n");
}

// The other ends of a FIFO that a test holds while a run opens or looks at a name the
// FIFO took: a writer that waits in its open for a reader and then writes its lines, as
// `seq 1000 > fifo` does, and a reader that reads to the end of stream, as `cat fifo`
// does. What each got or gave tells whether the run acted as an end of the pipe.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "support/test_fixtures.h"

// The lines a writer of a pipe writes: "1\n" to "1000\n".
inline std::string pipeLines() {
  std::string lines;
  for (int k = 1; k <= 1000; ++k) lines += std::to_string(k) + "\n";
  return lines;
}

// What a reader of the FIFO open as fd (for reading, without waiting) reads from now on:
// the bytes up to the first end of stream (every writer gone after one came), or, where
// none came within hangLimit, what came until then.
inline std::string readToEndOfStream(int fd) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + hangLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 1000) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      got.append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EAGAIN && errno != EINTR) {
      break;
    }
  }
  return got;
}

// A writer of the FIFO under path: a thread that opens it for writing, waiting for a
// reader as a plain open does, writes pipeLines() and closes it. A write without a reader
// fails with EPIPE (SIGPIPE is blocked in the thread): written then counts the bytes
// that went.
class PipeWriter {
 public:
  explicit PipeWriter(std::string path) : path_(std::move(path)) {
    thread_ = std::thread([this] {
      sigset_t pipeSignal;
      sigemptyset(&pipeSignal);
      sigaddset(&pipeSignal, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
      thread_id_ = static_cast<pid_t>(syscall(SYS_gettid));
      const int fd = open(path_.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd >= 0) {
        const std::string lines = pipeLines();
        size_t done = 0;
        while (done < lines.size()) {
          const ssize_t n = write(fd, lines.data() + done, lines.size() - done);
          if (n <= 0) break;
          done += static_cast<size_t>(n);
        }
        written_ = static_cast<long>(done);
        close(fd);
      }
      ended_ = true;
    });
  }
  // A writer still waiting for a reader is given one, so that it ends.
  ~PipeWriter() {
    if (!ended_) {
      const int reader = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (reader >= 0) {
        readToEndOfStream(reader);
        close(reader);
      }
    }
    thread_.join();
  }
  PipeWriter(const PipeWriter&) = delete;
  PipeWriter& operator=(const PipeWriter&) = delete;

  // Waits until the thread waits in its open for a reader (the system call it is in, as
  // /proc shows it); false where it did not within hangLimit.
  bool awaitWaitingInOpen() const {
    const auto deadline = std::chrono::steady_clock::now() + hangLimit;
    while (std::chrono::steady_clock::now() < deadline) {
      const pid_t id = thread_id_;
      if (id != 0) {
        std::ifstream call("/proc/self/task/" + std::to_string(id) + "/syscall");
        long number = -1;
        if (call >> number && (number == SYS_openat || number == SYS_open)) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  bool ended() const { return ended_; }
  long written() const { return written_; }

 private:
  std::string path_;
  std::atomic<pid_t> thread_id_{0};
  std::atomic<bool> ended_{false};
  std::atomic<long> written_{-1};
  std::thread thread_;
};

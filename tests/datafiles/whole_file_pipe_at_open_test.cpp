// A FIFO that another program puts under the name just as the run begins to open the
// file there (right after a look at the name that found the file, or just before the
// first open of the name): the run acts on what its open reached, so the pipe is written
// as a pipe and never opened for reading. A reader of it, reading as `cat` does, gets the
// complete new contents before its end of stream, and the run succeeds; a writer's lines
// are never taken: the run's open waits for a reader, as a plain open does, and where the
// termination signal ends that wait the lines are still in the pipe for its reader. The
// file that was under the name keeps its old contents under its other name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "common/waiting_open.h"
#include "datafiles/amat_messages.h"
#include "datafiles/whole_file_calls.h"
#include "support/file_kinds.h"
#include "support/pipe_ends.h"
#include "whole_file_moved_support.h"
#include "whole_file_test_support.h"

namespace {

using namespace wholefiletest;

// The FIFO to put (made, renamed onto where) at the run's first look at the name or
// its first open of it, whichever comes first.
std::string pipeName;        // the name the run writes
std::string pipeMade;        // the FIFO, made beside it
std::string pipeWhere;       // where it goes: the name, or the file a link there leads to
bool pipeArmed = false;
int (*systemOpenName)(const char*, int, mode_t) = nullptr;
int (*systemFollow)(const char*, struct stat*) = nullptr;
int (*systemClose)(int) = nullptr;

void putPipeIfArmed(const char* path) {
  if (!pipeArmed || pipeName != path) return;
  pipeArmed = false;
  ASSERT_EQ(std::rename(pipeMade.c_str(), pipeWhere.c_str()), 0);
}

// The test's reader of the FIFO (opened for reading without waiting before the FIFO
// moved), read as `cat` reads: what came before its first end of stream (every writer
// gone after one came), looked at after each of the run's opens and closes.
int pipeReader = -1;
std::string readBeforeEnd;
bool endOfStream = false;
void readWhatCame() {
  while (pipeReader >= 0 && !endOfStream) {
    pollfd ready{pipeReader, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0) return;
    if ((ready.revents & POLLIN) != 0) {
      char buffer[4096];
      const ssize_t n = read(pipeReader, buffer, sizeof buffer);
      if (n <= 0) return;
      readBeforeEnd.append(buffer, static_cast<size_t>(n));
      continue;
    }
    endOfStream = (ready.revents & POLLHUP) != 0;
    return;
  }
}

// Opens of the FIFO for reading (by its name or through this process's descriptors),
// which no run makes.
int readingOpens = 0;
bool reachesPipe(const char* path) {
  struct stat status {};
  return stat(path, &status) == 0 && S_ISFIFO(status.st_mode);
}

int followPuttingPipe(const char* path, struct stat* status) {
  const int looked = systemFollow(path, status);
  putPipeIfArmed(path);
  return looked;
}
int openPuttingPipe(const char* path, int flags, mode_t mode) {
  putPipeIfArmed(path);
  if ((flags & O_PATH) == 0 && (flags & O_ACCMODE) != O_WRONLY && reachesPipe(path))
    readingOpens++;
  const int fd = systemOpenName(path, flags, mode);
  readWhatCame();
  return fd;
}
int closeReading(int fd) {
  const int closed = systemClose(fd);
  readWhatCame();
  return closed;
}
// The termination signal while the open waits for the reader of a FIFO.
int terminated() { return 1; }

enum class Layout { plain, secondName, symbolicLink };

class WholeFilePipeAtOpen : public MovedNameTest {
 protected:
  void SetUp() override {
    systemOpenName = saved.of(wholeFileOpenName);
    systemFollow = saved.of(wholeFileFollow);
    systemClose = saved.of(wholeFileClose);
    wholeFileOpenName = openPuttingPipe;
    wholeFileFollow = followPuttingPipe;
    wholeFileClose = closeReading;
    pipeName = name;
    pipeMade = dir.file("pipe.made");
  }
  void TearDown() override {
    if (pipeReader >= 0) close(pipeReader);
    pipeReader = -1;
    pipeArmed = false;
    openWaitHook = nullptr;
  }

  // Lays out the old file under the name as layout says; the FIFO is made and is to go
  // where the old file is. Returns the other name of the old file ("" where it has none).
  std::string layOut(Layout layout) {
    for (const char* other : {"second.txt", "target.txt", "trfinal.txt"})
      fs::remove(dir.file(other));
    readBeforeEnd.clear();
    endOfStream = false;
    readingOpens = 0;
    std::string other;
    pipeWhere = name;
    switch (layout) {
      case Layout::plain:
        writeFile(name, oldText);
        break;
      case Layout::secondName:
        writeFile(name, oldText);
        other = dir.file("second.txt");
        EXPECT_EQ(link(name.c_str(), other.c_str()), 0);
        break;
      case Layout::symbolicLink:
        other = dir.file("target.txt");
        writeFile(other, oldText);
        fs::create_symlink("target.txt", name);
        pipeWhere = other;
        // The old file is known by a second name once the FIFO took its own.
        other = dir.file("second.txt");
        EXPECT_EQ(link(pipeWhere.c_str(), other.c_str()), 0);
        break;
    }
    EXPECT_EQ(mkfifo(pipeMade.c_str(), 0600), 0);
    return other;
  }
};

const struct {
  const char* what;
  Layout layout;
} layouts[] = {
    {"a plain file", Layout::plain},
    {"a file with a second name", Layout::secondName},
    {"the file a symbolic link leads to", Layout::symbolicLink},
};

TEST_F(WholeFilePipeAtOpen, AReaderGetsTheCompleteNewContentsBeforeItsEndOfStream) {
  for (const auto& c : layouts) {
    SCOPED_TRACE(c.what);
    const std::string other = layOut(c.layout);
    pipeReader = open(pipeMade.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(pipeReader, 0);
    pipeArmed = true;
    EXPECT_EQ(writeValues(name, {1, 2}), 0) << LastErrorText;
    EXPECT_FALSE(pipeArmed) << "the name was neither looked at nor opened";
    readWhatCame();
    EXPECT_EQ(readBeforeEnd, newText);
    EXPECT_TRUE(endOfStream);
    EXPECT_EQ(readingOpens, 0);
    EXPECT_EQ(fileKind(pipeWhere), "FIFO");
    if (!other.empty()) {
      EXPECT_EQ(readFile(other), oldText);
    }
    EXPECT_EQ(privateFiles(dir.path()), std::vector<std::string>{});
    EXPECT_EQ(entries(scratch.path()), std::vector<std::string>{});
    close(pipeReader);
    pipeReader = -1;
  }
}

TEST_F(WholeFilePipeAtOpen, AWritersLinesAreNeverTaken) {
  for (const auto& c : layouts) {
    SCOPED_TRACE(c.what);
    const std::string other = layOut(c.layout);
    PipeWriter writer(pipeMade);
    ASSERT_TRUE(writer.awaitWaitingInOpen());
    pipeArmed = true;
    openWaitHook = terminated;
    EXPECT_EQ(writeValues(name, {1, 2}), 1);
    openWaitHook = nullptr;
    EXPECT_FALSE(pipeArmed) << "the name was neither looked at nor opened";
    EXPECT_EQ(std::string(LastErrorText), formatWhole(amatMsgPutOpen, name, EINTR));
    EXPECT_EQ(readingOpens, 0);
    EXPECT_FALSE(writer.ended()) << "the writer's open did not wait for a reader";
    // Its reader now gets every line.
    const int reader = open(pipeWhere.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const std::string lines = readToEndOfStream(reader);
    EXPECT_TRUE(lines == pipeLines()) << "the reader got " << lines.size() << " of "
                                      << pipeLines().size() << " bytes";
    close(reader);
    if (!other.empty()) {
      EXPECT_EQ(readFile(other), oldText);
    }
    EXPECT_EQ(privateFiles(dir.path()), std::vector<std::string>{});
  }
}

}  // namespace

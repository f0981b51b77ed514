// A file written whole whose open, or a write of whose new contents, fails for any reason
// (a directory or a missing directory under the name, a failing device, a file-size
// limit): the contents were computed, so they are kept in a private file in the first
// place that takes them (beside the name, $TMPDIR, /tmp), and the error gives the
// system's reason, says what the name holds, lists each place that refused and names the
// file that keeps them, or says that none could. A device, written straight, gathers
// nothing: its open error stays as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "amat_test_support.h"
#include "datafiles/amat_messages.h"
#include "datafiles/amatrix.h"
#include "datafiles/whole_file_calls.h"
#include "whole_file_test_support.h"

namespace {

using namespace wholefiletest;

// The place lines of an error: each place ("" for beside the name) with its refusal.
std::string placeLines(const std::vector<std::pair<std::string, int>>& places) {
  std::string text = places.empty() ? "" : amatMsgPutRefusedPlaces;
  for (const auto& [directory, error] : places)
    text += directory.empty()
                ? amattest::format(amatMsgPutNoBackupBeside, std::strerror(error))
                : amattest::format(amatMsgPutNoBackupIn, directory.c_str(), std::strerror(error));
  return text;
}

// The lines that name a private file whose creation failed with EIO as maybe left, one
// for each directory in turn, with the names the error gives them; each such file is in
// that directory and is not there (the creation failed).
std::string maybeLeftLines(const std::string& error, const std::vector<std::string>& directories) {
  std::string lines;
  const std::string before = amattest::format(amatMsgPutLeftMayBeMade, "\x01", "");
  const std::string head = before.substr(0, before.find('\x01'));
  size_t at = error.find(head);
  for (const std::string& directory : directories) {
    if (at == std::string::npos) return lines + "(no line for " + directory + ")";
    const size_t begin = at + head.size();
    const std::string file = error.substr(begin, error.find('"', begin) - begin);
    lines += amattest::format(amatMsgPutLeftMayBeMade,
                              (fs::path(directory) / fs::path(file).filename()).c_str(),
                              std::strerror(EIO));
    EXPECT_FALSE(fs::exists(file)) << file;
    at = error.find(head, begin);
  }
  return lines;
}

// Fails every creation of a file in the directory FailingDirectory with EIO (a failing
// device), others as usual.
std::string FailingDirectory;
int (*const RealCreate)(const char*, int, mode_t) = wholeFileCreate;
int createFailingIn(const char* path, int flags, mode_t mode) {
  const std::string p = path;
  if (p == FailingDirectory || fs::path(p).parent_path() == fs::path(FailingDirectory)) {
    errno = EIO;
    return -1;
  }
  return RealCreate(path, flags, mode);
}
int createFailing(const char*, int, mode_t) {
  errno = EIO;
  return -1;
}

class MatrixFileKeptOnError : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.file("trfinal.txt");
    ASSERT_EQ(writeValues(path, {7}), 0) << LastErrorText;
    ASSERT_EQ(readFile(path), oldText);
  }
  const SavedStandIns saved;
  TemporaryDirectory dir;
  TemporaryDirectory scratch;   // $TMPDIR meanwhile
  TemporaryDirectoryVariable temporaryDirectory{scratch.path()};
  std::string path;
};

// Names whose open fails: a directory under the name (its contents kept beside it), a
// missing directory and a regular file in the path (kept in $TMPDIR), and an existing
// file whose gathering file beside it cannot be made for a failing device (kept in
// $TMPDIR). The name is as it was; the kept file holds the complete new contents.
TEST_F(MatrixFileKeptOnError, FailedOpenKeepsTheNewContents) {
  fs::create_directory(dir / "adir");
  struct Case {
    const char* what;
    std::string name;
    bool failingDevice;    // creations beside the name fail with EIO
    int error;             // the open's
    bool existed;          // the name holds old contents
    int besideRefusal;     // the place beside the name refuses with (0: takes them)
  };
  const Case cases[] = {
      {"a directory", dir.file("adir"), false, EISDIR, false, 0},
      {"a missing directory", dir.file("nodir/x.txt"), false, ENOENT, false, ENOENT},
      {"a file in the path", dir.file("trfinal.txt/x.txt"), false, ENOTDIR, false, ENOTDIR},
      {"a failing device", path, true, EIO, true, EIO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FailingDirectory = dir.path().string();
    wholeFileCreate = c.failingDevice ? createFailingIn : RealCreate;
    EXPECT_EQ(writeValues(c.name, {1, 2}), 1);
    wholeFileCreate = RealCreate;
    const std::string error = LastErrorText;
    // After a failing device's error no look at the name tells what it holds: the run
    // only says that it did not touch it. Each private file whose creation failed so may
    // have been made (no look there decides it either): it is named.
    std::string expected = amattest::format(c.failingDevice ? amatMsgPutOpenKeptUnknown
                                            : c.existed     ? amatMsgPutOpenKept
                                                            : amatMsgPutOpenKeptNew,
                                            c.name.c_str(), std::strerror(c.error));
    if (c.besideRefusal != 0) expected += placeLines({{"", c.besideRefusal}});
    const std::string kept = keptFileNamed(error);
    expected += amattest::format(amatMsgPutCopyKept, kept.c_str());
    if (c.failingDevice) expected += maybeLeftLines(error, {dir.path().string()});
    EXPECT_EQ(error, expected);
    ASSERT_FALSE(kept.empty()) << error;
    EXPECT_EQ(fs::path(kept).parent_path(),
              c.besideRefusal == 0 ? fs::path(c.name).parent_path() : scratch.path());
    EXPECT_TRUE(kept.ends_with(".tmp")) << kept;
    EXPECT_EQ(readFile(kept), newText);
    EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    fs::remove(kept);
    EXPECT_EQ(readFile(path), oldText);
    EXPECT_TRUE(fs::is_empty(dir / "adir"));
    EXPECT_EQ(entries(dir.path()).size(), 2u);
  }
}

// Where no place takes the new contents (every creation fails), each place says why and
// the error says that they could not be kept; nothing is left anywhere.
TEST_F(MatrixFileKeptOnError, NoPlaceTakesThemAndEachPlaceSaysWhy) {
  wholeFileCreate = createFailing;
  EXPECT_EQ(writeValues(path, {1, 2}), 1);
  wholeFileCreate = RealCreate;
  const std::string error = LastErrorText;
  EXPECT_EQ(error, amattest::format(amatMsgPutOpenKeptUnknown, path.c_str(), std::strerror(EIO)) +
                       placeLines({{"", EIO}, {scratch.path().string(), EIO}, {"/tmp", EIO}}) +
                       amatMsgPutNotKept +
                       maybeLeftLines(error, {dir.path().string(), scratch.path().string(), "/tmp"}));
  EXPECT_EQ(readFile(path), oldText);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"trfinal.txt"});
  EXPECT_TRUE(fs::is_empty(scratch.path()));
}

// A file-size limit below the new contents: the write into the file that gathers them
// fails, and so does every place (the limit holds for each), which the error lists; the
// file keeps its old contents, a new name stays free. SIGXFSZ is ignored, as the program
// ignores it.
TEST_F(MatrixFileKeptOnError, FileSizeLimitAtAWriteIsSaidWithEveryPlace) {
  const std::vector<double> many(3000, 0.25);
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  if (saved.rlim_cur != RLIM_INFINITY && saved.rlim_cur < 100000)
    GTEST_SKIP() << "the file-size limit is already low";
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
  struct rlimit limit = saved;
  limit.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const std::string fresh = dir.file("new.txt");
  const int replaced = writeValues(path, many);
  const std::string replacedError = LastErrorText;
  const int written = writeValues(fresh, many);
  const std::string freshError = LastErrorText;
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &previous, nullptr);

  const std::string places =
      placeLines({{"", EFBIG}, {scratch.path().string(), EFBIG}, {"/tmp", EFBIG}}) +
      amatMsgPutNotKept;
  EXPECT_EQ(replaced, 1);
  EXPECT_EQ(replacedError,
            amattest::format(amatMsgPutWriteKept, path.c_str(), std::strerror(EFBIG)) + places);
  EXPECT_EQ(written, 1);
  EXPECT_EQ(freshError,
            amattest::format(amatMsgPutWriteKeptNew, fresh.c_str(), std::strerror(EFBIG)) +
                places);
  EXPECT_EQ(readFile(path), oldText);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"trfinal.txt"});
  EXPECT_TRUE(fs::is_empty(scratch.path()));
}

// A long name is named whole: the error where it fits the error text, else in a
// warning of its own that the error text points to; the same for the kept file's line.
TEST_F(MatrixFileKeptOnError, LongNamesAreNamedWhole) {
  for (const int levels : {2, 8}) {
    SCOPED_TRACE("levels " + std::to_string(levels));
    fs::path deep = dir.path();
    for (int i = 0; i < levels; i++) deep /= std::string(200, static_cast<char>('a' + i));
    fs::create_directories(deep / "adir");
    const std::string name = (deep / "adir").string();
    captureMessages();
    EXPECT_EQ(writeValues(name, {1, 2}), 1);
    currentState().host.messageCallback = nullptr;
    std::string heading(std::strlen(amatMsgPutOpenKeptNew) + name.size() + 100, '\0');
    heading.resize(static_cast<size_t>(std::snprintf(heading.data(), heading.size(),
                                                      amatMsgPutOpenKeptNew, name.c_str(),
                                                      std::strerror(EISDIR))));
    const std::string error = LastErrorText;
    std::string kept;
    for (const auto& e : fs::directory_iterator(deep))
      if (e.path().filename().string().starts_with(".adir.")) kept = e.path().string();
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(readFile(kept), newText);
    const std::string keptLine = "The complete new contents are kept in file \"" + kept + "\".\n";
    if (heading.size() < sizeof LastErrorText) {
      EXPECT_EQ(error.substr(0, heading.size()), heading);
    } else {
      EXPECT_TRUE(error.starts_with(amatMsgPutErrorAbove)) << error;
      EXPECT_NE(capturedMessages().find(heading), std::string::npos) << capturedMessages();
    }
    if (error.find(keptLine) == std::string::npos) {
      EXPECT_TRUE(error.ends_with(amatMsgPutCopyKeptAbove)) << error;
      EXPECT_NE(capturedMessages().find(keptLine), std::string::npos) << capturedMessages();
    }
    EXPECT_TRUE(levels == 2 ? error.find(keptLine) != std::string::npos
                            : error == std::string(amatMsgPutErrorAbove) + amatMsgPutCopyKeptAbove)
        << error;
    fs::remove(kept);
  }
}

// A device, written straight, gathers nothing: where its open fails (no driver behind
// the node), the error is the open's and nothing is kept.
TEST_F(MatrixFileKeptOnError, DeviceWhoseOpenFailsKeepsTheOpenError) {
  const std::string node = dir.file("node");
  // Character device 240: set aside for local use, without a driver here.
  if (mknod(node.c_str(), S_IFCHR | 0600, makedev(240, 0)) != 0)
    GTEST_SKIP() << "mknod is refused here";
  const int fd = open(node.c_str(), O_WRONLY);
  const int openError = errno;
  if (fd >= 0) {
    close(fd);
    GTEST_SKIP() << "device 240 has a driver here";
  }
  EXPECT_EQ(writeValues(node, {1, 2}), 1);
  EXPECT_EQ(std::string(LastErrorText),
            amattest::format(amatMsgPutOpen, node.c_str(), std::strerror(openError)));
  EXPECT_EQ(entries(dir.path()).size(), 2u);
  EXPECT_TRUE(fs::is_empty(scratch.path()));
}

}  // namespace

// The simulators in a directory on a FUSE mount of an object store: rclone mounts a local
// directory in its cache modes off (writes go straight to the store: a new or cut file
// is written front to back only, an existing file not cut is refused, no hard link, no
// rename that must not replace, no extended attributes) and writes (files are written
// into a local cache and stored once closed). The quick start (-i and -s of the water
// heater), a new final-state file, the run's own file replaced and the result file: the
// store holds what a run in a plain directory writes, no private file stays behind, and
// the console says what happened. Where the mount cannot carry a write (the result's row
// count, rewritten in its header after each row, without a cache), the run fails with
// exit code 2 and says why. No file written whole waits for an open that the mount
// without a cache holds while the file is open for writing (its log shows no refused
// open).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>

#include "support/fuse_mount.h"
#include "support/test_fixtures.h"

namespace {

struct CacheMode {
  const char* name;
  bool rewrites;   // a written file can be written again at an offset
};
void PrintTo(const CacheMode& mode, std::ostream* out) { *out << "cache mode " << mode.name; }

// The contents are those of the plain run (compared whole; a difference is told by sizes,
// the files being large).
void expectSameContents(const std::string& stored, const std::string& plain, const char* what) {
  EXPECT_TRUE(stored == plain) << what << ": " << stored.size() << " bytes stored, "
                               << plain.size() << " written in a plain directory";
}

// Python: the rows of matrix data_2 of a binary result file (stored transposed: a column
// a row) that its header counts, and the whole rows the file holds after that header.
const char* const countRowsPython = R"PY(
import struct, sys
data = open(sys.argv[1], 'rb').read()
size_of = {0: 8, 1: 4, 2: 4, 3: 2, 4: 2, 5: 1}
at = 0
while at + 20 <= len(data):
    kind, rows, columns, imaginary, length = struct.unpack('<5i', data[at:at + 20])
    name = data[at + 20:at + 19 + length].decode()
    start = at + 20 + length
    size = size_of[(kind // 10) % 10]
    if name == 'data_2':
        print(columns, (len(data) - start) // (rows * size))
        break
    at = start + rows * columns * size
)PY";

std::string quoted(const std::string& word) { return "'" + word + "'"; }

class FuseMount : public ::testing::TestWithParam<CacheMode> {
 protected:
  void SetUp() override {
    const std::string refusal = rcloneMountRefusal();
    if (!refusal.empty()) GTEST_SKIP() << "no FUSE mount of an object store here: " << refusal;
  }
  // A failed test shows what rclone did (its uploads, renames and errors).
  void TearDown() override {
    if (HasFailure() && dir.exists("rclone.log"))
      std::fprintf(stderr, "rclone's log:\n%s", dir.read("rclone.log").c_str());
  }

  // The console and the exit code of the run NAME on the mount.
  std::string console(const std::string& name) const { return dir.read("runs/" + name + ".out"); }
  int exitCode(const std::string& name) const {
    const std::string code = dir.read("runs/" + name + ".code");
    return code.empty() ? -1 : std::stoi(code);
  }
  // What the store holds under path (relative to the mounted directory).
  std::string stored(const std::string& path) const { return dir.read("store/" + path); }

  // The oscillator's input file of -i with StopTime 10 s and 5 intervals, as
  // "osc-trin.txt" in the test's directory (outside the mount), and a plain run of it in
  // the plain directory: its final state in own.txt, its result in trres.mat.
  void prepareOscillator() {
    ASSERT_EQ(runProgram(programPath("tarvrun-oscillator"), {"-i"}, plain).exitCode, 0);
    setInputFileValues(plain / "trin.txt", {{"StopTime", "10"}, {"nInterval", "5"}});
    dir.write("osc-trin.txt", plain.read("trin.txt"));
    const ProgramResult run =
        runProgram(programPath("tarvrun-oscillator"), {"-s", "-f", "own.txt"}, plain);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  }
  // Shell lines that make the directory osc on the mount with the prepared input file.
  static std::string oscillatorDirectoryLines() {
    return "mkdir mnt/osc && cd mnt/osc && cat \"$top/osc-trin.txt\" > trin.txt || exit 1\n";
  }

  // The rows of a result file's data_2: counted in its header, and held.
  std::pair<int, int> resultRows(const std::string& file) const {
    const ProgramResult counted = runPython(dir, countRowsPython, file);
    int header = -1, held = -1;
    if (std::sscanf(counted.out.c_str(), "%d %d", &header, &held) != 2)
      ADD_FAILURE() << file << ": " << counted.out;
    return {header, held};
  }

  // The run ended well and said nothing else: exit code 0, "Finished", no error and no
  // warning, and no private file left beside its files in directory (on the store). The
  // verdict is read from status, a copy the script made where a later run replaced it.
  void expectCleanEnd(const std::string& name, const std::string& directory,
                      const std::string& status = "success") const {
    SCOPED_TRACE(name);
    const std::string text = console(name);
    EXPECT_EQ(exitCode(name), 0) << text;
    EXPECT_EQ(text.find("Error"), std::string::npos) << text;
    EXPECT_EQ(text.find("Warning"), std::string::npos) << text;
    EXPECT_EQ(stored(directory + "/" + status), "Finished\n\n");
    expectNoPrivateFiles(directory);
  }
  // No private file (a hidden temporary file or backup) is left in directory.
  void expectNoPrivateFiles(const std::string& directory) const {
    std::string hidden;
    for (const auto& e : fs::directory_iterator(dir / ("store/" + directory))) {
      const std::string name = e.path().filename().string();
      if (name.starts_with(".")) hidden.append(" ").append(name);
    }
    EXPECT_EQ(hidden, "") << "left in " << directory;
  }

  // The run failed on the result file it cannot write on this mount and said so: exit
  // code 2, the result file's error with the system's reason, "Failed" and no "success".
  void expectResultFailure(const std::string& name, const std::string& directory) const {
    SCOPED_TRACE(name);
    const std::string text = console(name);
    EXPECT_EQ(exitCode(name), 2) << text;
    EXPECT_NE(text.find("\"trres.mat\""), std::string::npos) << text;
    EXPECT_NE(text.find(std::strerror(ESPIPE)), std::string::npos) << text;
    EXPECT_EQ(stored(directory + "/failure"), "Failed\n\n");
    EXPECT_FALSE(fs::exists(dir / ("store/" + directory + "/success")));
  }

  TemporaryDirectory dir;     // the mount, its store and the runs' consoles
  TemporaryDirectory plain;   // the same runs in a plain directory
};

// The quick start in a directory on the mount: -i writes the input file (a new file, where
// the mount refuses the link and the rename without replacing), -s the result and the
// final state.
TEST_P(FuseMount, QuickStartRuns) {
  const CacheMode mode = GetParam();
  const std::string profile = std::string(TARVRUN_SOURCE_DIR) + "/model/data/StorageTankDrawProfile.txt";
  const std::string tarvrun = quoted(programPath("tarvrun"));
  const ProgramResult mount =
      runOnRcloneMount(dir, mode.name,
                       "mkdir mnt/day && cd mnt/day && cp " + quoted(profile) + " . || exit 1\n"
                       "run i " + tarvrun + " -i\n"
                       "cat success > i-success\n"
                       "run s " + tarvrun + " -s\n");
  if (mount.exitCode == fuseMountNotMade) GTEST_SKIP() << mount.out;
  ASSERT_EQ(mount.exitCode, 0) << mount.out;

  fs::copy_file(profile, plain / "StorageTankDrawProfile.txt");
  ASSERT_EQ(runProgram(programPath("tarvrun"), {"-i"}, plain).exitCode, 0);
  const ProgramResult reference = runProgram(programPath("tarvrun"), {"-s"}, plain);
  ASSERT_EQ(reference.exitCode, 0) << reference.out << reference.err;

  expectCleanEnd("i", "day", "i-success");
  expectSameContents(stored("day/trin.txt"), plain.read("trin.txt"), "trin.txt");
  if (mode.rewrites) {
    expectCleanEnd("s", "day");
    expectSameContents(stored("day/trfinal.txt"), plain.read("trfinal.txt"), "trfinal.txt");
    const auto [counted, held] = resultRows(dir.file("store/day/trres.mat"));
    EXPECT_EQ(counted, held);
    EXPECT_EQ(counted, resultRows(plain.file("trres.mat")).first);
  } else {
    expectResultFailure("s", "day");
  }
}

// A new final-state file takes its name, its contents complete.
TEST_P(FuseMount, NewFileIsWrittenUnderItsName) {
  ASSERT_NO_FATAL_FAILURE(prepareOscillator());
  const ProgramResult mount = runOnRcloneMount(
      dir, GetParam().name,
      oscillatorDirectoryLines() + "run new " + quoted(programPath("tarvrun-oscillator")) +
          " -s -f own.txt trin.txt \"$top/new.mat\"\n");
  if (mount.exitCode == fuseMountNotMade) GTEST_SKIP() << mount.out;
  ASSERT_EQ(mount.exitCode, 0) << mount.out;
  expectCleanEnd("new", "osc");
  expectSameContents(stored("osc/own.txt"), plain.read("own.txt"), "own.txt");
}

// The run's own file, an existing trfinal.txt, is replaced: the mount shows no extended
// attributes of either file, so the rename loses nothing; no warning of a write in place.
TEST_P(FuseMount, OwnFileIsReplaced) {
  ASSERT_NO_FATAL_FAILURE(prepareOscillator());
  const ProgramResult mount = runOnRcloneMount(
      dir, GetParam().name,
      oscillatorDirectoryLines() + "printf 'old state\\n' > trfinal.txt || exit 1\n"
          "run own " + quoted(programPath("tarvrun-oscillator")) + " -s trin.txt \"$top/own.mat\"\n");
  if (mount.exitCode == fuseMountNotMade) GTEST_SKIP() << mount.out;
  ASSERT_EQ(mount.exitCode, 0) << mount.out;
  expectCleanEnd("own", "osc");
  expectSameContents(stored("osc/trfinal.txt"), plain.read("own.txt"), "trfinal.txt");
}

// The opens the mount refused, as rclone's log at level DEBUG shows them: each open it
// answers (">Open:") with an error, one line each.
std::string refusedOpens(const std::string& log) {
  std::string refused;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);)
    if (line.find(">Open:") != std::string::npos && line.find("err=<nil>") == std::string::npos)
      refused += line + "\n";
  return refused;
}

// The file that gathered new contents is read back once it is closed: without a write
// cache the mount holds a read-only open of a file still open for writing for 5 s and
// then refuses it, so each file written whole would wait that long. A new final-state
// file, then the run's own file replaced: the mount refuses no open of either run.
TEST_P(FuseMount, GatheredFileIsReadBackWithoutWaiting) {
  ASSERT_NO_FATAL_FAILURE(prepareOscillator());
  const std::string oscillator = quoted(programPath("tarvrun-oscillator"));
  const ProgramResult mount = runOnRcloneMount(
      dir, GetParam().name,
      oscillatorDirectoryLines() + "run new " + oscillator +
          " -s -f own.txt trin.txt \"$top/new.mat\"\n"
          "cat success > new-success\n"
          "run own " + oscillator + " -s -f own.txt trin.txt \"$top/own.mat\"\n",
      "DEBUG");
  if (mount.exitCode == fuseMountNotMade) GTEST_SKIP() << mount.out;
  ASSERT_EQ(mount.exitCode, 0) << mount.out;
  expectCleanEnd("new", "osc", "new-success");
  expectCleanEnd("own", "osc");
  expectSameContents(stored("osc/own.txt"), plain.read("own.txt"), "own.txt");
  EXPECT_EQ(refusedOpens(dir.read("rclone.log")), "");
}

// The result file counts the rows it holds where the mount lets its header be rewritten;
// where it does not, the run fails and says so.
TEST_P(FuseMount, ResultFileCountsItsRowsOrTheRunFails) {
  const CacheMode mode = GetParam();
  ASSERT_NO_FATAL_FAILURE(prepareOscillator());
  const ProgramResult mount = runOnRcloneMount(
      dir, mode.name,
      oscillatorDirectoryLines() + "run result " + quoted(programPath("tarvrun-oscillator")) +
          " -s -f \"$top/final.txt\"\n");
  if (mount.exitCode == fuseMountNotMade) GTEST_SKIP() << mount.out;
  ASSERT_EQ(mount.exitCode, 0) << mount.out;
  if (!mode.rewrites) {
    expectResultFailure("result", "osc");
    return;
  }
  expectCleanEnd("result", "osc");
  const auto [counted, held] = resultRows(dir.file("store/osc/trres.mat"));
  EXPECT_EQ(counted, held);
  EXPECT_GE(counted, 6);   // the start and the 5 intervals' ends at least
  expectSameContents(stored("osc/trres.mat"), plain.read("trres.mat"), "trres.mat");
  expectSameContents(readFile(dir / "final.txt"), plain.read("own.txt"), "final.txt");
}

// The lines of rclone's log that are errors about the status files.
// Not counted: rclone's hash check of a read handle, which the kernel releases after the
// close returned (a FUSE release is not waited for): where that comes after the run has
// rewritten the file it looked at, the hash of what was read differs from the stored
// file's ("ReadFileHandle.Release error: corrupted on transfer"). No call of the run was
// refused; the file ends as written.
std::string statusFileErrors(const std::string& log) {
  std::string errors;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);)
    if (line.find("ERROR") != std::string::npos &&
        line.find("ReadFileHandle.Release error: corrupted on transfer") == std::string::npos &&
        (line.find("status") != std::string::npos || line.find("success") != std::string::npos ||
         line.find("failure") != std::string::npos))
      errors += line + "\n";
  return errors;
}

// The status files of a piece of a day (its first 12 hours in the day's output interval,
// some seconds with a progress line about every second), its result and final state on a
// local disk: "status" ends with the verdict as in a plain directory, "Finished", and for
// a whole day stopped by "stop" once its integration has started and its first progress
// line is written (looked at outside the mount, where rclone keeps what was written:
// the test opens no status file on the mount while the run writes it), "Failed" beside
// "failure". Neither run says anything about the status files, and the mount refuses
// none of their opens (no error in rclone's log). The whole day starts once the piece's
// files are stored: rclone 1.60 may go on listing (but not storing) a stored file that
// was rewritten, read and removed before its new contents are stored, as the whole day's
// start removes the piece's "status" (the store and the mount then differ).
TEST_P(FuseMount, StatusFilesEndWithTheVerdict) {
  const std::string profile = std::string(TARVRUN_SOURCE_DIR) + "/model/data/StorageTankDrawProfile.txt";
  ASSERT_EQ(runProgram(programPath("tarvrun"), {"-i"}, plain).exitCode, 0);
  setInputFileValues(plain / "trin.txt", {{"StopTime", "86400"}});
  dir.write("day-trin.txt", plain.read("trin.txt"));
  setInputFileValues(plain / "trin.txt", {{"StopTime", "43200"}, {"nInterval", "50"}});
  dir.write("piece-trin.txt", plain.read("trin.txt"));
  const std::string tarvrun = quoted(programPath("tarvrun"));
  const ProgramResult mount = runOnRcloneMount(
      dir, GetParam().name,
      "mkdir mnt/day && cd mnt/day && cp " + quoted(profile) + " . || exit 1\n"
      "cat \"$top/piece-trin.txt\" > piece.txt && cat \"$top/day-trin.txt\" > day.txt || exit 1\n"
      "run piece " + tarvrun + " -s -f \"$top/piece-final.txt\" piece.txt \"$top/piece.mat\"\n"
      "cat status > piece-status\n"
      "await 'the store to hold the files of the piece' uploaded\n"
      "run stopped " + tarvrun + " -s -f \"$top/day-final.txt\" day.txt \"$top/day.mat\" &\n"
      "stopped=$!\n"
      "ended() { ! kill -0 $stopped 2>/dev/null; }\n"
      "started() { grep -q 'Integration started' \"$top/runs/stopped.out\" 2>/dev/null || ended; }\n"
      "progressed() { grep -qs 'Simulating' \"$(held day/status)\" || ended; }\n"
      "await 'the start of the integration of the whole day' started\n"
      "await 'a progress line of the whole day in its status file' progressed\n"
      "echo > stop\n"
      "wait $stopped\n");
  if (mount.exitCode == fuseMountNotMade) GTEST_SKIP() << mount.out;
  ASSERT_EQ(mount.exitCode, 0) << mount.out;
  // The piece's integration may warn of its work: only its end is looked at.
  const std::string piece = console("piece");
  EXPECT_EQ(exitCode("piece"), 0) << piece;
  EXPECT_EQ(piece.find("Error"), std::string::npos) << piece;
  EXPECT_EQ(piece.find("status file"), std::string::npos) << piece;
  EXPECT_EQ(stored("day/piece-status"), "Finished\n\n");
  const std::string stopped = console("stopped");
  EXPECT_EQ(exitCode("stopped"), 2) << stopped;
  EXPECT_NE(stopped.find("The file \"stop\" ended the run"), std::string::npos) << stopped;
  EXPECT_EQ(stopped.find("status file"), std::string::npos) << stopped;
  EXPECT_EQ(stored("day/status"), "Failed\n\n");
  EXPECT_EQ(stored("day/failure"), "Failed\n\n");
  EXPECT_FALSE(fs::exists(dir / "store/day/success"));
  EXPECT_EQ(statusFileErrors(dir.read("rclone.log")), "");
}

INSTANTIATE_TEST_SUITE_P(CacheModes, FuseMount,
                         ::testing::Values(CacheMode{"off", false}, CacheMode{"writes", true}),
                         [](const ::testing::TestParamInfo<CacheMode>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

// Runs whose final files cannot be named the usual way, with the system calls' answers
// injected by strace as a failing device or a FUSE mount over an object store gives
// them: a rename over the run's own file that fails keeps the computed state in a file
// the error names, and where every link of a new file is answered with EIO (rclone) the
// quick start still writes its files, by a copy under the name. Skipped where strace is
// missing or may not trace.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "datafiles/amat_messages.h"
#include "support/test_fixtures.h"
#include "support/traced_runs.h"

namespace {

// A message-table entry with its texts filled in.
std::string formatted(const char* format, const char* text, const char* error = "") {
  char line[2000];
  std::snprintf(line, sizeof line, format, text, error);
  return line;
}

// The private files of a whole-file write in dir (".NAME.PID.XXXXXX.tmp").
std::vector<std::string> privateFiles(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name[0] == '.' && name.ends_with(".tmp")) names.push_back(name);
  }
  return names;
}

class KeptNewContents : public TracedRuns {
 protected:
  // The command line that runs program with args, every call of calls answered with
  // the errno named (as "EIO").
  static std::string injected(const std::string& calls, const std::string& error,
                              const std::string& program, const std::string& args) {
    return traced("-e trace=" + calls + " -e inject=" + calls + ":error=" + error, program,
                  args);
  }
};

// The rename of the complete new state over the run's own file fails: the run fails
// (exit 2) and the state, whole, is in the file the error names, one `mv` away. A full
// volume leaves the file as it was and the temporary file beside it keeps the state; a
// failing device, a network mount gone or a FUSE daemon that died may have carried the
// rename out (its answer lost): the error says the file may hold either state, and the
// state is kept in a copy in $TMPDIR, off the mount that is gone, with nothing left beside
// the file.
TEST_F(KeptNewContents, FailedRenameOverTheOwnFileKeepsTheState) {
  ASSERT_EQ(run(programPath("tarvrun-oscillator") + " -i").exitCode, 0);
  setInputFileValues(file("trin.txt"), {{"StopTime", "1"}});
  ASSERT_EQ(run(programPath("tarvrun-oscillator") + " -s -f own.txt").exitCode, 0);
  ASSERT_EQ(run(programPath("tarvrun-oscillator") + " -s -f expected.txt").exitCode, 0);
  const std::string before = readFile(file("own.txt"));
  const std::string expected = readFile(file("expected.txt"));
  const struct {
    const char* name;
    int code;
    bool answerLost;
  } cases[] = {{"ENOSPC", ENOSPC, false},
               {"EIO", EIO, true},
               {"ENOTCONN", ENOTCONN, true},
               {"ECONNABORTED", ECONNABORTED, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramResult r = run(injected("rename,renameat,renameat2", c.name,
                                         "tarvrun-oscillator", "-s -f own.txt"));
    EXPECT_EQ(r.exitCode, 2) << r.out;
    EXPECT_NE(r.out.find(formatted(c.answerLost ? amatMsgPutRenameLost : amatMsgPutRename,
                                   "own.txt", std::strerror(c.code))),
              std::string::npos)
        << r.out;
    // (The rename was not carried out: strace answered it in the kernel's place.)
    EXPECT_EQ(readFile(file("own.txt")), before);
    const fs::path keeping = c.answerLost ? dir_.runsTemporaryDirectory() : dir_.path();
    const std::vector<std::string> kept = privateFiles(keeping);
    ASSERT_EQ(kept.size(), 1u) << r.out;
    if (c.answerLost) {
      EXPECT_EQ(privateFiles(dir_.path()), std::vector<std::string>{});
    }
    const std::string keptPath = c.answerLost ? (keeping / kept[0]).string() : kept[0];
    EXPECT_NE(r.out.find(formatted(amatMsgPutCopyKept, keptPath.c_str())), std::string::npos)
        << r.out;
    EXPECT_EQ(readFile(keeping / kept[0]), expected);
    fs::remove(keeping / kept[0]);
  }
}

// Every link answers EIO, as on an rclone mount: the quick start's input file and a new
// final state are copied under their names, whole, and no private file is left.
TEST_F(KeptNewContents, NewFilesAreWrittenWhereEveryLinkFails) {
  TemporaryDirectory reference;
  ASSERT_EQ(runCommand(programPath("tarvrun-oscillator") + " -i", reference).exitCode, 0);
  setInputFileValues(reference.path() / "trin.txt", {{"StopTime", "1"}});
  ASSERT_EQ(runCommand(programPath("tarvrun-oscillator") + " -s", reference).exitCode, 0);

  const ProgramResult input = run(injected("link,linkat", "EIO", "tarvrun-oscillator", "-i"));
  ASSERT_EQ(input.exitCode, 0) << input.out;
  setInputFileValues(file("trin.txt"), {{"StopTime", "1"}});
  EXPECT_EQ(readFile(file("trin.txt")), readFile(reference.path() / "trin.txt"));
  const ProgramResult state = run(injected("link,linkat", "EIO", "tarvrun-oscillator", "-s"));
  EXPECT_EQ(state.exitCode, 0) << state.out;
  EXPECT_EQ(readFile(file("trfinal.txt")), readFile(reference.path() / "trfinal.txt"));
  EXPECT_EQ(privateFiles(dir_.path()), std::vector<std::string>{});
  EXPECT_NE(readFile(file("trace.log")).find("EIO"), std::string::npos);
}

}  // namespace

// Files the program writes whole (the input file of -i, the initial-value result of -t,
// the linear system of -l, the final state of -s) replace the old file by a rename once
// they are complete: a run that continues from its own final-state file and is killed
// while writing it leaves the old file for the next continuation. A hard-linked file, or
// one whose directory refuses the rename, gets the complete new contents copied into it
// after a warning; where they cannot be gathered or do not fit, it keeps its old ones.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "datafiles/amat_messages.h"
#include "datafiles/input_file.h"
#include "datafiles/settings_image.h"
#include "common/messages.h"
#include "support/test_fixtures.h"

namespace {

std::string program() { return programPath("tarvrun-oscillator"); }

ino_t inodeOf(const fs::path& file) {
  struct stat status {};
  EXPECT_EQ(stat(file.c_str(), &status), 0) << file;
  return status.st_ino;
}

// The start time of the next continuation that a final-state file holds.
double continuationStart(const fs::path& file) {
  SimulatorSettings* state = atarvrunRead(file.c_str(), nullptr);
  EXPECT_NE(state, nullptr) << LastErrorText;
  const double start = state != nullptr ? state->StartTime : -1;
  deleteSimulatorSettings(state);
  return start;
}

// A message-table entry with its two texts filled in.
std::string formatted(const char* format, const char* first, const char* second) {
  char text[2000];
  std::snprintf(text, sizeof text, format, first, second);
  return text;
}

class ReplacedFiles : public WorkDirectory {
 protected:
  // No temporary file is left in the directory.
  void expectNoTemporaryFile() const {
    for (const auto& entry : fs::directory_iterator(file("")))
      EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
  }
};

// "-s trfinal.txt" reads its own final-state file and writes the next one over it.
TEST_F(ReplacedFiles, ContinuingOverItsOwnFinalStateFileReplacesIt) {
  ASSERT_EQ(run(program() + " -i").exitCode, 0);
  setInputFileValues(file("trin.txt"), {{"StopTime", "1"}});
  const ProgramResult first = run(program() + " -s");
  ASSERT_EQ(first.exitCode, 0) << first.out;
  const ino_t before = inodeOf(file("trfinal.txt"));
  ASSERT_EQ(chmod(file("trfinal.txt").c_str(), 0640), 0);

  const ProgramResult next = run(program() + " -s trfinal.txt");
  ASSERT_EQ(next.exitCode, 0) << next.out;
  EXPECT_NE(next.out.find("... \"trfinal.txt\" creating (final states)\n"), std::string::npos);
  EXPECT_NE(inodeOf(file("trfinal.txt")), before);
  struct stat status {};
  ASSERT_EQ(stat(file("trfinal.txt").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  expectNoTemporaryFile();

  // The continuation went on from T = 1 for one more second.
  SimulatorSettings* state = atarvrunRead(file("trfinal.txt").c_str(), nullptr);
  ASSERT_NE(state, nullptr) << LastErrorText;
  EXPECT_EQ(state->StartTime, 2.0);
  EXPECT_EQ(state->StopTime, 3.0);
  deleteSimulatorSettings(state);
}

// The input file, the initial-value result and the linear system: a second run writes
// the same bytes and leaves no temporary file. The input file of -i replaces the old
// one; -t and -l remove their old output when the run starts, so theirs is new anyway.
TEST_F(ReplacedFiles, InputTrimAndLinearSystemFilesAreWrittenWhole) {
  ASSERT_EQ(run(program() + " -i").exitCode, 0);
  struct Case {
    const char* option;
    const char* file;
    bool oldFileThere;  // the old file still exists when the new one is written
  };
  for (const Case& c : {Case{"-i", "trin.txt", true}, Case{"-t", "trres.txt", false},
                        Case{"-l", "trlin.mat", false}}) {
    const ProgramResult first = run(program() + " " + c.option);
    ASSERT_EQ(first.exitCode, 0) << c.option << "\n" << first.out;
    const std::string bytes = readFile(file(c.file));
    ASSERT_FALSE(bytes.empty()) << c.file;
    const ino_t before = inodeOf(file(c.file));
    const ProgramResult second = run(program() + " " + c.option);
    ASSERT_EQ(second.exitCode, 0) << c.option << "\n" << second.out;
    EXPECT_EQ(readFile(file(c.file)), bytes) << c.file;
    if (c.oldFileThere) {
      EXPECT_NE(inodeOf(file(c.file)), before) << c.file;
    }
  }
  expectNoTemporaryFile();
}

// The final-state file under a second name: the continuation writes it in place, so the
// other name holds the new state too, after a warning that says why.
TEST_F(ReplacedFiles, HardLinkedFinalStateFileKeepsBothNames) {
  ASSERT_EQ(run(program() + " -i").exitCode, 0);
  setInputFileValues(file("trin.txt"), {{"StopTime", "1"}});
  ASSERT_EQ(run(program() + " -s").exitCode, 0);
  ASSERT_EQ(link(file("trfinal.txt").c_str(), file("state.txt").c_str()), 0);
  const ino_t before = inodeOf(file("trfinal.txt"));

  const ProgramResult next = run(program() + " -s trfinal.txt");
  ASSERT_EQ(next.exitCode, 0) << next.out;
  EXPECT_EQ(inodeOf(file("trfinal.txt")), before);
  EXPECT_EQ(inodeOf(file("state.txt")), before);
  EXPECT_EQ(continuationStart(file("state.txt")), 2.0);
  EXPECT_NE(next.out.find("File \"trfinal.txt\" is written in place: it has other names"),
            std::string::npos)
      << next.out;
  expectNoTemporaryFile();
}

// A second user continues from the first one's final-state file (0666) in a sticky
// world-writable directory, which refuses to rename a new file over it: the state is
// written into the file, after a warning that names it.
TEST_F(ReplacedFiles, AnotherUsersFinalStateFileInAStickyDirectory) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ASSERT_EQ(run(program() + " -i").exitCode, 0);
  setInputFileValues(file("trin.txt"), {{"StopTime", "1"}});
  ASSERT_EQ(run(program() + " -s").exitCode, 0);
  for (const auto& entry : fs::directory_iterator(file("")))
    if (entry.path().filename() != "trfinal.txt") fs::remove(entry.path());
  ASSERT_EQ(chmod(file("trfinal.txt").c_str(), 0666), 0);
  ASSERT_EQ(chmod(file("").c_str(), 01777), 0);
  const ino_t before = inodeOf(file("trfinal.txt"));

  const ProgramResult next =
      run("setpriv --reuid=65534 --regid=65534 --clear-groups " + program() + " -s trfinal.txt");
  ASSERT_EQ(next.exitCode, 0) << next.out;
  EXPECT_NE(next.out.find("File \"trfinal.txt\" is written in place"), std::string::npos)
      << next.out;
  EXPECT_NE(next.out.find("(Operation not permitted)"), std::string::npos) << next.out;
  EXPECT_EQ(inodeOf(file("trfinal.txt")), before);
  EXPECT_EQ(continuationStart(file("trfinal.txt")), 2.0);
  expectNoTemporaryFile();
}

// The final-state file mounted on its own (as a container's single-file mount): the
// rename over it fails with EBUSY, so the state is written into the mounted file. In a
// mount namespace of the command's own; skipped where this process may not mount.
TEST_F(ReplacedFiles, FinalStateFileMountedOnItsOwn) {
  ASSERT_EQ(run(program() + " -i").exitCode, 0);
  setInputFileValues(file("trin.txt"), {{"StopTime", "1"}});
  ASSERT_EQ(run(program() + " -s").exitCode, 0);
  fs::rename(file("trfinal.txt"), file("mounted.txt"));
  writeFile(file("trfinal.txt"), "");
  constexpr int cannotMount = 77;
  const ProgramResult next =
      run("unshare -m sh -c 'mount --bind mounted.txt trfinal.txt || exit " +
          std::to_string(cannotMount) + "; exec " + program() + " -s trfinal.txt' 2>&1");
  if (next.exitCode == cannotMount) GTEST_SKIP() << "cannot mount: " << next.out;
  ASSERT_EQ(next.exitCode, 0) << next.out;
  EXPECT_NE(next.out.find("(Device or resource busy)"), std::string::npos) << next.out;
  EXPECT_EQ(continuationStart(file("mounted.txt")), 2.0);
  EXPECT_EQ(readFile(file("trfinal.txt")), "");
  expectNoTemporaryFile();
}

// Continuations whose final state cannot be written, for real: a file-size limit, a full
// volume, a volume without a free inode. Each run fails (exit 2) with the message of the
// step that failed, and the final-state file keeps its old contents under every name,
// with no temporary file left. The volumes are small file systems in memory, mounted in
// a mount namespace of the run's own; those cases are skipped where this process may
// not mount.
TEST_F(ReplacedFiles, FinalStateThatCannotBeWrittenLeavesTheOldFile) {
  ASSERT_EQ(run(program() + " -i").exitCode, 0);
  setInputFileValues(file("trin.txt"), {{"StopTime", "1"}});
  ASSERT_EQ(run(program() + " -s").exitCode, 0);
  fs::rename(file("trfinal.txt"), file("state.txt"));
  const std::string state = readFile(file("state.txt"));
  ASSERT_GT(state.size(), 4096u);
  const std::string oldState = "an old state\n";   // smaller than the new one
  fs::create_directory(file("vol"));
  fs::create_directory(file("after"));
  const bool mayMount =
      run("unshare -m sh -c 'mount -t tmpfs -o size=64k tmpfs vol' 2>&1").exitCode == 0;
  const std::string fillBlocks = "dd if=/dev/zero of=vol/fill bs=4096 2>/dev/null\n";
  const std::string fillInodes =
      "i=0; while [ $i -lt 100 ] && touch vol/n$i 2>/dev/null; do i=$((i+1)); done\n";
  const std::string writeOldState = "printf 'an old state\\n' > ";

  struct Case {
    const char* name;
    bool mounts;               // runs in a mount namespace with vol a small tmpfs
    std::string mountOptions;  // of the tmpfs
    std::string setup;         // shell lines before the run
    std::string arguments;     // of the run
    std::string message;       // in the run's output
    std::string written;       // the final-state file, after the run
    std::string oldContents;   // its old contents
    std::string otherName;     // its second name (a hard link), if any
  };
  const Case cases[] = {
      {"hard-linked, file-size limit", false, "",
       "cp state.txt trfinal.txt; ln trfinal.txt day1.txt\n", "-s trfinal.txt",
       "\"trfinal.txt\":\nFile too large", "trfinal.txt", state, "day1.txt"},
      {"hard-linked, full volume", true, "size=64k",
       writeOldState + "vol/trfinal.txt; ln vol/trfinal.txt vol/day1.txt\n" + fillBlocks,
       "-s -f vol/trfinal.txt state.txt", "\"vol/trfinal.txt\":\nNo space left on device",
       "after/trfinal.txt", oldState, "after/day1.txt"},
      {"mounted on its own from a full volume", true, "size=64k",
       writeOldState + "vol/mounted.txt; : > trfinal.txt\n" + fillBlocks +
           "mount --bind vol/mounted.txt trfinal.txt || exit 77\n",
       "-s state.txt", formatted(amatMsgPutNoRoom, "trfinal.txt", "No space left on device"),
       "after/mounted.txt", oldState, ""},
      {"no inode for the temporary file", true, "size=1m,nr_inodes=8",
       "cp state.txt vol/trfinal.txt\n" + fillInodes, "-s -f vol/trfinal.txt vol/trfinal.txt",
       "Error opening file \"vol/trfinal.txt\": No space left on device", "after/trfinal.txt",
       state, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.mounts && !mayMount) {
      std::printf("skipped \"%s\": this process may not mount\n", c.name);
      continue;
    }
    for (const auto& entry : fs::directory_iterator(file("after"))) fs::remove(entry.path());
    for (const char* name : {"trfinal.txt", "day1.txt"}) fs::remove(file(name));
    std::string script;
    if (c.mounts) script += "mount -t tmpfs -o " + c.mountOptions + " tmpfs vol || exit 77\n";
    script += c.setup;
    if (!c.mounts) script += "trap '' XFSZ; ulimit -f 4\n";
    script += program() + " " + c.arguments + " > run.txt 2>&1; code=$?\n";
    if (c.mounts) script += "cp vol/* after/ 2>/dev/null; ls -A vol > after/listing\n";
    script += "exit $code\n";
    writeFile(file("scenario.sh"), script);
    const ProgramResult result = run(std::string(c.mounts ? "unshare -m " : "") + "sh scenario.sh");
    const std::string out = readFile(file("run.txt"));
    EXPECT_EQ(result.exitCode, 2) << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(out.find("written in place"), std::string::npos) << out;
    EXPECT_EQ(readFile(file(c.written)), c.oldContents);
    if (!c.otherName.empty()) {
      EXPECT_EQ(readFile(file(c.otherName)), c.oldContents);
    }
    if (c.mounts) {
      EXPECT_EQ(readFile(file("after/listing")).find(".tmp"), std::string::npos)
          << readFile(file("after/listing"));
    }
    expectNoTemporaryFile();
  }
}

}  // namespace

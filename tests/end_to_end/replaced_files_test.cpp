// Files the program writes whole (the input file of -i, the initial-value result of -t,
// the linear system of -l, the final state of -s) replace the old file by a rename once
// they are complete: a run that continues from its own final-state file and is killed
// while writing it leaves the old file for the next continuation. A hard-linked file, or
// one whose directory refuses the rename, gets the complete new contents copied into it
// after a warning; where they cannot be gathered or do not fit, it keeps its old ones.
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "datafiles/amat_messages.h"
#include "datafiles/whole_file_test_support.h"
#include "datafiles/input_file.h"
#include "datafiles/settings_image.h"
#include "common/messages.h"
#include "support/scratch_volumes.h"
#include "support/test_fixtures.h"

namespace {

using wholefiletest::keptFileNamed;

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

// A continuation whose final state cannot be written, and what it must leave.
struct UnwritableCase {
  const char* name;
  std::string mountOptions;  // of a small tmpfs mounted on vol in the run's own mount
                             // namespace; empty: no mount, a file-size limit instead
  std::string setup;         // shell lines before the run
  std::string arguments;     // of the run
  std::string message;       // in the run's output
  std::string written;       // the final-state file, after the run
  std::string oldContents;   // its old contents
  std::string otherName;     // its second name (a hard link), if any
  bool newKept = false;      // the complete new state is kept in a file beside it, which
                             // the message names
};

class ReplacedFiles : public WorkDirectory {
 protected:
  // No temporary file is left in the directory.
  void expectNoTemporaryFile() const {
    for (const auto& entry : fs::directory_iterator(file("")))
      EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
  }

  // A first run to T = 1 whose final state is then "state.txt", for continuations to
  // start from; returns its contents.
  std::string startingState() const {
    EXPECT_EQ(run(program() + " -i").exitCode, 0);
    setInputFileValues(file("trin.txt"), {{"StopTime", "1"}});
    EXPECT_EQ(run(program() + " -s").exitCode, 0);
    fs::rename(file("trfinal.txt"), file("state.txt"));
    return readFile(file("state.txt"));
  }

  // Why this process may not mount a file system in a mount namespace of its own (the
  // output of the attempt), or "" where it may. Leaves the empty directory "vol".
  std::string mountRefusal() const {
    fs::create_directories(file("vol"));
    const ProgramResult probe = run("unshare -m sh -c 'mount -t tmpfs -o size=64k tmpfs vol' 2>&1");
    if (probe.exitCode == 0) return "";
    return probe.out.empty() ? "unshare or mount failed" : probe.out;
  }

  // Runs the continuation of c (in a mount namespace of its own where it mounts) and
  // checks that it fails with its message and leaves the old file under every name.
  void expectOldFileKept(const UnwritableCase& c) const {
    SCOPED_TRACE(c.name);
    const bool mounts = !c.mountOptions.empty();
    fs::create_directories(file("vol"));
    fs::create_directories(file("after"));
    for (const auto& entry : fs::directory_iterator(file("after"))) fs::remove(entry.path());
    for (const char* name : {"trfinal.txt", "day1.txt"}) fs::remove(file(name));
    std::string script;
    if (mounts) script += "mount -t tmpfs -o " + c.mountOptions + " tmpfs vol || exit 77\n";
    script += c.setup;
    if (!mounts) script += "trap '' XFSZ; ulimit -f 4\n";
    script += program() + " " + c.arguments + " > run.txt 2>&1; code=$?\n";
    if (mounts) script += "cp vol/* after/ 2>/dev/null; ls -A vol > after/listing\n";
    script += "exit $code\n";
    writeFile(file("scenario.sh"), script);
    const ProgramResult result = run(std::string(mounts ? "unshare -m " : "") + "sh scenario.sh");
    const std::string out = readFile(file("run.txt"));
    EXPECT_EQ(result.exitCode, 2) << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(out.find("written in place"), std::string::npos) << out;
    EXPECT_EQ(readFile(file(c.written)), c.oldContents);
    if (!c.otherName.empty()) {
      EXPECT_EQ(readFile(file(c.otherName)), c.oldContents);
    }
    if (mounts) {
      EXPECT_EQ(readFile(file("after/listing")).find(".tmp"), std::string::npos)
          << readFile(file("after/listing"));
    }
    const std::string kept = keptFileNamed(out);
    if (c.newKept) {
      ASSERT_NE(kept, "") << out;
      EXPECT_EQ(continuationStart(file(kept)), 2.0);
      fs::remove(file(kept));
    } else {
      EXPECT_EQ(kept, "") << out;
    }
    expectNoTemporaryFile();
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

// Why a program of this build cannot run without /proc ("" where it can): the address
// sanitizer reads its options from /proc/self/environ and its leak check the process's
// threads from /proc, so a sanitized program fails at its end where /proc is hidden.
std::string withoutProcRefusal() {
#if defined(__SANITIZE_ADDRESS__)
  return "the address sanitizer of this build needs /proc";
#else
  return "";
#endif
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

// A second user continues from the first one's write-only final-state file (0222) in a
// sticky directory: its old contents cannot be read for a backup, so it is not written
// and the run fails (exit 2), saying why; the state the run computed is kept in a
// private file beside it, which the error names.
TEST_F(ReplacedFiles, UnreadableFinalStateFileKeepsTheComputedState) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ASSERT_EQ(run(program() + " -i").exitCode, 0);
  setInputFileValues(file("trin.txt"), {{"StopTime", "1"}});
  ASSERT_EQ(run(program() + " -s").exitCode, 0);
  ASSERT_EQ(run("cp trfinal.txt state.txt && chown 1000:1000 trfinal.txt").exitCode, 0);
  for (const auto& entry : fs::directory_iterator(file("")))
    if (entry.path().filename() != "trfinal.txt" && entry.path().filename() != "state.txt")
      fs::remove(entry.path());
  const std::string oldState = readFile(file("trfinal.txt"));
  ASSERT_EQ(chmod(file("trfinal.txt").c_str(), 0222), 0);
  ASSERT_EQ(chmod(file("").c_str(), 01777), 0);

  const ProgramResult next = run("setpriv --reuid=65534 --regid=65534 --clear-groups " +
                                 program() + " -s -f trfinal.txt state.txt");
  EXPECT_EQ(next.exitCode, 2) << next.out;
  EXPECT_NE(next.out.find(formatted(amatMsgPutUnreadable, "trfinal.txt", "Permission denied")),
            std::string::npos)
      << next.out;
  EXPECT_EQ(readFile(file("trfinal.txt")), oldState);
  const std::string keptLine = "The complete new contents are kept in file \"";
  const size_t at = next.out.find(keptLine);
  ASSERT_NE(at, std::string::npos) << next.out;
  const size_t begin = at + keptLine.size();
  const std::string kept = next.out.substr(begin, next.out.find('"', begin) - begin);
  EXPECT_TRUE(kept.starts_with(".trfinal.txt.") && kept.ends_with(".tmp")) << kept;
  EXPECT_EQ(continuationStart(file(kept)), 2.0);
}

// The events on a name in a watched directory, as inotify reports them.
struct NameEvents {
  bool overflow = false;   // the queue overflowed: events were lost
  uint32_t seen = 0;       // the events on the name, or-ed
};

// Reads every event queued on the inotify descriptor fd (non-blocking) and keeps those on
// name.
NameEvents eventsOn(int fd, const std::string& name) {
  NameEvents events;
  alignas(inotify_event) char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return events;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if ((event->mask & IN_Q_OVERFLOW) != 0) events.overflow = true;
      if (event->len > 0 && name == event->name) events.seen |= event->mask;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

// Without /proc (a chroot, a minimal container; here an empty /proc mounted in a mount
// namespace of the run's own) no file without a name can be linked and the old contents
// of a file written in place are read through its name. A new final-state file goes
// into a private file beside the name and takes the name only once complete: watched
// from outside the run's namespace, the name only arrives (a rename or a link) and no
// write is made under it. A hard-linked final-state file is still written in place, its
// old contents read through its name, which still leads to it. No temporary file is
// left. Skipped where this process may not mount.
TEST_F(ReplacedFiles, FinalStateFilesWithoutProc) {
  const std::string refusal = mountRefusal();
  if (!refusal.empty()) GTEST_SKIP() << "this process may not mount: " << refusal;
  if (!withoutProcRefusal().empty()) GTEST_SKIP() << withoutProcRefusal();
  ASSERT_EQ(run(program() + " -i").exitCode, 0);
  setInputFileValues(file("trin.txt"), {{"StopTime", "1"}});
  const struct {
    const char* name;
    bool hardLinked;   // the final-state file exists with a second name "state.txt"
  } cases[] = {{"a new file", false}, {"a hard-linked file", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"trfinal.txt", "state.txt"}) fs::remove(file(name));
    if (c.hardLinked) {
      ASSERT_EQ(run(program() + " -s").exitCode, 0);
      ASSERT_EQ(link(file("trfinal.txt").c_str(), file("state.txt").c_str()), 0);
    }
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, file("").c_str(),
                                IN_CREATE | IN_MOVED_TO | IN_MODIFY),
              0);
    writeFile(file("scenario.sh"),
              "mount -t tmpfs -o size=64k tmpfs /proc || exit 77\n"
              "test -e /proc/self/fd/0 && exit 78\n" +
                  program() + (c.hardLinked ? " -s trfinal.txt" : " -s") + " > run.txt 2>&1\n");
    const ProgramResult result = run("unshare -m --propagation private sh scenario.sh");
    const NameEvents events = eventsOn(watch, "trfinal.txt");
    close(watch);
    ASSERT_NE(result.exitCode, 77) << "cannot mount over /proc: " << result.out;
    ASSERT_NE(result.exitCode, 78) << "/proc still there";
    EXPECT_EQ(result.exitCode, 0) << readFile(file("run.txt"));
    if (c.hardLinked) {
      EXPECT_EQ(continuationStart(file("state.txt")), 2.0);
    } else {
      EXPECT_EQ(continuationStart(file("trfinal.txt")), 1.0);
      ASSERT_FALSE(events.overflow);
      EXPECT_NE(events.seen & (IN_MOVED_TO | IN_CREATE), 0u);
      EXPECT_EQ(events.seen & IN_MODIFY, 0u)
          << "the name was written into: events " << std::hex << events.seen;
    }
    expectNoTemporaryFile();
  }
}

// The final-state file mounted on its own (as a container's single-file mount): the
// rename over it fails with EBUSY, so the state is written into the mounted file. In a
// mount namespace of the command's own; skipped where this process may not mount.
TEST_F(ReplacedFiles, FinalStateFileMountedOnItsOwn) {
  const std::string refusal = mountRefusal();
  if (!refusal.empty()) GTEST_SKIP() << "this process may not mount: " << refusal;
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

// Continuations whose final state cannot be written, for real: a file-size limit here,
// full volumes below. Each run fails (exit 2) with the message of the step that failed,
// and the final-state file keeps its old contents under every name, with no temporary
// file left.
TEST_F(ReplacedFiles, FinalStateThatCannotBeWrittenLeavesTheOldFile) {
  const std::string state = startingState();
  ASSERT_GT(state.size(), 4096u);
  expectOldFileKept({"hard-linked, file-size limit", "",
                     "cp state.txt trfinal.txt; ln trfinal.txt day1.txt\n", "-s trfinal.txt",
                     formatted(amatMsgPutWriteKept, "trfinal.txt", "File too large"),
                     "trfinal.txt", state, "day1.txt"});
}

// A full volume, a volume without a free inode: small file systems in memory, mounted in
// a mount namespace of the run's own; skipped where this process may not mount. The new
// state that the full volume does not take is kept in TMPDIR, named (see FullVolume).
TEST_F(ReplacedFiles, FinalStateThatCannotBeWrittenOnAFullVolumeLeavesTheOldFile) {
  const std::string refusal = mountRefusal();
  if (!refusal.empty()) GTEST_SKIP() << "this process may not mount: " << refusal;
  const std::string state = startingState();
  ASSERT_GT(state.size(), 4096u);
  const std::string oldState = "an old state\n";   // smaller than the new one
  const std::string fillBlocks = "dd if=/dev/zero of=vol/fill bs=4096 2>/dev/null\n";
  const std::string fillInodes =
      "i=0; while [ $i -lt 100 ] && touch vol/n$i 2>/dev/null; do i=$((i+1)); done\n";
  const std::string writeOldState = "printf 'an old state\\n' > ";
  // The new state that does not fit is kept there (in the work directory).
  const std::string keepInSpare = "mkdir -p spare && export TMPDIR=$PWD/spare\n";
  const UnwritableCase cases[] = {
      {"hard-linked, full volume", "size=64k",
       writeOldState + "vol/trfinal.txt; ln vol/trfinal.txt vol/day1.txt\n" + fillBlocks +
           keepInSpare,
       "-s -f vol/trfinal.txt state.txt", formatted(amatMsgPutNoSpace, "vol/trfinal.txt", ""),
       "after/trfinal.txt", oldState, "after/day1.txt", true},
      {"mounted on its own from a full volume", "size=64k",
       writeOldState + "vol/mounted.txt; : > trfinal.txt\n" + fillBlocks +
           "mount --bind vol/mounted.txt trfinal.txt || exit 77\n",
       "-s state.txt", formatted(amatMsgPutNoRoom, "trfinal.txt", "No space left on device"),
       "after/mounted.txt", oldState, "", true},
      {"no inode for the temporary file", "size=1m,nr_inodes=8",
       "cp state.txt vol/trfinal.txt\n" + fillInodes + keepInSpare,
       "-s -f vol/trfinal.txt vol/trfinal.txt",
       formatted(amatMsgPutNoSpace, "vol/trfinal.txt", ""), "after/trfinal.txt", state, "", true},
  };
  for (const UnwritableCase& c : cases) expectOldFileKept(c);
}

// An old final-state file that is all holes (600 KiB of them), hard-linked, on a nearly
// full tmpfs of 1 MiB: the temporary file with the new state fits, the copy into the
// holes runs out of room part way. Only what the copy changed is written back, so the
// file keeps its old contents and size and the run says so (exit 2), naming the one
// file that keeps the new state; the backup, made in TMPDIR for want of room beside the
// file, is gone. Skipped where this process may not mount.
TEST_F(ReplacedFiles, FinalStateOverAFileWithHolesOnAFullVolume) {
  const std::string refusal = mountRefusal();
  if (!refusal.empty()) GTEST_SKIP() << "this process may not mount: " << refusal;
  const std::string state = startingState();
  const size_t pages = (state.size() + 4095) / 4096;
  ASSERT_GE(pages, 2u);
  // Room for the temporary file and one page of the copy.
  const long room = static_cast<long>((pages + 1) * 4096);
  fs::create_directories(file("after"));
  fs::create_directories(file("tmpdir"));
  std::string script = withSystemTools;
  script += mountVolumeLines({"tmpfs", "1m", ""}, "vol");
  script += "truncate -s 600K vol/trfinal.txt && ln vol/trfinal.txt vol/day1.txt || exit 1\n";
  script += fillVolumeLines("vol", room);
  script += "TMPDIR=$PWD/tmpdir " + program() + " -s -f vol/trfinal.txt state.txt > run.txt 2>&1\n"
            "code=$?\n"
            "stat -c %s vol/day1.txt > after/size\n"
            "tr -d '\\000' < vol/day1.txt | wc -c > after/nonzero\n"
            "ls -A vol | grep -v '^fill' > after/listing\n"
            "ls -A tmpdir > after/tmpdir\n"
            "for f in vol/.trfinal.txt.*.tmp; do cp \"$f\" after/kept.txt; done\n"
            "exit $code\n";
  const ProgramResult result = runInOwnMountNamespace(dir_, script);
  if (result.exitCode == volumeNotMade) GTEST_SKIP() << "cannot mount: " << result.out;
  const std::string out = readFile(file("run.txt"));
  EXPECT_EQ(result.exitCode, 2) << out << result.out;
  EXPECT_NE(out.find(formatted(amatMsgPutCopyUnchanged, "vol/trfinal.txt",
                               "No space left on device")),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("Its old contents are kept"), std::string::npos) << out;
  EXPECT_EQ(readFile(file("after/size")), "614400\n");
  EXPECT_EQ(readFile(file("after/nonzero")), "0\n");
  const std::string listing = readFile(file("after/listing"));
  EXPECT_NE(listing.find(".tmp\n"), std::string::npos) << listing;
  EXPECT_EQ(listing.find(".bak"), std::string::npos) << listing;
  EXPECT_EQ(readFile(file("after/tmpdir")), "");
  EXPECT_EQ(continuationStart(file("after/kept.txt")), 2.0);
}

// The same file of holes, in a directory that takes no new file (chattr +i) on a full
// tmpfs of 1 MiB: the new state is gathered in memory, the backup is made in TMPDIR, and
// the copy into the holes finds no room at its first write. The file keeps its old
// contents and size, and the run says so (exit 2), naming the file in TMPDIR that keeps
// the new state whole; the backup is gone. Skipped where this process may not mount or
// lock a directory.
TEST_F(ReplacedFiles, StateGatheredInMemoryIsKeptWhereTheCopyFindsNoRoom) {
  const std::string refusal = mountRefusal();
  if (!refusal.empty()) GTEST_SKIP() << "this process may not mount: " << refusal;
  ASSERT_FALSE(startingState().empty());
  fs::create_directories(file("after"));
  fs::create_directories(file("tmpdir"));
  std::string script = withSystemTools;
  script += mountVolumeLines({"tmpfs", "1m", ""}, "vol");
  script += "mkdir vol/d && truncate -s 600K vol/d/trfinal.txt || exit 1\n";
  script += fillVolumeLines("vol", 0);
  script += "chattr +i vol/d || exit " + std::to_string(volumeNotMade) + "\n"
            "TMPDIR=$PWD/tmpdir " + program() + " -s -f vol/d/trfinal.txt state.txt > run.txt 2>&1\n"
            "code=$?\n"
            "chattr -i vol/d\n"
            "stat -c %s vol/d/trfinal.txt > after/size\n"
            "tr -d '\\000' < vol/d/trfinal.txt | wc -c > after/nonzero\n"
            "ls -A vol/d > after/listing\n"
            "ls -A tmpdir > after/tmpdir\n"
            "exit $code\n";
  const ProgramResult result = runInOwnMountNamespace(dir_, script);
  if (result.exitCode == volumeNotMade) GTEST_SKIP() << "cannot mount or lock: " << result.out;
  const std::string out = readFile(file("run.txt"));
  EXPECT_EQ(result.exitCode, 2) << out << result.out;
  EXPECT_NE(out.find(formatted(amatMsgPutCopyUnchanged, "vol/d/trfinal.txt",
                               "No space left on device")),
            std::string::npos)
      << out;
  EXPECT_EQ(readFile(file("after/size")), "614400\n");
  EXPECT_EQ(readFile(file("after/nonzero")), "0\n");
  EXPECT_EQ(readFile(file("after/listing")), "trfinal.txt\n");
  // The one file left in TMPDIR is the one the error names, and a continuation starts
  // from the state it keeps.
  const std::vector<std::string> left = textLines(readFile(file("after/tmpdir")));
  ASSERT_EQ(left.size(), 1u) << readFile(file("after/tmpdir")) << out;
  const std::string kept = keptFileNamed(out);
  EXPECT_EQ(kept, file("tmpdir/" + left[0])) << out;
  EXPECT_EQ(continuationStart(kept), 2.0);
}

// A hard-linked final-state file of 54 kB more than the new state, on a full tmpfs that
// is also /tmp, with room for the new state gathered beside it and 20 kB more: no place
// gives a backup of the old contents its room, so no warning names a backup (none
// exists), the error lists the places that refused, the file keeps its old contents under
// both names, and the new state stays in the file the error names. Skipped where this
// process may not mount.
TEST_F(ReplacedFiles, NoBackupOnAFullVolumeThatIsAlsoTmpIsNamedNowhere) {
  const std::string refusal = mountRefusal();
  if (!refusal.empty()) GTEST_SKIP() << "this process may not mount: " << refusal;
  const std::string state = startingState();
  const long stateRoom = static_cast<long>((state.size() + 4095) / 4096 * 4096);
  const long oldSize = static_cast<long>(state.size()) + 54 * 1024;
  fs::create_directories(file("after"));
  std::string script = withSystemTools;
  script += mountVolumeLines({"tmpfs", "1m", ""}, "vol");
  script += "yes 'an old state' | head -c " + std::to_string(oldSize) +
            " > vol/trfinal.txt && ln vol/trfinal.txt vol/day1.txt && cp vol/day1.txt old.txt"
            " || exit 1\n";
  script += fillVolumeLines("vol", stateRoom + 20 * 1024);
  // The working directory stays reachable by relative paths under the mount on /tmp.
  std::string command;
  script += keepProgramOverTmpLines(program(), &command);
  script += "mount --bind vol /tmp || exit " + std::to_string(volumeNotMade) + "\n";
  script += "unset TMPDIR\n" + command +
            " -s -f vol/trfinal.txt state.txt > run.txt 2>&1\n"
            "code=$?\n"
            "cp vol/trfinal.txt after/trfinal.txt; cp vol/day1.txt after/day1.txt\n"
            "ls -A vol | grep -v '^fill' > after/listing\n"
            "for f in vol/.trfinal.txt.*.tmp; do cp \"$f\" after/kept.txt; done\n"
            "exit $code\n";
  const ProgramResult result = runInOwnMountNamespace(dir_, script);
  if (result.exitCode == volumeNotMade) GTEST_SKIP() << "cannot mount: " << result.out;
  const std::string out = readFile(file("run.txt"));
  EXPECT_EQ(result.exitCode, 2) << out << result.out;
  EXPECT_EQ(out.find("written in place"), std::string::npos) << out;
  EXPECT_EQ(out.find(".bak"), std::string::npos) << out;
  const std::string noSpace = std::strerror(ENOSPC);
  EXPECT_NE(out.find(formatted(amatMsgPutNoBackup, "vol/trfinal.txt", "") +
                     formatted(amatMsgPutNoBackupBeside, noSpace.c_str(), "") +
                     formatted(amatMsgPutNoBackupIn, "/tmp", noSpace.c_str())),
            std::string::npos)
      << out;
  const std::string oldContents = readFile(file("old.txt"));
  EXPECT_EQ(readFile(file("after/trfinal.txt")), oldContents);
  EXPECT_EQ(readFile(file("after/day1.txt")), oldContents);
  const std::string listing = readFile(file("after/listing"));
  EXPECT_EQ(listing.find(".bak"), std::string::npos) << listing;
  EXPECT_EQ(fs::path(keptFileNamed(out)).parent_path(), fs::path("vol")) << out;
  EXPECT_EQ(continuationStart(file("after/kept.txt")), 2.0);
}

// Where the final-state file of a continuation sits on a volume.
enum class Placement {
  // It has a second name: it is written in place, and a file made beside it for the
  // while (a backup of the old contents or the gathered new ones) takes room too.
  linked,
  // Its directory takes no new file (chattr +i, which holds for root too): it is written
  // in place, and nothing made beside it takes room.
  lockedDirectory,
  // Its name is 250 characters long, more than the name of a file made beside it can
  // hold whole: it is still replaced by a rename (a new inode), as the run's own file
  // with one name is, and the new file takes the room of the new contents.
  longName,
};

// Final states written on real block volumes: ext4, which reserves the room for the new
// contents with fallocate, and ext2, which cannot (fallocate keeping the size is not
// supported there), so the writer finds out when a write fails. Each case makes a 4 MiB
// volume of 1 KiB blocks, mounts it through a loop device in a mount namespace of the
// run's own and fills it until a chosen room is left. Where the new contents do not fit,
// the run fails (exit 2) saying so, the file keeps its old contents under every name and
// its old blocks, and the volume has as much free room as before the run: what the
// attempt took is given back. Where they fit, they are written in place (the same inode)
// or, for the long name, by a rename (a new inode). No file stays behind on the volume;
// where the new contents do not fit, they are kept in TMPDIR, in the one file the error
// names. Skipped where this process may not make or mount such a volume or lock a
// directory on it.
TEST_F(ReplacedFiles, FinalStateWrittenOnBlockVolumes) {
  for (const char* fileSystem : {"ext4", "ext2"}) {
    const std::string refusal = volumeRefusal(volumeKind(fileSystem), dir_);
    if (!refusal.empty()) GTEST_SKIP() << "cannot make the volume: " << refusal;
  }
  startingState();
  // The new final state, written where there is room: its size sets the room left.
  ASSERT_EQ(run(program() + " -s -f expected.txt state.txt").exitCode, 0);
  const std::string newState = readFile(file("expected.txt"));
  const std::string oldState = "an old state\n";   // one block
  constexpr long blockSize = 1024;
  const long newBlocks = (static_cast<long>(newState.size()) + blockSize - 1) / blockSize;
  // Enough that a block or two the file systems take for themselves changes no outcome.
  ASSERT_GE(newBlocks, 5) << newState.size();
  // The blocks the file grows by: its old contents hold one.
  const long growth = newBlocks - 1;
  const std::string longName = "vol/" + std::string(246, 'n') + ".txt";

  struct Case {
    const char* fileSystem;  // made by mkfs.<fileSystem>
    Placement placement;
    bool fits;               // the room left holds the new contents
  };
  const Case cases[] = {
      {"ext4", Placement::linked, false},          {"ext4", Placement::linked, true},
      {"ext4", Placement::lockedDirectory, false}, {"ext4", Placement::lockedDirectory, true},
      {"ext4", Placement::longName, false},        {"ext4", Placement::longName, true},
      {"ext2", Placement::linked, false},          {"ext2", Placement::linked, true},
      {"ext2", Placement::lockedDirectory, false}, {"ext2", Placement::lockedDirectory, true},
      {"ext2", Placement::longName, false},        {"ext2", Placement::longName, true},
  };
  for (const Case& c : cases) {
    const bool linked = c.placement == Placement::linked;
    const std::string target = linked ? "vol/trfinal.txt"
                               : c.placement == Placement::lockedDirectory ? "vol/d/trfinal.txt"
                                                                           : longName;
    SCOPED_TRACE(std::string(c.fileSystem) + ", " + target.substr(0, 20) +
                 (c.fits ? ", fits" : ", does not fit"));
    // Fitting: the growth, a file beside a linked file as large as the new contents, the
    // new file of a rename, and a margin. Not fitting: half the growth, which holds
    // neither a file of the new contents nor the growth.
    const long room = !c.fits                                  ? growth / 2
                      : c.placement == Placement::longName     ? newBlocks + 8
                      : linked                                 ? newBlocks + growth + 8
                                                               : growth + 8;
    fs::remove_all(file("after"));
    fs::remove_all(file("spare"));
    fs::create_directories(file("after"));
    fs::create_directories(file("spare"));
    fs::remove(file("run.txt"));
    std::string script = withSystemTools;
    script += mountVolumeLines(volumeKind(c.fileSystem), "vol");
    if (c.placement == Placement::lockedDirectory) script += "mkdir vol/d || exit 1\n";
    script += "printf 'an old state\\n' > " + target + " || exit 1\n";
    if (linked) script += "ln vol/trfinal.txt vol/day1.txt || exit 1\n";
    if (c.placement == Placement::lockedDirectory) script += "chattr +i vol/d || exit 1\n";
    script += fillVolumeLines("vol", room * blockSize);
    script += "files() { find vol ! -name 'fill.*' > after/files-$1; }\n"
              "files before; stat -f -c %a vol > after/free-before\n"
              "stat -c '%i %b' " + target + " > after/file-before\n"
              "TMPDIR=$(pwd)/spare " + program() + " -s -f " + target + " state.txt > run.txt 2>&1\n"
              "code=$?\n"
              "files after; stat -f -c %a vol > after/free-after\n"
              "stat -c '%i %b' " + target + " > after/file-after\n"
              "cp " + target + " after/trfinal.txt; cp vol/day1.txt after/ 2>/dev/null\n"
              "exit $code\n";
    const ProgramResult result = runInOwnMountNamespace(dir_, script);
    ASSERT_TRUE(fs::exists(file("after/free-before"))) << "no volume made:\n" << result.out;
    const std::string out = readFile(file("run.txt"));
    // The inode and the blocks of the file before and after the run.
    std::istringstream fileBefore(readFile(file("after/file-before")));
    std::istringstream fileAfter(readFile(file("after/file-after")));
    long inodeBefore = 0, blocksBefore = 0, inodeAfter = 0, blocksAfter = 0;
    fileBefore >> inodeBefore >> blocksBefore;
    fileAfter >> inodeAfter >> blocksAfter;
    if (c.fits) {
      EXPECT_EQ(result.exitCode, 0) << out;
      if (c.placement == Placement::longName) {
        EXPECT_NE(inodeAfter, inodeBefore) << "not replaced by a rename";
        EXPECT_EQ(out.find("in place"), std::string::npos) << out;
      } else {
        EXPECT_EQ(inodeAfter, inodeBefore) << "not written in place";
        EXPECT_NE(out.find("is written in place"), std::string::npos) << out;
      }
    } else {
      EXPECT_EQ(result.exitCode, 2) << out;
      EXPECT_NE(out.find("\"" + target + "\""), std::string::npos) << out;
      EXPECT_NE(out.find("No space left on device"), std::string::npos) << out;
      EXPECT_EQ(readFile(file("after/free-after")), readFile(file("after/free-before")));
      EXPECT_EQ(inodeAfter, inodeBefore);
      EXPECT_EQ(blocksAfter, blocksBefore);
    }
    const std::string contents = c.fits ? newState : oldState;
    EXPECT_EQ(readFile(file("after/trfinal.txt")), contents);
    if (linked) {
      EXPECT_EQ(readFile(file("after/day1.txt")), contents);
    }
    EXPECT_EQ(readFile(file("after/files-after")), readFile(file("after/files-before")));
    // A new state that does not fit (gathered beside the name or, where the directory takes
    // no new file, in memory) is kept in TMPDIR, named.
    std::vector<fs::path> spare;
    for (const auto& entry : fs::directory_iterator(file("spare"))) spare.push_back(entry.path());
    ASSERT_EQ(spare.size(), c.fits ? 0u : 1u) << "TMPDIR keeps other files\n" << out;
    if (!c.fits) {
      EXPECT_EQ(readFile(spare[0]), newState);
      EXPECT_EQ(fs::path(keptFileNamed(out)).filename(), spare[0].filename()) << out;
    }
    // The loop device went with the volume.
    EXPECT_EQ(run(std::string(withSystemTools) + "losetup -a | grep -F " + file("vol.img").string()).out,
              "");
  }
}

}  // namespace

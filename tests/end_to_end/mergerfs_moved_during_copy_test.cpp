// A final state written in place on a mergerfs mount (a FUSE file system that answers
// every look, the fstat of an open file too, by the path its node has now) while another
// program replaces the file in the branch behind the mount. The run writes trfinal.txt,
// a symbolic link to target.txt or a second hard link of it, in a directory made through
// the mount; strace stops the run (after its first write into that file; before it looks
// at the file's size and reads its backup; right after its open), a table is written
// beside it in the branch and renamed over target.txt (the link's case) or over
// trfinal.txt (the hard link's), and the run goes on. Whatever the mount answers, the
// table stays as it was, the file the run opened holds its old or its new contents whole,
// a backup named as keeping the old contents holds them, and no private file is left
// beside the files that the run does not name; where the mount shows the change, the run
// fails (exit code 2), keeps the complete new contents in a copy in its $TMPDIR and names
// no file under the replaced name as holding them.
// Skipped where mergerfs, strace or a mount namespace is missing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "datafiles/amat_messages.h"
#include "datafiles/whole_file_copy.h"
#include "support/test_fixtures.h"
#include "support/traced_runs.h"

namespace {

// The exit code of a scenario whose mount did not come up.
constexpr int mountNotMade = 77;
// The limit of a whole scenario (all its cases), which only a hang meets; each test runs
// one, and its CTest TIMEOUT (CMakeLists.txt) lies above it, so that the script ends
// itself and unmounts.
constexpr int scenarioSafetySeconds = 1200;

// Why mergerfs cannot mount here ("" where it can): no FUSE device, a tool missing, or no
// mount namespace of this process's own.
std::string mergerfsMountRefusal() {
  struct stat device {};
  if (stat("/dev/fuse", &device) != 0 || !S_ISCHR(device.st_mode)) return "no /dev/fuse";
  for (const char* tool :
       {"mergerfs", "fusermount3", "strace", "unshare", "setpriv", "mountpoint", "timeout"}) {
    const std::string probe = std::string("command -v ") + tool + " >/dev/null";
    if (std::system(probe.c_str()) != 0) return std::string("no ") + tool;
  }
  if (std::system("unshare -m --propagation private true 2>/dev/null") != 0)
    return "no mount namespace of its own (unshare -m refused)";
  return "";
}

// Run in the test's directory in a mount namespace of its own: mounts mergerfs with the
// options $2 over "branch" on "mnt" (its daemon dies with the script; the mount is undone at
// the end, also when the script is stopped), then for each case ($3, $4, ... each
// "DIR:NAME:CALL"): makes mnt/DIR with the input file (trin.txt in the test's directory), a
// target.txt holding DIR.old and trfinal.txt leading to it (DIR "link*": a symbolic link;
// else a second hard link), and runs the program ($1) with -s in it under strace, which
// stops it (SIGSTOP, taken as the call returns) at a call CALL: pwrite64, its first write
// into the file under NAME; openat, its first open of trfinal.txt; fdatasync, its first
// flush of any file (the private file beside trfinal.txt that holds the new contents). The
// trace comes through a FIFO line by line: once the thread that got the signal has stopped
// (as injectedStop reads it), the file under NAME in the branch gets a second name,
// DIR.written in the test's directory (the file the run opened stays there whatever the
// rename does), DIR.table is copied beside NAME in the branch and renamed over it, and the
// stopped thread is continued. The run's console goes to DIR.out, its exit code to
// DIR.code, the trace (the calls CALL, with the paths of their descriptors) to DIR.trace.
const char* const scenario = R"(PATH=$PATH:/usr/sbin:/sbin
top=$(pwd -P)
program=$1; options=$2; shift 2
mkdir -p branch mnt || exit 77
setpriv --pdeathsig KILL mergerfs -f ${options:+-o "$options"} "$top/branch" "$top/mnt" 2> mergerfs.log &
daemon=$!
unmount() { cd "$top"; fusermount3 -u mnt 2>/dev/null; kill $daemon 2>/dev/null; wait $daemon 2>/dev/null; }
trap unmount EXIT
trap 'echo "the safety limit ended the scenario"; exit 124' TERM INT HUP
until mountpoint -q mnt; do
  kill -0 $daemon 2>/dev/null || { echo "mergerfs did not mount:"; cat mergerfs.log; exit 77; }
  sleep 0.05
done
for c in "$@"; do
  case=${c%%:*}; rest=${c#*:}; name=${rest%%:*}; call=${rest#*:}
  mkdir "mnt/$case" && cd "mnt/$case" && cat "$top/trin.txt" > trin.txt &&
    cat "$top/$case.old" > target.txt || exit 1
  case $case in link*) ln -s target.txt trfinal.txt;; *) ln target.txt trfinal.txt;; esac || exit 1
  case $call in
    pwrite64) path=$top/mnt/$case/$name;;
    openat) path=trfinal.txt;;
    *) path=;;
  esac
  mkfifo "$top/$case.fifo" || exit 1
  strace -o "$top/$case.fifo" -f -y -E ASAN_OPTIONS=detect_leaks=0 ${path:+-P "$path"} \
    -e trace=$call -e inject=$call:signal=SIGSTOP:when=1 "$program" -s > "$top/$case.out" 2>&1 &
  tracer=$!
  injected=
  while IFS= read -r line; do
    thread=${line%% *}
    case "$line" in
      *"--- SIGSTOP {"*) injected=${injected:-$thread};;
      *"stopped by SIGSTOP"*)
        if [ "$thread" = "$injected" ]; then
          ln "$top/branch/$case/$name" "$top/$case.written" && cp "$top/$case.table" "$top/branch/$case/.t" &&
            mv -T "$top/branch/$case/.t" "$top/branch/$case/$name"
          kill -CONT "$thread"
        fi;;
    esac
    printf '%s\n' "$line" >> "$top/$case.trace"
  done < "$top/$case.fifo"
  wait $tracer
  echo $? > "$top/$case.code"
  cd "$top"
done
)";

// A message-table entry's text before its first quoted name.
std::string textBeforeName(const char* format) {
  const std::string text = format;
  return text.substr(0, text.find('"') + 1);
}

// The words that begin the warning of trfinal.txt written in place, whatever the reason.
std::string inPlaceWarning() {
  std::string text = amatMsgPutInPlaceLinked;
  text.resize(text.find(':') + 1);
  return text.replace(text.find("%s"), 2, "trfinal.txt");
}

// A case of the scenario: in directory dir, the table is renamed over the name moved once
// the run has stopped at its call (pwrite64, openat or fdatasync: see the scenario).
struct MovedCase {
  const char* dir;
  const char* moved;
  const char* call;
  std::string old;     // what target.txt held before the run
  std::string table;   // what is renamed over moved
};

class MergerfsMovedDuringCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string refusal = mergerfsMountRefusal();
    if (!refusal.empty()) GTEST_SKIP() << "no mergerfs mount here: " << refusal;
    const ProgramResult probe = runCommand("strace -o probe.log true", dir);
    if (probe.exitCode != 0) GTEST_SKIP() << "strace may not trace here: " << probe.out;
    fs::remove(dir / "probe.log");
    // The new contents: the final state of the same run in a plain directory.
    ASSERT_EQ(runProgram(program, {"-i"}, plain).exitCode, 0);
    setInputFileValues(plain / "trin.txt", {{"StopTime", "1"}});
    dir.write("trin.txt", plain.read("trin.txt"));
    const ProgramResult reference = runProgram(program, {"-s"}, plain);
    ASSERT_EQ(reference.exitCode, 0) << reference.out << reference.err;
    state = plain.read("trfinal.txt");
    grown = state + "# one line more than the new contents\n";
  }
  // A failed test shows what mergerfs said.
  void TearDown() override {
    if (HasFailure() && dir.exists("mergerfs.log"))
      std::fprintf(stderr, "mergerfs's log:\n%s", dir.read("mergerfs.log").c_str());
  }

  // Runs the scenario on a mount with options (none where empty) for the cases; skips the
  // test where the mount did not come up.
  void runScenario(const std::string& options, const std::vector<MovedCase>& cases) {
    dir.write("scenario.sh", scenario);
    std::string command = "timeout -k 10 " + std::to_string(scenarioSafetySeconds) +
                          " unshare -m --propagation private sh scenario.sh '" + program +
                          "' '" + options + "'";
    for (const MovedCase& c : cases) {
      dir.write(std::string(c.dir) + ".old", c.old);
      dir.write(std::string(c.dir) + ".table", c.table);
      command += std::string(" ") + c.dir + ":" + c.moved + ":" + c.call;
    }
    const ProgramResult mount = runCommand(command + " 2>&1", dir);
    if (mount.exitCode == mountNotMade) GTEST_SKIP() << mount.out;
    ASSERT_EQ(mount.exitCode, 0) << mount.out;
  }

  // Checks the cases of a scenario run: each as checkCase does and, where the run may not
  // take the table for the file under the name (mayTakeTable false: the mount showed it
  // the file opened until it chose to write that file), as checkFailed does.
  void checkCases(const std::vector<MovedCase>& cases, bool mayTakeTable) {
    for (const MovedCase& c : cases) {
      SCOPED_TRACE(c.dir);
      const std::string out = checkCase(c, mayTakeTable);
      if (!mayTakeTable && !out.empty()) checkFailed(c, out);
    }
  }

  // What holds for every case, whatever the mount showed the run: it was stopped where
  // the case says; the table is as it was; the file the run opened holds exactly its old
  // contents or exactly the new ones (never a part of either, nor old contents followed
  // by zero bytes), and the new ones where the run ended well after it said it writes
  // trfinal.txt in place; no read of it failed; a backup named as keeping the old
  // contents holds exactly them (one read by its path, where another file was moved onto
  // it first, may hold that file's instead); a private file of the run left beside the
  // files is one that the run names. mayTakeTable: the run may have looked at the name
  // or opened it first after the table was moved there; it may then take the table for
  // the file under the name, as a run on a local disk does that sees the name changed
  // since its open, and give it exactly the new contents (replaced whole, or in place
  // where the mount's cache still shows it the other file's names). Returns the run's
  // console, "" where it was never stopped.
  std::string checkCase(const MovedCase& c, bool mayTakeTable) {
    const std::string out = dir.read(std::string(c.dir) + ".out");
    const std::string trace = dir.read(std::string(c.dir) + ".trace");
    if (injectedStop(trace, 1) < 0) {
      ADD_FAILURE() << "the run was never stopped at its " << c.call << "\n" << out;
      return "";
    }
    // The flush stopped at is that of the private file beside trfinal.txt, the first of
    // the run; the open, that of trfinal.txt; the write, one into the name moved.
    const std::string call = std::string(c.call) + "(";
    const std::string place = call == "fdatasync(" ? "/mnt/" + std::string(c.dir) + "/.trfinal.txt."
                              : call == "openat("  ? "\"trfinal.txt\""
                                                   : "/" + std::string(c.moved) + ">";
    const size_t line = trace.find(call);
    const std::string stopped =
        line == std::string::npos ? "" : trace.substr(line, trace.find('\n', line) - line);
    EXPECT_NE(stopped.find(place), std::string::npos) << "stopped at: " << stopped;

    const std::string branch = "branch/" + std::string(c.dir) + "/";
    const bool inPlace = out.find(inPlaceWarning()) != std::string::npos;
    const std::string table = dir.read(branch + c.moved);
    const bool taken = mayTakeTable && table == state;
    EXPECT_TRUE(table == c.table || taken)
        << "the table now holds " << table.size() << " bytes\n" << out;
    const std::string written = dir.read(std::string(c.dir) + ".written");
    EXPECT_TRUE(written == c.old || written == state)
        << "the file the run opened holds " << written.size() << " bytes\n" << out;
    if (inPlace && dir.read(std::string(c.dir) + ".code") == "0\n") {
      EXPECT_TRUE(written == state || taken)
          << "the run ended well, the file it wrote in place holds " << written.size()
          << " bytes\n" << out;
    }
    EXPECT_EQ(out.find(std::strerror(EIO)), std::string::npos) << out;

    const std::string backupBefore = textBeforeName(amatMsgPutBackupKept);
    for (size_t at = out.find(backupBefore); at != std::string::npos;
         at = out.find(backupBefore, at + 1)) {
      const size_t begin = at + backupBefore.size();
      const size_t end = out.find('"', begin);
      fs::path backup = out.substr(begin, end - begin);
      if (backup.is_relative()) backup = dir / branch / backup;
      const std::string held = readFile(backup);
      if (out.compare(end, 3, "\".\n") == 0) {
        EXPECT_TRUE(held == c.old) << backup << " holds " << held.size() << " bytes\n" << out;
      } else {
        EXPECT_TRUE(held == c.old || held == c.table)
            << backup << " holds " << held.size() << " bytes\n" << out;
      }
    }
    for (const auto& e : fs::directory_iterator(dir / branch)) {
      const std::string name = e.path().filename().string();
      if (name.starts_with(".")) {
        EXPECT_NE(out.find("\"" + name + "\""), std::string::npos) << name << " is not named\n" << out;
      }
    }
    return out;
  }

  // What holds for a case whose run failed as it must: exit code 2, the complete new
  // contents kept in a copy in its $TMPDIR, which the console names, and no file under
  // the name moved named as holding them.
  void checkFailed(const MovedCase& c, const std::string& out) {
    EXPECT_EQ(dir.read(std::string(c.dir) + ".code"), "2\n") << out;
    const std::string keptBefore = textBeforeName(amatMsgPutCopyKept);
    const size_t at = out.find(keptBefore);
    if (at == std::string::npos) {
      ADD_FAILURE() << "no copy of the new contents is named\n" << out;
    } else {
      const size_t begin = at + keptBefore.size();
      const fs::path kept = out.substr(begin, out.find('"', begin) - begin);
      EXPECT_EQ(kept.parent_path(), dir.runsTemporaryDirectory()) << out;
      EXPECT_TRUE(readFile(kept) == state) << kept << " holds " << readFile(kept).size() << " bytes";
      fs::remove(kept);
    }
    const std::string writtenBefore = textBeforeName(amatMsgPutWrittenUnder);
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with(writtenBefore)) {
        EXPECT_EQ(line.find(c.moved), std::string::npos) << line;
      }
    }
  }

  TemporaryDirectory dir;     // the branch, the mount and the runs' consoles and traces
  TemporaryDirectory plain;   // the same run in a plain directory
  const std::string program = programPath("tarvrun-oscillator");
  std::string state;          // the new contents
  std::string grown;          // old contents one line longer than the new ones
  // Tables shorter and longer than grown.
  const std::string shorter = "x 12 bytes.\n";
  const std::string longer = std::string(19999, 'x') + "\n";
};

// The run stopped after its first write into the file: the file it opened holds the new
// contents by then, the name something else.
TEST_F(MergerfsMovedDuringCopy, FileReplacedInTheBranchIsNeverTakenForTheFileWritten) {
  const std::vector<MovedCase> cases = {{"link", "target.txt", "pwrite64", "old\n", shorter},
                                        {"hard", "trfinal.txt", "pwrite64", "old\n", shorter}};
  runScenario("cache.files=off", cases);
  if (IsSkipped() || HasFatalFailure()) return;
  checkCases(cases, false);
}

// The run stopped after it chose to write the file in place and looked at its name once,
// before it looks at the file's size and reads the backup: on the mount that
// docs/sshfs-and-mergerfs.md recommends, every later look, the fstat of the run's own descriptor too, shows the table
// (shorter or longer than the file opened), while its reads and writes reach the file
// opened. The stop is at the run's first fdatasync, the flush of the private file beside
// trfinal.txt that comes just between (an open of trfinal.txt is too early: a look at
// the descriptor would show the table's single name and the run would replace it by a
// rename, which is no write in place).
TEST_F(MergerfsMovedDuringCopy, FileReplacedBeforeTheBackupKeepsItsOldContentsWhole) {
  const std::vector<MovedCase> cases = {{"link-shorter", "target.txt", "fdatasync", grown, shorter},
                                        {"link-longer", "target.txt", "fdatasync", grown, longer},
                                        {"hard-shorter", "trfinal.txt", "fdatasync", grown, shorter},
                                        {"hard-longer", "trfinal.txt", "fdatasync", grown, longer}};
  runScenario("cache.files=off,cache.attr=0,cache.entry=0,cache.negative_entry=0", cases);
  if (IsSkipped() || HasFatalFailure()) return;
  checkCases(cases, false);
}

// With mergerfs's default caches, the run stopped right after it reached trfinal.txt
// (its first openat of the name, with O_PATH, which the daemon does not see: the open of
// that file through /proc/self/fd follows, which mergerfs resolves by the path). The
// daemon then opens the table moved there meanwhile, the file the run writes: for a
// second the caches show the run the other file's names, so that it writes the table in
// place, giving it exactly the new contents; where its looks come later (a busy
// machine), it sees the table alone under the name and replaces it whole. Either way
// the file that was under the name keeps its old contents. The exit code is therefore
// not asserted.
TEST_F(MergerfsMovedDuringCopy, FileReplacedAfterTheOpenUnderDefaultCachesIsNotLost) {
  const std::vector<MovedCase> cases = {{"hard-shorter", "trfinal.txt", "openat", grown, shorter},
                                        {"hard-longer", "trfinal.txt", "openat", grown, longer}};
  runScenario("", cases);
  if (IsSkipped() || HasFatalFailure()) return;
  checkCases(cases, true);
}

}  // namespace

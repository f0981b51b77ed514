// A final state written in place on a mergerfs mount (a FUSE file system that answers
// every look, the fstat of an open file too, by the path its node has now) while another
// program replaces the file in the branch behind the mount. The run writes trfinal.txt,
// a symbolic link to target.txt or a second hard link of it, in a directory made through
// the mount; strace stops the run right after its first write into that file, a table is
// written beside it in the branch and renamed over target.txt (the link's case) or over
// trfinal.txt (the hard link's), and the run goes on. Whatever the mount answers, the run
// must not report success: it fails (exit code 2), leaves the table as it was, keeps the
// complete new contents in a copy in its $TMPDIR, names no file under the replaced name as
// holding them, and leaves no private file beside the files that it does not name.
// Skipped where mergerfs, strace or a mount namespace is missing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "datafiles/amat_messages.h"
#include "support/test_fixtures.h"

namespace {

// The exit code of a scenario whose mount did not come up.
constexpr int mountNotMade = 77;
// The limit of a whole scenario, which only a hang meets; the test's CTest TIMEOUT
// (CMakeLists.txt) lies above it, so that the script ends itself and unmounts.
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

// Run in the test's directory in a mount namespace of its own: mounts mergerfs over
// "branch" on "mnt" (its daemon dies with the script; the mount is undone at the end,
// also when the script is stopped), then for each case ($2, $3, ... each "DIR:NAME"):
// makes mnt/DIR with the input file (trin.txt in the test's directory), an old
// target.txt and trfinal.txt leading to it (DIR "link": a symbolic link; "hard": a
// second hard link), and runs the program ($1) with -s in it under strace, which stops it
// (SIGSTOP) at its first write into the file under NAME there. The trace comes through a
// FIFO line by line: once the run has stopped, table.txt is copied beside NAME in the
// branch and renamed over it, and the stopped thread is continued. The run's console goes
// to DIR.out, its exit code to DIR.code, the trace to DIR.trace.
const char* const scenario = R"(PATH=$PATH:/usr/sbin:/sbin
top=$(pwd -P)
program=$1; shift
mkdir -p branch mnt || exit 77
setpriv --pdeathsig KILL mergerfs -f -o cache.files=off "$top/branch" "$top/mnt" 2> mergerfs.log &
daemon=$!
unmount() { cd "$top"; fusermount3 -u mnt 2>/dev/null; kill $daemon 2>/dev/null; wait $daemon 2>/dev/null; }
trap unmount EXIT
trap 'echo "the safety limit ended the scenario"; exit 124' TERM INT HUP
until mountpoint -q mnt; do
  kill -0 $daemon 2>/dev/null || { echo "mergerfs did not mount:"; cat mergerfs.log; exit 77; }
  sleep 0.05
done
for c in "$@"; do
  case=${c%%:*}; name=${c#*:}
  mkdir "mnt/$case" && cd "mnt/$case" && cat "$top/trin.txt" > trin.txt && printf 'old\n' > target.txt || exit 1
  if [ "$case" = link ]; then ln -s target.txt trfinal.txt; else ln target.txt trfinal.txt; fi || exit 1
  mkfifo "$top/$case.fifo" || exit 1
  strace -o "$top/$case.fifo" -f -E ASAN_OPTIONS=detect_leaks=0 -P "$top/mnt/$case/$name" \
    -e trace=pwrite64 -e inject=pwrite64:signal=SIGSTOP:when=1 "$program" -s > "$top/$case.out" 2>&1 &
  tracer=$!
  while IFS= read -r line; do
    case "$line" in
      *"stopped by SIGSTOP"*)
        cp "$top/table.txt" "$top/branch/$case/.t" && mv -T "$top/branch/$case/.t" "$top/branch/$case/$name"
        kill -CONT "${line%% *}";;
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

class MergerfsMovedDuringCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string refusal = mergerfsMountRefusal();
    if (!refusal.empty()) GTEST_SKIP() << "no mergerfs mount here: " << refusal;
    const ProgramResult probe = runCommand("strace -o probe.log true", dir);
    if (probe.exitCode != 0) GTEST_SKIP() << "strace may not trace here: " << probe.out;
    fs::remove(dir / "probe.log");
  }
  // A failed test shows what mergerfs said.
  void TearDown() override {
    if (HasFailure() && dir.exists("mergerfs.log"))
      std::fprintf(stderr, "mergerfs's log:\n%s", dir.read("mergerfs.log").c_str());
  }

  TemporaryDirectory dir;     // the branch, the mount and the runs' consoles and traces
  TemporaryDirectory plain;   // the same run in a plain directory
};

TEST_F(MergerfsMovedDuringCopy, FileReplacedInTheBranchIsNeverTakenForTheFileWritten) {
  // The new contents: the final state of the same run in a plain directory.
  const std::string program = programPath("tarvrun-oscillator");
  ASSERT_EQ(runProgram(program, {"-i"}, plain).exitCode, 0);
  setInputFileValues(plain / "trin.txt", {{"StopTime", "1"}});
  dir.write("trin.txt", plain.read("trin.txt"));
  const ProgramResult reference = runProgram(program, {"-s"}, plain);
  ASSERT_EQ(reference.exitCode, 0) << reference.out << reference.err;
  const std::string state = plain.read("trfinal.txt");
  const std::string table = "x 12 bytes.\n";
  dir.write("table.txt", table);

  const struct {
    const char* dir;
    const char* moved;   // the name the table is renamed over in the branch
  } cases[] = {{"link", "target.txt"}, {"hard", "trfinal.txt"}};
  dir.write("scenario.sh", scenario);
  std::string command = "timeout -k 10 " + std::to_string(scenarioSafetySeconds) +
                        " unshare -m --propagation private sh scenario.sh '" + program + "'";
  for (const auto& c : cases) command += std::string(" ") + c.dir + ":" + c.moved;
  const ProgramResult mount = runCommand(command + " 2>&1", dir);
  if (mount.exitCode == mountNotMade) GTEST_SKIP() << mount.out;
  ASSERT_EQ(mount.exitCode, 0) << mount.out;

  const fs::path& temporary = dir.runsTemporaryDirectory();
  const std::string keptBefore = textBeforeName(amatMsgPutCopyKept);
  const std::string writtenBefore = textBeforeName(amatMsgPutWrittenUnder);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    const std::string out = dir.read(std::string(c.dir) + ".out");
    if (dir.read(std::string(c.dir) + ".trace").find("stopped by SIGSTOP") == std::string::npos) {
      ADD_FAILURE() << "the run was never stopped at its write into " << c.moved << "\n" << out;
      continue;
    }
    EXPECT_EQ(dir.read(std::string(c.dir) + ".code"), "2\n") << out;
    EXPECT_EQ(dir.read("branch/" + std::string(c.dir) + "/" + c.moved), table);

    // The copy kept is named, lies in the run's $TMPDIR and holds the new contents.
    const size_t at = out.find(keptBefore);
    if (at == std::string::npos) {
      ADD_FAILURE() << "no copy of the new contents is named\n" << out;
    } else {
      const size_t begin = at + keptBefore.size();
      const fs::path kept = out.substr(begin, out.find('"', begin) - begin);
      EXPECT_EQ(kept.parent_path(), temporary) << out;
      EXPECT_EQ(readFile(kept), state);
      fs::remove(kept);
    }

    // No line names the replaced name as holding the new contents.
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with(writtenBefore)) {
        EXPECT_EQ(line.find(c.moved), std::string::npos) << line;
      }
    }
    // A private file of the run left beside the files is one the run names as kept.
    for (const auto& e : fs::directory_iterator(dir / ("branch/" + std::string(c.dir)))) {
      const std::string name = e.path().filename().string();
      if (name.starts_with(".")) {
        EXPECT_NE(out.find("\"" + name + "\""), std::string::npos) << name << " is not named\n" << out;
      }
    }
  }
}

}  // namespace

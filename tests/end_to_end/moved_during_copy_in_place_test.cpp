// A final state written in place (trfinal.txt with a second name) whose name another
// program changes while the run backs up its old contents: strace stops the run at the
// backup's reservation, a table, a directory or nothing is put under the name, and the
// run goes on. The run writes what is under the name by then by its own way (the table
// replaced, exit 0) or fails with the new state kept (exit 2), and never reports success
// with the other program's file under the name; the second name keeps the old state.
// Skipped where strace is missing or may not trace.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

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

// Runs the program ($1) with -s under strace, which stops it (SIGSTOP) at its first
// fallocate, the reservation of the backup; the trace is read from a FIFO line by line,
// so that the move ($2, a shell command) is made once the thread that made the call has
// stopped (strace says "stopped by SIGSTOP" for every thread of the process, those a
// library started too), and the run is then continued. Prints the run's exit code last.
const char* const stopAndMove = R"(mkfifo trace.fifo
strace -o trace.fifo -f -E ASAN_OPTIONS=detect_leaks=0 -e trace=fallocate \
  -e inject=fallocate:signal=SIGSTOP:when=1 "$1" -s > run.out 2>&1 &
tracer=$!
injected=
while IFS= read -r line; do
  case "$line" in
    *"--- SIGSTOP {"*) injected=${line%% *};;
    *"--- stopped by SIGSTOP ---")
      if [ "${line%% *}" = "$injected" ]; then eval "$2"; kill -CONT "$injected"; fi;;
  esac
  printf '%s\n' "$line" >> trace.log
done < trace.fifo
wait "$tracer"
echo "exit $?"
)";

class MovedDuringCopyInPlace : public TracedRuns {};

TEST_F(MovedDuringCopyInPlace, NeverASuccessWithAnotherFileUnderTheName) {
  const std::string program = programPath("tarvrun-oscillator");
  ASSERT_EQ(run(program + " -i").exitCode, 0);
  setInputFileValues(file("trin.txt"), {{"StopTime", "1"}});
  dir_.write("move.sh", stopAndMove);
  dir_.write("table.txt", "x 12 bytes.\n");
  const struct {
    const char* name;
    const char* move;
    int code;
    const char* error;   // the error's heading, for a failure
  } cases[] = {
      {"a table", "cp table.txt .t && mv -T .t trfinal.txt", 0, nullptr},
      {"a directory", "rm trfinal.txt && mkdir trfinal.txt", 2, amatMsgPutNameDirectory},
      {"nothing", "rm trfinal.txt", 2, amatMsgPutName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(file("trfinal.txt"));
    fs::remove(file("second.txt"));
    ASSERT_EQ(run(program + " -s").exitCode, 0);
    const std::string state = readFile(file("trfinal.txt"));
    writeFile(file("trfinal.txt"), state + "# old\n");
    ASSERT_EQ(run("ln trfinal.txt second.txt").exitCode, 0);
    const ProgramResult r = run("sh move.sh " + program + " '" + c.move + "'");
    const std::string out = readFile(file("run.out"));
    ASSERT_NE(readFile(file("trace.log")).find("stopped by SIGSTOP"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("exit " + std::to_string(c.code)), std::string::npos) << r.out << out;
    EXPECT_EQ(readFile(file("second.txt")), state + "# old\n");
    if (c.code == 0) {
      EXPECT_EQ(readFile(file("trfinal.txt")), state);
    } else {
      EXPECT_NE(out.find(formatted(c.error, "trfinal.txt", std::strerror(ENOENT))),
                std::string::npos)
          << out;
      const std::string keptLine = formatted(amatMsgPutCopyKept, "");
      const std::string before = keptLine.substr(0, keptLine.find('"') + 1);
      const size_t at = out.find(before);
      ASSERT_NE(at, std::string::npos) << out;
      const size_t begin = at + before.size();
      const std::string kept = out.substr(begin, out.find('"', begin) - begin);
      EXPECT_EQ(readFile(fs::path(kept).is_absolute() ? fs::path(kept) : file(kept)), state);
      fs::remove(fs::path(kept).is_absolute() ? fs::path(kept) : file(kept));
    }
    for (const auto& e : fs::directory_iterator(dir_.path()))
      EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
    fs::remove(file("trace.fifo"));
    fs::remove(file("trace.log"));
  }
}

}  // namespace

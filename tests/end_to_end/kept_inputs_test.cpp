// Files a run reads without naming them on its command line, and the outputs that would
// destroy them: the default input-signal file "tru.txt" of a model with inputs and the
// built-in model's draw profile "StorageTankDrawProfile.txt". Every output named like one
// of them (result, log, final state, -t and -l output, multi-simulation output, the
// input file of -i, a result file linked to it) is refused before anything is written
// or removed; "tru.txt" of a model without inputs is an output name like any other. A
// table file that a model names by a string parameter is kept from the status files.
// Also: a multi-simulation whose input and output descriptors are one socket runs, and a
// log file that cannot be opened is named on the console.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/test_fixtures.h"

namespace {

const std::string Mixer = programPath("tarvrun-mixer");
const std::string Builtin = programPath("tarvrun");
const std::string Oscillator = programPath("tarvrun-oscillator");
const std::string Profile = programPath("tarvrun-profile");

const char* const refusedTail = "\nIt is not overwritten; the run is not started.\n";

// One refused output: the options and the message's first line.
struct RefusedCase {
  const char* options;
  const char* message;
};

class KeptInputs : public WorkDirectory {
 protected:
  // Runs the program with the options, cut off only where it hangs (exit code 124 then).
  ProgramResult simulator(const std::string& program, const std::string& options) const {
    return run(hangTimeout("-k 1 ") + "'" + program + "' " + options);
  }
  // Every case exits with 2 and its message, and leaves the kept file as it was.
  template <std::size_t N>
  void expectRefused(const std::string& program, const RefusedCase (&cases)[N],
                     const std::string& kept) {
    const std::string before = readFile(file(kept));
    for (const RefusedCase& c : cases) {
      SCOPED_TRACE(c.options);
      const ProgramResult r = simulator(program, c.options);
      EXPECT_EQ(r.exitCode, 2) << r.out;
      EXPECT_NE(r.out.find(std::string(c.message) + refusedTail), std::string::npos) << r.out;
      EXPECT_EQ(readFile(file(kept)), before);
      EXPECT_FALSE(fs::exists(file("multOut.csv")));
    }
  }
};

// The input-signal file of a trajectory u1 = t on [0, 1].
const char* const inputSignals =
    "#1\nchar Aclass(3,11)\nAtrajectory\n1.1\n\nchar name(2,5)\ntime\nu1\n\n"
    "char description(2,5)\ntime\ninput\n\nint dataInfo(2,4)\n0 1 0 0\n1 2 0 -1\n\n"
    "double data_1(2,2)\n0 0\n1 1\n";

// The mixer reads "tru.txt" when -u names no file: no output may be written over it,
// and the stale-file removal of a named output does not remove it. Once -u names
// another file, "tru.txt" is an output name like any other; the final state may still
// replace the input file, and -i the defaults file it read.
TEST_F(KeptInputs, DefaultInputSignalFileOfAModelWithInputs) {
  ASSERT_EQ(simulator(Mixer, "-i").exitCode, 0);
  setInputFileValues(file("trin.txt"), {{"StopTime", "1"}, {"nInterval", "10"}});
  writeFile(file("tru.txt"), inputSignals);
  writeFile(file("multIn.csv"), "T\n1\n");
  writeFile(file("multOutHeader.csv"), "y\n");
  const RefusedCase cases[] = {
      {"-s trin.txt tru.txt", "The result file \"tru.txt\" is the input signal file."},
      {"-s -w tru.txt", "The log file \"tru.txt\" is the input signal file."},
      {"-s -f tru.txt", "The final state file \"tru.txt\" is the input signal file."},
      {"-t trin.txt tru.txt", "The result file \"tru.txt\" is the input signal file."},
      {"-l trin.txt tru.txt", "The linear system file \"tru.txt\" is the input signal file."},
      {"-m -3 tru.txt",
       "The multi-simulation output file \"tru.txt\" is the input signal file."},
      {"-i tru.txt", "The input file \"tru.txt\" is the input signal file."},
      {"-i -w tru.txt", "The log file \"tru.txt\" is the input signal file."},
  };
  expectRefused(Mixer, cases, "tru.txt");

  writeFile(file("signals.txt"), inputSignals);
  ProgramResult r = simulator(Mixer, "-s -u signals.txt trin.txt tru.txt");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(readFile(file("tru.txt")), inputSignals);   // now the result
  const std::string input = readFile(file("trin.txt"));
  r = simulator(Mixer, "-s -f trin.txt");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(readFile(file("trin.txt")), input);   // now the final state
  r = simulator(Mixer, "-i -d trin.txt");   // an input file updated in place
  EXPECT_EQ(r.exitCode, 0) << r.out;
}

// A model without inputs reads no input-signal file: every output may be named
// "tru.txt", also when an earlier run left one there.
TEST_F(KeptInputs, DefaultInputSignalNameOfAModelWithoutInputsIsAnOutput) {
  ASSERT_EQ(simulator(Oscillator, "-i").exitCode, 0);
  setInputFileValues(file("trin.txt"), {{"StopTime", "0.1"}});
  for (const char* options : {"-s trin.txt tru.txt", "-s -w tru.txt", "-s -f tru.txt",
                              "-t trin.txt tru.txt", "-l trin.txt tru.txt"}) {
    SCOPED_TRACE(options);
    fs::remove(file("tru.txt"));
    for (const char* pass : {"first run", "second run over the first one's output"}) {
      const ProgramResult r = simulator(Oscillator, options);
      EXPECT_EQ(r.exitCode, 0) << pass << "\n" << r.out;
      EXPECT_TRUE(fs::exists(file("tru.txt"))) << pass;
    }
  }
}

// The built-in model reads its draw profile at its start call: every output named like
// it, or a default result file linked to it, is refused before the profile is read.
TEST_F(KeptInputs, DrawProfileOfTheBuiltInModel) {
  ASSERT_EQ(simulator(Builtin, "-i").exitCode, 0);
  fs::copy_file(fs::path(TARVRUN_SOURCE_DIR) / "model/data/StorageTankDrawProfile.txt",
                file("StorageTankDrawProfile.txt"));
  writeFile(file("multIn.csv"), "T_Set\n330\n");
  writeFile(file("multOutHeader.csv"), "terminal\n");
  fs::create_symlink("StorageTankDrawProfile.txt", file("trres.mat"));
  fs::create_symlink("StorageTankDrawProfile.txt", file("trres.txt"));
  const RefusedCase cases[] = {
      {"-s trin.txt StorageTankDrawProfile.txt",
       "The result file \"StorageTankDrawProfile.txt\" is the table file."},
      {"-s -w StorageTankDrawProfile.txt",
       "The log file \"StorageTankDrawProfile.txt\" is the table file."},
      {"-s -f StorageTankDrawProfile.txt",
       "The final state file \"StorageTankDrawProfile.txt\" is the table file."},
      {"-t trin.txt StorageTankDrawProfile.txt",
       "The result file \"StorageTankDrawProfile.txt\" is the table file."},
      {"-l trin.txt StorageTankDrawProfile.txt",
       "The linear system file \"StorageTankDrawProfile.txt\" is the table file."},
      {"-m -3 StorageTankDrawProfile.txt",
       "The multi-simulation output file \"StorageTankDrawProfile.txt\" is the table file."},
      {"-i StorageTankDrawProfile.txt",
       "The input file \"StorageTankDrawProfile.txt\" is the table file."},
      {"-t", "The result file \"trres.txt\" is the table file."},
  };
  expectRefused(Builtin, cases, "StorageTankDrawProfile.txt");
  EXPECT_TRUE(fs::is_symlink(file("trres.mat")));
  EXPECT_TRUE(fs::is_symlink(file("trres.txt")));
}

// The profile model reads the table file its string parameter names at its start call:
// a table file under a status name is guarded from then on, so that the run's verdict
// neither replaces nor removes it, whether the run succeeds, fails after reading the
// table (a value that is not finite) or is a multi-simulation. A refused verdict is said
// on the standard error, and so is a table file under the verdict this run does not
// write, which it contradicts; the exit code is the run's.
TEST_F(KeptInputs, TableFileUnderAStatusNameIsKept) {
  ASSERT_EQ(simulator(Profile, "-i").exitCode, 0);
  setInputFileValues(file("trin.txt"), {{"StopTime", "30"}, {"nInterval", "30"}});
  const std::string input = readFile(file("trin.txt"));
  const std::string sound = "#1\ndouble Flow(4,2)\n0 0\n10 2\n20 2\n30 0\n";
  const std::string notFinite = "#1\ndouble Flow(3,2)\n0 0\nnan 1\n30 0\n";
  writeFile(file("multIn.csv"), "V\n0\n1\n");
  writeFile(file("multOutHeader.csv"), "V\n");
  const auto refused = [](const std::string& name) {
    return "Error: status file \"" + name + "\" is a file the run reads: not written\n";
  };
  const auto contradicts = [](const std::string& name, const std::string& verdict) {
    return "Error: status file \"" + name +
           "\" is a file the run reads: not removed; it contradicts this run's \"" + verdict +
           "\"\n";
  };
  const struct {
    const char* name;         // the table file's name
    const char* options;
    const std::string& table;
    int exitCode;
    std::string said;         // on the standard error
  } cases[] = {
      {"status", "-s", sound, 0, refused("status")},
      {"success", "-s", sound, 0, refused("success")},
      {"failure", "-s", sound, 0, contradicts("failure", "success")},
      {"status", "-s", notFinite, 2, refused("status")},
      {"failure", "-s", notFinite, 2, refused("failure")},
      {"success", "-s", notFinite, 2, contradicts("success", "failure")},
      {"success", "-t", sound, 0, refused("success")},
      {"status", "-m", sound, 0, refused("status")},
      {"failure", "-m", sound, 0, contradicts("failure", "success")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.options + (c.exitCode == 0 ? "" : " failing"));
    for (const char* name : {"status", "success", "failure"}) fs::remove(file(name));
    std::string named = input;
    const size_t at = named.find("\nprofile.txt\n");
    ASSERT_NE(at, std::string::npos);
    named.replace(at + 1, std::strlen("profile.txt"), c.name);
    writeFile(file("trin.txt"), named);
    writeFile(file(c.name), c.table);
    const ProgramResult r = runProgram(Profile, {c.options}, dir_);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
    EXPECT_EQ(r.err, c.said);
    EXPECT_EQ(readFile(file(c.name)), c.table);
  }
}

// The hang limit as the scripts take it, in seconds.
const std::string hangSeconds = std::to_string(hangLimit.count());

// Runs program with one option in the working directory (standard input /dev/null, its
// standard error into "run.err"), reads its console until marker ("_" for a blank)
// appears in it, then sends the signals (names, separated by commas) one after the
// other, each once the one before has been taken (two of a kind sent at once would be
// taken as one); every wait is cut off only where it hangs (the fifth argument, in
// seconds). The output: "exit <code>" (negative: the signal that killed it) and the
// console.
const char* const SignalledRun = R"(
import os, select, signal, subprocess, sys, time
program, option, marker, signals = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
limit = float(sys.argv[5])
marker = marker.replace('_', ' ').encode()
p = subprocess.Popen([program, option], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                     stderr=open('run.err', 'wb'))
seen = b''
deadline = time.monotonic() + limit
while marker not in seen and time.monotonic() < deadline:
    if select.select([p.stdout], [], [], 1)[0]:
        chunk = os.read(p.stdout.fileno(), 65536)
        if not chunk:
            break
        seen += chunk
def pending(number):
    try:
        with open('/proc/%d/status' % p.pid) as status:
            masks = [int(line.split()[1], 16) for line in status
                     if line.startswith(('SigPnd:', 'ShdPnd:'))]
    except (OSError, ValueError):
        return False
    return any(mask & (1 << (number - 1)) for mask in masks)
for name in signals.split(','):
    number = getattr(signal, name)
    p.send_signal(number)
    until = time.monotonic() + limit
    while pending(number) and p.poll() is None and time.monotonic() < until:
        time.sleep(0.001)
try:
    out = p.communicate(timeout=limit)[0]
except subprocess.TimeoutExpired:
    p.kill()
    out = p.communicate()[0]
print('exit', p.returncode)
sys.stdout.write((seen + out).decode(errors='replace'))
)";

// A table file named "failure" is kept from the verdict of a run that a signal ends once
// the model's start call has read it: the guard is in force from that call on, not only
// once the initial values or the study are done. A multi-simulation ended in the middle
// of its study by SIGTERM (in order, or at once by a second one); a trim ended by
// SIGTERM while it reads a large table file, or by two presses of the interrupt key then
// (the command prompt opens at the model call after the start and quits at the end of
// its input). The refusal is said on the standard error, "status" says "Failed".
TEST_F(KeptInputs, TableFileUnderAStatusNameIsKeptFromASignal) {
  ASSERT_EQ(simulator(Profile, "-i").exitCode, 0);
  setInputFileValues(file("trin.txt"), {{"StopTime", "30"}, {"nInterval", "30"}});
  std::string input = readFile(file("trin.txt"));
  const size_t at = input.find("\nprofile.txt\n");
  ASSERT_NE(at, std::string::npos);
  input.replace(at + 1, std::strlen("profile.txt"), "failure");
  writeFile(file("trin.txt"), input);
  // A study far longer than any wait here: each line runs the profile up to 30 s.
  std::string lines = "V\n";
  for (int k = 0; k < 200000; ++k) lines += "0\n";
  writeFile(file("multIn.csv"), lines);
  writeFile(file("multOutHeader.csv"), "V\n");
  const std::string small = "#1\ndouble Flow(4,2)\n0 0\n10 2\n20 2\n30 0\n";
  // Read in a tenth of a second or so, long after the signal has come.
  std::string large = "#1\ndouble Flow(3000000,2)\n";
  for (int k = 0; k < 3000000; ++k) large += std::to_string(k) + " 1\n";
  const struct {
    const char* option;
    const std::string& table;
    const char* marker;    // the console text after which the signals are sent
    const char* signals;
    int signal;            // the one the termination line names
  } cases[] = {
      {"-m", small, "Completed_one_simulation.", "SIGTERM", 15},
      {"-m", small, "Completed_one_simulation.", "SIGTERM,SIGTERM", 15},
      {"-t", large, "loading_(tables_for_interpolation)", "SIGTERM", 15},
      {"-t", large, "loading_(tables_for_interpolation)", "SIGINT,SIGINT", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.signals);
    for (const char* name : {"status", "success", "multOut.csv"}) fs::remove(file(name));
    writeFile(file("failure"), c.table);
    const ProgramResult r = runPython(
        dir_, SignalledRun,
        Profile + " " + c.option + " " + c.marker + " " + c.signals + " " + hangSeconds);
    EXPECT_TRUE(startsWith(r.out, "exit 2\n")) << r.out;
    EXPECT_NE(r.out.find(" terminated since signal " + std::to_string(c.signal) + " raised"),
              std::string::npos)
        << r.out;
    // Said once, or twice when a second SIGTERM ends the orderly end at once.
    const std::string refusal =
        "Error: status file \"failure\" is a file the run reads: not written\n";
    const std::string said = readFile(file("run.err"));
    EXPECT_TRUE(said == refusal || said == refusal + refusal) << said;
    EXPECT_TRUE(readFile(file("failure")) == c.table) << "the table file was overwritten";
    EXPECT_EQ(readFile(file("status")), "Failed\n\n");
  }
}

// Standard input and output on one socket (a supervising program's usual link) are one
// inode for both directions; writing the output there destroys nothing, so the
// multi-simulation runs and answers on the socket.
TEST_F(KeptInputs, MultiSimulationOverOneSocketRuns) {
  ASSERT_EQ(simulator(Oscillator, "-i").exitCode, 0);
  setInputFileValues(file("trin.txt"),
                     {{"StopTime", "0.1"}, {"MaxFixedStep", "1e-3"}, {"Algorithm", "14"}});
  writeFile(file("multOutHeader.csv"), "terminal\n");
  const std::string script =
      "import socket, subprocess\n"
      "a, b = socket.socketpair()\n"
      "p = subprocess.Popen(['" + Oscillator + "', '-m', '-1', '#0', '-3', '#1', '-w', "
      "'nolog'], stdin=b, stdout=b, stderr=subprocess.DEVNULL)\n"
      "b.close()\n"
      "a.settimeout(" + hangSeconds + ")\n"
      "a.sendall(b'omega\\n2\\n3\\n')\n"
      "a.shutdown(socket.SHUT_WR)\n"
      "out = b''\n"
      "while True:\n"
      "    d = a.recv(4096)\n"
      "    if not d: break\n"
      "    out += d\n"
      "print('exit', p.wait(timeout=" + hangSeconds + "))\n"
      "print(out.decode())\n";
  const std::string out = python(script);
  EXPECT_NE(out.find("exit 0\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("is the multi-simulation input file"), std::string::npos) << out;
  // The header and one line per run, among the messages on the same socket.
  const std::vector<std::string> lines = textLines(out);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "terminal"), 1) << out;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "1"), 2) << out;
}

// A log file that cannot be opened is named on the standard error with the reason; the
// run goes on on the console and ends as it would with a log.
TEST_F(KeptInputs, LogFileThatCannotBeOpenedIsNamed) {
  const TemporaryDirectory& dir = dir_;
  ASSERT_EQ(runProgram(Oscillator, {"-i"}, dir).exitCode, 0);
  setInputFileValues(file("trin.txt"), {{"StopTime", "0.1"}});
  const struct {
    const char* log;
    const char* reason;
  } cases[] = {{"/nonexistent/log.txt", "No such file or directory"},
               {".", "Is a directory"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log);
    const ProgramResult r = runProgram(Oscillator, {"-s", "-w", c.log}, dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find(std::string("Log file \"") + c.log + "\" cannot be opened: " +
                         c.reason + ".\nThe run goes on without a log file.\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("creating (simulation result file)"), std::string::npos) << r.out;
  }
}

}  // namespace

// Simulations from the command line, as a user runs them: the result file loads in
// scipy with the analytic solution, an event leaves two rows, the text form reads in
// our reader and an independent parser, a killed run leaves a loadable file, and an
// unwritable output file ends the run cleanly.
#include <signal.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "datafiles/input_file.h"
#include "datafiles/settings_image.h"
#include "datafiles/trajectory.h"
#include "common/messages.h"
#include "integration/integration_driver.h"
#include "support/test_fixtures.h"

namespace {

std::string program(const std::string& model) { return programPath("tarvrun-" + model); }

// Rows of the input file's matrices.
enum ExperimentRow { rowStopTime = 2, rowNInterval = 4, rowFixedStep = 6, rowAlgorithm = 7 };
enum MethodRow { rowEvGrid = 4 };
enum SettingsRow { rowLprec = 1, rowLres = 11, rowLform = 13 };
constexpr const char* methodRKFIX4 = "14";

class Simulate : public WorkDirectory {
 protected:
  // Writes trin.txt with the program's -i and applies the edits.
  void prepareInput(const std::string& model,
                    const std::map<std::string, std::map<int, std::string>>& edits) {
    const ProgramResult generated = run(program(model) + " -i");
    ASSERT_EQ(generated.exitCode, 0) << generated.out;
    std::string text = readFile(file("trin.txt"));
    ASSERT_FALSE(text.empty());
    for (const auto& [matrix, rows] : edits) text = setMatrixRows(text, matrix, rows);
    std::ofstream(file("trin.txt"), std::ios::binary) << text;
  }
};

// x'' = -omega^2 x with x(0) = 1, x'(0) = 0, omega = 2: x = cos(2t).
TEST_F(Simulate, OscillatorFollowsCosineAndEndsWithFinalState) {
  prepareInput("oscillator", {{"experiment",
                               {{rowStopTime, "10"},
                                {rowNInterval, "1000"},
                                {rowFixedStep, "1e-3"},
                                {rowAlgorithm, methodRKFIX4}}}});
  const ProgramResult sim = run(program("oscillator") + " -s");
  ASSERT_EQ(sim.exitCode, 0) << sim.out;
  for (const char* text :
       {"Integration started at T = 0 using integration method RKFIX4",
        "Integration terminated successfully at T = 10\n", "   Number of (successful) steps  : ",
        "   Number of result points       : ", "   Number of GRID   points       : 1001\n",
        "Calling terminal section\n", "... \"trfinal.txt\" creating (final states)\n"}) {
    EXPECT_NE(sim.out.find(text), std::string::npos) << text << "\n" << sim.out;
    EXPECT_NE(readFile(file("trlog.txt")).find(text), std::string::npos) << text;
  }
  EXPECT_EQ(readFile(file("success")), "Finished\n\n");
  EXPECT_EQ(readFile(file("status")), "Finished\n\n");

  // Float results (lprec 0): the method's error is far below single precision.
  const std::string out = python(loadResultPython("trres.mat") +
                                 "print(len(t) >= 1001, t[0], t[-1])\n"
                                 "print(np.max(np.abs(sig['x'] - np.cos(2 * t))) < 5e-6)\n"
                                 "print(np.max(np.abs(sig['y'] - sig['x'])) < 1e-7)\n"
                                 "print(sig['omega'][0], np.all(np.diff(t) >= 0))\n");
  EXPECT_EQ(out, "True 0.0 10.0\nTrue\nTrue\n2.0 True\n") << out;
  // The finished file holds the six matrices and nothing after them: a plain
  // loadmat, without names, reads it whole.
  const std::string all = python(
      "import scipy.io\n"
      "print(sorted(k for k in scipy.io.loadmat('trres.mat') if not k.startswith('__')))\n");
  EXPECT_EQ(all, "['Aclass', 'dataInfo', 'data_1', 'data_2', 'description', 'name']\n") << all;

  // The final-state file is an input file holding the state at t = 10 ...
  SimulatorSettings* final = atarvrunRead(file("trfinal.txt").c_str(), nullptr);
  ASSERT_NE(final, nullptr) << LastErrorText;
  EXPECT_DOUBLE_EQ(final->StartTime, 10.0);
  EXPECT_DOUBLE_EQ(final->StopTime, 20.0);
  bool sawX = false;
  for (int i = 0; i < final->ni; ++i) {
    if (std::string(final->names[i]) != "x") continue;
    sawX = true;
    EXPECT_NEAR(final->variables[i].value, std::cos(20.0), 1e-9);
    EXPECT_EQ(initialVariableKind(final->variables[i].flags), kindContinue);
  }
  EXPECT_TRUE(sawX);
  deleteSimulatorSettings(final);
  // ... from which the next run continues the cosine.
  const ProgramResult next = run(program("oscillator") + " -s trfinal.txt next.mat");
  ASSERT_EQ(next.exitCode, 0) << next.out;
  const std::string more = python(loadResultPython("next.mat") +
                                  "print(t[0], t[-1], np.max(np.abs(sig['x'] - np.cos(2 * t))) < 1e-5)\n");
  EXPECT_EQ(more, "10.0 20.0 True\n") << more;
}

// Every method the method table marks built simulates the oscillator (exit code 0);
// every other method stops with its message and exit code 2, never with a crash.
TEST_F(Simulate, EveryMethodSimulatesOrStopsCleanly) {
  prepareInput("oscillator", {{"experiment", {{rowStopTime, "2"}, {rowFixedStep, "1e-3"}}}});
  const std::string input = readFile(file("trin.txt"));
  for (int method = 1; method <= 15; ++method) {
    SCOPED_TRACE(method);
    const std::string name = "trin" + std::to_string(method) + ".txt";
    std::ofstream(file(name), std::ios::binary)
        << setMatrixRows(input, "experiment", {{rowAlgorithm, std::to_string(method)}});
    fs::remove(file("failure"));
    fs::remove(file("success"));
    const ProgramResult sim = run(program("oscillator") + " -s " + name + " res.mat");
    // IDASSL runs inline models only: on this model it stops with error 78
    const bool built = methodKernelAvailable(method) && method != methodIDASSL;
    ASSERT_EQ(sim.exitCode, built ? 0 : 2) << sim.out;
    if (!built) {
      EXPECT_NE(sim.out.find("... Error message from tarvrun-oscillator"), std::string::npos)
          << sim.out;
      EXPECT_EQ(readFile(file("failure")), "Failed\n\n");
      continue;
    }
    EXPECT_EQ(readFile(file("success")), "Finished\n\n");
    const std::string out = python(loadResultPython("res.mat") +
                                   "print(t[-1], np.max(np.abs(sig['x'] - np.cos(2 * t))) < 1e-2)\n");
    EXPECT_EQ(out, "2.0 True\n") << out;
  }
}

// -t writes the initial-value result: an input file holding the initial values.
TEST_F(Simulate, TrimWritesTheInitialValueResult) {
  prepareInput("oscillator", {});
  const ProgramResult trim = run(program("oscillator") + " -t");
  ASSERT_EQ(trim.exitCode, 0) << trim.out;
  EXPECT_NE(trim.out.find("... \"trres.txt\" creating (initial value result file)\n"),
            std::string::npos);
  SimulatorSettings* result = atarvrunRead(file("trres.txt").c_str(), nullptr);
  ASSERT_NE(result, nullptr) << LastErrorText;
  int found = 0;
  for (int i = 0; i < result->ni; ++i) {
    const std::string name = result->names[i];
    if (name == "x") found += result->variables[i].value == 1.0;
    if (name == "omega") found += result->variables[i].value == 2.0;
  }
  EXPECT_EQ(found, 2);
  deleteSimulatorSettings(result);
}

// A ball dropped from h = 1 with g = 9.81 and e = 0.8: at every bounce two rows with
// the same time, v < 0 in the first and v = -e v > 0 in the second; first bounce at
// sqrt(2/9.81).
TEST_F(Simulate, BouncingBallWritesTwoRowsPerBounce) {
  prepareInput("bouncingball", {{"experiment",
                                 {{rowStopTime, "2"},
                                  {rowNInterval, "200"},
                                  {rowFixedStep, "1e-4"},
                                  {rowAlgorithm, methodRKFIX4}}},
                                {"method", {{rowEvGrid, "1"}}},
                                {"settings", {{rowLprec, "1"}}}});
  const ProgramResult sim = run(program("bouncingball") + " -s");
  ASSERT_EQ(sim.exitCode, 0) << sim.out;
  const std::string out = python(
      loadResultPython("trres.mat") +
      "v = sig['v']\n"
      "pairs = [i for i in range(len(t) - 1) if t[i] == t[i + 1] and i + 2 < len(t)]\n"
      "print(len(pairs) >= 3)\n"
      "print(all(v[i] < 0 and v[i + 1] > 0 and abs(v[i + 1] + 0.8 * v[i]) < 1e-9 for i in pairs))\n"
      "print(abs(t[pairs[0]] - np.sqrt(2 / 9.81)) < 1e-3)\n");
  EXPECT_EQ(out, "True\nTrue\nTrue\n") << out;
}

// lform 0 writes trres.txt; our reader and a small independent parser agree.
TEST_F(Simulate, TextResultReadsInBothReaders) {
  prepareInput("oscillator", {{"experiment",
                               {{rowStopTime, "1"},
                                {rowNInterval, "10"},
                                {rowFixedStep, "1e-3"},
                                {rowAlgorithm, methodRKFIX4}}},
                              {"settings", {{rowLprec, "1"}, {rowLform, "0"}}}});
  const ProgramResult sim = run(program("oscillator") + " -s");
  ASSERT_EQ(sim.exitCode, 0) << sim.out;
  ASSERT_TRUE(fs::exists(file("trres.txt")));
  EXPECT_FALSE(fs::exists(file("trres.mat")));

  Atrajectory* t = atrajReadFile(file("trres.txt").c_str(), atrajDouble);
  ASSERT_NE(t, nullptr) << LastErrorText;
  ASSERT_EQ(t->nData, 2);
  const Amatrix& d = t->data[1];
  ASSERT_GE(d.nrow, 11);
  const double* v = static_cast<const double*>(d.data);
  int xColumn = -1;
  const int* info = static_cast<const int*>(t->info.data);
  for (int i = 0; i < t->name.nrow; ++i)
    if (std::string(static_cast<char**>(t->name.data)[i]) == "x") xColumn = info[i + t->info.nrow] - 1;
  ASSERT_GT(xColumn, 0);
  const double lastTime = v[d.nrow - 1];
  const double lastX = v[d.nrow - 1 + xColumn * d.nrow];
  atrajFree(t);
  EXPECT_EQ(lastTime, 1.0);

  // Independent parser: declarations "<type> <name>(<rows>,<cols>)", "#" comments,
  // numbers row by row; char rows one per line.
  const std::string out = python(
      "import re\n"
      "lines = open('trres.txt').read().split('\\n')\n"
      "assert lines[0].startswith('#1')\n"
      "i, mats = 1, {}\n"
      "while i < len(lines):\n"
      "    m = re.match(r'\\s*(int|float|double|char)\\s+(\\S+?)\\((\\d+),(\\d+)\\)', lines[i])\n"
      "    i += 1\n"
      "    if not m: continue\n"
      "    kind, name, r, c = m.group(1), m.group(2), int(m.group(3)), int(m.group(4))\n"
      "    if kind == 'char':\n"
      "        mats[name] = lines[i:i + r]; i += r; continue\n"
      "    nums = []\n"
      "    while len(nums) < r * c:\n"
      "        nums += [float(x) for x in lines[i].split('#')[0].split()]; i += 1\n"
      "    mats[name] = [nums[k * c:(k + 1) * c] for k in range(r)]\n"
      "names = [n.strip() for n in mats['name']]\n"
      "j, k = mats['dataInfo'][names.index('x')][:2]\n"
      "d2 = mats['data_2']\n"
      "print(mats['Aclass'][0], len(d2), d2[-1][0], '%.17g' % d2[-1][int(k) - 1])\n");
  EXPECT_NE(out.find("Atrajectory "), std::string::npos) << out;
  EXPECT_NE(out.find(" 1.0 "), std::string::npos) << out;
  char tail[80];
  std::snprintf(tail, sizeof tail, " %.17g\n", lastX);
  EXPECT_NE(out.find(tail), std::string::npos) << out << " expected x " << tail;
  EXPECT_NEAR(lastX, std::cos(2.0), 1e-9);
}

// A run killed part way (SIGKILL, at any moment) leaves a file that loads with every
// row completed before the kill. A row is complete once the header of "data_2"
// counts it: the writer appends the row and then rewrites the count, so a kill
// between the two leaves bytes beyond the last counted row, never a count without its
// row. No order of the two writes avoids that state: the count and the end of the
// file lie apart, and a count written first would announce a row that is not there.
// scipy reads such a file when the five matrices are asked for by name (it stops
// after "data_2"; a plain loadmat would take the extra bytes for one more matrix),
// and so does our reader. The kills land at unrelated moments; the last file then
// gets part of a row and a whole row beyond its count by hand, to pin that state down.
TEST_F(Simulate, KilledRunLeavesALoadableFile) {
  prepareInput("oscillator", {{"experiment",
                               {{rowStopTime, "100000"},
                                {rowNInterval, "10000000"},
                                {rowFixedStep, "1e-3"},
                                {rowAlgorithm, methodRKFIX4}}},
                              {"settings", {{rowLprec, "1"}}}});
  const std::string command = "cd '" + dir_.path().string() + "' && exec " + program("oscillator") +
                              " -s > run.out 2>&1";
  // Loads with the recipe; prints the checks, then the counted rows and the columns.
  const std::string check = loadResultPython("trres.mat") +
                            "print(len(t) > 100, np.all(np.diff(t) > 0))\n"
                            "print(np.max(np.abs(sig['x'] - np.cos(2 * t))) < 1e-6)\n"
                            "print(d2.shape[0], d2.shape[1])\n";
  const std::string good = "True True\nTrue\n";
  // Checks the file with scipy and with our reader; gives its rows and columns.
  auto loadBoth = [&](int* rows, int* columns) {
    const std::string out = python(check);
    ASSERT_EQ(out.substr(0, good.size()), good) << out;
    std::istringstream(out.substr(good.size())) >> *rows >> *columns;
    Atrajectory* traj = atrajReadFile(file("trres.mat").c_str(), atrajDouble);
    ASSERT_NE(traj, nullptr) << LastErrorText;
    EXPECT_EQ(traj->data[1].nrow, *rows);
    atrajFree(traj);
  };

  int rows = 0;
  int columns = 0;
  std::vector<std::string> variables = runEnvironment(dir_.runsTemporaryDirectory());
  const std::vector<char*> environment = argvPointers(variables);
  for (int attempt = 0; attempt < 6; ++attempt) {
    SCOPED_TRACE(attempt);
    fs::remove(file("trres.mat"));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      execle("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr),
             environment.data());
      _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + hangLimit;
    while (std::chrono::steady_clock::now() < deadline &&
           (!fs::exists(file("trres.mat")) || fs::file_size(file("trres.mat")) < 20000))
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    std::this_thread::sleep_for(std::chrono::microseconds(700 * attempt));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << readFile(file("run.out"));
    loadBoth(&rows, &columns);
  }

  // The state between appending a row and counting it, made by hand.
  const std::string killed = readFile(file("trres.mat"));
  const std::size_t rowBytes = static_cast<std::size_t>(columns) * sizeof(double);
  ASSERT_GT(killed.size(), rowBytes);
  const std::string lastRow = killed.substr(killed.size() - rowBytes);
  for (const std::string& extra : {lastRow.substr(0, rowBytes / 2 + 1), lastRow}) {
    std::ofstream(file("trres.mat"), std::ios::binary | std::ios::trunc) << killed << extra;
    int rowsNow = 0;
    int columnsNow = 0;
    loadBoth(&rowsNow, &columnsNow);
    EXPECT_EQ(rowsNow, rows);
  }
}

// An output file that cannot be created: the message, exit code 2, and still the
// status files and the -c command.
TEST_F(Simulate, UnwritableResultFileEndsTheRunCleanly) {
  prepareInput("oscillator", {{"experiment",
                               {{rowStopTime, "1"},
                                {rowFixedStep, "1e-3"},
                                {rowAlgorithm, methodRKFIX4}}}});
  fs::remove(file("success"));  // left by the -i run
  const ProgramResult sim =
      run(program("oscillator") + " -s -c 'touch command-ran' trin.txt no/such/dir/res.mat");
  EXPECT_EQ(sim.exitCode, 2) << sim.out;
  EXPECT_NE(sim.out.find("Error opening file \"no/such/dir/res.mat\""), std::string::npos)
      << sim.out;
  EXPECT_EQ(readFile(file("failure")), "Failed\n\n");
  EXPECT_EQ(readFile(file("status")), "Failed\n\n");
  EXPECT_FALSE(fs::exists(file("success")));
  EXPECT_TRUE(fs::exists(file("command-ran")));
}

// A set-up that fails half way still passes through the closing routine, whose free
// routines skip what was never allocated: failure status and the -c command, no crash.
TEST_F(Simulate, FailedSetUpEndsThroughTheClosingRoutine) {
  for (int misbehaviour : {1, 3, 1001, 1007, 1043, 1052}) {
    SCOPED_TRACE(misbehaviour);
    fs::remove(file("failure"));
    fs::remove(file("command-ran"));
    const ProgramResult sim = run("TARVRUN_MISBEHAVIOUR=" + std::to_string(misbehaviour) + " " +
                              program("misbehaving") + " -s -c 'touch command-ran'");
    EXPECT_EQ(sim.exitCode, 2) << sim.out;
    EXPECT_EQ(readFile(file("failure")), "Failed\n\n");
    EXPECT_TRUE(fs::exists(file("command-ran")));
    EXPECT_FALSE(fs::exists(file("trres.mat")));
  }
}

// A final-state file that cannot be written fails the run with the write's message
// (the state is kept in $TMPDIR, named); the closing routine still ends it: status
// files, the result file and the -c command.
TEST_F(Simulate, UnwritableFinalStateFileFailsTheRun) {
  prepareInput("oscillator", {{"experiment",
                               {{rowStopTime, "1"},
                                {rowFixedStep, "1e-3"},
                                {rowAlgorithm, methodRKFIX4}}}});
  const ProgramResult sim = run("mkdir spare && TMPDIR=$PWD/spare " + program("oscillator") +
                                " -s -f no/such/dir/final.txt -c 'touch command-ran'");
  EXPECT_EQ(sim.exitCode, 2) << sim.out;
  EXPECT_NE(sim.out.find("... \"no/such/dir/final.txt\" creating (final states)\n"),
            std::string::npos)
      << sim.out;
  EXPECT_NE(sim.out.find("\"no/such/dir/final.txt\": No such file or directory"),
            std::string::npos)
      << sim.out;
  const std::string kept = "The complete new contents are kept in file \"" +
                           file("spare").string() + "/.final.txt.";
  EXPECT_NE(sim.out.find(kept), std::string::npos)
      << sim.out;
  EXPECT_EQ(readFile(file("failure")), "Failed\n\n");
  EXPECT_FALSE(fs::exists(file("success")));
  EXPECT_TRUE(fs::exists(file("command-ran")));
  EXPECT_TRUE(fs::exists(file("trres.mat")));
}

}  // namespace

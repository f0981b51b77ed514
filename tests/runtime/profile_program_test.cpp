// The profile test model from the command line: its flow table read once from
// "profile.txt" through the CombiTable1Ds functions, integrated to the analytic volumes,
// and the model error when the file is missing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sstream>

#include "support/test_fixtures.h"

namespace {

std::string program() { return programPath("tarvrun-profile"); }

// A bound of the address space for runs that must not grow (AddressSanitizer reserves
// its shadow memory beyond any such bound: there the time limit alone guards).
#if defined(__SANITIZE_ADDRESS__)
const std::string boundedMemory = "";
#else
const std::string boundedMemory = "ulimit -v 2000000; ";
#endif

class Profile : public WorkDirectory {
 protected:
  // LSODAR (Algorithm 4) to 30 s in 30 intervals at the tolerance 1e-10.
  void SetUp() override {
    const ProgramResult generated = run(program() + " -i");
    ASSERT_EQ(generated.exitCode, 0) << generated.out;
    const std::string text = setInputValues(
        readFile(file("trin.txt")),
        {{"StopTime", "30"}, {"nInterval", "30"}, {"Tolerance", "1e-10"}, {"Algorithm", "4"}});
    writeFile(file("trin.txt"), text);
  }
};

TEST_F(Profile, VolumeFollowsTheTable) {
  writeFile(file("profile.txt"), "#1\ndouble Flow(4,2)\n0 0\n10 2\n20 2\n30 0\n");
  const ProgramResult sim = run(program() + " -s");
  ASSERT_EQ(sim.exitCode, 0) << sim.out;
  const std::string loading = "... \"profile.txt\" loading (tables for interpolation)";
  const size_t first = sim.out.find(loading);
  EXPECT_NE(first, std::string::npos) << sim.out;
  EXPECT_EQ(sim.out.find(loading, first + 1), std::string::npos) << sim.out;
  const std::string out = python(loadResultPython("trres.mat") +
                                 "for when in (10, 20, 30):\n"
                                 "    i = np.where(t == when)[0][-1]\n"
                                 "    print('%.12f %.12f' % (sig['V'][i], sig['q'][i]))\n");
  std::istringstream values(out);
  const double volumes[] = {10, 30, 40}, flows[] = {2, 2, 0};
  for (int k = 0; k < 3; ++k) {
    double V = -1, q = -1;
    ASSERT_TRUE(values >> V >> q) << out;
    EXPECT_NEAR(V, volumes[k], 1e-6) << k;
    EXPECT_NEAR(q, flows[k], 1e-12) << k;
  }
}

TEST_F(Profile, MissingFileIsAModelError) {
  const ProgramResult sim = run(program() + " -s");
  EXPECT_EQ(sim.exitCode, 2) << sim.out;
  EXPECT_NE(sim.out.find("The following error was detected at time: 0\n"
                         "Not possible to open file \"profile.txt\": No such file or directory\n"),
            std::string::npos)
      << sim.out;
  EXPECT_NE(sim.out.find("The stack of functions is:\n"
                         "Modelica.Blocks.Tables.CombiTable1Ds.tableInit\n"),
            std::string::npos)
      << sim.out;
}

// A NaN in the draw table is refused when the table is initialised, with the table's
// message: DEABM, which would otherwise step on for ever, included.
TEST_F(Profile, NotFiniteValuesAreRefusedAtTheStart) {
  writeFile(file("profile.txt"), "#1\ndouble Flow(3,2)\n0 0\nnan 1\n30 0\n");
  for (const char* method : {"1", "4"}) {
    writeFile(file("trin.txt"), setInputValues(readFile(file("trin.txt")), {{"Algorithm", method}}));
    const ProgramResult sim = run(hangTimeout("-s KILL ") + program() + " -s");
    EXPECT_EQ(sim.exitCode, 2) << method << "\n" << sim.out;
    EXPECT_NE(sim.out.find("The following error was detected at time: 0\n"
                           "Table matrix \"Flow(3,2)\" on file \"profile.txt\" holds a value\n"
                           "that is not a finite number in row 2:\n   Flow(2,1) = nan\n"),
              std::string::npos)
        << sim.out;
  }
}

// A table file that never ends (a device of zeros) or a large file of zero bytes ends
// the start at its first header, within the memory and time of a small file.
TEST_F(Profile, DevicesAndFilesOfZerosEndTheStart) {
  ASSERT_EQ(run("truncate -s 100M zeros.txt").exitCode, 0);
  for (const char* source : {"/dev/zero", "/dev/full", "zeros.txt"}) {
    fs::remove(file("profile.txt"));
    fs::create_symlink(source, file("profile.txt"));
    const ProgramResult sim =
        run(boundedMemory + hangTimeout("-s KILL ") + program() + " -s");
    EXPECT_EQ(sim.exitCode, 2) << source << "\n" << sim.out;
    EXPECT_NE(sim.out.find("Cannot read matrix from file \"profile.txt\".\n"
                           "The length of the matrix name (= 0) is not positive.\n"),
              std::string::npos)
        << source << "\n" << sim.out;
  }
}

// A table file fed without end through a FIFO is read until a termination signal,
// which the reader answers at the next matrix: the run ends in order.
TEST_F(Profile, TerminationStopsAnEndlessTableFile) {
  ASSERT_EQ(mkfifo(file("profile.txt").c_str(), 0600), 0);
  const ProgramResult sim = run(
      "(printf '#1\\n'; while :; do printf 'double Flow(1,2)\\n0 0\\n'; done) > profile.txt "
      "2>/dev/null & (" + boundedMemory + "exec " + program() + " -s) & pid=$!; "
      "sleep 1; kill $pid; (sleep " + std::to_string(hangLimit.count()) + "; kill -9 $pid) & watch=$!; wait $pid; code=$?; "
      "kill $watch; exit $code");
  EXPECT_EQ(sim.exitCode, 2) << sim.out;
  EXPECT_NE(sim.out.find("tarvrun-profile terminated since signal 15 raised (= SIGTERM; kill "
                         "<process-ID>)."),
            std::string::npos)
      << sim.out;
}

}  // namespace

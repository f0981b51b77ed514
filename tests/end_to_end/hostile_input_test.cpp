// Input a hostile or careless user gives: output points at t = 0, grid spacings and
// fixed steps too small to advance the time, and a binary input file read through a
// FIFO. Every run ends promptly with the right exit code.
#include <sys/stat.h>

#include <thread>

#include "support/test_fixtures.h"

namespace {

std::string program(const std::string& model) { return programPath("tarvrun-" + model); }

class HostileInput : public WorkDirectory {
 protected:
  // Writes trin.txt with the oscillator's -i and applies the experiment edits.
  void prepareInput(const std::map<std::string, std::string>& values) {
    const ProgramResult generated = run(program("oscillator") + " -i");
    ASSERT_EQ(generated.exitCode, 0) << generated.out;
    setInputFileValues(file("trin.txt"), values);
  }
  // The times of the result rows, one per line.
  std::string resultTimes() const {
    return python(loadResultPython("trres.mat") + "print(' '.join('%g' % x for x in t))\n");
  }
};

// A grid point at T = 0 is reached when T reaches it: the tolerance band around it is
// empty there, yet the run must go on to the next point.
TEST_F(HostileInput, OutputPointAtZeroIsReachedOnce) {
  struct Case {
    const char* method;
    const char* nInterval;
    const char* increment;
    const char* times;
  } cases[] = {
      {"14", "2", "0", "-1 0 1 1\n"},
      {"4", "2", "0", "-1 0 1 1\n"},
      {"14", "0", "0.5", "-1 -0.5 0 0.5 1 1\n"},
      {"4", "0", "1", "-1 0 1 1\n"},
  };
  for (const Case& c : cases) {
    prepareInput({{"StartTime", "-1"},
                  {"StopTime", "1"},
                  {"Increment", c.increment},
                  {"nInterval", c.nInterval},
                  {"Algorithm", c.method}});
    const ProgramResult r = run(hangTimeout() + program("oscillator") + " -s");
    EXPECT_EQ(r.exitCode, 0) << c.method << " " << c.increment << "\n" << r.out;
    EXPECT_EQ(resultTimes(), c.times) << c.method << " " << c.increment;
  }
}

// A spacing or step that leaves the run's farthest time unchanged is refused before
// the run starts.
TEST_F(HostileInput, StepsThatCannotAdvanceTimeAreRefused) {
  struct Case {
    std::map<std::string, std::string> edits;
    const char* message;
  } cases[] = {
      {{{"StopTime", "4.9e-324"}, {"nInterval", "10"}},
       "Communication grid size dT (=0.000000e+00) is too small:\n"
       "added to the time 4.940656e-324 it does not advance it.\n"},
      {{{"StopTime", "1"}, {"nInterval", "0"}, {"Increment", "4.9e-324"}},
       "Communication grid size dT (=4.940656e-324) is too small:\n"
       "added to the time 1.000000e+00 it does not advance it.\n"},
      {{{"StopTime", "1"}, {"MaxFixedStep", "1e-300"}},
       "Fixed step size MaxFixedStep (=1.000000e-300) is too small:\n"
       "added to the time 1.000000e+00 it does not advance it.\n"},
  };
  for (const Case& c : cases) {
    std::map<std::string, std::string> edits = c.edits;
    edits["Algorithm"] = "14";
    prepareInput(edits);
    const ProgramResult r = run(hangTimeout() + program("oscillator") + " -s");
    EXPECT_EQ(r.exitCode, 2) << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(file("failure")));
  }
}

// A binary input file served through a FIFO reads as the file itself does.
TEST_F(HostileInput, BinaryInputFileThroughAFifo) {
  ASSERT_EQ(run(program("oscillator") + " -ib").exitCode, 0);
  fs::rename(file("trin.txt"), file("binary.mat"));
  ASSERT_EQ(mkfifo(file("fifo").c_str(), 0600), 0);
  run(program("oscillator") + " -v binary.mat");
  fs::rename(file("trinver.txt"), file("fromfile.txt"));
  const ProgramResult r = run("(cat binary.mat > fifo &) && " + hangTimeout() + program("oscillator") +
                          " -v fifo");
  EXPECT_NE(r.out.find("\"fifo\" loading"), std::string::npos) << r.out;
  EXPECT_EQ(readFile(file("trinver.txt")), readFile(file("fromfile.txt")));
  EXPECT_FALSE(readFile(file("trinver.txt")).empty());
}

// An output file that is the input file is refused before anything is written.
TEST_F(HostileInput, OutputOverTheInputFileIsRefused) {
  ASSERT_EQ(run(program("oscillator") + " -i").exitCode, 0);
  const std::string original = readFile(file("trin.txt"));
  struct Case {
    const char* options;
    const char* kind;
  } cases[] = {
      {" -s trin.txt trin.txt", "result"},
      {" -s -w trin.txt", "log"},
      {" -sv trinver.txt", nullptr},  // the input file does not exist: nothing to protect
  };
  for (const Case& c : cases) {
    const ProgramResult r = run(program("oscillator") + c.options);
    EXPECT_EQ(r.exitCode, 2) << c.options << "\n" << r.out;
    EXPECT_EQ(readFile(file("trin.txt")), original) << c.options;
    if (c.kind != nullptr) {
      EXPECT_NE(r.out.find(std::string("The ") + c.kind + " file \"trin.txt\" is the input "
                              "file.\nIt is not overwritten; the run is not started.\n"),
                std::string::npos)
          << r.out;
    }
  }
  // The final state may replace the input it continues from.
  EXPECT_EQ(run(program("oscillator") + " -s -f trin.txt").out.find("is the input file"),
            std::string::npos);
  std::ofstream(file("trin.txt"), std::ios::binary) << original;
  fs::copy_file(file("trin.txt"), file("copy.txt"));
  fs::create_symlink("copy.txt", file("link.txt"));
  const ProgramResult linked = run(program("oscillator") + " -s copy.txt link.txt");
  EXPECT_EQ(linked.exitCode, 2) << linked.out;
  EXPECT_EQ(readFile(file("copy.txt")), original);
}

// A file that cannot be written fails the run with the write's message.
TEST_F(HostileInput, WriteFailuresFailTheRun) {
  prepareInput({{"StopTime", "1"}, {"Algorithm", "14"}});
  fs::create_directories(fs::path(file("trfinal.txt")) / "keep");
  ProgramResult r = run(program("oscillator") + " -s");
  EXPECT_EQ(r.exitCode, 2) << r.out;
  EXPECT_NE(r.out.find("\"trfinal.txt\": Is a directory"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::exists(file("failure")));
  EXPECT_FALSE(fs::exists(file("success")));

  fs::create_directories(fs::path(file("trres.txt")) / "keep");
  r = run(program("oscillator") + " -t");
  EXPECT_EQ(r.exitCode, 2) << r.out;
  EXPECT_NE(r.out.find("\"trres.txt\": Is a directory"), std::string::npos) << r.out;

  r = run(program("oscillator") + " -s -f " + std::string(300, 'f'));
  EXPECT_EQ(r.exitCode, 2) << r.out;
  EXPECT_NE(r.out.find("Name of the final state file (option -f) is too long: at most 255 "
                          "characters.\n"),
            std::string::npos)
      << r.out;
}

}  // namespace

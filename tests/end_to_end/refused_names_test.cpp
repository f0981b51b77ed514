// test-model: oscillator
// A file name or a command on the command line that does not fit its 1024-byte field is
// refused before anything is written or run: the option (or the file argument) and the
// limit are named, the run fails with exit code 2 and its verdict files, and no file
// under a cut name appears, no cut command runs.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "shell/command_line.h"
#include "support/test_fixtures.h"

namespace {

const std::string program = programPath("tarvrun-oscillator");

// A path of exactly length characters that names file in the directory itself: "./"
// repeated in front of it.
std::string paddedPath(const std::string& file, size_t length) {
  std::string path;
  while (path.size() + file.size() < length) path += "./";
  return path.substr(0, length - file.size()) + file;
}

// The names in dir.
std::set<std::string> namesIn(const TemporaryDirectory& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    names.insert(entry.path().filename().string());
  return names;
}

}  // namespace

TEST(RefusedNames, TooLongNamesAndCommandsAreRefusedBeforeAnythingIsWritten) {
  const size_t tooLong = commandTextSize;   // one more than the field keeps
  const std::string longCommand = "touch ran; echo " + std::string(1100, 'a') + " > cmdout";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string message;
    std::set<std::string> written;   // every name the run leaves besides trin.txt
  };
  const Case cases[] = {
      {"input file written by -i",
       {"-i", paddedPath("trin.txt", tooLong)},
       "file name argument 1 is longer than 1023 characters: refused.",
       {"trlog.txt", "failure", "status"}},
      {"result file",
       {"-s", "trin.txt", paddedPath("res.mat", tooLong)},
       "file name argument 2 is longer than 1023 characters: refused.",
       {"trlog.txt", "failure", "status"}},
      {"command",
       {"-s", "-c", longCommand},
       "argument for option -c is longer than 1023 characters: refused.",
       {"trlog.txt", "failure", "status"}},
      {"command after a listing", {"-h", "-c", longCommand},
       "argument for option -c is longer than 1023 characters: refused.",
       {"trlog.txt", "failure", "status"}},
      {"log file",
       {"-s", "-w", paddedPath("my.log", tooLong)},
       "argument for option -w is longer than 1023 characters: refused.",
       {"failure", "status"}},
      {"final-state file",
       {"-s", "-f", paddedPath("final.txt", tooLong)},
       "argument for option -f is longer than 1023 characters: refused.",
       {"trlog.txt", "failure", "status"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory dir;
    ASSERT_EQ(runProgram(program, {"-i"}, dir).exitCode, 0);
    const std::string input = dir.read("trin.txt");
    for (const char* name : {"success", "status", "trlog.txt"}) fs::remove(dir.path() / name);
    const ProgramResult r = runProgram(program, c.args, dir);
    EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
    EXPECT_NE(r.err.find("tarvrun-oscillator: " + c.message + "\n"), std::string::npos) << r.err;
    std::set<std::string> expected = c.written;
    expected.insert("trin.txt");
    EXPECT_EQ(namesIn(dir), expected);
    EXPECT_EQ(dir.read("trin.txt"), input);
    EXPECT_EQ(dir.read("failure"), "Failed\n\n");
  }
}

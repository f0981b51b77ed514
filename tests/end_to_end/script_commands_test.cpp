// The scripts that the manual gives as commands (docs/water-heater.md, docs/development.md)
// run as it writes them: each is executable, names Debian's interpreter (which has numpy
// and scipy) and takes relative paths from the directory it is started in.
#include <string>
#include <vector>

#include "support/water_heater_directory.h"

namespace {

const std::string source = TARVRUN_SOURCE_DIR;

class ScriptCommands : public WaterHeaterDirectory {};

// tests/end_to_end/energy_diagnostic.py run/trres.mat, on a short day with the state
// derivatives in the result.
TEST_F(ScriptCommands, EnergyDiagnosticRunsOnAResult) {
  setInputFileValues(file("trin.txt"), {{"StopTime", "600"}, {"hmax", "10"}, {"lxd", "1"}});
  const ProgramResult sim = run(program() + " -s");
  ASSERT_EQ(sim.exitCode, 0) << sim.out;
  const ProgramResult r =
      runProgram(source + "/tests/end_to_end/energy_diagnostic.py", {"trres.mat"}, dir_);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("burner input to the water integral"), std::string::npos) << r.out;
}

// The writers of the model's data, each on a copy (or a file of its own): their output is
// the checked-in file.
TEST(ScriptCommandLines, DataWritersRunAsWritten) {
  const struct {
    const char* script;
    const char* data;      // the checked-in file, under model/data
    bool copiedIn;         // the script rewrites a copy of it (--write), else writes anew
  } writers[] = {
      {"write_structural_constants.py", "variables.tsv", true},
      {"write_bound_parameter_rows.py", "variables.tsv", true},
      {"write_draw_profile.py", "StorageTankDrawProfile.txt", false},
  };
  for (const auto& w : writers) {
    SCOPED_TRACE(w.script);
    TemporaryDirectory dir;
    const std::string original = readFile(source + "/model/data/" + w.data);
    if (w.copiedIn) dir.write(w.data, original);
    const std::vector<std::string> args =
        w.copiedIn ? std::vector<std::string>{"--write", w.data} : std::vector<std::string>{w.data};
    const ProgramResult r = runProgram(source + "/scripts/" + w.script, args, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(dir.read(w.data) == original);
  }
}

// scripts/write_jacobian_pattern.py build/bin --write ...: the probes run in working
// directories of their own, and a relative program directory still reaches the probe. A
// stand-in probe that fails at once keeps the test short.
TEST(ScriptCommandLines, JacobianPatternReachesTheProbeThroughARelativeDirectory) {
  TemporaryDirectory dir;
  fs::create_directory(dir / "bin");
  dir.write("bin/jacobianprobe", "#!/bin/sh\necho \"stand-in probe: $*\" >&2\nexit 3\n");
  fs::permissions(dir / "bin/jacobianprobe", fs::perms::owner_all);
  const ProgramResult r = runProgram(source + "/scripts/write_jacobian_pattern.py",
                                     {"bin", "--write", "pattern.tsv"}, dir);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("jacobianprobe -i failed (3): stand-in probe:"), std::string::npos)
      << r.err;
  EXPECT_FALSE(dir.exists("pattern.tsv"));
}

}  // namespace

// The scripts that the manual gives as commands (docs/water-heater.md, docs/development.md)
// run as it writes them: each is executable, names Debian's interpreter (which has numpy
// and scipy, and matplotlib for the picture of a day) and takes relative paths from the
// directory it is started in.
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

// scripts/draw_day.py RESULT PICTURE, on a morning of the water heater in "run/" (from
// 25000 s to 26000 s): it writes a PNG picture and takes the draw-offs from the draw
// profile beside the result, where the shipped profile holds two in that span (from 25201
// s and from 25501 s); without the profile it draws the result's rows and says so.
TEST_F(ScriptCommands, DrawDayDrawsAMorningWithTheProfilesDrawOffs) {
  setInputFileValues(file("trin.txt"), {{"StartTime", "25000"},
                                        {"StopTime", "26000"},
                                        {"hmax", "10"},
                                        {"nInterval", "100"}});
  fs::create_directory(file("run"));
  fs::rename(file("trin.txt"), file("run/trin.txt"));
  fs::rename(file("StorageTankDrawProfile.txt"), file("run/StorageTankDrawProfile.txt"));
  const ProgramResult sim = run("cd run && " + program() + " -s");
  ASSERT_EQ(sim.exitCode, 0) << sim.out;
  const struct {
    const char* name;
    bool profile;
    const char* said;
  } cases[] = {
      {"the profile beside the result", true,
       "Picture: day.png (hot water drawn off: 2 draw-offs of the draw profile)\n"},
      {"no profile", false,
       "Picture: day.png (hot water drawn off, tan.m_flow_in[20] on the result's rows)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.profile) fs::remove(file("run/StorageTankDrawProfile.txt"));
    fs::remove(file("day.png"));
    const ProgramResult r =
        runProgram(source + "/scripts/draw_day.py", {"run/trres.mat", "day.png"}, dir_);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, c.said);
    EXPECT_EQ(readFile(file("day.png")).substr(0, 8), "\x89PNG\r\n\x1a\n");
  }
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

// The profile test model from the command line: its flow table read once from
// "profile.txt" through the CombiTable1Ds functions, integrated to the analytic volumes,
// and the model error when the file is missing.
#include <gtest/gtest.h>

#include <sstream>

#include "support/test_fixtures.h"

namespace {

std::string program() { return programPath("tarvrun-profile"); }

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

}  // namespace

// test-model: trimevent
// An event during the trim: the switch of trimevent (s = x > 1) changes between the start
// x = 0 and the solution, so the pass ends with an event call and a second pass solves
// with the switch on (x = a + 1 = 3). And the oscillator's linearisation: A = [0 1; -4 0].
#include "support/test_fixtures.h"

namespace {

class InitialEvents : public WorkDirectory {};

TEST_F(InitialEvents, EventDuringTheTrimRestartsTheSolution) {
  const std::string program = programPath("tarvrun-trimevent");
  ASSERT_EQ(run(program + " -i").exitCode, 0);
  // Entries: a, x, der(x), s: x free, der(x) fixed at 0.
  writeFile(file("trin.txt"), setMatrixRows(readFile(file("trin.txt")), "initialValue", {{2, "0"}, {3, "-1"}}));
  const ProgramResult r = run(program + " -t");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  size_t events = 0;
  for (size_t at = 0; (at = r.out.find("Handling event during initialization\n", at)) != std::string::npos; ++at)
    ++events;
  EXPECT_EQ(events, 1u) << r.out;
  const std::string result = readFile(file("trres.txt"));
  EXPECT_NE(result.find("  0  3  0  0  2  0   # x\n"), std::string::npos) << result;
  EXPECT_NE(result.find("  0  1  0  0  6  1   # s\n"), std::string::npos) << result;
}

TEST_F(InitialEvents, OscillatorLinearisation) {
  const std::string program = programPath("tarvrun-oscillator");
  ASSERT_EQ(run(program + " -i").exitCode, 0);
  const ProgramResult r = run(program + " -l");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  const std::string out = python(
      "import scipy.io, numpy as np\n"
      "m = scipy.io.loadmat('trlin.mat')\n"
      "expected = np.array([[0, 1], [-4, 0], [1, 0]])\n"
      "print(m['ABCD'].shape, np.abs(m['ABCD'] - expected).max() < 1e-5)\n");
  EXPECT_EQ(out, "(3, 2) True\n");
}

}  // namespace

// The shipped draw profile: read with the project's matrix reader as the double matrix
// "Flow"(94,2) with strictly increasing times and draws from 07:00 to 21:30; its volume
// checked in Python against the cycle's 5.845 kWh at 45 K; written again by its script
// byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "datafiles/amatrix.h"
#include "common/messages.h"
#include "support/test_fixtures.h"

namespace {

const std::string profile = std::string(TARVRUN_SOURCE_DIR) + "/model/data/StorageTankDrawProfile.txt";

TEST(DrawProfile, ReadsAsFlowWithIncreasingTimesAndTheDrawsOfTheDay) {
  AmatFile file{};
  ASSERT_EQ(amatGetOpen(profile.c_str(), "NoClass", nullptr, &file), 0) << LastErrorText;
  Amatrix m{};
  ASSERT_EQ(amatGetNext(&file, &m), 0) << LastErrorText;
  amatGetClose(&file);
  EXPECT_STREQ(m.name, "Flow");
  ASSERT_EQ(m.type, doubleMatrix);
  ASSERT_EQ(m.nrow, 94);
  ASSERT_EQ(m.ncol, 2);
  const double* d = static_cast<const double*>(m.data);
  auto t = [&](int i) { return d[i]; };
  auto flow = [&](int i) { return d[i + m.nrow]; };
  EXPECT_EQ(t(0), 0.0);
  EXPECT_EQ(t(93), 86400.0);
  double firstDraw = -1, lastDraw = -1;
  for (int i = 0; i < m.nrow; ++i) {
    if (i > 0) {
      EXPECT_GT(t(i), t(i - 1)) << "row " << i + 1;
    }
    EXPECT_GE(flow(i), 0.0);
    if (flow(i) > 0 && flow(i - 1) == 0) {   // the ramp after a draw's start row
      if (firstDraw < 0) firstDraw = t(i - 1);
      lastDraw = t(i - 1);
    }
  }
  EXPECT_EQ(firstDraw, 25200.0);   // 07:00
  EXPECT_EQ(lastDraw, 77400.0);    // 21:30
  EXPECT_EQ(flow(2), 3.0 / 60);    // 3 l/min
  amatFree(&m);
}

TEST(DrawProfile, VolumeIsTheCycleEnergyAt45Kelvin) {
  TemporaryDirectory dir;
  const ProgramResult r = runPython(dir, R"PY(
import sys
import numpy as np
rows = [l.split('#')[0].split() for l in open(sys.argv[1]) if not l.startswith('#')]
rows = [r for r in rows if r and r[0] != 'double']
a = np.array(rows, dtype=float)
volume = np.trapz(a[:, 1], a[:, 0])
cycle = 5.845 * 3.6e6 / (4186 * 45)
draws = int(np.sum((a[1:, 1] > 0) & (a[:-1, 1] == 0)))
print(a.shape, draws, abs(volume / 111.7056856187 - 1) < 1e-9, abs(volume / cycle - 1) < 1e-12)
)PY", profile);
  EXPECT_EQ(r.out, "(94, 2) 23 True True\n");
}

TEST(DrawProfile, ScriptWritesTheShippedFile) {
  TemporaryDirectory dir;
  const ProgramResult r = runProgram(
      "/usr/bin/python3",
      {std::string(TARVRUN_SOURCE_DIR) + "/scripts/write_draw_profile.py", dir.file("p.txt")}, dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(dir.read("p.txt"), readFile(profile));
}

}  // namespace

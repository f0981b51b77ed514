// The kept water properties of one state: a call with the bits of the kept arguments
// gives the record the property function computes, any other call computes afresh
// (another bit, phase or region is another state), and a call that raises a model error
// keeps the state before it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "common/model_control.h"
#include "common/model_error.h"
#include "common/simulator_state.h"
#include "common/state_record.h"
#include "model/builtin/water_state_memo.h"
#include "model/functions/if97_water_properties.h"
#include "runtime/work_memory.h"
#include "support/test_fixtures.h"

namespace {

namespace IF97 = Modelica::Media::Water::IF97_Utilities;

bool sameRecord(const IF97BaseTwoPhase& a, const IF97BaseTwoPhase& b) {
  const double fa[] = {a.R, a.T, a.cp, a.cv, a.dpT, a.h, a.p, a.pd, a.pt, a.rho, a.s, a.vp,
                       a.vt, a.x};
  const double fb[] = {b.R, b.T, b.cp, b.cv, b.dpT, b.h, b.p, b.pd, b.pt, b.rho, b.s, b.vp,
                       b.vt, b.x};
  return std::memcmp(fa, fb, sizeof fa) == 0 && a.phase == b.phase && a.region == b.region;
}

// The record the property function computes, a model error's recovery aside.
int direct(IF97BaseTwoPhase* out, double p, double h, int phase) {
  const WorkMemoryMark entry = MarkWorkMemory();
  const int code = runAtRecoveryPoint([&] { IF97::waterBaseProp_ph(out, p, h, phase, 0); });
  RestoreWorkMemory(entry);
  FunctionCallTrace = nullptr;
  PendingErrorCode = 0;
  return code;
}

int kept(WaterStateMemo& memo, IF97BaseTwoPhase* out, double p, double h, int phase) {
  const WorkMemoryMark entry = MarkWorkMemory();
  const int code = runAtRecoveryPoint([&] { keptWaterBaseProp_ph(memo, out, p, h, phase, 0); });
  RestoreWorkMemory(entry);
  FunctionCallTrace = nullptr;
  PendingErrorCode = 0;
  return code;
}

TEST(WaterStateMemo, GivesTheComputedRecordForEveryCallSequence) {
  resetSimulatorState();
  captureMessages();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // (p, h, phase): liquid states of the tank, repeats, neighbours one bit apart, another
  // phase argument, the two-phase dome, superheated steam, a NaN enthalpy.
  const struct {
    double p, h;
    int phase;
  } calls[] = {{3e5, 2.5e5, 0},      {3e5, 2.5e5, 0},   {3e5, std::nextafter(2.5e5, 1e6), 0},
               {3e5, 2.5e5, 0},      {3e5, 2.5e5, 1},   {3e5, 2.5e5, 1},
               {3e5, 2.5e5, 0},      {1e5, 1.5e6, 0},   {1e5, 1.5e6, 0},
               {1e5, 3.0e6, 0},      {3e5, 1e5, 0},     {3e5, std::nextafter(1e5, 0.0), 0},
               {3e5, 1e5, 0},      {3e5, nan, 0},     {3e5, nan, 0},
               {3e5, 2.5e5, 0}};
  WaterStateMemo memo{};
  for (const auto& c : calls) {
    IF97BaseTwoPhase expected{}, got{};
    ASSERT_EQ(direct(&expected, c.p, c.h, c.phase), 0);
    ASSERT_EQ(kept(memo, &got, c.p, c.h, c.phase), 0);
    EXPECT_TRUE(sameRecord(got, expected)) << c.p << " " << c.h << " " << c.phase;
  }
  // A pressure below the triple point is an error each time; the state kept before it
  // stays.
  IF97BaseTwoPhase before{}, got{};
  ASSERT_EQ(direct(&before, 3e5, 2.5e5, 0), 0);
  EXPECT_NE(kept(memo, &got, -1.0, 2.5e5, 0), 0);
  EXPECT_NE(kept(memo, &got, -1.0, 2.5e5, 0), 0);
  ASSERT_EQ(kept(memo, &got, 3e5, 2.5e5, 0), 0);
  EXPECT_TRUE(sameRecord(got, before));
  EXPECT_EQ(std::memcmp(&memo.h, &before.h, sizeof(double)), 0);
}

}  // namespace

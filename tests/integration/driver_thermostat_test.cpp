// test-model: thermostat
// The driver on the thermostat with the indicators written (lz 1): der(T) = P on - k (T -
// Ta) from T = 15, the heater off at T = 21 (the relation T < Tset + 0.5 b becomes false)
// and on again at 19 (T < Tset - 0.5 b becomes true), each switch a state event. The row
// after an event holds the indicators of a fresh evaluation after it: the relation's
// indicator pair, its difference less the hysteresis offset, shows the relation's new
// side there, while the row before holds the values at the root.
#include <gtest/gtest.h>

#include <cmath>

#include "driver_run.h"

namespace {

// Switching times of the heater from T = 15 (T = 40 - 25 exp(-t/10) while it heats, T =
// 10 + 11 exp(-(t - t0)/10) while it cools): off at 10 ln(25/19), then on, off, ...
const double switchTimes[] = {2.7443684570176,  4.75107541163911, 5.75190999720894,
                              7.75861695183045, 8.75945153740028, 10.7661584920218};

TEST(DriverThermostat, RowAfterAStateEventHoldsTheIndicatorsOfTheNewSide) {
  const DriverRun run = runDriver([](ExperimentSettings& e, OutputFlags& o) {
    e.method = methodLSODAR;
    e.tolerance = 1e-10;
    e.stopTime = 11.0;
    e.nCom = 11;
    e.increment = 0.0;
    o.lz = 1;
  });
  ASSERT_EQ(run.startStatus, 0) << run.messages;
  ASSERT_EQ(run.finalStatus, 1) << run.messages;
  // The hysteresis offset of a relation after its event is EventEpsilon (1e-10) times its
  // scale (19 or 21): an indicator at its root before the event lies that far from 0 after
  // it; the others stay where they were, far from 0.
  int events = 0;
  for (const DriverPoint& p : run.points) {
    if (!p.stateEvent) continue;
    ++events;
    SCOPED_TRACE(p.t);
    ASSERT_EQ(p.z.size(), 4u);
    EXPECT_EQ(p.pendingRow, 2);  // the indicators changed: two rows
    for (int i = 0; i < 4; ++i) {
      if (std::fabs(p.preZ[i]) < 1e-10)
        EXPECT_GT(std::fabs(p.z[i]), 1e-9) << "indicator " << i;
      else
        EXPECT_NEAR(p.z[i], p.preZ[i], 1e-8) << "indicator " << i;
    }
  }
  EXPECT_GE(events, 6);
  // At each switch the relation that changed shows its new side: off, T < 21 false (its
  // indicators above 0); on, T < 19 true (below 0).
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(switchTimes[k]);
    const DriverPoint* at = nullptr;
    for (const DriverPoint& p : run.points)
      if (at == nullptr && p.stateEvent && std::fabs(p.t - switchTimes[k]) < 1e-6) at = &p;
    ASSERT_NE(at, nullptr);
    const int first = k % 2 == 0 ? 0 : 2;
    for (int i = first; i < first + 2; ++i) {
      EXPECT_LT(std::fabs(at->preZ[i]), 1e-10) << "indicator " << i;
      if (k % 2 == 0)
        EXPECT_GT(at->z[i], 1e-9) << "indicator " << i;
      else
        EXPECT_LT(at->z[i], -1e-9) << "indicator " << i;
    }
  }
}

}  // namespace

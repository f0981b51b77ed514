// The merge of the next discontinuity of the input signals with the model's next time
// event: which source comes first, which limit the kernel may integrate to, and when no
// time event is left pending.
#include <gtest/gtest.h>

#include "integration/integration_driver.h"
#include "common/simulator_state.h"
#include "common/state_record.h"

namespace {

TEST(TimeEventMerge, TableOfSources) {
  struct Case {
    const char* what;
    int inputPending, modelPending;
    double input, modelTime, modelLimit;
    int source, state;       // expected eventSource and timeEventState (state 2 before)
    double next, limit;      // expected next time event
  };
  const double t2 = 2.0 + 1e-13;
  const Case cases[] = {
      {"nothing pending", 0, 0, 0.0, 5.0, 5.0, 0, 0, 5.0, 5.0},
      {"model only, limit below its time", 0, 1, 0.0, 3.0, 2.0, 0, 2, 3.0, 3.0},
      {"input only", 1, 0, 1.5, 9.0, 9.0, 0, 2, 1.5, 1.5},
      {"input first", 1, 1, 1.0, 2.0, 2.5, 1, 2, 1.0, 1.0},
      {"model first, input within its limit", 1, 1, 3.0, 2.0, 3.5, 3, 2, 2.0, 3.0},
      {"model first, input beyond its limit", 1, 1, 3.0, 2.0, 2.5, 3, 2, 2.0, 2.5},
      {"coinciding within tEps, input earlier", 1, 1, 2.0, t2, t2, 2, 2, 2.0, t2},
      {"coinciding within tEps, model earlier", 1, 1, t2, 2.0, 2.2, 2, 2, 2.0, 2.2},
  };
  for (const Case& c : cases) {
    resetSimulatorState();
    currentState().experiment.tEps = 1e-12;
    int inputPending = c.inputPending, modelPending = c.modelPending;
    double inputTime[2] = {c.input, c.input};
    double modelTime[2] = {c.modelTime, c.modelLimit};
    int source = -1, state = 2;
    double next[2] = {-1.0, -1.0};
    mergeTimeEvents(&inputPending, &modelPending, inputTime, modelTime, &source, &state, next);
    EXPECT_EQ(source, c.source) << c.what;
    EXPECT_EQ(state, c.state) << c.what;
    EXPECT_EQ(next[0], c.next) << c.what;
    EXPECT_EQ(next[1], c.limit) << c.what;
  }
}

}  // namespace

// The rows of the result file at a time event, on the step-response model: der(x) =
// (u - x)/T from x = 0, the step input u (an auxiliary of the model) going from 0 to 1 at
// a time event at tStep. The event changes u alone: two rows at its time, u = 0 and then
// u = 1, with the same state. An event time that equals a grid point up to rounding (0.3
// against the third point of the increment 0.1, 0.30000000000000004) is one event at
// that point: one pair of rows, and no further step or row a unit in the last place later.
// On the stepped-output model (der(x) = -x from x = 1, the output y going from 0 to 1 at
// tStep) the event changes an output and nothing else: the outputs alone tell the row
// after the event from the row before it, and both are written.
#include <cmath>
#include <sstream>
#include <vector>

#include "support/test_fixtures.h"

namespace {

// A row of the result: the time, the state x and the signal the event steps.
struct Row {
  double t, x, stepped;
};

class EventRows : public WorkDirectory {
 protected:
  // Runs tarvrun-<model> to 1 s with rows every 0.1 s, stored as doubles, with the step
  // at tStep and the method given; the rows of the result come back, with the signal
  // stepped (the one the event changes).
  std::vector<Row> simulate(const std::string& model, const std::string& stepped,
                            const std::string& tStep, const std::string& algorithm) {
    const std::string program = programPath("tarvrun-" + model);
    const ProgramResult generated = run(program + " -i");
    EXPECT_EQ(generated.exitCode, 0) << generated.out;
    std::string text = readFile(file("trin.txt"));
    text = setInputValues(text, {{"StopTime", "1"},
                                 {"Increment", "0.1"},
                                 {"nInterval", "0"},
                                 {"Algorithm", algorithm},
                                 {"MaxFixedStep", "0.01"},
                                 {"lprec", "1"}});
    text = setEntryValues(text, {{"tStep", tStep}});
    writeFile(file("trin.txt"), text);
    printed_ = run(program + " -s");
    EXPECT_EQ(printed_.exitCode, 0) << printed_.out;
    const std::string out = python(loadResultPython("trres.mat") +
                                   "for i in range(len(t)):\n"
                                   "    print('%.17g %.17g %.17g' % (t[i], sig['x'][i], sig['" +
                                   stepped + "'][i]))\n");
    std::vector<Row> rows;
    std::istringstream lines(out);
    for (Row r{}; lines >> r.t >> r.x >> r.stepped;) rows.push_back(r);
    return rows;
  }

  // A number of the end report ("   Number of (model) time events : 1").
  double reported(const std::string& head) const {
    const size_t at = printed_.out.find(head);
    if (at == std::string::npos) return NAN;
    return std::stod(printed_.out.substr(printed_.out.find(':', at) + 1));
  }

  ProgramResult printed_;
};

TEST_F(EventRows, TimeEventWritesTheOldAndTheNewOutputOnce) {
  struct Case {
    const char* tStep;
    double eventTime;  // where the pair of rows lies
    bool onGrid;       // the event falls on a grid point
  } cases[] = {
      {"0.5", 0.5, true},                  // 5 * 0.1 is 0.5 exactly
      {"0.3", 3 * 0.1, true},              // 3 * 0.1 is 0.30000000000000004
      {"0.45", 0.45, false},               // between two grid points
  };
  for (const Case& c : cases) {
    for (const char* algorithm : {"1", "5", "14"}) {  // DEABM, DOPRI5, RKFIX4
      SCOPED_TRACE(std::string("tStep ") + c.tStep + ", Algorithm " + algorithm);
      const std::vector<Row> rows = simulate("stepresponse", "u", c.tStep, algorithm);
      // The grid 0, 0.1, ... 1 (k * 0.1), the pair of the event inserted, and the
      // terminal section's row at the end.
      std::vector<double> expected;
      for (int k = 0; k <= 10; ++k) {
        const double grid = k * 0.1;
        if (!c.onGrid && grid > c.eventTime && expected.back() < c.eventTime) {
          expected.push_back(c.eventTime);
          expected.push_back(c.eventTime);
        }
        expected.push_back(grid);
        if (c.onGrid && std::fabs(grid - c.eventTime) < 1e-9) expected.push_back(grid);
      }
      expected.push_back(1.0);
      ASSERT_EQ(rows.size(), expected.size());
      int pairs = 0;
      for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_NEAR(rows[i].t, expected[i], 1e-15 * c.eventTime) << "row " << i;
        if (i > 0 && rows[i].t == rows[i - 1].t && rows[i].t < 1.0) {
          ++pairs;
          EXPECT_EQ(rows[i - 1].stepped, 0.0);
          EXPECT_EQ(rows[i].stepped, 1.0);
          EXPECT_EQ(rows[i].x, rows[i - 1].x);
          EXPECT_EQ(rows[i].x, 0.0);
        }
      }
      EXPECT_EQ(pairs, 1);
      EXPECT_EQ(reported("Number of (model) time events"), 1.0) << printed_.out;
      // No step of a unit in the last place beyond the event.
      EXPECT_GT(reported("Minimum integration stepsize"), 1e-3) << printed_.out;
    }
  }
}

// The event changes the output y alone: at its time the row with the old output, then the
// row with the new one, the state the same in both (x = exp(-t)); y is 0 on every row
// before the pair and 1 on every row after it.
TEST_F(EventRows, TimeEventThatChangesOnlyAnOutputWritesBothRows) {
  struct Case {
    const char* tStep;
    double eventTime;
  } cases[] = {
      {"0.5", 0.5},     // on a grid point
      {"0.45", 0.45},   // between two grid points
  };
  for (const Case& c : cases) {
    for (const char* algorithm : {"1", "5", "14"}) {  // DEABM, DOPRI5, RKFIX4
      SCOPED_TRACE(std::string("tStep ") + c.tStep + ", Algorithm " + algorithm);
      const std::vector<Row> rows = simulate("outputstep", "y", c.tStep, algorithm);
      ASSERT_GE(rows.size(), 2u);
      std::vector<size_t> atEvent;
      for (size_t i = 0; i < rows.size(); ++i) {
        if (std::fabs(rows[i].t - c.eventTime) < 1e-9) atEvent.push_back(i);
        else EXPECT_EQ(rows[i].stepped, rows[i].t < c.eventTime ? 0.0 : 1.0) << "row " << i;
      }
      ASSERT_EQ(atEvent.size(), 2u);
      const Row& before = rows[atEvent[0]];
      const Row& after = rows[atEvent[1]];
      EXPECT_EQ(atEvent[1], atEvent[0] + 1);
      EXPECT_EQ(before.t, after.t);
      EXPECT_EQ(before.stepped, 0.0);
      EXPECT_EQ(after.stepped, 1.0);
      EXPECT_EQ(after.x, before.x);
      EXPECT_NEAR(before.x, std::exp(-c.eventTime), 1e-4);
      EXPECT_EQ(reported("Number of (model) time events"), 1.0) << printed_.out;
    }
  }
}

}  // namespace

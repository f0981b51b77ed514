// Delay buffers: the delayed ramp, steps repeated backwards, the buffer limits and their
// messages, discrete delays with their crossing pair, transport buffers, delayed
// derivatives and the older call-order family.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "runtime/delay_table.h"
#include "runtime/runtime_services.h"
#include "runtime/runtime_test_support.h"

namespace {

class DelayTest : public runtime_test::RuntimeTest {
 protected:
  void TearDown() override {
    delayFreeAll();
    delayOldFreeAll();
    RuntimeTest::TearDown();
  }
  // The message of the model error body raises ("" when it completes).
  template <class Body>
  std::string messageOf(Body&& body) {
    const std::string report = errorOf(body);
    const std::string head = "The following error was detected at time: 0\n";
    const size_t start = report.find(head);
    return start == std::string::npos ? report : report.substr(start + head.size());
  }
};

TEST_F(DelayTest, DelayedRampIsTheRampShifted) {
  const double delay = 0.75;
  const double id = delayCreate(delay, 200, 0.0, 0.0);
  for (int k = 0; k <= 1000; ++k) {
    const double t = 0.01 * k;
    const double ramp = 2.0 * t + 1.0;
    const double delayed = delayValue(id, delay, t, ramp);
    if (t >= delay) {
      EXPECT_NEAR(delayed, 2.0 * (t - delay) + 1.0, 1e-12) << t;
    }
  }
  // Right after creation the delayed time lies between the artificial first point and the
  // start point: the start value.
  const double fresh = delayCreate(2.0, 10, 5.0, 3.0);
  const double t = 5.0, d = 2.0;
  EXPECT_NEAR(delayRead(fresh, &d, &t), 3.0, 1e-12);
}

TEST_F(DelayTest, RepeatedStepsReplaceTheLaterPoints) {
  const double id = delayCreate(1.0, 20, 0.0, 0.0);
  for (double t : {1.0, 2.0, 3.0}) delayValue(id, 1.0, t, 10 * t);
  // The step from 2 is repeated with other values: the points at 2 and 3 are replaced.
  for (double t : {2.0, 3.0}) delayValue(id, 1.0, t, -t);
  const double at = 4.0, d = 1.0;
  EXPECT_DOUBLE_EQ(delayRead(id, &d, &at), -3.0);
  const double exact = 3.0, past = 2.0;
  EXPECT_DOUBLE_EQ(delayRead(id, &past, &exact), 10.0);   // a stored point exactly
}

TEST_F(DelayTest, LimitsAndMessages) {
  for (int k = 0; k < 2000; ++k) ASSERT_EQ(delayCreate(1, 2, 0, 0), k);
  EXPECT_EQ(messageOf([] { delayCreate(1, 2, 0, 0); }),
            "The maximum number of delays (= 2000) is reached.\nNo more delay memory is "
            "available\n\n");
  EXPECT_EQ(delayFreeAll(), -1);
  EXPECT_EQ(currentState().delays.lastDelayId, -1);
  // A ring needs two points.
  EXPECT_EQ(messageOf([] { delayCreate(1, 1, 0, 0); }),
            "Failed to allocate memory for delay.\n You might decrease the number of delays\n  "
            "or the 'double Buffersize=1;' in tarvik/source/trblock5\n\n");
  for (int k = 0; k < 2000; ++k) ASSERT_EQ(delayedDerivativeCreate(0, 0), k);
  EXPECT_EQ(messageOf([] { delayedDerivativeCreate(0, 0); }),
            "The maximum number of derivatives (= 2000) is reached.\nNo more delay memory is "
            "available\n\n");
  EXPECT_EQ(messageOf([] { const double t = 1, v = 1; delayStore(3, &t, &v); }),
            "Delay id (= 3) is not in the range 0 .. -1\n\n");
}

TEST_F(DelayTest, SmallRingsWrapAndReportTheLostPast) {
  // Two points: every store drops the oldest.
  const double id = delayCreate(0.5, 2, 0.0, 0.0);
  for (int k = 1; k <= 50; ++k) {
    const double t = 0.1 * k;
    const double v = delayValue(id, 0.05, t, t);
    EXPECT_NEAR(v, t - 0.05, 1e-12) << t;
  }
  const double t = 5.0, d = 1.0;
  EXPECT_EQ(messageOf([&] { delayRead(id, &d, &t); }),
            "Extrapolation to past occured in Delay-Block No. 0: \nBuffersize(=2) too small or "
            "DelayTime(=1 sec) too big\nfor chosen simulation settings\nYou might increase the "
            "double Buffersize=... in tarvik/source/trblock5\n");
  // A store before every stored point stops at the oldest point and returns.
  const double small = delayCreate(0.5, 3, 0.0, 0.0);
  for (double s : {1.0, 2.0, 3.0}) delayValue(small, 0.5, s, s);
  const double early = -7.0, value = 4.0;
  EXPECT_EQ(delayStore(small, &early, &value), 4.0);
}

TEST_F(DelayTest, DiscreteDelayReportsChangesAndWrapsItsCrossingPair) {
  double id = 0.0;
  double crossing = 0.0, pair[2] = {0, 0};
  int changed = 0;
  // A ring of 3 points: changes at 0 (created), 1 and 2; read at delayed times.
  auto call = [&](double value, double time) {
    return discreteDelayStateEvent(value, 0.5, &id, 3, time, 1, &crossing, 0, 0, 0, pair,
                                   &changed);
  };
  EXPECT_EQ(call(1.0, 0.0), 1.0);
  EXPECT_EQ(id, 1.0);
  EXPECT_EQ(call(2.0, 1.0), 1.0);   // delayed time 0.5: still the first value
  EXPECT_EQ(call(3.0, 2.0), 2.0);   // delayed time 1.5: the change at 1 has arrived
  EXPECT_EQ(changed, 1);
  EXPECT_DOUBLE_EQ(crossing, 0.5);
  // The point after read lies across the end of the ring.
  EXPECT_DOUBLE_EQ(pair[1], 1e-16 - (1.5 - 2.0));
  int pending = 0;
  double other = 0.0;
  EXPECT_EQ(discreteDelayTimeEvent(1.0, 1.0, &other, 10, 0.0, 1, &pending), 1.0);
  EXPECT_EQ(discreteDelayTimeEvent(5.0, 1.0, &other, 10, 0.5, 1, &pending), 1.0);
  EXPECT_EQ(pending, 1);   // the change at 0.5 arrives at 1.5
  EXPECT_EQ(discreteDelayTimeEvent(5.0, 1.0, &other, 10, 1.5, 1, &pending), 5.0);
  EXPECT_EQ(pending, 0);
}

TEST_F(DelayTest, TransportBuffers) {
  EXPECT_EQ(messageOf([] { transportCreate(3, 0, 1); }),
            "Failed to allocate memory for delay.\n You might decrease the number of delays\n  "
            "or the 'double Buffersize=3;' in tarvik/source/trblock5\n\n");
  const double id = transportCreate(40, 0.0, 2.0);
  double out0 = 0, out1 = 0;
  transportRead(5.0, 6.0, 0.0, 1, id, &out0, &out1);
  EXPECT_EQ(out0, 5.0);
  EXPECT_EQ(out1, 2.0);
  // Inflow 7 at the left end while the interval moves right: it leaves at x + 1 once the
  // interval has moved by one.
  for (int k = 1; k <= 150; ++k) transportDelay(7.0, 0.0, -0.01 * k, 1, id, &out0, &out1);
  EXPECT_DOUBLE_EQ(out1, 7.0);
  // A buffer never created passes both values through.
  transportDelay(1.0, 2.0, 0.0, 0, 99, &out0, &out1);
  EXPECT_EQ(out0, 1.0);
  EXPECT_EQ(out1, 2.0);
}

TEST_F(DelayTest, DelayedDerivativeIsTheDifferenceQuotient) {
  const double id = delayedDerivativeCreate(0.0, 0.0);
  double last = 0.0;
  for (int k = 1; k <= 20; ++k) {
    const double t = 0.1 * k;
    last = delayedDerivative(id, t, 3.0 * t * t);
  }
  // The quotient over the last step, (f(2) - f(1.9)) / 0.1 = 3 (2 + 1.9).
  EXPECT_NEAR(last, 3.0 * 3.9, 1e-9);
  // A step repeated backwards replaces its later points.
  const double back = 1.95, value = 0.0;
  delayedDerivativeStore(id, &back, &value);
  EXPECT_NEAR(delayedDerivativeRead(id, &back), (0.0 - 3.0 * 1.9 * 1.9) / 0.05, 1e-9);
}

TEST_F(DelayTest, OlderFamilyFindsItsRecordsByCallOrder) {
  EXPECT_EQ(delayOld(1.0, 0.0, 5.0, 50), 5.0);
  EXPECT_EQ(delayOld(2.0, 0.0, 6.0, 50), 6.0);
  delayRevisit();
  // The second pass reaches the same records in the same order.
  for (int k = 1; k <= 40; ++k) {
    const double t = 0.1 * k;
    const double a = delayOld(1.0, t, 5.0 + t, 50);
    const double b = delayOld(2.0, t, 6.0 + t, 50);
    if (t >= 2.0) {
      EXPECT_NEAR(a, 5.0 + t - 1.0, 1e-12);
      EXPECT_NEAR(b, 6.0 + t - 2.0, 1e-12);
    }
  }
  EXPECT_EQ(currentState().delays.olderCount, 2);
  // Reads stay between the values of their two points.
  const double t = 0.05;
  const double y = delayOldRead(0, &t);
  EXPECT_GE(y, 5.0);
  EXPECT_EQ(delayOldFreeAll(), 0);
  // More than 1000 records: the count stops at 1000 and the records are reused.
  for (int k = 0; k < 1005; ++k) delayOldCreate(1.0, 4, k);
  EXPECT_EQ(currentState().delays.olderCount, 1000);
  EXPECT_EQ(currentState().delays.olderCursor, 5);
  EXPECT_NE(runtime_test::captured.find("Maximum number of delays (maxid) exeeded\n"),
            std::string::npos);
}

}  // namespace

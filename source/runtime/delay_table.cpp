// The delay buffers: plain delays, discrete delays with their events, transport
// buffers, delayed derivatives and the older call-order family, all ring buffers of
// DelayBuffer records in the simulator state.
#include "runtime/delay_table.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/int_conversion.h"
#include "common/messages.h"
#include "common/model_error.h"
#include "common/simulator_state.h"
#include "common/state_record.h"
#include "runtime/model_time_services.h"
#include "runtime/runtime_services.h"

namespace {

// Tolerance of the delayed-derivative store: points closer in time are one point [s].
constexpr double derivativeTimeTolerance = 1e-11;
// Position of the artificial first point of a new delay before its start time [s].
constexpr double historyLead = 1e6;

DelayState& delays() { return currentState().delays; }

// Indices wrap at the ring's ends: with size 5, the index after 4 is 0 and the one before 0 is 4.
int nextIndex(const DelayBuffer& b, int k) { return k + 1 < b.size ? k + 1 : 0; }
int previousIndex(const DelayBuffer& b, int k) { return k > 0 ? k - 1 : b.size - 1; }

// Ring position of k counted from oldest (0 oldest .. newest's count).
int ringOffset(const DelayBuffer& b, int k) { return (k - b.oldest + b.size) % b.size; }

// k lies strictly after oldest and at or before newest: a point with a predecessor.
bool readable(const DelayBuffer& b, int k) {
  // Interpolation uses the point before read, so oldest itself (offset 0) does not qualify. The
  // offsets make the test hold when the stored points wrap past the end of the arrays.
  return k >= 0 && k < b.size && ringOffset(b, k) >= 1 &&
         ringOffset(b, k) <= ringOffset(b, b.newest);
}

// int(id + shift), or -1 for a value that is no int.
int idOf(double id, double shift) {
  // The shift absorbs rounding in ids kept as doubles: 2.95 + 0.1 still gives 3. The -1 of a
  // failed conversion is turned into a model error by the id and size checks of the callers.
  int i = -1;
  if (!doubleToInt(id + shift, &i)) return -1;
  return i;
}

// The text must have been set with setLastErrorText just before, since it is passed on as it
// stands.
[[noreturn]] void failWithLastErrorText() { modelError(LastErrorText); }

// Also reached without any allocation, when the requested size is too small for the starting
// points.
[[noreturn]] void failMemory(int size) {
  setLastErrorText(
      "Failed to allocate memory for delay.\n You might decrease the number of delays\n  or "
      "the 'double Buffersize=%d;' in tarvik/source/trblock5\n",
      size);
  failWithLastErrorText();
}

// The record of a delay id; an id that was never handed out is a model error.
DelayBuffer& delayBuffer(int id) {
  // After delayFreeAll the last id is -1, so every id fails here until a new delay is created.
  if (id < 0 || id > delays().lastDelayId) {
    setLastErrorText("Delay id (= %d) is not in the range 0 .. %d\n", id, delays().lastDelayId);
    failWithLastErrorText();
  }
  return delays().buffers[id];
}

// Derivative ids count from 0 in their own half of the records: id 3 is record 2003.
DelayBuffer& derivativeBuffer(int id) {
  if (id < 0 || id > delays().lastDelayedDerivativeId) {
    setLastErrorText("Delayed-derivative id (= %d) is not in the range 0 .. %d\n", id,
                     delays().lastDelayedDerivativeId);
    failWithLastErrorText();
  }
  return delays().buffers[firstDerivativeBuffer + id];
}

DelayBuffer& olderBuffer(int id) {
  // The older family indexes the records from 0, like the plain delays, but is bounded by its own
  // count. A released record has null times and is refused as well.
  if (id < 0 || id >= delays().olderCount || delays().buffers[id].times == nullptr) {
    setLastErrorText("Delay id (= %d) is not in the range 0 .. %d\n", id,
                     delays().olderCount - 1);
    failWithLastErrorText();
  }
  return delays().buffers[id];
}

void releaseBuffer(DelayBuffer& b) {
  // Freeing times releases values too, because both lie in one allocation. Clearing the record
  // leaves times null, so a second release does nothing and the existence tests see no buffer.
  std::free(b.times);
  b = DelayBuffer{};
}

// Allocates size times and size values with two starting points (t0 - lead, t0), both
// holding value.
void startBuffer(DelayBuffer& b, double delay, int size, double firstTime, double t0,
                 double value) {
  // Two starting points are written below, so a smaller ring is refused; this also catches the -1
  // of an unconvertible buffer size.
  if (size < 2) failMemory(size);
  // The widening to size_t comes before the multiplication by 2, so that the count is not computed
  // in int.
  double* times = static_cast<double*>(std::malloc(2 * static_cast<size_t>(size) * sizeof(double)));
  if (times == nullptr) failMemory(size);
  b.times = times;
  // With size 10, the times take elements 0 to 9 of the block and the values 10 to 19.
  b.values = times + size;
  b.delay = delay;
  b.size = size;
  b.times[0] = firstTime;
  b.times[1] = t0;
  b.values[0] = b.values[1] = value;
  b.oldest = 0;
  // Reading starts at the second point, the first one that has a predecessor to interpolate from.
  b.read = 1;
  b.newest = 1;
}

int bufferSizeOf(double bufferSize) { return idOf(bufferSize, 0.1); }

// Drops the points at or after time (never the oldest) and appends (time, value);
// a full ring drops its oldest point. With skipEqual a value equal to the newest is not
// stored.
void storePoint(DelayBuffer& b, double time, double value, bool skipEqual) {
  // A repeated or earlier time replaces what was stored from there on: with points at 0, 1, 2 and
  // 3, storing at 2 drops 3 and 2 and then appends the new 2. Times therefore rise from oldest to
  // newest, except that a time at or before oldest can still follow it.
  while (time <= b.times[b.newest] && b.newest != b.oldest) {
    b.newest = previousIndex(b, b.newest);
  }
  // The loop may have dropped the point read stands on; this must be repaired before the early
  // return below.
  if (!readable(b, b.read)) b.read = b.newest;
  if (skipEqual && value == b.values[b.newest]) return;
  b.newest = nextIndex(b, b.newest);
  // In a full ring the new point lands on the oldest one: with size 3, oldest 0 and newest 2,
  // newest becomes 0 and oldest moves to 1.
  if (b.newest == b.oldest) b.oldest = nextIndex(b, b.oldest);
  b.times[b.newest] = time;
  b.values[b.newest] = value;
  // Moving oldest may have put it on read, which would then have no predecessor.
  if (!readable(b, b.read)) b.read = b.newest;
}

// Positions read on the first point whose time is >= g (g within the stored points).
void positionRead(DelayBuffer& b, double g) {
  // The search starts from the last read, so a delayed time that moves little between calls costs
  // few steps.
  if (!readable(b, b.read)) b.read = b.newest;
  while (g > b.times[b.read] && b.read != b.newest) b.read = nextIndex(b, b.read);
  // Going back while the predecessor also reaches g handles a time that went backwards.
  while (b.read != b.oldest && b.times[previousIndex(b, b.read)] >= g) {
    b.read = previousIndex(b, b.read);
  }
  // When g equals the oldest time the search ends on oldest; the next point is taken instead, and
  // interpolation at its left end still gives the oldest value.
  if (b.read == b.oldest) b.read = nextIndex(b, b.oldest);
}

// Linear interpolation between the point before read and read.
double interpolateAtRead(const DelayBuffer& b, double g) {
  // Nothing limits g to the segment, so a g beyond read continues its line: points (1, 10) and (2,
  // 20) give 12.5 at 1.25 and 25 at 2.5.
  const int p = previousIndex(b, b.read);
  const double width = b.times[b.read] - b.times[p];
  // The negated test also catches a NaN width, which would pass a plain comparison with 0.
  if (!(width > 0.0)) return b.values[b.read];
  return b.values[p] + (b.values[b.read] - b.values[p]) * (g - b.times[p]) / width;
}

double readDelay(DelayBuffer& b, int id, double delayTime, double time) {
  b.delay = delayTime;
  const double g = time - delayTime;
  // A single point has no segment to interpolate on, so its value holds for any time.
  if (b.newest == b.oldest) return b.values[b.newest];
  if (g > b.times[b.newest]) {
    // A delayed time after the newest point, as with a negative delay, is extrapolated along the
    // last segment.
    b.read = b.newest;
  } else if (g >= b.times[b.oldest]) {
    positionRead(b, g);
  } else {
    setLastErrorText(
        "Extrapolation to past occured in Delay-Block No. %d: \nBuffersize(=%g) too small or "
        "DelayTime(=%g sec) too big\nfor chosen simulation settings\nYou might increase the "
        "double Buffersize=... in tarvik/source/trblock5",
        id, static_cast<double>(b.size), delayTime);
    failWithLastErrorText();
  }
  return interpolateAtRead(b, g);
}

// The delayed-derivative store: points within the tolerance of the newest are dropped,
// earlier times replace the later points; oldest is not moved.
double storeDerivativePoint(DelayBuffer& b, double time, double value) {
  const double newestTime = b.times[b.newest];
  // The first value stored at a time is kept; a repeated evaluation there changes nothing,
  // although the given value is returned.
  if (std::fabs(time - newestTime) <= derivativeTimeTolerance) return value;
  if (time < newestTime) {
    // The oldest point is not tested here, so the step count is what bounds the walk to one turn
    // of the ring.
    for (int steps = 0; steps < b.size && b.times[b.newest] - derivativeTimeTolerance >= time;
         ++steps) {
      // read goes back together with newest, so that it does not stay on a dropped point.
      if (b.read == b.newest) b.read = previousIndex(b, b.read);
      b.newest = previousIndex(b, b.newest);
    }
  }
  // Once the ring is full this overwrites the earliest points. The reader finds the end of the
  // data by newest or by a fall in the times, not by oldest.
  b.newest = nextIndex(b, b.newest);
  b.times[b.newest] = time;
  b.values[b.newest] = value;
  return value;
}

// The difference quotient of the points around time: forward from read while time lies
// beyond the point, stopping at the newest point or where the times decrease (the end of
// the data), where time itself is the upper abscissa.
double readDerivative(DelayBuffer& b, double time) {
  // read only moves forward in this function; storeDerivativePoint takes it back when time does.
  // If time lies at or before the read point, the segment ending there is used unchanged.
  double upper = b.times[b.read];
  for (int steps = 0; time > b.times[b.read]; ++steps) {
    const int next = nextIndex(b, b.read);
    if (b.read == b.newest || b.times[next] < b.times[b.read] || steps >= b.size) {
      // Beyond the data the last difference is spread up to time: points (1, 2) and (2, 6) give 4
      // at time 2, but 4 / 1.5 at time 2.5.
      upper = time;
      break;
    }
    b.read = next;
    upper = b.times[b.read];
  }
  const int p = previousIndex(b, b.read);
  const double width = upper - b.times[p];
  // Coinciding abscissas give a derivative of 0 instead of a division by zero.
  if (width == 0.0) return 0.0;
  return (b.values[b.read] - b.values[p]) / width;
}

// Creates a discrete-delay buffer on the first call; *id := buffer id + 1.
DelayBuffer& discreteBuffer(double value, double delay, double* id, double bufferSize,
                            double time) {
  // Because the caller's variable holds the buffer id plus 1, a variable that starts at 0 means no
  // buffer yet, even though 0 is a valid buffer id.
  if (*id == 0.0) {
    const int created = idOf(delayCreate(delay, bufferSize, time, value), 0.1);
    *id = created + 1;
    DelayBuffer& b = delays().buffers[created];
    // Only the artificial early point is kept. In a discrete delay each further point stands for a
    // change of value, and the second starting point repeats the first value.
    b.read = 0;
    b.newest = 0;
    return b;
  }
  return delayBuffer(idOf(*id, 0.1) - 1);
}

// The value at a transport position between the point before read and read, clamped to
// the two point values.
double transportValueAt(DelayBuffer& b, double position) {
  // Unlike positionRead, the position may lie outside the stored points; the search then ends at
  // the nearer end and the clamps below apply.
  if (!readable(b, b.read)) b.read = b.newest;
  while (b.times[b.read] < position && b.read != b.newest) b.read = nextIndex(b, b.read);
  while (b.read != b.oldest && b.times[previousIndex(b, b.read)] > position) {
    b.read = previousIndex(b, b.read);
  }
  if (b.read == b.oldest) b.read = nextIndex(b, b.oldest);
  const int p = previousIndex(b, b.read);
  // The two clamps also ensure that the division has a positive width. Between points (0.2, 10)
  // and (0.6, 30), position 0.3 gives 15.
  if (position <= b.times[p]) return b.values[p];
  if (position >= b.times[b.read]) return b.values[b.read];
  return b.values[p] +
         (b.values[b.read] - b.values[p]) * (position - b.times[p]) / (b.times[b.read] - b.times[p]);
}

// An unknown id is no model error for the transport functions: the store then does nothing and the
// read hands the inputs through.
bool transportExists(double id) {
  const int i = idOf(id, 0.1);
  return i >= 0 && i <= delays().lastDelayId && delays().buffers[i].times != nullptr;
}

}  // namespace

// Plain delays -------------------------------------------------------------------------

double delayCreate(double delay, double bufferSize, double t0, double value) {
  const int size = bufferSizeOf(bufferSize);
  DelayState& d = delays();
  // Id 1999 is the last one handed out; discrete delays and transport buffers draw on the same
  // ids.
  if (d.lastDelayId >= maxDelays - 1) {
    setLastErrorText(
        "The maximum number of delays (= %d) is reached.\nNo more delay memory is available\n",
        maxDelays);
    failWithLastErrorText();
  }
  const int id = d.lastDelayId + 1;
  // The early first point lets delayed times before t0 read the initial value: with t0 0 and delay
  // 2 the history begins at -1000002, so a read at time 0.5 looks up -1.5 without failing.
  startBuffer(d.buffers[id], delay, size, t0 - std::fabs(delay) - historyLead, t0, value);
  // The id becomes valid only after the buffer exists, since startBuffer does not return on
  // failure.
  d.lastDelayId = id;
  return id;
}

double delayStore(double id, const double* time, const double* value) {
  // Equal values are stored too, because linear interpolation needs the point where a constant
  // stretch ends.
  storePoint(delayBuffer(idOf(id, 0.1)), *time, *value, false);
  return *value;
}

double delayRead(double id, const double* delayTime, const double* time) {
  const int i = idOf(id, 0.1);
  // The delay time is given at each read and may vary; it need not be the one used at creation.
  return readDelay(delayBuffer(i), i, *delayTime, *time);
}

double delayValue(double id, double delayTime, double time, double value) {
  // Storing comes first so that the current time is covered by the points: a delay of 0 then finds
  // the value just given.
  delayStore(id, &time, &value);
  return delayRead(id, &delayTime, &time);
}

// Discrete delays ------------------------------------------------------------------------

void discreteDelayStore(int id, double value, double time) {
  // Values equal to the newest add no point, so a long constant stretch takes no room in the ring.
  storePoint(delayBuffer(id), time, value, true);
}

// Leaves read on the last point at or before delayedTime, whose value is held until the next
// change. With changes at 0, 1 and 3, delayed time 2 selects the point at 1 and sets *next to 3.
// When no later change is stored it returns 0 and leaves *next alone.
int discreteDelayFind(int id, double delayedTime, double* next) {
  DelayBuffer& b = delayBuffer(id);
  const double x = delayedTime;
  if (x >= b.times[b.newest]) {
    b.read = b.newest;
    return 0;
  }
  if (x < b.times[b.oldest]) {
    setLastErrorText(
        "Extrapolation to past occured in Delay-Block No. %d: \nBuffersize(=%g) too small or "
        "too many changes for discrete variable\nfor chosen simulation settings\nYou might "
        "increase the double Buffersize=... in tarvik/source/trblock5",
        id, static_cast<double>(b.size));
    failWithLastErrorText();
  }
  // Here oldest is a valid read position, since a held value needs no predecessor; only a read
  // outside the stored points is reset.
  if (ringOffset(b, b.read) > ringOffset(b, b.newest)) b.read = b.newest;
  if (x >= b.times[b.read]) {
    while (b.read != b.newest && b.times[nextIndex(b, b.read)] <= x) b.read = nextIndex(b, b.read);
  } else {
    while (b.read != b.oldest && b.times[b.read] > x) b.read = previousIndex(b, b.read);
  }
  *next = b.times[nextIndex(b, b.read)];
  return 1;
}

// A change pending at next would be registered as a time event when the current time
// lies before next; every stored point lies at or before the current time, so it is
// reported through *pending instead.
double discreteDelayTimeEvent(double value, double delay, double* id, double bufferSize,
                              double time, int flag, int* pending) {
  DelayBuffer& b = discreteBuffer(value, delay, id, bufferSize, time);
  // The caller's variable is one higher than the buffer id that the store and find functions take.
  const int i = idOf(*id, 0.1) - 1;
  *pending = 0;
  // With flag 0 nothing is stored or searched, so the value of the last selected point is held.
  if (flag) {
    discreteDelayStore(i, value, time);
    double next = 0.0;
    if (discreteDelayFind(i, time - delay, &next) == 1) {
      const double* duser = getModelDuser();
      // Without a duser array the tolerance rests on time alone: 4e-12 at time 100.
      const double largest = duser != nullptr ? duser[3] : 0.0;
      if (time < next - (std::fabs(time) + largest) * 4e-14) {
        TableTimeServices.registerTimeEvent(next);
      } else {
        *pending = 1;
      }
    }
  }
  return b.values[b.read];
}

double discreteDelayStateEvent(double value, double delay, double* id, double bufferSize,
                               double time, int flag, double* crossing, double, double, double,
                               double* crossingPair, int* changed) {
  DelayBuffer& b = discreteBuffer(value, delay, id, bufferSize, time);
  const int i = idOf(*id, 0.1) - 1;
  const double x = time - delay;
  if (flag) {
    discreteDelayStore(i, value, time);
    // Taken after the store, which can itself move read, so that only a move made by the search
    // counts as a change. *changed is set but not cleared here.
    const int before = b.read;
    double next = 0.0;
    discreteDelayFind(i, x, &next);
    if (b.read != before) *changed = 1;
  }
  *crossing = x - b.times[b.read];
  // Both indicators use the selected point and its successor. With read at 1, the next change at 3
  // and x at 2 they are -1 and about 1; the first turns positive when x falls below 1, the second
  // negative when x passes 3.
  crossingPair[0] = -(x - b.times[b.read]);
  crossingPair[1] =
      b.read == b.newest ? 1.0 : 1e-16 - (x - b.times[nextIndex(b, b.read)]);
  // The stored value is returned without interpolation, as the signal is piecewise constant.
  return b.values[b.read];
}

// Transport buffers ------------------------------------------------------------------------

double transportCreate(double bufferSize, double x0, double value) {
  const int size = bufferSizeOf(bufferSize);
  const int n = size / 10;
  // Four end points and n interior ones must fit: size 50 gives n = 5 and 9 points, and size 4 is
  // the smallest accepted.
  if (size < n + 4) failMemory(size);
  // The two points made here are placeholders, overwritten below by the initial profile over the
  // unit interval.
  const double id = delayCreate(1.0, bufferSize, x0 + 1.0, value);
  DelayBuffer& b = delays().buffers[idOf(id, 0.1)];
  b.times[0] = x0;
  b.times[1] = x0 + 1e-9;
  for (int k = 0; k < n; ++k) b.times[2 + k] = x0 + (k + 0.5) / n;
  b.times[n + 2] = x0 + 1.0 - 1e-9;
  b.times[n + 3] = x0 + 1.0;
  for (int k = 0; k <= n + 3; ++k) b.values[k] = value;
  b.oldest = 0;
  b.newest = n + 3;
  return id;
}

void transportStore(double in0, double in1, double x, int positive, double id) {
  if (!transportExists(id)) return;
  DelayBuffer& b = delays().buffers[idOf(id, 0.1)];
  // Least distance for adding a point instead of moving the end one: 0.007 for size 100.
  const double spacing = 0.7 / b.size;
  if (positive) {
    // A repeated call at the same position keeps the value stored first.
    if (b.times[b.oldest] == x) return;
    // The distance is measured from the second point. With size 100, oldest 0.500 and second
    // 0.502, an x of 0.499 is too close, so the oldest point is moved to 0.499.
    if (x <= b.times[b.oldest] && b.times[nextIndex(b, b.oldest)] - x >= spacing) {
      // A full ring gives up its newest point, at the far end, to make room in front.
      if (previousIndex(b, b.oldest) == b.newest) b.newest = previousIndex(b, b.newest);
      b.oldest = previousIndex(b, b.oldest);
    } else {
      // If x has moved up, the points it passed are dropped. Stopping before newest keeps two
      // points in the ring.
      while (b.times[nextIndex(b, b.oldest)] < x && nextIndex(b, b.oldest) != b.newest) {
        b.oldest = nextIndex(b, b.oldest);
      }
    }
    b.times[b.oldest] = x;
    b.values[b.oldest] = in0;
  } else {
    // The other direction mirrors the branch above: in1 enters at the upper end, x + 1, and a full
    // ring loses its oldest point.
    const double position = x + 1.0;
    if (b.times[b.newest] == position) return;
    if (position >= b.times[b.newest] &&
        position - b.times[previousIndex(b, b.newest)] >= spacing) {
      if (nextIndex(b, b.newest) == b.oldest) b.oldest = nextIndex(b, b.oldest);
      b.newest = nextIndex(b, b.newest);
    } else {
      // Points beyond the new end are dropped until newest can take the position with its
      // predecessor not after it, unless that predecessor is oldest.
      while (b.times[previousIndex(b, b.newest)] > position &&
             previousIndex(b, b.newest) != b.oldest) {
        b.newest = previousIndex(b, b.newest);
      }
    }
    b.times[b.newest] = position;
    b.values[b.newest] = in1;
  }
  // Either end may have moved past read; it is put back beside the end just written, on a point
  // with a predecessor.
  if (!readable(b, b.read)) b.read = positive ? nextIndex(b, b.oldest) : b.newest;
}

void transportRead(double in0, double in1, double x, int positive, double id, double* out0,
                   double* out1) {
  *out0 = in0;
  *out1 = in1;
  // Both outputs already hold the inputs, which is the result for an id without a buffer.
  if (!transportExists(id)) return;
  DelayBuffer& b = delays().buffers[idOf(id, 0.1)];
  if (positive) {
    *out1 = transportValueAt(b, x + 1.0);
  } else {
    *out0 = transportValueAt(b, x);
  }
}

void transportDelay(double in0, double in1, double x, int positive, double id, double* out0,
                    double* out1) {
  // The entering end is stored first, so that the read at the leaving end sees the profile for the
  // current x.
  transportStore(in0, in1, x, positive, id);
  transportRead(in0, in1, x, positive, id, out0, out1);
}

// Delayed derivatives ----------------------------------------------------------------------

double delayedDerivativeCreate(double t0, double value) {
  DelayState& d = delays();
  if (d.lastDelayedDerivativeId > maxDelayedDerivatives - 2) {
    setLastErrorText(
        "The maximum number of derivatives (= %d) is reached.\nNo more delay memory is "
        "available\n",
        maxDelayedDerivatives);
    failWithLastErrorText();
  }
  const int id = d.lastDelayedDerivativeId + 1;
  // Both starting points hold the same value, so the derivative is 0 until a later point is
  // stored. The ring has a fixed five points.
  startBuffer(d.buffers[firstDerivativeBuffer + id], 0.0, 5, t0 - historyLead, t0, value);
  d.lastDelayedDerivativeId = id;
  return id;
}

double delayedDerivativeStore(double id, const double* time, const double* value) {
  return storeDerivativePoint(derivativeBuffer(idOf(id, 0.2)), *time, *value);
}

double delayedDerivativeRead(double id, const double* time) {
  return readDerivative(derivativeBuffer(idOf(id, 0.2)), *time);
}

double delayedDerivative(double id, double time, double value) {
  // The read relies on the current point being stored, so that the quotient ends at the present
  // time.
  delayedDerivativeStore(id, &time, &value);
  return delayedDerivativeRead(id, &time);
}

int delayFreeAll() {
  DelayState& d = delays();
  // Discrete and transport buffers have plain ids and are released here too. A discrete caller's
  // variable must be 0 again afterwards, because a nonzero one does not create a buffer.
  for (int id = 0; id <= d.lastDelayId; ++id) releaseBuffer(d.buffers[id]);
  for (int id = 0; id <= d.lastDelayedDerivativeId; ++id) {
    releaseBuffer(d.buffers[firstDerivativeBuffer + id]);
  }
  d.lastDelayId = -1;
  d.lastDelayedDerivativeId = -1;
  return -1;
}

// The older family ---------------------------------------------------------------------------

double delayOldCreate(double delay, double bufferSize, double value) {
  DelayState& d = delays();
  // When revisiting, records are found by call order alone: three records are returned as 0, 1, 2,
  // 0. Each evaluation must therefore make the same calls in the same order. Only the delay is
  // updated; value and bufferSize are ignored.
  if (d.olderFamilyFlag == 0 && d.olderCount > 0) {
    const int record = d.olderCursor < d.olderCount ? d.olderCursor : 0;
    d.buffers[record].delay = delay;
    d.olderCursor = record + 1 >= d.olderCount ? 0 : record + 1;
    return record;
  }
  if (delay < -100.0) {
    printMessageLine("Extrapolation limit into future exeeded; DelayTime < -100s");
    delay = -100.0;
  }
  const int record = d.olderCursor;
  DelayBuffer& b = d.buffers[record];
  // The cursor can return to a record already in use, whose memory must be freed before a new
  // buffer is set up.
  releaseBuffer(b);
  // The history starts at fixed times -1 and 0; earlier delayed times are handled by the clamp in
  // delayOldRead.
  startBuffer(b, delay, bufferSizeOf(bufferSize), -1.0, 0.0, value);
  if (d.olderCount < maxOlderDelays) d.olderCount += 1;
  d.olderCursor += 1;
  // After the 1000th record the cursor starts over, and the next creation replaces record 0.
  if (d.olderCursor >= maxOlderDelays) {
    printMessageLine("Maximum number of delays (maxid) exeeded");
    d.olderCursor = 0;
  }
  return record;
}

double delayOldStore(double id, const double* time, const double* value) {
  storePoint(olderBuffer(idOf(id, 0.1)), *time, *value, false);
  return *value;
}

double delayOldRead(double id, const double* time) {
  DelayBuffer& b = olderBuffer(idOf(id, 0.1));
  // The delay comes from the record, where delayOldCreate has put it, so that call must precede
  // the read.
  const double g = *time - b.delay;
  if (g > b.times[b.newest]) {
    std::printf("Warning: Extrapolation to future %g at time %g \n", g, *time);
    b.read = b.newest;
  } else if (g < b.times[b.oldest]) {
    // Out-of-range times do not fail in this family, and those at or before 0 pass without a
    // warning, as is usual near the start.
    if (g > 0) std::printf("Warning: Extrapolation to past %g at %g \n", g, *time);
    b.read = nextIndex(b, b.oldest);
  } else {
    positionRead(b, g);
  }
  const int p = previousIndex(b, b.read);
  const double y = interpolateAtRead(b, g);
  // Clamping to the two point values turns extrapolation into holding the end value: points (1,
  // 10) and (2, 20) give 20 at 3, not 30.
  const double low = std::fmin(b.values[p], b.values[b.read]);
  const double high = std::fmax(b.values[p], b.values[b.read]);
  return y < low ? low : (y > high ? high : y);
}

double delayOld(double delay, double time, double value, double bufferSize) {
  const double record = delayOldCreate(delay, bufferSize, value);
  delayOldStore(record, &time, &value);
  return delayOldRead(record, &time);
}

double derivativeOldStore(double id, const double* time, const double* value) {
  return storeDerivativePoint(olderBuffer(idOf(id, 0.2)), *time, *value);
}

double derivativeOldRead(double id, const double* time) {
  return readDerivative(olderBuffer(idOf(id, 0.2)), *time);
}

double derivativeOld(double time, double value) {
  // Derivatives take their records from the same call-order sequence as delayOld, so calls of both
  // kinds count towards the order.
  const double record = delayOldCreate(0.0, 5.0, value);
  derivativeOldStore(record, &time, &value);
  return derivativeOldRead(record, &time);
}

void delayRevisit() {
  // To be called before each repeated evaluation, once the records exist: it ends the creation
  // phase and makes the next call find record 0 again.
  delays().olderFamilyFlag = 0;
  delays().olderCursor = 0;
}

int delayOldFreeAll() {
  DelayState& d = delays();
  for (int record = 0; record < d.olderCount; ++record) releaseBuffer(d.buffers[record]);
  // Back to the creation phase, so that the next evaluation builds its records anew from 0.
  d.olderFamilyFlag = 1;
  d.olderCursor = 0;
  d.olderCount = 0;
  return 0;
}

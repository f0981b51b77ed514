// The error-norm statistics: per state, how often it limited the step size, dominated
// the weighted error and exceeded 10% of it. Counted only while the model's log flag
// "norm" (bit 0x8000 of ModelControl word 1) is on; switched at the command prompt or
// with the debug setting.
#include "integration/error_norm_statistics.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/messages.h"
#include "common/model_control.h"
#include "common/simulator_state.h"
#include "integration/block_interface.h"

namespace {

// The log flag "norm" in ModelControl word 1.
constexpr int logNormBit = 0x8000;

// The three counters of a state, in the order of the report's columns.
enum ErrorNormCounter {
  counterLimitsStep = 0,      // its weighted error alone is above 1
  counterDominates = 1,       // its weighted error is the largest of the step
  counterExceedsTenth = 2,    // its weighted error is above 10% of the norm
  countersPerState = 3,
};

bool logNormOn() {
  const int* control = currentState().block.modelControl;
  return control != nullptr && (control[controlMessageFlags] & logNormBit) != 0;
}

int decimalDigits(int value) {
  int digits = 1;
  while (value >= 10) {
    value /= 10;
    ++digits;
  }
  return digits;
}

}  // namespace

void allocErrorNormStatistics(int nx) {
  freeErrorNormStatistics();
  SimulatorState& s = currentState();
  const int length = nx > 0 ? nx : 1;
  s.errorNormCounts =
      static_cast<int*>(std::calloc(static_cast<size_t>(length) * countersPerState, sizeof(int)));
  s.errorNormCountLength = s.errorNormCounts != nullptr ? length : 0;
}

void freeErrorNormStatistics() {
  SimulatorState& s = currentState();
  std::free(s.errorNormCounts);
  s.errorNormCounts = nullptr;
  s.errorNormCountLength = 0;
}

void resetErrorNormStatistics() {
  SimulatorState& s = currentState();
  if (s.errorNormCounts == nullptr) return;
  for (int k = 0; k < s.errorNormCountLength * countersPerState; ++k) s.errorNormCounts[k] = 0;
}

void recordErrorNormStatistics(int n, double* a, double* b, double norm, double scale,
                               int divide) {
  SimulatorState& s = currentState();
  if (!logNormOn() || n <= 0 || n > s.errorNormCountLength || s.errorNormCounts == nullptr ||
      a == nullptr || b == nullptr)
    return;
  int* counts = s.errorNormCounts;
  int largest = 0;
  double largestValue = 0.0;
  for (int j = 0; j < n; ++j) {
    const double g = divide ? std::fabs(scale * b[j] / a[j]) : std::fabs(scale * a[j] * b[j]);
    if (g > 0.1 * norm) ++counts[countersPerState * j + counterExceedsTenth];
    if (g > 1.0) ++counts[countersPerState * j + counterLimitsStep];
    if (g > largestValue) {
      largestValue = g;
      largest = j;
    }
  }
  ++counts[countersPerState * largest + counterDominates];
}

void printErrorNormStatistics() {
  const SimulatorState& s = currentState();
  if (!logNormOn() || s.errorNormCounts == nullptr) return;
  const int* counts = s.errorNormCounts;
  const int states = s.errorNormCountLength;
  int width[countersPerState] = {1, 1, 1};
  for (int c = 0; c < countersPerState; ++c) {
    int largest = 0;
    for (int j = 0; j < states; ++j)
      if (counts[countersPerState * j + c] > largest) largest = counts[countersPerState * j + c];
    width[c] = decimalDigits(largest);
  }
  bool headed = false;
  for (int j = 0; j < states; ++j) {
    const int* row = counts + countersPerState * j;
    if (row[0] <= 0 && row[1] <= 0 && row[2] <= 0) continue;
    if (!headed) {
      printMessage(messageInformation,
                   "  Limit stepsize, Dominate error, Exceeds 10% of error Component (#number)\n");
      headed = true;
    }
    const char* name = blockStateName(j);
    // Three counts of at most 10 digits, a name of at most 100 characters: always fits.
    char line[200];
    std::snprintf(line, sizeof line, "  %*d %*d %*d %.100s (#%3d) ", width[0], row[0], width[1],
                  row[1], width[2], row[2], name != nullptr ? name : "", j + 1);
    printMessageLine(line);
  }
}

// The array when-check.
#include "runtime/array_when.h"

#include <cstdint>

#include "common/model_error.h"

// Updates the armed flags of a Boolean when-condition and reports firings; armed is only written
// here, so eval must already tell which elements may fire, and a scalar condition counts as one
// element.
int ArrayWhen(IntegerArray cond, IntegerArray eval, IntegerArray armed, int enable, int* fired) {
  modelAssert(IntegerMatchingSizes(cond, eval), "IntegerMatchingSizes(cond,eval)",
              "Internal error in array when.");
  int result = 0;
  const int64_t n = IntegerNrElements(cond);
  for (int64_t i = 0; i < n; ++i) {
    if (cond.data[i] == 0) {
      armed.data[i] = 1;
    } else if (enable != 0 && eval.data[i] != 0) {
      *fired = 1;
      armed.data[i] = 0;
      result = 1;
    }
  }
  return result;
}

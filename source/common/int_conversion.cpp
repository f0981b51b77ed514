#include "common/int_conversion.h"

bool doubleToInt(double value, int* result) {
  // Written so that NaN fails both comparisons.
  if (!(value > -2147483649.0 && value < 2147483648.0)) return false;
  *result = static_cast<int>(value);
  return true;
}

// The one checked conversion of a model value (a Real holding an Integer or a Boolean)
// into an int. A value that is not a number, infinite or outside the int range is never
// converted: the statement ends in a model error instead.
#pragma once

#include "common/int_conversion.h"

// "\nModel error - conversion to Integer: (%.400s) = (%g)\n" with the variable's name and
// the value, then modelError; does not return.
[[noreturn]] void reportIntegerConversion(const char* variableName, double value);

// value truncated toward zero; a value that has no int (NaN, infinite, out of range) calls
// report(value), which must not return (a model error with a text of the caller's).
template <class Report>
int checkedInteger(double value, Report&& report) {
  int result = 0;
  if (!doubleToInt(value, &result)) report(value);
  return result;
}

// The same with the conversion message naming the variable.
inline int checkedInteger(double value, const char* variableName) {
  return checkedInteger(value, [variableName](double v) { reportIntegerConversion(variableName, v); });
}

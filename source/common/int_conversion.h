// The one conversion of a double into an int of the run time.
#pragma once

// Truncates toward zero into *result and returns true when the truncated value is an int.
// NaN, an infinite value and a value outside the int range after truncation (value <=
// -2147483649 or value >= 2147483648) return false and leave *result unchanged. For
// rounding, round first (std::round: halves away from zero; std::nearbyint: halves to
// even) and convert the result.
bool doubleToInt(double value, int* result);

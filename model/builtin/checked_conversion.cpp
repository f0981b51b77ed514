// The message of a failed conversion to Integer.
#include "model/builtin/checked_conversion.h"

#include <cstdio>

#include "common/model_error.h"

void reportIntegerConversion(const char* variableName, double value) {
  char text[1004];
  std::snprintf(text, sizeof text, "\nModel error - conversion to Integer: (%.400s) = (%g)\n",
                variableName, value);
  modelError(text);
}

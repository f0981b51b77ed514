// Helpers of the matrix-file tests: the formatting of a message-table entry for comparison
// with LastErrorText, and a Python script that describes a MAT file as scipy loads it. The
// temporary directory, file access and the runs of python3 and matdump come from the
// shared test fixtures.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

#include "datafiles/amatrix.h"
#include "common/messages.h"
#include "support/test_fixtures.h"

namespace amattest {

// A message-table entry formatted as the library formats it into LastErrorText.
inline std::string format(const char* fmt, ...) {
  char buffer[lastErrorTextSize];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  return buffer;
}

// Python that prints every variable of a MAT file as loadmat returns it: name, shape,
// dtype and values, one variable per line, in file order.
inline const char* loadmatDescriber = R"PY(
import sys
import numpy as np
import scipy.io as sio
data = sio.loadmat(sys.argv[1])
for name in data:
    if name.startswith('__'):
        continue
    a = data[name]
    values = a.tolist()
    print(name, a.shape, a.dtype.str, repr(values))
)PY";

}  // namespace amattest

// Helpers of the matrix-file tests: a fresh temporary directory, whole-file reads and
// writes, running Debian's python3 (scipy) and matio's matdump on our files, and the
// formatting of a message-table entry for comparison with LastErrorText.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "datafiles/amatrix.h"
#include "common/messages.h"

namespace amattest {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "amat_test_XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    if (made == nullptr) ADD_FAILURE() << "mkdtemp failed";
    dir_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Runs a shell command; returns its standard output and its exit status in *status.
inline std::string run(const std::string& command, int* status) {
  std::string output;
  std::FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) {
    *status = -1;
    return output;
  }
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) output.append(buffer, n);
  int raw = pclose(p);
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return output;
}

// Runs a python script (kept in the temporary directory) with Debian's interpreter.
inline std::string python(const TempDir& dir, const std::string& script,
                          const std::string& args, int* status) {
  std::string file = dir.path("script.py");
  writeFile(file, script);
  return run("/usr/bin/python3 " + file + " " + args + " 2>&1", status);
}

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

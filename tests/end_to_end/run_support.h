// Running a simulator program as a user does: in a fresh temporary directory, with an
// input file written by the program itself (-i) and edited, and the result files read
// back with scipy (Debian's /usr/bin/python3).
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace endtoend {

namespace fs = std::filesystem;

inline std::string program(const std::string& model) {
  return std::string(TARVRUN_BIN_DIR) + "/tarvrun-" + model;
}

inline std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct RunResult {
  int exitCode = -1;
  std::string output;   // standard output and error together
};

// A fresh working directory per test, removed afterwards.
class WorkDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tarvrun-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path file(const std::string& name) const { return dir_ / name; }

  // Runs the command line (program and arguments, shell-quoted by the caller) in the
  // working directory.
  RunResult run(const std::string& commandLine) const {
    const std::string command = "cd '" + dir_.string() + "' && " + commandLine + " 2>&1";
    RunResult result;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[4096];
      while (std::fgets(buffer, sizeof buffer, pipe)) result.output += buffer;
      const int status = pclose(pipe);
      if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    }
    return result;
  }

  // Runs a Python snippet in the working directory; returns its output.
  std::string python(const std::string& code) const {
    const fs::path script = dir_ / "check.py";
    std::ofstream(script) << code;
    return run("/usr/bin/python3 check.py").output;
  }

  fs::path dir_;
};

// Replaces the values of rows (1-based) of a column matrix in a text input file:
// the first number of each value line after the matrix declaration; comment lines
// (first non-blank character "#") do not count as rows.
inline std::string setRows(const std::string& text, const std::string& matrix,
                           const std::map<int, std::string>& rows) {
  std::istringstream in(text);
  std::ostringstream out;
  std::string line;
  int row = 0;
  bool inside = false;
  while (std::getline(in, line)) {
    const std::size_t first = line.find_first_not_of(" \t");
    if (!inside) {
      // Declarations look like "double experiment(7,1)".
      const std::size_t name = line.find(" " + matrix + "(");
      if (first != std::string::npos && line[first] != '#' && name != std::string::npos) {
        inside = true;
        row = 0;
      }
    } else if (first == std::string::npos) {
      inside = false;
    } else if (line[first] != '#') {
      ++row;
      auto it = rows.find(row);
      if (it != rows.end()) {
        const std::size_t end = line.find_first_of(" \t#", first);
        line = line.substr(0, first) + it->second +
               (end == std::string::npos ? std::string() : line.substr(end));
      }
    }
    out << line << '\n';
  }
  return out.str();
}

// Rows of the input file's matrices.
enum ExperimentRow { rowStopTime = 2, rowNInterval = 4, rowFixedStep = 6, rowAlgorithm = 7 };
enum MethodRow { rowEvGrid = 4 };
enum SettingsRow { rowLprec = 1, rowLres = 11, rowLform = 13 };
constexpr const char* methodRKFIX4 = "14";

// Python that loads a result file (binTrans: every matrix after the class matrix is
// stored transposed, the character matrices too) and gives every signal by name: sig['x'] (rows of
// data_2 or the constants of data_1 repeated), t (time) and d2 (data_2 in rows).
// The five matrices are asked for by name: scipy then stops after "data_2", so a file
// whose writer was killed after appending a row but before counting it in the header
// (bytes beyond the last counted row) loads too, with every counted row.
inline std::string loadResultPython(const std::string& file) {
  return "import scipy.io, numpy as np\n"
         "m = scipy.io.loadmat('" + file + "', chars_as_strings=False,\n"
         "    variable_names=['name', 'description', 'dataInfo', 'data_1', 'data_2'])\n"
         "names = [''.join(r).rstrip() for r in m['name'].T]\n"
         "info = m['dataInfo'].T\n"          // binTrans: stored transposed
         "d1 = m['data_1'].T.astype(float)\n"
         "d2 = m['data_2'].T.astype(float)\n"
         "t = d2[:, 0]\n"
         "sig = {}\n"
         "for name, (j, k, _, _) in zip(names, info):\n"
         "    data = d1 if j == 1 else d2\n"
         "    col = data[:, abs(k) - 1] * (1 if k > 0 else -1)\n"
         "    sig[name] = col if j != 1 else np.full(len(t), col[0])\n";
}

}  // namespace endtoend

// Simulations run as a user runs them, for the end-to-end tests of the methods: the input
// file written with -i and edited, -s, and the result matrix read back with scipy.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/error_texts.h"
#include "support/test_fixtures.h"

// Writes the input file of tarvrun-<model> in dir, sets the settings given (results in
// double precision) and simulates; returns the exit code, the output in *report.
inline int simulateRun(const TemporaryDirectory& dir, const std::string& model,
                       const std::map<std::string, std::string>& settings, std::string* report) {
  const std::string program = programPath("tarvrun-" + model);
  const ProgramResult input = runProgram(program, {"-i"}, dir);
  EXPECT_EQ(input.exitCode, 0) << input.out << input.err;
  std::map<std::string, std::string> all = settings;
  all["lprec"] = "1";
  setInputFileValues(dir.file("trin.txt"), all);
  const ProgramResult simulation =
      runCommand("timeout " + std::to_string(hangLimit.count()) + " " + program + " -s", dir);
  *report = simulation.out;
  return simulation.exitCode;
}

// simulateRun, which must succeed; returns the output.
inline std::string simulate(const TemporaryDirectory& dir, const std::string& model,
                            const std::map<std::string, std::string>& settings) {
  std::string out;
  EXPECT_EQ(simulateRun(dir, model, settings, &out), 0) << out;
  return out;
}

// The result matrix data_2 of "trres.mat" in dir (one row per stored point: time, then the
// signals in table order) read by scipy.io.loadmat.
inline std::vector<std::vector<double>> results(const TemporaryDirectory& dir) {
  const ProgramResult loaded =
      runPython(dir,
                "import scipy.io\n"
                "d = scipy.io.loadmat('trres.mat')['data_2'].T\n"
                "for r in d: print(' '.join(repr(float(v)) for v in r))\n");
  EXPECT_EQ(loaded.exitCode, 0) << loaded.out;
  std::vector<std::vector<double>> rows;
  std::istringstream lines(loaded.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::vector<double> row;
    for (double v; fields >> v;) row.push_back(v);
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

// The first row stored at time t (relative tolerance 1e-12), or null.
inline const std::vector<double>* rowAt(const std::vector<std::vector<double>>& rows, double t) {
  for (const auto& r : rows)
    if (std::fabs(r[0] - t) <= 1e-12 * std::fabs(t)) return &r;
  return nullptr;
}

// The count after label's colon in a run's report, or -1 when label is missing.
inline int reportedCount(const std::string& report, const std::string& label) {
  const std::size_t p = report.find(label);
  if (p == std::string::npos) return -1;
  return std::atoi(report.c_str() + report.find(':', p) + 1);
}

// A line of a numbered simulation-control text without placeholders (the text as the
// program prints it contains it verbatim).
inline std::string fixedLine(int code) {
  std::istringstream in(ControlErrorTexts[code]);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty() && line.find('%') == std::string::npos) return line;
  return "";
}

// The end value of state name in a final-state file ("trfinal.txt"), at full precision;
// NaN, and a test failure, when the file has no such row.
inline double finalStateValue(const fs::path& file, const std::string& name) {
  const std::string text = readFile(file);
  const std::regex row("\\n\\s*-2\\s+(\\S+)\\s+0\\s+0\\s+2\\s+0\\s+#\\s*" + name + "\\s*\\n");
  std::smatch m;
  if (!std::regex_search(text, m, row)) {
    ADD_FAILURE() << name << " not in " << file.filename().string();
    return NAN;
  }
  return std::strtod(m[1].str().c_str(), nullptr);
}

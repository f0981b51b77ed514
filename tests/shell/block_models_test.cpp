// The test models describe themselves as declared: each program writes its input file
// from the model's defaults (-i), whose initial-value rows give every variable's name,
// category, role and start value in registration order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_fixtures.h"

namespace {

struct Row {
  std::string name;
  int category;
  double value;
};

struct Model {
  const char* name;
  std::vector<Row> rows;
};

const Model models[] = {
    {"oscillator",
     {{"omega", 1, 2.0}, {"x", 2, 1.0}, {"der(x)", 3, 0}, {"v", 2, 0}, {"der(v)", 3, 0},
      {"y", 4, 0}}},
    {"bouncingball",
     {{"g", 1, 9.81}, {"e", 1, 0.8}, {"h", 2, 1.0}, {"der(h)", 3, 0}, {"v", 2, 0},
      {"der(v)", 3, 0}}},
    {"stepresponse",
     {{"tStep", 1, 0.5}, {"T", 1, 1.0}, {"x", 2, 0}, {"der(x)", 3, 0}, {"u", 6, 0}}},
    {"robertson",
     {{"k1", 1, 0.04}, {"k2", 1, 3e7}, {"k3", 1, 1e4}, {"y1", 2, 1.0}, {"der(y1)", 3, 0},
      {"y2", 2, 0}, {"der(y2)", 3, 0}, {"y3", 2, 0}, {"der(y3)", 3, 0}}},
    {"vanderpol",
     {{"mu", 1, 1000.0}, {"x1", 2, 2.0}, {"der(x1)", 3, 0}, {"x2", 2, 0}, {"der(x2)", 3, 0}}},
};

// The rows of the matrix "initialValue": type, value, min, max, category, ... # name.
std::vector<std::vector<std::string>> initialValueRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line.rfind("double initialValue(", 0) == 0) {
      inside = true;
      continue;
    }
    if (!inside) continue;
    if (line.find_first_not_of(' ') == std::string::npos) break;
    const size_t hash = line.find('#');
    std::istringstream fields(line.substr(0, hash));
    std::vector<std::string> row;
    for (std::string f; fields >> f;) row.push_back(f);
    std::string name = hash == std::string::npos ? "" : line.substr(hash + 1);
    name.erase(0, name.find_first_not_of(' '));
    row.push_back(name);
    rows.push_back(row);
  }
  return rows;
}

TEST(TestModels, InputFileFromTheModelDefaults) {
  for (const Model& m : models) {
    SCOPED_TRACE(m.name);
    TemporaryDirectory dir;
    const ProgramResult run =
        runProgram(programPath(std::string("tarvrun-") + m.name), {"-i"}, dir);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::string text = dir.read("trin.txt");
    const auto rows = initialValueRows(text);
    ASSERT_EQ(rows.size(), m.rows.size()) << text;
    for (size_t i = 0; i < rows.size(); ++i) {
      const Row& expected = m.rows[i];
      SCOPED_TRACE(expected.name);
      ASSERT_GE(rows[i].size(), 6u);
      EXPECT_EQ(rows[i].back(), expected.name);
      EXPECT_EQ(std::stoi(rows[i][4]), expected.category);
      EXPECT_DOUBLE_EQ(std::strtod(rows[i][1].c_str(), nullptr), expected.value);
      // Parameters and states are fixed (-1), derivatives, outputs and auxiliaries free (0).
      EXPECT_EQ(std::stoi(rows[i][0]), expected.category <= 2 ? -1 : 0);
    }
  }
}

// The two stiff models declare the stiffness hint: their default method is LSODE2 (3);
// the oscillator does not.
TEST(TestModels, StiffModelsDefaultToLsode2) {
  for (const char* name : {"robertson", "vanderpol", "oscillator"}) {
    SCOPED_TRACE(name);
    TemporaryDirectory dir;
    ASSERT_EQ(runProgram(programPath(std::string("tarvrun-") + name), {"-i"}, dir).exitCode, 0);
    std::ifstream file(dir.file("trin.txt"));
    std::string line;
    int algorithm = -1;
    while (std::getline(file, line)) {
      if (line.find("# Algorithm    Integration algorithm") != std::string::npos) {
        algorithm = std::stoi(line);
        break;
      }
    }
    if (std::string(name) == "oscillator") {
      EXPECT_NE(algorithm, 3);
    } else {
      EXPECT_EQ(algorithm, 3);
    }
  }
}

}  // namespace

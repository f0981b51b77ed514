// The built-in model's Jacobian column groups in use: along short runs in each regime of
// the water heater (firing, pilot only, a draw-off, a stratified tank, the burner's
// switch), build/bin/jacobianprobe forms the state Jacobian at samples both column by
// column and by the groups the model hands to the run time (the run time's grouped
// scheme, the same increments) and compares them entry by entry. A difference means the
// pattern behind the groups misses a nonzero. The same runs show that the groups are in
// use: the day's Jacobians cost one evaluation per group, not per state.
#include <map>
#include <regex>
#include <sstream>

#include "support/test_fixtures.h"

namespace {

// One comparison of the probe: its time, the nonzeros of the column-by-column matrix,
// the entries where the grouped matrix differs, and the failed grouped evaluations.
struct Comparison {
  double time;
  int entries;
  int mismatched;
  int failed;
};

std::vector<Comparison> comparisons(const std::string& text) {
  std::vector<Comparison> found;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string kind;
    Comparison c{};
    double largest = 0;
    int unfilled = 0;
    if (words >> kind && kind == "compare" &&
        words >> c.time >> c.entries >> c.mismatched >> largest >> unfilled >> c.failed)
      found.push_back(c);
  }
  return found;
}

// Sets the value column of the initialValue rows of the names (start values of states,
// values of parameters) in a text input file.
std::string setInitialValues(std::string text, const std::map<std::string, std::string>& values) {
  const size_t matrix = text.find("\ndouble initialValue(");
  for (const auto& [name, value] : values) {
    const size_t row = text.find("# " + name + "\n", matrix);
    if (matrix == std::string::npos || row == std::string::npos) {
      ADD_FAILURE() << "no initial value for " << name;
      continue;
    }
    const size_t begin = text.rfind('\n', row) + 1;
    std::istringstream fields(text.substr(begin, row - begin));
    std::string kind, old, rest;
    fields >> kind >> old;
    std::getline(fields, rest);
    text.replace(begin, row - begin, " " + kind + "   " + value + " " + rest + " ");
  }
  return text;
}

// A draw-off of 0.1 kg/s from 60 s to 500 s.
constexpr const char* drawOffProfile =
    "#1\n"
    "double Flow(6,2)  # time (s), hot-water mass flow (kg/s)\n"
    "0 0\n60 0\n61 0.1\n500 0.1\n501 0\n100000 0\n";

struct Regime {
  const char* name;
  std::map<std::string, std::string> values;
  const char* profile;    // null: the shipped draw profile
  const char* stopTime;
};

// Volume k from bottom (1) at 295 K to top (20) at 340 K, roughly in specific enthalpy.
std::map<std::string, std::string> stratifiedTank() {
  std::map<std::string, std::string> values;
  for (int k = 1; k <= 20; ++k) {
    const double kelvin = 295.0 + 45.0 * (k - 1) / 19.0;
    values["tan.vol[" + std::to_string(k) + "].dynBal.medium.h"] =
        std::to_string(4186.0 * (kelvin - 273.15));
  }
  return values;
}

class ColumnGroups : public WorkDirectory {
 protected:
  // Runs the probe over the regime's run; its comparisons, and the run's output.
  std::vector<Comparison> probe(const Regime& r, std::string* output) {
    writeFile(file("StorageTankDrawProfile.txt"),
              r.profile != nullptr ? std::string(r.profile)
                                   : readFile(std::string(TARVRUN_SOURCE_DIR) +
                                              "/model/data/StorageTankDrawProfile.txt"));
    const std::string program = programPath("jacobianprobe");
    const ProgramResult written = run(program + " probe.txt -- -i");
    EXPECT_EQ(written.exitCode, 0) << written.out;
    std::string text = setInputValues(readFile(file("trin.txt")),
                                      {{"StopTime", r.stopTime}, {"hmax", "10"}});
    writeFile(file("trin.txt"), setInitialValues(text, r.values));
    const ProgramResult sim = run(program + " probe.txt --every 60 -- -s");
    EXPECT_EQ(sim.exitCode, 0) << sim.out.substr(sim.out.size() > 4000 ? sim.out.size() - 4000 : 0);
    *output = sim.out;
    return comparisons(readFile(file("probe.txt")));
  }
};

TEST_F(ColumnGroups, GroupedJacobianEqualsColumnByColumnInEveryRegime) {
  const Regime regimes[] = {
      {"firing", {{"T_Set", "373.15"}}, nullptr, "600"},
      {"pilot only", {{"T_Set", "283.15"}}, nullptr, "600"},
      {"draw-off", {}, drawOffProfile, "560"},
      {"stratified", stratifiedTank(), nullptr, "600"},
      // the burner fires from the start and switches off at about 206 s
      {"after a switch", {{"onOffController.pre_y_start", "1"}}, nullptr, "600"},
  };
  for (const Regime& r : regimes) {
    SCOPED_TRACE(r.name);
    std::string output;
    const std::vector<Comparison> found = probe(r, &output);
    ASSERT_GE(found.size(), 9u);   // the start and every 60 s at least
    for (const Comparison& c : found) {
      EXPECT_GT(c.entries, 600) << "t = " << c.time;
      EXPECT_EQ(c.failed, 0) << "t = " << c.time;
      EXPECT_EQ(c.mismatched, 0) << "t = " << c.time << ": " << c.mismatched
                                 << " entries differ from the column-by-column matrix";
    }
    if (std::string(r.name) == "after a switch") {
      std::smatch m;
      ASSERT_TRUE(std::regex_search(output, m, std::regex("Number of state +events +: +(\\d+)")));
      EXPECT_EQ(m[1], "1");
    }
  }
}

TEST_F(ColumnGroups, DifferenceJacobiansCostOneEvaluationPerGroup) {
  // The difference Jacobians of LSODAR and DASSL with the model's 44 groups: each costs
  // 44 evaluations (LSODAR one more at the unperturbed state) against 83 column by
  // column; the other evaluations are the corrector's, a few per step.
  writeFile(file("StorageTankDrawProfile.txt"),
            readFile(std::string(TARVRUN_SOURCE_DIR) + "/model/data/StorageTankDrawProfile.txt"));
  const std::string program = programPath("tarvrun");
  ASSERT_EQ(run(program + " -i").exitCode, 0);
  const std::string written = readFile(file("trin.txt"));
  const struct {
    const char* algorithm;
    long perJacobian;
  } methods[] = {{"4", 45}, {"8", 44}};
  for (const auto& method : methods) {
    SCOPED_TRACE(std::string("Algorithm ") + method.algorithm);
    const std::string text = setInputValues(
        written, {{"StopTime", "600"}, {"hmax", "10"}, {"Algorithm", method.algorithm}});
    // the burner fires from the start and switches off at about 206 s
    writeFile(file("trin.txt"), setInitialValues(text, {{"onOffController.pre_y_start", "1"}}));
    const ProgramResult sim = run(program + " -s");
    ASSERT_EQ(sim.exitCode, 0) << sim.out;
    auto figure = [&](const char* label) {
      std::smatch m;
      EXPECT_TRUE(std::regex_search(sim.out, m, std::regex(std::string(label) + " *: +(\\d+)")))
          << label;
      return m.empty() ? 0L : std::stol(m[1]);
    };
    const long steps = figure("Number of \\(successful\\) steps");
    const long evaluations = figure("Number of F-evaluations");
    const long jacobians = figure("Number of Jacobian-evaluations");
    ASSERT_GT(jacobians, 0);
    const long besideJacobians = evaluations - method.perJacobian * jacobians;
    EXPECT_GT(besideJacobians, 0) << evaluations << " evaluations, " << jacobians << " Jacobians";
    EXPECT_LT(besideJacobians, 4 * steps) << evaluations << " evaluations, " << jacobians
                                          << " Jacobians, " << steps << " steps";
  }
}

}  // namespace

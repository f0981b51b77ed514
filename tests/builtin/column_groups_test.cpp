// The built-in model's Jacobian column groups as generated from its pattern file: the
// table's layout and shape, and the generator on planted pattern files (its greedy
// grouping and row map, and its refusals with the line).
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "builtin_column_groups.h"
#include "common/column_group_layout.h"
#include "integration/kernels/jacobian_groups.h"
#include "model/interface/model_descriptor.h"
#include "support/test_fixtures.h"

namespace {

TEST(BuiltinColumnGroups, FortyFourGroupsCoverTheEightyThreeStates) {
  const ModelDescriptor& m = thisModel();
  ASSERT_EQ(m.columnGroups, builtin::columnGroups);
  int where = 0;
  EXPECT_EQ(columnGroupLayoutFault(m.columnGroups, m.columnGroupsLength, 83, &where), nullptr);
  JacobianGroupView view;
  ASSERT_EQ(openJacobianGroups(m.columnGroups, m.columnGroupsLength, 83, &view), 1);
  EXPECT_EQ(view.nGroups, 44);
  EXPECT_EQ(builtin::jacobianNonzeros, 1408);
  // groups 1 and 21 gather the jackets' outer and inner layers (with the first flue wall
  // in group 1); every flue wall and volume reaches every volume's row and stands alone
  for (int g = 1; g <= 44; ++g)
    EXPECT_EQ(jacobianGroupSize(&view, g), g == 1 ? 21 : g == 21 ? 20 : 1) << "group " << g;
  int entries = 0;
  for (int k = 0; k < 44 * 83; ++k) entries += view.rowMap[k] != 0;
  EXPECT_EQ(entries, 1408);   // every nonzero has its place in one group's row map
}

// The generator on small pattern files over four states s1..s4.
class ColumnGroupGenerator : public ::testing::Test {
 protected:
  // Runs the generator on the pattern lines; its exit code, its messages in out.
  int generate(const std::string& lines) {
    std::string variables =
        "type\tname\tdescription\tstart\tmin\tmax\tnominal\tdatatype\talias_target\t"
        "alias_sign\tpin\twriter\n";
    for (int k = 1; k <= 4; ++k)
      variables += "state\ts" + std::to_string(k) + "\t\t0\t0\t0\t0\tReal\t\t\t\tstatement\n";
    for (int k = 1; k <= 4; ++k)
      variables += "derivative\tder(s" + std::to_string(k) + ")\t\t0\t0\t0\t0\tReal\t\t\t\tstatement\n";
    dir.write("v.tsv", variables);
    dir.write("p.tsv", "# test\nrow\tcolumn\n" + lines);
    const ProgramResult r = runProgram(
        "/usr/bin/python3",
        {std::string(TARVRUN_SOURCE_DIR) + "/scripts/generate_column_groups.py", dir.file("p.tsv"),
         dir.file("v.tsv"), dir.file("out")},
        dir);
    out = r.err;
    return r.exitCode;
  }
  // The ints of the generated table.
  std::vector<int> words() {
    const std::string text = readFile(dir.file("out/builtin_column_groups.cpp"));
    const size_t begin = text.find("= {"), end = text.find("};", begin);
    const std::string body =
        std::regex_replace(text.substr(begin + 3, end - begin - 3), std::regex("//[^\n]*"), "");
    std::vector<int> w;
    const std::regex number("-?[0-9]+");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), number);
         it != std::sregex_iterator(); ++it)
      w.push_back(std::stoi(it->str()));
    return w;
  }
  TemporaryDirectory dir;
  std::string out;
};

TEST_F(ColumnGroupGenerator, GroupsGreedilyInStateOrder) {
  // a tridiagonal pattern: s1 and s4 share no row and form one group
  const std::string lines =
      "s1\ts1\ns1\ts2\n"
      "s2\ts1\ns2\ts2\ns2\ts3\n"
      "s3\ts2\ns3\ts3\ns3\ts4\n"
      "s4\ts3\ns4\ts4\n";
  ASSERT_EQ(generate(lines), 0) << out;
  const std::vector<int> expected = {3,  2, 1, 4, 1, 2, 1, 3,   // the groups
                                     1,  1, 4, 4,               // group 1's row map
                                     2,  2, 2, 0,               // group 2's
                                     0,  3, 3, 3};              // group 3's
  EXPECT_EQ(words(), expected);
  int where = 0;
  const std::vector<int> w = words();
  EXPECT_EQ(columnGroupLayoutFault(w.data(), static_cast<int>(w.size()), 4, &where), nullptr);
  EXPECT_NE(readFile(dir.file("out/builtin_column_groups.h")).find("columnGroupCount = 3;"),
            std::string::npos);
}

TEST_F(ColumnGroupGenerator, RefusesFaultyPatternsWithTheLine) {
  const struct {
    std::string lines, message;
  } cases[] = {
      {"s1\ts1\ns1\ts5\n", "jacobian_pattern.tsv:4: \"s5\" is not a state"},
      {"s1\ts1\ns2\ts2\ns1\ts1\n", "jacobian_pattern.tsv:5: nonzero given twice (first on line 3)"},
      {"s1\ts1\ts2\n", "jacobian_pattern.tsv:3: 3 columns, expected 2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(generate(c.lines), 1) << c.message;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_FALSE(dir.exists("out/builtin_column_groups.h")) << c.message;
  }
}

}  // namespace

// The regions of model/data/variables.tsv that scripts write are exactly the scripts'
// output: a hand edit of a generated row, or a script changed without rewriting its rows,
// fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/test_fixtures.h"

namespace {

// The lines strictly between the line starting with opening and the line equal to closing.
std::string region(const std::string& text, const std::string& opening, const std::string& closing) {
  std::istringstream in(text);
  std::string block;
  bool inside = false;
  for (std::string l; std::getline(in, l);) {
    if (l == closing) inside = false;
    if (inside) block += l + "\n";
    if (l.compare(0, opening.size(), opening) == 0) inside = true;
  }
  return block;
}

TEST(GeneratedRows, CheckedInRowsAreTheScriptsOutput) {
  const struct {
    const char* script;
    const char* opening;
    const char* closing;
    std::size_t rows;
  } generators[] = {
      {"write_structural_constants.py", "# structural constants: rows written by",
       "# end of the structural constants", 5169},
      {"write_bound_parameter_rows.py", "# bound-parameter block: rows written by",
       "# end of the bound-parameter block", 43 + 1371},
      {"write_media_rows.py", "# link 27 media and burner terms, head of link 28: rows written by",
       "# end of link 27 and the head of link 28", 67 + 286 + 2},
  };
  const std::string source = TARVRUN_SOURCE_DIR;
  std::ifstream in(source + "/model/data/variables.tsv");
  std::stringstream text;
  text << in.rdbuf();
  for (const auto& g : generators) {
    SCOPED_TRACE(g.script);
    TemporaryDirectory dir;
    const ProgramResult r =
        runProgram("/usr/bin/python3", {source + "/scripts/" + g.script}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string block = region(text.str(), g.opening, g.closing);
    std::size_t rows = 0;
    for (char c : block) rows += c == '\n';
    EXPECT_EQ(rows, g.rows);
    EXPECT_TRUE(block == r.out) << "model/data/variables.tsv differs from the script's rows";
  }
}

}  // namespace

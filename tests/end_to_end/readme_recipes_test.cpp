// The Python recipes the README gives for the water heater run as it writes them: each is
// taken from the README's text (the one fenced Python block that holds a marker of the
// recipe), run in a working directory with the shipped draw profile and the input file of
// -i, and the program then runs on what it wrote.
#include <sstream>
#include <string>
#include <vector>

#include "support/water_heater_directory.h"

namespace {

// The README's fenced Python block ("```python" to "```", at any indentation) that holds
// marker, without the block's indentation; empty unless exactly one block holds it.
std::string readmePython(const std::string& marker) {
  std::istringstream readme(readFile(std::string(TARVRUN_SOURCE_DIR) + "/README.md"));
  std::vector<std::string> found;
  std::string block;
  size_t indent = std::string::npos;   // npos: outside a block
  for (std::string line; std::getline(readme, line);) {
    const size_t first = line.find_first_not_of(' ');
    const std::string content = first == std::string::npos ? "" : line.substr(first);
    if (indent == std::string::npos) {
      if (content == "```python") {
        indent = first;
        block.clear();
      }
      continue;
    }
    if (content == "```") {
      if (block.find(marker) != std::string::npos) found.push_back(block);
      indent = std::string::npos;
      continue;
    }
    block += (line.size() > indent ? line.substr(indent) : std::string()) + "\n";
  }
  return found.size() == 1 ? found[0] : std::string();
}

class ReadmeRecipes : public WaterHeaterDirectory {};

// The profile of more days: the day's first row is not repeated at 86400 s (the table
// refuses two rows of one time), and a run on the second day draws its first water at
// 111601 s, as the first day does at 25201 s, until 111640.13 s.
TEST_F(ReadmeRecipes, ProfileOfMoreDaysIsAcceptedAndDrawsOnTheSecondDay) {
  const std::string recipe = readmePython("days = ");
  ASSERT_FALSE(recipe.empty()) << "README.md: no one Python block that writes more days";
  const ProgramResult written = runPython(dir_, recipe);
  ASSERT_EQ(written.exitCode, 0) << written.out;
  const std::string profile = readFile(file("StorageTankDrawProfile.txt"));
  EXPECT_NE(profile.find("double Flow(187,2)"), std::string::npos) << profile.substr(0, 80);

  setInputFileValues(file("trin.txt"), {{"StartTime", "111500"},
                                        {"StopTime", "111700"},
                                        {"hmax", "10"},
                                        {"nInterval", "20"},
                                        {"lprec", "1"}});
  const ProgramResult sim = run(program() + " -s");
  ASSERT_EQ(sim.exitCode, 0) << sim.out;
  const std::string drawn = python(
      loadResultPython("trres.mat") +
      "q = sig['tan.m_flow_in[20]']\n"
      "print(float(q[t < 111600].max()), float(q[(t > 111605) & (t < 111635)].min()),\n"
      "      float(q[t > 111645].max()), t[-1])\n");
  EXPECT_EQ(drawn, "0.0 0.05 0.0 111700.0\n");
}

// The steady-state trim: every state free, every state derivative fixed at 0, T_Set 280 K;
// "-t" solves it and writes the kinds as given.
TEST_F(ReadmeRecipes, SteadyStateTrimSolves) {
  const std::string recipe = readmePython("w[4] == '3'");
  ASSERT_FALSE(recipe.empty()) << "README.md: no one Python block that sets up the trim";
  const ProgramResult written = runPython(dir_, recipe);
  ASSERT_EQ(written.exitCode, 0) << written.out;
  const ProgramResult trim = run(program() + " -t");
  ASSERT_EQ(trim.exitCode, 0) << trim.out;
  EXPECT_NE(trim.out.find("... initial value problem successfully solved"), std::string::npos)
      << trim.out;
  const std::string kinds = python(
      "import re\n"
      "text = open('trres.txt').read()\n"
      "print(len(re.findall(r'\\n *0 +\\S+ +\\S+ +\\S+ +2 +\\S+ +#', text)),\n"
      "      len(re.findall(r'\\n *-1 +\\S+ +\\S+ +\\S+ +3 +\\S+ +#', text)),\n"
      "      re.search(r'\\n *-1 +(\\S+) .*# T_Set\\n', text).group(1))\n");
  EXPECT_EQ(kinds, "83 83 280\n");
}

}  // namespace

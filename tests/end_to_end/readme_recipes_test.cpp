// The recipes the manual gives (README.md and the guide's pages in docs/) run as it writes
// them: each is taken from the text of its page (the one fenced Python block or indented
// example that holds a marker of the recipe) and used in a working directory with the
// shipped draw profile and the input file of -i; the program then runs on what the recipe
// wrote. The texts the manual quotes are the program's, and its table of the command line
// holds the options the program lists. A recipe that needs a program or library the main
// job does not build follows the page's line that builds it, and the embedding page's C
// example compiles, links and runs by the page's own command.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "datafiles/amat_messages.h"
#include "support/water_heater_directory.h"

namespace {

// The manual's pages, by their paths in the source tree.
const std::string readmePage = "README.md";
const std::string runningPage = "docs/running.md";
const std::string filesPage = "docs/files.md";
const std::string supervisingPage = "docs/supervising.md";
const std::string studiesPage = "docs/parameter-studies.md";
const std::string embeddingPage = "docs/embedding.md";
const std::string resultPage = "docs/result-file.md";
const std::string wholeFilesPage = "docs/whole-files.md";

// The text of a page of the manual.
std::string manualPage(const std::string& page) {
  return readFile(std::string(TARVRUN_SOURCE_DIR) + "/" + page);
}

// The page's fenced block of the language ("```python" to "```", at any indentation) that
// holds marker, without the block's indentation; empty unless exactly one block holds it.
std::string pageFenced(const std::string& page, const std::string& language,
                       const std::string& marker) {
  std::istringstream text(manualPage(page));
  std::vector<std::string> found;
  std::string block;
  size_t indent = std::string::npos;   // npos: outside a block
  for (std::string line; std::getline(text, line);) {
    const size_t first = line.find_first_not_of(' ');
    const std::string content = first == std::string::npos ? "" : line.substr(first);
    if (indent == std::string::npos) {
      if (content == "```" + language) {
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

std::string pagePython(const std::string& page, const std::string& marker) {
  return pageFenced(page, "python", marker);
}

// The page's indented example (lines of four leading blanks, blank lines within) that holds
// marker, without the indentation; empty unless exactly one example holds it.
std::string pageExample(const std::string& page, const std::string& marker) {
  std::istringstream text(manualPage(page));
  std::vector<std::string> found;
  std::string block;
  for (std::string line; std::getline(text, line);) {
    if (line.rfind("    ", 0) == 0) {
      block += line.substr(4) + "\n";
      continue;
    }
    if (line.empty() && !block.empty()) {
      block += "\n";
      continue;
    }
    if (block.find(marker) != std::string::npos) found.push_back(block);
    block.clear();
  }
  if (block.find(marker) != std::string::npos) found.push_back(block);
  return found.size() == 1 ? found[0] : std::string();
}

// A code block of a page: the heading line of its section and its text without the
// indentation.
struct PageBlock {
  std::string section;
  std::string text;
};

// Every code block of the page in order: the indented examples (four leading blanks, blank
// lines within) and the fenced blocks.
std::vector<PageBlock> pageBlocks(const std::string& page) {
  std::istringstream text(manualPage(page));
  std::vector<PageBlock> blocks;
  std::string section;
  std::string block;
  bool fenced = false;
  const auto flush = [&] {
    block.erase(block.find_last_not_of('\n') + 1);
    if (!block.empty()) blocks.push_back({section, block + "\n"});
    block.clear();
  };
  for (std::string line; std::getline(text, line);) {
    const size_t first = line.find_first_not_of(' ');
    const std::string content = first == std::string::npos ? "" : line.substr(first);
    if (fenced) {
      if (content == "```") {
        fenced = false;
        flush();
      } else {
        block += line + "\n";
      }
    } else if (content.rfind("```", 0) == 0) {
      flush();
      fenced = true;
    } else if (line.rfind("    ", 0) == 0) {
      block += line.substr(4) + "\n";
    } else if (line.empty() && !block.empty()) {
      block += "\n";
    } else {
      flush();
      if (line.rfind("#", 0) == 0) section = line;
    }
  }
  flush();
  return blocks;
}

// The value (second field) on the line of the verify file that ends in "# name" or holds
// "# name " (an input-file row or a setting), or "" when there is none.
std::string verifiedValue(const std::string& verify, const std::string& name) {
  std::istringstream lines(verify);
  for (std::string line; std::getline(lines, line);) {
    const size_t mark = line.find("# " + name);
    if (mark == std::string::npos) continue;
    const size_t end = mark + 2 + name.size();
    if (end != line.size() && line[end] != ' ') continue;
    std::istringstream fields(line.substr(0, mark));
    std::vector<std::string> values;
    for (std::string v; fields >> v;) values.push_back(v);
    if (values.empty()) return "";
    return values.size() == 1 ? values[0] : values[1];
  }
  return "";
}

class ReadmeRecipes : public WaterHeaterDirectory {};

// The README's first session, pasted as it stands in a tree whose build/bin and model/
// lead to the build's programs and the source's model: its commands up to the simulation
// write the day of its text in "day/" (one day, steps of at most 10 s, a row a minute, the
// tolerance 1e-8, T_Set 318.15 K); its last command, the simulation, then runs on that
// file with the day cut to ten minutes.
TEST(ReadmeFirstSession, WritesTheDaysInputFileAndSimulates) {
  std::string session = pageExample(readmePage, "mkdir day && cd day");
  ASSERT_FALSE(session.empty()) << readmePage << ": no one indented first session";
  session.erase(session.find_last_not_of('\n') + 1);
  const size_t lastLine = session.rfind('\n') + 1;
  const std::string simulation = session.substr(lastLine);
  ASSERT_EQ(simulation.rfind("tarvrun -s ", 0), 0u) << simulation;
  TemporaryDirectory tree;
  fs::create_directory(tree / "build");
  fs::create_directory_symlink(TARVRUN_BIN_DIR, tree / "build" / "bin");
  fs::create_directory_symlink(std::string(TARVRUN_SOURCE_DIR) + "/model", tree / "model");
  const ProgramResult setUp = runCommand("set -e\n" + session.substr(0, lastLine), tree);
  ASSERT_EQ(setUp.exitCode, 0) << setUp.out;
  const std::string day = tree.read("day/trin.txt");
  EXPECT_EQ(verifiedValue(day, "StopTime"), "86400");
  EXPECT_EQ(verifiedValue(day, "hmax"), "10");
  EXPECT_EQ(verifiedValue(day, "nInterval"), "1440");
  EXPECT_DOUBLE_EQ(std::stod(verifiedValue(day, "Tolerance")), 1e-8);
  EXPECT_EQ(verifiedValue(day, "T_Set"), "318.15");
  EXPECT_EQ(verifiedValue(day, "Q_Burner"), "10550");

  setInputFileValues(tree / "day" / "trin.txt", {{"StopTime", "600"}});
  const ProgramResult simulated = runCommand(
      "PATH=" + std::string(TARVRUN_BIN_DIR) + ":$PATH\ncd day\n" + simulation, tree);
  ASSERT_EQ(simulated.exitCode, 0) << simulated.out;
  EXPECT_TRUE(tree.exists("day/trres.mat"));
  EXPECT_TRUE(tree.exists("day/trfinal.txt"));
}

// The short input file that describes the input file: only the changed rows and one entry.
// The entry is the one its row of "initialName" names, whatever a comment after "#" on its
// row of "initialValue" says; without "initialName" the file is refused. Read with -v and a
// quick action (-l), the verify file shows the day's settings and T_Set 318.15 K.
TEST_F(ReadmeRecipes, ShortInputFileNamesItsEntryByInitialName) {
  const std::string example = pageExample(runningPage, "What the day changes");
  ASSERT_FALSE(example.empty()) << runningPage << ": no one indented input file of the day";
  const std::string valueRow = "-1 318.15 0 0 1 0\n";
  const size_t row = example.find(valueRow);
  ASSERT_NE(row, std::string::npos) << example;
  const size_t names = example.find("char initialName(1,5)\nT_Set\n");
  ASSERT_NE(names, std::string::npos) << example;
  std::string misnamed = example;
  misnamed.insert(row + valueRow.size() - 1, "   # Q_Burner");
  std::string unnamed = example;
  unnamed.erase(names, std::strlen("char initialName(1,5)\nT_Set\n"));
  const struct {
    const char* name;
    std::string text;
    bool refused;
  } cases[] = {
      {"as in the manual", example, false},
      {"a comment naming another entry", misnamed, false},
      {"no initialName", unnamed, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(file("trinver.txt"));
    writeFile(file("short.txt"), c.text);
    const ProgramResult r = run(program() + " -l -v short.txt");
    if (c.refused) {
      EXPECT_EQ(r.exitCode, 2) << r.out;
      EXPECT_NE(r.out.find("because matrix \"initialName\" is not stored in this file "
                           "(which is required)"),
                std::string::npos)
          << r.out;
      continue;
    }
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::string verify = readFile(file("trinver.txt"));
    EXPECT_EQ(verifiedValue(verify, "StopTime"), "86400");
    EXPECT_EQ(verifiedValue(verify, "nInterval"), "1440");
    EXPECT_EQ(verifiedValue(verify, "Tolerance"), "1.000000000000000E-08");
    EXPECT_EQ(verifiedValue(verify, "hmax"), "10");
    EXPECT_EQ(verifiedValue(verify, "lxd"), "1");
    EXPECT_EQ(verifiedValue(verify, "T_Set"), "3.181500000000000E+02");
    EXPECT_EQ(verifiedValue(verify, "Q_Burner"), "10550");
  }
}

// The profile of more days: the day's first row is not repeated at 86400 s (the table
// refuses two rows of one time), and a run on the second day draws its first water at
// 111601 s, as the first day does at 25201 s, until 111640.13 s.
TEST_F(ReadmeRecipes, ProfileOfMoreDaysIsAcceptedAndDrawsOnTheSecondDay) {
  const std::string recipe = pagePython(readmePage, "days = ");
  ASSERT_FALSE(recipe.empty()) << readmePage << ": no one Python block that writes more days";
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
  const std::string recipe = pagePython(runningPage, "w[4] == '3'");
  ASSERT_FALSE(recipe.empty()) << runningPage << ": no one Python block that sets up the trim";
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

// The README's Python on a result (the sensor's range, the burner's switches and the 20
// volumes' temperatures at the end) runs on the result in its working directory and finds
// every name.
TEST_F(ReadmeRecipes, ResultPythonReadsTheVolumesTemperatures) {
  const std::string recipe = pagePython(readmePage, "tan.vol[%d].dynBal.medium.T");
  ASSERT_FALSE(recipe.empty()) << readmePage << ": no one Python block that reads the volumes";
  setInputFileValues(file("trin.txt"), {{"StopTime", "600"}, {"hmax", "10"}, {"nInterval", "10"}});
  const ProgramResult sim = run(program() + " -s");
  ASSERT_EQ(sim.exitCode, 0) << sim.out;
  const ProgramResult read = runPython(dir_, recipe);
  ASSERT_EQ(read.exitCode, 0) << read.out;
  EXPECT_NE(read.out.find("\nat 600 s the volumes lie between 328."), std::string::npos)
      << read.out;
}

// The continuation of a run, pasted as the README's first session writes it and with the
// command its comment gives, into a later day of the water heater: a first run of 400 s on
// the second day (from 111000 s), then the continuation, which runs on to the StopTime that
// the final state already holds (111800 s) over the second day's first draw-off (7:00,
// 111601 s). The first run's result, moved aside by the recipe's first line, is kept,
// while the continuation removes "trres.mat" at its start and writes its own result.
// With the profile of more days written first, as the README says, the continuation
// draws water; followed alone, the recipe draws none and still ends with exit code 0.
TEST_F(ReadmeRecipes, ContinuationIntoALaterDayDrawsWithTheProfileOfMoreDays) {
  const std::string pasted = pageExample(readmePage, "mv trres.mat day1.mat");
  ASSERT_FALSE(pasted.empty()) << readmePage << ": no one indented continuation of a day";
  const std::string moreDays = pagePython(readmePage, "days = ");
  ASSERT_FALSE(moreDays.empty()) << readmePage << ": no one Python block that writes more days";
  const std::string shippedProfile = readFile(file("StorageTankDrawProfile.txt"));
  const struct {
    const char* name;
    bool profileOfMoreDays;
    std::string commands;
    const char* continuation;   // the continuation's result file
    const char* drawn;          // the continuation's largest draw flow, > 0 or 0
  } cases[] = {
      {"as pasted, after the profile of more days", true, pasted, "trres.mat", "True"},
      {"the command of its comment", true,
       "mv trres.mat day1.mat\ntarvrun -s trfinal.txt next.mat\n", "next.mat", "True"},
      {"as pasted, with the profile of one day", false, pasted, "trres.mat", "False"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* stale : {"trres.mat", "next.mat", "day1.mat", "trfinal.txt", "trin.txt"})
      fs::remove(file(stale));
    writeFile(file("StorageTankDrawProfile.txt"), shippedProfile);
    if (c.profileOfMoreDays) {
      const ProgramResult written = runPython(dir_, moreDays);
      ASSERT_EQ(written.exitCode, 0) << written.out;
    }
    ASSERT_EQ(run(program() + " -i").exitCode, 0);
    setInputFileValues(file("trin.txt"), {{"StartTime", "111000"},
                                          {"StopTime", "111400"},
                                          {"hmax", "10"},
                                          {"nInterval", "40"}});
    const ProgramResult first = run(program() + " -s");
    ASSERT_EQ(first.exitCode, 0) << first.out;
    const ProgramResult next =
        run("PATH=" + std::string(TARVRUN_BIN_DIR) + ":$PATH\nset -e\n" + c.commands);
    ASSERT_EQ(next.exitCode, 0) << next.out;
    const std::string ends = python(
        loadResultPython("day1.mat") +
        "print('day1.mat', t[0], t[-1])\n" +
        loadResultPython(c.continuation) +
        "print(t[0], t[-1], sig['tan.m_flow_in[20]'].max() > 0)\n");
    EXPECT_EQ(ends, "day1.mat 111000.0 111400.0\n111400.0 111800.0 " + std::string(c.drawn) +
                        "\n");
  }
}

// The continuation of a stopped run, pasted as the manual writes it under "Stopping a
// run": the day, a row every 60 s, stopped by a "stop" made before the start (the run
// reads it at its first check, a second after its start), leaves a final state whose
// StopTime stands one run length after the stop; the recipe sets it back to the day's
// end and asks for a row every 60 s, so the continuation ends at 86400 s, where the run
// would have ended, its rows on the uninterrupted day's grid (nInterval alone would
// spread 1440 rows over what is left), and the first part is kept. T_Set 280 K keeps the
// burner off: with no event rows the stop, which comes at a row, comes at one of the grid.
TEST_F(ReadmeRecipes, StoppedDayContinuesToItsEnd) {
  const std::string pasted = pageExample(runningPage, "mv trres.mat part1.mat");
  ASSERT_FALSE(pasted.empty()) << runningPage << ": no one indented continuation of a stopped run";
  writeFile(file("trin.txt"),
            setEntryValues(setInputValues(readFile(file("trin.txt")), {{"StopTime", "86400"},
                                                                       {"hmax", "10"},
                                                                       {"nInterval", "1440"}}),
                           {{"T_Set", "280"}}));
  writeFile(file("stop"), "");
  const ProgramResult stopped = run(program() + " -s");
  ASSERT_EQ(stopped.exitCode, 2) << "the run ended before its first check: make it longer\n"
                                 << stopped.out;
  ASSERT_NE(stopped.out.find("The file \"stop\" ended the run at T = "), std::string::npos)
      << stopped.out;
  const std::string stopState = readFile(file("trfinal.txt"));
  const double stopAt = std::stod(verifiedValue(stopState, "StartTime"));
  EXPECT_LT(stopAt, 86400.0);
  EXPECT_DOUBLE_EQ(std::stod(verifiedValue(stopState, "StopTime")), stopAt + 86400.0);

  const ProgramResult next =
      run("PATH=" + std::string(TARVRUN_BIN_DIR) + ":$PATH\nset -e\n" + pasted);
  ASSERT_EQ(next.exitCode, 0) << next.out;
  EXPECT_EQ(verifiedValue(readFile(file("trfinal.txt")), "StartTime"), "86400");
  char stopLine[64];
  std::snprintf(stopLine, sizeof stopLine, "stop = %.17g\n", stopAt);
  // The part's rows and the continuation's (but for its last, written twice) lie every
  // 60 s from 0: the continuation's from the stop to 86400 s.
  const std::string ends = python(
      stopLine + loadResultPython("part1.mat") +
      "print(t[0], abs(t[-1] - stop) < 1e-6, bool(np.all(np.fmod(t, 60.0) == 0)))\n" +
      loadResultPython("trres.mat") +
      "print(abs(t[0] - stop) < 1e-6, t[-1], t[-2] == t[-1],\n"
      "      np.array_equal(t[:-1], np.arange(stop, 86400.0 + 30.0, 60.0)))\n");
  EXPECT_EQ(ends, "0.0 True True\nTrue 86400.0 True True\n");
}

// The parameter study as the manual writes it, run by the shell in an empty directory
// whose "build/bin" leads to the build's programs: it makes its input file, sets the stop
// time and runs the study. "multOut.csv" holds the header and one line per omega, x =
// cos(omega t) at 1 s within the tolerance, and the manual shows those lines.
TEST(ReadmeStudy, ExampleRunsAsPastedWithOneLinePerValue) {
  const std::string example = pageExample(studiesPage, "multIn.csv");
  ASSERT_FALSE(example.empty()) << studiesPage << ": no one indented example of a study";
  const std::string shown = pageExample(studiesPage, "x;terminal\n");
  ASSERT_FALSE(shown.empty()) << studiesPage << ": no one indented multOut.csv of the study";
  TemporaryDirectory dir;
  fs::create_directory(dir / "build");
  fs::create_directory_symlink(TARVRUN_BIN_DIR, dir / "build" / "bin");
  const ProgramResult study = runCommand(example, dir);
  ASSERT_EQ(study.exitCode, 0) << study.out;
  const std::string written = dir.read("study/multOut.csv");
  EXPECT_NE(study.out.find(written), std::string::npos) << study.out;

  dir.write("shown.txt", shown);
  const std::string check = runPython(dir,
      "import math\n"
      "def rows(text):\n"
      "    lines = text.strip('\\n').split('\\n')\n"
      "    assert lines[0] == 'x;terminal', lines[0]\n"
      "    return [[float(v) for v in line.split(';')] for line in lines[1:]]\n"
      "run = rows(open('study/multOut.csv').read())\n"
      "shown = rows(open('shown.txt').read())\n"
      "print(len(run), len(shown))\n"
      "for omega, (x, ok), (xs, oks) in zip((1, 2, 3), run, shown):\n"
      "    print(abs(x - math.cos(omega)) < 1e-3, ok, abs(x - xs) < 1e-9, oks)\n").out;
  EXPECT_EQ(check,
            "3 3\n"
            "True 1.0 True 1.0\n"
            "True 1.0 True 1.0\n"
            "True 1.0 True 1.0\n");
}

// The pages whose recipes are tested for their build lines: README.md and every page of
// docs/.
std::vector<std::string> manualPages() {
  std::vector<std::string> pages;
  for (const auto& entry : fs::directory_iterator(std::string(TARVRUN_SOURCE_DIR) + "/docs"))
    if (entry.path().extension() == ".md") pages.push_back("docs/" + entry.path().filename().string());
  std::sort(pages.begin(), pages.end());
  pages.insert(pages.begin(), readmePage);
  return pages;
}

// A recipe (a code block) that runs a program the main job does not build (a test model's
// tarvrun-NAME, or another program of build/bin than tarvrun) or links a test model's
// library (build/libmodel_NAME.a, built with its program; the model interface's
// libmodel_interface.a comes with the main job) follows, in its section of the
// page, a block of its own that builds it: "bash scripts/build.sh release TARGET...", each
// target a program of the build. Pasted after the quick start, a recipe without it fails
// with "No such file or directory".
TEST(ManualBuildLines, EachRecipeOfAProgramTheMainJobLeavesFollowsItsBuildLine) {
  const std::regex buildLine(R"((?:\w+=\S+ )*bash scripts/build\.sh release ([-\w ]+)\n)");
  const std::regex needs(R"((?:^|[\s/])(tarvrun-\w+)|build/bin/(\w[-\w]*)|build/libmodel_(\w+)\.a)");
  int recipes = 0;
  for (const std::string& page : manualPages()) {
    std::string section;
    std::vector<std::string> built;
    for (const PageBlock& block : pageBlocks(page)) {
      if (block.section != section) {
        section = block.section;
        built.clear();
      }
      std::smatch line;
      if (std::regex_match(block.text, line, buildLine)) {
        std::istringstream targets(line[1].str());
        for (std::string target; targets >> target;) {
          built.push_back(target);
          if (target.rfind("tarvrun", 0) == 0) {
            EXPECT_TRUE(fs::exists(programPath(target))) << page << ": " << block.text;
          }
        }
        continue;
      }
      for (auto it = std::sregex_iterator(block.text.begin(), block.text.end(), needs);
           it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        const std::string program = m[1].matched   ? m[1].str()
                                    : m[2].matched ? m[2].str()
                                                   : "tarvrun-" + m[3].str();
        // The main job builds the simulator with the built-in model and the model interface.
        if (program == "tarvrun" || program == "tarvrun-builtin" || program == "tarvrun-interface")
          continue;
        ++recipes;
        EXPECT_NE(std::find(built.begin(), built.end(), program), built.end())
            << page << ", " << section << ": a recipe needs " << program
            << ", and no line before it in the section builds it:\n" << block.text;
      }
    }
  }
  EXPECT_GT(recipes, 0) << "no recipe of a test model found: the pattern is stale";
}

// The embedding page's example, a whole C program, saved as its text says ("host/host.c")
// in a tree whose "build" and "source" lead to the build and the source tree, compiles,
// links and runs by the page's own command from the tree's root, and prints the two lines
// the page shows: x after the steps to 1 s and to the stop time 1.2 s, omega 2 to 0.5 s and
// 3 from there, x = cos(1) cos(3(t - 0.5)) - (2/3) sin(1) sin(3(t - 0.5)).
TEST(ManualEmbedding, ExampleCompilesLinksAndPrintsItsTwoLines) {
  const std::string example = pageFenced(embeddingPage, "c", "instanceAdvanceBy");
  ASSERT_FALSE(example.empty()) << embeddingPage << ": no one C example";
  std::string command = pageExample(embeddingPage, "--whole-archive");
  ASSERT_FALSE(command.empty()) << embeddingPage << ": no one indented command that links it";
  const std::string shown = pageExample(embeddingPage, "t = 1: x = ");
  ASSERT_FALSE(shown.empty()) << embeddingPage << ": no one indented output of the example";
#if defined(__SANITIZE_ADDRESS__)
  // This build's libraries call the sanitizers' run time.
  const size_t driver = command.find("g++ ");
  ASSERT_NE(driver, std::string::npos) << command;
  command.insert(driver + 4, "-fsanitize=address,undefined ");
#endif
  TemporaryDirectory tree;
  fs::create_directory_symlink(fs::path(TARVRUN_BIN_DIR).parent_path(), tree / "build");
  fs::create_directory_symlink(std::string(TARVRUN_SOURCE_DIR) + "/source", tree / "source");
  fs::create_directory(tree / "host");
  tree.write("host/host.c", example);
  const ProgramResult host = runCommand("set -e\n" + command, tree);
  ASSERT_EQ(host.exitCode, 0) << host.out;
  EXPECT_TRUE(tree.exists("host/final.txt"));

  const double x1 = std::cos(1.0) * std::cos(1.5) - 2.0 / 3.0 * std::sin(1.0) * std::sin(1.5);
  const double x12 = std::cos(1.0) * std::cos(2.1) - 2.0 / 3.0 * std::sin(1.0) * std::sin(2.1);
  double printed[2], pageValues[2];
  ASSERT_EQ(std::sscanf(host.out.c_str(), "t = 1: x = %lf\nt = 1.2: x = %lf\n", &printed[0],
                        &printed[1]), 2) << host.out;
  EXPECT_EQ(host.out.find("x = ", host.out.find("t = 1.2: x = ") + 12), std::string::npos)
      << "more than two lines\n" << host.out;
  ASSERT_EQ(std::sscanf(shown.c_str(), "t = 1: x = %lf\nt = 1.2: x = %lf\n", &pageValues[0],
                        &pageValues[1]), 2) << shown;
  EXPECT_EQ(shown.find("x = ", shown.find("t = 1.2: x = ") + 12), std::string::npos) << shown;
  // The default tolerance 1e-4: the global error stays below 1e-3.
  EXPECT_NEAR(printed[0], x1, 1e-3);
  EXPECT_NEAR(printed[1], x12, 1e-3);
  // The page's lines are the program's, to the six digits of %g.
  EXPECT_NEAR(pageValues[0], printed[0], 1e-6);
  EXPECT_NEAR(pageValues[1], printed[1], 1e-6);
}

// The result page's recipe, pasted in a tree whose "build/bin" leads to the build's
// programs: its commands make a result of the oscillator over 1 s in "osc/", and its
// Python reader, run there, prints x at 1 s as the page quotes it, cos 2 within the
// tolerance.
TEST(ManualResultFile, PythonReaderReadsTheOscillatorsResult) {
  const std::string commands = pageExample(resultPage, "mkdir osc");
  ASSERT_FALSE(commands.empty()) << resultPage << ": no one indented run of the oscillator";
  const std::string reader = pagePython(resultPage, "signal('x')");
  ASSERT_FALSE(reader.empty()) << resultPage << ": no one Python reader of x";
  std::string page = std::regex_replace(manualPage(resultPage), std::regex("\n *"), " ");
  std::smatch quoted;
  ASSERT_TRUE(std::regex_search(page, quoted, std::regex("It prints `([^`]*)`"))) << resultPage;
  TemporaryDirectory tree;
  fs::create_directory(tree / "build");
  fs::create_directory_symlink(TARVRUN_BIN_DIR, tree / "build" / "bin");
  const ProgramResult made = runCommand("set -e\n" + commands, tree);
  ASSERT_EQ(made.exitCode, 0) << made.out;
  tree.write("osc/reader.py", reader);
  const ProgramResult read = runCommand("cd osc && /usr/bin/python3 reader.py", tree);
  ASSERT_EQ(read.exitCode, 0) << read.out;
  EXPECT_EQ(read.out, quoted[1].str() + "\n");
  double x = 0;
  ASSERT_EQ(std::sscanf(read.out.c_str(), "x = %lf at 1 s", &x), 1) << read.out;
  EXPECT_NEAR(x, std::cos(2.0), 1e-3);
}

// The whole-files page's example of an error, pasted in a tree whose "build/bin" leads to
// the build's programs: the run ends with exit code 2 and the error the page shows, and the
// new contents are kept in "errors/t", in the file the last line names.
TEST(ManualWholeFiles, ErrorExampleKeepsTheContentsInItsTemporaryDirectory) {
  const std::string commands = pageExample(wholeFilesPage, "-f no/such/x.txt");
  ASSERT_FALSE(commands.empty()) << wholeFilesPage << ": no one indented run of the example";
  std::string shown = pageExample(wholeFilesPage, "(nothing was written under its name).");
  ASSERT_FALSE(shown.empty()) << wholeFilesPage << ": no one indented error of the example";
  shown.erase(shown.find_last_not_of('\n') + 1);
  const size_t lastLine = shown.rfind('\n') + 1;
  TemporaryDirectory tree;
  fs::create_directory(tree / "build");
  fs::create_directory_symlink(TARVRUN_BIN_DIR, tree / "build" / "bin");
  const ProgramResult run = runCommand(commands, tree);
  EXPECT_EQ(run.exitCode, 2) << run.out;
  EXPECT_NE(run.out.find(shown.substr(0, lastLine)), std::string::npos) << run.out;
  const std::string kept = "The complete new contents are kept in file \"";
  ASSERT_EQ(shown.find(kept, lastLine), lastLine) << shown;
  EXPECT_TRUE(std::regex_match(shown.substr(lastLine),
                               std::regex(R"(.*/errors/t/\.x\.txt\.\d+\.\w{6}\.tmp"\.)")))
      << shown;
  const size_t said = run.out.find(kept);
  ASSERT_NE(said, std::string::npos) << run.out;
  const size_t begin = said + kept.size();
  const std::string file = run.out.substr(begin, run.out.find('"', begin) - begin);
  EXPECT_EQ(fs::path(file).parent_path(), fs::canonical(tree / "errors" / "t"));
  EXPECT_TRUE(fs::exists(file)) << file;
}

// The status texts the manual gives as bytes under "## The status files" of the page on
// supervising (a backquoted text that holds a backslash and "n"), each of those a line end.
std::vector<std::string> manualStatusTexts() {
  const std::string page = manualPage(supervisingPage);
  const size_t begin = page.find("\n## The status files\n");
  const size_t end = page.find("\n## ", begin + 1);
  if (begin == std::string::npos) return {};
  std::string section = page.substr(begin, end - begin);
  for (char& c : section)
    if (c == '\n') c = ' ';
  std::vector<std::string> texts;
  const std::regex quoted("`([^`]*)`");
  for (auto it = std::sregex_iterator(section.begin(), section.end(), quoted);
       it != std::sregex_iterator(); ++it) {
    const std::string span = (*it)[1];
    if (span.find("\\n") == std::string::npos) continue;
    std::string text;
    for (size_t k = 0; k < span.size(); ++k) {
      const bool lineEnd = span[k] == '\\' && k + 1 < span.size() && span[k + 1] == 'n';
      text += lineEnd ? '\n' : span[k];
      if (lineEnd) ++k;
    }
    texts.push_back(text);
  }
  return texts;
}

// The status texts of the manual are the ones the program writes: "Finished" and an
// empty line in "success" and "status" after a run that ends well, "Failed" and an empty
// line in "failure" and "status" after one that a "stop" ends, and while a simulation
// goes on the progress line in "status", its time left-aligned in 10 characters. The
// progress is caught by a supervisor in Python that reads "status" until it holds a whole
// progress line, then creates "stop".
TEST(ReadmeStatusTexts, AreTheOnesTheProgramWrites) {
  const std::vector<std::string> texts = manualStatusTexts();
  ASSERT_EQ(texts.size(), 3u) << supervisingPage << ": the status texts under The status files";
  const std::string finished = texts[0], failed = texts[1], progress = texts[2];
  EXPECT_EQ(finished.rfind("Finished", 0), 0u) << finished;
  EXPECT_EQ(failed.rfind("Failed", 0), 0u) << failed;
  const std::regex progressForm("Simulating: Time= (\\S+ *)\n\n");
  std::smatch field;
  ASSERT_TRUE(std::regex_match(progress, field, progressForm)) << progress;
  EXPECT_EQ(field[1].length(), 10) << progress;

  TemporaryDirectory dir;
  const std::string oscillator = programPath("tarvrun-oscillator");
  ASSERT_EQ(runCommand(oscillator + " -i", dir).exitCode, 0);
  setInputFileValues(dir / "trin.txt", {{"StopTime", "1"}});
  ASSERT_EQ(runCommand(oscillator + " -s", dir).exitCode, 0);
  EXPECT_EQ(dir.read("success"), finished);
  EXPECT_EQ(dir.read("status"), finished);

  setInputFileValues(dir / "trin.txt", {{"StopTime", "100000"},
                                        {"nInterval", "10000000"},
                                        {"MaxFixedStep", "1e-3"},
                                        {"Algorithm", "14"}});
  const ProgramResult supervised = runPython(dir,
      "import subprocess, time\n"
      "run = subprocess.Popen(['" + oscillator + "', '-s'], stdout=subprocess.DEVNULL,\n"
      "                       stderr=subprocess.DEVNULL)\n"
      "seen = ''\n"
      "until = time.monotonic() + " + std::to_string(hangLimit.count()) + "\n"
      "while time.monotonic() < until:\n"
      "    try:\n"
      "        seen = open('status').read()\n"
      "    except OSError:\n"
      "        seen = ''\n"
      "    if seen.startswith('Simulating') and seen.endswith('\\n\\n'):\n"
      "        break\n"
      "    time.sleep(0.05)\n"
      "open('progress.txt', 'w').write(seen)\n"
      "open('stop', 'w').close()\n"
      "print(run.wait(timeout=" + std::to_string(hangLimit.count()) + "))\n");
  EXPECT_EQ(supervised.out, "2\n");
  const std::string caught = dir.read("progress.txt");
  ASSERT_TRUE(std::regex_match(caught, field, progressForm)) << caught;
  EXPECT_EQ(field[1].length(), 10) << caught;
  EXPECT_EQ(dir.read("failure"), failed);
  EXPECT_EQ(dir.read("status"), failed);
}

// The manual quotes the error of a result file whose close fails as the program says it:
// the first line of the message, "trres.mat" named, the system's reason on the next line.
TEST(ReadmeMessages, FailedCloseOfTheResultIsQuotedAsSaid) {
  std::string page = manualPage(filesPage);
  // Lines joined as the reader sees them: a line end and its indentation are one blank.
  page = std::regex_replace(page, std::regex("\n *"), " ");
  const std::string opening = "'Error when closing file \"trres.mat\"";
  const size_t begin = page.find(opening);
  ASSERT_NE(begin, std::string::npos) << filesPage << ": no quote of the result's failed close";
  const size_t end = page.find('\'', begin + 1);
  ASSERT_NE(end, std::string::npos);
  const std::string quoted = page.substr(begin + 1, end - begin - 1);
  char said[1000];
  std::snprintf(said, sizeof said, amatMsgPutClose, "trres.mat", "REASON");
  EXPECT_EQ(quoted + "\nREASON\n", said);
}

// The text a page quotes in single quotes from opening on, its lines joined as the reader
// sees them (a line end and its indentation are one blank); empty when the page has none.
std::string quoteOnPage(const std::string& page, const std::string& opening) {
  const std::string joined = std::regex_replace(page, std::regex("\n *"), " ");
  const size_t begin = joined.find("'" + opening);
  if (begin == std::string::npos) return "";
  const size_t end = joined.find('\'', begin + 1);
  return end == std::string::npos ? "" : joined.substr(begin + 1, end - begin - 1);
}

// The page on parameter studies quotes how a study ends early as the program says it. A
// study whose "multIn.csv" cannot be opened prints the quoted line under a "Warning
// message" heading, ends with exit code 2 and "failure", and leaves an earlier
// "multOut.csv" as it was; one whose output header names a signal of 899 characters
// prints the quoted line and ends with exit code 1 and "failure".
TEST(ReadmeMessages, StudyEndsAreQuotedAsSaid) {
  const std::string page = manualPage(studiesPage);
  const std::string cannotOpen = quoteOnPage(page, "Multi-simulation file \"multIn.csv\"");
  ASSERT_FALSE(cannotOpen.empty()) << studiesPage << ": no quote of a missing multIn.csv";
  const std::string tooLong = quoteOnPage(page, "Too long variable name");
  ASSERT_FALSE(tooLong.empty()) << studiesPage << ": no quote of a header name too long";
  const std::string program = programPath("tarvrun-oscillator");
  TemporaryDirectory dir;
  ASSERT_EQ(runProgram(program, {"-i"}, dir).exitCode, 0);
  const std::string earlier = "x;terminal\n0.54027083603284;1\n";
  dir.write("multOut.csv", earlier);
  dir.write("multOutHeader.csv", "x;terminal\n");

  const ProgramResult noInput = runCommand(program + " -m", dir);
  EXPECT_EQ(noInput.exitCode, 2) << noInput.out;
  EXPECT_NE(noInput.out.find("... Warning message from tarvrun-oscillator\n" + cannotOpen + "\n"),
            std::string::npos)
      << noInput.out;
  EXPECT_EQ(dir.read("multOut.csv"), earlier);
  EXPECT_EQ(dir.read("failure"), "Failed\n\n");

  dir.write("multIn.csv", "omega\n1\n");
  dir.write("multOutHeader.csv", std::string(899, 'x') + ";terminal\n");
  const ProgramResult longName = runCommand(program + " -m", dir);
  EXPECT_EQ(longName.exitCode, 1) << longName.out;
  EXPECT_NE(longName.out.find("\n" + tooLong + "\n"), std::string::npos) << longName.out;
  EXPECT_EQ(dir.read("failure"), "Failed\n\n");
}

// The manual's table of the command line (the rows "| `-x` |" or "| `-x file` |" under
// "## The command line" of the page on running a simulator) holds each option that -h
// lists, with the same argument word, and no other; the usage line above the options is the
// one -h prints.
TEST(ReadmeContents, CommandLineTableHoldsTheOptionsTheProgramLists) {
  TemporaryDirectory dir;
  const ProgramResult help = runCommand(programPath("tarvrun") + " -h", dir);
  ASSERT_EQ(help.exitCode, 0) << help.out;
  std::vector<std::string> listed;
  std::string usage;
  const std::regex optionLine(R"(^    (-\S)( file| cmd)? .*)");
  std::istringstream helpLines(help.out);
  for (std::string line; std::getline(helpLines, line);) {
    std::smatch m;
    if (std::regex_match(line, m, optionLine)) listed.push_back(m[1].str() + m[2].str());
    if (line.rfind("  Usage: ", 0) == 0) usage = line.substr(std::strlen("  Usage: "));
  }
  ASSERT_EQ(listed.size(), 22u) << help.out;

  const std::string page = manualPage(runningPage);
  std::vector<std::string> tabled;
  const std::regex optionRow(R"(^\| `(-\S( \w+)?)` \|.*)");
  std::istringstream lines(page);
  bool inSection = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("## ", 0) == 0 || line.rfind("### ", 0) == 0)
      inSection = line == "## The command line";
    std::smatch m;
    if (inSection && std::regex_match(line, m, optionRow)) tabled.push_back(m[1]);
  }
  std::sort(listed.begin(), listed.end());
  std::sort(tabled.begin(), tabled.end());
  EXPECT_EQ(tabled, listed) << runningPage << ": the table under \"## The command line\"";
  EXPECT_NE(page.find("\n    " + usage + "\n"), std::string::npos)
      << runningPage << ": no usage line \"" << usage << "\"";
}

}  // namespace

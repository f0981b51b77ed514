// A string parameter of the input file longer than the width declared for
// "initialDescription" is refused, not cut: the profile model opens the table file its
// string parameter "fileName" names, and a cut name would name another file. The run
// fails with exit code 2 and "failure" before any table file is opened or any result
// written; a name of exactly the declared width runs as before.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>

#include "datafiles/input_file.h"
#include "support/test_fixtures.h"

namespace {

const std::string Profile = programPath("tarvrun-profile");

std::string formatted(int message, ...) {
  char text[2000];
  va_list args;
  va_start(args, message);
  std::vsnprintf(text, sizeof text, inputFileMessages[message], args);
  va_end(args);
  return text;
}

class StringParameterWidth : public WorkDirectory {};

TEST_F(StringParameterWidth, LongerValueIsRefusedBeforeAnyTableFileIsOpened) {
  ASSERT_EQ(run("'" + Profile + "' -i").exitCode, 0);
  const std::string input = readFile(file("trin.txt"));
  std::smatch declaration;
  ASSERT_TRUE(std::regex_search(input, declaration,
                                std::regex("\nchar initialDescription\\(\\d+,(\\d+)\\)\n")));
  const size_t width = std::stoul(declaration[1].str());
  const size_t at = input.find("\nprofile.txt\n");
  ASSERT_NE(at, std::string::npos);
  const std::string table = "#1\ndouble Flow(4,2)\n0 0\n10 2\n20 2\n30 0\n";
  const auto nameOf = [](size_t length) {
    std::string name = "table";
    name.resize(length, 'x');
    return name;
  };
  const struct {
    std::string value;  // the value of "fileName" in trin.txt
    std::string table;  // the table file present in the directory
    bool refused;
  } cases[] = {
      {nameOf(width), nameOf(width), false},
      // One character more: the reader keeps it whole, but the declaration is broken.
      {nameOf(width + 1), nameOf(width + 1), true},
      // Kept as its first width + 1 characters: the name of an existing file.
      {nameOf(width + 20), nameOf(width + 1), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    for (const char* name : {"success", "failure", "status", "trres.mat", "trfinal.txt"})
      fs::remove(file(name));
    std::string named = input;
    named.replace(at + 1, std::strlen("profile.txt"), c.value);
    writeFile(file("trin.txt"), named);
    writeFile(file(c.table), table);
    const ProgramResult r = run("'" + Profile + "' -s");
    const std::string loading = "\"" + c.table + "\" loading (tables for interpolation)";
    if (c.refused) {
      EXPECT_EQ(r.exitCode, 2) << r.out;
      EXPECT_NE(r.out.find(formatted(inputFileStringTooLong, "fileName", "trin.txt",
                                     static_cast<int>(width))),
                std::string::npos)
          << r.out;
      EXPECT_EQ(r.out.find(loading), std::string::npos) << r.out;
      EXPECT_TRUE(fs::exists(file("failure")));
      EXPECT_FALSE(fs::exists(file("trres.mat")));
      EXPECT_FALSE(fs::exists(file("trfinal.txt")));
    } else {
      EXPECT_EQ(r.exitCode, 0) << r.out;
      EXPECT_NE(r.out.find(loading), std::string::npos) << r.out;
      EXPECT_TRUE(fs::exists(file("success")));
    }
    fs::remove(file(c.table));
  }
}

}  // namespace

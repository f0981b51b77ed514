// The command line of a run from its words (the program name put first), as the option
// parser makes it.
#pragma once

#include <string>
#include <vector>

#include "shell/command_line.h"

inline CommandLine parse(std::vector<std::string> words) {
  words.insert(words.begin(), "tarvrun");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  CommandLine line;
  parseCommandLine(static_cast<int>(words.size()), argv.data(), &line);
  return line;
}

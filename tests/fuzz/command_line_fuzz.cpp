// The command-line parser on arbitrary words: the input is split at zero bytes into at
// most 64 arguments after the program name.
#include <cstdint>
#include <string>
#include <vector>

#include "shell/command_line.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quietStdout();
  std::vector<std::string> words{"tarvrun"};
  std::string word;
  for (size_t i = 0; i < size && words.size() < 65; ++i) {
    if (data[i] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(data[i]);
    }
  }
  if (!word.empty() && words.size() < 65) words.push_back(word);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  CommandLine line;
  parseCommandLine(static_cast<int>(words.size()), argv.data(), &line);
  printOptionError(&line, "tarvrun");
  return 0;
}

// Runs build/bin/if97probe with arguments and standard input, and reads its answers.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_fixtures.h"

// Runs the probe with args, input on its standard input.
inline ProgramResult runProbe(const std::vector<std::string>& args, const std::string& input = "") {
  TemporaryDirectory dir;
  dir.write(".stdin", input);
  const std::string program = programPath("if97probe");
  const std::string inPath = (dir.path() / ".stdin").string();
  const std::string outPath = (dir.path() / ".stdout").string();
  const std::string errPath = (dir.path() / ".stderr").string();
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  ProgramResult result;
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return result;
  int status = 0;
  waitpid(pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = dir.read(".stdout");
  result.err = dir.read(".stderr");
  return result;
}

// The "name = value" lines of one answer.
using ProbeFields = std::map<std::string, double>;

// The answers of a batch without errors: one map per answer, in order (answers end
// with an empty line).
inline std::vector<ProbeFields> parseAnswers(const std::string& out) {
  std::vector<ProbeFields> answers(1);
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty()) {
      answers.emplace_back();
      continue;
    }
    const std::size_t equals = line.find(" = ");
    if (equals == std::string::npos) continue;
    answers.back()[line.substr(0, equals)] = std::strtod(line.c_str() + equals + 3, nullptr);
  }
  answers.pop_back();
  return answers;
}

// Runs a batch of calls that must all succeed and returns their answers.
inline std::vector<ProbeFields> probeBatch(const std::vector<std::string>& calls) {
  std::string input;
  for (const std::string& call : calls) input += call + "\n";
  const ProgramResult result = runProbe({"-"}, input);
  if (result.exitCode != 0) return {};
  return parseAnswers(result.out);
}

// True when value, rounded to the significant digits of the printed reference
// (mantissa digits in 'digits'), shows the reference: |value - reference| is at most
// half a unit in its last printed digit.
inline bool agreesToPrintedDigits(double value, double reference, int digits) {
  const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(reference))) - (digits - 1));
  return std::fabs(value - reference) <= 0.5 * unit * (1.0 + 1e-9);
}

// The answer of a call that fails: the condition line (none for guarded operations and
// power or domain errors), the report at model time 0 with its message, the stack of
// functions innermost first, and the answer "error".
inline std::string failedAnswer(const std::string& condition, const std::string& message,
                                const std::vector<std::string>& frames) {
  std::string answer = (condition.empty() ? "" : condition + "\n") +
                       "The following error was detected at time: 0\n" + message +
                       "\nThe stack of functions is:\n";
  for (const std::string& frame : frames) answer += frame + "\n";
  return answer + "error\n\n";
}

// The report texts of the guarded operations, as the run time prints them.
inline std::string divisionByZero(const std::string& numerator, const std::string& denominator,
                                  const std::string& values) {
  return "\nModel error - division by zero: (" + numerator + ") / (" + denominator + ") = " +
         values + "\n";
}

inline std::string powerError(const std::string& base, const std::string& exponent,
                              const std::string& values) {
  return "\nModel error - power: (" + base + ") ** (" + exponent + ") = " + values + "\n";
}

// The named fields of an answer as a record argument of the probe ("{f1,f2,...}", in
// the order of names, each to 17 digits), to pass one answer on to another call.
inline std::string recordArgument(const ProbeFields& answer, const std::vector<std::string>& names) {
  std::string text = "{";
  char number[40];
  for (const std::string& name : names) {
    if (text.size() > 1) text += ',';
    std::snprintf(number, sizeof number, "%.17g", answer.at(name));
    text += number;
  }
  text += '}';
  return text;
}

// Runs a simulator program in a fresh temporary directory and collects its exit code,
// standard output and standard error.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program; runProgram hands the variable to posix_spawn, so a
// started program sees the same environment as the test.
extern char** environ;

// An exitCode of -1 means that the program could not be started; out and err are then empty.
struct ProgramResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

class ScratchDirectory {
 public:
  ScratchDirectory() {
    // mkdtemp writes the generated name over the six X's, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/tarvrun-shell-XXXXXX";
    char* made = mkdtemp(pattern);
    path_ = made ? made : "/tmp";
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  bool exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }
  // A file that cannot be opened reads as an empty string, so a test that must tell missing from
  // empty also asks exists.
  std::string read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Replaces any earlier content. The temporary stream closes at the end of the statement, so a
  // program started next finds the whole text.
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(path_ / name, std::ios::binary) << text;
  }

 private:
  std::filesystem::path path_;
};

inline std::string programPath(const std::string& name) {
  return std::string(TARVRUN_BIN_DIR) + "/" + name;
}

// Replaces the value of the text input-file row whose comment names the setting
// ("# StopTime"); the text is unchanged when there is no such row.
inline std::string setInputValue(std::string text, const std::string& setting,
                                 const std::string& value) {
  // The trailing blank keeps a setting from matching a longer name that begins with it.
  size_t comment = text.find("# " + setting + " ");
  if (comment == std::string::npos) return text;
  // On the first line rfind gives npos, and npos + 1 wraps to 0, the start of the text.
  size_t lineStart = text.rfind('\n', comment) + 1;
  size_t first = text.find_first_not_of(' ', lineStart);
  size_t end = text.find(' ', first);
  if (first == std::string::npos || end == std::string::npos) return text;
  // Only the row's first word is exchanged: "  1 # StopTime s" with value 4.5 becomes "  4.5 #
  // StopTime s".
  return text.substr(0, first) + value + text.substr(end);
}

// Runs program (a path) with args in dir; argv[0] is argv0 when given, else the path.
inline ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                                const ScratchDirectory& dir, const std::string& argv0 = "") {
  ProgramResult result;
  std::string outPath = (dir.path() / ".stdout").string();
  std::string errPath = (dir.path() / ".stderr").string();
  std::vector<std::string> words;
  words.push_back(argv0.empty() ? program : argv0);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of words, so words must not change until the spawn is done.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  // Only the child changes directory. This happens before the program is loaded, so a relative
  // program path would be looked up from dir.
  posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return result;
  int status = 0;
  waitpid(pid, &status, 0);
  // Death by a signal is reported as a shell does it: SIGTERM (15) gives 143.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = dir.read(".stdout");
  result.err = dir.read(".stderr");
  // The captures are removed so that a test looking through dir finds no files of the runner's
  // own.
  std::filesystem::remove(dir.path() / ".stdout");
  std::filesystem::remove(dir.path() / ".stderr");
  return result;
}

// What the tests share: a fresh temporary directory, whole-file reads and writes, running
// a program or a shell command line in a directory (its exit code and output, its $TMPDIR
// a directory of the test's own), the limit at which a wait for a run takes it for hung,
// running Debian's python3 (numpy, scipy) on a script, loading a result file in Python,
// editing the text input file a simulator program wrote with -i, and capturing the
// messages a test's own run-time calls print.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/simulator_state.h"

extern char** environ;

namespace fs = std::filesystem;

inline std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A fresh directory under /tmp, removed with everything in it when the object goes.
class TemporaryDirectory {
 public:
  TemporaryDirectory() {
    char pattern[] = "/tmp/tarvrun-test-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TemporaryDirectory() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
    if (!runs_.empty()) fs::remove_all(runs_, ignored);
  }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }
  // The path of a file in the directory.
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  bool exists(const std::string& name) const { return fs::exists(path_ / name); }
  std::string read(const std::string& name) const { return readFile(path_ / name); }
  // Writes the file; returns its path.
  std::string write(const std::string& name, const std::string& bytes) const {
    writeFile(path_ / name, bytes);
    return file(name);
  }
  // The $TMPDIR of the programs run in the directory: a fresh directory under /tmp beside
  // it (not in it, whose names a test checks), made at the first run, open to every user
  // as /tmp is (sticky, for runs as another user), removed with the directory. A run keeps
  // there what it could not write, where it would otherwise stay in /tmp.
  const fs::path& runsTemporaryDirectory() const {
    if (runs_.empty()) {
      char pattern[] = "/tmp/tarvrun-tmpdir-XXXXXX";
      if (mkdtemp(pattern) == nullptr || chmod(pattern, 01777) != 0)
        throw std::runtime_error("mkdtemp failed");
      runs_ = pattern;
    }
    return runs_;
  }

 private:
  fs::path path_;
  mutable fs::path runs_;   // runsTemporaryDirectory(), "" until the first run
};

// $TMPDIR as the test program found it (none: nullopt).
inline const std::optional<std::string> startingTemporaryDirectory = [] {
  const char* value = std::getenv("TMPDIR");
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}();

// The environment of a program a test runs: the test's own, with $TMPDIR the directory
// given, unless the test set or unset $TMPDIR itself (the runs then keep the test's). A
// command line that sets TMPDIR for a program still has it.
inline std::vector<std::string> runEnvironment(const fs::path& temporaryDirectory) {
  const char* current = std::getenv("TMPDIR");
  const bool testsOwn = current != nullptr ? startingTemporaryDirectory != current
                                           : startingTemporaryDirectory.has_value();
  std::vector<std::string> variables;
  for (char** v = environ; *v != nullptr; v++)
    if (testsOwn || std::strncmp(*v, "TMPDIR=", 7) != 0) variables.push_back(*v);
  if (!testsOwn) variables.push_back("TMPDIR=" + temporaryDirectory.string());
  return variables;
}

// How a program ended: its exit code (128 + the signal number when a signal ended it,
// -1 when it could not be started), its standard output and its standard error.
struct ProgramResult {
  int exitCode = -1;
  std::string out;
  std::string err;   // empty when standard error went into out
};

// How long a test waits for an event of a program it runs (a line written, a file grown,
// its end) before it takes the program for hung and fails: only a safety net, which no
// run that works meets however loaded the machine (a run of seconds in the sanitized
// build has taken minutes beside 30 busy processes); each wait ends with its event. Below
// the tests' CTest TIMEOUT (1500 s, CMakeLists.txt), so that the test that met a
// hang says so. Limits that a test checks (how soon the program answers, how long it
// must not end) are the test's own.
constexpr std::chrono::seconds hangLimit{300};

// The words that run a shell command under that limit ("timeout 300 "; options such as
// "-s KILL " go before it).
inline std::string hangTimeout(const std::string& options = "") {
  return "timeout " + options + std::to_string(hangLimit.count()) + " ";
}

// A program of the build: build/bin/<name>.
inline std::string programPath(const std::string& name) {
  return std::string(TARVRUN_BIN_DIR) + "/" + name;
}

// Reads all of an anonymous capture file from its start.
inline std::string readCapture(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  lseek(fd, 0, SEEK_SET);
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  return text;
}

// The argument vector of an exec call over words (which must outlive it), null-ended.
inline std::vector<char*> argvPointers(std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return argv;
}

// Runs program with argv (argv[0] included) in directory dir, standard input from
// /dev/null, standard output and error into anonymous files (nothing is added to dir),
// $TMPDIR the directory's runsTemporaryDirectory() (runEnvironment). mergeErrors:
// standard error goes into the same file as standard output, so that out keeps the order
// in which the program wrote to both.
inline ProgramResult spawnProgram(const std::string& program, std::vector<std::string> argv,
                                  const TemporaryDirectory& dir, bool mergeErrors) {
  ProgramResult result;
  const int out = memfd_create("stdout", MFD_CLOEXEC);
  const int err = mergeErrors ? out : memfd_create("stderr", MFD_CLOEXEC);
  if (out < 0 || err < 0) {
    ADD_FAILURE() << "memfd_create failed";
    return result;
  }
  std::vector<char*> words = argvPointers(argv);
  std::vector<std::string> variables = runEnvironment(dir.runsTemporaryDirectory());
  std::vector<char*> environment = argvPointers(variables);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_adddup2(&actions, err, 2);
  posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
  pid_t pid = 0;
  const int rc =
      posix_spawn(&pid, program.c_str(), &actions, nullptr, words.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc == 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = readCapture(out);
    if (!mergeErrors) result.err = readCapture(err);
  } else {
    ADD_FAILURE() << "cannot start " << program;
  }
  close(out);
  if (!mergeErrors) close(err);
  return result;
}

// Runs program (a path) with args in dir, its two output streams apart; argv[0] is argv0
// when given, else the path.
inline ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                                const TemporaryDirectory& dir, const std::string& argv0 = "") {
  std::vector<std::string> argv = {argv0.empty() ? program : argv0};
  argv.insert(argv.end(), args.begin(), args.end());
  return spawnProgram(program, argv, dir, false);
}

// Runs a shell command line (quoted by the caller: redirections, variables, pipes) in
// dir; standard output and error together in out.
inline ProgramResult runCommand(const std::string& commandLine, const TemporaryDirectory& dir) {
  return spawnProgram("/bin/sh", {"/bin/sh", "-c", commandLine}, dir, true);
}

// Runs a Python script with Debian's interpreter in dir (the script is kept there as
// "check.py"), with the arguments given (words separated by blanks); standard output
// and error together in out.
inline ProgramResult runPython(const TemporaryDirectory& dir, const std::string& script,
                               const std::string& args = "") {
  dir.write("check.py", script);
  std::vector<std::string> argv = {"/usr/bin/python3", "check.py"};
  std::istringstream words(args);
  for (std::string w; words >> w;) argv.push_back(w);
  return spawnProgram("/usr/bin/python3", argv, dir, true);
}

// A test in a fresh working directory: file(name), run(command line), python(script).
class WorkDirectory : public ::testing::Test {
 protected:
  fs::path file(const std::string& name) const { return dir_.path() / name; }
  ProgramResult run(const std::string& commandLine) const { return runCommand(commandLine, dir_); }
  // The output of a Python script run in the directory.
  std::string python(const std::string& script) const { return runPython(dir_, script).out; }

  TemporaryDirectory dir_;
};

// Python that loads a result file (binTrans: every matrix after the class matrix is
// stored transposed, the character matrices too) and gives every signal by name: sig['x']
// (rows of data_2 or the constants of data_1 repeated), t (time) and d2 (data_2 in rows).
// The five matrices are asked for by name: scipy then stops after "data_2", so a file
// whose writer was killed after appending a row but before counting it in the header
// (bytes beyond the last counted row) loads too, with every counted row.
inline std::string loadResultPython(const std::string& file) {
  return "import scipy.io, numpy as np\n"
         "m = scipy.io.loadmat('" + file + "', chars_as_strings=False,\n"
         "    variable_names=['name', 'description', 'dataInfo', 'data_1', 'data_2'])\n"
         "names = [''.join(r).rstrip() for r in m['name'].T]\n"
         "info = m['dataInfo'].T\n"
         "d1 = m['data_1'].T.astype(float)\n"
         "d2 = m['data_2'].T.astype(float)\n"
         "t = d2[:, 0]\n"
         "sig = {}\n"
         "for name, (j, k, _, _) in zip(names, info):\n"
         "    data = d1 if j == 1 else d2\n"
         "    col = data[:, abs(k) - 1] * (1 if k > 0 else -1)\n"
         "    sig[name] = col if j != 1 else np.full(len(t), col[0])\n";
}

// Rewrites the first line of text that carries each name: carries(line, name) tells
// whether it does, and the number after skip other numbers of the line gets the value. A
// name that no line carries fails the test, naming it as what.
template <class Carries>
std::string replaceNumberOnLines(const std::string& text,
                                 const std::map<std::string, std::string>& values, int skip,
                                 Carries carries, const char* what) {
  std::istringstream in(text);
  std::ostringstream out;
  std::map<std::string, bool> done;
  for (std::string line; std::getline(in, line);) {
    for (const auto& [name, value] : values) {
      if (done[name] || !carries(line, name)) continue;
      size_t first = line.find_first_not_of(" \t");
      for (int k = 0; k < skip; ++k)
        first = line.find_first_not_of(" \t", line.find_first_of(" \t", first));
      const size_t end = line.find_first_of(" \t", first);
      line = line.substr(0, first) + value + line.substr(end);
      done[name] = true;
    }
    out << line << '\n';
  }
  for (const auto& [name, value] : values)
    if (!done[name]) ADD_FAILURE() << "no " << what << " \"# " << name << "\"";
  return out.str();
}

// Sets values in a text input file: for each name, the first line with a value before
// the comment "# <name> " gets value in place of its first number. A name that no line
// carries fails the test.
inline std::string setInputValues(const std::string& text,
                                  const std::map<std::string, std::string>& values) {
  auto carries = [](const std::string& line, const std::string& name) {
    const size_t comment = line.find("# " + name + " ");
    return comment != std::string::npos && line.find_first_not_of(" \t") < comment;
  };
  return replaceNumberOnLines(text, values, 0, carries, "input-file line");
}

// setInputValues on a file, rewritten in place.
inline void setInputFileValues(const fs::path& file,
                               const std::map<std::string, std::string>& values) {
  writeFile(file, setInputValues(readFile(file), values));
}

// Sets the value (the second number) of initial-value entries in a text input file: the
// entry of name is the line that ends with the comment "# <name>". A name that no entry
// carries fails the test.
inline std::string setEntryValues(const std::string& text,
                                  const std::map<std::string, std::string>& values) {
  auto carries = [](const std::string& line, const std::string& name) {
    const std::string comment = "# " + name;
    const size_t end = line.find_last_not_of(" \t");
    return end != std::string::npos && end + 1 >= comment.size() &&
           line.compare(end + 1 - comment.size(), comment.size(), comment) == 0;
  };
  return replaceNumberOnLines(text, values, 1, carries, "initial-value entry");
}

// Replaces the values of rows (1-based) of a column matrix in a text input file: the
// first number of each value line after the matrix declaration; comment lines (first
// non-blank character "#") do not count as rows.
inline std::string setMatrixRows(const std::string& text, const std::string& matrix,
                                 const std::map<int, std::string>& rows) {
  std::istringstream in(text);
  std::ostringstream out;
  int row = 0;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    const size_t first = line.find_first_not_of(" \t");
    if (!inside) {
      // Declarations look like "double experiment(7,1)".
      const size_t name = line.find(" " + matrix + "(");
      if (first != std::string::npos && line[first] != '#' && name != std::string::npos) {
        inside = true;
        row = 0;
      }
    } else if (first == std::string::npos) {
      inside = false;
    } else if (line[first] != '#') {
      ++row;
      auto it = rows.find(row);
      if (it != rows.end()) {
        const size_t end = line.find_first_of(" \t#", first);
        line = line.substr(0, first) + it->second +
               (end == std::string::npos ? std::string() : line.substr(end));
      }
    }
    out << line << '\n';
  }
  return out.str();
}

// The lines of a text, without their line ends.
inline std::vector<std::string> textLines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

inline bool startsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// Messages printed through the message service, captured: captureMessages() empties
// capturedMessages() and routes every later message into it as well.
inline std::string& capturedMessages() {
  static std::string text;
  return text;
}

inline int captureMessage(int, const char* text) {
  capturedMessages() += text;
  return 0;
}

inline void captureMessages() {
  capturedMessages().clear();
  currentState().host.messageCallback = captureMessage;
}

// What the tests of files written whole share: small matrix files written through the
// writer, the texts they hold, the names a directory holds, the messages formatted whole
// however long their paths are, the writer's stand-ins saved and given back, and writes
// run as the user nobody.
#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "amat_test_support.h"
#include "datafiles/amat_messages.h"
#include "datafiles/amatrix.h"
#include "whole_file_stand_ins.h"

namespace wholefiletest {

// Writes a file of class "Atarvrun" holding the one matrix "x" with the values given.
inline int writeValues(const std::string& path, std::vector<double> values) {
  Amatrix m{};
  amatInit(&m, "x", static_cast<int>(values.size()), 1, doubleMatrix, values.data());
  const AmatPutItem items[] = {{&m, 0, nullptr, nullptr}};
  return amatPutAll(path.c_str(), 0, "Atarvrun", "1.4", nullptr, items, 1);
}

// count values from first on, one apart.
inline std::vector<double> valuesFrom(double first, size_t count) {
  std::vector<double> values(count);
  for (size_t i = 0; i < count; i++) values[i] = first + static_cast<double>(i);
  return values;
}

// Writes a list whose second matrix cannot be written (its type is not given) after a
// first one of 5000 values: the write fails after part of the data.
inline int writeThenFail(const std::string& path) {
  std::vector<double> big(5000, 0.25);
  Amatrix good{}, bad{};
  amatInit(&good, "big", 5000, 1, doubleMatrix, big.data());
  amatInit(&bad, "v", 1, 1, voidMatrix, big.data());
  const AmatPutItem items[] = {{&good, 0, nullptr, nullptr}, {&bad, 0, nullptr, nullptr}};
  return amatPutAll(path.c_str(), 0, "Atarvrun", "1.4", nullptr, items, 2);
}

// The texts of writeValues(path, {7}) and writeValues(path, {1, 2}).
inline const char* const oldText = "#1\nchar Aclass(3,8)\nAtarvrun\n1.4\n \n\ndouble x(1,1)\n  7\n\n";
inline const char* const newText =
    "#1\nchar Aclass(3,8)\nAtarvrun\n1.4\n \n\ndouble x(2,1)\n  1\n  2\n\n";

inline struct stat statusOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status;
}

// Whether an open of path opens the file under name: the name itself, or this process's
// entry of a descriptor that reached it (the run reaches a name with O_PATH first, then
// opens that very file through /proc/self/fd).
inline bool opensFileUnder(const char* path, const std::string& name) {
  if (name == path) return true;
  if (std::string(path).rfind("/proc/self/fd/", 0) != 0) return false;
  struct stat opened {}, named {};
  return stat(path, &opened) == 0 && stat(name.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// The names in a directory, sorted.
inline std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The names in dir that are private files of a whole-file write (".NAME.PID.XXXXXX.tmp").
inline std::vector<std::string> privateFiles(const fs::path& dir) {
  std::vector<std::string> names;
  for (const std::string& name : entries(dir))
    if (name[0] == '.' && name.ends_with(".tmp")) names.push_back(name);
  return names;
}

// The path of the file open as fd ("" where it cannot be read).
inline std::string pathOfDescriptor(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[PATH_MAX];
  const ssize_t n = readlink(link, target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

// A private file of a whole-file write that keeps new contents, or a backup.
inline bool isKept(const std::string& path) { return path.ends_with(".tmp"); }
inline bool isBackup(const std::string& path) { return path.ends_with(".bak"); }

// A message-table entry with one path (and the error's text, where it takes one),
// formatted whole however long the path is.
inline std::string formatWhole(const char* format, const std::string& path, int error = 0) {
  const char* text = std::strerror(error);
  std::string formatted(std::strlen(format) + path.size() + std::strlen(text) + 1, '\0');
  const int n = std::snprintf(formatted.data(), formatted.size(), format, path.c_str(), text);
  formatted.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return formatted;
}

// The file that the error text names as keeping the complete new contents (the line of
// amatMsgPutCopyKept), "" where it names none.
inline std::string keptFileNamed(const std::string& text) {
  const std::string format = amatMsgPutCopyKept;
  const std::string before = format.substr(0, format.find("%s"));
  const size_t at = text.find(before);
  if (at == std::string::npos) return "";
  const size_t begin = at + before.size();
  const size_t end = text.find('"', begin);
  return end == std::string::npos ? "" : text.substr(begin, end - begin);
}

// The file that a line of format (a message-table entry that names a file as "\"%s\"")
// names in text, "" where text holds no such line: the text around the name must be the
// format's, so that lines that begin alike ("The file \"...") are told apart.
inline std::string fileNamedBy(const std::string& text, const char* format) {
  const std::string f = format;
  const size_t name = f.find("%s");
  const std::string before = f.substr(0, name);
  const std::string after = f.substr(name + 2, f.find('%', name + 2) - name - 2);
  for (size_t at = text.find(before); at != std::string::npos; at = text.find(before, at + 1)) {
    const size_t begin = at + before.size();
    const size_t end = text.find('"', begin);
    if (end != std::string::npos && text.compare(end, after.size(), after) == 0)
      return text.substr(begin, end - begin);
  }
  return "";
}

// How often the in-place warning was printed since captureMessages().
inline int inPlaceWarnings() {
  const std::string& text = capturedMessages();
  int count = 0;
  for (size_t at = text.find("is written in place"); at != std::string::npos;
       at = text.find("is written in place", at + 1))
    count++;
  return count;
}

// Runs work in a child process as the user nobody (no capability left to pass over
// permissions or the sticky bit), a member of the groups given besides its own, and gives
// its exit code: 0 when work gave 0, 99 when the user could not be changed.
inline int exitCodeAsNobody(const std::function<int()>& work,
                            const std::vector<gid_t>& groups = {}) {
  constexpr uid_t nobody = 65534;
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    if (setgroups(groups.size(), groups.data()) != 0 || setresgid(nobody, nobody, nobody) != 0 ||
        setresuid(nobody, nobody, nobody) != 0)
      _exit(99);
    _exit(work());
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// $TMPDIR set to a directory of the test's while the record lives (the third place of
// private files), then given back as it was, set or unset.
class TemporaryDirectoryVariable {
 public:
  explicit TemporaryDirectoryVariable(const fs::path& directory) {
    const char* saved = std::getenv("TMPDIR");
    had_ = saved != nullptr;
    if (saved != nullptr) saved_ = saved;
    setenv("TMPDIR", directory.c_str(), 1);
  }
  ~TemporaryDirectoryVariable() {
    if (had_)
      setenv("TMPDIR", saved_.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  TemporaryDirectoryVariable(const TemporaryDirectoryVariable&) = delete;
  TemporaryDirectoryVariable& operator=(const TemporaryDirectoryVariable&) = delete;

 private:
  bool had_ = false;
  std::string saved_;
};

}  // namespace wholefiletest

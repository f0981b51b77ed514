// Every program of the build loads the reference BLAS and LAPACK that scripts/install.sh
// installs, from their own directories, whatever the system selects: another BLAS that
// takes over the system's libblas.so.3 and liblapack.so.3 (a threaded one, with its own
// rounding) would change the day's figures and the bits that the solvers' tests compare
// with LAPACK's routines. Checked in the test program by what it has mapped, and in every
// program of the build's bin/ by where the dynamic loader finds the two libraries while
// another directory that offers both comes first on LD_LIBRARY_PATH.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_fixtures.h"

namespace {

// The sonames that the programs need, and the directories (CMakeLists.txt) whose
// libraries they must load under them.
struct MathLibrary {
  const char* soname;
  const char* directory;
};
const MathLibrary mathLibraries[] = {
    {"libblas.so.3", TARVRUN_REFERENCE_BLAS_DIR},
    {"liblapack.so.3", TARVRUN_REFERENCE_LAPACK_DIR},
};

// A BLAS or LAPACK of any maker, by its shared library's file name ("libopenblas.so.0",
// "liblapack.so.3.11.0").
bool isMathLibrary(const std::string& name) {
  return name.rfind("lib", 0) == 0 && name.find(".so") != std::string::npos &&
         (name.find("blas") != std::string::npos || name.find("lapack") != std::string::npos);
}

// The files that the process has mapped (the paths of /proc/self/maps, symbolic links
// resolved), each once.
std::set<std::string> mappedFiles() {
  std::set<std::string> files;
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    const size_t path = line.find('/');
    if (path != std::string::npos) files.insert(line.substr(path));
  }
  return files;
}

// True for an ELF file (a program of the build, not a script).
bool isElfFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  char magic[4] = {};
  return in.read(magic, sizeof magic) && std::string(magic, 4) == "\x7f" "ELF";
}

TEST(ReferenceBlasAndLapack, TheTestProgramHasMappedTheReferenceLibrariesAndNoOther) {
  const std::set<std::string> files = mappedFiles();
  for (const MathLibrary& library : mathLibraries) {
    SCOPED_TRACE(library.soname);
    const fs::path directory = fs::canonical(library.directory);
    const std::string soname = library.soname;
    const std::string stem = soname.substr(0, soname.find('.')) + ".so";
    const bool mapped = std::any_of(files.begin(), files.end(), [&](const std::string& f) {
      const fs::path path(f);
      return path.parent_path() == directory && path.filename().string().rfind(stem, 0) == 0;
    });
    EXPECT_TRUE(mapped) << "nothing mapped from " << directory;
  }
  for (const std::string& f : files) {
    const fs::path path(f);
    if (!isMathLibrary(path.filename().string())) continue;
    const bool reference = std::any_of(
        std::begin(mathLibraries), std::end(mathLibraries), [&](const MathLibrary& library) {
          return path.parent_path() == fs::canonical(library.directory);
        });
    EXPECT_TRUE(reference) << f << " is mapped, not a reference library";
  }
}

TEST(ReferenceBlasAndLapack, EveryProgramLoadsTheReferenceLibrariesWhateverComesFirst) {
  TemporaryDirectory dir;
  // Another directory that offers both libraries under their sonames (links to the
  // reference files, which the loader accepts), as a threaded BLAS's directory does.
  fs::create_directory(dir / "other");
  for (const MathLibrary& library : mathLibraries)
    fs::create_symlink(fs::canonical(fs::path(library.directory) / library.soname),
                       dir / "other" / library.soname);
  std::vector<fs::path> programs;
  for (const auto& entry : fs::directory_iterator(TARVRUN_BIN_DIR))
    if (entry.is_regular_file() && isElfFile(entry.path())) programs.push_back(entry.path());
  std::sort(programs.begin(), programs.end());
  std::set<std::string> loadingBoth;
  for (const fs::path& program : programs) {
    SCOPED_TRACE(program.filename().string());
    // The loader lists what it finds for the program, and where, without running it.
    const ProgramResult r = runCommand("LD_TRACE_LOADED_OBJECTS=1 LD_LIBRARY_PATH='" +
                                           (dir / "other").string() + "' '" +
                                           program.string() + "'",
                                       dir);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    int found = 0;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string soname, arrow, path;
      words >> soname >> arrow >> path;
      if (arrow != "=>" || !isMathLibrary(soname)) continue;
      const MathLibrary* library = nullptr;
      for (const MathLibrary& l : mathLibraries)
        if (soname == l.soname) library = &l;
      if (library == nullptr) {
        ADD_FAILURE() << "loads " << line;
        continue;
      }
      EXPECT_EQ(fs::path(path).parent_path(), fs::path(library->directory)) << line;
      found++;
    }
    if (found == 2) loadingBoth.insert(program.filename().string());
  }
  // The simulators, a probe and this test program are among them.
  const std::string self = fs::read_symlink("/proc/self/exe").filename().string();
  for (const std::string& name : {std::string("tarvrun"), std::string("tarvrun-oscillator"),
                                  std::string("modelprobe"), self})
    EXPECT_EQ(loadingBoth.count(name), 1u) << name << " does not load both libraries";
}

}  // namespace

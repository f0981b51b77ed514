// Final states and input files whose name cannot be opened or written for any reason
// but a full volume (which full_volume_test covers): a read-only volume, another user's
// directory, a directory under the name, a missing directory, a file-size limit. The run
// fails (exit 2) and the name holds what it held, but the contents it computed are kept
// whole in a private file in the first place that takes them (beside the name, $TMPDIR,
// /tmp), which the error names: one `mv` away. The error gives the system's reason, says
// what the name holds and lists each place that refused; where none takes them, it says
// so.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "datafiles/amat_messages.h"
#include "datafiles/whole_file_test_support.h"
#include "support/scratch_volumes.h"
#include "support/test_fixtures.h"

namespace {

using wholefiletest::keptFileNamed;

// A message-table entry with its texts filled in.
std::string formatted(const char* format, const std::string& first,
                      const std::string& second = "") {
  char line[2000];
  std::snprintf(line, sizeof line, format, first.c_str(), second.c_str());
  return line;
}

// The error of a failed open or write (heading: one of the amatMsgPut*Kept texts) of
// name for the system's reason, with each place that refused ("" for beside the name)
// and its refusal, up to the line that names the kept file (without it) or says that
// none took them (notKept).
std::string keptError(const char* heading, const std::string& name, int error,
                      const std::vector<std::pair<std::string, int>>& places,
                      bool notKept = false) {
  std::string text = formatted(heading, name, std::strerror(error));
  if (!places.empty()) text += amatMsgPutRefusedPlaces;
  for (const auto& [directory, refusal] : places)
    text += directory.empty() ? formatted(amatMsgPutNoBackupBeside, std::strerror(refusal))
                              : formatted(amatMsgPutNoBackupIn, directory, std::strerror(refusal));
  if (notKept) text += amatMsgPutNotKept;
  return text;
}

const std::string OldState = "an old state\n";

class KeptOnError : public WorkDirectory {
 protected:
  // A first run of the oscillator to T = 1 whose final state is "state.txt", the next
  // final state as a continuation from it writes it where there is room
  // ("expected.txt"), and the directory "spare" for $TMPDIR.
  void SetUp() override {
    ASSERT_EQ(run(program + " -i").exitCode, 0);
    setInputFileValues(file("trin.txt"), {{"StopTime", "1"}});
    ASSERT_EQ(run(program + " -s -f state.txt").exitCode, 0);
    const ProgramResult next = run(program + " -s -f expected.txt state.txt");
    ASSERT_EQ(next.exitCode, 0) << next.out;
    newState = readFile(file("expected.txt"));
    ASSERT_GT(newState.size(), 8192u);
    fs::create_directories(file("spare"));
  }

  // Checks that out names a kept file in directory (as the run names it) whose
  // contents are expected, found at reach (the path as this process reaches it; "" for
  // the named one), and removes it.
  void expectKept(const std::string& out, const std::string& directory,
                  const std::string& expected, const std::string& reach = "") const {
    const std::string kept = keptFileNamed(out);
    ASSERT_FALSE(kept.empty()) << out;
    EXPECT_EQ(fs::path(kept).parent_path().string(), directory) << out;
    const fs::path found = reach.empty() ? fs::path(kept) : fs::path(reach);
    const fs::path at = found.is_absolute() ? found : file(found.string());
    EXPECT_TRUE(readFile(at) == expected) << "the kept file differs: " << at;
    fs::remove(at);
  }

  const std::string program = programPath("tarvrun-oscillator");
  std::string newState;
};

// A directory under the name (kept beside it) and a missing directory in the path (kept
// in $TMPDIR): no privilege needed.
TEST_F(KeptOnError, NamesThatCannotBeOpened) {
  fs::create_directory(file("adir"));
  const std::string tmpdir = "TMPDIR=" + file("spare").string() + " ";

  const ProgramResult directory = run(tmpdir + program + " -s -f adir state.txt");
  EXPECT_EQ(directory.exitCode, 2) << directory.out;
  EXPECT_NE(directory.out.find(keptError(amatMsgPutOpenKeptNew, "adir", EISDIR, {}) +
                               "The complete new contents are kept in file \".adir."),
            std::string::npos)
      << directory.out;
  expectKept(directory.out, "", newState);
  EXPECT_TRUE(fs::is_empty(file("adir")));

  const ProgramResult missing = run(tmpdir + program + " -s -f no/such/trfinal.txt state.txt");
  EXPECT_EQ(missing.exitCode, 2) << missing.out;
  EXPECT_NE(missing.out.find(keptError(amatMsgPutOpenKeptNew, "no/such/trfinal.txt", ENOENT,
                                       {{"", ENOENT}})),
            std::string::npos)
      << missing.out;
  expectKept(missing.out, file("spare").string(), newState);
  EXPECT_FALSE(fs::exists(file("no")));
}

// A volume remounted read-only: the run's own final-state file and a new one keep what
// they held, the state is kept in $TMPDIR; with $TMPDIR on the volume and /tmp
// read-only too, no place takes it and the error says so. The input file of -i, run in
// a directory on the volume, is kept as the state is.
TEST_F(KeptOnError, ReadOnlyVolume) {
  const std::string refusal = volumeRefusal(volumeKind("tmpfs"), dir_);
  if (!refusal.empty()) GTEST_SKIP() << "cannot make the volume: " << refusal;
  fs::create_directory(file("fresh"));
  const ProgramResult input = run("cd fresh && " + program + " -i");
  ASSERT_EQ(input.exitCode, 0) << input.out;
  const std::string top = file("").string();
  const std::string spare = top + "spare";
  std::string script = withSystemTools;
  script += mountVolumeLines(volumeKind("tmpfs"), "vol");
  script += "mkdir vol/sub vol/spare && printf '" + std::string("an old state") +
            "\\n' > vol/trfinal.txt || exit 1\n"
            "mount -o remount,ro vol || exit " + std::to_string(volumeNotMade) + "\n"
            "mkdir -p after\n";
  script += "TMPDIR=" + spare + " " + program + " -s -f vol/trfinal.txt state.txt > own.txt 2>&1\n"
            "echo $? > own.code\n";
  script += "TMPDIR=" + spare + " " + program +
            " -s -f vol/sub/trfinal.txt state.txt > new.txt 2>&1\necho $? > new.code\n";
  script += "(cd vol && TMPDIR=" + spare + " " + program + " -i > ../input.txt 2>&1\n"
            "echo $? > ../input.code)\n";
  script += "cp vol/trfinal.txt after/; ls -A vol/sub > after/sub\n";
  // No place: $TMPDIR on the volume, /tmp read-only.
  std::string command = program;
  script += keepProgramOverTmpLines(program, &command);
  script += "mount -t tmpfs -o ro tmpfs /tmp || exit " + std::to_string(volumeNotMade) + "\n";
  script += "TMPDIR=vol/spare " + command + " -s -f vol/trfinal.txt state.txt > none.txt 2>&1\n"
            "echo $? > none.code\n";
  const ProgramResult result = runInOwnMountNamespace(dir_, script);
  ASSERT_NE(result.exitCode, volumeNotMade) << "cannot make the volumes: " << result.out;
  ASSERT_EQ(result.exitCode, 0) << result.out;

  const std::string own = readFile(file("own.txt"));
  EXPECT_EQ(readFile(file("own.code")), "2\n") << own;
  EXPECT_NE(own.find(keptError(amatMsgPutOpenKept, "vol/trfinal.txt", EROFS, {{"", EROFS}})),
            std::string::npos)
      << own;
  expectKept(own, spare, newState);
  EXPECT_EQ(readFile(file("after/trfinal.txt")), OldState);

  const std::string fresh = readFile(file("new.txt"));
  EXPECT_EQ(readFile(file("new.code")), "2\n") << fresh;
  EXPECT_NE(fresh.find(keptError(amatMsgPutOpenKeptNew, "vol/sub/trfinal.txt", EROFS,
                                 {{"", EROFS}})),
            std::string::npos)
      << fresh;
  expectKept(fresh, spare, newState);
  EXPECT_EQ(readFile(file("after/sub")), "");

  const std::string written = readFile(file("input.txt"));
  EXPECT_EQ(readFile(file("input.code")), "2\n") << written;
  EXPECT_NE(written.find(keptError(amatMsgPutOpenKeptNew, "trin.txt", EROFS, {{"", EROFS}})),
            std::string::npos)
      << written;
  expectKept(written, spare, readFile(file("fresh/trin.txt")));

  const std::string none = readFile(file("none.txt"));
  EXPECT_EQ(readFile(file("none.code")), "2\n") << none;
  EXPECT_NE(none.find(keptError(amatMsgPutOpenKept, "vol/trfinal.txt", EROFS,
                                {{"", EROFS}, {"vol/spare", EROFS}, {"/tmp", EROFS}}, true)),
            std::string::npos)
      << none;
}

// Another user's directory, which this run's user may not write: the root's final-state
// file there keeps its old contents and a new name stays free; the state is kept in
// $TMPDIR.
TEST_F(KeptOnError, AnotherUsersDirectory) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  fs::create_directory(file("locked"));
  writeFile(file("locked/trfinal.txt"), OldState);
  ASSERT_EQ(chmod(file("").c_str(), 0777), 0);
  ASSERT_EQ(chmod(file("spare").c_str(), 0777), 0);
  const std::string asNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  if (run(asNobody + "true").exitCode != 0) GTEST_SKIP() << "cannot act as the user nobody";
  const std::string spare = file("spare").string();
  struct Case {
    const char* name;
    const char* heading;
  };
  for (const Case& c : {Case{"locked/trfinal.txt", amatMsgPutOpenKept},
                        Case{"locked/new.txt", amatMsgPutOpenKeptNew}}) {
    SCOPED_TRACE(c.name);
    const ProgramResult r = run("TMPDIR=" + spare + " " + asNobody + program + " -s -f " +
                                c.name + " state.txt");
    EXPECT_EQ(r.exitCode, 2) << r.out;
    EXPECT_NE(r.out.find(keptError(c.heading, c.name, EACCES, {{"", EACCES}})),
              std::string::npos)
        << r.out;
    expectKept(r.out, spare, newState);
  }
  EXPECT_EQ(readFile(file("locked/trfinal.txt")), OldState);
  EXPECT_FALSE(fs::exists(file("locked/new.txt")));
}

// A file-size limit below the state: the limit holds for every place too, so none takes
// it, and the error lists each with its refusal. The run's own file keeps its old
// contents, a new name stays free, nothing is left in $TMPDIR.
TEST_F(KeptOnError, FileSizeLimitBelowTheState) {
  writeFile(file("own.txt"), OldState);
  const std::string spare = file("spare").string();
  struct Case {
    const char* name;
    const char* heading;
  };
  for (const Case& c : {Case{"own.txt", amatMsgPutWriteKept},
                        Case{"new.txt", amatMsgPutWriteKeptNew}}) {
    SCOPED_TRACE(c.name);
    // The run's result file stays far below the limit (a few rows).
    const ProgramResult r = run("TMPDIR=" + spare + " prlimit --fsize=6000 " + program +
                                " -s -f " + c.name + " state.txt");
    EXPECT_EQ(r.exitCode, 2) << r.out;
    EXPECT_NE(r.out.find(keptError(c.heading, c.name, EFBIG,
                                   {{"", EFBIG}, {spare, EFBIG}, {"/tmp", EFBIG}}, true)),
              std::string::npos)
        << r.out;
  }
  EXPECT_EQ(readFile(file("own.txt")), OldState);
  EXPECT_FALSE(fs::exists(file("new.txt")));
  EXPECT_TRUE(fs::is_empty(file("spare")));
}

}  // namespace

// Final states written on a full volume: where the new contents do not fit beside the
// name (a new file, the run's own file, a hard-linked file; on tmpfs and xfs), the run
// fails (exit 2), the name holds what it held before, and the state the run computed is
// kept whole in the first place with room, in the order of backups ($TMPDIR, then /tmp),
// in a file the error names: one `mv` away. The error says what the name holds and
// lists every place that had no room. Each case makes and fills its volumes in a mount
// namespace of its own (a tmpfs over /tmp where the case needs one); skipped where this
// process may not.
#include <string>
#include <vector>

#include "datafiles/amat_messages.h"
#include "datafiles/input_file.h"
#include "support/scratch_volumes.h"
#include "support/test_fixtures.h"

namespace {

// The file under the name before the run.
enum class Layout {
  newFile,     // none
  ownFile,     // the run's own, with one name: replaced by a rename where it fits
  hardLinked,  // with a second name, vol/day1.txt: written in place where it fits
};

// Where the run finds room for the new contents besides the full volume.
enum class Elsewhere {
  temporaryDirectory,  // $TMPDIR, a directory with room
  systemTemporary,     // $TMPDIR unset; /tmp a tmpfs of the run's own with room
  pastAFullTmpdir,     // $TMPDIR a directory on the full volume; /tmp as above
  nowhere,             // $TMPDIR unset; /tmp a tmpfs of the run's own without room
};

struct Case {
  const char* fileSystem;
  Layout layout;
  Elsewhere elsewhere;
};

std::string describe(const Case& c) {
  const char* layouts[] = {"a new file", "the run's own file", "a hard-linked file"};
  const char* places[] = {"TMPDIR", "/tmp", "/tmp past a full TMPDIR", "no place"};
  return std::string(c.fileSystem) + ", " + layouts[static_cast<int>(c.layout)] + ", " +
         places[static_cast<int>(c.elsewhere)];
}

// A message-table entry with its one text filled in.
std::string formatted(const char* format, const std::string& text) {
  char line[2000];
  std::snprintf(line, sizeof line, format, text.c_str());
  return line;
}

class FullVolume : public WorkDirectory {
 protected:
  // A first run of the program (tarvrun-<name>) to T = 1 whose final state is
  // "state.txt", and the next final state as a continuation from it writes it where
  // there is room.
  void prepareStates(const std::string& name) {
    program = programPath(name);
    ASSERT_EQ(run(program + " -i").exitCode, 0);
    setInputFileValues(file("trin.txt"), {{"StopTime", "1"}});
    ASSERT_EQ(run(program + " -s -f state.txt").exitCode, 0);
    const ProgramResult next = run(program + " -s -f expected.txt state.txt");
    ASSERT_EQ(next.exitCode, 0) << next.out;
    newState = readFile(file("expected.txt"));
    // More than the one page of a full /tmp, and than the room left on a volume.
    ASSERT_GT(newState.size(), 8192u);
  }

  // Runs the continuation of c onto "vol/trfinal.txt" and checks what it leaves.
  void expectStateKept(const Case& c) const {
    SCOPED_TRACE(describe(c));
    fs::remove_all(file("after"));
    fs::remove_all(file("spare"));
    fs::create_directories(file("after"));
    fs::create_directories(file("spare"));
    const bool ownTmp = c.elsewhere != Elsewhere::temporaryDirectory;
    // Where the new contents are to be kept, as the run names it and as the script
    // reaches it (/tmp of the run's own is hidden once the script ends). The work
    // directory lies in /tmp: where a tmpfs is mounted over /tmp, it is reached by
    // relative paths only.
    const std::string top = file("").string();
    const std::string place = ownTmp ? "/tmp/" : top + "spare/";
    std::string script = withSystemTools;
    script += mountVolumeLines(volumeKind(c.fileSystem), "vol");
    if (c.layout != Layout::newFile)
      script += "printf '" + oldState + "\\n' > vol/trfinal.txt || exit 1\n";
    if (c.layout == Layout::hardLinked) script += "ln vol/trfinal.txt vol/day1.txt || exit 1\n";
    if (c.elsewhere == Elsewhere::pastAFullTmpdir) script += "mkdir vol/spare || exit 1\n";
    // Half the new state: the volume has room for neither a file of it nor the growth.
    script += fillVolumeLines("vol", static_cast<long>(newState.size() / 2));
    std::string command = program;
    if (ownTmp) {
      script += keepProgramOverTmpLines(program, &command);
      script += "mount -t tmpfs -o size=" +
                std::string(c.elsewhere == Elsewhere::nowhere ? "4k" : "4m") +
                " tmpfs /tmp || exit " + std::to_string(volumeNotMade) + "\n";
    }
    script += "ls -A vol | grep -v '^fill' > after/vol-before\n";
    const std::string tmpdir =
        c.elsewhere == Elsewhere::temporaryDirectory ? "TMPDIR=" + top + "spare"
        : c.elsewhere == Elsewhere::pastAFullTmpdir  ? "TMPDIR=vol/spare"
                                                     : "env -u TMPDIR";
    script += tmpdir + " " + command + " -s -f vol/trfinal.txt state.txt > run.txt 2>&1\n"
              "code=$?\n"
              "ls -A vol | grep -v '^fill' > after/vol-after\n"
              "cp vol/trfinal.txt vol/day1.txt after/ 2>/dev/null\n"
              "ls -A " + place + " > after/place\n"
              "for f in " + place + ".trfinal.txt.*.tmp; do cp \"$f\" after/kept.txt; done\n"
              "exit $code\n";
    const ProgramResult result = runInOwnMountNamespace(dir_, script);
    ASSERT_NE(result.exitCode, volumeNotMade) << "cannot make the volumes: " << result.out;
    const std::string out = readFile(file("run.txt"));
    EXPECT_EQ(result.exitCode, 2) << out << result.out;

    // The name holds what it held, under every name, and nothing else stays on the volume.
    const bool existed = c.layout != Layout::newFile;
    EXPECT_EQ(fs::exists(file("after/trfinal.txt")), existed);
    if (existed) {
      EXPECT_EQ(readFile(file("after/trfinal.txt")), oldState + "\n");
    }
    if (c.layout == Layout::hardLinked) {
      EXPECT_EQ(readFile(file("after/day1.txt")), oldState + "\n");
    }
    EXPECT_EQ(readFile(file("after/vol-after")), readFile(file("after/vol-before")));

    // The error says what the name holds and lists the places without room.
    std::string error = formatted(existed ? amatMsgPutNoSpace : amatMsgPutNoSpaceNew,
                                  "vol/trfinal.txt") +
                        formatted(amatMsgPutNoBackupBeside, "No space left on device");
    if (c.elsewhere == Elsewhere::pastAFullTmpdir) {
      char line[2000];
      std::snprintf(line, sizeof line, amatMsgPutNoBackupIn, "vol/spare",
                    "No space left on device");
      error += line;
    }
    if (c.elsewhere == Elsewhere::nowhere) {
      char line[2000];
      std::snprintf(line, sizeof line, amatMsgPutNoBackupIn, "/tmp", "No space left on device");
      error += std::string(line) + amatMsgPutNotKept;
      EXPECT_NE(out.find(error), std::string::npos) << out;
      EXPECT_EQ(readFile(file("after/place")), "") << "a part left in /tmp";
      return;
    }
    // The state is kept whole in the one file the error names, which holds what the run
    // writes where there is room.
    const std::vector<std::string> keptNames = textLines(readFile(file("after/place")));
    ASSERT_EQ(keptNames.size(), 1u) << readFile(file("after/place")) << out;
    error += formatted(amatMsgPutCopyKept, place + keptNames[0]);
    EXPECT_NE(out.find(error), std::string::npos) << out;
    EXPECT_TRUE(readFile(file("after/kept.txt")) == newState) << "the kept file differs";
  }

  std::string program;
  std::string oldState = "an old state";
  std::string newState;
};

// A new file, the run's own file and a hard-linked one on a full tmpfs, with the state
// kept in $TMPDIR, in /tmp where $TMPDIR is unset or has no room, and nowhere.
TEST_F(FullVolume, StateKeptElsewhereOnAFullTmpfs) {
  const std::string refusal = volumeRefusal(volumeKind("tmpfs"), dir_);
  if (!refusal.empty()) GTEST_SKIP() << "cannot make the volume: " << refusal;
  ASSERT_NO_FATAL_FAILURE(prepareStates("tarvrun-oscillator"));
  const Case cases[] = {
      {"tmpfs", Layout::newFile, Elsewhere::temporaryDirectory},
      {"tmpfs", Layout::ownFile, Elsewhere::temporaryDirectory},
      {"tmpfs", Layout::hardLinked, Elsewhere::temporaryDirectory},
      {"tmpfs", Layout::ownFile, Elsewhere::systemTemporary},
      {"tmpfs", Layout::newFile, Elsewhere::pastAFullTmpdir},
      {"tmpfs", Layout::hardLinked, Elsewhere::nowhere},
  };
  for (const Case& c : cases) expectStateKept(c);
}

// The same three layouts on a full xfs, with a state of 600 KB: half of it left free is
// more than the blocks xfs keeps in reserve for a small file.
TEST_F(FullVolume, StateKeptElsewhereOnAFullXfs) {
  const std::string refusal = volumeRefusal(volumeKind("xfs"), dir_);
  if (!refusal.empty()) GTEST_SKIP() << "cannot make the volume: " << refusal;
  ASSERT_NO_FATAL_FAILURE(prepareStates("tarvrun-fullsize"));
  for (Layout layout : {Layout::newFile, Layout::ownFile, Layout::hardLinked})
    expectStateKept({"xfs", layout, Elsewhere::temporaryDirectory});
}

}  // namespace

// Final-state files written over on real file systems: a tmpfs and small volumes of ext4,
// ext2, xfs and btrfs, each made and mounted by a script in a mount namespace of its own.
// A run reaches the name it is given as a plain open does: through a symbolic link to
// the file the link leads to, and for a new file with the mode and default ACL that any
// new file gets there. A rename replaces the file only where that cannot be told from
// writing it (the run's own file with one name and no ACL but the one a new file beside
// it gets, in a directory that takes a new file); every other file is written in place and keeps its inode, owner, group,
// mode, ACL and other names, and no temporary file or backup stays behind. On a nearly
// full volume a state that a plain overwrite would fit is written, and where the room
// runs out part way no state is lost: the name holds the old or the new one, or the run
// fails naming files that hold both.
#include <sys/stat.h>
#include <unistd.h>

#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch_volumes.h"
#include "support/test_fixtures.h"

namespace {

// Where the file written over sits.
enum class Placement {
  oneName,          // its only name
  twoNames,         // it has a second name beside it (a hard link, "d/day1.txt")
  lockedDirectory,  // its directories take no new file (chattr +i, which holds for root)
};

const char* placementName(Placement placement) {
  switch (placement) {
    case Placement::oneName: return "one name";
    case Placement::twoNames: return "two names";
    case Placement::lockedDirectory: return "locked directory";
  }
  return "";
}

constexpr Placement everyPlacement[] = {Placement::oneName, Placement::twoNames,
                                        Placement::lockedDirectory};
const char* const everyFileSystem[] = {"tmpfs", "ext4", "ext2", "xfs", "btrfs"};

// What the file written over is. Each case's file is "d/trfinal.txt" in the case's own
// directory, holding the old state ("old.txt") when the facet's setup starts.
struct Facet {
  const char* what;
  std::string setup;  // shell lines run in the case's directory
  std::string runAs;  // the words before the program on the run's command line
  std::string name;   // the name the run is given, in the case's directory
  bool renamed;       // with one name, it is replaced by a rename (a new inode)
};

const Facet ownFile{"the run's own file", ":", "", "d/trfinal.txt", true};
// The link and the file it leads to lie in two directories.
const Facet reachedByALink{"reached through a symbolic link",
                           "mkdir n && ln -s ../d/trfinal.txt n/trfinal.txt", "",
                           "n/trfinal.txt", false};
const Facet withAnAcl{"with an ACL", "setfacl -m u:1000:rw,g::---,m::rw d/trfinal.txt", "",
                      "d/trfinal.txt", false};
// The run's own file made by a plain open in a directory with a default ACL: it carries
// the ACL that a new file beside it gets too.
const Facet ownFileUnderADefaultAcl{
    "the run's own file under a default ACL",
    "setfacl -d -m u::rw,u:1000:rw,g::r,o::---,m::rw d && cat d/trfinal.txt > d/made && "
    "mv d/made d/trfinal.txt",
    "", "d/trfinal.txt", true};
// 1000:1000, 0660, in a directory its group may write; the run is another member's.
const Facet groupMembers{"another group member's",
                         "chown -R 1000:1000 d && chmod 0775 d && chmod 0660 d/trfinal.txt",
                         "setpriv --reuid=65534 --regid=65534 --groups=1000 ", "d/trfinal.txt",
                         false};
// No file yet, in a directory whose default ACL gives a new file no rights for others;
// "d/plain.txt" is made by the shell there as any new file is.
const Facet newFileUnderADefaultAcl{
    "a new file under a default ACL",
    "rm d/trfinal.txt && setfacl -d -m u::rw,g::r,o::---,m::rw d && : > d/plain.txt", "",
    "d/trfinal.txt", true};

// One continuation that writes its final state over a file.
struct Case {
  Facet facet;
  Placement placement;
  std::string fileSystem;
  long room = -1;  // bytes left free on the volume for the run; -1: the volume is not filled
};

std::string describe(const Case& c) {
  return c.fileSystem + ", " + c.facet.what + ", " + placementName(c.placement) +
         (c.room >= 0 ? ", room " + std::to_string(c.room / 1024) + " KiB" : "");
}

// What a script saw of everything in "vol/t" (the cases' directories) at one moment.
struct Snapshot {
  struct Entry {
    std::string inode, links, owner, mode, kind;
  };
  std::map<std::string, Entry> entries;  // by path, "vol/t/..."
  std::map<std::string, std::string> acls;  // getfacl's text, without its "# file:" line
};

// Reads the snapshot that the script's function "snapshot" wrote as after/<label>.*.
Snapshot readSnapshot(const fs::path& after, const std::string& label) {
  Snapshot snapshot;
  for (const std::string& line : textLines(readFile(after / (label + ".stat")))) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '|');) fields.push_back(field);
    if (fields.size() == 6)
      snapshot.entries[fields[0]] = {fields[1], fields[2], fields[3], fields[4], fields[5]};
  }
  std::string path;
  for (const std::string& line : textLines(readFile(after / (label + ".acl")))) {
    if (startsWith(line, "# file: "))
      path = line.substr(8);
    else if (!line.empty())
      snapshot.acls[path] += line + "\n";
  }
  return snapshot;
}

// The shell function that records a snapshot (readSnapshot) under the label given.
constexpr char snapshotFunction[] =
    "snapshot() {\n"
    "  find vol/t -exec stat -c '%n|%i|%h|%u:%g|%a|%F' {} + > after/$1.stat\n"
    "  getfacl -R -p -n vol/t > after/$1.acl 2>/dev/null\n"
    "}\n";

// The ACL of path in snapshot, as getfacl shows it.
std::string aclOf(const Snapshot& snapshot, const std::string& path) {
  const auto acl = snapshot.acls.find(path);
  return acl != snapshot.acls.end() ? acl->second : "(no ACL read)";
}

// What a script left of the cases on one volume.
struct Scene {
  Snapshot before, after;  // around the runs
};

// The strings in double quotes in a program's output (the files its messages name).
std::vector<std::string> quoted(const std::string& out) {
  std::vector<std::string> strings;
  for (size_t open = out.find('"'); open != std::string::npos;) {
    const size_t close = out.find('"', open + 1);
    if (close == std::string::npos) break;
    strings.push_back(out.substr(open + 1, close - open - 1));
    open = out.find('"', close + 1);
  }
  return strings;
}

class WrittenOverFiles : public WorkDirectory {
 protected:
  // Makes "state.txt", the final state at T = 1 of a first run of program that the
  // continuations start from, and "old.txt", the old contents of every file written over:
  // old, or where it is empty the same as "state.txt" (a state as large as the new one).
  // Keeps them and the final state that a continuation writes (T = 2) in oldState and
  // newState.
  void prepareStates(const std::string& program, const std::string& old) {
    EXPECT_EQ(run(program + " -i").exitCode, 0);
    setInputFileValues(file("trin.txt"), {{"StopTime", "1"}});
    EXPECT_EQ(run(program + " -s -f state.txt").exitCode, 0);
    EXPECT_EQ(run(program + " -s -f expected.txt state.txt").exitCode, 0);
    oldState = old.empty() ? readFile(file("state.txt")) : old;
    writeFile(file("old.txt"), oldState);
    newState = readFile(file("expected.txt"));
  }

  // What contents are, in words (a state is too long to be shown).
  std::string holding(const std::string& contents) const {
    if (contents == newState) return "the new state";
    if (contents == oldState) return "the old state";
    return std::to_string(contents.size()) + " bytes, neither state";
  }

  // path holds the new state.
  void expectNewState(const fs::path& path) const {
    EXPECT_EQ(holding(readFile(path)), "the new state") << path;
  }

  // Why one of the file systems cannot be had here (see volumeRefusal), or "".
  std::string refusalOfAny(const std::vector<std::string>& fileSystems) const {
    std::string refusals;
    for (const std::string& fileSystem : fileSystems)
      refusals += volumeRefusal(volumeKind(fileSystem), dir_);
    return refusals;
  }

  // Runs program's continuations of cases (numbered from first) on one volume of their
  // file system, filled to their room (that of the first case) after they are set up.
  // Case i lives in "vol/t/c<i>" (copied to "after/t/c<i>" at the end), runs in its own
  // directory "runs/c<i>" with TMPDIR "spare/c<i>" (both open to every user), and leaves
  // its output and exit code in "after/c<i>.out" and ".code". Returns the snapshots
  // around the runs; fails the test where the script fails.
  Scene runCases(const std::string& program, const std::vector<Case>& cases, size_t first) const {
    fs::remove_all(file("after"));
    fs::create_directories(file("after"));
    std::string script = withSystemTools;
    script += "top=$(pwd); umask 022\n";
    script += snapshotFunction;
    script += mountVolumeLines(volumeKind(cases.front().fileSystem), "vol");
    for (size_t i = 0; i < cases.size(); i++) script += setupLines(cases[i], id(first + i));
    if (cases.front().room >= 0) script += fillVolumeLines("vol", cases.front().room);
    script += "snapshot before\n";
    for (size_t i = 0; i < cases.size(); i++) {
      const Case& c = cases[i];
      const std::string k = id(first + i);
      script += "(cd runs/" + k + " && TMPDIR=$top/spare/" + k + " " + c.facet.runAs + program +
                " -s -f $top/vol/t/" + k + "/" + c.facet.name + " $top/state.txt) > after/" + k +
                ".out 2>&1\necho $? > after/" + k + ".code\n";
    }
    script += "snapshot after\ncp -a vol/t after/ || exit 1\n";
    const ProgramResult result = runInOwnMountNamespace(dir_, script);
    EXPECT_EQ(result.exitCode, 0) << describe(cases.front()) << "\n" << result.out;
    return {readSnapshot(file("after"), "before"), readSnapshot(file("after"), "after")};
  }

  static std::string id(size_t index) { return std::string("c").append(std::to_string(index)); }

  // Shell lines that make case c in "vol/t/<k>" and its directories outside the volume.
  static std::string setupLines(const Case& c, const std::string& k) {
    const std::string where = "vol/t/" + k;
    std::string lines = "mkdir -p " + where + "/d spare/" + k + " runs/" + k + " && chmod 1777 spare/" +
                        k + " runs/" + k + " && cp old.txt " + where + "/d/trfinal.txt &&\n"
                        "  (cd " + where + " && " + c.facet.setup + ") || exit 1\n";
    if (c.placement == Placement::twoNames)
      lines += "ln " + where + "/d/trfinal.txt " + where + "/d/day1.txt || exit 1\n";
    if (c.placement == Placement::lockedDirectory) lines += "chattr +i " + where + "/* || exit 1\n";
    return lines;
  }

  // The exit code and output of case k's run.
  int exitCode(const std::string& k) const { return std::stoi(readFile(file("after/" + k + ".code"))); }
  std::string output(const std::string& k) const { return readFile(file("after/" + k + ".out")); }

  // Where the copy of a file of the cases' directories ("vol/t/...") lies after the script.
  fs::path copyOf(const std::string& path) const {
    return file("after/t/" + path.substr(std::string("vol/t/").size()));
  }

  // No file came or went in case k's directories on the volume, and each kept its kind
  // (a link stayed a link); its TMPDIR is empty.
  void expectNothingLeft(const Scene& scene, const std::string& k) const {
    const std::string where = "vol/t/" + k + "/";
    std::map<std::string, std::string> before, after;
    for (const auto& [path, entry] : scene.before.entries)
      if (startsWith(path, where)) before[path] = entry.kind;
    for (const auto& [path, entry] : scene.after.entries)
      if (startsWith(path, where)) after[path] = entry.kind;
    EXPECT_EQ(after, before);
    EXPECT_TRUE(fs::is_empty(file("spare/" + k))) << "TMPDIR keeps a file";
  }

  // Case c (number k) wrote the new state in place, or replaced the file by a rename where
  // its facet says so: the run succeeded, every name holds the new state, the file kept
  // its owner, group, mode and ACL (and its inode where it was written in place), a
  // link stayed a link to it, and nothing was left.
  void expectWritten(const Case& c, const std::string& k, const Scene& scene) const {
    SCOPED_TRACE(describe(c));
    EXPECT_EQ(exitCode(k), 0) << output(k);
    expectNewState(file("after/t/" + k + "/d/trfinal.txt"));
    if (c.placement == Placement::twoNames) expectNewState(file("after/t/" + k + "/d/day1.txt"));
    const std::string target = "vol/t/" + k + "/d/trfinal.txt";
    const auto before = scene.before.entries.find(target);
    const auto after = scene.after.entries.find(target);
    ASSERT_NE(before, scene.before.entries.end());
    ASSERT_NE(after, scene.after.entries.end());
    if (c.facet.renamed && c.placement == Placement::oneName) {
      EXPECT_NE(after->second.inode, before->second.inode) << "not replaced by a rename";
    } else {
      EXPECT_EQ(after->second.inode, before->second.inode) << "not written in place";
    }
    EXPECT_EQ(after->second.owner, before->second.owner);
    EXPECT_EQ(after->second.mode, before->second.mode);
    EXPECT_EQ(aclOf(scene.after, target), aclOf(scene.before, target));
    if (c.facet.name != "d/trfinal.txt") {
      EXPECT_EQ(fs::read_symlink(file("after/t/" + k + "/" + c.facet.name)), "../d/trfinal.txt");
    }
    expectNothingLeft(scene, k);
  }

  // Runs the continuation of facet's file under every placement on every file system,
  // each on a volume of its own, and checks that it was written (expectWritten).
  void expectWrittenEverywhere(const std::vector<Facet>& facets) {
    std::vector<std::string> fileSystems(std::begin(everyFileSystem), std::end(everyFileSystem));
    const std::string refusal = refusalOfAny(fileSystems);
    if (!refusal.empty()) GTEST_SKIP() << "cannot make the volumes: " << refusal;
    prepareStates(program(), "an old state\n");
    size_t first = 0;
    for (const std::string& fileSystem : fileSystems) {
      std::vector<Case> cases;
      for (const Facet& facet : facets)
        for (Placement placement : everyPlacement) cases.push_back({facet, placement, fileSystem});
      const Scene scene = runCases(program(), cases, first);
      for (size_t i = 0; i < cases.size(); i++) expectWritten(cases[i], id(first + i), scene);
      first += cases.size();
    }
  }

  // Case c (number k) on a nearly full volume lost no state: where the run succeeded the
  // name holds the new state; where it failed (exit 2) the name holds the old or the new
  // state whole, or files its error names hold both. Every name of the file holds the
  // same, and every file left beside it or in TMPDIR is one the error names.
  void expectNoStateLost(const Case& c, const std::string& k, const Scene& scene) const {
    SCOPED_TRACE(describe(c));
    const int code = exitCode(k);
    const std::string out = output(k);
    const std::string held = readFile(file("after/t/" + k + "/d/trfinal.txt"));
    if (c.placement == Placement::twoNames) {
      EXPECT_TRUE(readFile(file("after/t/" + k + "/d/day1.txt")) == held) << "its names differ";
    }
    // The files its error names in the case's directory or TMPDIR (not its input, which
    // holds the old state too), and what they hold.
    std::set<fs::path> named;
    std::set<std::string> namedContents;
    const size_t error = out.find("... Error message from");
    const std::string top = file("").string();   // the working directory, with a slash
    const std::string caseDirectory = top + "vol/t/" + k + "/";
    const std::string spare = top + "spare/" + k + "/";
    for (const std::string& path : quoted(error != std::string::npos ? out.substr(error) : "")) {
      if (!startsWith(path, caseDirectory) && !startsWith(path, spare)) continue;
      const fs::path copy =
          startsWith(path, caseDirectory) ? copyOf(path.substr(top.size())) : fs::path(path);
      if (!fs::is_regular_file(copy)) continue;
      named.insert(copy);
      namedContents.insert(readFile(copy));
    }
    if (code == 0) {
      EXPECT_EQ(holding(held), "the new state") << out;
    } else if (code == 2) {
      const bool whole = held == oldState || held == newState;
      const bool bothNamed = namedContents.count(oldState) == 1 && namedContents.count(newState) == 1;
      EXPECT_TRUE(whole || bothNamed)
          << "the name holds " << holding(held) << ", and no files named hold both:\n" << out;
    } else {
      ADD_FAILURE() << "exit code " << code << "\n" << out;
    }
    const std::string where = "vol/t/" + k + "/";
    for (const auto& [path, entry] : scene.after.entries) {
      if (startsWith(path, where) && scene.before.entries.count(path) == 0) {
        EXPECT_EQ(named.count(copyOf(path)), 1u) << path << " left unnamed:\n" << out;
      }
    }
    for (const auto& entry : fs::directory_iterator(file("spare/" + k)))
      EXPECT_EQ(named.count(entry.path()), 1u) << entry.path() << " left unnamed:\n" << out;
  }

  static std::string program() { return programPath("tarvrun-oscillator"); }
  // A model with the built-in model's dimensions: its final state of about 600 KB
  // spans more blocks than a file system keeps for itself and than one write moves.
  static std::string largeStateProgram() { return programPath("tarvrun-fullsize"); }

  std::string oldState, newState;  // see prepareStates
};

// A symbolic link under the name the run is given: the run writes the file the link
// leads to, as a plain open does, which keeps its inode and other names; the link stays.
TEST_F(WrittenOverFiles, LinkUnderTheNameLeadsToTheFileWritten) {
  expectWrittenEverywhere({reachedByALink});
}

// A file with an ACL of its own keeps it; the run's own file with one name and none, or
// with the ACL its directory's default gives any new file, is replaced.
TEST_F(WrittenOverFiles, FileWithAnAclKeepsIt) {
  expectWrittenEverywhere({withAnAcl, ownFile, ownFileUnderADefaultAcl});
}

// A group member writes another member's file in their shared directory: its owner,
// group and mode stay.
TEST_F(WrittenOverFiles, GroupMembersWriteKeepsOwnerGroupAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
  ASSERT_EQ(chmod(file("").c_str(), 01777), 0);
  expectWrittenEverywhere({groupMembers});
}

// A new final-state file in a directory with a default ACL gets the mode and the ACL
// that a new file made there by the shell gets (the umask does not apply there).
TEST_F(WrittenOverFiles, NewFileTakesTheModeAndAclOfAnyNewFile) {
  std::vector<std::string> fileSystems(std::begin(everyFileSystem), std::end(everyFileSystem));
  const std::string refusal = refusalOfAny(fileSystems);
  if (!refusal.empty()) GTEST_SKIP() << "cannot make the volumes: " << refusal;
  prepareStates(program(), "an old state\n");
  for (size_t i = 0; i < fileSystems.size(); i++) {
    const Case c{newFileUnderADefaultAcl, Placement::oneName, fileSystems[i]};
    SCOPED_TRACE(describe(c));
    const Scene scene = runCases(program(), {c}, i);
    const std::string k = id(i);
    EXPECT_EQ(exitCode(k), 0) << output(k);
    expectNewState(file("after/t/" + k + "/d/trfinal.txt"));
    const std::string written = "vol/t/" + k + "/d/trfinal.txt";
    const std::string plain = "vol/t/" + k + "/d/plain.txt";
    ASSERT_EQ(scene.after.entries.count(written), 1u);
    EXPECT_EQ(scene.after.entries.at(written).mode, scene.after.entries.at(plain).mode);
    EXPECT_EQ(aclOf(scene.after, written), aclOf(scene.after, plain));
    EXPECT_TRUE(fs::is_empty(file("spare/" + k))) << "TMPDIR keeps a file";
    EXPECT_EQ(scene.after.entries.size(), scene.before.entries.size() + 1) << "more than the new file";
  }
}

// On a nearly full xfs a final state as large as the old one fits wherever a plain
// overwrite fits: its blocks are there, so no room is reserved for them (xfs refuses to
// reserve a range larger than its free room even where the range is allocated). The
// room left holds a second copy of the file and a little more where a file is made
// beside it (the new file of a rename, a backup), and nothing where its directory takes
// no new file.
TEST_F(WrittenOverFiles, SameSizeStateFitsOnANearlyFullXfs) {
  const std::string refusal = refusalOfAny({"xfs"});
  if (!refusal.empty()) GTEST_SKIP() << "cannot make the volume: " << refusal;
  prepareStates(largeStateProgram(), "");
  ASSERT_EQ(oldState.size(), newState.size());
  const long copy = static_cast<long>(newState.size()) + 100 * 1024;
  const Case cases[] = {
      {ownFile, Placement::oneName, "xfs", copy},
      {withAnAcl, Placement::oneName, "xfs", copy},
      {ownFile, Placement::twoNames, "xfs", copy},
      {ownFile, Placement::lockedDirectory, "xfs", 0},
  };
  for (size_t i = 0; i < std::size(cases); i++) {
    const Scene scene = runCases(largeStateProgram(), {cases[i]}, i);
    expectWritten(cases[i], id(i), scene);
  }
}

// On a nearly full btrfs every write takes new blocks (copy on write), an overwrite
// and a rewrite of the old contents too, so the room can run out part way through the
// file: half a state, a state and a little more, and three states are left free. The
// run's own file with one name is replaced by a rename, which needs room for the new
// file only.
TEST_F(WrittenOverFiles, NearlyFullBtrfsLosesNoState) {
  const std::string refusal = refusalOfAny({"btrfs"});
  if (!refusal.empty()) GTEST_SKIP() << "cannot make the volume: " << refusal;
  prepareStates(largeStateProgram(), "");
  const long size = static_cast<long>(newState.size());
  std::vector<Case> cases = {{ownFile, Placement::oneName, "btrfs", size + 100 * 1024}};
  for (long room : {size / 2, size + 100 * 1024, 3 * size}) {
    cases.push_back({withAnAcl, Placement::oneName, "btrfs", room});
    cases.push_back({ownFile, Placement::twoNames, "btrfs", room});
    cases.push_back({ownFile, Placement::lockedDirectory, "btrfs", room});
  }
  for (size_t i = 0; i < cases.size(); i++) {
    const Scene scene = runCases(largeStateProgram(), {cases[i]}, i);
    expectNoStateLost(cases[i], id(i), scene);
  }
}

}  // namespace

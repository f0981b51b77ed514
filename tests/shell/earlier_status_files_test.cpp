// test-model: oscillator
// The removal of an earlier status file takes only the file its look found: what is under
// the private name by then is compared with the look (device, inode, size, modification
// time, and the status text it holds), and anything else goes back under the name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "shell/earlier_status_files.h"
#include "support/test_fixtures.h"

namespace {

// The names in dir.
std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  return names;
}

}  // namespace

// A verdict under "status" is looked at, and the look's record (or the file) is changed
// in one part before the removal: the file under the private name then differs from the
// one looked at in that part alone. It is put back under the name with its bytes
// (removalLookAgain), and no private file is left. The file looked at, and on a FUSE
// mount (numbered by its path, its times not kept across a rename) a file of another
// inode number, size and modification time but the same device and status text, is
// removed.
TEST(EarlierStatusFileRemoval, OnlyTheFileTheLookFoundIsRemoved) {
  using Change = std::function<void(LookedAtFile& found)>;
  const struct {
    const char* what;
    Change change;     // of the look's record or of the file, after the look
    int outcome;       // of removeLookedAt
  } cases[] = {
      {"the file looked at", [](LookedAtFile&) {}, removalDone},
      {"another device", [](LookedAtFile& f) { f.file.device += 1; }, removalLookAgain},
      {"another inode", [](LookedAtFile& f) { f.file.inode += 1; }, removalLookAgain},
      {"another size", [](LookedAtFile& f) { f.size += 1; }, removalLookAgain},
      {"another modification time", [](LookedAtFile& f) { f.modified.tv_sec -= 1; },
       removalLookAgain},
      {"another modification time, within the second",
       [](LookedAtFile& f) { f.modified.tv_nsec = (f.modified.tv_nsec + 1) % 1000000000; },
       removalLookAgain},
      // The same file (inode, size and modification time put back) now holding no status
      // text.
      {"other contents of the same size and time",
       [](LookedAtFile& f) {
         writeFile("status", "#1\nt(1,1)\n");
         const timespec times[2] = {{0, UTIME_OMIT}, f.modified};
         utimensat(AT_FDCWD, "status", times, 0);
       },
       removalLookAgain},
      // On a FUSE mount the file is known by its device and the status text read: a
      // mount may show a file renamed with another number and another time.
      {"another inode, size and modification time on a FUSE mount",
       [](LookedAtFile& f) {
         f.file.inode += 1;
         f.size += 1;
         f.modified.tv_nsec = (f.modified.tv_nsec + 1) % 1000000000;
         f.numberedByPath = true;
       },
       removalDone},
      {"another device on a FUSE mount",
       [](LookedAtFile& f) {
         f.file.device += 1;
         f.numberedByPath = true;
       },
       removalLookAgain},
      {"another status text of the same length on a FUSE mount",
       [](LookedAtFile& f) {
         f.numberedByPath = true;
         writeFile("status", "Simulating");   // a progress line cut short
       },
       removalLookAgain},
      {"a shorter status text on a FUSE mount",
       [](LookedAtFile& f) {
         f.numberedByPath = true;
         writeFile("status", "Finished\n");
       },
       removalLookAgain},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TemporaryDirectory dir;
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    writeFile("status", "Finished\n\n");
    LookedAtFile found{};
    ASSERT_EQ(lookAtStatusName("status", &found), statusTextHeld);
    ASSERT_TRUE(found.present);
    c.change(found);
    const std::string before = readFile("status");
    EXPECT_EQ(removeLookedAt("status", found), c.outcome);
    if (c.outcome == removalDone) {
      EXPECT_TRUE(namesIn(dir.path()).empty());
    } else {
      EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"status"});
      EXPECT_EQ(readFile("status"), before);
    }
    fs::current_path(previous);
  }
}

/*
 * Checks the message output: where a text goes (log file, console, error stream or host callback),
 * what header or prefix it gets, and how long lines are cut or wrapped. The tests share one global
 * simulator state, which the fixture resets before and after each of them. Most open a log in a
 * temporary directory, print while the console is captured, and compare the log below its header.
 * The order of opening, printing and closing matters, since the same print call acts differently
 * before, during and after an open log.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/messages.h"
#include "common/simulator_state.h"
#include "common/state_record.h"
#include "support/test_fixtures.h"

namespace {

class Messages : public testing::Test {
 protected:
  void SetUp() override { resetSimulatorState(); }
  // Runs before `dir_` is destroyed, so the log is closed before its directory is removed.
  void TearDown() override {
    closeLogFile(0);
    resetSimulatorState();
  }
  std::string logPath() const { return dir_.file("trlog.txt"); }
  // The log after the header.
  std::string logBody() {
    // Flushes all open output streams, because text still buffered would be missing from the file
    // read next.
    fflush(nullptr);
    std::string log = readFile(logPath());
    // The header ends with ")" and an empty line, three characters that are skipped. Without a
    // header the whole log is returned, so a comparison then fails visibly.
    size_t end = log.find(")\n\n");
    return end == std::string::npos ? log : log.substr(end + 3);
  }
  TemporaryDirectory dir_;
};

}  // namespace

TEST_F(Messages, LastErrorTextStartsAsNoMessage) {
  // Checked before anything in this program writes the buffer.
  EXPECT_STREQ(getLastErrorText(), "No message.");
  // Compares the addresses: the getter hands out the buffer itself, not a copy.
  EXPECT_EQ(getLastErrorText(), LastErrorText);
}

TEST_F(Messages, LogHeaderNamesTheProgramAndTheTime) {
  testing::internal::CaptureStdout();
  ASSERT_EQ(openLogFile("/some/dir/tarvrun-x", logPath().c_str()), 1);
  printMessage(0, "hello\n");
  closeLogFile(0);
  std::string console = testing::internal::GetCapturedStdout();
  std::string log = readFile(logPath());
  const std::string head = "Log-file of program /some/dir/tarvrun-x\n(generated: ";
  ASSERT_EQ(log.rfind(head, 0), 0u) << log;
  size_t close = log.find(")\n\n", head.size());
  ASSERT_NE(close, std::string::npos);
  // ctime form without its newline: "Www Mmm dd hh:mm:ss yyyy".
  EXPECT_EQ(close - head.size(), 24u);
  EXPECT_EQ(log.substr(close + 3), "hello\n");
  EXPECT_EQ(console, "hello\n");
  // The header keeps the whole path, while the stored program name is only its last part.
  EXPECT_STREQ(getProgramName(), "tarvrun-x");
}

TEST_F(Messages, LevelsWriteHeadersToTheErrorStreamAndEchoToTheConsole) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  openLogFile("prog", logPath().c_str());
  printMessage(2, "x");
  printMessage(1, "y");
  printMessage(0, "z");
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  // The log receives all three texts. Levels 2 and 1 also go to the error stream and level 0 to
  // stdout; "z" has no newline because level 0 adds none.
  EXPECT_EQ(logBody(),
            "\n... Error message from prog\nx\n\n... Warning message from prog\ny\nz");
  EXPECT_EQ(err, "\n... Error message from prog\nx\n\n... Warning message from prog\ny\n");
  EXPECT_EQ(out, "z");
}

TEST_F(Messages, NologWritesNoFileAndUsesTheConsole) {
  // "nolog" is a relative name, so a file created by mistake would appear in this directory and be
  // noticed.
  fs::current_path(dir_.path());
  testing::internal::CaptureStdout();
  EXPECT_EQ(openLogFile("prog", "nolog"), 0);
  printMessage(0, "only console\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "only console\n");
  EXPECT_FALSE(dir_.exists("nolog"));
  EXPECT_TRUE(fs::is_empty(dir_.path()));
  // Leaves the temporary directory before it is removed.
  fs::current_path("/");
}

TEST_F(Messages, LinePrefixPrecedesEveryLineInTheLogOnly) {
  testing::internal::CaptureStdout();
  openLogFile("dir/prog", logPath().c_str());
  setLinePrefix();
  printMessage(0, "one\ntwo\n");
  printMessage(2, "bad");
  std::string console = testing::internal::GetCapturedStdout();
  // The error header begins with a newline, so an empty line with only the prefix precedes it. The
  // prefix is "prog", without the directory given at opening.
  EXPECT_EQ(logBody(),
            "prog | one\nprog | two\n"
            "prog | \nprog | ... Error message from prog\nprog | bad\n");
  // Once the prefix is set, level 0 is no longer echoed to stdout.
  EXPECT_EQ(console, "");
}

TEST_F(Messages, CountedLinesAreCutAt998Characters) {
  openLogFile("prog", logPath().c_str());
  testing::internal::CaptureStdout();
  // The 2000 characters lose all after the 998th; the 997 characters below pass whole. A newline
  // follows in both cases.
  std::string text(2000, 'a');
  printMessageCounted(text.c_str(), 2000);
  std::string exact(997, 'b');
  printMessageCounted(exact.c_str(), 997);
  printMessageCounted("abc", 2);   // the declared length counts
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(logBody(), std::string(998, 'a') + "\n" + exact + "\n" + "ab\n");
}

TEST_F(Messages, ClosingTheLogNeverClosesTheConsoleAndDropsLaterText) {
  // No log file: the streams are the console; closing must leave stdout/stderr open.
  openLogFile("prog", "nolog");
  closeLogFile(0);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  printMessage(2, "after close");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // Writes nothing but would return a negative value if the stream had been closed.
  EXPECT_NE(fprintf(stderr, "%s", ""), -1);
  EXPECT_EQ(fflush(stderr), 0);
  EXPECT_EQ(fflush(stdout), 0);
  // With a log file: the file is closed, the console stays usable.
  openLogFile("prog", logPath().c_str());
  testing::internal::CaptureStdout();
  printMessage(0, "in log\n");
  closeLogFile(2);
  // After closing, a text does not fall back to the console: it reaches neither the file nor
  // stdout.
  printMessage(0, "dropped\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "in log\n");
  EXPECT_EQ(logBody(), "in log\n");
  EXPECT_EQ(getOutputStream(), nullptr);
}

TEST_F(Messages, BeforeTheLogIsOpenedTheConsoleServes) {
  testing::internal::CaptureStdout();
  printMessage(0, "early\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "early\n");
  // Before any opening the stream is stdout; after a close it is null, so the two states can be
  // told apart.
  EXPECT_EQ(getOutputStream(), stdout);
}

TEST_F(Messages, HostCallbackSeesEveryTextWithItsType) {
  // Static because the callback is a plain function pointer: a lambda can become one only if it
  // captures nothing. It outlives the test, hence the clearing.
  static std::string seen;
  seen.clear();
  currentState().host.messageCallback = [](int type, const char* text) {
    seen += std::to_string(type) + ":" + text + "|";
    return 0;
  };
  testing::internal::CaptureStderr();
  printMessage(1, "w");
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(seen, "1:\n... Warning message from ?????\n|1:w|1:\n|");
}

TEST_F(Messages, BaseFileName) {
  EXPECT_STREQ(baseFileName("a/b/c"), "c");
  // Both kinds of slash separate directories, and a name that ends in one yields the empty text.
  EXPECT_STREQ(baseFileName("a\\b\\prog.exe"), "prog.exe");
  EXPECT_STREQ(baseFileName("plain"), "plain");
  EXPECT_STREQ(baseFileName("dir/"), "");
}

TEST_F(Messages, ErrorStatusIsStoredAndReadBack) {
  int code = 12345, mode = 1, status = 0;
  EXPECT_EQ(setErrorStatus(&code), 1);
  char text[6] = "abcde";
  // Mode 1 returns the stored code and fills the text with blanks; mode 0 below gives status 0.
  getErrorStatus(&mode, &status, text, 5);
  EXPECT_EQ(status, 12345);
  EXPECT_EQ(std::string(text, 5), "     ");
  mode = 0;
  getErrorStatus(&mode, &status, text, 5);
  EXPECT_EQ(status, 0);
}

TEST_F(Messages, TextLinesModes) {
  openLogFile("prog", logPath().c_str());
  testing::internal::CaptureStdout();
  // The two blank lines come before each printed text. Mode 0 prints without a flag, mode 1 only
  // if its flag is set, mode 3 not at all, and mode 4 prints again. The initial 9 shows that the
  // status is written.
  int blanks = 2, status = 9, flagOn = 1, flagOff = 0;
  printTextLines(0, &blanks, "text   ", &status, nullptr, 7);
  EXPECT_EQ(status, 0);
  printTextLines(1, &blanks, "shown", &status, &flagOn, 5);
  printTextLines(1, &blanks, "hidden", &status, &flagOff, 6);
  printTextLines(3, &blanks, "not printed", &status, nullptr, 11);
  printTextLines(4, &blanks, "only", &status, nullptr, 4);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(logBody(), "\n\ntext\n\n\nshown\n\n\nonly\n");
}

TEST_F(Messages, LongTextsWrapAfterABreakCharacter) {
  openLogFile("prog", logPath().c_str());
  testing::internal::CaptureStdout();
  std::string text(120, 'x');
  text[69] = ',';   // position 70
  // The comma stays at the end of the first line. Start column 30 puts 29 blanks before the
  // remaining 50 characters, which makes 79 and needs no further break.
  int flag = 1, blanks = 0, start = 30, status = 0;
  wrapMessageLines(&flag, &blanks, text.c_str(), &start, nullptr, nullptr, &status,
                   static_cast<int>(text.size()));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(logBody(), text.substr(0, 70) + "\n" + std::string(29, ' ') + text.substr(70) + "\n");
}

TEST_F(Messages, WrapWithoutBreakCharacterCutsAtTheWidth) {
  openLogFile("prog", logPath().c_str());
  testing::internal::CaptureStdout();
  std::string text(200, 'y');
  // Start column 1 means no indent, so 200 characters become lines of 80, 80 and 40.
  int flag = 1, blanks = 0, start = 1, status = 0;
  wrapMessageLines(&flag, &blanks, text.c_str(), &start, nullptr, nullptr, &status, 200);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(logBody(), std::string(80, 'y') + "\n" + std::string(80, 'y') + "\n" +
                           std::string(40, 'y') + "\n");
}

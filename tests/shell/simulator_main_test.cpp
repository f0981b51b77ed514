/*
 * Checks the simulator at three levels: how words become a CommandLine, how the usage and example
 * texts are laid out, and what the finished program does when it is started. The program tests run
 * a real process through runProgram in a temporary directory, then judge it by exit code, both
 * output streams and the files it left there. Expected output is put together from usageFor and
 * errorMessage, so the run tests rely on the usage tests to pin the wording. Several tests on the
 * bouncing ball program first run it with -i, because the following -s run reads the trin.txt
 * written there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/test_fixtures.h"
#include "support/command_line_words.h"
#include "shell/command_line.h"
#include "shell/simulator_main.h"

namespace {

// The log header repeats this path in full, while the messages use only the name tarvrun, so the
// tests need both forms.
const std::string kProgram = programPath("tarvrun");

// Takes the text from the real formatter instead of a copy, so a reworded usage text does not
// disturb the run tests. The literal wording is pinned in the UsageText test. Returning the buffer
// builds a std::string from it before the array goes away.
std::string usageFor(const char* name) {
  char buffer[4096];
  formatUsageText(buffer, sizeof buffer, name);
  return buffer;
}

// Builds the frame the program puts round an error on standard error: an empty line, a heading,
// the text and one more newline. A text that already ends in a newline is therefore followed by an
// empty line. The name is fixed, so runs of the bouncing ball program, which report under their
// own name, search for the heading themselves.
std::string errorMessage(const std::string& text) {
  return "\n... Error message from tarvrun\n" + text + "\n";
}

}  // namespace

// --- Option parsing ---------------------------------------------------------------------------

TEST(CommandLine, Defaults) {
  CommandLine line = parse({});
  EXPECT_EQ(line.action, actionSimulate);
  // The count tells an assumed simulation from a requested one: no words give actionSimulate with
  // 0, while "-s" gives the same action with 1.
  EXPECT_EQ(line.actionCount, 0);
  EXPECT_EQ(line.errorCode, 0);
  EXPECT_STREQ(line.logFile, "trlog.txt");
  EXPECT_STREQ(line.inputFile, "trin.txt");
  EXPECT_STREQ(line.outputFile, "");
  EXPECT_STREQ(line.multiFiles[0], "multIn.csv");
  EXPECT_STREQ(line.multiFiles[1], "multOutHeader.csv");
  EXPECT_STREQ(line.multiFiles[2], "multOut.csv");
}

// Pins how conflicts are settled. Action letters are counted even within one word, so "-is" gives
// 2, and the last one met becomes the action. With several actions and an illegal letter together,
// as in "-h -i -k", the error for several actions is the one reported.
TEST(CommandLine, ActionsErrorsAndArguments) {
  struct Case {
    std::vector<std::string> words;
    int action, actionCount, errorCode;
  };
  // A letter that takes an argument claims the whole next word, whatever it looks like. In "-d -s"
  // the second word is thus a file name, no action is counted and the default action stays.
  const Case cases[] = {
      {{"-e"}, actionExamples, 1, 0},
      {{"-h"}, actionUsage, 1, 0},
      {{"-i"}, actionWriteInput, 1, 0},
      {{"-l"}, actionLinearize, 1, 0},
      {{"-t"}, actionInitialValues, 1, 0},
      {{"-s"}, actionSimulate, 1, 0},
      {{"-m"}, actionSimulate, 1, 0},
      {{"-M"}, actionSimulate, 1, 0},
      {{"-sv"}, actionSimulate, 1, 0},
      {{"-i", "-s"}, actionSimulate, 2, optionSeveralActions},
      {{"-s", "-e"}, actionExamples, 2, optionSeveralActions},
      {{"-is"}, actionSimulate, 2, optionSeveralActions},
      {{"-h", "-k"}, actionUsage, 1, optionIllegal},
      {{"-d"}, actionSimulate, 0, optionMissingDefaults},
      {{"-c"}, actionSimulate, 0, optionMissingCommand},
      {{"-u"}, actionSimulate, 0, optionMissingInputs},
      {{"-w"}, actionSimulate, 0, optionMissingLog},
      {{"-f"}, actionSimulate, 0, optionMissingName},
      {{"-1"}, actionSimulate, 0, optionMissingName},
      {{"-2"}, actionSimulate, 0, optionMissingName},
      {{"-3"}, actionSimulate, 0, optionMissingName},
      {{"-dc"}, actionSimulate, 0, optionMissingCommand},   // both missing; the later counts
      {{"-dv", "name"}, actionSimulate, 0, 0},
      {{"-d", "-s"}, actionSimulate, 0, 0},                // -s is the defaults file
      {{"-cs", "cmd"}, actionSimulate, 0, 0},              // s after the argument is ignored
      {{"-", "-t"}, actionInitialValues, 1, 0},
      {{"file", "-h"}, actionSimulate, 0, 0},              // parsing stops at "file"
      {{"-x", "-y"}, actionSimulate, 0, optionIllegal},
      {{"-h", "-i", "-k"}, actionWriteInput, 2, optionSeveralActions},
  };
  for (const Case& c : cases) {
    // The words are joined into a label because the rows share the same checks; without it a
    // failure would not show which row it came from.
    std::string label;
    for (const std::string& w : c.words) label += w + " ";
    CommandLine line = parse(c.words);
    EXPECT_EQ(line.action, c.action) << label;
    EXPECT_EQ(line.actionCount, c.actionCount) << label;
    EXPECT_EQ(line.errorCode, c.errorCode) << label;
  }
}

TEST(CommandLine, OptionArgumentsAndFlags) {
  // Covers both ways of giving options: "-bnoprv" sets six flags from one word, while the letters
  // with arguments take the next word. The two words left at the end become the input and output
  // file, in that order.
  CommandLine line = parse({"-dv", "defaults.txt", "-bnoprv", "-c", "touch x", "-u", "u.mat",
                            "-w", "my.log", "-f", "final.txt", "-1", "#5", "-2", "h.csv",
                            "-3", "o.csv", "in.txt", "out.mat"});
  EXPECT_EQ(line.errorCode, 0);
  EXPECT_EQ(line.defaultsFlag, 1);
  EXPECT_STREQ(line.defaultsFile, "defaults.txt");
  EXPECT_EQ(line.binary, 1);
  EXPECT_EQ(line.defaultWeights, 1);
  EXPECT_EQ(line.oldFormat, 1);
  EXPECT_EQ(line.prefix, 1);
  EXPECT_EQ(line.realtimeDefaults, 1);
  EXPECT_EQ(line.verify, 1);   // from -bnoprv, not from -dv
  EXPECT_EQ(line.commandFlag, 1);
  EXPECT_STREQ(line.command, "touch x");
  EXPECT_EQ(line.inputSignalsFlag, 1);
  EXPECT_STREQ(line.inputSignalsFile, "u.mat");
  EXPECT_STREQ(line.logFile, "my.log");
  EXPECT_STREQ(line.finalStateFile, "final.txt");
  // The "#5" is kept as plain text at this stage; the parser stores it just like a file name.
  EXPECT_STREQ(line.multiFiles[0], "#5");
  EXPECT_STREQ(line.multiFiles[1], "h.csv");
  EXPECT_STREQ(line.multiFiles[2], "o.csv");
  EXPECT_EQ(line.fileCount, 2);
  EXPECT_STREQ(line.inputFile, "in.txt");
  EXPECT_STREQ(line.outputFile, "out.mat");

  // A separate parse is needed because the line above sets verify through "-bnoprv". Here v
  // follows d in the same word and must have no effect, and the file count of 0 shows that "name"
  // was used up as the argument of d.
  line = parse({"-dv", "name"});
  EXPECT_EQ(line.verify, 0);
  EXPECT_EQ(line.fileCount, 0);

  line = parse({"-M"});
  EXPECT_EQ(line.multi, 1);
  EXPECT_EQ(line.stdoutToNull, 1);
}

// An argument or a file name that does not fit its field is refused, never cut: no
// flag is set for it, its field stays empty (a log name becomes "nolog") and error 8
// names it, over any other error. The longest text that fits is kept whole.
TEST(CommandLine, OverlongArgumentsAreRefused) {
  // One character is left for the terminating zero, so this is the longest text a field can hold;
  // tooLong is longer by exactly one.
  const std::string fits(commandTextSize - 1, 'q');
  const std::string tooLong(commandTextSize, 'q');
  struct Case {
    std::vector<std::string> words;
    char option;       // the refused option letter, or 0
    int fileArgument;  // the refused file argument, or 0
  };
  // In "-m1" the refused letter is '1', not 'm', since the digit is what takes the argument. An
  // option and a file argument can both be refused in one parse, and each is then recorded in its
  // own field.
  const Case cases[] = {
      {{"-c", tooLong}, 'c', 0},
      {{"-d", tooLong}, 'd', 0},
      {{"-f", tooLong}, 'f', 0},
      {{"-u", tooLong}, 'u', 0},
      {{"-w", tooLong}, 'w', 0},
      {{"-m1", tooLong}, '1', 0},
      {{"-m2", tooLong}, '2', 0},
      {{"-m3", tooLong}, '3', 0},
      {{tooLong}, 0, 1},
      {{"in.txt", tooLong}, 0, 2},
      {{"-c", tooLong, "-w", tooLong, tooLong}, 'c', 1},   // the first option is named
      {{"-i", "-s", "-k", tooLong}, 0, 1},                 // over errors 5 and 7
      {{"-h", "-c", tooLong}, 'c', 0},
  };
  for (const Case& c : cases) {
    std::string label;
    // Only the first 8 characters of a word go into the label, which keeps the overlong ones from
    // flooding a failure message.
    for (const std::string& w : c.words) label += w.substr(0, 8) + " ";
    const CommandLine line = parse(c.words);
    EXPECT_EQ(line.errorCode, optionTooLong) << label;
    EXPECT_EQ(line.refusedOption, c.option) << label;
    EXPECT_EQ(line.refusedFileArgument, c.fileArgument) << label;
    // One sum covers the four flags, as no row contains an accepted argument for any of them.
    EXPECT_EQ(line.commandFlag + line.defaultsFlag + line.finalStateFlag + line.inputSignalsFlag,
              0) << label;
    // Each field may hold only its default, a short word from the row, "nolog" or nothing. The
    // longest of these is "multOutHeader.csv" with 17 characters, so a limit of 20 lets them pass
    // but catches an overlong text that was cut to fit.
    for (const char* field : {line.command, line.defaultsFile, line.finalStateFile,
                              line.inputSignalsFile, line.outputFile, line.logFile,
                              line.inputFile, line.multiFiles[0], line.multiFiles[1],
                              line.multiFiles[2]})
      EXPECT_LT(strlen(field), 20u) << label;
  }
  EXPECT_STREQ(parse({"-w", tooLong}).logFile, "nolog");

  // Fills four fields to the limit in one parse, so a terminating zero written past one field
  // would be likely to show up as damage in a neighbour. Comparing with a std::string checks the
  // contents, not the addresses.
  const CommandLine line = parse({"-c", fits, "-w", fits, fits, fits});
  EXPECT_EQ(line.errorCode, optionOk);
  EXPECT_EQ(line.command, fits);
  EXPECT_EQ(line.logFile, fits);
  EXPECT_EQ(line.inputFile, fits);
  EXPECT_EQ(line.outputFile, fits);
}

// --- Usage and examples -------------------------------------------------------------------------

TEST(UsageText, FirstLineTakesTheProgramNameAndNoNewlineEndsIt) {
  std::string usage = usageFor("prog");
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // "begins with". The same idiom is used for the log and input file headers below.
  EXPECT_EQ(usage.rfind("  Usage: prog [-ehilst] [-bdfoprvc] [file_in [file_out]]\n", 0), 0u);
  EXPECT_NE(usage.back(), '\n');
  // With no newline at the end, 25 newlines mean 26 lines. Adding or removing a line of the usage
  // text means changing this number.
  EXPECT_EQ(std::count(usage.begin(), usage.end(), '\n'), 25);
  EXPECT_NE(usage.find("\n    -w file  write log output (default: \"trlog.txt\"; no log for "
                       "file=\"nolog\")"),
            std::string::npos);
  EXPECT_EQ(std::string(ExamplesText).rfind("  Examples for using tarvrun:\n\n", 0), 0u);
  EXPECT_EQ(std::count(ExamplesText, ExamplesText + strlen(ExamplesText), '\n'), 13);
}

// --- Runs of the program ------------------------------------------------------------------------

TEST(SimulatorProgram, OptionOutcomes) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string err;        // expected standard error
    std::string outAfter;   // expected standard output after "tarvrun started\n"
  };
  const std::string usage = usageFor("tarvrun");
  // The action that wins also decides the exit code: "-s -e" reports the conflict but still prints
  // the examples and returns 0, while "-i -s" ends as a simulation and returns 2. An overlong
  // argument outweighs even -h. Missing arguments of -f and -2 give only the usage text, and the
  // complaint about three file names goes to standard output, not standard error.
  const Case cases[] = {
      {{"-h"}, 0, "", usage},
      {{"-e"}, 0, "", ExamplesText},
      {{"-i", "-s"}, 2, errorMessage("only ONE of the action options \"ehilst\" is allowed.\n"),
       usage},
      {{"-s", "-e"}, 0, errorMessage("only ONE of the action options \"ehilst\" is allowed.\n"),
       ExamplesText},
      {{"-h", "-k"}, 0, errorMessage("tarvrun: illegal option \"k\".\n"), usage},
      {{"-d"}, 2, errorMessage("tarvrun: argument for option -d is missing.\n"), usage},
      {{"-s", "-c"}, 2, errorMessage("tarvrun: argument for option -c is missing.\n"), usage},
      {{"-u"}, 2, errorMessage("tarvrun: argument for option -u is missing.\n"), usage},
      {{"-w"}, 2, errorMessage("tarvrun: argument for option -w is missing.\n"), usage},
      {{"-f"}, 2, "", usage},
      {{"-2"}, 2, "", usage},
      {{"a", "b", "c"}, 2, "", "tarvrun: more than two file names given\n\n" + usage},
      {{"-h", "-c", std::string(commandTextSize, 'x')}, 2,
       errorMessage("tarvrun: argument for option -c is longer than 1023 characters: "
                    "refused.\n"),
       usage},
      {{"-s", "in.txt", std::string(commandTextSize, 'x')}, 2,
       errorMessage("tarvrun: file name argument 2 is longer than 1023 characters: refused.\n"),
       usage},
  };
  for (const Case& c : cases) {
    // A new directory for each row makes sure that the trlog.txt read below was written by this
    // run and not by the one before.
    TemporaryDirectory dir;
    std::string label;
    for (const std::string& w : c.args) label += w.substr(0, 20) + " ";
    ProgramResult r = runProgram(kProgram, c.args, dir);
    EXPECT_EQ(r.exitCode, c.exitCode) << label;
    EXPECT_EQ(r.err, c.err) << label;
    EXPECT_EQ(r.out, "tarvrun started\n" + c.outAfter) << label;
    // The log holds the same lines after its header.
    std::string log = dir.read("trlog.txt");
    // The header ends with the closing bracket of its "(generated: ...)" line and an empty line.
    // Searching from there keeps the header itself from supplying a match.
    size_t body = log.find(")\n\n");
    ASSERT_NE(body, std::string::npos) << label;
    EXPECT_NE(log.find(c.outAfter, body), std::string::npos) << label;
  }
}

TEST(SimulatorProgram, ProgramNameComesFromArgv0) {
  TemporaryDirectory dir;
  // The last argument replaces the program's own name as it sees it. Messages and usage use only
  // the part after the last slash, "mysim", while the log header keeps the whole path.
  ProgramResult r = runProgram(kProgram, {"-h"}, dir, "/opt/x/mysim");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "mysim started\n" + usageFor("mysim"));
  EXPECT_EQ(dir.read("trlog.txt").rfind("Log-file of program /opt/x/mysim\n(generated: ", 0), 0u);
}

TEST(SimulatorProgram, LogFileHeaderAndNolog) {
  TemporaryDirectory dir;
  ProgramResult r = runProgram(kProgram, {"-h"}, dir);
  std::string log = dir.read("trlog.txt");
  EXPECT_EQ(log.rfind("Log-file of program " + kProgram + "\n(generated: ", 0), 0u);
  EXPECT_NE(log.find(")\n\ntarvrun started\n"), std::string::npos);

  TemporaryDirectory quiet;
  // "nolog" is a reserved word, not a file name: neither the default log nor a file called nolog
  // may appear, and standard output stays the same as with a log.
  r = runProgram(kProgram, {"-w", "nolog", "-h"}, quiet);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "tarvrun started\n" + usageFor("tarvrun"));
  EXPECT_FALSE(quiet.exists("trlog.txt"));
  EXPECT_FALSE(quiet.exists("nolog"));

  TemporaryDirectory named;
  runProgram(kProgram, {"-w", "other.log", "-h"}, named);
  EXPECT_FALSE(named.exists("trlog.txt"));
  EXPECT_EQ(named.read("other.log").rfind("Log-file of program ", 0), 0u);
}

TEST(SimulatorProgram, PrefixPrecedesEveryLineAfterStarted) {
  TemporaryDirectory dir;
  ProgramResult r = runProgram(kProgram, {"-p", "a", "b", "c"}, dir);
  EXPECT_EQ(r.exitCode, 2);
  std::string log = dir.read("trlog.txt");
  size_t body = log.find(")\n\n");
  ASSERT_NE(body, std::string::npos);
  std::string expected = "tarvrun started\n";
  std::string rest = "tarvrun: more than two file names given\n\n" + usageFor("tarvrun");
  expected += "tarvrun | ";
  // Puts the prefix after each newline that has more text behind it. An empty line gets one too:
  // "given\n\n  Usage" becomes "given\ntarvrun | \ntarvrun |   Usage". The check on k keeps a
  // final newline from being followed by a lone prefix.
  for (size_t k = 0; k < rest.size(); ++k) {
    expected += rest[k];
    if (rest[k] == '\n' && k + 1 < rest.size()) expected += "tarvrun | ";
  }
  // The 3 skips the bracket and the two newlines that end the header, so the comparison starts at
  // "tarvrun started", the one line without a prefix.
  EXPECT_EQ(log.substr(body + 3), expected);
  // With the prefix the text goes to the log only.
  EXPECT_EQ(r.out, "tarvrun started\n");
}

TEST(SimulatorProgram, PrefixOnASimulationRun) {
  TemporaryDirectory dir;
  runProgram(kProgram, {"-p", "-s"}, dir);
  std::string log = dir.read("trlog.txt");
  size_t body = log.find(")\n\ntarvrun started\n");
  ASSERT_NE(body, std::string::npos);
  std::string rest = log.substr(body + 3 + strlen("tarvrun started\n"));
  size_t start = 0;
  // Walks the log line by line from the first line after "tarvrun started". The 10 is the length
  // of "tarvrun | ". When the text ends in a newline, start reaches the size and the loop stops
  // without asking for a prefix on an empty rest.
  while (start < rest.size()) {
    EXPECT_EQ(rest.compare(start, 10, "tarvrun | "), 0) << rest;
    size_t end = rest.find('\n', start);
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

TEST(SimulatorProgram, CommandRunsAtTheEndOfEveryRun) {
  // The runs end in different ways: after the usage text, after a simulation attempt, on too many
  // file names and on two conflicting actions. The command has to be carried out in all of them,
  // and the file x it creates in the directory is the proof.
  const std::vector<std::vector<std::string>> runs = {
      {"-h", "-c", "touch x"},
      {"-c", "touch x", "-s"},
      {"-c", "touch x", "a", "b", "c"},
      {"-c", "touch x", "-i", "-l"},
  };
  for (const std::vector<std::string>& args : runs) {
    TemporaryDirectory dir;
    runProgram(kProgram, args, dir);
    EXPECT_TRUE(dir.exists("x")) << args[0] << " " << args.back();
  }
}

TEST(SimulatorProgram, StaleFilesAreRemovedButNeverTheInputFile) {
  {
    TemporaryDirectory dir;
    for (const char* f : {"trlin.txt", "trlin.mat", "trres.txt", "trres.mat", "trshare.txt"})
      dir.write(f, "old");
    // Linearizing clears its own result files and trshare.txt, in both the text and the binary
    // form, but must leave the simulation results trres.* alone.
    runProgram(kProgram, {"-l"}, dir);
    EXPECT_FALSE(dir.exists("trlin.txt"));
    EXPECT_FALSE(dir.exists("trlin.mat"));
    EXPECT_TRUE(dir.exists("trres.txt"));
    EXPECT_TRUE(dir.exists("trres.mat"));
    EXPECT_FALSE(dir.exists("trshare.txt"));
  }
  {
    TemporaryDirectory dir;
    for (const char* f : {"trlin.txt", "trlin.mat"}) dir.write(f, "old");
    // The input file here has the name of a result that would normally be cleared. It has to
    // survive, while its .mat twin is still removed.
    runProgram(kProgram, {"-l", "trlin.txt"}, dir);
    EXPECT_EQ(dir.read("trlin.txt"), "old");
    EXPECT_FALSE(dir.exists("trlin.mat"));
  }
  {
    TemporaryDirectory dir;
    for (const char* f : {"trres.txt", "trres.mat", "out.txt"}) dir.write(f, "not an input file");
    // The run fails because the input file has no valid content, yet the old output file and
    // trres.mat are already gone by then. Clearing therefore does not depend on the input being
    // readable.
    ProgramResult r = runProgram(kProgram, {"-t", "trres.txt", "out.txt"}, dir);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(dir.read("trres.txt"), "not an input file");
    EXPECT_FALSE(dir.exists("trres.mat"));
    EXPECT_FALSE(dir.exists("out.txt"));
  }
  {
    TemporaryDirectory dir;
    dir.write("same.txt", "kept");
    // With one name for both input and output, the rule that protects the input wins over the one
    // that clears the output.
    runProgram(kProgram, {"-t", "same.txt", "same.txt"}, dir);
    EXPECT_EQ(dir.read("same.txt"), "kept");
  }
}

TEST(SimulationOutcome, DriverStatusGivesExitCodeAndStatusFileOutcome) {
  struct Case {
    int status, exitCode, success;
  };
  // Status 1 is the only one here that counts as success. Status 2 keeps its value as the exit
  // code, and the others listed, 0 included, give 1.
  const Case cases[] = {{1, 0, 1}, {2, 2, 0}, {4, 1, 0}, {3, 1, 0}, {0, 1, 0}};
  for (const Case& c : cases) {
    // Starts at -1, a value no row expects, so a call that leaves success unset is noticed.
    int success = -1;
    EXPECT_EQ(simulationOutcome(c.status, &success), c.exitCode) << c.status;
    EXPECT_EQ(success, c.success) << c.status;
  }
}

// --- Actions on a small test model ----------------------------------------------------------------

namespace {
const std::string kModelProgram = programPath("tarvrun-bouncingball");
}

TEST(SimulatorActions, WriteInputFileNeedsNoInputFile) {
  TemporaryDirectory dir;
  ProgramResult r = runProgram(kModelProgram, {"-i"}, dir);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The header shows which form was written: the normal one has 1.4 below the class name, the old
  // one asked for with -o has 1.1.
  EXPECT_EQ(dir.read("trin.txt").rfind("#1\nchar Aclass(3,20)\nAtarvrun\n1.4\n", 0), 0u);
  EXPECT_NE(r.out.find("... \"trin.txt\" creating (tarvrun input file).\n"), std::string::npos);

  TemporaryDirectory binary;
  // With -i the file name argument names the file to be written, so trin.mat appears and the
  // default trin.txt must not.
  r = runProgram(kModelProgram, {"-ib", "trin.mat"}, binary);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::string mat = binary.read("trin.mat");
  ASSERT_GT(mat.size(), 20u);
  EXPECT_NE(mat.find("Aclass"), std::string::npos);
  EXPECT_NE(mat.rfind("#1", 0), 0u);   // not the text form
  EXPECT_FALSE(binary.exists("trin.txt"));

  TemporaryDirectory old;
  r = runProgram(kModelProgram, {"-io"}, old);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("... \"trin.txt\" creating (tarvrun input file of tarvrun version 4.1).\n"),
            std::string::npos);
  EXPECT_EQ(old.read("trin.txt").rfind("#1\nchar Aclass(3,20)\nAtarvrun\n1.1\n", 0), 0u);
}

// A defaults file that cannot be read ends the run before anything is written.
TEST(SimulatorActions, UnreadableDefaultsFileFails) {
  TemporaryDirectory dir;
  ProgramResult r = runProgram(kModelProgram, {"-i", "-d", "absent.txt"}, dir);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.out.find("... \"absent.txt\" loading (tarvrun default input file)\n"),
            std::string::npos);
  EXPECT_NE(r.err.find("\n... Error message from tarvrun-bouncingball\n"), std::string::npos);
  EXPECT_NE(r.err.find("absent.txt"), std::string::npos);
  EXPECT_FALSE(dir.exists("trin.txt"));
  EXPECT_TRUE(dir.exists("failure"));
}

TEST(SimulatorActions, SimulationWithVerifyFileAndCommand) {
  TemporaryDirectory dir;
  // An assertion rather than an expectation, because the next run reads the trin.txt made here and
  // would say nothing useful without it.
  ASSERT_EQ(runProgram(kModelProgram, {"-i"}, dir).exitCode, 0);
  ProgramResult r = runProgram(kModelProgram, {"-sv", "-c", "touch after"}, dir);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(dir.exists("trinver.txt"));
  EXPECT_TRUE(dir.exists("after"));
  EXPECT_TRUE(dir.exists("trfinal.txt"));
  // After a good run the status file carries the same text as the success file; the failing runs
  // in this group look for a file named failure instead.
  EXPECT_EQ(dir.read("status"), dir.read("success"));
}

TEST(SimulatorActions, MissingInputFileFails) {
  TemporaryDirectory dir;
  ProgramResult r = runProgram(kModelProgram, {"-s", "absent.txt"}, dir);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.out.find("... \"absent.txt\" loading (tarvrun input file)\n"), std::string::npos);
  EXPECT_NE(r.err.find("\n... Error message from tarvrun-bouncingball\n"), std::string::npos);
  EXPECT_TRUE(dir.exists("failure"));
}

TEST(SimulatorActions, RealtimeDefaultsLeadToAFailedSimulation) {
  TemporaryDirectory dir;
  // The two runs belong together: -r changes the defaults written to trin.txt, and the plain -s
  // run then picks them up from that file.
  ASSERT_EQ(runProgram(kModelProgram, {"-ri"}, dir).exitCode, 0);
  ProgramResult r = runProgram(kModelProgram, {"-s"}, dir);
  EXPECT_EQ(r.exitCode, 2);
}

namespace {

// The number of seconds of the end report's CPU-time line, or -1 when there is none.
double reportedCpuSeconds(const std::string& out) {
  const std::string head = "   CPU-time for integration      : ";
  size_t at = out.find(head);
  if (at == std::string::npos) return -1.0;
  return std::stod(out.substr(at + head.size()));
}

}  // namespace

// A start of the integration that fails (MEXX has no root finder for the ball's crossing
// function) still prints the end report; its CPU time counts from before the start,
// not from the clock's origin.
TEST(SimulatorActions, FailedStartReportsTheCpuTimeOfTheStartOnly) {
  TemporaryDirectory dir;
  ASSERT_EQ(runProgram(kModelProgram, {"-i"}, dir).exitCode, 0);
  // Edits the text file the first run produced, so only StopTime and Algorithm differ from the
  // model's defaults.
  dir.write("trin.txt",
            setInputValues(dir.read("trin.txt"), {{"StopTime", "1"}, {"Algorithm", "10"}}));
  ProgramResult r = runProgram(kModelProgram, {"-s"}, dir);
  EXPECT_EQ(r.exitCode, 2) << r.err;
  // The missing start message together with T = 0 below shows that the run broke off during the
  // start and not in a later step.
  EXPECT_EQ(r.out.find("Integration started"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Integration terminated before reaching \"StopTime\" at T = 0\n"),
            std::string::npos)
      << r.out;
  double seconds = reportedCpuSeconds(r.out);
  // Also catches a missing report line, for which the helper returns -1. The upper bound is loose
  // on purpose, as it only has to tell a brief start from a time counted from the clock's origin.
  EXPECT_GE(seconds, 0.0) << r.out;
  EXPECT_LT(seconds, 5.0) << r.out;
  EXPECT_TRUE(dir.exists("failure"));
}

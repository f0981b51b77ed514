/*
 * Checks the numbered error texts and the calls that fill and print them. Expected output is built
 * from the same text tables by a small independent formatter, then compared with what a call
 * writes to stdout and stderr. The fixture resets the shared simulator state before a test and
 * sets the program name that the expected headers contain. Further tests cover the wrappers that
 * choose a level or a code, the optimiser line that is stored instead of printed, and the limits
 * on field and text lengths.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/error_texts.h"
#include "common/messages.h"
#include "common/simulator_state.h"
#include "common/state_record.h"

namespace {

// The values differ from one another, so a placeholder filled from the wrong position changes the
// output. `fill` does not check its indexes: a template with more placeholders of a kind than
// there are values here would read past the array.
const int kInts[] = {11, -22, 33, 44, 55, 66, 77, 88};
const double kReals[] = {1.5, -2.25, 3e-7, 4e10, 5.0, 6.0};
// Texts in fields of 8 characters, blank padded.
const char kFields[] = "ALPHA   BETA    GAMMA   DELTA   ";
// These are the entries of `kFields` without their padding, in the same order; change both
// together.
const char* const kFieldValues[] = {"ALPHA", "BETA", "GAMMA", "DELTA"};

// Without a precision, %e writes six decimals, so 1.5 becomes "1.500000e+00".
std::string formatReal(double v) {
  char b[64];
  snprintf(b, sizeof b, "%e", v);
  return b;
}

// Fills a template the plain way: each %d, %e and %s by the next value.
std::string fill(const char* templateText, const int* ints, const double* reals,
                 const char* const* strings) {
  std::string out;
  // Ints, reals and strings are counted separately, so "%d %e %d" takes ints 0 and 1 and real 0.
  int i = 0, r = 0, s = 0;
  for (const char* p = templateText; *p; ++p) {
    if (p[0] == '%' && p[1] == 'd') {
      out += std::to_string(ints[i++]);
      ++p;
    } else if (p[0] == '%' && p[1] == 'l' && p[2] == 'd') {
      out += std::to_string(ints[i++]);
      // Skips two characters here and the third in the loop header, so nothing of "%ld" is copied
      // as text.
      p += 2;
    } else if (p[0] == '%' && p[1] == 'e') {
      out += formatReal(reals[r++]);
      ++p;
    } else if (p[0] == '%' && p[1] == 's') {
      // Without strings the placeholder vanishes and no index moves.
      out += strings ? strings[s++] : "";
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

std::string header(int level) {
  if (level == 1) return "\n... Warning message from prog\n";
  if (level == 2) return "\n... Error message from prog\n";
  return "";
}

// What printMessage writes for a level: header, text, closing newline.
std::string printed(int level, const std::string& text) {
  // Level 0 gets neither header nor closing newline, so its text comes out exactly as given.
  return header(level) + text + (level ? "\n" : "");
}

class ErrorTexts : public testing::Test {
 protected:
  // The name must be set after the reset and must stay "prog", since `header` spells it out.
  void SetUp() override {
    resetSimulatorState();
    snprintf(currentState().messages.programName, sizeof currentState().messages.programName,
             "prog");
  }
  // Captures what a call writes to stdout and stderr together (level 0 goes to stdout).
  template <class F>
  std::string capture(F call) {
    // The two streams are joined with stdout first, so the result does not show in which order a
    // call wrote to them.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    call();
    std::string out = testing::internal::GetCapturedStdout();
    return out + testing::internal::GetCapturedStderr();
  }
};

struct Table {
  const char* name;
  const char* const* texts;
  int count;
  // Turns an entry into its code: entry 17 of the block table has code 1001 + 17 - 1 = 1017.
  int firstCode;   // code of entry 1
};

const Table kTables[] = {
    {"integrator", IntegratorErrorTexts, integratorErrorTextCount, 1},
    {"control", ControlErrorTexts, controlErrorTextCount, 1},
    {"block", BlockErrorTexts, blockErrorTextCount, 1001},
    {"storage", StorageErrorTexts, storageErrorTextCount, 1},
};

// The table number is the index into `kTables`, so the order of the cases must follow that array.
// `rpderr_` takes no level, and the 8 passed to the others is the width of one entry in `kFields`.
void callTable(int table, int level, int code) {
  switch (table) {
    case 0: rpderr_(&code, kReals, kInts); break;
    case 1: trerrs_(&level, &code, kReals, kInts, kFields, 8); break;
    case 2: trerru_(&level, &code, kReals, kInts, kFields, 8); break;
    default: trerrr_(&level, &code, kReals, kInts, kFields, 8); break;
  }
}

}  // namespace

TEST_F(ErrorTexts, EntryZeroIsTheSameInEveryTable) {
  for (const Table& t : kTables)
    EXPECT_STREQ(t.texts[0], "No error text available (wrong error number %d).\n") << t.name;
}

TEST_F(ErrorTexts, EveryNumberedTextIsPrintedFilled) {
  for (int table = 0; table < 4; ++table) {
    const Table& t = kTables[table];
    // `count` includes entry 0, which is tested separately, so the last entry visited is count -
    // 1.
    for (int entry = 1; entry < t.count; ++entry) {
      int code = t.firstCode + entry - 1;
      int level = 2;
      // The integrator call picks its level from the code: these three come out as warnings even
      // though the others are errors.
      if (table == 0 && (code == 34 || code == 36 || code == 50)) level = 1;
      std::string expected = printed(level, fill(t.texts[entry], kInts, kReals, kFieldValues));
      EXPECT_EQ(capture([&] { callTable(table, 2, code); }), expected)
          << t.name << " code " << code;
    }
  }
}

TEST_F(ErrorTexts, CodesOutsideATablePrintEntryZeroWithTheCode) {
  struct Case {
    int table;
    int code;
  };
  // The block table has a gap below it as well: 101 and 1000 both lie under its first code, 1001,
  // and must not be taken as entries.
  const Case cases[] = {{0, 0}, {0, 51}, {0, -3}, {1, 0}, {1, 80}, {2, 101},
                        {2, 1000}, {2, 1054}, {3, 0}, {3, 8}};
  for (const Case& c : cases) {
    char text[100];
    snprintf(text, sizeof text, "No error text available (wrong error number %d).\n", c.code);
    // trerrs_, trerru_ and trerrr_ print at the caller's level; rpderr_ as an error.
    int level = c.table == 0 ? 2 : 1;
    EXPECT_EQ(capture([&] { callTable(c.table, 1, c.code); }), printed(level, text))
        << kTables[c.table].name << " " << c.code;
  }
}

TEST_F(ErrorTexts, KernelWarningsAndErrorsByCode) {
  int code = 36;
  std::string out = capture([&] { EXPECT_EQ(rpderr_(&code, kReals, kInts), 1); });
  // `rfind` with position 0 can match only at the start, so this tests that the output begins with
  // the warning header.
  EXPECT_EQ(out.rfind(header(1), 0), 0u);
  code = 35;
  out = capture([&] { rpderr_(&code, kReals, kInts); });
  EXPECT_EQ(out, printed(2, "Wrong error text (number 35)\n"));
}

TEST_F(ErrorTexts, MethodTableOfControlText10HasTheRightDopriOrders) {
  // The last column holds the order, 5 for dopri5 and 8 for dopri8; the column searched before it
  // differs too, so a swap of the rows fails.
  const std::string text = ControlErrorTexts[10];
  EXPECT_NE(text.find("dopri5  |    5    |   ode |   no  |   5    |"), std::string::npos);
  EXPECT_NE(text.find("dopri8  |    6    |   ode |   no  |   8    |"), std::string::npos);
}

TEST_F(ErrorTexts, SharedTextsAreEqual) {
  EXPECT_STREQ(ControlErrorTexts[59], ControlErrorTexts[52]);
  EXPECT_STREQ(ControlErrorTexts[61], ControlErrorTexts[41]);
  EXPECT_STREQ(ControlErrorTexts[39], IntegratorErrorTexts[39]);
}

TEST_F(ErrorTexts, BlockNameFieldLosesItsTrailingBlank) {
  // Code 1011 is entry 11 of the block table. The name arrives as a field of eight characters, and
  // its blank must not appear before " is not defined".
  int level = 1, code = 1011;
  std::string out = capture([&] { trerru_(&level, &code, nullptr, nullptr, "TRBLOCK ", 8); });
  EXPECT_EQ(out, printed(1, "TRblock TRBLOCK is not defined.\n"));
}

TEST_F(ErrorTexts, FormatterCopiesOtherPercentSequencesAndTakesTerminatedTexts) {
  // "%ld" is an int placeholder like "%d" (the templates use both).
  const int ints[] = {7, 8};
  const double reals[] = {0.5};
  std::string out = capture([&] {
    // Width 0 means that the strings are terminated texts lying one after another, hence
    // "one\0two" for two %s. The sequences %x, %%, %l and a lone % at the end are copied as they
    // stand and use up no value: the ints 7 and 8 still go to %d and %ld.
    formatErrorText(0, "x", "a %x b %d c %% d %ld %e %s|%s %l %", reals, ints, "one\0two", 0);
  });
  EXPECT_EQ(out, "a %x b 7 c %% d 8 5.000000e-01 one|two %l %");
  // A blank field keeps its first character.
  out = capture([&] { formatErrorText(0, "x", "[%s]", nullptr, nullptr, "    ", 4); });
  EXPECT_EQ(out, "[ ]");
}

TEST_F(ErrorTexts, WrappersRaiseTheLevelByOne) {
  // Level 0 is printed as a warning and level 1 as an error; the expected headers below are
  // therefore one level above the value passed.
  int code = 1017, level = 0;
  std::string out = capture([&] {
    reportBlockError(&code, "short", &level, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr, nullptr, 0);
  });
  EXPECT_EQ(out, printed(1, BlockErrorTexts[17]));
  code = 40;
  level = 1;
  out = capture([&] { reportControlErrorArgs(&code, "short", &level); });
  EXPECT_EQ(out, printed(2, ControlErrorTexts[40]));
  code = 5;
  level = 1;
  // Only the real values are passed, so text 5 is filled from them alone; the null arguments must
  // not be needed by the chosen text.
  const double reals[] = {3.0, 1.0};
  out = capture([&] {
    reportControlError(&code, "short", &level, nullptr, nullptr, reals, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, 0);
  });
  EXPECT_EQ(out, printed(2, fill(ControlErrorTexts[5], nullptr, reals, nullptr)));
}

TEST_F(ErrorTexts, StorageWrappersPickTheirCode) {
  int value = 42;
  // The value and the name, freed of its padding, both end up in the text.
  EXPECT_EQ(capture([&] { reportStorageError(&value, "ALLOC   ", 8); }),
            printed(2, "Error in storage management (42 in ALLOC).\n"));
  // Here the code is chosen by the wording of the argument: "NOT ENOUGH" leads to entry 2 and "OUT
  // OF RANGE" to entry 3.
  EXPECT_EQ(capture([&] { reportCharStorageError("NOT ENOUGH"); }),
            printed(2, StorageErrorTexts[2]));
  EXPECT_EQ(capture([&] { reportCharStorageError("OUT OF RANGE"); }),
            printed(2, StorageErrorTexts[3]));
  EXPECT_EQ(capture([&] { reportMemoryStorageError("***** ILLEGAL ADDRESS"); }),
            printed(2, StorageErrorTexts[4]));
  EXPECT_EQ(capture([&] { reportMemoryStorageError("***** EXCEEDED"); }),
            printed(2, StorageErrorTexts[5]));
}

TEST_F(ErrorTexts, OptimiserLineGoesIntoLastErrorText) {
  int code = 5;
  // The declared length 10 cuts the sixteen characters to "abcdefghij", and nothing reaches the
  // console.
  std::string out = capture([&] { EXPECT_EQ(RPERRT(&code, "abcdefghijklmnop", 10), 1); });
  EXPECT_EQ(out, "");
  EXPECT_STREQ(LastErrorText, "\nRPERRT ERROR 5: abcdefghij\n");
  EXPECT_EQ(currentState().lastOptimiserErrorCode, 5);
  code = 13;
  // The declared length 6 is longer than the text, so three blanks fill the rest.
  RPERRT(&code, "abc", 6);
  EXPECT_STREQ(LastErrorText, "\nRPERRT ERROR 13: abc   \n");
}

TEST_F(ErrorTexts, FieldFormatters) {
  char field[32];
  int value = -12;
  formatIntegerField(&value, field, 6);
  EXPECT_STREQ(field, "-12   ");
  double real = 1.5;
  int precision = 3;
  // Three decimals give "1.500e+00", nine characters, and three blanks fill the width of 12.
  formatRealField(&real, nullptr, &precision, field, 12);
  EXPECT_STREQ(field, "1.500e+00   ");
}

TEST_F(ErrorTexts, LongFilledTextIsCutNotOverrun) {
  std::string longName(3000, 'n');
  std::string out = capture([&] {
    formatErrorText(0, "x", "%s", nullptr, nullptr, longName.c_str(), 0);
  });
  // Of 3000 characters 1999 are printed; the rest is dropped without a mark.
  EXPECT_EQ(out.size(), 1999u);
}

/*
 * Checks helpers for texts held in fields of a given length, where blanks pad the end and the
 * length is passed separately. The first tests cover conversion, blank positions and the lookup of
 * abbreviated names, which work on memory alone. The later ones capture what the printing calls
 * write, and reset the simulator state first because output goes through it.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/fixed_text.h"
#include "common/state_record.h"

TEST(FixedText, IntegerToText) {
  struct Case {
    int value, length;
    const char* field;
    int result;
  };
  // The result is the number of characters used: -123 needs four, and two blanks pad the field of
  // six. A number that does not fit fills the whole field with stars, and the result is then the
  // field length.
  const Case cases[] = {{-123, 6, "-123  ", 4}, {-123, 3, "***", 3}, {0, 1, "0", 1},
                        {2147483647, 10, "2147483647", 10}, {42, 1, "*", 1}};
  for (const Case& c : cases) {
    char field[16] = {};
    int result = 0;
    integerToText(&c.value, field, &result, c.length);
    EXPECT_EQ(std::string(field, static_cast<size_t>(c.length)), c.field) << c.value;
    EXPECT_EQ(result, c.result) << c.value;
  }
}

TEST(FixedText, BlankPositions) {
  // Positions count from 1, which leaves 0 free to mean that the field is blank.
  EXPECT_EQ(firstNonBlank("  ab  ", 6), 3);
  EXPECT_EQ(lastNonBlank("  ab  ", 6), 4);
  EXPECT_EQ(firstNonBlank("    ", 4), 0);
  EXPECT_EQ(lastNonBlank("    ", 4), 0);
  int n = 0;
  lengthWithoutTrailingBlanks("ab   ", &n, 5);
  EXPECT_EQ(n, 2);
  lengthWithoutTrailingBlanks("     ", &n, 5);
  // Unlike `lastNonBlank`, this length does not fall below 1 for a blank field.
  EXPECT_EQ(n, 1);
}

TEST(FixedText, AbbreviatedNames) {
  // Entries of 6 characters.
  const char methods[] = "DASSL IDASSLRKFIX2RKFIX3RKFIX4EULER ";
  int count = 6;
  struct Case {
    const char* name;
    int match, index;
  };
  // Indexes count from 1. "DAS" begins one entry only, while "RKFIX" begins three and so gives no
  // index. A full name is reported as exact, and "IDASSLX" fails because it is longer than the
  // entry it starts with.
  const Case cases[] = {{"DAS   ", matchUnique, 1},  {"RKFIX ", matchSeveral, 0},
                        {"EULER ", matchExact, 6},  {"RKFIX3", matchExact, 4},
                        {"LSODE ", matchNone, 0},   {"IDASSLX", matchNone, 0}};
  for (const Case& c : cases) {
    int match = 0, index = -1;
    int length = static_cast<int>(std::string(c.name).size());
    abbreviatedNameMatch(c.name, methods, &count, &match, &index, length, 6);
    EXPECT_EQ(match, c.match) << c.name;
    EXPECT_EQ(index, c.index) << c.name;
  }
  char name[7] = "eul   ";
  int mode = 1, index = 0, error = -1;
  lookupAbbreviatedName(name, &mode, methods, &count, &index, &error, 6, 6);
  EXPECT_EQ(error, 2);   // the match is case-sensitive
  char upper[7] = "EUL   ";
  // The abbreviation is replaced in place by the full entry, so the array must have room for six
  // characters.
  lookupAbbreviatedName(upper, &mode, methods, &count, &index, &error, 6, 6);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(index, 6);
  EXPECT_EQ(std::string(upper, 6), "EULER ");
  // Mode -1 moves on from the name found; `upper` now holds "EULER ", entry 6.
  mode = -1;
  lookupAbbreviatedName(upper, &mode, methods, &count, &index, &error, 6, 6);
  EXPECT_EQ(index, 1);   // the entry after the last is the first
  EXPECT_EQ(std::string(upper, 6), "DASSL ");
}

TEST(FixedText, VectorPrintsFiveValuesPerLine) {
  resetSimulatorState();
  double values[12];
  for (int k = 0; k < 12; ++k) values[k] = k + 1;
  int n = 12;
  testing::internal::CaptureStdout();
  // Level 0 goes to stdout. The blanks after "x =" are dropped, and twelve values split into lines
  // of 5, 5 and 2.
  printFixedTextVector(0, "x =   ", values, &n, 6);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "x ={ 1, 2, 3, 4, 5,\n  6, 7, 8, 9, 10,\n  11, 12 }\n");
}

TEST(FixedText, ValuesAfterTheText) {
  resetSimulatorState();
  double h = 0.001;
  int steps = 12;
  testing::internal::CaptureStdout();
  printFixedTextRealLine("step size   ", &h, 12);
  printFixedTextIntegerLine("steps", &steps, 5);
  // The two lengths at the end belong to the two texts, in their order.
  printFixedTextRealTextLine("h", &h, " seconds", 1, 8);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "step size 0.001\nsteps 12\nh 0.001 seconds\n");
}

TEST(FixedText, ErrorStreamTextsAreWholeLines) {
  // A diagnostic block printed piece by piece on the error stream: every piece is a line
  // of its own (a block without line ends ran together into one line).
  resetSimulatorState();
  double t = 2.5;
  int system = 1;
  double values[2] = {1, 2};
  int n = 2;
  testing::internal::CaptureStderr();
  // However many blanks end the text, a single one stands before the value.
  printFixedTextReal(1, "... System of equations is singular at Time =  ", &t, 48);
  printFixedTextInteger(1, "...    Linear system of equations number =", &system, 42);
  printFixedTextVector(1, "x =", values, &n, 3);
  printFixedText(1, "... Simulation continues with minimum norm solution.  ", 54);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "... System of equations is singular at Time = 2.5\n"
            "...    Linear system of equations number = 1\n"
            "x ={ 1, 2 }\n"
            "... Simulation continues with minimum norm solution.\n");
}

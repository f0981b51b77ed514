// test-model: oscillator
// The numbers of a multi-simulation input file: the fields strtod reads whole, the
// separators between them, the end of the input, and the place and text of a field that
// is no finite number, counted in lines and columns from the file's start.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "datafiles/settings_image.h"
#include "shell/multi_input.h"
#include "support/test_fixtures.h"

namespace {

// A stream over the bytes (a temporary file).
std::FILE* streamOf(const std::string& bytes) {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return nullptr;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::rewind(file);
  return file;
}

}  // namespace

TEST(MultiInput, FieldsSeparatorsAndTheEnd) {
  std::FILE* file = streamOf("1\t2.5e1;\r\n  -3,\n\n 0x10 ;; 7\v\f");
  ASSERT_NE(file, nullptr);
  MultiInput in = multiInputAt(file);
  std::vector<double> read;
  double value = 0.0;
  MultiNumberError error{};
  MultiNumberResult result;
  while ((result = readMultiNumber(&in, &value, &error)) == multiNumberRead) read.push_back(value);
  EXPECT_EQ(result, multiInputEnded);
  EXPECT_EQ(read, (std::vector<double>{1, 25, -3, 16, 7}));
  std::fclose(file);
}

TEST(MultiInput, FieldsThatAreNoFiniteNumberAndTheirPlace) {
  struct Case {
    std::string bytes;
    int good;          // numbers read before the refused field
    long line, column;
    std::string text;
    bool notFinite;
    bool tooLong = false;
  } cases[] = {
      {"1\n2x\n3", 1, 2, 1, "2x", false},
      {"  \n\n   abc", 0, 3, 4, "abc", false},
      {"1,\n,2", 1, 2, 1, ",", false},
      {"1 2;;3\t1e", 3, 1, 8, "1e", false},
      {"-inf", 0, 1, 1, "-inf", true},
      {"\r\n NaN", 0, 2, 2, "NaN", true},
      {"1e400", 0, 1, 1, "1e400", true},
      {"1." + std::string(multiNumberLength - 1, '0'), 0, 1, 1,
       "1." + std::string(multiNumberShown - 2, '0') + "...", false, true},
      {"7 " + std::string(65, '1') + "x", 1, 1, 3, std::string(multiNumberShown, '1') + "...",
       false},
      {std::string("4\n5\0", 4), 1, 2, 1, "5?", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::FILE* file = streamOf(c.bytes);
    ASSERT_NE(file, nullptr);
    MultiInput in = multiInputAt(file);
    double value = 0.0;
    MultiNumberError error{};
    for (int k = 0; k < c.good; ++k)
      EXPECT_EQ(readMultiNumber(&in, &value, &error), multiNumberRead);
    EXPECT_EQ(readMultiNumber(&in, &value, &error), multiNumberMalformed);
    EXPECT_EQ(error.line, c.line);
    EXPECT_EQ(error.column, c.column);
    EXPECT_EQ(error.text, c.text);
    EXPECT_EQ(error.notFinite, c.notFinite);
    EXPECT_EQ(error.tooLong, c.tooLong);
    std::fclose(file);
  }
}

// A number is read whole however many digits it has, up to the longest field: the value
// is the one its digits stand for, correctly rounded (pi to 80 places is M_PI).
TEST(MultiInput, LongNumbersAreReadWhole) {
  const std::string pi =
      "3.14159265358979323846264338327950288419716939937510582097494459230781640628620899";
  const std::string longest = "1." + std::string(multiNumberLength - 3, '0') + "5";
  ASSERT_EQ(longest.size(), size_t{multiNumberLength});
  std::FILE* file = streamOf(pi + ";-0." + std::string(100, '0') + "25e102\n" + longest + "\n");
  ASSERT_NE(file, nullptr);
  MultiInput in = multiInputAt(file);
  double value = 0.0;
  MultiNumberError error{};
  ASSERT_EQ(readMultiNumber(&in, &value, &error), multiNumberRead) << error.text;
  EXPECT_EQ(value, M_PI);
  ASSERT_EQ(readMultiNumber(&in, &value, &error), multiNumberRead) << error.text;
  EXPECT_EQ(value, -25.0);
  ASSERT_EQ(readMultiNumber(&in, &value, &error), multiNumberRead) << error.text;
  EXPECT_EQ(value, 1.0);
  EXPECT_EQ(readMultiNumber(&in, &value, &error), multiInputEnded);
  std::fclose(file);
}

// The header's lines count: a field after a header that ends in blank lines is placed
// by the file's own line numbers.
TEST(MultiInput, PlacesCountTheHeaderLines) {
  std::FILE* file = streamOf("omega x\r\n\r\n1 2\n3 zz\n");
  ASSERT_NE(file, nullptr);
  SimulatorSettings settings;
  initSimulatorSettings(&settings);
  MultiInput in = multiInputAt(file);
  std::vector<int> columns;
  EXPECT_EQ(readMultiInputHeader(&in, settings, &columns), 0);
  EXPECT_EQ(columns, (std::vector<int>{-1, -1}));
  double value = 0.0;
  MultiNumberError error{};
  for (int k = 0; k < 3; ++k) EXPECT_EQ(readMultiNumber(&in, &value, &error), multiNumberRead);
  EXPECT_EQ(readMultiNumber(&in, &value, &error), multiNumberMalformed);
  EXPECT_EQ(error.line, 4);
  EXPECT_EQ(error.column, 3);
  std::fclose(file);
}

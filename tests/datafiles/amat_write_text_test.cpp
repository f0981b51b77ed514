// The text layout of written matrices, byte for byte: declaration lines, integer widths,
// the float and double number forms with their limits, continuation lines, row
// comments, comment lines, character matrices and the class matrix.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "amat_test_support.h"
#include "datafiles/amat_messages.h"
#include "datafiles/amatrix.h"

namespace {


// Writes one matrix into a text file without class matrix and returns the bytes after
// the first line "#1\n".
std::string written(const Amatrix& m, const char* comment = nullptr,
                    const char* const* rowComments = nullptr, int offset = 0) {
  TemporaryDirectory dir;
  std::string path = dir.file("m.txt");
  AmatPutFile f;
  EXPECT_EQ(amatPutOpen(path.c_str(), 0, 0, nullptr, nullptr, nullptr, &f), 0);
  EXPECT_EQ(amatPutMatrixComment(&f, m, comment, rowComments, offset), 0) << LastErrorText;
  // Closing comes before readFile, so text still buffered in the stream has reached the file.
  amatPutClose(&f);
  std::string bytes = readFile(path);
  EXPECT_EQ(bytes.substr(0, 3), "#1\n");
  return bytes.substr(3);
}

std::string blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }

// The largest magnitude, 300, has three digits and the sign takes one more, so the width is 4.
// With the separating blank each value fills five characters.
TEST(AmatWriteText, IntegerWidthIsDigitsOfLargestPlusSign) {
  int32_t v[] = {5, -12, 300};
  Amatrix m{};
  amatInit(&m, "k", 1, 3, integerMatrix, v);
  EXPECT_EQ(written(m), "int k(1,3)\n    5  -12  300\n\n");

  // Column by column in memory, row by row on file; seven values to a line.
  int32_t w[18];
  for (int k = 0; k < 18; k++) w[k] = k;  // (i, j) = i + 2 j
  amatInit(&m, "wide", 2, 9, integerMatrix, w);
  // The largest value, 17, gives width 2 with no place for a sign. Each row of nine breaks into 7
  // + 2 values, and the continuation line starts with four extra blanks before " 14". An empty
  // line ends the matrix.
  EXPECT_EQ(written(m), "int wide(2,9)\n"
                        "  0  2  4  6  8 10 12\n     14 16\n"
                        "  1  3  5  7  9 11 13\n     15 17\n\n");
}

// One-digit values (with or without sign) in every column width the largest value can
// give, and as integral values beside fractional ones: the text printf gives.
TEST(AmatWriteText, OneDigitValuesAsPrintfWritesThem) {
  // The values -9 to 9 are in each column, so a sign place is needed even when the largest value
  // is positive: 12345 gives 5 + 1 = 6, -1234567 gives 7 + 1 = 8.
  for (int32_t largest : {0, -1, 9, -9, 10, 12345, -1234567, 2147483647}) {
    std::vector<int32_t> v;
    for (int32_t k = -9; k <= 9; k++) v.push_back(k);
    v.push_back(largest);
    Amatrix m{};
    amatInit(&m, "k", static_cast<int>(v.size()), 1, integerMatrix, v.data());
    int width = 1;
    // snprintf with a null buffer only returns the length. The minus sign is taken off here
    // because the next line adds one place for the whole column.
    for (int32_t x : v) width = std::max(width, std::snprintf(nullptr, 0, "%d", x) - (x < 0 ? 1 : 0));
    if (std::find_if(v.begin(), v.end(), [](int32_t x) { return x < 0; }) != v.end()) width++;
    std::string expected = "int k(" + std::to_string(v.size()) + ",1)\n";
    char text[64];
    for (int32_t x : v) {
      std::snprintf(text, sizeof text, " %*d\n", width, x);
      expected += text;
    }
    EXPECT_EQ(written(m), expected + "\n") << largest;
  }
  // The single 0.25 makes the column fractional, so the integral values must fill the same 24
  // characters as an exponent value: one blank, seven places for the number and 16 blanks behind
  // it.
  std::vector<double> d;
  for (int k = -9; k <= 9; k++) d.push_back(k);
  d.push_back(0.25);
  Amatrix m{};
  amatInit(&m, "d", static_cast<int>(d.size()), 1, doubleMatrix, d.data());
  std::string expected = "double d(" + std::to_string(d.size()) + ",1)\n";
  char text[64];
  for (int k = -9; k <= 9; k++) {
    std::snprintf(text, sizeof text, " %7d                \n", k);
    expected += text;
  }
  EXPECT_EQ(written(m), expected + "   2.500000000000000E-01\n\n");
}

// A float field is 15 characters wide. An integral value is right-aligned in the first eight, with
// seven blanks after it. 1e6 is integral too, but too large for the short form and gets an
// exponent.
TEST(AmatWriteText, FloatsIntegralShortcutExponentFormAndLimits) {
  float v[] = {1.0f, 2.5f, 1e6f};
  Amatrix m{};
  amatInit(&m, "f", 1, 3, realMatrix, v);
  EXPECT_EQ(written(m), "float f(1,3)\n" + blanks(7) + "1" + blanks(7) + "  2.5000000E+00" +
                            "  1.0000000E+06\n\n");

  float special[] = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                     std::nanf(""), -100000.0f, 100001.0f, 0.1f};
  amatInit(&m, "s", 1, 6, realMatrix, special);
  // Infinities become the largest finite float with their sign, and NaN becomes the negative one.
  // -100000 still has the short form, 100001 does not. Five fields make 75 characters, so the
  // sixth value moves to a continuation line indented by four blanks.
  EXPECT_EQ(written(m), "float s(1,6)\n  3.4028235E+38 -3.4028235E+38 -3.4028235E+38 -100000" +
                            blanks(7) + "  1.0000100E+05\n      1.0000000E-01\n\n");
}

// Each column picks its own form: if all its values are integral and small enough, it is narrow;
// otherwise its fields are 24 characters wide. Unlike integer and float matrices, a double
// continuation line has no extra indent.
TEST(AmatWriteText, DoubleColumnsIntegralOrExponentWithLineBreaks) {
  double ints[] = {1, 2, 3};
  Amatrix m{};
  amatInit(&m, "d", 3, 1, doubleMatrix, ints);
  EXPECT_EQ(written(m), "double d(3,1)\n  1\n  2\n  3\n\n");

  double mixed[] = {1, 2.5};
  amatInit(&m, "e", 2, 1, doubleMatrix, mixed);
  EXPECT_EQ(written(m), "double e(2,1)\n" + blanks(7) + "1" + blanks(16) +
                            "\n   2.500000000000000E+00\n\n");

  // A line breaks once it holds more than 70 characters: after the third exponent value.
  double half[] = {0.5, 0.5, 0.5, 0.5};
  amatInit(&m, "h", 1, 4, doubleMatrix, half);
  std::string value = "   5.000000000000000E-01";
  EXPECT_EQ(written(m), "double h(1,4)\n" + value + value + value + "\n" + value + "\n\n");

  // Integer columns count w + 2 characters: 100 and -7 next to a fractional column.
  double row[] = {100, 0.5, -7, 1e7};
  amatInit(&m, "r", 1, 4, doubleMatrix, row);
  EXPECT_EQ(written(m), "double r(1,4)\n  100   5.000000000000000E-01 -7   1.000000000000000E+07\n\n");
}

// In a plain matrix infinity and NaN are replaced by the largest finite double, positive or
// negative, rounded to 15 decimals. A matrix given as row pointers keeps INF, right-aligned in the
// 24 characters.
TEST(AmatWriteText, DoubleLimitsOnlyForPlainMatrices) {
  double v[] = {std::numeric_limits<double>::infinity(), std::nan("")};
  Amatrix m{};
  amatInit(&m, "lim", 1, 2, doubleMatrix, v);
  EXPECT_EQ(written(m), "double lim(1,2)\n  1.797693134862316E+308 -1.797693134862316E+308\n\n");

  double row0[] = {std::numeric_limits<double>::infinity(), 1.5};
  double* rows[] = {row0};
  amatInit(&m, "rows", 1, 2, doubleRowMatrix, rows);
  EXPECT_EQ(written(m), "double rows(1,2)\n" + blanks(21) + "INF   1.500000000000000E+00\n\n");
}

// The comment line goes before the declaration, and an empty one writes no line. With offset 3 the
// writer puts two blanks and "# " before each row comment; with offset 0 it appends the text
// unchanged, so the text must bring its own "#".
TEST(AmatWriteText, RowCommentsAndCommentLine) {
  int32_t v[] = {1, 2};
  const char* comments[] = {"first", "second"};
  Amatrix m{};
  amatInit(&m, "c", 2, 1, integerMatrix, v);
  EXPECT_EQ(written(m, "# two values", comments, 3),
            "# two values\nint c(2,1)\n 1  # first\n 2  # second\n\n");
  const char* own[] = {"#a", "#b"};
  EXPECT_EQ(written(m, "", own, 0), "int c(2,1)\n 1#a\n 2#b\n\n");
}

// With 0 columns the declaration takes the longest row, 3 for "abc"; a given count of 8 is
// declared as it stands and the rows are not padded to it. A null row is written as an empty line,
// and null data is accepted when there are no rows.
TEST(AmatWriteText, CharacterMatrixDeclaresLongestRowWhenNoColumnsGiven) {
  char abc[] = "abc";
  char* rows[] = {abc, nullptr};
  Amatrix m{};
  amatInit(&m, "t", 2, 0, charMatrix, rows);
  EXPECT_EQ(written(m), "char t(2,3)\nabc\n\n\n");
  amatInit(&m, "t", 2, 8, charMatrix, rows);
  EXPECT_EQ(written(m), "char t(2,8)\nabc\n\n\n");
  amatInit(&m, "none", 0, 0, charMatrix, nullptr);
  EXPECT_EQ(written(m), "char none(0,0)\n\n");
}

TEST(AmatWriteText, ClassMatrixAndListOfMatrices) {
  TemporaryDirectory dir;
  std::string path = dir.file("all.txt");
  double x[] = {1, 2};
  Amatrix m{};
  amatInit(&m, "x", 2, 1, doubleMatrix, x);
  const char* rowComments[] = {"one", "two"};
  AmatPutItem items[] = {{&m, 1, rowComments, "# the x values"}};
  ASSERT_EQ(amatPutAll(path.c_str(), 0, "Atarvrun", "1.4", nullptr, items, 1), 0);
  // The class matrix comes first, as wide as its longest row, the eight characters of the class
  // name. The null description becomes a row holding one blank. An item with 1 as its second value
  // gets "# " directly after the number.
  EXPECT_EQ(readFile(path),
            "#1\nchar Aclass(3,8)\nAtarvrun\n1.4\n \n\n# the x values\ndouble x(2,1)\n  1# one\n  2# two\n\n");

  // An empty class name writes no class matrix, only the first line.
  AmatPutFile f;
  ASSERT_EQ(amatPutOpen(path.c_str(), 0, 0, "", "1.0", "d", &f), 0);
  amatPutClose(&f);
  // The second open replaced the earlier content of the same path.
  EXPECT_EQ(readFile(path), "#1\n");
}

// Each refusal returns 1 and sets LastErrorText, and the same open file serves for the next
// attempt. For the negative row count only the return value is checked.
TEST(AmatWriteText, RefusedMatrices) {
  TemporaryDirectory dir;
  std::string path = dir.file("bad.txt");
  AmatPutFile f;
  ASSERT_EQ(amatPutOpen(path.c_str(), 0, 0, nullptr, nullptr, nullptr, &f), 0);
  double v[] = {1};
  Amatrix m{};
  amatInit(&m, "v", 1, 1, voidMatrix, v);
  EXPECT_EQ(amatPutMatrix(&f, m), 1);
  EXPECT_EQ(std::string(LastErrorText),
            amattest::format(amatMsgPutVoid, "v", 1L, 1L, path.c_str()));
  amatInit(&m, "v", 1, 1, 9, v);
  EXPECT_EQ(amatPutMatrix(&f, m), 1);
  EXPECT_EQ(std::string(LastErrorText),
            amattest::format(amatMsgPutType, "v", 1L, 1L, path.c_str(), 9L));
  amatInit(&m, nullptr, 1, 1, doubleMatrix, v);
  EXPECT_EQ(amatPutMatrix(&f, m), 1);
  EXPECT_EQ(std::string(LastErrorText), amattest::format(amatMsgPutNoName, path.c_str()));
  std::string longName(101, 'n');
  amatInit(&m, longName.c_str(), 1, 1, doubleMatrix, v);
  EXPECT_EQ(amatPutMatrix(&f, m), 1);
  EXPECT_EQ(std::string(LastErrorText),
            amattest::format(amatMsgPutLongName, longName.c_str(), path.c_str()));
  amatInit(&m, "neg", -1, 1, doubleMatrix, v);
  EXPECT_EQ(amatPutMatrix(&f, m), 1);
  amatPutClose(&f);
  // Refusals must come before the declaration line is written: after five of them the file still
  // holds nothing but its first line.
  EXPECT_EQ(readFile(path), "#1\n");

  EXPECT_EQ(amatPutOpen("/nonexistent-dir/x.txt", 0, 0, nullptr, nullptr, nullptr, &f), 1);
  EXPECT_EQ(std::string(LastErrorText),
            amattest::format(amatMsgPutOpen, "/nonexistent-dir/x.txt", "No such file or directory"));
  EXPECT_EQ(f.stream, nullptr);
}

// A file written to the standard output leaves it open for the program's later output.
TEST(AmatWriteText, StandardOutputStaysOpenAfterClose) {
  TemporaryDirectory dir;
  std::string path = dir.file("stdout.txt");
  // Text still in the buffer at the fork would be copied into the child and end up in the
  // redirected file as well.
  std::fflush(stdout);
  pid_t child = fork();
  ASSERT_NE(child, -1);
  // The child leaves through _exit, so it runs no exit handlers and none of the remaining tests.
  // Each step has its own exit code, 3 to 6, which tells the parent where it failed.
  if (child == 0) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(3);
    AmatPutFile f;
    // An empty path selects the standard output, which by now leads to the file.
    if (amatPutOpen("", 0, 0, nullptr, nullptr, nullptr, &f) != 0) _exit(4);
    double v[] = {3};
    Amatrix m{};
    amatInit(&m, "v", 1, 1, doubleMatrix, v);
    if (amatPutMatrix(&f, m) != 0) _exit(5);
    amatPutClose(&f);
    // The flush is needed because _exit does not write out stdio buffers.
    if (std::fputs("after\n", stdout) < 0 || std::fflush(stdout) != 0) _exit(6);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(readFile(path), "#1\ndouble v(1,1)\n  3\n\nafter\n");
}

TEST(AmatWriteText, WriteFailureIsReported) {
  // /dev/full accepts the open and fails every write that reaches it.
  AmatPutFile f;
  ASSERT_EQ(amatPutOpen("/dev/full", 0, 0, nullptr, nullptr, nullptr, &f), 0);
  // 20000 values of 24 characters are about 480000 bytes, far more than a usual stream buffer. The
  // write therefore fails inside amatPutMatrix, while the short first line of the open could stay
  // buffered.
  std::vector<double> v(20000, 0.25);
  Amatrix m{};
  amatInit(&m, "big", 1, 20000, doubleMatrix, v.data());
  EXPECT_EQ(amatPutMatrix(&f, m), 1);
  EXPECT_EQ(std::string(LastErrorText),
            amattest::format(amatMsgPutFailed, "big", 1L, 20000L, "/dev/full", "No space left on device"));
  amatPutClose(&f);
}

}  // namespace

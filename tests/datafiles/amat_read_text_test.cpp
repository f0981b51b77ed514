// Reading the text form: declarations, row order, comments, conversions, character
// rows, requests with dimensions and caller storage, file ends, CR LF files, and the
// round trip of what the writer writes.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "amat_test_support.h"
#include "datafiles/amat_messages.h"
#include "datafiles/amatrix.h"

namespace {


// A text file opened without class check, positioned at its first matrix.
struct TextFile {
  // The order of the members matters: path is initialised from dir. The destructor body closes the
  // file before the members are destroyed, so the stream is gone before its directory object is.
  TemporaryDirectory dir;
  std::string path;
  AmatFile file{};
  explicit TextFile(const std::string& body) : path(dir.file("m.txt")) {
    writeFile(path, body);
    // The body must begin with the "#1" line, which the open consumes. A constructor cannot use
    // ASSERT_EQ, which returns from the function, so a failed open is reported and the test goes
    // on.
    EXPECT_EQ(amatGetOpen(path.c_str(), "NoClass", nullptr, &file), 0) << LastErrorText;
  }
  ~TextFile() { amatGetClose(&file); }
};

// A null row pointer and an empty row stay distinguishable: "<null>" against "".
std::string text(const Amatrix& m, int i) {
  const char* row = static_cast<char**>(m.data)[i];
  return row != nullptr ? row : "<null>";
}

// Element (i, j) is stored at i + j * nrow. The file's rows 1 2 3 and 4 5 6 therefore lie in
// memory as 1 4 2 5 3 6: the 2 is at 0 + 1 * 2 = 2, the 4 at index 1 and the 6 at 1 + 2 * 2 = 5.
TEST(AmatReadText, RowsOnFileColumnsInMemory) {
  TextFile t("#1\ndouble x(2,3)\n1 2 3\n 4 5 6\n");
  Amatrix m{};
  ASSERT_EQ(amatGetNext(&t.file, &m), 0) << LastErrorText;
  EXPECT_STREQ(m.name, "x");
  EXPECT_EQ(m.type, doubleMatrix);
  const double* d = static_cast<double*>(m.data);
  EXPECT_EQ(d[0 + 1 * 2], 2.0);
  EXPECT_EQ(d[1 + 0 * 2], 4.0);
  EXPECT_EQ(d[1 + 2 * 2], 6.0);
  amatFree(&m);
}

TEST(AmatReadText, DeclarationScanning) {
  struct Case {
    const char* declaration;
    int result;
  } cases[] = {
      {"double x(1,1)", amatOk},
      {"double x( 1, 1)  anything after the numbers", amatOk},
      {"double\tx(1,1)", amatOk},
      {"double x (1,1)", amatError},  // blank between name and "("
      {"double x(1 ,1)", amatError},  // blank before ","
      {"integer x(1,1)", amatError},  // the message's type words are not accepted
      {"matrix x(1,1)", amatError},
      {"double x(1)", amatError},
  };
  for (const Case& c : cases) {
    // The line end belongs to the expected text, because the error quotes the declaration as it
    // was read, with its newline.
    std::string line = std::string(c.declaration) + "\n";
    TextFile t("#1\n" + line + "7\n");
    Amatrix m{};
    EXPECT_EQ(amatGetNext(&t.file, &m), c.result) << c.declaration;
    if (c.result == amatError) {
      EXPECT_EQ(std::string(LastErrorText),
                amattest::format(amatMsgDeclaration, t.path.c_str(), line.c_str()));
    }
    amatFree(&m);
  }
}

// The matrices are read in sequence from one stream, so a number or comment taken wrongly in one
// would also upset the next. The three numbers of c are spread over four lines with comments
// between them: line ends do not matter to numeric data, only the count does.
TEST(AmatReadText, NumbersCommentsAndConversions) {
  TextFile t(
      "#1 # first line comment\n"
      "int i(1,2)\n2.9 -2.9\n"
      "double c(1,3) # after the declaration\n1 # one\n#\n 2e0\n0x1p-1\n"
      "float f(1,2)\n0.1 -inf\n"
      "char s(2,20)\nab # not a comment\n# neither\n");
  Amatrix i{}, c{}, f{}, s{};
  ASSERT_EQ(amatGetNext(&t.file, &i), 0) << LastErrorText;
  // Fractions are cut towards zero and not rounded: 2.9 gives 2 and -2.9 gives -2.
  EXPECT_EQ(static_cast<int32_t*>(i.data)[0], 2);
  EXPECT_EQ(static_cast<int32_t*>(i.data)[1], -2);
  ASSERT_EQ(amatGetNext(&t.file, &c), 0) << LastErrorText;
  EXPECT_EQ(static_cast<double*>(c.data)[1], 2.0);
  EXPECT_EQ(static_cast<double*>(c.data)[2], 0.5);
  ASSERT_EQ(amatGetNext(&t.file, &f), 0) << LastErrorText;
  EXPECT_EQ(f.type, realMatrix);
  EXPECT_EQ(static_cast<float*>(f.data)[0], 0.1f);
  EXPECT_EQ(static_cast<float*>(f.data)[1], -std::numeric_limits<float>::infinity());
  ASSERT_EQ(amatGetNext(&t.file, &s), 0) << LastErrorText;
  // In character rows "#" is ordinary text, unlike in numeric data.
  EXPECT_EQ(text(s, 0), "ab # not a comment");
  EXPECT_EQ(text(s, 1), "# neither");
  // After a read ncol is the length of the longest row, 18 for "ab # not a comment", and not the
  // declared 20.
  EXPECT_EQ(s.ncol, 18);
  int endOfFile = 0;
  EXPECT_EQ(amatGetNextName(&t.file, &endOfFile), nullptr);
  EXPECT_EQ(endOfFile, 1);
  amatFree(&i);
  amatFree(&c);
  amatFree(&f);
  amatFree(&s);
}

// With a declared width of 3, "abcdef" keeps 4 characters, which lets a caller notice that the row
// was too long. The rest of the line is skipped: were "ef" left in the stream, it would be taken
// as the second row, which is the blank line here.
TEST(AmatReadText, CharacterRowsKeepDeclaredWidthPlusOne) {
  TextFile t("#1\nchar c(3,3)\nabcdef\n\nxy\n");
  Amatrix m{};
  ASSERT_EQ(amatGetNext(&t.file, &m), 0) << LastErrorText;
  EXPECT_EQ(text(m, 0), "abcd");
  EXPECT_EQ(text(m, 1), "");
  EXPECT_EQ(text(m, 2), "xy");
  EXPECT_EQ(m.ncol, 4);
  amatFree(&m);
}

// The texts fill their declared widths exactly ("Windows file" has 12 characters, "abc" has 3).
// Since a row keeps one character more than its width, a carriage return that was not removed
// would show up in the comparison.
TEST(AmatReadText, CarriageReturnsBeforeLineEndsAreIgnored) {
  TemporaryDirectory dir;
  std::string path = dir.file("crlf.txt");
  writeFile(path,
                      "#1\r\nchar Aclass(3,12)\r\nAtarvrun\r\n1.4\r\nWindows file\r\n\r\n"
                      "char names(2,3)\r\nabc\r\n\r\ndouble v(1,2)\r\n1.5\r\n-2\r\n");
  AmatFile f;
  ASSERT_EQ(amatGetOpen(path.c_str(), "Atarvrun", "1.4", &f), 0) << LastErrorText;
  char* description = amatGetDescription(&f);
  EXPECT_STREQ(description, "Windows file");
  // The description is handed over to the caller, who frees it.
  std::free(description);
  Amatrix names{}, v{};
  ASSERT_EQ(amatGetNext(&f, &names), 0) << LastErrorText;
  EXPECT_EQ(text(names, 0), "abc");
  EXPECT_EQ(text(names, 1), "");
  ASSERT_EQ(amatGetNext(&f, &v), 0) << LastErrorText;
  EXPECT_EQ(static_cast<double*>(v.data)[1], -2.0);
  amatFree(&names);
  amatFree(&v);
  amatGetClose(&f);
}

// The fields of m are the request when amatGetNext is called: 0 or null accepts anything, a
// positive dimension must match exactly, and a negative one is an upper bound. With nrow = -5 a
// matrix of 5 rows passes and one of 6 is refused.
TEST(AmatReadText, RequestedDimensionsAndNames) {
  const std::string five = "#1\ndouble x(5,1)\n1 2 3 4 5\n";
  const std::string six = "#1\ndouble x(6,1)\n1 2 3 4 5 6\n";
  {
    TextFile t(five);
    Amatrix m{};
    m.nrow = -5;
    EXPECT_EQ(amatGetNext(&t.file, &m), 0);
    amatFree(&m);
  }
  {
    TextFile t(six);
    Amatrix m{};
    m.nrow = -5;
    EXPECT_EQ(amatGetNext(&t.file, &m), amatMismatch);
    EXPECT_EQ(std::string(LastErrorText),
              amattest::format(amatMsgRowBound, "x", 6L, 1L, t.path.c_str(), 5L));
    // A refused matrix leaves neither data nor a name behind, so there is nothing to free.
    EXPECT_EQ(m.data, nullptr);
    EXPECT_EQ(m.name, nullptr);
  }
  {
    TextFile t(five);
    Amatrix m{};
    m.ncol = 2;
    EXPECT_EQ(amatGetNext(&t.file, &m), amatMismatch);
    EXPECT_EQ(std::string(LastErrorText),
              amattest::format(amatMsgColumnRequired, "x", 5L, 1L, t.path.c_str(), 2L));
  }
  {
    TextFile t(five);
    Amatrix m{};
    char wanted[] = "y";
    m.name = wanted;
    EXPECT_EQ(amatGetNext(&t.file, &m), amatMismatch);
    EXPECT_EQ(std::string(LastErrorText),
              amattest::format(amatMsgDeclarationName, t.path.c_str(), "double x(5,1)\n", "y"));
    // The requested name is still the caller's own pointer after the mismatch. It is an array on
    // the stack here, so m must not go to amatFree.
    EXPECT_EQ(m.name, wanted);
  }
  {
    TextFile t(five);
    Amatrix m{};
    m.type = charMatrix;
    EXPECT_EQ(amatGetNext(&t.file, &m), amatMismatch);
    EXPECT_EQ(std::string(LastErrorText),
              amattest::format(amatMsgNotChar, "x", 5L, 1L, t.path.c_str(), "double"));
  }
}

// An empty matrix is not a failure that stops the reading: name and dimensions are filled in, only
// the data is null, and the stream stands at the next matrix, as the read of k shows. The name
// still has to be freed.
TEST(AmatReadText, EmptyMatrixGivesResultOneWithItsText) {
  TextFile t("#1\ndouble e(0,3)\nint k(1,1)\n4\n");
  Amatrix m{};
  EXPECT_EQ(amatGetNext(&t.file, &m), amatEmpty);
  EXPECT_EQ(std::string(LastErrorText),
            amattest::format(amatMsgZeroElements, "e", 0L, 3L, t.path.c_str()));
  EXPECT_STREQ(m.name, "e");
  EXPECT_EQ(m.nrow, 0);
  EXPECT_EQ(m.ncol, 3);
  EXPECT_EQ(m.data, nullptr);
  Amatrix k{};
  EXPECT_EQ(amatGetNext(&t.file, &k), 0);
  amatFree(&m);
  amatFree(&k);
}

TEST(AmatReadText, FloatsIntoCallerDoubleStorageAreConverted) {
  TextFile t("#1\nfloat f(1,2)\n0.1 2.5\nfloat g(1,1)\n0.1\n");
  double storage[2] = {-1, -1};
  Amatrix m{};
  amatInit(&m, nullptr, 1, 2, doubleMatrix, storage);
  ASSERT_EQ(amatGetNext(&t.file, &m), 0) << LastErrorText;
  EXPECT_EQ(m.type, doubleMatrix);
  // The value passes through single precision on its way, so the double holds what 0.1f holds and
  // not the nearest double to 0.1.
  EXPECT_EQ(storage[0], static_cast<double>(0.1f));
  EXPECT_EQ(storage[1], 2.5);
  // Only the name was allocated by the read. amatFree would also release the data, which is the
  // array on the stack.
  std::free(m.name);
  // Without caller storage a double request on a float matrix keeps single precision.
  Amatrix g{};
  g.type = doubleMatrix;
  ASSERT_EQ(amatGetNext(&t.file, &g), 0);
  EXPECT_EQ(g.type, realMatrix);
  EXPECT_EQ(static_cast<float*>(g.data)[0], 0.1f);
  amatFree(&g);
}

TEST(AmatReadText, CallerStorageIsNeverOverrun) {
  TextFile t("#1\ndouble x(3,1)\n1 2 3\n");
  double storage[2] = {0, 0};
  Amatrix m{};
  // Storage without a full request (any number of rows) is a programming error.
  amatInit(&m, nullptr, 0, 1, doubleMatrix, storage);
  // The file has 3 rows and the storage holds 2 values. A request of 0 rows gives the reader no
  // size to check against, so it refuses before writing, and storage[0] stays 0.
  EXPECT_EQ(amatGetNext(&t.file, &m), amatError);
  EXPECT_EQ(std::string(LastErrorText),
            amattest::format(amatMsgStorageNotDefined, "x", 3L, 1L, t.path.c_str(), 0L, 1L,
                             "doubleMatrix"));
  EXPECT_EQ(storage[0], 0.0);

  // A caller's row array holds no more rows than its request, also for a matrix
  // without elements.
  TextFile e("#1\nchar c(5,0)\n\n\n\n\n\n");
  // Even with 0 columns each row needs a pointer: 5 rows would write 5 pointers into this array of
  // 2. The bound has to be checked before the matrix is treated as empty.
  char* rows[2] = {nullptr, nullptr};
  amatInit(&m, nullptr, -2, 0, charMatrix, rows);
  EXPECT_EQ(amatGetNext(&e.file, &m), amatMismatch);
  EXPECT_EQ(std::string(LastErrorText), amattest::format(amatMsgRowBound, "c", 5L, 0L, e.path.c_str(), 2L));
  // After the mismatch the request is as it was, bound included.
  EXPECT_EQ(m.nrow, -2);
  EXPECT_EQ(m.name, nullptr);
}

// Two sizes look alike but fail differently. 70000 * 70000 is 4900000000, above the largest 32-bit
// int 2147483647, so the declaration itself is an error. 1000000 * 1000 is 1000000000, which fits,
// so the reading begins and finds the end of the file after two numbers. In every case the data
// pointer must end up null.
TEST(AmatReadText, FileEndsAndBadNumbers) {
  struct Case {
    const char* body;
    int result;
  } cases[] = {
      {"#1\ndouble x(1,3)\n1 2\n", amatEndOfFile},          // data end early
      {"#1\ndouble x(1,2)\n1 abc\n", amatError},             // not a number
      {"#1\nint x(1,1)\n1e20\n", amatError},                 // no int
      {"#1\nchar c(3,2)\nab\n", amatEndOfFile},              // rows missing
      {"#1\ndouble x(-1,2)\n", amatError},                   // negative rows
      {"#1\ndouble x(70000,70000)\n1\n", amatError},         // elements overflow an int
      {"#1\ndouble x(1000000,1000)\n1 2\n", amatEndOfFile},  // far more than the file holds
  };
  for (const Case& c : cases) {
    TextFile t(c.body);
    Amatrix m{};
    EXPECT_EQ(amatGetNext(&t.file, &m), c.result) << c.body << LastErrorText;
    EXPECT_EQ(m.data, nullptr);
  }
  TextFile t("#1\ndouble x(70000,70000)\n");
  Amatrix m{};
  amatGetNext(&t.file, &m);
  EXPECT_EQ(std::string(LastErrorText),
            amattest::format(amatMsgTooLarge, "x", 70000L, 70000L, t.path.c_str()));
}

TEST(AmatReadText, NextNameAtEndAndAfterDamagedHeader) {
  TextFile t("#1\ndouble x(1,1)\n1\n");
  int endOfFile = -1;
  // Asking for the name does not use up the matrix: the amatGetNext below still reads x. The
  // returned name belongs to the caller.
  char* name = amatGetNextName(&t.file, &endOfFile);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "x");
  std::free(name);
  Amatrix m{};
  char request[] = "x";
  m.name = request;
  ASSERT_EQ(amatGetNext(&t.file, &m), 0);
  // The name in m is the request array on the stack, so only the data is freed.
  std::free(m.data);
  EXPECT_EQ(amatGetNextName(&t.file, &endOfFile), nullptr);
  EXPECT_EQ(endOfFile, 1);
  EXPECT_EQ(std::string(LastErrorText),
            amattest::format(amatMsgHeaderRead, t.path.c_str(), amatEofAtHeader));

  TextFile damaged("#1\ndoubel x(1,1)\n1\n");
  // Null alone does not tell the end of the file from a damaged header; endOfFile does. It still
  // holds 1 from the call before, so the 0 proves that this call sets it.
  EXPECT_EQ(amatGetNextName(&damaged.file, &endOfFile), nullptr);
  EXPECT_EQ(endOfFile, 0);
}

// What the writer writes reads back to the value the text denotes, and writing that
// value again gives the same text: zeros, subnormals, the largest double, infinities
// and NaN included.
TEST(AmatReadText, DoublesRoundTripThroughTheText) {
  // The list joins values that 16 digits hold with some that they do not, such as 1.0 / 3.0. The
  // indexes used further down refer to this order, so new values belong at the end.
  const double values[] = {0.0,
                           -0.0,
                           0.1,
                           1.0 / 3.0,
                           -123456.789,
                           5e-324,
                           2.2250738585072014e-308,
                           DBL_MAX,
                           -DBL_MAX,
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::nan(""),
                           1e300,
                           99999.0,
                           100001.0};
  const int n = static_cast<int>(sizeof values / sizeof values[0]);
  TemporaryDirectory dir;
  // A doubleRowMatrix takes one pointer per row, here a single one. The cast only satisfies the
  // pointer type. The name is a literal and the row is the caller's, so m is not freed.
  auto writeRow = [&](const double* row, const std::string& path) {
    double* rows[] = {const_cast<double*>(row)};
    Amatrix m{};
    amatInit(&m, "v", 1, n, doubleRowMatrix, rows);
    EXPECT_EQ(amatPutFile(path.c_str(), 0, m), 0) << LastErrorText;
  };
  std::string first = dir.file("first.txt"), second = dir.file("second.txt");
  writeRow(values, first);
  Amatrix back{};
  ASSERT_EQ(amatRead(first.c_str(), &back), 0) << LastErrorText;
  ASSERT_EQ(back.type, doubleMatrix);
  const double* read = static_cast<double*>(back.data);
  // The matrix read back is stored by columns, but with one row its values lie side by side in the
  // same order as a row, so the data can be written as it is.
  writeRow(read, second);
  // Equal files are the whole check for the values at indexes 1, 3, 4 and 6, which are left out of
  // the bit comparison below.
  EXPECT_EQ(readFile(first), readFile(second));
  // Values the 16-digit form holds exactly come back bit for bit.
  for (int k : {0, 2, 5, 7, 8, 9, 10, 12, 13, 14})
    EXPECT_EQ(std::memcmp(&read[k], &values[k], sizeof(double)), 0) << k << " " << read[k];
  EXPECT_TRUE(std::isnan(read[11]));
  amatFree(&back);
}

}  // namespace

namespace {

// Every double token is read as the C library's strtod converts it (values beyond the
// largest double as the largest), bit for bit: plain decimals, signs, exponent forms,
// hexadecimal, infinities and NaN, underflow and overflow.
TEST(AmatReadText, DoubleTokensReadAsStrtodConvertsThem) {
  // Several tokens sit on a rounding border. 9007199254740993 is 2^53 + 1, halfway between two
  // doubles, and goes to the even one, 9007199254740992. 2.4703282292062328e-324 is just above
  // half the smallest subnormal and rounds up to it, while the same number ending in 7 is below
  // and gives 0.
  const char* tokens[] = {
      "0", "-0", "+0", "1", "-1", "+2.5", "10550", "2.881500000000000E+02", "-1.612074502247910E-04",
      "6.123233995736770E-17", ".5", "5.", "-.25e1", "1e5", "1E+005", "0.30000000000000004",
      "9007199254740993", "123456789012345678901234567890", "1.7976931348623157e308",
      "1.7976931348623159e308", "-1e309", "2.2250738585072011e-308", "4.9406564584124654e-324",
      "2e-324", "1e-400", "-1e-400", "0x1p-1", "0X1.8P+1", "inf", "-Infinity", "nan",
      "0.1000000000000000055511151231257827", "2.4703282292062328e-324",
      "2.4703282292062327e-324", "1.00000000000000011102230246251565404236316680908203125",
      "1.00000000000000011102230246251565404236316680908203124"};
  std::string body = "#1\ndouble v(1," + std::to_string(sizeof tokens / sizeof tokens[0]) + ")\n";
  for (const char* token : tokens) body += std::string(token) + " ";
  TextFile t(body + "\n");
  Amatrix m{};
  ASSERT_EQ(amatGetNext(&t.file, &m), 0) << LastErrorText;
  const double* read = static_cast<double*>(m.data);
  for (size_t k = 0; k < sizeof tokens / sizeof tokens[0]; ++k) {
    double expected = std::strtod(tokens[k], nullptr);
    // strtod turns an overflow into an infinity, but the reader gives the largest double with the
    // same sign: -1e309 is expected as -DBL_MAX. An infinity that was written as such contains an
    // "i" or "I" and is left alone.
    if (std::isinf(expected) && std::strpbrk(tokens[k], "iI") == nullptr)
      expected = std::copysign(DBL_MAX, expected);  // overflow, not an infinity written
    // Comparing the bits tells -0 from 0, as for "-1e-400", and lets a NaN equal itself, which ==
    // would not.
    uint64_t a, b;
    std::memcpy(&a, &read[k], sizeof a);
    std::memcpy(&b, &expected, sizeof b);
    EXPECT_EQ(a, b) << tokens[k];
  }
  amatFree(&m);
}

// The same over a sweep of finite doubles in their shortest-exact and 16-digit texts.
TEST(AmatReadText, SweepOfDecimalTokensReadAsStrtodConvertsThem) {
  // The fixed start value makes the sweep the same on every run. Unsigned arithmetic wraps modulo
  // 2^64, and each state is taken as the bits of a double, so the values spread over the whole
  // range of exponents.
  uint64_t state = 0x2545F4914F6CDD1DULL;
  std::vector<std::string> tokens;
  while (tokens.size() < 4000) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    double v;
    std::memcpy(&v, &state, sizeof v);
    // Bit patterns of infinities and NaNs are passed over without counting, so the loop runs until
    // 4000 finite values are collected.
    if (!std::isfinite(v)) continue;
    char text[64];
    // The parity of the count picks the form: 16 significant digits for tokens 0, 2, 4 and so on,
    // 17 for the others. Either text is far shorter than the buffer.
    std::snprintf(text, sizeof text, tokens.size() % 2 ? "%.17g" : "%.15E", v);
    tokens.push_back(text);
  }
  std::string body = "#1\ndouble v(1," + std::to_string(tokens.size()) + ")\n";
  // The declaration says one row, yet each token gets its own line.
  for (const std::string& token : tokens) body += token + "\n";
  TextFile t(body);
  Amatrix m{};
  ASSERT_EQ(amatGetNext(&t.file, &m), 0) << LastErrorText;
  const double* read = static_cast<double*>(m.data);
  for (size_t k = 0; k < tokens.size(); ++k) {
    const double expected = std::strtod(tokens[k].c_str(), nullptr);
    // An assertion stops at the first difference instead of reporting up to 4000 of them.
    ASSERT_EQ(std::memcmp(&read[k], &expected, sizeof expected), 0) << tokens[k];
  }
  amatFree(&m);
}

}  // namespace

// MAT level 4: files written by scipy read with the right types and values, our files
// load in scipy.io.loadmat and matio's matdump, the transposed (binTrans) layout, and
// damaged or foreign files refused with their message and result code.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <thread>

#include <sys/stat.h>

#include "amat_test_support.h"
#include "datafiles/amat_messages.h"
#include "datafiles/amatrix.h"

namespace {


// Bytes in the host's own order. The type words used with it have no thousands digit, which in MAT
// level 4 means little-endian data, so the files built here suit a little-endian host.
std::string int32Bytes(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// A MAT level 4 header with its name (zero byte included).
std::string matHeader(int32_t type, int32_t mrows, int32_t ncols, int32_t imagf,
                      const std::string& name) {
  // Five 4-byte words, then the name. The name length counts the terminating zero byte: for "x" it
  // is 2, and the header takes 20 + 2 = 22 bytes.
  return int32Bytes(type) + int32Bytes(mrows) + int32Bytes(ncols) + int32Bytes(imagf) +
         int32Bytes(static_cast<int32_t>(name.size() + 1)) + name + std::string(1, '\0');
}

std::string doubleBytes(std::initializer_list<double> values) {
  std::string s;
  for (double v : values) s.append(reinterpret_cast<const char*>(&v), 8);
  return s;
}

// A null row gives a visible marker, as building a string from a null pointer is undefined.
std::string rowText(const Amatrix& m, int i) {
  const char* row = static_cast<char**>(m.data)[i];
  return row != nullptr ? row : "<null>";
}

// Compares representations, because == takes -0.0 and 0.0 as equal and would miss a lost sign.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Writes a scipy MAT v4 file with the given python dictionary expression.
void savemat(const TemporaryDirectory& dir, const std::string& path,
             const std::string& dictionary) {
  // The dictionary is pasted into the script as source, while the path goes in as an argument and
  // needs no quoting for Python.
  const ProgramResult run = runPython(
      dir,
      "import sys\nimport numpy as np\nimport scipy.io as sio\n"
      "sio.savemat(sys.argv[1], " + dictionary + ", format='4')\n",
      path);
  // A failed ASSERT leaves only this helper, not the test that called it; the test then goes on
  // and fails at opening the file.
  ASSERT_EQ(run.exitCode, 0) << run.out;
}

std::string loadmat(const TemporaryDirectory& dir, const std::string& path) {
  const ProgramResult run = runPython(dir, amattest::loadmatDescriber, path);
  const std::string& out = run.out;
  // EXPECT, because ASSERT returns without a value and cannot be used in a function that returns a
  // string.
  EXPECT_EQ(run.exitCode, 0) << out;
  return out;
}

TEST(AmatBinary, ScipyFilesReadWithTheirTypesAndValues) {
  TemporaryDirectory dir;
  std::string path = dir.file("scipy.mat");
  savemat(dir, path,
          "{'d': np.array([[1.5, -2.0, 3.25], [0.1, -0.0, 1e300]]),"
          " 'f': np.array([[0.1, -2.5]], dtype=np.float32),"
          " 'i': np.array([[1, -2, 2147483647, -2147483648]], dtype=np.int32),"
          " 'c': np.array(['ab', 'abcd'])}");
  AmatFile f;
  ASSERT_EQ(amatGetOpen(path.c_str(), "NoClass", nullptr, &f), 0) << LastErrorText;
  Amatrix d{}, fl{}, i{}, c{};
  ASSERT_EQ(amatGetNext(&f, &d), 0) << LastErrorText;
  EXPECT_STREQ(d.name, "d");
  // Type and shape are asserted before the data is cast: with another element type the loop below
  // would misread the buffer.
  ASSERT_EQ(d.type, doubleMatrix);
  ASSERT_EQ(d.nrow, 2);
  ASSERT_EQ(d.ncol, 3);
  const double* dv = static_cast<double*>(d.data);
  const double expected[] = {1.5, 0.1, -2.0, -0.0, 3.25, 1e300};  // column by column
  for (int k = 0; k < 6; k++) EXPECT_TRUE(sameBits(dv[k], expected[k])) << k;

  ASSERT_EQ(amatGetNext(&f, &fl), 0) << LastErrorText;
  ASSERT_EQ(fl.type, realMatrix);
  EXPECT_EQ(static_cast<float*>(fl.data)[0], 0.1f);
  EXPECT_EQ(static_cast<float*>(fl.data)[1], -2.5f);

  ASSERT_EQ(amatGetNext(&f, &i), 0) << LastErrorText;
  ASSERT_EQ(i.type, integerMatrix);
  const int32_t* iv = static_cast<int32_t*>(i.data);
  EXPECT_EQ(iv[0], 1);
  EXPECT_EQ(iv[1], -2);
  EXPECT_EQ(iv[2], 2147483647);
  // Written as a subtraction, since 2147483648 does not fit an int and so its negation is not an
  // int constant either.
  EXPECT_EQ(iv[3], -2147483647 - 1);

  ASSERT_EQ(amatGetNext(&f, &c), 0) << LastErrorText;
  ASSERT_EQ(c.type, charMatrix);
  ASSERT_EQ(c.nrow, 2);
  EXPECT_EQ(rowText(c, 0), "ab");
  EXPECT_EQ(rowText(c, 1), "abcd");
  // The rows are stored padded to the longest, 4 characters. Reading strips the blanks from "ab",
  // yet the column count stays at the longest row.
  EXPECT_EQ(c.ncol, 4);
  int endOfFile = 0;
  // A null name alone does not say why there is none; the flag set to 1 tells that the file has
  // ended.
  EXPECT_EQ(amatGetNextName(&f, &endOfFile), nullptr);
  EXPECT_EQ(endOfFile, 1);
  amatGetClose(&f);
  for (Amatrix* m : {&d, &fl, &i, &c}) amatFree(m);
}

TEST(AmatBinary, SinglePrecisionIntoDoubles) {
  TemporaryDirectory dir;
  std::string path = dir.file("single.mat");
  savemat(dir, path, "{'a': np.array([[0.1, 3.0]], dtype=np.float32), 'b': np.array([[0.1]], dtype=np.float32),"
                     " 'c': np.array([[0.1, -7.9]], dtype=np.float32)}");
  AmatFile f;
  ASSERT_EQ(amatGetOpen(path.c_str(), "NoClass", nullptr, &f), 0);
  // Caller storage for doubles receives the values converted to double.
  double storage[2] = {0, 0};
  Amatrix a{};
  // Type and storage are set before the read, which makes them the request: the file's floats are
  // widened into this array.
  amatInit(&a, nullptr, 1, 2, doubleMatrix, storage);
  ASSERT_EQ(amatGetNext(&f, &a), 0) << LastErrorText;
  EXPECT_EQ(a.type, doubleMatrix);
  // The expected value is the float nearest 0.1 widened to double, which differs from the double
  // 0.1, so comparing with plain 0.1 would fail.
  EXPECT_EQ(storage[0], static_cast<double>(0.1f));
  EXPECT_EQ(storage[1], 3.0);
  // The data is a local array, so only the name, which the read allocated, is released here.
  std::free(a.name);
  // realType 3 without storage: doubles; an int request truncates.
  Amatrix b{}, c{};
  ASSERT_EQ(amatGetNextPrec(&f, &b, doubleMatrix), 0);
  EXPECT_EQ(b.type, doubleMatrix);
  EXPECT_EQ(static_cast<double*>(b.data)[0], static_cast<double>(0.1f));
  // Setting the type on an otherwise empty matrix asks for that type. Truncation goes towards
  // zero: 0.1 becomes 0 and -7.9 becomes -7, where rounding down would give -8.
  c.type = integerMatrix;
  ASSERT_EQ(amatGetNext(&f, &c), 0);
  EXPECT_EQ(static_cast<int32_t*>(c.data)[0], 0);
  EXPECT_EQ(static_cast<int32_t*>(c.data)[1], -7);
  amatGetClose(&f);
  amatFree(&b);
  amatFree(&c);
}

// Damaged and foreign files: each gives its message and result code.
TEST(AmatBinary, RefusedFiles) {
  TemporaryDirectory dir;
  std::string scipyPath = dir.file("z.mat");
  // The complex matrix comes first, so the first read must already refuse it although a valid
  // matrix follows.
  savemat(dir, scipyPath, "{'z': np.array([[1+2j, 3]]), 'after': np.array([[1.0]])}");
  // A valid file of 22 header bytes and 16 data bytes. Without its last 3 bytes the second double
  // is incomplete; its first 10 bytes end in the middle of the third header word.
  std::string good = matHeader(0, 1, 2, 0, "x") + doubleBytes({1, 2});

  struct Case {
    const char* what;
    std::string bytes;
    int result;
    std::string message;  // with %s for the path
  };
  std::string p = "%s";
  // In the type words the tens digit gives the number format and the units digit the kind of
  // matrix: 30 is 16-bit integers, 52 has kind 2, and 11 is text held as floats. 70000 x 70000 is
  // 4900000000 elements, beyond a 32-bit count. The name cut at 23 bytes keeps the five words and
  // 3 letters of "longname".
  Case cases[] = {
      {"complex", readFile(scipyPath), amatError,
       amattest::format(amatMsgComplex, "z", p.c_str(), 1L)},
      {"data cut short", good.substr(0, good.size() - 3), amatEndOfFile,
       amattest::format(amatMsgNumericData, "x", 1L, 2L, p.c_str())},
      {"header cut short", good.substr(0, 10), amatError,
       amattest::format(amatMsgHeaderRead, p.c_str(), amatEofReached)},
      {"name cut short", matHeader(0, 1, 1, 0, "longname").substr(0, 23), amatError,
       amattest::format(amatMsgHeaderRead, p.c_str(), amatEofReached)},
      {"rows x columns overflow", matHeader(0, 70000, 70000, 0, "x") + doubleBytes({1}), amatError,
       amattest::format(amatMsgTooLarge, "x", 70000L, 70000L, p.c_str())},
      {"more data declared than stored", matHeader(0, 1000000, 1000, 0, "x") + doubleBytes({1}),
       amatEndOfFile, amattest::format(amatMsgNumericData, "x", 1000000L, 1000L, p.c_str())},
      {"negative name length", int32Bytes(0) + int32Bytes(1) + int32Bytes(1) + int32Bytes(0) +
                                   int32Bytes(-5) + "x",
       amatError, amattest::format(amatMsgNameLength, p.c_str(), -5L)},
      {"huge name length", int32Bytes(0) + int32Bytes(1) + int32Bytes(1) + int32Bytes(0) +
                               int32Bytes(2147483647) + "x",
       amatError, amattest::format(amatMsgHeaderRead, p.c_str(), amatEofReached)},
      {"big-endian doubles", std::string("\0\0\x03\xe8\0\0\0\x01\0\0\0\x01\0\0\0\0\0\0\0\x02x\0", 22) +
                                 std::string(8, '\0'),
       amatError, amattest::format(amatMsgIncorrectFormat, p.c_str())},
      {"16-bit integers", matHeader(30, 1, 1, 0, "s") + std::string(2, '\0'), amatError,
       amattest::format(amatMsgNumericPrecision, 3, "s", p.c_str())},
      {"type flag 2", matHeader(52, 1, 1, 0, "t") + std::string(1, 'a'), amatError,
       amattest::format(amatMsgTypeFlag, 2, "t", p.c_str())},
      {"characters as floats", matHeader(11, 1, 1, 0, "c") + std::string(4, '\0'), amatError,
       amattest::format(amatMsgCharPrecision, 1, "c", 1L, 1L, p.c_str())},
      {"text rows declared beyond the file", matHeader(1, 1073741824, 1, 0, "Aclass"),
       amatEndOfFile,
       amattest::format(amatMsgTextRow, "Aclass", 1073741824L, 1L, p.c_str(), amatEofReached)},
      {"negative rows", matHeader(0, -1, 1, 0, "n"), amatError,
       amattest::format(amatMsgRowNegative, -1L, "n", p.c_str())},
      // Zero bytes (a device of zeros gives them without end) are no header: the name
      // length counts at least the name's terminating zero byte.
      {"zero bytes", std::string(40, '\0'), amatError,
       amattest::format(amatMsgNameLength, p.c_str(), 0L)},
  };
  // The big-endian file is a valid MAT level 4 file for scipy.
  std::string bigEndian = dir.file("big.mat");
  // Position 8 is the big-endian case, counted from 0; a case inserted before it shifts this
  // index.
  writeFile(bigEndian, cases[8].bytes);
  // scipy accepts the file and shows its eight zero bytes as 0.0, so the refusal below concerns
  // the byte order and not damage.
  EXPECT_EQ(loadmat(dir, bigEndian), "x (1, 1) >f8 [[0.0]]\n");

  for (const Case& c : cases) {
    std::string path = dir.file("bad.mat");
    writeFile(path, c.bytes);
    AmatFile f;
    // Opening with "NoClass" succeeds even for damaged files; the header and data are judged by
    // the read that follows.
    ASSERT_EQ(amatGetOpen(path.c_str(), "NoClass", nullptr, &f), 0) << c.what;
    Amatrix m{};
    EXPECT_EQ(amatGetNext(&f, &m), c.result) << c.what;
    EXPECT_EQ(std::string(LastErrorText), amattest::format(c.message.c_str(), path.c_str())) << c.what;
    // A refused read leaves neither data nor name behind, so there is nothing to free before the
    // next case.
    EXPECT_EQ(m.data, nullptr) << c.what;
    EXPECT_EQ(m.name, nullptr) << c.what;
    amatGetClose(&f);
  }
}

TEST(AmatBinary, TypeWordsOfEachElementType) {
  TemporaryDirectory dir;
  std::string path = dir.file("types.mat");
  float fv = 2.5f;
  int32_t iv = -9;
  // The type words cover int32 (20), float (10), double (0), text as bytes (51) and text as
  // doubles (1). In the last one each character code is a double: 104 and 105 read as "hi". The
  // blank that ends "ab " is stripped on reading.
  writeFile(path, matHeader(20, 1, 1, 0, "i") + int32Bytes(iv) + matHeader(10, 1, 1, 0, "f") +
                                std::string(reinterpret_cast<char*>(&fv), 4) + matHeader(0, 1, 1, 0, "d") +
                                doubleBytes({-4.75}) + matHeader(51, 1, 3, 0, "c") + "ab " +
                                matHeader(1, 1, 2, 0, "cd") + doubleBytes({104, 105}));
  AmatFile f;
  ASSERT_EQ(amatGetOpen(path.c_str(), "NoClass", nullptr, &f), 0);
  Amatrix m[5] = {};
  const int types[] = {integerMatrix, realMatrix, doubleMatrix, charMatrix, charMatrix};
  for (int k = 0; k < 5; k++) {
    ASSERT_EQ(amatGetNext(&f, &m[k]), 0) << k << LastErrorText;
    EXPECT_EQ(m[k].type, types[k]) << k;
  }
  EXPECT_EQ(static_cast<int32_t*>(m[0].data)[0], -9);
  EXPECT_EQ(static_cast<float*>(m[1].data)[0], 2.5f);
  EXPECT_EQ(static_cast<double*>(m[2].data)[0], -4.75);
  EXPECT_EQ(rowText(m[3], 0), "ab");
  EXPECT_EQ(rowText(m[4], 0), "hi");
  amatGetClose(&f);
  for (Amatrix& x : m) amatFree(&x);
}

// A binNormal file of our own with double, int32, float and char matrices loads in
// scipy and matdump with the right shapes, types and values, and reads back exactly.
TEST(AmatBinary, WrittenFilesLoadInScipyAndMatdump) {
  TemporaryDirectory dir;
  std::string path = dir.file("ours.mat");
  double d[] = {1.5, 0.1, -2.0, -0.0, 3.25, 1e300};  // 2 x 3, column by column
  int32_t iv[] = {7, -8, 9};
  float fv[] = {0.5f, -1.25f};
  char ab[] = "ab", abcd[] = "abcd";
  // The third row is null. It is written as a row of blanks, which is how scipy shows it below.
  char* rows[] = {ab, abcd, nullptr};
  Amatrix md{}, mi{}, mf{}, mc{};
  amatInit(&md, "d", 2, 3, doubleMatrix, d);
  amatInit(&mi, "i", 3, 1, integerMatrix, iv);
  amatInit(&mf, "f", 1, 2, realMatrix, fv);
  // The column count is given as 0: for text the width follows from the longest row, here 4 for
  // "abcd".
  amatInit(&mc, "c", 3, 0, charMatrix, rows);
  AmatPutItem items[] = {{&md, 0, nullptr, nullptr}, {&mi, 0, nullptr, nullptr},
                         {&mf, 0, nullptr, nullptr}, {&mc, 0, nullptr, nullptr}};
  // The class matrix is written ahead of the four items. Its four rows are padded to 11
  // characters, the length of "description", which explains the 4x11 expected from matdump.
  ASSERT_EQ(amatPutAll(path.c_str(), 1, "Atest", "1.0", "description", items, 4), 0) << LastErrorText;

  EXPECT_EQ(loadmat(dir, path),
            "Aclass (4,) <U11 ['Atest      ', '1.0        ', 'description', 'binNormal  ']\n"
            "d (2, 3) <f8 [[1.5, -2.0, 3.25], [0.1, -0.0, 1e+300]]\n"
            "i (3, 1) <i4 [[7], [-8], [9]]\n"
            "f (1, 2) <f4 [[0.5, -1.25]]\n"
            "c (3,) <U4 ['ab  ', 'abcd', '    ']\n");
  const ProgramResult whosRun = runCommand("/usr/bin/matdump -f whos " + path, dir);
  const std::string& whos = whosRun.out;
  EXPECT_EQ(whosRun.exitCode, 0) << whos;
  // Only the presence of each name and shape is checked, not the layout of matdump's table.
  for (const char* line : {"Aclass ", "4x11", "d ", "2x3", "i ", "3x1", "f ", "1x2", "c ", "3x4"})
    EXPECT_NE(whos.find(line), std::string::npos) << line << "\n" << whos;

  // Row 0 of the character matrix is stored a, b, blank, blank (no zero byte).
  std::string bytes = readFile(path);
  // The text matrix is the last in the file, so everything after its header must be its 3 x 4 = 12
  // characters. They run column by column: "aa ", "bb ", " c ", " d ". Any trailing byte would
  // fail the comparison.
  std::string header = matHeader(51, 3, 4, 0, "c");
  size_t at = bytes.find(header);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(bytes.substr(at + header.size()), std::string("aa bb  c  d ", 12));

  AmatFile f;
  ASSERT_EQ(amatGetOpen(path.c_str(), "Atest", "1.0", &f), 0) << LastErrorText;
  EXPECT_EQ(f.transposed, 0);
  Amatrix back{};
  ASSERT_EQ(amatGetNext(&f, &back), 0);
  for (int k = 0; k < 6; k++) EXPECT_TRUE(sameBits(static_cast<double*>(back.data)[k], d[k]));
  amatFree(&back);
  amatGetClose(&f);
}

// binTrans stores every matrix but the class matrix transposed: scipy sees columns x
// rows; our reader restores the matrix.
TEST(AmatBinary, TransposedFilesStoreMatricesTransposed) {
  TemporaryDirectory dir;
  std::string path = dir.file("trans.mat");
  double d[] = {1, 4, 2, 5, 3, 6};  // [[1 2 3]; [4 5 6]]
  // Unlike the double matrix, this one is given as an array of row pointers, so both memory
  // layouts pass through the transposing writer.
  float r0[] = {1.5f, -0.0f}, r1[] = {std::numeric_limits<float>::infinity(), 2.0f};
  float* frows[] = {r0, r1};
  char one[] = "one", three[] = "three";
  char* names[] = {one, three};
  Amatrix md{}, mr{}, mc{};
  amatInit(&md, "d", 2, 3, doubleMatrix, d);
  amatInit(&mr, "r", 2, 2, realRowMatrix, frows);
  amatInit(&mc, "names", 2, 0, charMatrix, names);
  AmatPutFile w;
  ASSERT_EQ(amatPutOpen(path.c_str(), 1, 1, "Atrajectory", "1.1", "trans", &w), 0);
  ASSERT_EQ(amatPutMatrix(&w, md), 0);
  ASSERT_EQ(amatPutMatrix(&w, mr), 0);
  // The shorter row is filled with zero bytes instead of blanks, "one" followed by two of them, to
  // match the width of "three".
  ASSERT_EQ(amatPutMatrixPad(&w, mc, '\0'), 0);
  amatPutClose(&w);

  // The names come out as 5 rows of 2 because each stored row takes one character from every name:
  // "ot", "nh", "er", then a zero byte with "e" twice. The class matrix keeps its normal
  // orientation.
  EXPECT_EQ(loadmat(dir, path),
            "Aclass (4,) <U11 ['Atrajectory', '1.1        ', 'trans      ', 'binTrans   ']\n"
            "d (3, 2) <f8 [[1.0, 4.0], [2.0, 5.0], [3.0, 6.0]]\n"
            "r (2, 2) <f4 [[1.5, inf], [-0.0, 2.0]]\n"
            "names (5,) <U2 ['ot', 'nh', 'er', '\\x00e', '\\x00e']\n");

  AmatFile f;
  ASSERT_EQ(amatGetOpen(path.c_str(), "Atrajectory", nullptr, &f), 0) << LastErrorText;
  EXPECT_EQ(f.transposed, 1);
  Amatrix bd{}, br{}, bc{};
  // The file holds 3 x 2; the shape and the column order checked here are those of the matrix
  // before writing.
  ASSERT_EQ(amatGetNext(&f, &bd), 0);
  EXPECT_EQ(bd.nrow, 2);
  EXPECT_EQ(bd.ncol, 3);
  for (int k = 0; k < 6; k++) EXPECT_EQ(static_cast<double*>(bd.data)[k], d[k]);
  // Asks for row pointers before the read, since the double indexing below needs them.
  br.type = realRowMatrix;
  ASSERT_EQ(amatGetNext(&f, &br), 0);
  // The two elements off the diagonal are checked, as a transposition left undone would swap
  // exactly these: -0.0 belongs at row 0, column 1 and infinity at row 1, column 0.
  EXPECT_TRUE(sameBits(static_cast<float**>(br.data)[0][1], -0.0f));
  EXPECT_EQ(static_cast<float**>(br.data)[1][0], std::numeric_limits<float>::infinity());
  // Rows padded with zero bytes: the strip flag 0 strips them.
  ASSERT_EQ(amatGetMatrix(&f, &bc, 0, nullptr, 0), 0);
  EXPECT_EQ(rowText(bc, 0), "one");
  EXPECT_EQ(rowText(bc, 1), "three");
  // The width is that of "three"; the zero bytes after "one" are gone from its text but do not
  // narrow the matrix.
  EXPECT_EQ(bc.ncol, 5);
  amatGetClose(&f);
  for (Amatrix* m : {&bd, &br, &bc}) amatFree(m);
}

TEST(AmatBinary, ClassMatrixOfABinaryFileAndNoClass) {
  TemporaryDirectory dir;
  std::string path = dir.file("class.mat");
  AmatPutFile w;
  ASSERT_EQ(amatPutOpen(path.c_str(), 1, 0, "Atarvrun", "1.4", "Generated", &w), 0);
  // Closed without writing any matrix, so the file holds the class matrix alone.
  amatPutClose(&w);
  AmatFile f;
  ASSERT_EQ(amatGetOpen(path.c_str(), "Atarvrun", "1.4", &f), 0) << LastErrorText;
  char* name = amatGetClassName(&f);
  char* version = amatGetVersion(&f);
  char* description = amatGetDescription(&f);
  EXPECT_STREQ(name, "Atarvrun");
  EXPECT_STREQ(version, "1.4");
  EXPECT_STREQ(description, "Generated");
  EXPECT_EQ(amatGetClassName(&f), nullptr);  // handed over
  // After the handover the caller owns the three strings and must release them itself.
  std::free(name);
  std::free(version);
  std::free(description);
  amatGetClose(&f);

  // "NoClass" positions at the class matrix itself, an ordinary character matrix.
  ASSERT_EQ(amatGetOpen(path.c_str(), "NoClass", nullptr, &f), 0);
  Amatrix m{};
  ASSERT_EQ(amatGetNext(&f, &m), 0);
  EXPECT_STREQ(m.name, "Aclass");
  EXPECT_EQ(m.nrow, 4);
  EXPECT_EQ(rowText(m, 3), "binNormal");
  // The longest rows, "Generated" and "binNormal", have 9 characters, and the text matrix takes
  // its width from them.
  EXPECT_EQ(m.ncol, 9);
  amatFree(&m);
  amatGetClose(&f);
}

}  // namespace

// A binary file served through a FIFO reads as the file itself: the form is decided
// from the open stream, which is never reopened.
TEST(AmatBinary, BinaryFileThroughAFifo) {
  TemporaryDirectory dir;
  std::string bytes = matHeader(0, 1, 2, 0, "x") + doubleBytes({1.5, -2});
  std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO normally blocks until the other end is opened too, so writer and reader need
  // separate threads; in a single thread the first open would wait for ever.
  std::thread writer([&] { writeFile(fifo, bytes); });
  AmatFile f;
  ASSERT_EQ(amatGetOpen(fifo.c_str(), "NoClass", nullptr, &f), 0) << LastErrorText;
  Amatrix m{};
  EXPECT_EQ(amatGetNext(&f, &m), amatOk) << LastErrorText;
  amatGetClose(&f);
  // The writer holds the path and the bytes by reference, so it has to finish before they go out
  // of scope; the join comes ahead of the assertions below, which can leave the test early.
  writer.join();
  ASSERT_EQ(m.nrow, 1);
  ASSERT_EQ(m.ncol, 2);
  // The second value proves that the data was read to its end through a stream that cannot seek
  // back.
  EXPECT_EQ(static_cast<double*>(m.data)[1], -2.0);
  amatFree(&m);
}

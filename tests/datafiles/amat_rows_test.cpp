// Row-wise writing: the file is complete and readable after every row (scipy loadmat and
// matdump for the binary form, our reader and the exact declaration text for the text
// form), the continued read of a growing matrix, and the refused starts.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "amat_test_support.h"
#include "datafiles/amat_messages.h"
#include "datafiles/amatrix.h"

namespace {


std::string loadmat(const TemporaryDirectory& dir, const std::string& path) {
  const ProgramResult run = runPython(dir, amattest::loadmatDescriber, path);
  const std::string& out = run.out;
  EXPECT_EQ(run.exitCode, 0) << out;
  return out;
}

// The lines of a loadmat description that start with name.
std::string variable(const std::string& described, const std::string& name) {
  size_t at = described.find(name + " ");
  if (at == std::string::npos) return "<missing>";
  return described.substr(at, described.find('\n', at) - at);
}

// Opens a binTrans file with its class, names and constant data, ready for data_2.
void openTrajectoryFile(const std::string& path, int binary, AmatPutFile* w) {
  ASSERT_EQ(amatPutOpen(path.c_str(), binary, 1, "Atrajectory", "1.1", "rows", w), 0) << LastErrorText;
  char time[] = "Time", x[] = "x", y[] = "y";
  char* names[] = {time, x, y};
  Amatrix name{};
  amatInit(&name, "name", 3, 0, charMatrix, names);
  ASSERT_EQ(amatPutMatrix(w, name), 0) << LastErrorText;
  double constants[] = {0, 1, 42, 42};
  Amatrix data1{};
  amatInit(&data1, "data_1", 2, 2, doubleMatrix, constants);
  ASSERT_EQ(amatPutMatrix(w, data1), 0) << LastErrorText;
}

TEST(AmatRows, BinaryFileLoadsAfterEveryRow) {
  TemporaryDirectory dir;
  std::string path = dir.file("trres.mat");
  AmatPutFile w;
  openTrajectoryFile(path, 1, &w);
  ASSERT_EQ(amatPutRinit(&w, "data_2", 3, doubleRowMatrix), 0) << LastErrorText;
  EXPECT_EQ(variable(loadmat(dir, path), "data_2"), "data_2 (3, 0) <f8 [[], [], []]");
  const double rows[4][3] = {{0, 1.5, -2}, {0.1, 2.5, -0.0}, {0.2, 1e300, 5e-324}, {0.3, 7, 8}};
  const char* expected[4] = {
      "data_2 (3, 1) <f8 [[0.0], [1.5], [-2.0]]",
      "data_2 (3, 2) <f8 [[0.0, 0.1], [1.5, 2.5], [-2.0, -0.0]]",
      "data_2 (3, 3) <f8 [[0.0, 0.1, 0.2], [1.5, 2.5, 1e+300], [-2.0, -0.0, 5e-324]]",
      "data_2 (3, 4) <f8 [[0.0, 0.1, 0.2, 0.3], [1.5, 2.5, 1e+300, 7.0], [-2.0, -0.0, 5e-324, 8.0]]"};
  for (int k = 0; k < 4; k++) {
    ASSERT_EQ(amatPutRdouble(&w, rows[k]), 0) << LastErrorText;
    std::string described = loadmat(dir, path);
    EXPECT_EQ(variable(described, "data_2"), expected[k]);
    EXPECT_EQ(variable(described, "data_1"), "data_1 (2, 2) <f8 [[0.0, 1.0], [42.0, 42.0]]");
    const ProgramResult whosRun = runCommand("/usr/bin/matdump -f whos " + path, dir);
    const std::string& whos = whosRun.out;
    EXPECT_EQ(whosRun.exitCode, 0) << whos;
    EXPECT_NE(whos.find("3x" + std::to_string(k + 1)), std::string::npos) << whos;
  }
  ASSERT_EQ(amatPutRclose(&w), 0);
  amatPutClose(&w);

  // Our reader restores rows x columns.
  AmatFile f;
  ASSERT_EQ(amatGetOpen(path.c_str(), "Atrajectory", "1.1", &f), 0) << LastErrorText;
  Amatrix name{}, data1{}, data2{};
  ASSERT_EQ(amatGetNext(&f, &name), 0);
  ASSERT_EQ(amatGetNext(&f, &data1), 0);
  ASSERT_EQ(amatGetNext(&f, &data2), 0) << LastErrorText;
  EXPECT_EQ(data2.nrow, 4);
  EXPECT_EQ(data2.ncol, 3);
  EXPECT_EQ(static_cast<double*>(data2.data)[2 + 1 * 4], 1e300);  // row 2, column 1
  amatGetClose(&f);
  for (Amatrix* m : {&name, &data1, &data2}) amatFree(m);
}

TEST(AmatRows, BinaryFloatRows) {
  TemporaryDirectory dir;
  std::string path = dir.file("float.mat");
  AmatPutFile w;
  openTrajectoryFile(path, 1, &w);
  ASSERT_EQ(amatPutRinit(&w, "data_2", 2, realMatrix), 0);
  const float r0[] = {0.5f, -std::numeric_limits<float>::infinity()};
  ASSERT_EQ(amatPutRfloat(&w, r0), 0);
  EXPECT_EQ(variable(loadmat(dir, path), "data_2"), "data_2 (2, 1) <f4 [[0.5], [-inf]]");
  ASSERT_EQ(amatPutRclose(&w), 0);
  amatPutClose(&w);
}

TEST(AmatRows, MatrixWrittenAfterTheRowsFollowsThem) {
  // The rows go to the file by positioned writes; a matrix written through the stream
  // after amatPutRclose must start where the rows end, in both forms.
  for (int binary : {1, 0}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    TemporaryDirectory dir;
    std::string path = dir.file(binary ? "after.mat" : "after.txt");
    AmatPutFile w;
    openTrajectoryFile(path, binary, &w);
    ASSERT_EQ(amatPutRinit(&w, "data_2", 2, doubleMatrix), 0) << LastErrorText;
    const double rows[2][2] = {{0, 1.5}, {1, 2.5}};
    for (const double* row : rows) ASSERT_EQ(amatPutRdouble(&w, row), 0) << LastErrorText;
    ASSERT_EQ(amatPutRclose(&w), 0) << LastErrorText;
    double values[] = {7, 8};
    Amatrix tail{};
    amatInit(&tail, "tail", 1, 2, doubleMatrix, values);
    ASSERT_EQ(amatPutMatrix(&w, tail), 0) << LastErrorText;
    amatPutClose(&w);

    AmatFile f;
    ASSERT_EQ(amatGetOpen(path.c_str(), "Atrajectory", "1.1", &f), 0) << LastErrorText;
    Amatrix name{}, data1{}, data2{}, last{};
    ASSERT_EQ(amatGetNext(&f, &name), 0) << LastErrorText;
    ASSERT_EQ(amatGetNext(&f, &data1), 0) << LastErrorText;
    ASSERT_EQ(amatGetNext(&f, &data2), 0) << LastErrorText;
    ASSERT_EQ(amatGetNext(&f, &last), 0) << LastErrorText;
    // The binary form stores data_2 transposed: 2 rows of 2 either way here.
    EXPECT_EQ(data2.nrow * data2.ncol, 4);
    EXPECT_STREQ(last.name, "tail");
    ASSERT_EQ(last.nrow * last.ncol, 2);
    EXPECT_EQ(static_cast<double*>(last.data)[0], 7.0);
    EXPECT_EQ(static_cast<double*>(last.data)[1], 8.0);
    amatGetClose(&f);
    for (Amatrix* m : {&name, &data1, &data2, &last}) amatFree(m);
  }
}

// The declaration as the row-wise text form defines it: the name, then " (0,n)" and 29
// blanks, over which "(rows,n) " is written after each row.
std::string declarationAfter(const std::string& name, long rows, long columns) {
  char original[64], dims[64];
  std::snprintf(original, sizeof original, " (0,%ld)%29s", columns, "");
  std::snprintf(dims, sizeof dims, "(%ld,%ld) ", rows, columns);
  std::string line = name + original;
  line.replace(name.size(), std::string(dims).size(), dims);
  line += "\n";
  return line;
}

TEST(AmatRows, TextFileIsReadableFromTheStartAndExactFromTheFirstRow) {
  TemporaryDirectory dir;
  std::string path = dir.file("rows.txt");
  AmatPutFile w;
  ASSERT_EQ(amatPutOpen(path.c_str(), 0, 1, nullptr, nullptr, nullptr, &w), 0);
  ASSERT_EQ(amatPutRinit(&w, "data_2", 4, doubleMatrix), 0) << LastErrorText;

  // Before the first row: a complete, empty matrix.
  AmatFile f;
  Amatrix m{};
  ASSERT_EQ(amatGetOpen(path.c_str(), "NoClass", nullptr, &f), 0);
  EXPECT_EQ(amatGetNext(&f, &m), amatEmpty) << LastErrorText;
  EXPECT_EQ(m.ncol, 4);
  amatFree(&m);
  amatGetClose(&f);

  const double row1[] = {1, 2, 3, 4};
  const double row2[] = {0.5, -std::numeric_limits<double>::infinity(), std::nan(""), -0.0};
  ASSERT_EQ(amatPutRdouble(&w, row1), 0);
  const std::string data1 =
      "  1.000000000000000E+00  2.000000000000000E+00  3.000000000000000E+00\n"
      "      4.000000000000000E+00\n";
  EXPECT_EQ(readFile(path), "#1\ndouble " + declarationAfter("data_2", 1, 4) + data1);
  ASSERT_EQ(amatPutRdouble(&w, row2), 0);
  const std::string data2 = "  5.000000000000000E-01" + std::string(19, ' ') + "-INF" +
                            std::string(20, ' ') + "NAN\n     -0.000000000000000E+00\n";
  EXPECT_EQ(readFile(path), "#1\ndouble " + declarationAfter("data_2", 2, 4) + data1 + data2);
  ASSERT_EQ(amatPutRclose(&w), 0);
  amatPutClose(&w);
  EXPECT_EQ(readFile(path),
            "#1\ndouble " + declarationAfter("data_2", 2, 4) + data1 + data2 + "\n");

  ASSERT_EQ(amatRead(path.c_str(), &m), 0) << LastErrorText;
  ASSERT_EQ(m.nrow, 2);
  ASSERT_EQ(m.ncol, 4);
  const double* v = static_cast<double*>(m.data);
  EXPECT_EQ(v[0 + 3 * 2], 4.0);
  EXPECT_EQ(v[1 + 1 * 2], -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(v[1 + 2 * 2]));
  EXPECT_TRUE(std::signbit(v[1 + 3 * 2]));
  amatFree(&m);
}

TEST(AmatRows, TextFloatRowsFiveToALine) {
  TemporaryDirectory dir;
  std::string path = dir.file("floats.txt");
  AmatPutFile w;
  ASSERT_EQ(amatPutOpen(path.c_str(), 0, 1, nullptr, nullptr, nullptr, &w), 0);
  ASSERT_EQ(amatPutRinit(&w, "f", 6, realRowMatrix), 0);
  const float row[] = {1, 2, 3, 4, 5, 0.25f};
  ASSERT_EQ(amatPutRfloat(&w, row), 0);
  ASSERT_EQ(amatPutRclose(&w), 0);
  amatPutClose(&w);
  EXPECT_EQ(readFile(path),
            "#1\nfloat " + declarationAfter("f", 1, 6) +
                "  1.0000000E+00  2.0000000E+00  3.0000000E+00  4.0000000E+00  5.0000000E+00\n"
                "      2.5000000E-01\n\n");
}

// A trajectory file whose data_2 grows row by row (row k: k, 10 k), and a reader kept
// open on it that has read name and data_1: before is where the header of data_2 starts.
struct GrowingFile {
  TemporaryDirectory dir;
  std::string path;
  AmatPutFile w;
  AmatFile f;
  Amatrix name{}, data1{};
  long before = 0;
  int written = 0;

  // Writes rows until the matrix has count.
  void appendTo(int count) {
    for (; written < count; written++) {
      const double row[2] = {static_cast<double>(written), 10.0 * written};
      ASSERT_EQ(amatPutRdouble(&w, row), 0);
    }
  }
  void close() {
    amatGetClose(&f);
    amatPutRclose(&w);
    amatPutClose(&w);
    for (Amatrix* m : {&name, &data1}) amatFree(m);
  }
};

// Starts the file with rows rows and opens the reader.
void startGrowing(GrowingFile& g, int binary, int rows) {
  g.path = g.dir.file(binary ? "grow.mat" : "grow.txt");
  openTrajectoryFile(g.path, binary, &g.w);
  ASSERT_EQ(amatPutRinit(&g.w, "data_2", 2, doubleMatrix), 0);
  g.appendTo(rows);
  ASSERT_EQ(amatGetOpen(g.path.c_str(), "Atrajectory", nullptr, &g.f), 0) << LastErrorText;
  ASSERT_EQ(amatGetNext(&g.f, &g.name), 0);
  ASSERT_EQ(amatGetNext(&g.f, &g.data1), 0);
  g.before = std::ftell(g.f.stream);
}

// A reader keeps the file open and appends the rows written since its last read.
void continuedRead(int binary) {
  GrowingFile g;
  startGrowing(g, binary, 2);
  AmatFile& f = g.f;
  Amatrix data2{};
  data2.type = doubleRowMatrix;
  ASSERT_EQ(amatGetNext(&f, &data2), 0) << LastErrorText;
  long after = std::ftell(f.stream);
  EXPECT_EQ(data2.nrow, 2);
  EXPECT_EQ(data2.firstRow, 2);

  for (int round = 0; round < 4; round++) {
    g.appendTo(g.written + 7);
    std::fseek(f.stream, g.before, SEEK_SET);
    ASSERT_EQ(amatGetMore(&f, &data2, doubleMatrix, &after), 0) << LastErrorText;
    after = std::ftell(f.stream);
    ASSERT_EQ(data2.nrow, g.written);
    EXPECT_EQ(data2.firstRow, g.written);
    EXPECT_GE(data2.rowCapacity, g.written);
    double** rows = static_cast<double**>(data2.data);
    for (int i = 0; i < g.written; i++) {
      EXPECT_EQ(rows[i][0], i);
      EXPECT_EQ(rows[i][1], 10.0 * i);
    }
  }
  // Nothing new: nothing changes.
  std::fseek(f.stream, g.before, SEEK_SET);
  ASSERT_EQ(amatGetMore(&f, &data2, doubleMatrix, &after), 0);
  EXPECT_EQ(data2.nrow, g.written);
  g.close();
  amatFree(&data2);
}

TEST(AmatRows, ContinuedReadOfAGrowingTextMatrix) { continuedRead(0); }
TEST(AmatRows, ContinuedReadOfAGrowingBinaryMatrix) { continuedRead(1); }

// A continued read into the caller's storage reads the matrix whole again. Once the
// matrix has grown past that storage it is refused with the storage's row bound, and
// neither the storage nor the guard region after it is written.
void continuedReadPastCallerStorage(int binary) {
  GrowingFile g;
  startGrowing(g, binary, 2);
  // Room for the 2 x 2 matrix as written so far (column by column), then the guard.
  const double guardValue = -777.0;
  const int held = 4, guard = 64;
  std::vector<double> storage(held + guard, guardValue);
  Amatrix data2{};
  data2.nrow = 2;
  data2.ncol = 2;
  data2.type = doubleMatrix;
  data2.data = storage.data();
  ASSERT_EQ(amatGetNext(&g.f, &data2), 0) << LastErrorText;
  const long after = std::ftell(g.f.stream);
  const std::vector<double> read = {0, 1, 0, 10};
  ASSERT_EQ(std::vector<double>(storage.begin(), storage.begin() + held), read);

  g.appendTo(9);
  std::fseek(g.f.stream, g.before, SEEK_SET);
  EXPECT_EQ(amatGetMore(&g.f, &data2, doubleMatrix, &after), amatMismatch);
  EXPECT_EQ(std::string(LastErrorText),
            amattest::format(amatMsgRowBound, "data_2", 9L, 2L, g.path.c_str(), 2L));
  EXPECT_EQ(data2.nrow, 2);
  EXPECT_EQ(data2.data, storage.data());
  EXPECT_EQ(std::vector<double>(storage.begin(), storage.begin() + held), read);
  for (int k = held; k < held + guard; k++) ASSERT_EQ(storage[k], guardValue) << k;
  g.close();
  std::free(data2.name);
}

TEST(AmatRows, ContinuedReadOfATextMatrixGrownPastTheCallersStorage) {
  continuedReadPastCallerStorage(0);
}
TEST(AmatRows, ContinuedReadOfABinaryMatrixGrownPastTheCallersStorage) {
  continuedReadPastCallerStorage(1);
}

TEST(AmatRows, RefusedStarts) {
  TemporaryDirectory dir;
  std::string path = dir.file("normal.mat");
  AmatPutFile w;
  ASSERT_EQ(amatPutOpen(path.c_str(), 1, 0, "Atrajectory", "1.1", "d", &w), 0);
  EXPECT_EQ(amatPutRinit(&w, "data_2", 2, doubleMatrix), 1);
  EXPECT_EQ(std::string(LastErrorText),
            amattest::format(amatMsgRowsNotTransposed, "data_2", path.c_str()));
  amatPutClose(&w);

  ASSERT_EQ(amatPutOpen(path.c_str(), 1, 1, "Atrajectory", "1.1", "d", &w), 0);
  EXPECT_EQ(amatPutRinit(&w, "data_2", 2, integerMatrix), 1);
  EXPECT_EQ(std::string(LastErrorText),
            amattest::format(amatMsgRowsType, 1L, "data_2", path.c_str()));
  const double row[] = {1, 2};
  EXPECT_EQ(amatPutRdouble(&w, row), 1);  // nothing started
  EXPECT_EQ(amatPutRclose(&w), 0);
  amatPutClose(&w);

  std::FILE* stream = std::fopen(dir.file("log.txt").c_str(), "w");
  ASSERT_NE(stream, nullptr);
  amatPutOpenStream(stream, "log.txt", &w);
  EXPECT_EQ(amatPutRinit(&w, "data_2", 2, doubleMatrix), 1);
  EXPECT_EQ(std::string(LastErrorText), std::string(amatMsgRowsNoFile1) +
                                            amattest::format(amatMsgRowsNoFile2, "data_2"));
  double v[] = {3};
  Amatrix m{};
  amatInit(&m, "v", 1, 1, doubleMatrix, v);
  EXPECT_EQ(amatPutMatrix(&w, m), 0);  // whole matrices go into the caller's stream
  std::fclose(stream);
  EXPECT_EQ(readFile(dir.file("log.txt")), "double v(1,1)\n  3\n\n");
}

TEST(AmatRows, StopHookAndCallerRowsOnFailure) {
  TemporaryDirectory dir;
  std::string path = dir.file("rows.txt");
  writeFile(path, "#1\ndouble r(3,2)\n1 2\n3 4\n5\n");
  // A host's stop hook ends the read of a row matrix.
  static int polls = 0;
  polls = 0;
  amatStopHook = []() { return ++polls > 2 ? 1 : 0; };
  AmatFile f;
  ASSERT_EQ(amatGetOpen(path.c_str(), "NoClass", nullptr, &f), 0);
  Amatrix m{};
  m.type = doubleRowMatrix;
  EXPECT_EQ(amatGetNext(&f, &m), amatError);
  EXPECT_EQ(std::string(LastErrorText), amattest::format(amatMsgStopped, path.c_str()));
  EXPECT_EQ(m.data, nullptr);
  amatStopHook = nullptr;
  amatGetClose(&f);

  // Caller storage: the caller's rows stay, rows the read allocated are released again
  // when the data end early.
  double own[2] = {-1, -1};
  double* rows[4] = {own, nullptr, nullptr, nullptr};
  ASSERT_EQ(amatGetOpen(path.c_str(), "NoClass", nullptr, &f), 0);
  amatInit(&m, nullptr, -4, 2, doubleRowMatrix, rows);
  EXPECT_EQ(amatGetNext(&f, &m), amatEndOfFile);
  EXPECT_EQ(rows[0], own);
  EXPECT_EQ(rows[1], nullptr);
  EXPECT_EQ(rows[2], nullptr);
  amatGetClose(&f);
}

TEST(AmatRows, RowThatCannotReachTheFileIsAFailure) {
  // A file-size limit just above what is written so far: the next row cannot reach the
  // file (the write fails with EFBIG once SIGXFSZ is ignored).
  TemporaryDirectory dir;
  std::string path = dir.file("limited.mat");
  AmatPutFile w;
  openTrajectoryFile(path, 1, &w);
  ASSERT_EQ(amatPutRinit(&w, "data_2", 3, doubleMatrix), 0) << LastErrorText;
  double row[3] = {0, 1, 2};
  ASSERT_EQ(amatPutRdouble(&w, row), 0) << LastErrorText;
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  limited.rlim_cur = static_cast<rlim_t>(info.st_size) + 4;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const int result = amatPutRdouble(&w, row);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(result, 1);
  EXPECT_NE(std::string(LastErrorText).find("data_2"), std::string::npos) << LastErrorText;
  amatPutClose(&w);
}

}  // namespace

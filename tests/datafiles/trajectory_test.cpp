// Trajectory object: construction, the three readable file forms with their checks,
// writing whole and row by row, and re-reading a file that is still growing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "datafiles/trajectory.h"
#include "common/messages.h"
#include "support/test_fixtures.h"

namespace {

// A fresh temporary directory per test, removed afterwards.
class TrajectoryFiles : public ::testing::Test {
 protected:
  // Gives the name without creating a file, for tests that need the path before the first write,
  // as in expected error texts or for a file the trajectory writer creates.
  std::string path(const std::string& name) const { return dir_.file(name); }
  std::string write(const std::string& name, const std::string& text) const {
    return dir_.write(name, text);
  }
  // The output of a Python script run in the directory.
  std::string python(const std::string& code) const { return runPython(dir_, code).out; }

  TemporaryDirectory dir_;
};

// Element (i, j) of a numeric data matrix, whatever its storage type.
double at(const Amatrix& m, int i, int j) {
  // The flat types are stored column after column, so the row count is the stride: element (2,1)
  // of a 3-row matrix is at 2 + 1 * 3 = 5. The row types hold one pointer per row instead. NAN
  // compares unequal to everything, so a matrix of another type fails an EXPECT_EQ rather than
  // passing by chance.
  switch (m.type) {
    case realMatrix: return static_cast<const float*>(m.data)[i + j * m.nrow];
    case doubleMatrix: return static_cast<const double*>(m.data)[i + j * m.nrow];
    case realRowMatrix: return static_cast<float* const*>(m.data)[i][j];
    case doubleRowMatrix: return static_cast<double* const*>(m.data)[i][j];
    default: return NAN;
  }
}

// Indices count from 0 and the storage is column-major, so with three rows (2,1) is value 5. The
// columns are matrix number, signed column number, interpolation and extrapolation.
int infoAt(const Atrajectory* t, int i, int j) {
  return static_cast<const int*>(t->info.data)[i + j * t->info.nrow];
}

// The names are an array of C strings, one pointer per signal, not a block of characters.
const char* nameAt(const Atrajectory* t, int i) {
  return static_cast<char* const*>(t->name.data)[i];
}

// A version 1.1 text file with the given dataInfo rows and data matrices.
std::string version11(const std::string& info, const std::string& data) {
  // The names, descriptions and the size dataInfo(3,4) are fixed here, so info has to hold exactly
  // three rows, each ended by a newline. The data text brings its own matrix headers. The widths
  // are those of the longest entry: 11 for "Atrajectory", 4 for "time", 5 for "the a".
  return "#1\nchar Aclass(3,11)\nAtrajectory\n1.1\nheader text\n\n"
         "char name(3,4)\ntime\na\nb\n\nchar description(3,5)\nt\nthe a\nthe b\n\n"
         "int dataInfo(3,4)\n" +
         info + "\n" + data;
}

// Row 1 is the time and uses matrix 0; a is column 2 of data_1; b is column 2 of data_2 with a
// minus sign in front of the column number.
const std::string goodInfo = "0 1 0 -1\n1 2 0 -1\n2 -2 1 0\n";
// The two matrices differ in row count and number type, so a reader that carried either over from
// the first to the second would fail.
const std::string goodData =
    "double data_1(3,2)\n0 1\n1 2\n2 4\n\nfloat data_2(2,2)\n0 10\n2 30\n";

TEST(TrajectoryRecord, InitAndResize) {
  Atrajectory t;
  EXPECT_EQ(atrajInit(&t, -1, atrajDouble), 1);
  EXPECT_STREQ(LastErrorText, "Input argument nData=-1 of function atrajInit must be >= 0.\n");

  ASSERT_EQ(atrajInit(&t, 0, atrajDouble), 0);
  EXPECT_EQ(t.nData, 0);
  // The count of points has a default even where there are no data matrices.
  EXPECT_EQ(t.nPoints, 201);
  EXPECT_STREQ(t.name.name, "name");
  EXPECT_STREQ(t.info.name, "dataInfo");
  EXPECT_EQ(t.info.type, integerMatrix);
  EXPECT_EQ(t.info.ncol, 4);

  ASSERT_EQ(atrajResize(&t, 2, atrajFloatRows), 0);
  ASSERT_EQ(t.nData, 2);
  EXPECT_STREQ(t.data[1].name, "data_2");
  EXPECT_EQ(t.data[1].type, realRowMatrix);
  // Kept to show that a refused resize leaves the existing array in place, neither freed nor
  // replaced.
  Amatrix* before = t.data;
  EXPECT_EQ(atrajResize(&t, 3, atrajDouble), 1);
  EXPECT_STREQ(LastErrorText, "traj->nData (=2) of function atrajResize must be zero.\n");
  EXPECT_EQ(t.data, before);
  EXPECT_EQ(t.nData, 2);
  // The trajectory still holds two matrices here, so the message also shows that the new count is
  // checked before the old one.
  EXPECT_EQ(atrajResize(&t, -4, atrajDouble), 1);
  EXPECT_STREQ(LastErrorText, "Input argument nDataNew=-4 of function atrajResize must be >= 0.\n");
  atrajClear(&t);
  EXPECT_EQ(t.nData, 0);
  EXPECT_EQ(t.data, nullptr);
  atrajFree(nullptr);
}

TEST_F(TrajectoryFiles, ReadsVersion11WithEveryKind) {
  const std::string file = write("v11.txt", version11(goodInfo, goodData));
  // One file is read into each storage kind; at() hides the layout, so the same expectations serve
  // all four. The values are small whole numbers, exact in float and double alike.
  for (int kind : {atrajFloat, atrajDouble, atrajFloatRows, atrajDoubleRows}) {
    SCOPED_TRACE(kind);
    Atrajectory* t = atrajReadFile(file.c_str(), kind);
    ASSERT_NE(t, nullptr) << LastErrorText;
    EXPECT_STREQ(t->header, "header text");
    ASSERT_EQ(t->nData, 2);
    EXPECT_STREQ(nameAt(t, 2), "b");
    // The sign of the column number is kept as read, not resolved while loading.
    EXPECT_EQ(infoAt(t, 2, 1), -2);
    EXPECT_EQ(t->data[0].nrow, 3);
    EXPECT_EQ(at(t->data[0], 2, 1), 4.0);
    EXPECT_EQ(at(t->data[1], 1, 1), 30.0);
    atrajFree(t);
  }
}

TEST_F(TrajectoryFiles, RefusesBadDataInfo) {
  struct Case {
    const char* what;
    std::string info;
    std::string data;
    std::string message;
  };
  // Every case rewrites this one file, so the path and the start of the message can be shared.
  const std::string p = path("bad.txt");
  const std::string head = "Error when reading matrix \"dataInfo(3,4)\" from file \"" + p + "\",\n";
  // Each case changes goodInfo in one row only, so the message can come from that change alone.
  // Messages count elements from 1 and show a column without its sign: the row "2 -3 1 0" is
  // reported as [2, 3], and data_2 has only 2 columns.
  const Case cases[] = {
      {"matrix 0 outside row 1", "0 1 0 -1\n0 2 0 -1\n2 -2 1 0\n", goodData,
       head + "because element (2,1) = 0, is not valid.\n"},
      {"interpolation 5", "0 1 0 -1\n1 2 5 -1\n2 -2 1 0\n", goodData,
       head + "because element dataInfo(2,3) = 5 (= interpolation method)\nmust be in the range 0..4.\n"},
      {"extrapolation 2", "0 1 0 -1\n1 2 0 -1\n2 -2 1 2\n", goodData,
       head + "because element dataInfo(3,4) = 2 (= extrapolation method)\nhas to be in the range -1..1.\n"},
      {"column outside the matrix", "0 1 0 -1\n1 2 0 -1\n2 -3 1 0\n", goodData,
       head + "because element (3,1:2) = [2, 3] references a column of\nmatrix \"data_2(2,2)\" "
              "which is outside of the\nmatrix column range\n"},
      {"column 0", "0 1 0 -1\n1 0 0 -1\n2 -2 1 0\n", goodData,
       head + "because element (2,1:2) = [1, 0] references a column of\nmatrix \"data_1(3,2)\" "
              "which is outside of the\nmatrix column range\n"},
      // Row 1 names a data matrix: its column is checked as well.
      {"row 1 column outside", "1 7 0 -1\n1 2 0 -1\n2 -2 1 0\n", goodData,
       head + "because element (1,1:2) = [1, 7] references a column of\nmatrix \"data_1(3,2)\" "
              "which is outside of the\nmatrix column range\n"},
      // A data-matrix count the file cannot hold is refused before anything is allocated.
      {"absurd matrix count", "0 1 0 -1\n1 2 0 -1\n2000000000 -2 1 0\n", goodData,
       head + "because element (3,1) = 2000000000, is not valid.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write("bad.txt", version11(c.info, c.data));
    EXPECT_EQ(atrajReadFile(p.c_str(), atrajDouble), nullptr);
    EXPECT_EQ(std::string(LastErrorText), c.message);
  }
}

TEST_F(TrajectoryFiles, AbscissaMayRepeatButNotFall) {
  // An abscissa value given twice (0, 1, 1) lets a signal jump at that point, here from 2 to 4.
  const std::string p = write("repeat.txt", version11(goodInfo,
                                                      "double data_1(3,2)\n0 1\n1 2\n1 4\n\n"
                                                      "float data_2(2,2)\n0 10\n2 30\n"));
  Atrajectory* t = atrajReadFile(p.c_str(), atrajDouble);
  ASSERT_NE(t, nullptr) << LastErrorText;
  atrajFree(t);

  // 1.0000000000000002 is the next double above 1, so the following 1 falls by the smallest step
  // possible there. A comparison made in float would see two equal values and accept the file.
  write("fall.txt", version11(goodInfo,
                              "double data_1(3,2)\n0 1\n1.0000000000000002 2\n1 4\n\n"
                              "float data_2(2,2)\n0 10\n2 30\n"));
  const std::string q = path("fall.txt");
  EXPECT_EQ(atrajReadFile(q.c_str(), atrajDouble), nullptr);
  // rfind with position 0 yields 0 only if the text starts with the string given. The expected
  // part stops before the larger value, so the test does not depend on how many digits are
  // printed.
  EXPECT_EQ(std::string(LastErrorText).rfind("Error when reading matrix \"data_1 (3,2)\" from file \"" +
                                                 q + "\",\nbecause abscissa values are not strict "
                                                     "monotonically increasing\n((2,1) = 1 < (1,1) = ",
                                             0),
            0u)
      << LastErrorText;
}

TEST_F(TrajectoryFiles, ReadsClasslessAndVersion10Forms) {
  // Without a class matrix the file is a bare table: its matrix name becomes the header, and the
  // signal names are made up from the column numbers.
  const std::string p = write("plain.txt", "#1\ndouble table(2,3)\n0 1 2\n1 3 4\n");
  Atrajectory* t = atrajReadFile(p.c_str(), atrajDouble);
  ASSERT_NE(t, nullptr) << LastErrorText;
  EXPECT_STREQ(t->header, "table");
  ASSERT_EQ(t->name.nrow, 3);
  EXPECT_STREQ(nameAt(t, 0), "col_1");
  EXPECT_STREQ(nameAt(t, 2), "col_3");
  EXPECT_STREQ(t->data[0].name, "data_1");
  ASSERT_EQ(t->info.nrow, 3);
  // The dataInfo made for such a table sends signal i to column i + 1 of matrix 1, with
  // interpolation 0 and extrapolation -1. The first column gets matrix 1 too, not 0.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(infoAt(t, i, 0), 1);
    EXPECT_EQ(infoAt(t, i, 1), i + 1);
    EXPECT_EQ(infoAt(t, i, 2), 0);
    EXPECT_EQ(infoAt(t, i, 3), -1);
  }
  atrajFree(t);

  // Version 1.0 has no dataInfo and calls its matrices "names" and "data"; after reading they
  // carry the version 1.1 names, so users of the object need not tell the versions apart.
  const std::string v10 = write(
      "v10.txt",
      "#1\nchar Aclass(3,11)\nAtrajectory\n1.0\n \n\nchar names(2,4)\ntime\nx\n\n"
      "double data(2,2)\n0 5\n1 6\n");
  t = atrajReadFile(v10.c_str(), atrajDouble);
  ASSERT_NE(t, nullptr) << LastErrorText;
  EXPECT_STREQ(t->name.name, "name");
  EXPECT_STREQ(nameAt(t, 1), "x");
  EXPECT_STREQ(t->data[0].name, "data_1");
  EXPECT_EQ(at(t->data[0], 1, 1), 6.0);
  EXPECT_EQ(infoAt(t, 1, 1), 2);
  atrajFree(t);
}

TEST_F(TrajectoryFiles, RefusesNarrowMatricesAndUnknownVersions) {
  // A single column is an abscissa without any signal.
  const std::string one = write("one.txt", "#1\ndouble single(2,1)\n0\n1\n");
  EXPECT_EQ(atrajReadFile(one.c_str(), atrajDouble), nullptr);
  EXPECT_EQ(std::string(LastErrorText),
            "Error when reading numeric matrix \"single(2,1)\" from file \"" + one +
                "\",\nbecause the matrix for a trajectory object must have at least\n2 columns.\n");

  // The one name agrees with the one column, so the width of the matrix is the only thing left to
  // refuse.
  const std::string v10 = write(
      "v10.txt",
      "#1\nchar Aclass(3,11)\nAtrajectory\n1.0\n \n\nchar names(1,4)\ntime\n\n"
      "double data(2,1)\n0\n1\n");
  EXPECT_EQ(atrajReadFile(v10.c_str(), atrajDouble), nullptr);
  EXPECT_EQ(std::string(LastErrorText),
            "Error when reading numeric matrix \"data(2,1)\" from file \"" + v10 +
                "\",\nbecause the matrix for a trajectory object must have at least\n2 columns.\n");

  // The file ends after the header, so the version has to be judged before any further matrix is
  // read.
  const std::string v12 = write("v12.txt", "#1\nchar Aclass(3,11)\nAtrajectory\n1.2\n \n");
  EXPECT_EQ(atrajReadFile(v12.c_str(), atrajDouble), nullptr);
  EXPECT_EQ(std::string(LastErrorText),
            "Error when reading a trajectory object from file \"" + v12 +
                "\",\nbecause the version number (= 1.2) is not 1.0 or 1.1.\n");
}

// A two-matrix trajectory: data_1 with constants, data_2 written row by row.
struct GrowingTrajectory {
  Atrajectory* traj = atrajNew(2, atrajDouble);
  const char* names[3] = {"Time", "x", "k"};
  const char* descriptions[3] = {"Time in [s]", "state", "constant"};
  // Stored column by column, the marks parting the columns. Read across, Time is (0, 1, 0, -1), x
  // is (2, 2, 0, -1) and k is (1, 2, 0, 0).
  int info[12] = {0, 2, 1, /**/ 1, 2, 2, /**/ 0, 0, 0, /**/ -1, -1, 0};
  GrowingTrajectory() {
    // data_1 is owned by the trajectory: closing a row-wise file releases its values.
    double* constants = static_cast<double*>(std::malloc(4 * sizeof(double)));
    // Column-major again: the abscissa 0 and 10 first, then the value 7 at both points.
    constants[0] = 0.0;
    constants[1] = 10.0;
    constants[2] = constants[3] = 7.0;
    traj->name.data = names;
    traj->name.nrow = 3;
    traj->name.ncol = 4;
    traj->description.data = descriptions;
    traj->description.nrow = 3;
    traj->description.ncol = 11;
    traj->info.data = info;
    traj->info.nrow = 3;
    traj->data[0].data = constants;
    traj->data[0].nrow = 2;
    traj->data[0].ncol = 2;
    // Only the width is set: the rows of data_2 come later, one at a time, or from an array that
    // the test attaches.
    traj->data[1].ncol = 2;
  }
  // The names, descriptions and dataInfo are arrays inside this struct, not heap memory. They are
  // detached first, since atrajFree must not release them.
  ~GrowingTrajectory() {
    for (Amatrix* m : {&traj->name, &traj->description, &traj->info}) {
      m->data = nullptr;
      m->nrow = 0;
    }
    atrajFree(traj);
  }
};

TEST_F(TrajectoryFiles, RowWiseFileIsCompleteAfterEveryRowAndRereadsAsItGrows) {
  for (int binary : {0, 1}) {
    SCOPED_TRACE(binary);
    GrowingTrajectory g;
    const std::string p = path(binary ? "grow.mat" : "grow.txt");
    AmatPutFile handle{};
    ASSERT_EQ(atrajPutOpen(p.c_str(), g.traj, 1, binary, &handle), 0) << LastErrorText;

    double row[2] = {0.0, 1.0};
    // One row is written before the reader opens the file, so the first read finds data_2 with a
    // single row.
    ASSERT_EQ(atrajPutRowD(&handle, row), 0);
    AtrajReadPosition position{};
    Atrajectory* reader = atrajRead(p.c_str(), atrajDoubleRows, &position);
    ASSERT_NE(reader, nullptr) << LastErrorText;
    EXPECT_EQ(reader->data[1].nrow, 1);
    // Nothing was added since the read, which gives 0 new rows and is not an error.
    EXPECT_EQ(atrajReread(&position), 0);

    for (int i = 1; i <= 25; ++i) {
      row[0] = 0.25 * i;
      row[1] = 1.0 + i;
      ASSERT_EQ(atrajPutRowD(&handle, row), 0);
      // The reader looks after every tenth row and gets just the rows added since its last look.
      // With the row written before the loop, it holds i + 1 rows: 11 at i = 10, 21 at i = 20. The
      // new rows appear in the same reader object.
      if (i % 10 == 0) {
        EXPECT_EQ(atrajReread(&position), 10) << LastErrorText;
        EXPECT_EQ(reader->data[1].nrow, i + 1);
        EXPECT_EQ(at(reader->data[1], i, 1), 1.0 + i);
        // The file on disk reads as a whole trajectory at this point.
        Atrajectory* snapshot = atrajReadFile(p.c_str(), atrajDouble);
        ASSERT_NE(snapshot, nullptr) << LastErrorText;
        EXPECT_EQ(snapshot->data[1].nrow, i + 1);
        atrajFree(snapshot);
      }
    }
    // Rows 21 to 25 came after the last look at i = 20.
    EXPECT_EQ(atrajReread(&position), 5);
    EXPECT_EQ(at(reader->data[1], 25, 0), 6.25);
    // Closing ends the rereading only: the trajectory stays valid until it is freed below, and a
    // further reread gives 0.
    EXPECT_NE(atrajRereadClose(&position), nullptr);
    EXPECT_EQ(atrajReread(&position), 0);
    atrajFree(reader);

    ASSERT_EQ(atrajPutClose(&handle, g.traj, 1), 0) << LastErrorText;
    Atrajectory* done = atrajReadFile(p.c_str(), atrajDouble);
    ASSERT_NE(done, nullptr) << LastErrorText;
    // The row before the loop and the 25 within it.
    EXPECT_EQ(done->data[1].nrow, 26);
    EXPECT_EQ(at(done->data[0], 1, 1), 7.0);
    atrajFree(done);
  }
}

TEST_F(TrajectoryFiles, BinaryRowWiseFileLoadsInScipy) {
  GrowingTrajectory g;
  const std::string p = path("scipy.mat");
  AmatPutFile handle{};
  ASSERT_EQ(atrajPutOpen(p.c_str(), g.traj, 1, 1, &handle), 0) << LastErrorText;
  for (int i = 0; i < 3; ++i) {
    // Row 2 is 3.0 and -4.0, the two values that the script prints from column 2 of the loaded
    // matrix. The binary form is stored transposed ("binTrans"): each row written becomes a
    // column, so the shapes are (2, 3) and (4, 3).
    const double row[2] = {1.5 * i, -2.0 * i};
    ASSERT_EQ(atrajPutRowD(&handle, row), 0);
  }
  // Still open: the file on disk must already be complete.
  const std::string out = python(
      "import scipy.io as s; m = s.loadmat('" + p +
      "'); d = m['data_2']; print(d.shape, d[0,2], d[1,2], ''.join(m['Aclass'][3]).strip(), "
      "m['dataInfo'].shape, m['data_1'][1,1])");
  EXPECT_EQ(out, "(2, 3) 3.0 -4.0 binTrans (4, 3) 7.0\n");
  ASSERT_EQ(atrajPutClose(&handle, g.traj, 1), 0);
}

TEST_F(TrajectoryFiles, WholeWriteRoundTrip) {
  GrowingTrajectory g;
  // Abscissa 0, 1, 1, then the values 5, 6, 6, wait for no row-wise writer: the whole matrix is
  // attached at once.
  double rows[6] = {0.0, 1.0, 1.0, 5.0, 6.0, 6.0};
  g.traj->data[1].data = rows;
  g.traj->data[1].nrow = 3;
  g.traj->data[1].type = doubleMatrix;
  for (int binary : {0, 1}) {
    const std::string p = path(binary ? "whole.mat" : "whole.txt");
    ASSERT_EQ(atrajWrite(p.c_str(), g.traj, binary), 0) << LastErrorText;
    Atrajectory* t = atrajReadFile(p.c_str(), atrajDouble);
    ASSERT_NE(t, nullptr) << LastErrorText;
    EXPECT_EQ(t->data[1].nrow, 3);
    EXPECT_EQ(at(t->data[1], 2, 1), 6.0);
    // Extrapolation of k, the last of the twelve dataInfo values; the other two signals have -1,
    // so a mixed-up row or column order would show.
    EXPECT_EQ(infoAt(t, 2, 3), 0);
    EXPECT_STREQ(nameAt(t, 1), "x");
    atrajFree(t);
  }
  // The values live on the stack of this test, so they are detached before the destructor of g
  // frees the trajectory.
  g.traj->data[1].data = nullptr;
  // The text form explains dataInfo and names each of its rows.
  std::ifstream in(path("whole.txt"));
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("# Matrix with 4 columns defining the data of the signals:"),
            std::string::npos);
  // The newline right after the name shows that the comment on the row holds the name alone.
  EXPECT_NE(text.find("   # k\n"), std::string::npos);
}

}  // namespace

// The table registry: initialisation from inline arrays, the usertab list and table
// files (each file read once), ids and their limit, name rules, reset and release, the
// abscissa range, the listing, and the Modelica adapters.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/messages.h"
#include "runtime/modelica_tables.h"
#include "table_test_support.h"

namespace {

using runtime_test::captured;
using table_test::TableTest;

const char* const flowFile = "#1\ndouble Flow(4,2)\n0 0\n10 2\n20 2\n30 0\n";

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
  return n;
}

TEST_F(TableTest, TwentyTablesFromOneFileReadItOnce) {
  const std::string path = tableFile("profile.txt", flowFile);
  for (int k = 0; k < 20; ++k) {
    EXPECT_EQ(trvTableInit(1, 0, "Flow", path.c_str(), nullptr, 0, 0, 0), k);
  }
  EXPECT_EQ(count(captured, "loading (tables for interpolation)"), 1u) << captured;
  EXPECT_NE(captured.find("... \"" + path + "\" loading (tables for interpolation)\n"),
            std::string::npos);
  EXPECT_DOUBLE_EQ(trvTableIpo(19, 2, 15), 2.0);
  EXPECT_DOUBLE_EQ(trvTableIpo(0, 2, 5), 1.0);

  // A reset starts the ids again from 0 and reads nothing; freeing the files reads anew.
  trvTableReset();
  captured.clear();
  EXPECT_EQ(trvTableInit(1, 0, "Flow", path.c_str(), nullptr, 0, 0, 0), 0);
  EXPECT_EQ(count(captured, "loading"), 0u);
  trvTableFreeFiles();
  EXPECT_EQ(trvTableInit(1, 0, "Flow", path.c_str(), nullptr, 0, 0, 0), 0);
  EXPECT_EQ(count(captured, "loading"), 1u);
}

TEST_F(TableTest, The801stTableFailsAndUsesNoId) {
  const double data[] = {0, 0, 1, 1};
  for (int k = 0; k < maxInterpolationTables; ++k) {
    ASSERT_EQ(trvTableInit(1, 0, nullptr, nullptr, data, 2, 2, 0), k);
  }
  EXPECT_EQ(messageOf([&] { trvTableInit(1, 0, nullptr, nullptr, data, 2, 2, 0); }),
            "The maximum number of tables (= 800) is reached.\nNo more table memory is available\n");
  EXPECT_EQ(LastTableId, 799);
}

TEST_F(TableTest, FileNamesDifferingInCaseAreDifferentFiles) {
  const std::string lower = tableFile("a.txt", "#1\ndouble T(2,2)\n0 1\n1 1\n");
  const std::string upper = tableFile("A.txt", "#1\ndouble T(2,2)\n0 7\n1 7\n");
  const int a = trvTableInit(1, 0, "T", lower.c_str(), nullptr, 0, 0, 0);
  const int b = trvTableInit(1, 0, "T", upper.c_str(), nullptr, 0, 0, 0);
  EXPECT_DOUBLE_EQ(trvTableIpo(a, 2, 0.5), 1.0);
  EXPECT_DOUBLE_EQ(trvTableIpo(b, 2, 0.5), 7.0);
  EXPECT_EQ(count(captured, "loading"), 2u);
}

TEST_F(TableTest, TheFileKeepsItsNamesWhenTheCallersTextsChange) {
  const std::string path = tableFile("f.txt", "#1\ndouble Flow(2,2)\n0 0\n1 1\n");
  std::string file = path, table = "Flow";
  const int id = trvTableInit(1, 0, table.c_str(), file.c_str(), nullptr, 0, 0, 0);
  file.assign(file.size(), 'x');
  table = "xxxx";
  EXPECT_STREQ(InterpolationTables[id].tableName, "Flow");
  EXPECT_STREQ(InterpolationTables[id].fileName, path.c_str());
  captured.clear();
  EXPECT_EQ(trvTableInit(1, 0, "Flow", path.c_str(), nullptr, 0, 0, 0), id + 1);
  EXPECT_EQ(count(captured, "loading"), 0u);
}

TEST_F(TableTest, FailedInitialisationsReportTheirMessage) {
  const std::string path = tableFile(
      "t.txt",
      "#1\ndouble Flow(3,2)\n0 0\n1 1\n1 2\nfloat Single(2,2)\n0 0\n1 1\n"
      "double Wide(1,1)\n0\n");
  const std::string missing = dir_.file("missing.txt");
  const double data[] = {0, 0, 1, 1};
  struct Case {
    double nipo, nipoType;
    const char* tableName;
    std::string fileName;
    std::string message;
  };
  const std::vector<Case> cases = {
      {-0.5, 0, nullptr, "",
       "Argument 1 (nipo=-1) of function \"trvTableInit\"\nhas to be 0 (time-interpolation), "
       "1 (1D-interpolation)\nor 2 (2D-interpolation).\n"},
      {1, 1.6, nullptr, "",
       "Argument 2 (nipoType=2) of function \"trvTableInit\"\nhas to be 0 (linear) or 1 "
       "(spline).\n"},
      {1, 0, "NoName", path,
       "The file name for a table (= \"" + path +
           "\") is defined,\nbut not the corresponding table name (tableName).\n"},
      {1, 0, "flow", path, "Matrix \"flow\" not found on file \"" + path + "\".\n"},
      {1, 0, "Single", path, "Table matrix \"Single\" has not the required datatype\n"},
      {1, 0, "Wide", path,
       "Table matrix \"Wide(1,1)\" does not have appropriate\ndimensions for 1D interpolation.\n"},
      {1, 0, "Flow", path,
       "The values of the first column of table \"Flow(3,2)\" are\nNOT STRICT monotonically "
       "increasing because\n   Flow(2,1) (=  1.000000000000000e+00) >=\n   Flow(3,1) "
       "(=  1.000000000000000e+00).\n"},
      {1, 0, "Flow", missing,
       "Not possible to open file \"" + missing + "\": No such file or directory\n"},
      {1, 0, "TestTable_3", "",
       "1D-interpolation required for 2D-table \"TestTable_3\"\n"},
      {0, 0, "TestTable_1", "  ",
       "0D-interpolation required for 1D-table \"TestTable_1\"\n"},
      {1, 0, "TestTable_9", "",
       "The table matrix \"TestTable_9\" was not found in the user\nsupplied function "
       "\"usertab\" on file \"usertab\".\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const char* file = c.fileName.empty() ? nullptr : c.fileName.c_str();
    EXPECT_EQ(messageOf([&] { trvTableInit(c.nipo, c.nipoType, c.tableName, file, data, 2, 2, 0); }),
              c.message);
    EXPECT_EQ(LastTableId, -1);
  }
  // The time table accepts the equal abscissae as a step.
  EXPECT_EQ(trvTableInit(0, 0, "Flow", path.c_str(), nullptr, 0, 0, 0), 0);
}

// A table file is named whole, however long its path: in the loading line and in the
// failure of its open (a cut name names another file). A failure whose text with the
// path does not fit the error text is a warning of its own, which the error points to.
TEST_F(TableTest, LongPathsAreNamedWhole) {
  struct Case {
    int depth;          // directories of 200 characters each
    bool ownWarning;    // the open's failure is a warning of its own
  };
  // Paths of about 650, 1250 and 1850 characters.
  const Case cases[] = {{3, false}, {6, false}, {9, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.depth) + " directories");
    std::string directory = dir_.path().string();
    for (int k = 0; k < c.depth; ++k) {
      directory += "/" + std::string(200, static_cast<char>('a' + k));
      fs::create_directory(directory);
    }
    const std::string path = directory + "/flow.txt";
    writeFile(path, flowFile);
    captured.clear();
    EXPECT_GE(trvTableInit(1, 0, "Flow", path.c_str(), nullptr, 0, 0, 0), 0);
    EXPECT_NE(captured.find("... \"" + path + "\" loading (tables for interpolation)\n"),
              std::string::npos)
        << captured;

    const std::string missing = directory + "/missing.txt";
    const std::string failure =
        "Not possible to open file \"" + missing + "\": No such file or directory\n";
    captured.clear();
    const std::string message =
        messageOf([&] { trvTableInit(1, 0, "Flow", missing.c_str(), nullptr, 0, 0, 0); });
    if (!c.ownWarning) {
      EXPECT_EQ(message, failure);
      continue;
    }
    EXPECT_EQ(message,
              "Not possible to open the file named in the warning above: No such file or "
              "directory\n");
    EXPECT_NE(captured.find("... Warning message from "), std::string::npos) << captured;
    EXPECT_NE(captured.find(failure), std::string::npos) << captured;
  }
}

// A NaN or infinite abscissa or value is refused by its row, also where the ordering
// checks would let it pass (no comparison with NaN holds); only the meaningless corner
// of a 2D table may hold one.
TEST_F(TableTest, ValuesThatAreNotFiniteAreRefused) {
  struct Case {
    double nipo;
    std::string rows;  // the table file's rows
    std::string message;
  };
  const std::string path = dir_.file("nan.txt");
  const auto onFile = [&](const std::string& size, int row, const std::string& element) {
    return "Table matrix \"Flow(" + size + ")\" on file \"" + path +
           "\" holds a value\nthat is not a finite number in row " + std::to_string(row) +
           ":\n   Flow" + element + "\n";
  };
  const std::vector<Case> cases = {
      {1, "(3,2)\n0 0\nnan 1\n30 0\n", onFile("3,2", 2, "(2,1) = nan")},
      {1, "(3,2)\n0 0\n10 nan\n30 0\n", onFile("3,2", 2, "(2,2) = nan")},
      {0, "(3,3)\n0 0 1\n10 1 inf\n30 0 1\n", onFile("3,3", 2, "(2,3) = inf")},
      {0, "(2,2)\n-inf 0\n30 0\n", onFile("2,2", 1, "(1,1) = -inf")},
      {2, "(3,3)\nnan 1 2\n0 1 2\n1 inf 4\n", onFile("3,3", 3, "(3,2) = inf")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    trvTableFreeFiles();
    tableFile("nan.txt", "#1\ndouble Flow" + c.rows);
    EXPECT_EQ(messageOf([&] { trvTableInit(c.nipo, 0, "Flow", path.c_str(), nullptr, 0, 0, 0); }),
              c.message);
    EXPECT_EQ(LastTableId, -1);
  }
  const double inlineNaN[] = {0, 0, 1, std::nan("")};
  EXPECT_EQ(messageOf([&] { trvTableInit(1, 1, nullptr, nullptr, inlineNaN, 2, 2, 0); }),
            "Table matrix \"NoName(2,2)\" holds a value\nthat is not a finite number in row 2:\n"
            "   NoName(2,2) = nan\n");
  const double corner[] = {std::nan(""), 1, 2, 0, 5, 6, 1, 7, 8};
  EXPECT_EQ(trvTableInit(2, 0, nullptr, nullptr, corner, 3, 3, 0), 0);
}

// A matrix whose data end before its declared size is the end-of-file error it is, not
// a missing table; a matrix without elements fails the file (the cache keeps only
// matrices that hold elements, so a file of empty headers cannot grow it).
TEST_F(TableTest, ShortAndEmptyMatricesFailTheFile) {
  const std::string shortFile = tableFile("short.txt", "#1\ndouble Flow(10,2)\n0 0\n10 1\n30 0\n");
  EXPECT_EQ(messageOf([&] { trvTableInit(1, 0, "Flow", shortFile.c_str(), nullptr, 0, 0, 0); }),
            "Error reading matrix header from file \"" + shortFile + "\":\nEnd-of-File reached\n");
  const std::string emptyFile =
      tableFile("empty.txt", "#1\ndouble Other(0,2)\ndouble Flow(2,2)\n0 0\n1 1\n");
  EXPECT_EQ(messageOf([&] { trvTableInit(1, 0, "Flow", emptyFile.c_str(), nullptr, 0, 0, 0); }),
            "Error when reading matrix \"Other(0,2)\" from file \"" + emptyFile +
                "\",\nbecause number of matrix elements is zero.\n");
  // A damaged header after the table is an error too, not the end of the file.
  const std::string damaged = tableFile("damaged.txt", "#1\ndouble Flow(2,2)\n0 0\n1 1\nxx\n");
  EXPECT_NE(messageOf([&] { trvTableInit(1, 0, "Flow", damaged.c_str(), nullptr, 0, 0, 0); })
                .find("Error scanning the following declaration"),
            std::string::npos);
  EXPECT_EQ(LastTableId, -1);
}

TEST_F(TableTest, NamesThatAreNotGivenMakeAnInlineTable) {
  const double data[] = {0, 10, 1, 20};   // row by row: (0, 10), (1, 20)
  for (const char* none : {static_cast<const char*>(nullptr), "NoName", "", "   "}) {
    const int id = trvTableInit(1, 0.5, none, none, data, 2, 2, 0);
    EXPECT_DOUBLE_EQ(trvTableIpo(id, 2, 0.5), 15.0);
  }
  // Column by column, and the rounding of the integer arguments (0.5 -> 1, 1.4 -> 1).
  const double columns[] = {0, 1, 10, 20};
  const int id = trvTableInit(0.5, 1.4, nullptr, nullptr, columns, 2, 2, 0.6);
  EXPECT_EQ(InterpolationTables[id].nipo, 1);
  EXPECT_EQ(InterpolationTables[id].nipoType, 1);
  EXPECT_EQ(InterpolationTables[id].columnWise, 1);
  EXPECT_DOUBLE_EQ(trvTableIpo(id, 2, 0.25), 12.5);
}

TEST_F(TableTest, TwoDimensionalLayoutChecks) {
  // The corner element is not checked; the first row must increase strictly.
  const double corner[] = {99, 1, 2, 0, 5, 6, 1, 7, 8};
  EXPECT_EQ(trvTableInit(2, 0, nullptr, nullptr, corner, 3, 3, 0), 0);
  const double badRow[] = {0, 2, 2, 0, 5, 6, 1, 7, 8};
  EXPECT_EQ(messageOf([&] { trvTableInit(2, 0, nullptr, nullptr, badRow, 3, 3, 0); }),
            "The values of the first row of table \"NoName(3,3)\" are\nNOT STRICT "
            "monotonically increasing because\n   NoName(1,2) (=  2.000000000000000e+00) >=\n"
            "   NoName(1,3) (=  2.000000000000000e+00).\n");
  // A linear table with a single value of u1 or of u2 has nothing to interpolate between.
  const double oneU1[] = {0, 1, 2, 5, 6, 7};
  EXPECT_EQ(messageOf([&] { trvTableInit(2, 0, nullptr, nullptr, oneU1, 2, 3, 0); }),
            "Number of x values <= 1");
  const double oneU2[] = {0, 1, 5, 6, 7, 8};
  EXPECT_EQ(messageOf([&] { trvTableInit(2, 0, nullptr, nullptr, oneU2, 3, 2, 0); }),
            "Number of y values <= 1");
  EXPECT_EQ(LastTableId, 0);
}

TEST_F(TableTest, UsertabTables) {
  const int spline = trvTableInit(1, 1, "TestTable_1", nullptr, nullptr, 0, 0, 0);
  const int linear = trvTableInit(1, 0, "TestTable_1", nullptr, nullptr, 0, 0, 0);
  const int second = trvTableInit(1, 0, "TestTable_2", nullptr, nullptr, 0, 0, 0);
  const int surface = trvTableInit(2, 0, "TestTable_3", nullptr, nullptr, 0, 0, 0);
  struct Case {
    int id;
    int column;
    double u, expected;
  };
  // y = u^2: the spline continues the parabola beyond the table, the linear table its
  // end intervals; TestTable_2's column 3 is u/2.
  const Case cases[] = {
      {spline, 2, 2.5, 6.25}, {spline, 2, -1, 1},     {spline, 2, 6.5, 42.25},
      {linear, 2, 2.5, 6.5},  {linear, 2, -1, -1},    {linear, 2, 6.5, 38.5},
      {second, 3, 2.5, 1.25}, {second, 3, -1, -0.5},  {second, 3, 10, 5},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(trvTableIpo(c.id, c.column, c.u), c.expected, 1e-12) << c.id << " " << c.u;
  }
  EXPECT_DOUBLE_EQ(trvTable2DIpo(surface, 0.5, 1), 4.5);
  EXPECT_DOUBLE_EQ(trvTable2DIpo(surface, 1.5, 3), 17.5);
  EXPECT_DOUBLE_EQ(trvTable2DIpo(surface, 3, 5), 35);
  EXPECT_DOUBLE_EQ(trvTable2DIpo(surface, 1, 2), 10);
}

TEST_F(TableTest, AbscissaRangeAndItsIdCheck) {
  const double rows[] = {-2, 0, 3, 1, 8, 4};
  const double columns[] = {-2, 3, 8, 0, 1, 4};
  const int a = trvTableInit(1, 0, nullptr, nullptr, rows, 3, 2, 0);
  const int b = trvTableInit(1, 0, nullptr, nullptr, columns, 3, 2, 1);
  for (int id : {a, b}) {
    EXPECT_EQ(trvTableMinAbscissa(id), -2);
    EXPECT_EQ(trvTableMaxAbscissa(id), 8);
  }
  EXPECT_EQ(trvTableMinAbscissa(5), 0.0);
  EXPECT_STREQ(LastErrorText, "ID (= 5) of a table is not in the range 0 .. 1\n");
  EXPECT_EQ(trvTableMaxAbscissa(-1), 0.0);
  EXPECT_EQ(PendingErrorCode, 0);
}

TEST_F(TableTest, ListingShowsEveryTable) {
  const std::string path = tableFile("list.txt", "#1\ndouble LongTableName(2,3)\n0 0 1\n1 1 2\n");
  trvTableInit(1, 0, "LongTableName", path.c_str(), nullptr, 0, 0, 0);
  trvTableInit(1, 0, "TestTable_2", nullptr, nullptr, 0, 0, 0);
  captured.clear();
  trvTableList();
  const int F = static_cast<int>(path.size());
  std::string header = " " + std::string("file name") + std::string(F - 9, ' ') + "  table";
  std::string expected = header + "\n " + std::string(header.size() - 1, '_') + "\n\n";
  expected += " " + path + "  LongTableName(2,3)\n";
  expected += " NoName" + std::string(F - 6, ' ') + "  TestTable_2  (4,3)\n";
  expected += " \n";
  EXPECT_EQ(captured, expected);
}

TEST_F(TableTest, ModelicaAdaptersPassRowByRowAndLowerTheNumbering) {
  const double table[] = {0, 1, 1, 3, 2, 5};
  const int id = ModelicaTables_CombiTable1D_init("NoName", "NoName", table, 3, 2, 1);
  EXPECT_EQ(InterpolationTables[id].nipoType, 0);
  EXPECT_DOUBLE_EQ(ModelicaTables_CombiTable1D_interpolate(id, 2, 1.5), 4.0);
  const double grid[] = {0, 0, 1, 0, 1, 2, 1, 3, 4};
  const int surface = ModelicaTables_CombiTable2D_init(nullptr, nullptr, grid, 3, 3, 1);
  EXPECT_DOUBLE_EQ(ModelicaTables_CombiTable2D_interpolate(surface, 0.5, 0.5), 2.5);
  const int time = ModelicaTables_CombiTimeTable_init(nullptr, nullptr, table, 3, 2, 0, 1, 2);
  EXPECT_EQ(InterpolationTables[time].extrapolation, 1);
  EXPECT_EQ(ModelicaTables_CombiTimeTable_minimumTime(time), 0);
  EXPECT_EQ(ModelicaTables_CombiTimeTable_maximumTime(time), 2);
}

}  // namespace

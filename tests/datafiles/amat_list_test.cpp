// Opening with the class and version checks, and reading a whole class file by a list
// with its dimension rules, each by a table of fixture files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "amat_test_support.h"
#include "datafiles/amat_messages.h"
#include "datafiles/amatrix.h"

namespace {

// The path is built from the source directory fixed at compile time. The string is returned by
// value, so a caller that keeps a c_str() beyond one expression must hold the string in a variable
// first.
std::string fixture(const std::string& name) {
  return std::string(TARVRUN_SOURCE_DIR) + "/tests/datafiles/fixtures/amat/" + name;
}

// Each row opens one fixture with a requested class and version and states the result code. A null
// version switches the version check off: class_version_13.txt gives 3 when "1.4" is asked for and
// 0 with nullptr. The class "NoClass" opens a file without a class matrix, the same file that
// gives 1 when "Atarvrun" is asked for. A null class name is no such wildcard: it gives 2 even for
// class_ok.txt.
TEST(AmatOpen, ClassAndVersionChecks) {
  struct Case {
    const char* file;
    const char* className;
    const char* version;
    int result;
  } cases[] = {
      {"class_ok.txt", "Atarvrun", "1.4", 0},
      {"class_ok.txt", "Atarvrun", nullptr, 0},
      {"class_old_name.txt", "Atarvrun", "1.4", 0},
      {"class_none.txt", "Atarvrun", "1.4", 1},
      {"class_first_named_info.txt", "Atarvrun", "1.4", 2},
      {"class_other.txt", "Atarvrun", "1.4", 2},
      {"class_ok.txt", nullptr, nullptr, 2},
      {"class_version_13.txt", "Atarvrun", "1.4", 3},
      {"class_version_13.txt", "Atarvrun", nullptr, 0},
      {"class_hash_only.txt", "Atarvrun", "1.4", 4},
      {"class_first_line_only.txt", "Atarvrun", "1.4", 4},
      {"class_cut.txt", "Atarvrun", "1.4", 4},
      {"class_two_rows.txt", "Atarvrun", "1.4", 5},
      {"class_format_2.txt", "Atarvrun", "1.4", 5},
      {"class_empty.txt", "Atarvrun", "1.4", 5},
      {"no_such_file.txt", "Atarvrun", "1.4", 5},
      {"class_none.txt", "NoClass", nullptr, 0},
  };
  for (const Case& c : cases) {
    std::string path = fixture(c.file);
    AmatFile f;
    int r = amatGetOpen(path.c_str(), c.className, c.version, &f);
    EXPECT_EQ(r, c.result) << c.file << " " << LastErrorText;
    if (r == 0) {
      EXPECT_NE(f.stream, nullptr);
      amatGetClose(&f);
    } else {
      // A failed open must leave both pointers null, whatever stage it failed at, so that nothing
      // is left to close; this branch therefore does not call amatGetClose.
      EXPECT_EQ(f.stream, nullptr) << c.file;
      EXPECT_EQ(f.path, nullptr) << c.file;
    }
  }
}

// One AmatFile serves all the opens without a close between them, which works because each of
// these opens fails (the table above gives the codes for the same arguments). A fixture that
// opened would have its stream overwritten by the next call. The text is compared right after each
// open, since the next failure replaces it.
TEST(AmatOpen, Messages) {
  AmatFile f;
  std::string p = fixture("class_first_named_info.txt");
  amatGetOpen(p.c_str(), "Atarvrun", "1.4", &f);
  EXPECT_EQ(std::string(LastErrorText), amattest::format(amatMsgClassMatrixName, p.c_str(), "info"));
  p = fixture("class_other.txt");
  amatGetOpen(p.c_str(), "Atarvrun", "1.4", &f);
  EXPECT_EQ(std::string(LastErrorText),
            amattest::format(amatMsgClassName, p.c_str(), "Atrajectory", "Atarvrun"));
  p = fixture("class_version_13.txt");
  amatGetOpen(p.c_str(), "Atarvrun", "1.4", &f);
  EXPECT_EQ(std::string(LastErrorText), amattest::format(amatMsgVersion, p.c_str(), "1.3", "1.4"));
  p = fixture("class_two_rows.txt");
  amatGetOpen(p.c_str(), "Atarvrun", "1.4", &f);
  EXPECT_EQ(std::string(LastErrorText), amattest::format(amatMsgClassRows, p.c_str()));
  p = fixture("class_format_2.txt");
  amatGetOpen(p.c_str(), "Atarvrun", "1.4", &f);
  // The expected format is passed as text and the one found as a single character, so the quotes
  // differ on purpose: the types must match the conversions in the message.
  EXPECT_EQ(std::string(LastErrorText), amattest::format(amatMsgFirstLine, p.c_str(), "1", '2'));
  p = fixture("class_hash_only.txt");
  amatGetOpen(p.c_str(), "Atarvrun", "1.4", &f);
  EXPECT_EQ(std::string(LastErrorText), amattest::format(amatMsgHeaderRead, p.c_str(), amatEofReached));
  p = fixture("class_empty.txt");
  amatGetOpen(p.c_str(), "Atarvrun", "1.4", &f);
  EXPECT_EQ(std::string(LastErrorText), amattest::format(amatMsgFirstChar, p.c_str(), amatEofReached));
  p = fixture("no_such_file.txt");
  amatGetOpen(p.c_str(), "Atarvrun", "1.4", &f);
  EXPECT_EQ(std::string(LastErrorText),
            amattest::format(amatMsgOpenFailed, p.c_str(), "No such file or directory"));
}

// The list of the fixtures: param (rows = rows of param_names), param_names, table
// (columns = rows of param_names) and the required dim (int 1 x 2, caller storage).
struct List {
  // The matrices start zeroed and get their requests in the constructor. The object must not be
  // copied: the items point at the matrices of this very object, dim points at its dimStorage, and
  // a copy's destructor would free the same data a second time.
  Amatrix param{}, names{}, table{}, dim{};
  int32_t dimStorage[2] = {0, 0};
  AmatReadItem items[4];
  List() {
    // The names are heap copies because amatFree in the destructor releases them; a literal here
    // would be passed to free. A dimension of 0 in a request accepts any number, so param may have
    // any number of rows but must have one column.
    amatInit(&param, strdup("param"), 0, 1, doubleMatrix, nullptr);
    amatInit(&names, strdup("param_names"), 0, 0, charMatrix, nullptr);
    amatInit(&table, strdup("table"), 0, 0, doubleMatrix, nullptr);
    amatInit(&dim, strdup("dim"), 1, 2, integerMatrix, dimStorage);
    // param ties its rows and table ties its columns to the rows of items[1], by position in this
    // array. Inserting or moving an item means changing these indexes too. Only dim is marked as
    // required.
    items[0] = {&param, 0, 1, 0, 1, 0, 0};
    items[1] = {&names, 0, 0, 0, 0, 0, 0};
    items[2] = {&table, 0, 0, 1, 0, 1, 0};
    items[3] = {&dim, 1, 0, 0, 0, 0, 0};
  }
  // This also runs for lists whose read failed or was refused before anything was stored, so some
  // matrices may have a name but no data. The pointer in dim has to be cleared before its
  // amatFree, which would otherwise free an array inside this object.
  ~List() {
    amatFree(&param);
    amatFree(&names);
    amatFree(&table);
    dim.data = nullptr;  // the caller's storage
    amatFree(&dim);
  }
  int read(const std::string& file) {
    std::string path = fixture(file);
    return amatReadFile(path.c_str(), "Atest", "1.0", items, 4);
  }
};

// The found values stand in the order of items: param, param_names, table, dim. They are flags and
// not counts: list_twice.txt still gives 1. A failed read keeps the flags of the matrices it had
// accepted, as in list_rows_differ.txt, where param and its names are found although the result is
// 5. Leaving out both param and param_names is allowed, but param alone fails because the matrix
// it refers to is absent.
TEST(AmatReadList, DimensionRules) {
  struct Case {
    const char* file;
    int result;
    int found[4];
  } cases[] = {
      {"list_ok.txt", 0, {1, 1, 1, 1}},
      {"list_neither.txt", 0, {0, 0, 0, 1}},
      {"list_twice.txt", 0, {1, 1, 0, 1}},
      {"list_rows_differ.txt", 5, {1, 1, 0, 1}},
      {"list_columns_differ.txt", 5, {0, 1, 1, 1}},
      {"list_param_without_names.txt", 5, {1, 0, 0, 1}},
      {"list_unexpected.txt", 5, {0, 0, 0, 1}},
      {"list_dim_empty.txt", 5, {1, 1, 0, 0}},
      {"list_dim_wrong.txt", 5, {0, 0, 0, 0}},
      {"list_truncated.txt", 4, {0, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh list, because a read replaces the requested dimensions with those
    // found, and a second file would then be held to the first one's sizes.
    List list;
    EXPECT_EQ(list.read(c.file), c.result) << c.file << " " << LastErrorText;
    for (int k = 0; k < 4; k++) EXPECT_EQ(list.items[k].found, c.found[k]) << c.file << " " << k;
  }
}

TEST(AmatReadList, ValuesAndMessages) {
  {
    List list;
    ASSERT_EQ(list.read("list_ok.txt"), 0);
    EXPECT_EQ(list.dimStorage[1], 2);
    EXPECT_EQ(static_cast<double*>(list.param.data)[1], 1.5);
    EXPECT_EQ(list.table.nrow, 3);
  }
  {
    List list;
    ASSERT_EQ(list.read("list_twice.txt"), 0);
    EXPECT_EQ(static_cast<double*>(list.param.data)[0], 7.0);
    EXPECT_EQ(static_cast<double*>(list.param.data)[1], 8.0);
  }
  // The numbers show the rule that broke: in list_rows_differ.txt param has 3 rows and 1 column,
  // while param_names has 2 rows, so 3 is refused against 2. In list_columns_differ.txt it is the
  // 3 columns of table that do not match the 2 rows.
  struct Case {
    const char* file;
    std::string message;  // %s for the path
  } cases[] = {
      {"list_rows_differ.txt",
       amattest::format(amatMsgListDimension, "param", 3L, 1L, "%s", "row", "row", "param_names", 2L, 2L)},
      {"list_columns_differ.txt",
       amattest::format(amatMsgListDimension, "table", 3L, 3L, "%s", "column", "row", "param_names", 2L, 2L)},
      {"list_param_without_names.txt",
       amattest::format(amatMsgListReference, "param", 2L, 1L, "%s", "param_names")},
      {"list_unexpected.txt", amattest::format(amatMsgListNotExpected, "other", "%s")},
      {"list_dim_empty.txt", amattest::format(amatMsgListRequired, "dim", "%s")},
      {"list_dim_wrong.txt", amattest::format(amatMsgColumnRequired, "dim", 1L, 3L, "%s", 2L)},
      {"list_truncated.txt", amattest::format(amatMsgHeaderRead, "%s", amatEofAtHeader)},
  };
  for (const Case& c : cases) {
    List list;
    // The result is not looked at here, since DimensionRules checks the code for each of these
    // files.
    list.read(c.file);
    // The message is formatted twice. In the table the path argument is the text "%s", which
    // survives the first pass, and here the second pass puts the fixture's path in its place. A
    // table entry must therefore hold no other percent sign after the first pass.
    EXPECT_EQ(std::string(LastErrorText), amattest::format(c.message.c_str(), fixture(c.file).c_str()))
        << c.file;
  }
}

// The data of a character matrix is an array of row pointers. A null row gets a visible text
// because building a std::string from a null pointer is undefined. The index is not checked, so
// callers assert nrow first.
std::string row(const Amatrix& m, int i) {
  const char* text = static_cast<char**>(m.data)[i];
  return text != nullptr ? text : "<null>";
}

// A character matrix that occurs twice: the second read replaces the rows of the first
// (which are released, checked by the leak checker of the sanitizer build), and a second
// read that fails leaves the first read's rows in the entry.
TEST(AmatReadList, CharacterMatrixReadTwice) {
  {
    List list;
    ASSERT_EQ(list.read("list_names_twice.txt"), 0) << LastErrorText;
    ASSERT_EQ(list.names.nrow, 2);
    EXPECT_EQ(row(list.names, 0), "q1");
    EXPECT_EQ(row(list.names, 1), "q2");
    EXPECT_EQ(list.items[1].found, 1);
  }
  {
    List list;
    std::string path = fixture("list_names_twice_rows_differ.txt");
    EXPECT_EQ(list.read("list_names_twice_rows_differ.txt"), 5);
    // The rows kept from the first read have become the requirement for the second: it declares 3
    // rows where 2 are now needed.
    EXPECT_EQ(std::string(LastErrorText),
              amattest::format(amatMsgRowRequired, "param_names", 3L, 2L, path.c_str(), 2L));
    ASSERT_EQ(list.names.nrow, 2);
    EXPECT_EQ(row(list.names, 0), "p1");
    EXPECT_EQ(row(list.names, 1), "p2");
    EXPECT_EQ(list.items[1].found, 1);
  }
  {
    // An empty second matrix leaves the entry empty: not found.
    List list;
    // An empty second matrix is not held to the 2 rows rule that refuses a matrix of 3 rows above:
    // the read succeeds.
    ASSERT_EQ(list.read("list_names_twice_empty.txt"), 0) << LastErrorText;
    EXPECT_EQ(list.names.nrow, 0);
    EXPECT_EQ(list.items[1].found, 0);
  }
}

// The list records the columns each matrix declares (0 for a matrix not on the file): a
// text row longer than its declared width keeps one character more, and the matrix's ncol
// then says the longest row kept, not the width.
TEST(AmatReadList, DeclaredWidthOfACharacterMatrix) {
  const struct {
    const char* file;
    const char* secondName;  // row 2 of "param_names" as read
    int namesColumns;        // its ncol after the read
    int declared[2];         // declaredColumns of "param" and "param_names"
  } cases[] = {
      {"list_ok.txt", "p2", 2, {1, 2}},
      {"list_names_wider.txt", "p23", 3, {0, 2}},  // the file's row is "p2345"
  };
  for (const auto& c : cases) {
    List list;
    ASSERT_EQ(list.read(c.file), 0) << c.file << " " << LastErrorText;
    // Comparing ncol with declaredColumns tells whether a row was too long: 3 against 2 for
    // "p2345", and 2 against 2 where the text fits.
    EXPECT_EQ(list.names.ncol, c.namesColumns) << c.file;
    EXPECT_EQ(row(list.names, 1), c.secondName) << c.file;
    for (int k = 0; k < 2; k++) EXPECT_EQ(list.items[k].declaredColumns, c.declared[k]) << c.file;
  }
}

// The unchanged list reads list_ok.txt with result 0, so each failure below comes from the one
// request that the block alters.
TEST(AmatReadList, ProgrammingErrorsInTheList) {
  std::string path = fixture("list_ok.txt");
  {
    List list;
    // Nothing leaks by this, as the storage is a member of the list.
    list.dim.data = nullptr;
    EXPECT_EQ(list.read("list_ok.txt"), 5);
    EXPECT_EQ(std::string(LastErrorText), amattest::format(amatMsgListStorage, path.c_str(), "dim", 2L));
  }
  {
    List list;
    list.param.nrow = 2;
    list.param.ncol = 0;
    EXPECT_EQ(list.read("list_ok.txt"), 5);
    EXPECT_EQ(std::string(LastErrorText), amattest::format(amatMsgListRowRule, path.c_str(), 0L, 2L, 0L));
  }
  {
    List list;
    // The columns of table are set by the rows of param_names, so a fixed number of its own is
    // refused.
    list.table.ncol = 2;
    EXPECT_EQ(list.read("list_ok.txt"), 5);
    EXPECT_EQ(std::string(LastErrorText),
              amattest::format(amatMsgListColumnRule, path.c_str(), 2L, 2L, 2L));
  }
  {
    List list;
    // The list has items 0 to 3, so 4 is the first index outside it.
    list.items[0].rowIndex = 4;
    EXPECT_EQ(list.read("list_ok.txt"), 5);
    EXPECT_EQ(std::string(LastErrorText),
              amattest::format(amatMsgListIndex, path.c_str(), 4L, 0L, "param", 4L));
  }
  {
    // The open's result passes through amatReadFile.
    List list;
    std::string other = fixture("class_other.txt");
    EXPECT_EQ(amatReadFile(other.c_str(), "Atest", "1.0", list.items, 4), 2);
  }
}

// amatRead makes no class check, so the class matrix itself comes back as an ordinary first
// matrix. Its codes differ from those of amatGetOpen: a missing file gives 1 here and 5 there. The
// same m is used again after amatFree, so what that call leaves in it is the request of the reads
// that follow.
TEST(AmatReadList, ReadFirstMatrixOfAnyFile) {
  Amatrix m{};
  std::string path = fixture("class_ok.txt");
  ASSERT_EQ(amatRead(path.c_str(), &m), 0);
  EXPECT_STREQ(m.name, "Aclass");
  EXPECT_EQ(m.nrow, 3);
  amatFree(&m);
  EXPECT_EQ(amatRead(fixture("no_such_file.txt").c_str(), &m), 1);
  EXPECT_EQ(amatRead(fixture("class_hash_only.txt").c_str(), &m), 1);
  EXPECT_EQ(amatRead(fixture("class_cut.txt").c_str(), &m), 2);
  EXPECT_EQ(m.name, nullptr);
}

}  // namespace

// Text matrices: default names, resizing, lookup with its start row and wrap, and the
// mapping of a file's names onto the model's names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "amat_test_support.h"
#include "datafiles/amat_messages.h"
#include "datafiles/amatrix.h"

namespace {

// A charMatrix over the given rows (not owned).
struct Names {
  std::vector<std::string> storage;
  std::vector<char*> rows;
  Amatrix m{};
  Names(std::initializer_list<const char*> names, const char* name = "names") {
    for (const char* n : names) storage.emplace_back(n != nullptr ? n : "");
    // Row pointers are taken only once storage is complete, since a growing vector may move its
    // strings and leave earlier pointers dangling. A null name keeps an empty placeholder in
    // storage, so both vectors share one index.
    for (size_t i = 0; i < storage.size(); i++)
      rows.push_back(names.begin()[i] != nullptr ? storage[i].data() : nullptr);
    amatInit(&m, name, static_cast<int>(rows.size()), 0, charMatrix, rows.data());
  }
};

std::vector<int> map(const Names& model, const Names& file, int strict = 0) {
  // The result has one int per file row, holding the model row or -1, and is released with free. A
  // null result becomes an empty vector.
  int* m = amatTextMap(&model.m, &file.m, strict);
  if (m == nullptr) return {};
  std::vector<int> v(m, m + file.m.nrow);
  std::free(m);
  return v;
}

TEST(AmatText, GeneratedNames) {
  char** rows = amatTextGenElem("col_", 10);
  ASSERT_NE(rows, nullptr);
  EXPECT_STREQ(rows[0], "col_1");
  EXPECT_STREQ(rows[2], "col_3");
  EXPECT_STREQ(rows[9], "col_10");
  // Existing rows keep their text and added ones get the prefix plus their one-based number, so
  // index 11 becomes x12. The returned pointer replaces the old one.
  rows = amatTextResize(rows, 10, 12, "x");
  ASSERT_NE(rows, nullptr);
  EXPECT_STREQ(rows[9], "col_10");
  EXPECT_STREQ(rows[11], "x12");
  rows = amatTextResize(rows, 12, 2, "x");
  ASSERT_NE(rows, nullptr);
  EXPECT_STREQ(rows[1], "col_2");
  amatFreeText(rows, 2);
  amatFreeText(nullptr, 3);
}

TEST(AmatText, FindStartsAtFirstRowAndWraps) {
  Names n({"a", nullptr, "b", "a"});
  EXPECT_EQ(amatTextFind(&n.m, "a"), 0);
  EXPECT_EQ(amatTextFind(&n.m, "b"), 2);
  EXPECT_EQ(amatTextFind(&n.m, "c"), -1);
  EXPECT_EQ(amatTextFind(&n.m, nullptr), -1);
  // Starting at row 1 passes over the null and "b", so the second "a" at row 3 is found instead of
  // row 0.
  n.m.firstRow = 1;
  EXPECT_EQ(amatTextFind(&n.m, "a"), 3);
  n.m.firstRow = 3;
  EXPECT_EQ(amatTextFind(&n.m, "b"), 2);  // wrapped
  n.m.firstRow = 9;                       // beyond the last row: from row 0
  EXPECT_EQ(amatTextFind(&n.m, "a"), 0);
  EXPECT_EQ(amatTextFind(&n.m, ""), -1);  // null rows are skipped
}

TEST(AmatText, MapFileNamesOntoModelNames) {
  Names model({"A", "B", "C"});
  EXPECT_EQ(map(model, Names({"C", "B"})), (std::vector<int>{2, 1}));
  // A name repeated directly after itself gets -1, whereas in the next case "C" maps to 2 again
  // because "A" lies between.
  EXPECT_EQ(map(model, Names({"B", "B"})), (std::vector<int>{1, -1}));
  EXPECT_EQ(map(model, Names({"C", "A", "C"})), (std::vector<int>{2, 0, 2}));
  EXPECT_EQ(map(model, Names({"A", "X", nullptr, "B"})), (std::vector<int>{0, -1, -1, 1}));
  Names unknown({"A", "X"}, "initialName");
  // With strict set, the unmatched "X" fails the whole map instead of yielding -1, and the message
  // carries the file matrix's name.
  EXPECT_EQ(amatTextMap(&model.m, &unknown.m, 1), nullptr);
  EXPECT_EQ(std::string(LastErrorText), amattest::format(amatMsgMapUnknown, "X", "initialName"));
}

}  // namespace

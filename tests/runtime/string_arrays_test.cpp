// The String array family: pointers only are copied, shapes and texts follow the Real
// twin with String condition texts, and printing lists one text per line.
#include "runtime/string_arrays.h"

#include <string>
#include <vector>

#include "runtime/integer_arrays.h"
#include "runtime_test_support.h"

namespace {

using runtime_test::RuntimeTest;

// Builds small String arrays, runs the shape and rearranging functions on them and checks dims and
// elements apart. Elements are pointers to texts owned elsewhere, so some checks compare addresses
// to show that a text was passed on and not duplicated, while textsOf compares the characters.
// Data lies row by row, which the flat positions in the expectations rely on. Failures are read
// back through the base fixture's errorOf.
class StringArraysTest : public RuntimeTest {
 protected:
  static std::vector<int> dimsOf(StringArray a) {
    return std::vector<int>(a.dims, a.dims + a.ndims);
  }
  static std::vector<std::string> textsOf(StringArray a) {
    return std::vector<std::string>(a.data, a.data + StringNrElements(a));
  }
  // values must hold at least n * m pointers in row order. Only the pointers are stored, so the
  // texts must outlive the array; the literals used here do.
  static StringArray matrix(int n, int m, std::vector<const char*> values) {
    StringArray a = StringArrayNewMatrix(n, m);
    for (int k = 0; k < n * m; ++k) a.data[k] = values[k];
    return a;
  }
};

TEST_F(StringArraysTest, CatReadsEachSourceRowWithItsOwnLength) {
  StringArray joined =
      StringCat(2, 2, matrix(2, 2, {"a", "b", "c", "d"}), matrix(2, 1, {"e", "f"}));
  EXPECT_EQ(dimsOf(joined), (std::vector<int>{2, 3}));
  // Joining along dimension 2 takes two elements from the first source and one from the second for
  // each result row: a b e, then c d f.
  EXPECT_EQ(textsOf(joined), (std::vector<std::string>{"a", "b", "e", "c", "d", "f"}));
  EXPECT_EQ(errorOf([&] {
              // The sources have 2 and 1 rows. Only the joined dimension may differ, so this is
              // refused.
              StringCat(2, 2, matrix(2, 2, {"a", "b", "c", "d"}), matrix(1, 3, {"x", "y", "z"}));
            }),
            assertionReport("first.dims[j]==a.dims[j]", "Sizes must match for cat"));
}

TEST_F(StringArraysTest, RearrangementsMovePointersNotTexts) {
  const char* x = "x";
  const char* y = "y";
  StringArray filled = StringFillArray(StringVectorOf(2, x, y), 1, 3);
  // The fill sizes come before the source's own dims: a vector of 2 repeated 3 times gives 3 x 2.
  EXPECT_EQ(dimsOf(filled), (std::vector<int>{3, 2}));
  for (int k = 0; k < 6; ++k) EXPECT_EQ(filled.data[k], k % 2 == 0 ? x : y);

  StringArray same = StringAssignScalar(StringArrayNew(2, 2, 2), x);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(same.data[k], x);

  StringArray a = matrix(2, 2, {"a", "b", "c", "d"});
  StringArray s = StringSymmetric(a);
  // The upper triangle is mirrored into the lower one, so b replaces c at position 2.
  EXPECT_EQ(textsOf(s), (std::vector<std::string>{"a", "b", "b", "d"}));
  EXPECT_EQ(s.data[2], a.data[1]);

  StringArray wide = matrix(2, 3, {"1", "2", "3", "4", "5", "6"});
  StringArray t = StringTranspose(wide);
  EXPECT_EQ(dimsOf(t), (std::vector<int>{3, 2}));
  // Flat position 1 of the 3 x 2 result is element (1,2), taken from (2,1) of the 2 x 3 source, at
  // flat position 3.
  EXPECT_EQ(t.data[1], wide.data[3]);
  IntegerArray size = StringSizeVector(wide);
  EXPECT_EQ(std::vector<int>(size.data, size.data + 2), (std::vector<int>{2, 3}));
  EXPECT_EQ(StringScalar(matrix(1, 1, {x})), x);
  EXPECT_TRUE(StringMatchingSizes(matrix(1, 2, {"p", "q"}), matrix(1, 2, {"r", "s"})));

  // A single index picks row 2 and the range picks columns 2 to 3, both ends included, which
  // leaves 5 and 6.
  StringArray sub = StringSubscript(wide, {SubscriptIndex(2), SubscriptRange(2, 3)});
  EXPECT_EQ(textsOf(sub), (std::vector<std::string>{"5", "6"}));
}

TEST_F(StringArraysTest, FailuresNameTheStringFamily) {
  struct Case {
    // A plain function pointer, so the lambdas in the table cannot capture and must build their
    // arrays themselves.
    void (*call)();
    const char* condition;
    const char* message;
  };
  // The matrix case has 1 * 2 * 2 = 4 elements, but a 1 x 2 result holds 2, so the element counts
  // differ. The scalar case shows that an empty array is refused as well.
  const Case cases[] = {
      {[] { StringScalar(StringArrayNew(1, 0)); }, "StringNrElements(a)==1",
       "scalar requires exactly one element"},
      {[] { StringAssign(StringArrayNew(1, 2), StringArrayNew(2, 1, 2)); },
       "StringMatchingSizes(a,b)", "Array dimensions did not match"},
      {[] { StringArrayOfArrays(2, StringArrayNew(1, 2), StringArrayNew(1, 3)); },
       "StringMatchingSizes(first,next)", "Arrays in array must be of equal sizes"},
      {[] { StringMatrix(StringArrayNew(3, 1, 2, 2)); },
       "StringNrElements(a)==StringNrElements(res)", "matrix requires size(x,i)=1 for i>2"},
      {[] { StringSymmetric(StringArrayNew(2, 2, 3)); }, "a.dims[0]==a.dims[1]",
       "symmetric requires square matrix"},
      {[] { StringTranspose(StringArrayNew(1, 3)); }, "a.ndims>=2", "transpose requires ndims>=2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    EXPECT_EQ(errorOf(c.call), assertionReport(c.condition, c.message));
  }
}

TEST_F(StringArraysTest, PrintListsOneTextPerLine) {
  StringPrint(StringVectorOf(2, "p", "q"));
  // The header gives the number of dimensions, 1, and then the size, 2, before the texts.
  EXPECT_EQ(runtime_test::captured, "Dims:  1\n  2\np\nq\n");
}

}  // namespace

// Subscript lists: reading a[...] and assigning a[...] := b in all three families.
#include <string>
#include <vector>

#include "runtime/array_shape.h"
#include "runtime/subscripts.h"
#include "runtime/work_memory.h"
#include "runtime_test_support.h"

namespace {

using runtime_test::RuntimeTest;

// Fixture for the subscript tests: it builds small arrays and flattens results into std::vector,
// so that a shape and its elements can each be compared with one EXPECT_EQ. Elements are stored
// row by row, which is the order of the expected lists below.
class SubscriptsTest : public RuntimeTest {
 protected:
  // The 3 x 4 matrix {{11, 12, 13, 14}, {21, ...}, {31, ...}}.
  RealArray matrix34() {
    const int dims[] = {3, 4};
    RealArray a = ArrayNewDims<double>(2, dims);
    // Element [i+1, j+1] sits at i * 4 + j and spells its own one-based position: i = 1, j = 2
    // puts 20 + 3 = 23 into data[6]. A wrong selection therefore shows at once which element was
    // taken.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 4; ++j) a.data[i * 4 + j] = 10.0 * (i + 1) + (j + 1);
    return a;
  }
  IntegerArray intVector(std::vector<int> values) {
    const int n = static_cast<int>(values.size());
    IntegerArray v = ArrayNewDims<int>(1, &n);
    for (int k = 0; k < n; ++k) v.data[k] = values[k];
    return v;
  }
  template <class Element>
  static std::vector<int> dimsOf(ArrayOf<Element> a) {
    // A scalar result has ndims 0 and gives an empty vector, which is how the {} dims below are
    // matched.
    return std::vector<int>(a.dims, a.dims + a.ndims);
  }
  static std::vector<double> elementsOf(RealArray a) {
    return std::vector<double>(a.data, a.data + RealNrElements(a));
  }
};

TEST_F(SubscriptsTest, ReadingSelectsRowsColumnsAndVectorsInOrder) {
  const RealArray a = matrix34();
  struct Case {
    RealArray result;
    std::vector<int> dims;
    std::vector<double> elements;
  };
  // A scalar index drops its dimension, while ranges and vectors keep theirs; dimensions without a
  // subscript are taken whole. SubscriptRangeStep takes start, step, stop: (3, -2, 1) visits rows
  // 3 and 1, and with columns 2:3 this gives 32, 33, 12, 13. The last two cases select nothing but
  // must keep the other dimension's size.
  const Case cases[] = {
      {RealSubscript(a, {SubscriptIndex(2)}), {4}, {21, 22, 23, 24}},
      {RealSubscript(a, {SubscriptAll(), SubscriptIndex(2)}), {3}, {12, 22, 32}},
      {RealSubscript(a, {SubscriptVector(intVector({3, 1})), SubscriptAll()}),
       {2, 4},
       {31, 32, 33, 34, 11, 12, 13, 14}},
      {RealSubscript(a, {SubscriptRangeStep(3, -2, 1), SubscriptRange(2, 3), SubscriptEnd()}),
       {2, 2},
       {32, 33, 12, 13}},
      {RealSubscript(a, {SubscriptIndex(3), SubscriptIndex(4)}), {}, {34}},
      {RealSubscript(a, {}), {3, 4}, elementsOf(a)},
      {RealSubscript(a, {SubscriptRange(2, 1)}), {0, 4}, {}},
      {RealSubscript(a, {SubscriptAll(), SubscriptRangeStep(3, 2, 2)}), {3, 0}, {}},
  };
  for (const Case& c : cases) {
    // The dims need their own check: {0, 4} and {3, 0} both have no elements and differ only here.
    EXPECT_EQ(dimsOf(c.result), c.dims);
    EXPECT_EQ(elementsOf(c.result), c.elements);
  }
}

TEST_F(SubscriptsTest, EmptyRangesAreNotTestedAgainstTheBounds) {
  const RealArray a = matrix34();
  // Counting up from 9 never reaches -9, so no row is selected and the start 9, beyond the 3 rows,
  // must raise nothing. The next line does the same with an explicit step: 7 is already past the
  // stop 5.
  EXPECT_EQ(errorOf([&] { RealSubscript(a, {SubscriptRange(9, -9)}); }), "");
  EXPECT_EQ(errorOf([&] { RealSubscript(a, {SubscriptRangeStep(7, 2, 5)}); }), "");
}

TEST_F(SubscriptsTest, ReadingFailuresCarryTheirTexts) {
  const RealArray a = matrix34();
  struct Case {
    std::vector<SubscriptItem> list;
    const char* condition;
    const char* message;
  };
  // Each list is chosen for the check it must trip first. Three scalar indices also exceed the two
  // dimensions, yet they must report ndims>0 and not the "too many" text that three colons give.
  // The conditions are compared as text, so even the blank in "stop >=1" counts.
  const Case cases[] = {
      {{SubscriptAll(), SubscriptAll(), SubscriptAll()}, "nargs<=a.ndims",
       "Too many subscripts for array"},
      {{SubscriptIndex(1), SubscriptIndex(1), SubscriptIndex(1)}, "ndims>0",
       "Internal error in subscriptring of array"},
      {{SubscriptRange(0, 2)}, "(start>=1)&&(start<=a.dims[a_dim])",
       "Range subscripting: start out of range"},
      {{SubscriptRange(1, 4)}, "(stop >=1)&&(stop <=a.dims[a_dim])",
       "Range subscripting: end out of range"},
      {{SubscriptAll(), SubscriptVector(intVector({1, 5}))},
       "(v.data[i]>=1)&&(v.data[i]<=a.dims[a_dim])",
       "Array subscripting: vector index out of range"},
      {{SubscriptIndex(4)}, "(i>=1)&&(i<=a.dims[a_dim])",
       "Array subscripting: scalar index out of range"},
      {{SubscriptRangeStep(1, 0, 2)}, "step!=0", "Range subscripting: step must not be zero"},
      {{SubscriptItem{9, 0, 0, 0, {}}}, "(kind>=0)&&(kind<=5)",
       "Internal error in subscripting: unknown subscript kind"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    // The list is only known at run time here, so it goes in as pointer and length, without a
    // closing SubscriptEnd.
    EXPECT_EQ(errorOf([&] { SubscriptArray(a, c.list.data(), static_cast<int>(c.list.size())); }),
              assertionReport(c.condition, c.message));
  }
  const int dims[] = {2, 2};
  // Only the rank of this index matters; its elements are left unset because the call must be
  // refused for having two dimensions.
  IntegerArray matrixIndex = ArrayNewDims<int>(2, dims);
  EXPECT_EQ(errorOf([&] { RealSubscript(a, {SubscriptVector(matrixIndex)}); }),
            assertionReport("v.ndims==1",
                            "Array subscripting: only vectors (and scalars) allowed as indicies"));
}

TEST_F(SubscriptsTest, AtMost95SubscriptsFitTheTable) {
  // With 96 dimensions of size 1 the array holds a single element, and even 96 subscripts do not
  // outnumber its dimensions, so the table limit is what gets tested.
  std::vector<int> dims(96, 1);
  RealArray a = ArrayNewDims<double>(96, dims.data());
  a.data[0] = 7.0;
  // 95 indices and the end marker must still fit. The 96th dimension has no subscript and stays
  // whole with size 1, so data[0] of the result is the one element, 7.
  std::vector<SubscriptItem> list(95, SubscriptIndex(1));
  list.push_back(SubscriptEnd());
  double value = 0.0;
  EXPECT_EQ(errorOf([&] {
              value = SubscriptArray(a, list.data(), static_cast<int>(list.size())).data[0];
            }),
            "");
  EXPECT_EQ(value, 7.0);
  // Overwriting the marker with a 96th index and appending a new marker makes the list one item
  // longer, which must overflow the table.
  list.back() = SubscriptIndex(1);
  list.push_back(SubscriptEnd());
  EXPECT_EQ(errorOf([&] { SubscriptArray(a, list.data(), static_cast<int>(list.size())); }),
            assertionReport("i+4<sizeof(VA_handler)/sizeof(*VA_handler)",
                            "Out of memory for va_list"));
}

TEST_F(SubscriptsTest, AssignmentScattersAndReadsOverlappingValuesFirst) {
  RealArray a = matrix34();
  // a[{3, 1}, 2:3] := {{1, 2}, {3, 4}}
  const int dims[] = {2, 2};
  RealArray b = ArrayNewDims<double>(2, dims);
  for (int k = 0; k < 4; ++k) b.data[k] = k + 1;
  // The value comes first, the target second. Row 1 of b goes to row 3 of a and row 2 to row 1, so
  // 1, 2 replace 32, 33 and 3, 4 replace 12, 13.
  RealAssignSubscript(b, a, {SubscriptVector(intVector({3, 1})), SubscriptRange(2, 3)});
  EXPECT_EQ(elementsOf(a), (std::vector<double>{11, 3, 4, 14, 21, 22, 23, 24, 31, 1, 2, 34}));

  // Swapping rows: c[1:2, :] := c[{2, 1}, :].
  RealArray c = matrix34();
  // Both selected rows must hold their old values when row 1 of c is overwritten; otherwise row 2
  // would get 21 to 24 back instead of 11 to 14.
  RealAssignSubscript(RealSubscript(c, {SubscriptVector(intVector({2, 1}))}), c,
                      {SubscriptRange(1, 2)});
  // A right-hand side that shares the target's elements: v[2:5] := v[1:4] through a
  // view, which must read the old values.
  const int n = 5;
  RealArray v = ArrayNewDims<double>(1, &n);
  for (int k = 0; k < n; ++k) v.data[k] = k + 1;
  int four = 4;
  // head has no elements of its own: it points at v's data and at the local four, which must
  // outlive it.
  RealArray head{1, &four, v.data};
  // Copying element by element from the front would spread the first value and leave 1, 1, 1, 1,
  // 1.
  RealAssignSubscript(head, v, {SubscriptRange(2, 5)});
  EXPECT_EQ(elementsOf(v), (std::vector<double>{1, 1, 2, 3, 4}));
  EXPECT_EQ(elementsOf(c), (std::vector<double>{21, 22, 23, 24, 11, 12, 13, 14, 31, 32, 33, 34}));
}

TEST_F(SubscriptsTest, AssignmentFailuresCarryTheirTexts) {
  RealArray a = matrix34();
  const int three = 3, two = 2;
  RealArray v3 = ArrayNewDims<double>(1, &three);
  RealArray v2 = ArrayNewDims<double>(1, &two);
  // A scalar has no dimensions, so there are no sizes to pass.
  RealArray scalar = ArrayNewDims<double>(0, nullptr);
  struct Case {
    RealArray b;
    std::vector<SubscriptItem> list;
    const char* condition;
    const char* message;
  };
  // In the condition texts a is the assigned value and out the target, unlike the local a, which
  // is the target. Where a bounds check is meant, the sizes agree: the vector {1, 4} and the range
  // 3:4 both have two entries like v2, so only the 4 beyond 3 rows can fail. In the v3 case with
  // one index, 3 values meet a row of 4.
  const Case cases[] = {
      {v2, {SubscriptAll(), SubscriptIndex(1)}, "out.dims[out_dim]==a.dims[a_dim]",
       "Assignment array subscripting: A[:]=B must have identical sizes"},
      {v3, {SubscriptVector(intVector({1, 2})), SubscriptIndex(1)}, "a.dims[a_dim]==v.dims[0]",
       "Assignment array subscripting: A[vect]=B must have identical sizes"},
      {v2, {SubscriptVector(intVector({1, 4})), SubscriptIndex(1)},
       "(v.data[i]>=1)&&(v.data[i]<=out.dims[out_dim])",
       "Assignment array subscripting: vector index out of bounds"},
      {v2, {SubscriptIndex(0)}, "(i>=1)&&(i<=out.dims[out_dim])",
       "Assignment array subscripting: scalar index out of bounds"},
      {v2, {SubscriptRange(0, 1), SubscriptIndex(1)}, "(start>=1)&&(start<=out.dims[out_dim])",
       "Assignment array subscripting: start of range out of bounds"},
      {v2, {SubscriptRange(3, 4), SubscriptIndex(1)}, "(stop>=1)&&(stop<=out.dims[out_dim])",
       "Assignment array subscripting: end of range out of bounds"},
      {v2, {SubscriptRange(1, 3), SubscriptIndex(1)}, "a.dims[a_dim]==num",
       "Assignment array subscripting: A[a:b]=B must have identical sizes"},
      {v2, {SubscriptIndex(1), SubscriptIndex(1)}, "a.ndims-a_dim==out.ndims-out_dim",
       "Assignment array subscripting: unequal number of dimensions"},
      {v3, {SubscriptIndex(1)}, "a.dims[i]==out.dims[(i-a_dim)+out_dim]",
       "Internal error in subscripting"},
      {v2, {SubscriptIndex(1), SubscriptIndex(1), SubscriptIndex(1)}, "out_dim<out.ndims",
       "Internal error in scalar subscripting"},
      {scalar, {SubscriptAll()}, "a_dim<a.ndims",
       "Internal error in subscripting (:)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    EXPECT_EQ(errorOf([&] {
                AssignSubscriptArray(c.b, a, c.list.data(), static_cast<int>(c.list.size()));
              }),
              assertionReport(c.condition, c.message));
  }
}

TEST_F(SubscriptsTest, IntegerAndStringFamiliesShareTheEngine) {
  IntegerArray v = intVector({5, 6, 7, 8});
  IntegerArray picked = IntegerSubscript(v, {SubscriptVector(intVector({4, 1}))});
  EXPECT_EQ(std::vector<int>(picked.data, picked.data + 2), (std::vector<int>{8, 5}));
  // A range keeps its dimension even for one element, so the value is a vector of length 1.
  IntegerAssignSubscript(intVector({0}), v, {SubscriptRange(2, 2)});
  EXPECT_EQ(std::vector<int>(v.data, v.data + 4), (std::vector<int>{5, 0, 7, 8}));

  const char* texts[] = {"a", "b", "c"};
  const int three = 3;
  StringArray s = ArrayDimsOnly<const char*>(1, &three);
  // The elements are attached by hand, so texts has to live as long as s is read.
  s.data = texts;
  StringArray last = StringSubscript(s, {SubscriptRange(2, 3)});
  EXPECT_STREQ(last.data[0], "b");
  // EXPECT_EQ on const char* compares addresses, whereas EXPECT_STREQ above compares characters.
  EXPECT_EQ(last.data[1], texts[2]);   // the pointers, never copies
}

}  // namespace

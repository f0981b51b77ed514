// Index-order reversal, sub-array views and the array when-check.
#include "runtime/array_reversal.h"

#include <string>
#include <vector>

#include "runtime/array_when.h"
#include "runtime/integer_arrays.h"
#include "runtime/real_arrays.h"
#include "runtime/string_arrays.h"
#include "runtime/work_memory.h"
#include "runtime_test_support.h"

namespace {

using runtime_test::RuntimeTest;

// Copies the elements in storage order, so comparing the result checks the memory layout and not
// just indexed access.
template <class Element>
std::vector<Element> elementsOf(ArrayOf<Element> a) {
  return std::vector<Element>(a.data, a.data + ShapeElementCount(a.ndims, a.dims));
}
template <class Element>
std::vector<int> dimsOf(ArrayOf<Element> a) {
  return std::vector<int>(a.dims, a.dims + a.ndims);
}

using ArrayReversalTest = RuntimeTest;

TEST_F(ArrayReversalTest, MatrixReversalIsTheColumnMajorStorage) {
  double values[6] = {1, 2, 3, 4, 5, 6};
  RealArray r = RealReverseDims(RealArrayWrap(values, 2, 2, 3));
  EXPECT_EQ(dimsOf(r), (std::vector<int>{3, 2}));
  // Storage runs row by row, so the source is rows 1 2 3 and 4 5 6. Its transpose has rows 1 4, 2
  // 5 and 3 6.
  EXPECT_EQ(elementsOf(r), (std::vector<double>{1, 4, 2, 5, 3, 6}));

  const char* texts[4] = {"a", "b", "c", "d"};
  StringArray s = StringReverseDims(StringArrayWrap(texts, 2, 2, 2));
  // Vectors of const char* compare pointers, not text: the reversal must move the string pointers
  // themselves.
  EXPECT_EQ(elementsOf(s), (std::vector<const char*>{texts[0], texts[2], texts[1], texts[3]}));
}

TEST_F(ArrayReversalTest, ThreeDimensionsReverseEveryIndex) {
  IntegerArray source = IntegerArrayNew(3, 2, 3, 4);
  // Each element holds its own zero-based offset, so a misplaced one shows. For example
  // source(1,1,2) = 1 must arrive at r(2,1,1), which is offset 6 of the 4 x 3 x 2 result.
  for (int k = 0; k < 24; ++k) source.data[k] = k;
  IntegerArray r = IntegerReverseDims(source);
  // Asserted rather than expected, because the loops below index r with these bounds.
  ASSERT_EQ(dimsOf(r), (std::vector<int>{4, 3, 2}));
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 3; ++j)
      for (int k = 1; k <= 2; ++k) EXPECT_EQ(IntegerGet(r, i, j, k), IntegerGet(source, k, j, i));

  // The copy into a caller-shaped destination and the step from its top give the same.
  IntegerArray dst = IntegerArrayNew(3, 4, 3, 2);
  IntegerReverseDimsCopy(dst, source);
  EXPECT_EQ(elementsOf(dst), elementsOf(r));
  IntegerArray stepped = IntegerArrayNew(3, 4, 3, 2);
  IntegerReverseDimsStep(stepped, 0, source, 0, 1, 0);
  EXPECT_EQ(elementsOf(stepped), elementsOf(r));
}

TEST_F(ArrayReversalTest, VectorsAndScalarsAreReturnedWithoutAllocation) {
  RealArray v = RealVectorOf(3, 1, 2, 3);
  RealArray scalar = RealArrayNew(0);
  // Taken after v and scalar exist, so that only what the reversals themselves use could move the
  // marks.
  const WorkMemoryPlace before = MarkWorkMemoryPlace();
  EXPECT_EQ(RealReverseDims(v).data, v.data);
  EXPECT_EQ(RealReverseDims(scalar).data, scalar.data);
  EXPECT_EQ(MarkWorkMemoryPlace().Realbuffer, before.Realbuffer);
  EXPECT_EQ(MarkWorkMemoryPlace().Sizebuffer, before.Sizebuffer);

  RealArray copy = RealArrayNewVector(3);
  RealReverseDimsCopy(copy, v);
  EXPECT_EQ(elementsOf(copy), elementsOf(v));
  // A square matrix keeps its dimensions when reversed, so only the element order tells the result
  // from a plain copy.
  double square[4] = {1, 2, 3, 4};
  RealArray t = RealArrayNew(2, 2, 2);
  RealReverseDimsStep(t, 0, RealArrayWrap(square, 2, 2, 2), 0, 1, 0);
  EXPECT_EQ(elementsOf(t), (std::vector<double>{1, 3, 2, 4}));
}

TEST_F(ArrayReversalTest, SubArrayViewsShareStorage) {
  IntegerArray a = IntegerArrayNew(2, 3, 4);
  for (int k = 0; k < 12; ++k) a.data[k] = k + 1;
  // The first argument is how many leading indices are fixed, the second the zero-based number of
  // the sub-array among those. Number 2 is the third row, which starts at offset 2 * 4 = 8.
  IntegerArray row = IntegerSubArray(1, 2, a);
  EXPECT_EQ(dimsOf(row), (std::vector<int>{4}));
  EXPECT_EQ(row.data, a.data + 8);
  EXPECT_EQ(elementsOf(row), (std::vector<int>{9, 10, 11, 12}));
  // With both indices fixed the number counts single elements: 5 = (2 - 1) * 4 + (2 - 1) is
  // a(2,2), returned with no dimensions left.
  IntegerArray element = IntegerSubArray(2, 5, a);
  EXPECT_EQ(element.ndims, 0);
  EXPECT_EQ(IntegerGet(element), IntegerGet(a, 2, 2));
  IntegerArray whole = IntegerSubArray(0, 0, a);
  EXPECT_EQ(whole.data, a.data);
  EXPECT_EQ(dimsOf(whole), dimsOf(a));
}

TEST_F(ArrayReversalTest, ArrayWhenArmsAndFiresElementwise) {
  struct Case {
    int enable;
    std::vector<int> armed;  // after the call
    int fired;
    int result;
  };
  // With enable 1, element 1 has a false condition and is armed, element 2 is true, evaluated and
  // armed, so it fires and is disarmed, and element 3 is not evaluated and stays armed. With
  // enable 0, element 1 is still armed but element 2 does not fire.
  const Case cases[] = {{1, {1, 0, 1}, 1, 1}, {0, {1, 1, 1}, -7, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.enable);
    // Built anew for each case because ArrayWhen updates armed in place.
    int cond[3] = {0, 1, 1}, eval[3] = {1, 1, 0}, armed[3] = {0, 1, 1};
    // The start value -7 shows whether the call wrote to fired: it must survive when enable is 0.
    int fired = -7;
    const int result = ArrayWhen(IntegerArrayWrap(cond, 1, 3), IntegerArrayWrap(eval, 1, 3),
                                 IntegerArrayWrap(armed, 1, 3), c.enable, &fired);
    EXPECT_EQ(std::vector<int>(armed, armed + 3), c.armed);
    EXPECT_EQ(fired, c.fired);
    EXPECT_EQ(result, c.result);
  }
  int fired = 0;
  EXPECT_EQ(errorOf([&] {
              // Both shapes hold three elements, so the check must compare the dimensions and not
              // just the element count.
              ArrayWhen(IntegerArrayNew(1, 3), IntegerArrayNew(2, 1, 3), IntegerArrayNew(1, 3), 1,
                        &fired);
            }),
            assertionReport("IntegerMatchingSizes(cond,eval)", "Internal error in array when."));
}

}  // namespace

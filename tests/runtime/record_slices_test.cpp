// Record-array slicing over records laid out in 8-byte slots.
#include "runtime/record_slices.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/integer_arrays.h"
#include "runtime/real_arrays.h"
#include "runtime/string_arrays.h"
#include "runtime_test_support.h"

namespace {

using runtime_test::RuntimeTest;

// A record of six slots as compiled functions store it (fields in ASCII order):
// Integer n, String name, Real x, Real array v (three slots).
struct Sample {
  int32_t n;
  const char* name;
  double x;
  RealArray v;
};
// The slicing functions get the records as raw memory and field places as byte offsets, so the
// build must stop if the struct does not fill exactly six slots. The int32_t n takes four bytes
// and is padded to a whole slot because the pointer after it needs 8-byte alignment.
static_assert(sizeof(Sample) == 6 * recordSlotBytes);
constexpr int sampleSlots = 6;

class RecordSlicesTest : public RuntimeTest {
 protected:
  // A 2 x 3 record array: record r has n = 10 r, x = r + 0.5, v = {r, -r}.
  void SetUp() override {
    // The base fixture goes first: it empties the work memory and installs the message capture
    // that errorOf reads.
    RuntimeTest::SetUp();
    for (int r = 0; r < 6; ++r) {
      values[r][0] = r;
      values[r][1] = -r;
      records[r] = Sample{10 * r, names[r], r + 0.5, RealArrayWrap(values[r], 1, 2)};
    }
  }
  const char* names[6] = {"a", "b", "c", "d", "e", "f"};
  double values[6][2];
  Sample records[6];
  // The last entry is the slot count of one record, not an array dimension. That is why 3 is
  // passed as the number of dims while a scalar slice comes back with two.
  const int dims[3] = {2, 3, sampleSlots};
};

TEST_F(RecordSlicesTest, ScalarFieldsInRowMajorOrderOfTheRecords) {
  RealArray x = RealRecordFieldSlice(3, dims, records, offsetof(Sample, x));
  EXPECT_EQ(std::vector<int>(x.dims, x.dims + x.ndims), (std::vector<int>{2, 3}));
  EXPECT_EQ(std::vector<double>(x.data, x.data + 6),
            (std::vector<double>{0.5, 1.5, 2.5, 3.5, 4.5, 5.5}));
  IntegerArray n = IntegerRecordFieldSlice(3, dims, records, offsetof(Sample, n));
  EXPECT_EQ(std::vector<int>(n.data, n.data + 6), (std::vector<int>{0, 10, 20, 30, 40, 50}));
  StringArray s = StringRecordFieldSlice(3, dims, records, offsetof(Sample, name));
  // This compares addresses, not characters, so it holds only if the slice carries the record's
  // own pointer. Flat position 4 is record (2,2).
  EXPECT_EQ(s.data[4], names[4]);

  // Subscripts and slots count from 1: (2,1) is flat record (2-1)*3 + (1-1) = 3, and slot 3 lies
  // two slots past its start, at x.
  EXPECT_EQ(RecordElementAddress(3, dims, records, 2, 1, 3),
            reinterpret_cast<char*>(&records[3]) + 2 * recordSlotBytes);
  EXPECT_EQ(errorOf([&] { RecordElementAddress(3, dims, records, 3, 1, 1); }),
            assertionReport("(j>=1)&&(j<=dim)", "Index out of bounds"));
}

TEST_F(RecordSlicesTest, ArrayFieldsFollowTheRecordDims) {
  RealArray v = RealRecordArrayFieldSlice(3, dims, records, offsetof(Sample, v));
  EXPECT_EQ(std::vector<int>(v.dims, v.dims + v.ndims), (std::vector<int>{2, 3, 2}));
  // Record (2,1) is flat record 3, whose v is {3, -3}; record (2,3) is flat record 5, whose second
  // element is -5.
  EXPECT_EQ(RealGet(v, 2, 1, 1), 3.0);
  EXPECT_EQ(RealGet(v, 2, 3, 2), -5.0);

  // One record now has a v of one element while the others keep two, which is enough to refuse the
  // slice.
  records[4].v = RealArrayWrap(values[4], 1, 1);
  EXPECT_EQ(
      errorOf([&] { RealRecordArrayFieldSlice(3, dims, records, offsetof(Sample, v)); }),
      assertionReport("RealMatchingSizes(elemi,elem)", "Can only slice homogenous record arrays"));
}

TEST_F(RecordSlicesTest, EmptyRecordArrays) {
  // A scalar slice of no records is allowed and keeps the dims {0, 3}. An array field is refused,
  // since its own sizes stand in the records and here there is none to take them from.
  const int empty[3] = {0, 3, sampleSlots};
  RealArray x = RealRecordFieldSlice(3, empty, records, offsetof(Sample, x));
  EXPECT_EQ(std::vector<int>(x.dims, x.dims + x.ndims), (std::vector<int>{0, 3}));
  const std::string refused =
      assertionReport("RealNrElements(a)>0", "Can only make record slices of non-empty arrays");
  EXPECT_EQ(errorOf([&] { RealRecordArrayFieldSlice(3, empty, records, offsetof(Sample, v)); }),
            refused);
  EXPECT_EQ(errorOf([&] { IntegerRecordArrayFieldSlice(3, empty, records, 0); }), refused);
}

// Integer and String array fields use their family's texts and copy pointers only.
TEST_F(RecordSlicesTest, IntegerAndStringArrayFields) {
  struct Labels {
    IntegerArray counts;
    StringArray tags;
  };
  int counts[2][3] = {{1, 2, 3}, {4, 5, 6}};
  const char* tags[2][1] = {{"u"}, {"w"}};
  Labels list[2];
  for (int r = 0; r < 2; ++r)
    list[r] = Labels{IntegerArrayWrap(counts[r], 1, 3), StringArrayWrap(tags[r], 1, 1)};
  // Two records of six slots each, three for either array.
  const int two[2] = {2, 6};
  IntegerArray c = IntegerRecordArrayFieldSlice(2, two, list, offsetof(Labels, counts));
  EXPECT_EQ(std::vector<int>(c.data, c.data + 6), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  StringArray t = StringRecordArrayFieldSlice(2, two, list, offsetof(Labels, tags));
  EXPECT_EQ(t.data[1], tags[1][0]);
  // The tag array still has one element but is now 1 x 1 instead of a vector of one, so the shapes
  // must agree, not just the element counts.
  list[1].tags = StringArrayWrap(tags[1], 2, 1, 1);
  EXPECT_EQ(errorOf([&] { StringRecordArrayFieldSlice(2, two, list, offsetof(Labels, tags)); }),
            assertionReport("StringMatchingSizes(elemi,elem)",
                            "Can only slice homogenous record arrays"));
}

}  // namespace

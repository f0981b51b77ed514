// Subscript lists and the gather and scatter walks over them.
#include "runtime/subscripts.h"

#include <cstdint>

#include "runtime/work_memory.h"
#include "common/model_error.h"

// Reads and writes array sections such as A[2, 1:2:3]. Both entry points test the subscripts
// against the dimensions, load the list into VA_handler and start a recursive walk that handles
// one item per level until the end item copies a block. The walks test no bounds themselves, so
// the checks before them must cover each index they compute. VA_handler is a single table shared
// by all calls and element types: a load overwrites the previous list, so no other load may come
// between a load and the end of its walk.
SubscriptItem VA_handler[subscriptTableSize];

namespace {

// Number of elements of a range start:step:stop (0 when not positive), in 64 bits.
int64_t rangeCount(const SubscriptItem& item) {
  // Works for both directions: 2:3:9 gives (9 - 2 + 3) / 3 = 3 elements (2, 5, 8), and 5:-2:1
  // gives (1 - 5 - 2) / -2 = 3 elements (5, 3, 1). For 5:1:2 the quotient is -2, which becomes 0.
  // A plain range also takes its step from second, so that field must be set for it too.
  const int64_t step = item.second;
  if (step == 0) return 0;
  const int64_t count = (static_cast<int64_t>(item.third) - item.first + step) / step;
  return count > 0 ? count : 0;
}

bool isRange(int kind) { return kind == subscriptRange || kind == subscriptRangeStep; }

// Offsets count blocks of `block` elements of the source and the result.
template <class Element>
struct Walk {
  const int* resDims;       // the result's dims (gather) or the copy of b's dims (scatter)
  ArrayOf<Element> a;       // the source (gather) or the target out (scatter)
  Element* res;             // the result's elements (gather) or the copy of b (scatter)
  int64_t block;            // B: elements of the trailing dims without a subscript
};

// Gather: result block resOffset := block aOffset of a, over the selected elements in
// row-major order of the result.
template <class Element>
void gatherStep(const Walk<Element>& w, int64_t resOffset, int resDim, int64_t aOffset,
                int aDim, int item) {
  // Offsets grow dimension by dimension in row-major fashion: old offset times the dimension's
  // size plus the zero-based index. For a of sizes 3, 4, 5 and the subscripts 2, 1:2:3, aOffset
  // becomes 1, then 1 * 4 + 0 = 4 and 1 * 4 + 2 = 6, while resOffset becomes 0 and 1.
  const SubscriptItem& s = VA_handler[item];
  switch (s.kind) {
    case subscriptAll: {
      // The whole dimension is taken, so source and result have the same size here and n scales
      // both offsets.
      const int64_t n = w.a.dims[aDim];
      for (int64_t i = 0; i < n; ++i)
        gatherStep(w, resOffset * n + i, resDim + 1, aOffset * n + i, aDim + 1, item + 1);
      return;
    }
    case subscriptRange:
    case subscriptRangeStep: {
      // The element count was stored in resDims by SubscriptArray, so it is not computed again. A
      // negative step simply lowers the source offset as i grows.
      const int64_t n = w.resDims[resDim];
      for (int64_t i = 0; i < n; ++i)
        gatherStep(w, resOffset * n + i, resDim + 1,
                   aOffset * w.a.dims[aDim] + s.first - 1 + i * s.second, aDim + 1, item + 1);
      return;
    }
    case subscriptVector: {
      const int64_t n = s.vector.dims[0];
      for (int64_t i = 0; i < n; ++i)
        gatherStep(w, resOffset * w.resDims[resDim] + i, resDim + 1,
                   aOffset * w.a.dims[aDim] + s.vector.data[i] - 1, aDim + 1, item + 1);
      return;
    }
    // A scalar index removes its dimension from the result, so resOffset and resDim pass on
    // unchanged and only the source side advances.
    case subscriptIndex:
      gatherStep(w, resOffset, resDim, aOffset * w.a.dims[aDim] + s.first - 1, aDim + 1,
                 item + 1);
      return;
    case subscriptEnd: {
      // Trailing dimensions without a subscript lie contiguously, so one offset times the block
      // length finds them. With block 5, source offset 6 copies elements 30 to 34.
      const Element* from = w.a.data + aOffset * w.block;
      Element* to = w.res + resOffset * w.block;
      for (int64_t k = 0; k < w.block; ++k) to[k] = from[k];
      return;
    }
    default:
      return;
  }
}

// Scatter: block outOffset of out := block bOffset of the copy of b.
template <class Element>
void scatterStep(const Walk<Element>& w, int64_t outOffset, int outDim, int64_t bOffset,
                 int bDim, int item) {
  // Mirrors gatherStep with the roles exchanged: w.a is now written, and w.res with w.resDims
  // describes the copy of b that is read.
  const SubscriptItem& s = VA_handler[item];
  switch (s.kind) {
    case subscriptAll: {
      // The size comes from b's dimension and also scales outOffset, which is right only because
      // AssignSubscriptArray has tested that both sizes are equal.
      const int64_t n = w.resDims[bDim];
      for (int64_t i = 0; i < n; ++i)
        scatterStep(w, outOffset * n + i, outDim + 1, bOffset * n + i, bDim + 1, item + 1);
      return;
    }
    case subscriptRange:
    case subscriptRangeStep: {
      const int64_t n = w.resDims[bDim];
      for (int64_t i = 0; i < n; ++i)
        scatterStep(w, outOffset * w.a.dims[outDim] + s.first - 1 + i * s.second, outDim + 1,
                    bOffset * n + i, bDim + 1, item + 1);
      return;
    }
    case subscriptVector: {
      const int64_t n = s.vector.dims[0];
      // A repeated index is allowed and the later element wins: with the index vector {2, 2},
      // element 2 of the target ends up with the second value.
      for (int64_t i = 0; i < n; ++i)
        scatterStep(w, outOffset * w.a.dims[outDim] + s.vector.data[i] - 1, outDim + 1,
                    bOffset * w.resDims[bDim] + i, bDim + 1, item + 1);
      return;
    }
    // The target moves to the chosen index while bOffset and bDim stay, since b has no dimension
    // for a scalar subscript.
    case subscriptIndex:
      scatterStep(w, outOffset * w.a.dims[outDim] + s.first - 1, outDim + 1, bOffset, bDim,
                  item + 1);
      return;
    case subscriptEnd: {
      const Element* from = w.res + bOffset * w.block;
      Element* to = w.a.data + outOffset * w.block;
      for (int64_t k = 0; k < w.block; ++k) to[k] = from[k];
      return;
    }
    default:
      return;
  }
}

// Number of items before the end item (or all count items).
int subscriptCount(const SubscriptItem* items, int count) {
  int m = 0;
  while (m < count && items[m].kind != subscriptEnd) ++m;
  return m;
}

}  // namespace

SubscriptItem* ReadSubscriptList(const SubscriptItem* items, int count) {
  for (int i = 0;; ++i) {
    // Tested before the slot is written, so there is room for the end item as well; the largest
    // usable i is subscriptTableSize - 5.
    modelAssert(i + 4 < subscriptTableSize, "i+4<sizeof(VA_handler)/sizeof(*VA_handler)",
                "Out of memory for va_list");
    if (i >= count || items[i].kind == subscriptEnd) {
      // The walks stop at this item, so it is written even when the caller's list has only a count
      // and no end item of its own.
      VA_handler[i] = SubscriptEnd();
      return VA_handler;
    }
    const SubscriptItem& s = items[i];
    modelAssert((s.kind >= 0) && (s.kind <= 5), "(kind>=0)&&(kind<=5)",
                "Internal error in subscripting: unknown subscript kind");
    if (isRange(s.kind))
      modelAssert(s.second != 0, "step!=0", "Range subscripting: step must not be zero");
    VA_handler[i] = s;
  }
}

// Returns a new array holding the selected elements. The result has one dimension for each
// subscript that is not a scalar index, followed by the dimensions left without a subscript. With
// sizes 3, 4, 5 and the subscripts 2, 1:2:3 the rank is 3 - 1 = 2, the sizes are 2 and 5, and the
// block length is 5.
template <class Element>
ArrayOf<Element> SubscriptArray(ArrayOf<Element> a, const SubscriptItem* items, int count) {
  // First pass: the number of subscripts and the result rank.
  const int m = subscriptCount(items, count);
  int r = a.ndims;
  for (int k = 0; k < m; ++k) {
    if (items[k].kind != subscriptIndex) continue;
    modelAssert(r > 0, "ndims>0", "Internal error in subscriptring of array");
    --r;
  }
  // The next pass reads a.dims at every subscript position, so the list must not be longer than
  // the rank.
  modelAssert(m <= a.ndims, "nargs<=a.ndims", "Too many subscripts for array");

  // Second pass: the result dims, testing every subscript against its dimension.
  int* resDims = SizeAlloc(r);
  int resDim = 0;
  for (int aDim = 0; aDim < m; ++aDim) {
    const SubscriptItem& s = items[aDim];
    switch (s.kind) {
      case subscriptAll:
        resDims[resDim++] = a.dims[aDim];
        break;
      case subscriptRange:
      case subscriptRangeStep: {
        modelAssert(s.second != 0, "step!=0", "Range subscripting: step must not be zero");
        const int64_t n = rangeCount(s);
        // An empty range may have bounds outside the dimension, such as 1:0 on a dimension of size
        // 0. Otherwise both ends must lie inside, even a stop that the step skips, as 6 in 1:3:6.
        // The values between them are then inside as well, and the count is at most the
        // dimension's size, so it fits an int.
        if (n > 0) {
          modelAssert((s.first >= 1) && (s.first <= a.dims[aDim]),
                      "(start>=1)&&(start<=a.dims[a_dim])",
                      "Range subscripting: start out of range");
          modelAssert((s.third >= 1) && (s.third <= a.dims[aDim]),
                      "(stop >=1)&&(stop <=a.dims[a_dim])", "Range subscripting: end out of range");
        }
        resDims[resDim++] = static_cast<int>(n);
        break;
      }
      case subscriptVector: {
        const IntegerArray& v = s.vector;
        modelAssert(v.ndims == 1, "v.ndims==1",
                    "Array subscripting: only vectors (and scalars) allowed as indicies");
        resDims[resDim++] = v.dims[0];
        for (int i = 0; i < v.dims[0]; ++i)
          modelAssert((v.data[i] >= 1) && (v.data[i] <= a.dims[aDim]),
                      "(v.data[i]>=1)&&(v.data[i]<=a.dims[a_dim])",
                      "Array subscripting: vector index out of range");
        break;
      }
      case subscriptIndex:
        modelAssert((s.first >= 1) && (s.first <= a.dims[aDim]), "(i>=1)&&(i<=a.dims[a_dim])",
                    "Array subscripting: scalar index out of range");
        break;
      default:
        modelAssert(0, "(kind>=0)&&(kind<=5)",
                    "Internal error in subscripting: unknown subscript kind");
    }
  }
  // Dimensions without a subscript are taken whole: B elements per block.
  int64_t block = 1;
  for (int aDim = m; aDim < a.ndims; ++aDim) {
    resDims[resDim++] = a.dims[aDim];
    block *= a.dims[aDim];
  }
  ArrayOf<Element> res{r, resDims, AllocElements<Element>(ShapeElementCount(r, resDims))};

  // The walk reads its items from VA_handler, so the list is loaded immediately before it starts.
  ReadSubscriptList(items, count);
  gatherStep(Walk<Element>{resDims, a, res.data, block}, 0, 0, 0, 0, 0);
  return res;
}

// Stores b into the selected part of out, writing through out's data pointer. In the loop over the
// subscripts outDim advances for every item, but aDim, the position in b, stands still for a
// scalar index. For out of sizes 3, 4, 5 and the subscripts 2, 1:2:3, b must have sizes 2 and 5.
template <class Element>
void AssignSubscriptArray(ArrayOf<Element> b, ArrayOf<Element> out, const SubscriptItem* items,
                          int count) {
  // The right-hand side is read from a copy: an overlapping target keeps its old values
  // until every element has been read.
  ArrayOf<Element> copy = ArrayNewDims<Element>(b.ndims, b.dims);
  const int64_t n = ShapeElementCount(b.ndims, b.dims);
  for (int64_t k = 0; k < n; ++k) copy.data[k] = b.data[k];

  const int m = subscriptCount(items, count);
  int outDim = 0, aDim = 0;
  for (int k = 0; k < m; ++k) {
    const SubscriptItem& s = items[k];
    switch (s.kind) {
      case subscriptAll:
        modelAssert(outDim < out.ndims, "out_dim<out.ndims", "Internal error in subscripting (:)");
        modelAssert(aDim < b.ndims, "a_dim<a.ndims", "Internal error in subscripting (:)");
        modelAssert(out.dims[outDim] == b.dims[aDim], "out.dims[out_dim]==a.dims[a_dim]",
                    "Assignment array subscripting: A[:]=B must have identical sizes");
        ++outDim;
        ++aDim;
        break;
      case subscriptVector: {
        const IntegerArray& v = s.vector;
        modelAssert(outDim < out.ndims, "out_dim<out.ndims",
                    "Internal error in vector subscripting");
        modelAssert(aDim < b.ndims, "a_dim<a.ndims", "Internal error in vector subscripting");
        modelAssert(v.ndims == 1, "v.ndims==1",
                    "Assignment array subscripting: array index must be a vector");
        // The scatter walk takes its loop count from the index vector, so an unequal size would
        // make it read the wrong elements of b.
        modelAssert(b.dims[aDim] == v.dims[0], "a.dims[a_dim]==v.dims[0]",
                    "Assignment array subscripting: A[vect]=B must have identical sizes");
        for (int i = 0; i < v.dims[0]; ++i)
          modelAssert((v.data[i] >= 1) && (v.data[i] <= out.dims[outDim]),
                      "(v.data[i]>=1)&&(v.data[i]<=out.dims[out_dim])",
                      "Assignment array subscripting: vector index out of bounds");
        ++outDim;
        ++aDim;
        break;
      }
      case subscriptIndex:
        modelAssert(outDim < out.ndims, "out_dim<out.ndims",
                    "Internal error in scalar subscripting");
        modelAssert((s.first >= 1) && (s.first <= out.dims[outDim]),
                    "(i>=1)&&(i<=out.dims[out_dim])",
                    "Assignment array subscripting: scalar index out of bounds");
        ++outDim;
        break;
      case subscriptRange:
      case subscriptRangeStep: {
        modelAssert(outDim < out.ndims, "out_dim<out.ndims",
                    "Internal error in subscripting: range");
        modelAssert(aDim < b.ndims, "a_dim<a.ndims", "Internal error in subscripting: range ");
        modelAssert(s.second != 0, "step!=0", "Range subscripting: step must not be zero");
        const int64_t num = rangeCount(s);
        if (num > 0) {
          modelAssert((s.first >= 1) && (s.first <= out.dims[outDim]),
                      "(start>=1)&&(start<=out.dims[out_dim])",
                      "Assignment array subscripting: start of range out of bounds");
          modelAssert((s.third >= 1) && (s.third <= out.dims[outDim]),
                      "(stop>=1)&&(stop<=out.dims[out_dim])",
                      "Assignment array subscripting: end of range out of bounds");
        }
        // An empty range is accepted only with a dimension of size 0 in b, and then nothing is
        // written.
        modelAssert(b.dims[aDim] == num, "a.dims[a_dim]==num",
                    "Assignment array subscripting: A[a:b]=B must have identical sizes");
        ++outDim;
        ++aDim;
        break;
      }
      default:
        modelAssert(0, "(kind>=0)&&(kind<=5)",
                    "Internal error in subscripting: unknown subscript kind");
    }
  }
  // The dimensions without a subscript must agree; their product is the block length.
  modelAssert(b.ndims - aDim == out.ndims - outDim, "a.ndims-a_dim==out.ndims-out_dim",
              "Assignment array subscripting: unequal number of dimensions");
  // Stays 1 when every dimension has a subscript, so the walk then copies single elements.
  int64_t block = 1;
  for (int i = aDim; i < b.ndims; ++i) {
    modelAssert(b.dims[i] == out.dims[(i - aDim) + outDim], "a.dims[i]==out.dims[(i-a_dim)+out_dim]",
                "Internal error in subscripting");
    block *= b.dims[i];
  }

  ReadSubscriptList(items, count);
  scatterStep(Walk<Element>{copy.dims, out, copy.data, block}, 0, 0, 0, 0, 0);
}

// The template bodies are in this source file, so other files can link only to the element types
// instantiated here; a new element type needs its own pair of lines.
template ArrayOf<double> SubscriptArray<double>(ArrayOf<double>, const SubscriptItem*, int);
template ArrayOf<int> SubscriptArray<int>(ArrayOf<int>, const SubscriptItem*, int);
template ArrayOf<const char*> SubscriptArray<const char*>(ArrayOf<const char*>,
                                                          const SubscriptItem*, int);
template void AssignSubscriptArray<double>(ArrayOf<double>, ArrayOf<double>,
                                           const SubscriptItem*, int);
template void AssignSubscriptArray<int>(ArrayOf<int>, ArrayOf<int>, const SubscriptItem*, int);
template void AssignSubscriptArray<const char*>(ArrayOf<const char*>, ArrayOf<const char*>,
                                                const SubscriptItem*, int);

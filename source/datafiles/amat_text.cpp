// Text matrices (arrays of terminated texts): default names, resizing, lookup of a
// name and the mapping of the names of a file onto the names of the model.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "datafiles/amat_io.h"
#include "datafiles/amat_messages.h"
#include "datafiles/amatrix.h"
#include "common/messages.h"

namespace {

// Row i of a text matrix (null rows are empty rows).
const char* row(const Amatrix* m, int i) { return static_cast<char* const*>(m->data)[i]; }

// Generates rows from .. to-1 as prefix and their number counted from 1; on failure
// releases every row and the array and returns false.
bool generateRows(char** rows, int from, int to, const char* prefix) {
  for (int i = from; i < to; i++) {
    // With no buffer, snprintf only measures: prefix "x" and i = 9 give "x10", length 3, so 4
    // bytes are allocated.
    int length = std::snprintf(nullptr, 0, "%s%d", prefix, i + 1);
    size_t size = static_cast<size_t>(length > 0 ? length : 0) + 1;
    rows[i] = static_cast<char*>(std::malloc(size));
    if (rows[i] == nullptr) {
      setLastErrorText(amatMsgTextElement, static_cast<long>(size), static_cast<long>(i));
      // Rows before i are the filled ones, including those that existed before `from`. Later
      // entries may be uninitialised after a realloc and must not be freed.
      amatFreeText(rows, i);
      return false;
    }
    std::snprintf(rows[i], size, "%s%d", prefix, i + 1);
  }
  return true;
}

}  // namespace

void amatFreeText(char** rows, int count) {
  if (rows == nullptr) return;
  for (int i = 0; i < count; i++) std::free(rows[i]);
  std::free(rows);
}

char** amatTextGenElem(const char* prefix, int count) {
  if (count < 0) {
    setLastErrorText(amatMsgTextPointers, static_cast<long>(count));
    return nullptr;
  }
  // At least one pointer is allocated, so a null result means failure and never an empty list.
  char** rows = static_cast<char**>(std::calloc(count > 0 ? static_cast<size_t>(count) : 1, sizeof(char*)));
  if (rows == nullptr) {
    setLastErrorText(amatMsgTextPointers, static_cast<long>(count));
    return nullptr;
  }
  if (!generateRows(rows, 0, count, amatText(prefix))) return nullptr;
  return rows;
}

// Takes over the array: on failure the rows are already released, so the caller must drop the old
// pointer and use only the result.
char** amatTextResize(char** rows, int oldCount, int newCount, const char* prefix) {
  if (newCount == oldCount) return rows;
  if (newCount < 0 || oldCount < 0) {
    setLastErrorText(amatMsgTextResize, static_cast<long>(oldCount), static_cast<long>(newCount));
    amatFreeText(rows, oldCount);
    return nullptr;
  }
  // The dropped rows are freed first, because the shrunken array no longer holds their pointers.
  if (newCount < oldCount) {
    for (int i = newCount; i < oldCount; i++) {
      std::free(rows[i]);
      rows[i] = nullptr;
    }
  }
  size_t size = static_cast<size_t>(newCount > 0 ? newCount : 1) * sizeof(char*);
  char** resized = static_cast<char**>(std::realloc(rows, size));
  if (resized == nullptr) {
    setLastErrorText(amatMsgTextResize, static_cast<long>(oldCount), static_cast<long>(newCount));
    // A failed realloc leaves the old block in place. The smaller count covers the rows still
    // held: 3 both for 5 to 3 and for 3 to 5.
    amatFreeText(rows, newCount < oldCount ? newCount : oldCount);
    return nullptr;
  }
  if (newCount > oldCount && !generateRows(resized, oldCount, newCount, amatText(prefix)))
    return nullptr;
  return resized;
}

int amatTextFind(const Amatrix* textMatrix, const char* name) {
  if (name == nullptr || textMatrix == nullptr || textMatrix->data == nullptr) return -1;
  int n = textMatrix->nrow;
  // A firstRow outside the matrix falls back to row 0. With 4 rows and firstRow 2 the order is 2,
  // 3, 0, 1, and the first match in that order wins among duplicates.
  int start = textMatrix->firstRow < 0 || textMatrix->firstRow >= n ? 0 : textMatrix->firstRow;
  for (int k = 0; k < n; k++) {
    int i = (start + k) % n;
    const char* r = row(textMatrix, i);
    if (r != nullptr && std::strcmp(r, name) == 0) return i;
  }
  return -1;
}

// The result has one model row index per file name and belongs to the caller, who frees it.
// Without file names it is still a non-null allocation.
int* amatTextMap(const Amatrix* modelNames, const Amatrix* fileNames, int strict) {
  int count = fileNames != nullptr && fileNames->data != nullptr && fileNames->nrow > 0
                  ? fileNames->nrow : 0;
  int* map = static_cast<int*>(std::malloc(static_cast<size_t>(count > 0 ? count : 1) * sizeof(int)));
  if (map == nullptr) {
    setLastErrorText(amatMsgMapStorage, static_cast<long>(count));
    return nullptr;
  }
  int models = modelNames != nullptr && modelNames->data != nullptr ? modelNames->nrow : 0;
  auto equal = [&](int j, const char* name) {
    const char* r = row(modelNames, j);
    return r != nullptr && std::strcmp(r, name) == 0;
  };
  // The search starts after the model row matched last; the row matched last is not
  // searched again.
  int hint = 0;
  // When the file lists its names in model order, each is found at the first comparison.
  for (int i = 0; i < count; i++) {
    const char* name = row(fileNames, i);
    int found = -1;
    if (name != nullptr) {
      for (int j = hint; j < models && found < 0; j++)
        if (equal(j, name)) found = j;
      // After a match at row 2, hint is 3: rows 3 onward are tried, then 0 and 1.
      for (int j = 0; j <= hint - 2 && found < 0; j++)
        if (equal(j, name)) found = j;
    }
    // A null file row skips both searches, so it counts as unknown: an error when strict,
    // otherwise -1.
    if (found >= 0) {
      map[i] = found;
      // After a match in the last model row the hint returns to 0, and the first loop alone then
      // covers the whole model.
      hint = found + 1 < models ? found + 1 : 0;
    } else if (strict) {
      setLastErrorText(amatMsgMapUnknown, amatText(name), amatText(fileNames->name));
      std::free(map);
      return nullptr;
    } else {
      map[i] = -1;
    }
  }
  return map;
}

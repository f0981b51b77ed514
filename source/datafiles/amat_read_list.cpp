// Reading a list of matrices: every matrix of a file is matched by name to an entry
// of the list and read with the entry's request; then the dimension rules between
// entries are checked. Also the one-call readers of a class file and of the first
// matrix of a file.
#include <cstdlib>
#include <cstring>

#include "datafiles/amat_io.h"
#include "datafiles/amat_messages.h"
#include "datafiles/amatrix.h"
#include "common/messages.h"

namespace {

// Result codes of amatReadAll.
constexpr int listOk = 0;
constexpr int listFileError = 4;     // the file ends inside a matrix or cannot be read
constexpr int listContentError = 5;  // the list or the file's contents

long magnitude(int v) { return v < 0 ? -static_cast<long>(v) : v; }

int closeWith(AmatFile* file, int result) {
  amatGetClose(file);
  return result;
}

// While the list is read, `found` is 2 for an entry whose matrix was read with its
// elements (its character rows are then this reader's); the caller sees 0 or 1.
constexpr int foundWithRows = 2;

int finishList(AmatFile* file, AmatReadItem* items, int count, int result) {
  for (int k = 0; k < count; k++) items[k].found = items[k].found != 0 ? 1 : 0;
  return closeWith(file, result);
}

// Reads the next matrix into an entry. A character matrix read a second time receives
// new row texts in the same row array: the rows of the first read are released when
// the second read succeeds, and put back when it fails.
int readEntry(AmatFile* file, AmatReadItem& item) {
  Amatrix* m = item.matrix;
  char** previous = nullptr;
  int previousRows = 0;
  if (item.found == foundWithRows && m->type == charMatrix && m->data != nullptr && m->nrow > 0) {
    previousRows = m->nrow;
    size_t bytes = static_cast<size_t>(previousRows) * sizeof(char*);
    previous = static_cast<char**>(std::malloc(bytes));
    char** rows = static_cast<char**>(m->data);
    if (previous != nullptr) {
      std::memcpy(previous, rows, bytes);
    } else {
      // No room to keep them: release them now rather than lose them.
      for (int i = 0; i < previousRows; i++) {
        std::free(rows[i]);
        rows[i] = nullptr;
      }
    }
  }
  int r = amatGetNext(file, m);
  if (previous != nullptr) {
    if (r == amatOk || r == amatEmpty) {
      // The second matrix replaces the first (an empty one leaves no rows).
      char** rows = static_cast<char**>(m->data);
      for (int i = 0; i < previousRows; i++) {
        std::free(previous[i]);
        if (r == amatEmpty) rows[i] = nullptr;
      }
    } else {
      // A failed read released what it allocated; the first read's rows stay.
      std::memcpy(m->data, previous, static_cast<size_t>(previousRows) * sizeof(char*));
    }
    std::free(previous);
  }
  return r;
}

// Checks one dimension rule of entry k; 0 or listContentError.
int checkRule(const char* path, AmatReadItem* items, int count, int k, bool rowSide) {
  const AmatReadItem& item = items[k];
  int rule = rowSide ? item.rowDim : item.colDim;
  int index = rowSide ? item.rowIndex : item.colIndex;
  if (rule <= 0) return listOk;
  const Amatrix& m = *item.matrix;
  if (index < 0 || index >= count) {
    setLastErrorText(amatMsgListIndex, path, static_cast<long>(index), static_cast<long>(k),
                     amatText(m.name), static_cast<long>(count));
    return listContentError;
  }
  const Amatrix& other = *items[index].matrix;
  if (!items[index].found) {
    setLastErrorText(amatMsgListReference, amatText(m.name), static_cast<long>(m.nrow),
                     static_cast<long>(m.ncol), path, amatText(other.name));
    return listContentError;
  }
  if (rule != 1 && rule != 2) return listOk;
  int mine = rowSide ? m.nrow : m.ncol;
  int theirs = rule == 1 ? other.nrow : other.ncol;
  if (mine == theirs) return listOk;
  setLastErrorText(amatMsgListDimension, amatText(m.name), static_cast<long>(m.nrow),
                   static_cast<long>(m.ncol), path, rowSide ? "row" : "column",
                   rule == 1 ? "row" : "column", amatText(other.name),
                   static_cast<long>(other.nrow), static_cast<long>(other.ncol));
  return listContentError;
}

}  // namespace

int amatReadAll(AmatFile* file, AmatReadItem* items, int count) {
  if (file == nullptr) return listFileError;
  const char* path = amatText(file->path);

  // 1. The list itself.
  for (int k = 0; k < count; k++) {
    const AmatReadItem& item = items[k];
    const Amatrix* m = item.matrix;
    const char* name = m != nullptr && m->name != nullptr ? m->name : "????";
    if (m == nullptr) {
      setLastErrorText(amatMsgListStorage, path, name, 0L);
      return closeWith(file, listContentError);
    }
    long elements = magnitude(m->nrow) * magnitude(m->ncol);
    if (elements > 0 && m->data == nullptr) {
      setLastErrorText(amatMsgListStorage, path, name, elements);
      return closeWith(file, listContentError);
    }
    if (item.rowDim > 0 && m->nrow != 0) {
      setLastErrorText(amatMsgListRowRule, path, static_cast<long>(k), static_cast<long>(m->nrow),
                       static_cast<long>(k));
      return closeWith(file, listContentError);
    }
    if (item.colDim > 0 && m->ncol != 0) {
      setLastErrorText(amatMsgListColumnRule, path, static_cast<long>(k),
                       static_cast<long>(m->ncol), static_cast<long>(k));
      return closeWith(file, listContentError);
    }
  }
  for (int k = 0; k < count; k++) {
    items[k].found = 0;
    items[k].declaredColumns = 0;
  }

  // 2. Matrix by matrix, in file order.
  for (;;) {
    int endOfFile = 0;
    char* name = amatGetNextName(file, &endOfFile);
    if (name == nullptr) {
      // 3. No further header: the normal end, or a header that cannot be read.
      if (!endOfFile) return finishList(file, items, count, listFileError);
      break;
    }
    int k = 0;
    while (k < count && (items[k].matrix->name == nullptr || std::strcmp(items[k].matrix->name, name) != 0))
      k++;
    if (k == count) {
      setLastErrorText(amatMsgListNotExpected, name, path);
      std::free(name);
      return finishList(file, items, count, listContentError);
    }
    std::free(name);
    // The header read ahead holds the declared dimensions; the read may widen a
    // character matrix beyond them.
    int declaredColumns = file->header.ncol;
    int r = readEntry(file, items[k]);
    if (r == amatEndOfFile) return finishList(file, items, count, listFileError);
    if (r == amatMismatch || r == amatError) return finishList(file, items, count, listContentError);
    items[k].found = r == amatOk ? foundWithRows : 1;
    items[k].declaredColumns = declaredColumns;
  }
  for (int k = 0; k < count; k++) items[k].found = items[k].found != 0 ? 1 : 0;

  // 4. Presence and dimension rules.
  for (int k = 0; k < count; k++) {
    const Amatrix& m = *items[k].matrix;
    if (m.nrow == 0 || m.ncol == 0) items[k].found = 0;
  }
  for (int k = 0; k < count; k++) {
    AmatReadItem& item = items[k];
    if (!item.found) {
      if (item.required) {
        setLastErrorText(amatMsgListRequired, amatText(item.matrix->name), path);
        return closeWith(file, listContentError);
      }
      continue;
    }
    int r = checkRule(path, items, count, k, true);
    if (r == listOk) r = checkRule(path, items, count, k, false);
    if (r != listOk) return closeWith(file, r);
  }
  return closeWith(file, listOk);
}

int amatReadFile(const char* path, const char* className, const char* version,
                 AmatReadItem* items, int count) {
  AmatFile file;
  int r = amatGetOpen(path, className, version, &file);
  if (r != 0) return r;
  return amatReadAll(&file, items, count);
}

int amatRead(const char* path, Amatrix* m) {
  AmatFile file;
  if (amatGetOpen(path, "NoClass", nullptr, &file) != 0) return 1;
  int r = amatGetNext(&file, m);
  amatGetClose(&file);
  // An empty first matrix is read (name and dimensions, no elements).
  return r == amatOk || r == amatEmpty ? 0 : 2;
}

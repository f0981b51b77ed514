// The matrix record: creation, clearing, filling and release.
#include <cstdlib>

#include "datafiles/amat_messages.h"
#include "datafiles/amatrix.h"
#include "common/messages.h"

// The record comes from the heap, and amatFree releases only what it holds, so the caller still
// has to free the record itself.
Amatrix* amatNew() {
  Amatrix* m = static_cast<Amatrix*>(std::calloc(1, sizeof(Amatrix)));
  if (m == nullptr) {
    setLastErrorText("%s", amatMsgNoMatrixStorage);
    return nullptr;
  }
  return amatClear(m);
}

Amatrix* amatClear(Amatrix* m) {
  if (m != nullptr) *m = Amatrix{};
  return m;
}

Amatrix* amatInit(Amatrix* m, const char* name, int nrow, int ncol, int type, void* data) {
  if (m == nullptr) return nullptr;
  // The name and data pointers are stored, not copied. A record holding a literal or borrowed
  // memory must not go to amatFree, which frees both.
  m->name = const_cast<char*>(name);
  m->nrow = nrow;
  m->ncol = ncol;
  m->type = type;
  m->data = data;
  m->rowCapacity = 0;
  m->firstRow = 0;
  return m;
}

void amatFree(Amatrix* m) {
  if (m == nullptr) return;
  std::free(m->name);
  if (m->data != nullptr) {
    if (m->type == charMatrix) {
      // The rows are freed by the current type and nrow, so neither may change after the row array
      // was filled.
      char** rows = static_cast<char**>(m->data);
      for (int i = 0; i < m->nrow; i++) std::free(rows[i]);
    } else if (m->type == realRowMatrix || m->type == doubleRowMatrix) {
      void** rows = static_cast<void**>(m->data);
      for (int i = 0; i < m->nrow; i++) std::free(rows[i]);
    }
    std::free(m->data);
  }
  amatClear(m);
}

const char* amatTypeName(int type) {
  static const char* const names[] = {"voidMatrix", "integerMatrix",  "realMatrix",
                                      "doubleMatrix", "charMatrix", "realRowMatrix",
                                      "doubleRowMatrix"};
  // The bound 6 is the last index of the table; a new type code needs both extended.
  if (type < 0 || type > 6) return "unknown";
  return names[type];
}

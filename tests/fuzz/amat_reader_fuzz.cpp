// The matrix-file reader on arbitrary bytes: every matrix of the file in turn, each
// requested as stored, as single and double precision, as row matrices, into caller
// storage of a fixed size, and by name through the whole-file reader.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "datafiles/amatrix.h"
#include "fuzz_file.h"

namespace {

// Reads every matrix of the open file with one request type; realType -1 means as
// stored (amatGetNext).
void readAll(const char* path, int realType) {
  AmatFile file;
  if (amatGetOpen(path, "NoClass", nullptr, &file) != 0) return;
  for (int k = 0; k < 64; ++k) {
    Amatrix m{};
    int r = realType < 0 ? amatGetNext(&file, &m) : amatGetNextPrec(&file, &m, realType);
    amatFree(&m);
    if (r != amatOk && r != amatEmpty) break;
  }
  amatGetClose(&file);
}

// Caller storage: a 4-by-4 double matrix and a 4-row text matrix of fixed capacity.
void readIntoCallerStorage(const char* path) {
  AmatFile file;
  if (amatGetOpen(path, "NoClass", nullptr, &file) != 0) return;
  for (int k = 0; k < 16; ++k) {
    int endOfFile = 0;
    char* name = amatGetNextName(&file, &endOfFile);
    if (name == nullptr) break;
    double values[16];
    Amatrix m{};
    amatInit(&m, nullptr, 4, 4, doubleMatrix, values);
    int r = amatGetMatrix(&file, &m, doubleMatrix, nullptr, 1);
    std::free(name);
    if (m.name != nullptr) std::free(m.name);
    if (r != amatOk && r != amatEmpty && r != amatMismatch) break;
  }
  amatGetClose(&file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quietStdout();
  const char* path = fuzz::scratchPath();
  if (!fuzz::writeScratch(data, size, path)) return 0;
  readAll(path, -1);
  readAll(path, realMatrix);
  readAll(path, doubleMatrix);
  readAll(path, realRowMatrix);
  readAll(path, doubleRowMatrix);
  readIntoCallerStorage(path);
  Amatrix m{};
  amatInit(&m, nullptr, 0, 0, doubleMatrix, nullptr);
  amatRead(path, &m);
  amatFree(&m);
  return 0;
}

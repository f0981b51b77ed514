// The linear-system record of a linearisation and its file (class "AlinearSystem" 1.0:
// "nx", "xuyName" and "ABCD", each after its comment line).
#include <cstdlib>
#include <cstring>

#include "datafiles/amatrix.h"
#include "solvers/solver_services.h"

int writeLinearSystem(const char* path, int binary, AlinearSystem system,
                      const char* description) {
  // With nx 2, nu 1 and ny 1 the matrix is 3 x 3 but there are 4 names, since the states count for
  // both rows and columns.
  const int rows = system.nx + system.ny;
  const int columns = system.nx + system.nu;
  const int names = system.nx + system.nu + system.ny;
  int nx = system.nx;
  int longest = 0;
  // The longest name sets the column width of the character matrix. A null array or a null entry
  // counts as length 0.
  for (int k = 0; k < names && system.names != nullptr; ++k) {
    const int length = system.names[k] != nullptr ? static_cast<int>(std::strlen(system.names[k])) : 0;
    if (length > longest) longest = length;
  }
  char nxName[] = "nx", namesName[] = "xuyName", matrixName[] = "ABCD";
  // The three records only point to the data and to these locals, which therefore have to live
  // until amatPutAll returns.
  Amatrix nxMatrix{nxName, 1, 1, integerMatrix, &nx, 0, 0};
  Amatrix nameMatrix{namesName, names, longest, charMatrix, const_cast<char**>(system.names), 0, 0};
  Amatrix abcd{matrixName, rows, columns, doubleMatrix, system.ABCD, 0, 0};
  const AmatPutItem items[3] = {
      {&nxMatrix, 0, nullptr, "\n#  Number of states"},
      {&nameMatrix, 0, nullptr, "\n#  Names of states, inputs and outputs"},
      {&abcd, 0, nullptr, "\n#  Linear system matrix [A B;C D]"},
  };
  return amatPutAll(path, binary, "AlinearSystem", "1.0", description, items, 3) != 0 ? 1 : 0;
}

// Forgets the pointers without releasing them, so a record that still owns memory goes through
// freeLinearSystem instead.
void clearLinearSystem(AlinearSystem* system) {
  if (system == nullptr) return;
  system->nx = system->nu = system->ny = 0;
  system->names = nullptr;
  system->ABCD = nullptr;
}

// Releases the matrix and the array of names, but not the strings it points to. Clearing the
// record afterwards makes a second call free null pointers, which does nothing.
void freeLinearSystem(AlinearSystem* system) {
  if (system == nullptr) return;
  std::free(system->ABCD);
  std::free(const_cast<char**>(system->names));
  clearLinearSystem(system);
}

// The trajectory object: construction and release, reading of the three file
// forms (class "Atrajectory" 1.1 and 1.0, a class-less numeric matrix), re-reading
// of a file whose last data matrix is still growing, and writing, whole or with
// one data matrix appended row by row.
#include "datafiles/trajectory.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/messages.h"

namespace {

// Starting value of nPoints; atrajSetNpoints later accepts values above 1 and ignores others.
constexpr int defaultResamplingPoints = 201;

// The precision .400 in these texts cuts an inserted path or message to 400 characters, so a very
// long path cannot crowd out the rest.
const char* const allocationText =
    "Not possible to allocate enough storage for a trajectory:\n%.400s\n";
const char* const negativeArgumentText =
    "Input argument %.400s=%ld of function %.400s must be >= 0.\n";
const char* const dataInfoRowsText =
    "Error when reading matrix \"dataInfo(%ld,%ld)\" from file \"%.400s\",\n"
    "because the number of rows is different to matrix \"name\" (= %ld rows).\n";
// Serves two cases of checkDataInfoRows: a data matrix number below the minimum for its row, and
// one larger than the file could hold.
const char* const dataInfoElementText =
    "Error when reading matrix \"dataInfo(%ld,%ld)\" from file \"%.400s\",\n"
    "because element (%ld,1) = %ld, is not valid.\n";
// Shared by the 1.0 and the class-less readers. Two columns are the least that gives an abscissa
// and one signal.
const char* const twoColumnsText =
    "Error when reading numeric matrix \"%.400s(%ld,%ld)\" from file \"%.400s\",\n"
    "because the matrix for a trajectory object must have at least\n2 columns.\n";

// The comment written before "dataInfo" in the text form.
const char* const dataInfoComment =
    "\n# Matrix with 4 columns defining the data of the signals:\n#\n"
    "# dataInfo(i,1)=    j: name i data is stored in matrix \"data_j\".\n"
    "#                      (1,1)=0, means that name(1) is used as abscissa\n"
    "#                      for ALL data matrices!\n#\n"
    "# dataInfo(i,2)=    k: name i data is stored in column abs(k) of matrix\n"
    "#                      data_j with sign(k) used as sign.\n#\n"
    "# dataInfo(i,3)=    0: Linear interpolation of the column data\n"
    "#              = 1..4: Piecewise convex hermite spline interpolation\n"
    "#                      of the column data. Curve is differentiable upto\n"
    "#                      order 1..4. The spline is defined by a polygon.\n"
    "#                      It touches the polygon in the middle of every segment\n"
    "#                      and at the beginning and final point. Between such\n"
    "#                      points the spline is convex. The polygon is also the\n"
    "#                      convex envelope of the spline.\n#\n"
    "# dataInfo(i,4)=   -1: name i is not defined outside of the defined time range\n"
    "#              =    0: Keep first/last value outside of time range\n"
    "#              =    1: Linear interpolation through first/last two points outside\n"
    "#                      of time range.\n#";

// Storage type of the data matrices of a kind; voidMatrix for an unknown kind.
int storageTypeOfKind(int kind) {
  // Indexed by AtrajDataKind, so the order must follow the enum: kind 2 (atrajFloatRows) gives
  // realRowMatrix.
  static const int types[] = {realMatrix, doubleMatrix, realRowMatrix, doubleRowMatrix};
  return kind >= 0 && kind <= 3 ? types[kind] : voidMatrix;
}

// Only these kinds let atrajRead keep the file open for atrajReread.
bool isRowKind(int kind) { return kind == atrajFloatRows || kind == atrajDoubleRows; }

// The copy comes from malloc and belongs to the caller, who releases it with free; null when
// storage is short.
char* copyText(const char* text) {
  const std::size_t length = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(length));
  if (copy != nullptr) std::memcpy(copy, text, length);
  return copy;
}

// Element (i, j) of the dataInfo matrix (integerMatrix, column by column).
int& infoAt(Atrajectory* traj, int i, int j) {
  // With 3 rows, (1, 2) is element 1 + 2*3 = 7. The offset depends on info.nrow, which must
  // therefore be set before the first access.
  return static_cast<int*>(traj->info.data)[i + j * traj->info.nrow];
}

// Element (i, j) of a numeric data matrix of any numeric storage type.
double elementAt(const Amatrix& m, int i, int j) {
  // The first three types are one block stored column by column; the row types are an array of row
  // pointers, hence [i][j]. A type that is not numeric yields 0. The indices are not checked here.
  switch (m.type) {
    case integerMatrix: return static_cast<const int*>(m.data)[i + j * m.nrow];
    case realMatrix: return static_cast<const float*>(m.data)[i + j * m.nrow];
    case doubleMatrix: return static_cast<const double*>(m.data)[i + j * m.nrow];
    case realRowMatrix: return static_cast<float* const*>(m.data)[i][j];
    case doubleRowMatrix: return static_cast<double* const*>(m.data)[i][j];
    default: return 0.0;
  }
}

// Releases the values of a matrix and keeps its name and type.
void releaseValues(Amatrix* m) {
  // The name is detached before amatFree, so that call cannot release it, and is put back
  // afterwards together with the type.
  char* name = m->name;
  const int type = m->type;
  m->name = nullptr;
  amatFree(m);
  m->name = name;
  m->type = type;
}

// Renames a matrix (the old name released); false when the copy cannot be made.
bool renameMatrix(Amatrix* m, const char* name) {
  // The copy is made before the old name is released, so a failure leaves the matrix with its old
  // name.
  char* copy = copyText(name);
  if (copy == nullptr) return false;
  std::free(m->name);
  m->name = copy;
  return true;
}

// Upper bound of the data matrices a file can hold: each needs at least a header,
// which takes more than eight bytes in either form. A file whose size cannot be had
// is bounded by what the data-matrix array can be sized to.
long dataMatrixBound(const char* path) {
  struct stat info;
  if (::stat(path, &info) != 0) return INT_MAX / static_cast<long>(sizeof(Amatrix));
  // A file of 800 bytes gives 800/8 + 1 = 101. The added 1 keeps the bound at 1 or more even for a
  // file shorter than eight bytes.
  return static_cast<long>(info.st_size / 8) + 1;
}

// Abscissa check of every data matrix: each first-column value >= the one above.
bool checkAbscissa(Atrajectory* traj, const char* path) {
  // Runs after any of the three readers, on whatever data matrices they filled. The comparison
  // starts at the second row, so a matrix with a single row passes.
  for (int d = 0; d < traj->nData; ++d) {
    const Amatrix& m = traj->data[d];
    // Matrices before the last may be empty in a 1.1 file; they have no abscissa to check.
    if (m.data == nullptr || m.ncol < 1) continue;
    for (int i = 1; i < m.nrow; ++i) {
      const double above = elementAt(m, i - 1, 0);
      const double value = elementAt(m, i, 0);
      // Equal neighbours pass: 0, 1, 1, 2 is accepted, while 0, 2, 1 fails at the third row.
      // Written as a negation so that a NaN, for which every ordered comparison is false, is
      // rejected too.
      if (!(value >= above)) {
        setLastErrorText(
            "Error when reading matrix \"data_%d (%ld,%ld)\" from file \"%.400s\",\n"
            "because abscissa values are not strict monotonically increasing\n"
            "((%ld,1) = %g < (%ld,1) = %g).\n",
            d + 1, static_cast<long>(m.nrow), static_cast<long>(m.ncol), path,
            static_cast<long>(i), value, static_cast<long>(i - 1), above);
        return false;
      }
    }
  }
  return true;
}

// Fills dataInfo with the default rows [1, i, 0, -1], one per column of "data_1".
bool defaultDataInfo(Atrajectory* traj) {
  // Used for the two forms that bring no dataInfo of their own. Three columns give the rows
  // [1,1,0,-1], [1,2,0,-1] and [1,3,0,-1]: all signals lie in data_1, interpolate linearly and are
  // undefined outside the time range.
  const int n = traj->data[0].ncol;
  int* values = static_cast<int*>(std::calloc(static_cast<std::size_t>(n) * 4, sizeof(int)));
  if (values == nullptr) {
    setLastErrorText(allocationText, std::strerror(errno));
    return false;
  }
  // From here the array belongs to traj->info. The row count set next has to precede the loop,
  // because infoAt computes its offsets from it.
  traj->info.data = values;
  traj->info.nrow = n;
  traj->info.ncol = 4;
  traj->info.type = integerMatrix;
  for (int i = 0; i < n; ++i) {
    infoAt(traj, i, 0) = 1;
    infoAt(traj, i, 1) = i + 1;
    infoAt(traj, i, 2) = 0;
    infoAt(traj, i, 3) = -1;
  }
  return true;
}

// Checks the row ranges of dataInfo (columns 1, 3 and 4); returns the largest value
// of column 1 through nData, or false with the text.
bool checkDataInfoRows(Atrajectory* traj, const char* path, long* nData) {
  // Widened to long to match the %ld of the error texts.
  const long rows = traj->info.nrow;
  const long cols = traj->info.ncol;
  *nData = 0;
  for (int i = 0; i < traj->info.nrow; ++i) {
    const long j = infoAt(traj, i, 0);
    // Only the first row may hold 0, meaning one abscissa for all data matrices; the others must
    // name a matrix, counted from 1.
    if (j < (i == 0 ? 0 : 1)) {
      setLastErrorText(dataInfoElementText, rows, cols, path, static_cast<long>(i + 1), j);
      return false;
    }
    const long interpolation = infoAt(traj, i, 2);
    if (interpolation < 0 || interpolation > 4) {
      setLastErrorText(
          "Error when reading matrix \"dataInfo(%ld,%ld)\" from file \"%.400s\",\n"
          "because element dataInfo(%ld,3) = %ld (= interpolation method)\n"
          "must be in the range 0..%ld.\n",
          rows, cols, path, static_cast<long>(i + 1), interpolation, 4L);
      return false;
    }
    const long extrapolation = infoAt(traj, i, 3);
    if (extrapolation < -1 || extrapolation > 1) {
      setLastErrorText(
          "Error when reading matrix \"dataInfo(%ld,%ld)\" from file \"%.400s\",\n"
          "because element dataInfo(%ld,4) = %ld (= extrapolation method)\n"
          "has to be in the range -1..%ld.\n",
          rows, cols, path, static_cast<long>(i + 1), extrapolation, 1L);
      return false;
    }
    // The number of data matrices is not stored separately but is the maximum of column 1: values
    // 0, 1, 2, 2 give nData = 2.
    if (j > *nData) *nData = j;
  }
  // nData comes from the file: it cannot exceed the matrices the file can hold.
  if (*nData > dataMatrixBound(path)) {
    // Looks up the first row that holds the maximum, so that the message can point at the
    // offending element.
    for (int i = 0; i < traj->info.nrow; ++i) {
      if (infoAt(traj, i, 0) == *nData) {
        setLastErrorText(dataInfoElementText, rows, cols, path, static_cast<long>(i + 1),
                         *nData);
        break;
      }
    }
    return false;
  }
  return true;
}

// Checks that every signal's column reference lies inside its data matrix. Row 1 is
// checked too when it names a data matrix (column 1 > 0).
bool checkColumnReferences(Atrajectory* traj, const char* path) {
  // Must run after the data matrices are read, because their column counts are known only then.
  for (int i = 0; i < traj->info.nrow; ++i) {
    const int j = infoAt(traj, i, 0);
    if (j == 0) continue;  // row 1 only: the abscissa of all data matrices
    const long long k = infoAt(traj, i, 1);
    // Computed in long long, since negating the smallest int would overflow an int. The sign only
    // flips the signal: k = -3 means column 3 negated. A k of 0 names no column and is refused.
    const long long magnitude = k < 0 ? -k : k;
    // The index stays within traj->data because nData is the maximum of column 1.
    const Amatrix& m = traj->data[j - 1];
    if (magnitude < 1 || magnitude > m.ncol) {
      setLastErrorText(
          "Error when reading matrix \"dataInfo(%ld,%ld)\" from file \"%.400s\",\n"
          "because element (%ld,1:2) = [%ld, %ld] references a column of\n"
          "matrix \"data_%d(%ld,%ld)\" which is outside of the\nmatrix column range\n",
          static_cast<long>(traj->info.nrow), static_cast<long>(traj->info.ncol), path,
          static_cast<long>(i + 1), static_cast<long>(j), static_cast<long>(magnitude), j,
          static_cast<long>(m.nrow), static_cast<long>(m.ncol));
      return false;
    }
  }
  return true;
}

// Reads the matrices of a version "1.1" file. With a position record the offsets
// before and after the last data matrix are kept in it.
bool readVersion11(AmatFile* file, Atrajectory* traj, const char* path, int kind,
                   AtrajReadPosition* position) {
  // The matrices are read in the order in which atrajPutOpen writes them: name, description,
  // dataInfo, then the data matrices. An empty result is let through here and left to the row test
  // below.
  int result = amatGetMatrix(file, &traj->name, 0, nullptr, 1);
  if (result != amatOk && result != amatEmpty) return false;
  // Row 1 is the abscissa, so at least one more row is needed for a signal. With dataInfo later
  // held to the same row count, its second row must name a matrix, which makes nData at least 1.
  if (traj->name.nrow < 2) {
    setLastErrorText(
        "Error when reading a trajectory object from file \"%.400s\",\n"
        "because matrix \"name\" does not have at least 2 rows.\n",
        path);
    return false;
  }
  result = amatGetMatrix(file, &traj->description, 0, nullptr, 1);
  if (result != amatOk) return false;
  // Row i of name, description and dataInfo describes the same signal, so the three row counts
  // must agree.
  if (traj->description.nrow != traj->name.nrow) {
    setLastErrorText(
        "Error when reading matrix \"description(%ld,%ld)\" from file \"%.400s\",\n"
        "because the number of rows is different to matrix \"name\" (= %ld rows).\n",
        static_cast<long>(traj->description.nrow), static_cast<long>(traj->description.ncol),
        path, static_cast<long>(traj->name.nrow));
    return false;
  }
  traj->info.ncol = 4;
  result = amatGetMatrix(file, &traj->info, 0, nullptr, 1);
  if (result != amatOk) return false;
  if (traj->info.nrow != traj->name.nrow) {
    setLastErrorText(dataInfoRowsText, static_cast<long>(traj->info.nrow),
                     static_cast<long>(traj->info.ncol), path,
                     static_cast<long>(traj->name.nrow));
    return false;
  }
  long nData = 0;
  if (!checkDataInfoRows(traj, path, &nData)) return false;
  // Creates the empty, named matrices that the loop fills. The count has passed dataMatrixBound,
  // so a damaged dataInfo cannot ask for an array far beyond what the file could hold.
  if (atrajResize(traj, static_cast<int>(nData), kind) != 0) return false;
  for (int d = 0; d < traj->nData; ++d) {
    const bool last = d == traj->nData - 1;
    // atrajReread seeks back to this offset, so it must be taken before the header of the last
    // matrix is read.
    if (last && position != nullptr) position->beforeLast = std::ftell(file->stream);
    result = amatGetMatrix(file, &traj->data[d], 0, nullptr, 1);
    // An empty matrix is accepted except in the last place, where the signal rows are expected.
    if (result != amatOk && !(result == amatEmpty && !last)) return false;
    if (last && position != nullptr) position->afterLast = std::ftell(file->stream);
  }
  return checkColumnReferences(traj, path);
}

// Reads the matrices of a version "1.0" file: "names" and one matrix "data".
bool readVersion10(AmatFile* file, Atrajectory* traj, const char* path, int kind,
                   AtrajReadPosition* position) {
  // The matrix is called "names" in this form. It carries that name during the read and gets the
  // usual "name" back before the result is judged.
  if (!renameMatrix(&traj->name, "names")) {
    setLastErrorText(allocationText, std::strerror(errno));
    return false;
  }
  int result = amatGetMatrix(file, &traj->name, 0, nullptr, 1);
  if (!renameMatrix(&traj->name, "name")) {
    setLastErrorText(allocationText, std::strerror(errno));
    return false;
  }
  if (result != amatOk && result != amatEmpty) return false;
  if (atrajResize(traj, 1, kind) != 0) return false;
  Amatrix* data = &traj->data[0];
  if (!renameMatrix(data, "data")) {
    setLastErrorText(allocationText, std::strerror(errno));
    return false;
  }
  // The column count is preset from the number of signal names, one column per signal, or to -1
  // when there are no names. The test after the read uses the count then held in the matrix.
  data->ncol = traj->name.nrow > 0 ? traj->name.nrow : -1;
  if (position != nullptr) position->beforeLast = std::ftell(file->stream);
  result = amatGetMatrix(file, data, 0, nullptr, 1);
  if (result != amatOk) return false;
  if (position != nullptr) position->afterLast = std::ftell(file->stream);
  if (data->ncol < 2) {
    setLastErrorText(twoColumnsText, data->name, static_cast<long>(data->nrow),
                     static_cast<long>(data->ncol), path);
    return false;
  }
  // In memory the matrix has the name it would have in a 1.1 file, so atrajWrite can store the
  // trajectory in that form.
  if (!renameMatrix(data, "data_1")) {
    setLastErrorText(allocationText, std::strerror(errno));
    return false;
  }
  // This form yields no descriptions, so traj->description stays empty and atrajSignalDescription
  // returns null.
  return defaultDataInfo(traj);
}

// Reads a class-less file: its first matrix is the one data matrix, its columns
// are named col_1, col_2, ...
bool readClassless(AmatFile* file, Atrajectory* traj, const char* path, int kind,
                   AtrajReadPosition* position) {
  // The first open looked for class "Atrajectory" and found no class, so the file is closed and
  // opened anew with the same handle, from the beginning.
  amatGetClose(file);
  if (amatGetOpen(path, "NoClass", nullptr, file) != 0) return false;
  if (atrajResize(traj, 1, kind) != 0) return false;
  Amatrix* data = &traj->data[0];
  // No name is demanded of the matrix. The one found in the file is picked up from data->name
  // after the read.
  std::free(data->name);
  data->name = nullptr;
  if (position != nullptr) position->beforeLast = std::ftell(file->stream);
  const int result = amatGetMatrix(file, data, 0, nullptr, 1);
  if (result != amatOk) return false;
  if (position != nullptr) position->afterLast = std::ftell(file->stream);
  if (data->ncol < 2) {
    setLastErrorText(twoColumnsText, data->name, static_cast<long>(data->nrow),
                     static_cast<long>(data->ncol), path);
    return false;
  }
  // The matrix name becomes the header, and ownership moves with it. The pointer must be cleared
  // before renameMatrix, which would otherwise free the string the header now refers to.
  traj->header = data->name;
  data->name = nullptr;
  if (!renameMatrix(data, "data_1")) {
    setLastErrorText(allocationText, std::strerror(errno));
    return false;
  }
  char** names = amatTextGenElem("col_", data->ncol);
  if (names == nullptr) return false;
  // The longest name becomes the column count of the charMatrix: with 12 columns it is "col_12",
  // so 6.
  int longest = 0;
  for (int i = 0; i < data->ncol; ++i) {
    const int length = static_cast<int>(std::strlen(names[i]));
    if (length > longest) longest = length;
  }
  // traj->name takes over the generated array and releases it with the trajectory.
  traj->name.data = names;
  traj->name.nrow = data->ncol;
  traj->name.ncol = longest;
  traj->name.type = charMatrix;
  return defaultDataInfo(traj);
}

}  // namespace

// Treats the struct as raw storage: its old contents are overwritten, not released, so a
// trajectory in use must go through atrajClear first. All pointers are set before anything can
// fail, which lets the error paths call atrajClear.
int atrajInit(Atrajectory* traj, int nData, int kind) {
  traj->header = nullptr;
  traj->eval = nullptr;
  traj->nData = 0;
  traj->data = nullptr;
  traj->nPoints = defaultResamplingPoints;
  amatClear(&traj->name);
  amatClear(&traj->description);
  amatClear(&traj->info);
  if (nData < 0) {
    setLastErrorText(negativeArgumentText, "nData", static_cast<long>(nData), "atrajInit");
    return 1;
  }
  traj->name.name = copyText("name");
  traj->description.name = copyText("description");
  traj->info.name = copyText("dataInfo");
  if (traj->name.name == nullptr || traj->description.name == nullptr ||
      traj->info.name == nullptr) {
    setLastErrorText(allocationText, std::strerror(errno));
    atrajClear(traj);
    return 1;
  }
  traj->name.type = charMatrix;
  traj->description.type = charMatrix;
  traj->info.type = integerMatrix;
  traj->info.ncol = 4;
  // With nData = 0 this succeeds whatever the kind is, and the data matrices can be added later by
  // one call of atrajResize.
  if (atrajResize(traj, nData, kind) != 0) {
    atrajClear(traj);
    return 1;
  }
  return 0;
}

// Returns an object to be released with atrajFree. When atrajInit fails it has already released
// the contents, so just the struct itself is freed here.
Atrajectory* atrajNew(int nData, int kind) {
  Atrajectory* traj = static_cast<Atrajectory*>(std::calloc(1, sizeof(Atrajectory)));
  if (traj == nullptr) {
    setLastErrorText(allocationText, std::strerror(errno));
    return nullptr;
  }
  if (atrajInit(traj, nData, kind) != 0) {
    std::free(traj);
    return nullptr;
  }
  return traj;
}

// Goes from no matrices to nDataNew and cannot grow or shrink an existing set. A request for 0
// returns before the kind is looked at.
int atrajResize(Atrajectory* traj, int nDataNew, int kind) {
  if (nDataNew == 0) return 0;
  if (nDataNew < 0) {
    setLastErrorText(negativeArgumentText, "nDataNew", static_cast<long>(nDataNew),
                     "atrajResize");
    return 1;
  }
  // Replacing an existing array would lose the matrices in it; atrajClear has to come first.
  if (traj->nData != 0) {
    setLastErrorText("traj->nData (=%ld) of function %.400s must be zero.\n",
                     static_cast<long>(traj->nData), "atrajResize");
    return 1;
  }
  const int type = storageTypeOfKind(kind);
  if (type == voidMatrix) {
    setLastErrorText("Input argument %.400s=%ld of function %.400s must be in the range 0..3.\n",
                     "kind", static_cast<long>(kind), "atrajResize");
    return 1;
  }
  // Zeroed storage gives matrices without values and with 0 rows, so they can be released even if
  // reading stops half way.
  Amatrix* data =
      static_cast<Amatrix*>(std::calloc(static_cast<std::size_t>(nDataNew), sizeof(Amatrix)));
  if (data == nullptr) {
    setLastErrorText(allocationText, std::strerror(errno));
    return 1;
  }
  for (int d = 0; d < nDataNew; ++d) {
    char name[32];
    std::snprintf(name, sizeof name, "data_%d", d + 1);
    data[d].name = copyText(name);  // may stay null when storage is short
    data[d].type = type;
  }
  // Stored only once everything has succeeded; on an error the trajectory still has no matrices.
  traj->data = data;
  traj->nData = nDataNew;
  return 0;
}

// Releases the contents but not the struct. Pointers and nData are reset, while nPoints keeps its
// value.
void atrajClear(Atrajectory* traj) {
  std::free(traj->header);
  traj->header = nullptr;
  amatFree(&traj->name);
  amatFree(&traj->description);
  amatFree(&traj->info);
  atrajEvalDestroy(traj->eval);
  traj->eval = nullptr;
  // The matrices lie inside the array, so their values must go before the array itself.
  for (int d = 0; d < traj->nData; ++d) amatFree(&traj->data[d]);
  std::free(traj->data);
  traj->data = nullptr;
  traj->nData = 0;
}

void atrajFree(Atrajectory* traj) {
  if (traj == nullptr) return;
  atrajClear(traj);
  std::free(traj);
}

// Tries the file as class "Atrajectory" first and picks a reader by version, or takes the
// class-less path. A failure at any stage closes the file, frees the trajectory and returns null.
Atrajectory* atrajRead(const char* path, int kind, AtrajReadPosition* position) {
  if (position != nullptr) {
    position->file = AmatFile{};
    position->traj = nullptr;
    position->beforeLast = 0;
    position->afterLast = 0;
  }
  // For the other kinds the position stays zeroed even if the caller passed one, and atrajReread
  // then reports 0 rows.
  const bool keepOpen = position != nullptr && isRowKind(kind);
  AtrajReadPosition* positions = keepOpen ? position : nullptr;

  Atrajectory* traj = atrajNew(0, kind);
  if (traj == nullptr) return nullptr;
  // Needed in addition to the test in atrajResize, because atrajNew with 0 matrices returns before
  // that test.
  if (storageTypeOfKind(kind) == voidMatrix) {
    setLastErrorText("Input argument %.400s=%ld of function %.400s must be in the range 0..3.\n",
                     "kind", static_cast<long>(kind), "atrajRead");
    atrajFree(traj);
    return nullptr;
  }

  AmatFile file{};
  bool ok = false;
  // 0 means the class was found and 1 that the file has none; any other result leaves ok false and
  // ends in the error path.
  const int opened = amatGetOpen(path, "Atrajectory", nullptr, &file);
  if (opened == 0) {
    char* version = amatGetVersion(&file);
    // The description becomes the header, owned by the trajectory from here on.
    traj->header = amatGetDescription(&file);
    if (version != nullptr && std::strcmp(version, "1.1") == 0) {
      ok = readVersion11(&file, traj, path, kind, positions);
    } else if (version != nullptr && std::strcmp(version, "1.0") == 0) {
      ok = readVersion10(&file, traj, path, kind, positions);
    } else {
      setLastErrorText(
          "Error when reading a trajectory object from file \"%.400s\",\n"
          "because the version number (= %.400s) is not 1.0 or 1.1.\n",
          path, version != nullptr ? version : "");
    }
    std::free(version);
  } else if (opened == 1) {
    ok = readClassless(&file, traj, path, kind, positions);
  }
  if (ok) ok = checkAbscissa(traj, path);
  if (!ok) {
    amatGetClose(&file);
    atrajFree(traj);
    return nullptr;
  }
  if (keepOpen) {
    // The handle moves to the position and so must not be closed here. The trajectory is shared:
    // the caller still has to free it, and should call atrajRereadClose before doing so, since
    // atrajReread works through position->traj.
    position->file = file;
    position->traj = traj;
  } else {
    amatGetClose(&file);
  }
  return traj;
}

Atrajectory* atrajReadFile(const char* path, int kind) { return atrajRead(path, kind, nullptr); }

// Reopens the file, goes back to the header of the last data matrix and has amatGetMore extend
// that matrix. A failure also returns 0, but closes the position, so later calls return at the
// first test.
int atrajReread(AtrajReadPosition* position) {
  if (position == nullptr || position->file.stream == nullptr || position->traj == nullptr)
    return 0;
  Atrajectory* traj = position->traj;
  if (traj->nData < 1) return 0;
  Amatrix* last = &traj->data[traj->nData - 1];
  // The count before the read, taken from firstRow when that is positive and otherwise from nrow;
  // the same rule is applied afterwards so that the two can be compared.
  const int held = last->firstRow > 0 ? last->firstRow : last->nrow;
  // The writer rewrites the matrix header in place, so nothing this stream buffered
  // may be used again: a fresh stream on the file is positioned before the matrix.
  // (Flushing an input stream is undefined, and a seek may reuse the buffer.)
  std::FILE* stream = position->file.path != nullptr
                          ? std::fopen(position->file.path, position->file.format == 0 ? "r" : "rb")
                          : nullptr;
  if (stream == nullptr) {
    atrajRereadClose(position);
    return 0;
  }
  // The old stream is closed only after the new one is open. If opening fails, atrajRereadClose
  // still finds the old stream and closes it.
  std::fclose(position->file.stream);
  position->file.stream = stream;
  if (std::fseek(stream, position->beforeLast, SEEK_SET) != 0) {
    atrajRereadClose(position);
    return 0;
  }
  // Look-ahead kept from the old stream does not belong to the new position and must be dropped.
  position->file.peeked = 0;
  // A copy of the offset where the previous read ended. The stream itself stands at the header, so
  // amatGetMore is given both places.
  const long rowsEnd = position->afterLast;
  const int result = amatGetMore(&position->file, last, 0, &rowsEnd);
  if (result >= amatError) {
    atrajRereadClose(position);
    return 0;
  }
  const long after = std::ftell(stream);
  if (after < 0) {
    atrajRereadClose(position);
    return 0;
  }
  // Moved forward so that the next call continues after the rows just read.
  position->afterLast = after;
  const int now = last->firstRow > 0 ? last->firstRow : last->nrow;
  // With 100 rows held and 130 now the result is 30; a count that did not rise gives 0, never a
  // negative number.
  return now > held ? now - held : 0;
}

// Does not free the trajectory, which stays with the caller. The returned pointer tells which
// stream was closed and must not be used for input or output.
std::FILE* atrajRereadClose(AtrajReadPosition* position) {
  if (position == nullptr) return nullptr;
  std::FILE* stream = amatGetClose(&position->file);
  position->traj = nullptr;
  return stream;
}

namespace {

// Closes the handle after the writes (written: all succeeded). A close that fails fails
// the file as a write does: the data buffered until then may not be stored. After a
// failed write its error, the first, stays in LastErrorText. true when written and closed.
bool closeAfterWrites(AmatPutFile* handle, bool written) {
  if (written) return amatPutClose(handle) == 0;
  // Closing may itself set an error text, so the whole buffer is saved and restored around it.
  char firstError[lastErrorTextSize];
  std::memcpy(firstError, LastErrorText, sizeof firstError);
  amatPutClose(handle);
  std::memcpy(LastErrorText, firstError, sizeof firstError);
  return false;
}

}  // namespace

// Index -1 makes atrajPutOpen write all matrices and close the file, which is why the handle can
// be local.
int atrajWrite(const char* path, Atrajectory* traj, int binary) {
  AmatPutFile handle{};
  return atrajPutOpen(path, traj, -1, binary, &handle);
}

int atrajPutOpen(const char* path, Atrajectory* traj, int index, int binary,
                 AmatPutFile* handle) {
  if (index >= traj->nData) {
    setLastErrorText("Input argument %.400s=%ld of function %.400s must be < %ld.\n", "index",
                     static_cast<long>(index), "atrajPutOpen", static_cast<long>(traj->nData));
    return 1;
  }
  // The row-wise form is chosen for the whole file when a matrix is to be appended row by row.
  const int transposed = index >= 0 ? 1 : 0;
  if (amatPutOpen(path, binary, transposed, "Atrajectory", "1.1", traj->header, handle) != 0)
    return 1;
  // The chain stops at the first failed write, so nothing more is put into a file that is already
  // incomplete.
  bool ok = amatPutMatrix(handle, traj->name) == 0 &&
            amatPutMatrix(handle, traj->description) == 0 &&
            amatPutMatrixComment(handle, traj->info, dataInfoComment,
                                 static_cast<const char* const*>(traj->name.data), 4) == 0;
  // With nData = 2 and index = 1, data_1 is written whole here and data_2 is only started.
  const int written = index >= 0 ? index : traj->nData;
  for (int d = 0; ok && d < written; ++d) ok = amatPutMatrix(handle, traj->data[d]) == 0;
  if (ok && index >= 0) {
    // Name, column count and type are taken from the matrix, but not its values: the rows come
    // from atrajPutRowR or atrajPutRowD.
    const Amatrix& rows = traj->data[index];
    ok = amatPutRinit(handle, rows.name, rows.ncol, rows.type) == 0;
  }
  // The handle stays open in one case, a row-wise start that succeeded, and the caller must then
  // finish with atrajPutClose. After a failure it is already closed.
  if (!ok || index < 0) ok = closeAfterWrites(handle, ok);
  return ok ? 0 : 1;
}

// To be called between atrajPutOpen with index >= 0 and atrajPutClose.
int atrajPutRowR(AmatPutFile* handle, const float* row) { return amatPutRfloat(handle, row); }

int atrajPutRowD(AmatPutFile* handle, const double* row) { return amatPutRdouble(handle, row); }

// Takes the index given to atrajPutOpen. Ends the row-wise matrix and writes the ones after it, so
// with nData = 3 and index = 1 data_3 follows here.
int atrajPutClose(AmatPutFile* handle, Atrajectory* traj, int index) {
  bool ok = amatPutRclose(handle) == 0;
  for (int d = index + 1; ok && d < traj->nData; ++d) ok = amatPutMatrix(handle, traj->data[d]) == 0;
  // Done even when a write failed. Matrices up to index lose their values but keep name and type,
  // so the trajectory can no longer serve as their source; later matrices stay intact.
  for (int d = 0; d <= index && d < traj->nData; ++d) releaseValues(&traj->data[d]);
  return closeAfterWrites(handle, ok) ? 0 : 1;
}

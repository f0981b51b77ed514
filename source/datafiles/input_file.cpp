// The input file of the simulator, class "Atarvrun": the reader of versions 1.0 to 1.4
// and the writers of versions 1.4 and 1.1, with the comment texts that make a written
// file readable and editable by hand.
#include "datafiles/input_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/int_conversion.h"
#include "datafiles/amatrix.h"
#include "datafiles/settings_image.h"
#include "common/messages.h"

// The texts are picked by the inputFile... index constants, so a new text has to stand at the
// position of its constant, and each caller passes its arguments in the order of the conversions
// in its text. The precision in %.400s cuts an inserted path or name after 400 bytes, so a very
// long one cannot crowd out the rest of the message.
const char* const inputFileMessages[inputFileMessageCount] = {
    "Not possible to allocate enough storage for tarvrun input:\n%.400s\n",
    "Programming error detected when reading tarvrun input file \"%.400s\":\nFunction "
    "atarvrunRead is called with wrong value of variable\n\"%.400s\" (must be >= 0).\n",
    "Wrong version number \"%.400s\" on tarvrun input file \"%.400s\"\n"
    "(accepted version numbers: 1.0, 1.1, 1.2, 1.3, 1.4)\n",
    "Matrix \"experiment\" on file \"%.400s\"\nhas %d instead of 6 rows (file version number "
    "< 1.3).\n",
    "Matrix \"initial\" on file \"%.400s\"\nhas wrong variable type (= %d) in row %d.\n",
    "Matrix \"initial\" on file \"%.400s\"\nhas wrong variable base type (= %d) in row %d "
    "(must be >=0).\n",
    "Matrix \"initial\" on file \"%.400s\" is wrong.\nnumber of states (=%d) is not equal to "
    "number of state derivatives (=%d).\n",
    "... %s \"%.400s\" in file \"%.400s\" ignored (not in model).\n",
    "Not enough memory to write data on file\n",
    "String parameter \"%.400s\" on file \"%.400s\" is longer than the width (= %d)\n"
    "declared for matrix \"initialDescription\" and would be cut: declare a larger width.\n",
};

namespace {

// The reader hands this class name to amatGetOpen and both writers hand it to amatPutAll, so a
// change here applies to reading and writing alike.
constexpr const char* className = "Atarvrun";
// The position in this array is the version number the reader works with ("1.3" is 3), and tests
// such as version < 3 rely on it. A new version therefore goes at the end, and the loop bound in
// versionIndex has to grow with the array.
constexpr const char* acceptedVersions[] = {"1.0", "1.1", "1.2", "1.3", "1.4"};

// A weight within this bound of zero makes an entry free (about 100 times the double
// precision epsilon 2.220446049250313e-16).
constexpr double kindEpsilon = 2.220446049250313e-14;

// Rows of the setting matrices (the largest a version carries).
constexpr int experimentRows = 7;
// Rows 1 to 16 are the integers grid to ordmax, rows 17 to 21 the reals hmax to eveps, and rows 22
// to 27 are mixed. applyMethod and fillMethod each spell out this order and have to be changed
// together.
constexpr int methodRows = 27;
// Version 1.4 has 13 rows. Versions 1.1 to 1.3 use 12 of them and version 1.0 uses 10, each in an
// order of its own, which applySettings chooses.
constexpr int settingsRows = 13;
constexpr int dimRows = 4;

// Columns of "initialValue".
enum InitialValueColumn {
  columnKind = 0,      // -2 continue, -1 fixed, 0 free, > 0 desired with that weight
  columnValue = 1,
  columnMin = 2,
  columnMax = 3,
  columnCategory = 4,
  columnDataType = 5,
  // Standing last, it is the number of columns. The matrix is held column by column, so row i of
  // column c is element i + c * n: with n = 10 rows, the minimum (column 2) of the third row (i =
  // 2) is element 2 + 2 * 10 = 22.
  initialValueColumns = 6,
};

// The table of integration algorithms in the "Algorithm" row comment, methods 1 to 14.
#define ALGORITHM_TABLE_ROWS \
    "                           #\n" \
    "                           #             | model|       |        | dense | state |\n" \
    "                           # Algorithm   | typ  | stiff | order  | output| event |\n" \
    "                           # ------------+------+-------+--------+-------+-------+\n" \
    "                           #  1 | deabm  |  ode |   no  |  1-12  |  yes  |   no  |\n" \
    "                           #  2 | lsode1 |  ode |   no  |  1-12  |  yes  |   no  |\n" \
    "                           #  3 | lsode2 |  ode |  yes  |  1-5   |  yes  |   no  |\n" \
    "                           #  4 | lsodar |  ode |  both |1-12,1-5|  yes  |  yes  |\n" \
    "                           #  5 | dopri5 |  ode |   no  |   5    |   no  |   no  |\n" \
    "                           #  6 | dopri8 |  ode |   no  |   8    |   no  |   no  |\n" \
    "                           #  7 | grk4t  |  ode |  yes  |   4    |   no  |   no  |\n" \
    "                           #  8 | dassl  |  dae |  yes  |  1-5   |  yes  |  yes  |\n" \
    "                           #  9 | odassl | hdae |  yes  |  1-5   |  yes  |  yes  |\n" \
    "                           # 10 | mexx   | hdae |   no  |  2-24  |   no  |   no  |\n" \
    "                           # 11 | euler  |  ode |   no  |   1    |   no  |  yes  |\n" \
    "                           # 12 | rkfix2 |  ode |   no  |   2    |   no  |  yes  |\n" \
    "                           # 13 | rkfix3 |  ode |   no  |   3    |   no  |  yes  |\n" \
    "                           # 14 | rkfix4 |  ode |   no  |   4    |   no  |  yes  |\n"

// Row comments of "experiment", version 1.4 (rows 1 to 7).
const char* const experimentComments[7] = {
    "   # StartTime    Time at which integration starts\n"
    "                           #              (and linearization and trimming time)",
    "   # StopTime     Time at which integration stops",
    "   # Increment    Communication step size, if > 0",
    "   # nInterval    Number of communication intervals, if > 0",
    "   # Tolerance    Relative precision of signals for\n"
    "                           #              simulation, linearization and trimming",
    "   # MaxFixedStep Maximum step size of fixed step size\n"
    "                           #              integrators, if > 0.0",
    "   # Algorithm    Integration algorithm as integer (1...28)\n"
    ALGORITHM_TABLE_ROWS
    "                           #>=14| others |  ode |yes/no |  2-5   |   yes |  yes  |\n"
    "                           # ---+--------+------+-------+--------+-------+-------+\n"
    "                           # euler and rkfix have fixed stepsize.",
};

// Row 6 of "experiment", version 1.1 (Algorithm).
const char* const algorithmCommentOld =
    "   # Algorithm    Integration algorithm as integer (1...14)\n"
    ALGORITHM_TABLE_ROWS
    "                           # ---+--------+------+-------+--------+-------+-------+\n"
    "                           # euler and rkfix have fixed stepsize.";

// Row comments of "method" (27 rows, all versions).
const char* const methodComments[27] = {
    "   # grid     type of communication time grid, defined by\n"
    "                           #          = 1: equidistant points (\"Increment/nInterval\")\n"
    "                           #          = 2: vector of grid points (\"tgrid\")\n"
    "                           #          = 3: variable step integrator (automatically)\n"
    "                           #          = 4: model (call of \"increment\" in Tarvik, e.g.\n"
    "                           #                      incr=Time > 2 then 0 else 0.1\n"
    "                           #                      dummy=increment(incr))\n"
    "                           #          grid = 1,3 is stopped by \"StopTime\"\n"
    "                           #          grid = 2   is stopped by \"tgrid(last)\"\n"
    "                           #          grid = 4   runs forever (stopped by model)",
    "   # nt       Use every NT time instant, if grid = 3",
    "   # dense    1/2/3 restart/step/interpolate GRID points",
    "   # evgrid   0/1 do not/save event points in comm. time grid",
    "   # evu      0/1 U-discontinuity does not/trigger events",
    "   # evuord       U-discontinuity order to consider (0,1,...)",
    "   # error    0/1/2 One message/warning/error messages",
    "   # jac      0/1 Compute jacobian numerically/by BLOCKJ",
    "   # xd0c     0/1 Compute/set XD0",
    "   # f3       0/1 Ignore/use F3 of HDAE (= index 1)",
    "   # f4       0/1 Ignore/use F4 of HDAE (= index 2)",
    "   # f5       0/1 Ignore/use F5 of HDAE (= invar.)",
    "   # debug    flags for debug information (1<<0 uses pdebug) ",
    "   # pdebug       priority of debug information (1...100)",
    "   # fmax     Maximum number of evaluations of BLOCKF, if > 0",
    "   # ordmax   Maximum allowed integration order, if > 0",
    "   # hmax     Maximum absolute stepsize, if > 0",
    "   # hmin     Minimum absolute stepsize, if > 0 (use with care!)",
    "   # h0       Stepsize to be attempted on first step, if > 0",
    "   # teps     Bound to check, if 2 equal time instants",
    "   # eveps    Hysteresis epsilon at event points",
    "   # eviter   Maximum number of event iterations",
    "   # delaym   Minimum time increment in delay buffers",
    "   # fexcep   0/1 floating exception crashes/stops tarvrun",
    "   # tscale   clock-time = tscale*simulation-time, if grid = 5\n"
    "                           #          > 1: simulation too slow\n"
    "                           #          = 1: simulation-time = real-time\n"
    "                           #          < 1: simulation too fast",
    "   # shared   (not used)",
    "   # memkey   (not used)",
};

// Row comments of "settings", version 1.4 (13 rows).
const char* const outputComments[13] = {
    "                         # lprec    0/1 do not/store result data in double",
    "                         # lx       0/1 do not/store x  (state variables)",
    "                         # lxd      0/1 do not/store xd (derivative of states)",
    "                         # lu       0/1 do not/store u  (input     signals)",
    "                         # ly       0/1 do not/store y  (output    signals)",
    "                         # lz       0/1 do not/store z  (indicator signals)",
    "                         # lw       0/1 do not/store w  (auxiliary signals)",
    "                         # la       0/1 do not/store a  (alias     signals)",
    "                         # lperf    0/1 do not/store performance indicators",
    "                         # levent   0/1 do not/store event point",
    "                         # lres     0/1 do not/store results on result file",
    "                         # lshare   0/1 do not/store info data for shared memory on trshare.txt",
    "                         # lform    0/1 ASCII/Matlab-binary storage format of results\n"
    "                           #              (for simulation/linearization; not for trimming)",
};

// Row comments of "dim", version 1.1.
const char* const dimensionComments[4] = {
    "                        # ndp      number of double  parameters",
    "                        # nip      number of integer parameters",
    "                        # nlp      number of logical parameters",
    "                        # nx       number of state variables",
};

// Row of lperf in the version 1.1 "settings".
const char* const lperfCommentOld =
    "                         # lperf    0/1 do not/store protected signals";

// Written before "initialDescription".
const char* const initialExplanation =
    "\n"
    "# Matrix with 6 columns defining the initial value calculation\n"
    "# (columns 5 and 6 are not utilized for the calculation but are\n"
    "#  reported by tarvrun via tarvrun -i for user convenience):\n"
    "#\n"
    "# column 1: Type of initial value\n"
    "#           = -2: special case: for continuing simulation (column 2 = value)\n"
    "#           = -1: fixed value (column 2 = fixed value)\n"
    "#           =  0: free value, i.e., no restriction (column 2 = initial value)\n"
    "#           >  0: desired value (column 1 = weight for optimization\n"
    "#                                column 2 = desired value)\n"
    "#                 use weight=1, since automatic scaling usually\n"
    "#                 leads to equally weighted terms\n"
    "# column 2: fixed, free or desired value according to column 1.\n"
    "# column 3: Minimum value (ignored, if Minimum >= Maximum).\n"
    "# column 4: Maximum value (ignored, if Minimum >= Maximum).\n"
    "#           Minimum and maximum restrict the search range in initial\n"
    "#           value calculation. They might also be used for scaling.\n"
    "# column 5: Category of variable.\n"
    "#           = 1: parameter.\n"
    "#           = 2: state.\n"
    "#           = 3: state derivative.\n"
    "#           = 4: output.\n"
    "#           = 5: input.\n"
    "#           = 6: auxiliary variable.\n"
    "# column 6: Data type of variable.\n"
    "#           = 0: real.\n"
    "#           = 1: boolean.\n"
    "#           = 2: integer.\n"
    "#\n"
    "# Initial values are calculated according to the following procedure:\n"
    "#\n"
    "# - If parameters, states and inputs are FIXED, and other variables\n"
    "#   are FREE, no special action takes place (default setting).\n"
    "#\n"
    "# - If there are only FIXED and FREE variables and the number of\n"
    "#   FREE parameters, states and inputs is IDENTICAL to the number of\n"
    "#   FIXED state derivatives, outputs and auxiliary variables, a non-linear\n"
    "#   equation is solved to determine a consistent set of initial conditions.\n"
    "#\n"
    "# - In all other cases the following optimization problem is solved:\n"
    "#      min( sum( weight(i)*( (value(i) - DESIRED(i))/scale(i) )^2 ) )\n"
    "#   under the constraint that the differential equation is fulfilled\n"
    "#   at the initial time. In most cases weight(i)=1 is sufficient, due\n"
    "#   to the automatic scaling (if DESIRED(i) is not close to zero,\n"
    "#   scale(i) = DESIRED(i). Otherwise, the scaling is based on the\n"
    "#   nominal value (and maybe minimum and maximum values given in \n"
    "#   column 3 and 4). If these values are zero, scale(i)=1 is used).\n"
    "#";

// --- Numbers from the file ---------------------------------------------------------------

// An integer setting from the file, truncated toward zero: a value that no int holds
// (NaN, infinite, or beyond the int range after truncation) becomes INT_MIN, which the
// range checks of the settings refuse with their message.
int integerSetting(double v) {
  // The answer of doubleToInt is not looked at. The preset INT_MIN is what remains for a value
  // that fits no int, while -2.7 becomes -2 and 500.0 becomes 500.
  int result = INT_MIN;
  doubleToInt(v, &result);
  return result;
}

// Nearest integer, halves away from zero, with the same rule.
int roundedIntegerSetting(double v) { return integerSetting(std::round(v)); }

// Packs three numbers into one word: kind in bits 0 to 7, category in bits 8 to 15, data type in
// bits 16 to 31. Kind 0, category 2 and data type 1 give 0x00010200. The masks keep a negative or
// too large argument from spilling into its neighbours, so a kind of -1 fills its own eight bits
// only.
int makeFlags(int kind, int category, int dataType) {
  unsigned bits = (static_cast<unsigned>(kind) & 0xffu) |
                  ((static_cast<unsigned>(category) & 0xffu) << 8) |
                  ((static_cast<unsigned>(dataType) & 0xffffu) << 16);
  // The bits are put together as unsigned because a data type of 0x8000 or more sets the top bit,
  // which shifting a signed int could not do portably. The resulting int may be negative.
  return static_cast<int>(bits);
}

// Exchanges the lowest eight bits only. Category and data type, with the model's attribute bits in
// the upper half, stay as they were, which applyInitialValues needs for entries of a given image.
int withKind(int flags, int kind) {
  return static_cast<int>((static_cast<unsigned>(flags) & ~0xffu) | (static_cast<unsigned>(kind) & 0xffu));
}

// Kind and weight from column 1 of "initialValue".
void kindFromColumn(double t, int* kind, double* weight) {
  // The tests run from the largest value down, so each branch needs only its lower bound: 1.0 is
  // desired with weight 1.0, 1e-15 is free, -0.5 and -1.0 are fixed, -2.0 is continue. A NaN fails
  // each comparison and so ends in the last branch.
  if (t > kindEpsilon) {
    *kind = kindDesired;
    *weight = t;
  } else if (t >= -kindEpsilon) {
    *kind = kindFree;
    *weight = 0.0;
  } else if (t >= -1.5) {
    *kind = kindFixed;
    *weight = 0.0;
  } else {  // below -1.5, and a value that is not a number
    *kind = kindContinue;
    *weight = 0.0;
  }
}

// --- Matrices read ------------------------------------------------------------------------

// Releases what the reader allocated for one request (names are the caller's literals).
void releaseData(Amatrix& m) {
  // A text matrix owns its rows as well as the array of pointers, so it is released with its row
  // count. That is why nrow is cleared only afterwards.
  if (m.data) {
    if (m.type == charMatrix)
      amatFreeText(static_cast<char**>(m.data), m.nrow);
    else
      free(m.data);
  }
  // With data null a second release does nothing. Code that takes over an array relies on the same
  // rule: it sets data to null, and the release then passes the matrix by.
  m.data = nullptr;
  m.nrow = 0;
}

// A request of double storage that the reader allocates comes back holding floats when
// the file stores single precision (caller storage is filled with doubles by the reader):
// a new array of doubles replaces them.
bool floatsToDoublesAllocated(Amatrix& m) {
  // Nothing to convert counts as success: the matrix was absent, is empty, or already holds
  // doubles.
  if (m.type != realMatrix || !m.data) return true;
  long n = static_cast<long>(m.nrow) * m.ncol;
  // At least one element is asked for, because malloc(0) may return null, which would look like a
  // lack of memory.
  double* d = static_cast<double*>(malloc(sizeof(double) * (n > 0 ? n : 1)));
  if (!d) return false;
  const float* f = static_cast<const float*>(m.data);
  for (long i = 0; i < n; ++i) d[i] = static_cast<double>(f[i]);
  // The floats are freed only once the doubles are complete. When the allocation above fails, the
  // matrix still owns its old array and releaseReadList frees it.
  free(m.data);
  m.data = d;
  // The type has to change together with the data, since it tells later code how wide the elements
  // are.
  m.type = doubleMatrix;
  return true;
}

// The C standard does not require malloc to set errno. Where it is 0, the text for ENOMEM is used
// instead of one that says there was no error.
const char* systemErrorText() { return strerror(errno ? errno : ENOMEM); }

// The text is built from errno as it stands at the call, so this belongs close behind the failed
// allocation.
void setAllocationMessage() {
  setLastErrorText(inputFileMessages[inputFileNoStorage], systemErrorText());
}

// --- Reader -------------------------------------------------------------------------------

// The entries of the read list, in the order of the list.
enum ReadEntry {
  // The values index matrix[] and items[] of InputFileRead and the names[] of setUpReadList. A new
  // entry needs its name at the same position there and must stand before readEntries, which is
  // the count.
  entryExperiment,
  entryMethod,
  entrySettings,
  entryDim,
  entryParamNames,
  entryParam,
  entryXNames,
  entryX0,
  entryXd0,
  entryXscale,
  entryTgrid,
  entryInitialName,
  entryInitialValue,
  entryInitialDescription,
  readEntries,
};

// The working state of one read. It is allocated with calloc and released with free, so no
// constructor or destructor runs and the members must stay plain data. After setUpReadList the
// items point to matrix[] and four matrices point to the arrays in this same struct, so it must
// not be copied or moved.
struct InputFileRead {
  const char* path;
  int version;  // minor version: 0 for "1.0" ... 4 for "1.4"
  double experiment[experimentRows];
  double method[methodRows];
  int settings[settingsRows];
  int dim[dimRows];
  Amatrix matrix[readEntries];
  AmatReadItem items[readEntries];
};

// These four matrices are read into arrays that are part of InputFileRead. Passing such an array
// to free would be an error, so releaseReadList leaves them out. A further matrix with fixed
// storage has to be added here too.
bool callerStorage(int entry) {
  return entry == entryExperiment || entry == entryMethod || entry == entrySettings ||
         entry == entryDim;
}

// Gives each entry neutral defaults first and then fills in what differs: fixed storage for four
// matrices, type and column count for those the reader allocates, and the row checks against the
// name lists. The defaults have to come first, since they would wipe the later settings.
void setUpReadList(InputFileRead& r) {
  static const char* const names[readEntries] = {
      "experiment", "method", "settings", "dim", "param_names", "param", "x_names",
      "x0", "xd0", "xscale", "tgrid", "initialName", "initialValue", "initialDescription"};
  for (int k = 0; k < readEntries; ++k) {
    Amatrix& m = r.matrix[k];
    amatClear(&m);
    // The name field is not const, but the names are string literals. releaseData therefore never
    // frees a name.
    m.name = const_cast<char*>(names[k]);
    r.items[k] = AmatReadItem{&m, 0, 0, 0, 0, 0, 0};
  }
  // The row count is given negated for the three matrices whose number of rows depends on the
  // version. The functions that apply them go by the nrow found after reading. "dim" has its four
  // rows in any case.
  amatInit(&r.matrix[entryExperiment], names[entryExperiment], -experimentRows, 1, doubleMatrix,
           r.experiment);
  amatInit(&r.matrix[entryMethod], names[entryMethod], -methodRows, 1, doubleMatrix, r.method);
  amatInit(&r.matrix[entrySettings], names[entrySettings], -settingsRows, 1, integerMatrix,
           r.settings);
  amatInit(&r.matrix[entryDim], names[entryDim], dimRows, 1, integerMatrix, r.dim);
  for (int k : {entryParamNames, entryXNames, entryInitialName, entryInitialDescription})
    r.matrix[k].type = charMatrix;
  // Vectors have one column. Their data stays null from amatClear, which leaves the storage to the
  // reader, and such an array can arrive as floats.
  for (int k : {entryParam, entryX0, entryXd0, entryXscale, entryTgrid}) {
    r.matrix[k].type = doubleMatrix;
    r.matrix[k].ncol = 1;
  }
  r.matrix[entryInitialValue].type = doubleMatrix;
  r.matrix[entryInitialValue].ncol = initialValueColumns;
  // Rows of a vector must agree with the rows of its list of names.
  auto sameRows = [&](int entry, int names) {
    // The index is a position in items. Later code leans on this agreement: applyOldVector walks
    // names and values with the row count of the values, and applyInitialValues walks the values
    // with the row count of the names.
    r.items[entry].rowDim = 1;
    r.items[entry].rowIndex = names;
  };
  sameRows(entryParam, entryParamNames);
  sameRows(entryX0, entryXNames);
  sameRows(entryXd0, entryXNames);
  sameRows(entryXscale, entryXNames);
  sameRows(entryInitialValue, entryInitialName);
  sameRows(entryInitialDescription, entryInitialName);
}

// Frees what is still owned by the read list. Arrays that went over to the image have been
// replaced by null in their matrix and are not touched.
void releaseReadList(InputFileRead& r) {
  for (int k = 0; k < readEntries; ++k)
    if (!callerStorage(k)) releaseData(r.matrix[k]);
}

bool found(const InputFileRead& r, int entry) { return r.items[entry].found != 0; }
// A matrix missing from the file counts as 0 rows whatever its nrow field says, so callers can
// test the count alone.
int rows(const InputFileRead& r, int entry) { return found(r, entry) ? r.matrix[entry].nrow : 0; }

// Step 5: "experiment".
bool applyExperiment(InputFileRead& r, SimulatorSettings* s) {
  if (!found(r, entryExperiment)) return true;
  int n = r.matrix[entryExperiment].nrow;
  const double* e = r.experiment;
  // Before version 1.3 the sixth row is Algorithm, and it is read below without a test of its own.
  // This check is what guarantees that e[5] was filled.
  if (r.version < 3 && n != 6) {
    setLastErrorText(inputFileMessages[inputFileExperimentRows], r.path, n);
    return false;
  }
  // Rows the file does not carry keep the image's values.
  if (n > 0) s->StartTime = e[0];
  // Each row is tested by itself, so a file with only two rows changes the start and stop times
  // and nothing else.
  if (n > 1) s->StopTime = e[1];
  if (n > 2) s->Increment = e[2];
  if (n > 3) s->nInterval = integerSetting(e[3]);
  if (n > 4) s->Tolerance = e[4];
  // The sixth row changes its meaning here: Algorithm up to version 1.2, MaxFixedStep from 1.3 on,
  // with Algorithm moved to row 7.
  if (r.version < 3) {
    s->Algorithm = integerSetting(e[5]);
  } else {
    if (n > 5) s->MaxFixedStep = e[5];
    if (n > 6) s->Algorithm = integerSetting(e[6]);
  }
  return true;
}

// Step 6: "method" (23 rows read in version 1.0, 27 from 1.1).
void applyMethod(InputFileRead& r, SimulatorSettings* s) {
  if (!found(r, entryMethod)) return;
  int n = r.matrix[entryMethod].nrow;
  // The last four rows, fexcep to memkey, count only from version 1.1 on. A 1.0 file that carries
  // them anyway does not change these settings.
  if (r.version == 0 && n > 23) n = 23;
  // The pointers stand in the row order of the file, so the position in the array is the row
  // number minus one. fillMethod writes the same order.
  int* const integers[16] = {&s->grid,  &s->nt,  &s->dense, &s->evgrid, &s->evu, &s->evuord,
                             &s->error, &s->jac, &s->xd0c,  &s->f3,     &s->f4,  &s->f5,
                             &s->debug, &s->pdebug, &s->fmax, &s->ordmax};
  double* const reals[5] = {&s->hmax, &s->hmin, &s->h0, &s->teps, &s->eveps};
  const double* m = r.method;
  for (int k = 0; k < 16 && k < n; ++k) *integers[k] = integerSetting(m[k]);
  // The five reals follow the 16 integers. With n = 18, rows 17 and 18 set hmax and hmin, while
  // h0, teps and eveps keep the values of the image.
  for (int k = 0; k < 5 && 16 + k < n; ++k) *reals[k] = m[16 + k];
  if (n > 21) s->eviter = integerSetting(m[21]);
  if (n > 22) s->delaym = m[22];
  if (n > 23) s->fexcep = integerSetting(m[23]);
  if (n > 24) s->tscale = m[24];
  if (n > 25) s->shared = integerSetting(m[25]);
  if (n > 26) s->memkey = integerSetting(m[26]);
}

// Step 7: "settings", by version.
void applySettings(InputFileRead& r, SimulatorSettings* s) {
  if (!found(r, entrySettings)) return;
  // The same row means different things in different versions: la exists only in 1.4, and 1.0 has
  // neither lres nor lshare. Row 8 is la in a 1.4 file but lperf in the older ones, and row 10 is
  // lform in 1.0 but lres in 1.1.
  int* const v14[13] = {&s->lprec, &s->lx,    &s->lxd,    &s->lu,   &s->ly,
                        &s->lz,    &s->lw,    &s->la,     &s->lperf, &s->levent,
                        &s->lres,  &s->lshare, &s->lform};
  int* const v11[12] = {&s->lprec, &s->lx,    &s->lxd,    &s->lu,   &s->ly,     &s->lz,
                        &s->lw,    &s->lperf, &s->levent, &s->lres, &s->lshare, &s->lform};
  int* const v10[10] = {&s->lprec, &s->lx, &s->lxd,   &s->lu,     &s->ly,
                        &s->lz,    &s->lw, &s->lperf, &s->levent, &s->lform};
  // Versions 1.1, 1.2 and 1.3 share one order, so they are the last case here. The count below has
  // to make the same choice, or the loop would run past the end of the shorter arrays.
  int* const* order = r.version == 4 ? v14 : r.version == 0 ? v10 : v11;
  int count = r.version == 4 ? 13 : r.version == 0 ? 10 : 12;
  int n = r.matrix[entrySettings].nrow;
  // Both bounds are needed: count limits the pointers, n limits the rows the file really had.
  // Settings without a row keep their value.
  for (int k = 0; k < count && k < n; ++k) *order[k] = r.settings[k];
  // This uses grid and shared as applyMethod left them, so "method" has to be applied first. It
  // overrides the lshare row just read, and it is reached only where the file has a "settings"
  // matrix.
  if (r.version >= 1 && s->grid == 5 && s->shared == 2) s->lshare = 1;
}

// Names of an image as a text matrix for the name mapping (absent names as empty texts).
struct ModelNames {
  Amatrix matrix;
  // Only this array of pointers is owned. The texts belong to the image or to the matrix of the
  // file, so the destructor frees the array and no text.
  const char** rows = nullptr;
  ~ModelNames() { free(rows); }
};

bool makeModelNames(const SimulatorSettings* s, ModelNames& mn) {
  amatClear(&mn.matrix);
  // An image without a name array is treated as having no entries, so the names of the file are
  // matched against an empty list.
  int n = s->ni > 0 && s->names ? s->ni : 0;
  mn.rows = static_cast<const char**>(malloc(sizeof(char*) * (n > 0 ? n : 1)));
  if (!mn.rows) return false;
  // Null names become empty texts, so the text matrix handed to the mapping has no null row. The
  // positions stay those of the image, and an index from the map can be used on its entries
  // directly.
  for (int i = 0; i < n; ++i) mn.rows[i] = s->names[i] ? s->names[i] : "";
  mn.matrix.name = const_cast<char*>("initialName");
  mn.matrix.nrow = n;
  mn.matrix.type = charMatrix;
  mn.matrix.data = mn.rows;
  return true;
}

// Maps the names of one text matrix of the file onto the image's names; prints the
// "ignored" line for each unknown one. Null when memory is short (text set).
int* mapNames(const SimulatorSettings* s, const Amatrix& fileNames, const char* what,
              const char* path) {
  ModelNames mn;
  if (!makeModelNames(s, mn)) {
    setAllocationMessage();
    return nullptr;
  }
  // Empty rows of the file take part in the mapping as empty names.
  char** names = static_cast<char**>(fileNames.data);
  // The helper struct serves a second time, now for the names of the file, so that its destructor
  // frees the substitute array on each way out.
  ModelNames fn;
  fn.rows = static_cast<const char**>(malloc(sizeof(char*) * (fileNames.nrow > 0 ? fileNames.nrow : 1)));
  if (!fn.rows) {
    setAllocationMessage();
    return nullptr;
  }
  for (int i = 0; i < fileNames.nrow; ++i) fn.rows[i] = names[i] ? names[i] : "";
  // The header with its row count and type is copied, and only the data pointer of the copy is
  // replaced. The matrix of the file keeps its own rows and goes on owning them.
  fn.matrix = fileNames;
  fn.matrix.data = fn.rows;
  // Element i of the result belongs to row i of the file and holds the index of the matching image
  // entry. An index outside 0 to ni - 1 means the name is not in the model. The caller frees the
  // array.
  int* map = amatTextMap(&mn.matrix, &fn.matrix, 0);
  if (!map) return nullptr;
  // An unknown name is no error: it is reported and the reading goes on. The callers repeat this
  // range test before they use an index.
  for (int i = 0; i < fileNames.nrow; ++i)
    if (map[i] < 0 || map[i] >= s->ni)
      printMessageFormat(messageInformation, inputFileMessages[inputFileIgnored], what,
                         names[i] ? names[i] : "", path);
  return map;
}

// Step 8, versions 1.0 and 1.1: entries of a new image from "param" and "x0".
bool newEntriesOld(InputFileRead& r, SimulatorSettings* s) {
  // Entries lie in three blocks: parameters, then states, then state derivatives. With np = 3 and
  // nx = 2 there are 7 entries: 0 to 2 are parameters, 3 and 4 states, 5 and 6 derivatives. Only
  // the last block is filled here; applyOldVector fills the first two.
  int np = rows(r, entryParam);
  int nx = rows(r, entryX0);
  s->np = s->ndp = np;
  s->nx = nx;
  int ni = np + 2 * nx;
  s->names = static_cast<char**>(calloc(ni > 0 ? ni : 1, sizeof(char*)));
  s->variables = static_cast<InitialVariable*>(calloc(ni > 0 ? ni : 1, sizeof(InitialVariable)));
  // One of the two allocations may have succeeded. Both are freed and both pointers cleared,
  // because the caller will delete the image and must not meet a freed array in it.
  if (!s->names || !s->variables) {
    free(s->names);
    free(s->variables);
    s->names = nullptr;
    s->variables = nullptr;
    return false;
  }
  // The count is set only once both arrays exist, so it never promises entries that are not there.
  // Names not filled yet are null from calloc.
  s->ni = ni;
  // No names are taken from old files for the derivatives, so these entries get an empty name.
  // They are free, and their value stays 0 from calloc.
  for (int i = np + nx; i < ni; ++i) {
    s->names[i] = copySettingsText("");
    if (!s->names[i]) return false;
    s->variables[i].flags = makeFlags(kindFree, categoryStateDerivative, dataTypeReal);
  }
  return true;
}

// Steps 9 and 10: one vector of values with its names ("param"/"param_names" or
// "x0"/"x_names") of a version 1.0 or 1.1 file.
bool applyOldVector(InputFileRead& r, SimulatorSettings* s, bool newImage, int valuesEntry,
                    int namesEntry, int firstEntry, int category, const char* what) {
  // An absent or empty vector changes nothing, neither in a new image nor in a given one.
  if (rows(r, valuesEntry) <= 0) return true;
  Amatrix& values = r.matrix[valuesEntry];
  Amatrix& names = r.matrix[namesEntry];
  const double* v = static_cast<const double*>(values.data);
  char** fileNames = static_cast<char**>(names.data);
  // A new image has its slots ready from newEntriesOld, so row i goes to entry firstEntry + i
  // without any search. A given image may order its entries differently and is filled by name
  // instead.
  if (newImage) {
    for (int i = 0; i < values.nrow; ++i) {
      // The name is taken over from the file's matrix.
      s->names[firstEntry + i] = fileNames[i] ? fileNames[i] : copySettingsText("");
      // The image owns the text from here on. Without this null, releasing the file's matrix would
      // free the same text a second time.
      fileNames[i] = nullptr;
      if (!s->names[firstEntry + i]) {
        setAllocationMessage();
        return false;
      }
      InitialVariable& e = s->variables[firstEntry + i];
      e = InitialVariable{};
      e.value = v[i];
      e.flags = makeFlags(kindFixed, category, dataTypeReal);
    }
    return true;
  }
  // A mapped entry of a given image becomes fixed, real, with the file's value and no
  // weight, range or nominal, as in a new image. It keeps its category: a name listed under
  // the other heading (a state among the parameters) would otherwise shift every later
  // value of both categories into the wrong slot of the parameter and start-value vectors.
  int* map = mapNames(s, names, what, r.path);
  if (!map) return false;
  for (int i = 0; i < values.nrow; ++i) {
    // Names that are not in the model were already reported by mapNames and are passed over here.
    if (map[i] < 0 || map[i] >= s->ni || !s->variables) continue;
    InitialVariable& e = s->variables[map[i]];
    // The category has to be read before the next line, which resets the whole entry including its
    // flags.
    int entryCategory = initialVariableCategory(e.flags);
    e = InitialVariable{};
    e.value = v[i];
    e.flags = makeFlags(kindFixed, entryCategory, dataTypeReal);
  }
  free(map);
  return true;
}

// Category (column 5) and data type (column 6) of one row of "initialValue", checked.
bool rowCategory(const InputFileRead& r, const double* iv, int n, int i, int* category,
                 int* dataType) {
  *category = roundedIntegerSetting(iv[i + static_cast<long>(columnCategory) * n]);
  // A NaN or a value too large for int arrives as INT_MIN and fails the lower bound. The value 7
  // lies inside the range but names no category. The upper bound also protects count[9] in
  // newEntriesFromInitialValue, which is indexed by the category, so a larger category needs a
  // larger array there.
  if (*category < categoryParameter || *category == 7 || *category > categoryStringParameter) {
    // The row is reported counted from 1, as a user counts the lines of the matrix.
    setLastErrorText(inputFileMessages[inputFileWrongCategory], r.path, *category, i + 1);
    return false;
  }
  // The data type fills the upper 16 bits of the flags word: a larger value cannot be kept.
  *dataType = roundedIntegerSetting(iv[i + static_cast<long>(columnDataType) * n]);
  // Without this limit the mask in makeFlags would turn 0x10000 into 0, and the variable would
  // become a real without notice.
  if (*dataType < 0 || *dataType > 0xffff) {
    setLastErrorText(inputFileMessages[inputFileWrongDataType], r.path, *dataType, i + 1);
    return false;
  }
  return true;
}

// A string parameter's value, its row of "initialDescription", must fit the width the
// file declares for that matrix. The reader keeps a longer text row only up to one
// character beyond that width, so the value may have lost its end, and a cut value (the
// name of a table file, say) would name another file: it is refused, never used cut.
bool stringValueFits(const InputFileRead& r, const char* value, const char* name) {
  long width = r.items[entryInitialDescription].declaredColumns;
  // A value exactly as long as the width is complete and passes. With a width of 10, a longer row
  // arrives with 11 characters, and that one extra character is what gives the cut away. A null
  // value has nothing to lose and passes too.
  if (!value || static_cast<long>(strlen(value)) <= width) return true;
  setLastErrorText(inputFileMessages[inputFileStringTooLong], name ? name : "", r.path,
                   static_cast<int>(width));
  return false;
}

// Step 13: entries of a new image from "initialValue" with their checks and counts.
bool newEntriesFromInitialValue(InputFileRead& r, SimulatorSettings* s) {
  int n = rows(r, entryInitialValue);
  if (n <= 0) return true;  // names without values: no entries
  const double* iv = static_cast<const double*>(r.matrix[entryInitialValue].data);
  auto at = [&](int i, int column) { return iv[i + static_cast<long>(column) * n]; };
  // Fields that no column fills stay zero from calloc. Nominal is one of them, and stateNominals
  // answers 1.0 for a state as long as it is zero.
  s->variables = static_cast<InitialVariable*>(calloc(n, sizeof(InitialVariable)));
  if (!s->variables) {
    setAllocationMessage();
    return false;
  }
  // The texts are taken over from the file's matrices.
  s->names = static_cast<char**>(r.matrix[entryInitialName].data);
  // The pointer array and its texts now belong to the image, so the matrix has to give them up
  // before releaseReadList runs.
  r.matrix[entryInitialName].data = nullptr;
  // The descriptions are optional. They are taken only when there is one per entry; otherwise they
  // stay with the read list and are released there.
  if (rows(r, entryInitialDescription) == n) {
    s->descriptions = static_cast<char**>(r.matrix[entryInitialDescription].data);
    r.matrix[entryInitialDescription].data = nullptr;
  }
  // Set before the rows are checked, while names and variables are already in place. When a row is
  // refused below, the caller deletes an image whose count and arrays agree.
  s->ni = n;
  int count[9] = {};
  for (int i = 0; i < n; ++i) {
    InitialVariable& e = s->variables[i];
    int kind;
    kindFromColumn(at(i, columnKind), &kind, &e.weight);
    e.value = at(i, columnValue);
    e.min = at(i, columnMin);
    e.max = at(i, columnMax);
    int category, dataType;
    // This has to pass before the category is used as an index into count.
    if (!rowCategory(r, iv, n, i, &category, &dataType)) return false;
    // Only for a string parameter is the description the value itself. For other entries it is
    // plain text, and losing its end does not lead to a refusal.
    if (category == categoryStringParameter && s->descriptions &&
        !stringValueFits(r, s->descriptions[i], s->names[i]))
      return false;
    e.flags = makeFlags(kind, category, dataType);
    ++count[category];
  }
  // States and state derivatives belong together one to one, so different counts mean an
  // inconsistent file. Only the numbers are compared, not the order or the names.
  if (count[categoryState] != count[categoryStateDerivative]) {
    setLastErrorText(inputFileMessages[inputFileStateCount], r.path, count[categoryState],
                     count[categoryStateDerivative]);
    return false;
  }
  // Parameters are counted together as ndp whatever data type column 6 gives them, so nip and nlp
  // are 0 and np equals ndp. String parameters have a category of their own and are not part of
  // this count.
  s->ndp = s->np = count[categoryParameter];
  s->nip = s->nlp = 0;
  s->nx = count[categoryState];
  s->nu = count[categoryInput];
  s->ny = count[categoryOutput];
  s->nw = count[categoryAuxiliary];
  return true;
}

// Step 14: the file's initial values applied to the entries of a given image.
bool applyInitialValues(InputFileRead& r, SimulatorSettings* s) {
  Amatrix& fileNames = r.matrix[entryInitialName];
  // The rows are counted by the names. The value matrix has the same number through the row check
  // in setUpReadList, which makes n the right stride for its columns as well.
  int n = fileNames.nrow;
  // A file may give names without values. Then only string parameters can change, through their
  // descriptions.
  const double* iv = found(r, entryInitialValue)
                         ? static_cast<const double*>(r.matrix[entryInitialValue].data)
                         : nullptr;
  // The entries keep their own categories, but a file whose rows name no valid category or
  // data type is refused as it would be for a new image, before anything is applied.
  for (int i = 0; iv && i < n; ++i) {
    int category, dataType;
    // The results are dropped, as only the check matters here. It covers rows whose names the
    // model does not know as well.
    if (!rowCategory(r, iv, n, i, &category, &dataType)) return false;
  }
  int* map = mapNames(s, fileNames, "initial variable", r.path);
  if (!map) return false;
  // Descriptions that do not match the names row for row could not be assigned to entries, so they
  // are left out entirely.
  char** fileDescriptions = rows(r, entryInitialDescription) == n
                                ? static_cast<char**>(r.matrix[entryInitialDescription].data)
                                : nullptr;
  // Each use of map[i] below goes through this test, because unknown names are still in the map
  // with an index outside the image.
  auto mapped = [&](int i) { return map[i] >= 0 && map[i] < s->ni && s->variables; };
  // Row i of "initialDescription" becomes the value of a string parameter of the image.
  auto givesString = [&](int i) {
    return mapped(i) && fileDescriptions && s->descriptions &&
           initialVariableCategory(s->variables[map[i]].flags) == categoryStringParameter;
  };
  // String values too long for their field are refused before any value is applied.
  for (int i = 0; i < n; ++i)
    if (givesString(i) && !stringValueFits(r, fileDescriptions[i], s->names[map[i]])) {
      free(map);
      return false;
    }
  bool ok = true;
  for (int i = 0; i < n && ok; ++i) {
    // Rows are applied in file order, so if two of them map to the same entry, the later one
    // stands.
    if (!mapped(i)) continue;
    int j = map[i];
    InitialVariable& e = s->variables[j];
    if (iv) {
      auto at = [&](int column) { return iv[i + static_cast<long>(column) * n]; };
      int kind;
      kindFromColumn(at(columnKind), &kind, &e.weight);
      // Only the kind comes from the file. The category and the attribute bits of the model stay,
      // although columns 5 and 6 were checked above.
      e.flags = withKind(e.flags, kind);
      e.value = at(columnValue);
      e.min = at(columnMin);
      e.max = at(columnMax);
    }
    if (givesString(i)) {
      // The copy is made before the old text is freed, so a lack of memory leaves the entry with
      // its previous value instead of a dangling pointer. A null row gives an empty string.
      char* copy = copySettingsText(fileDescriptions[i] ? fileDescriptions[i] : "");
      if (!copy) {
        setAllocationMessage();
        ok = false;
        break;
      }
      // A text inside the image's block was not allocated on its own and must not go to free. It
      // is merely replaced by the new pointer.
      if (!settingsTextInBlock(s, s->descriptions[j])) free(s->descriptions[j]);
      s->descriptions[j] = copy;
    }
  }
  free(map);
  return ok;
}

// The match is exact: "1.4" gives 4, while "1.40", "1.5" or a missing version gives -1, which the
// caller turns into the version message.
int versionIndex(const char* version) {
  if (!version) return -1;
  for (int k = 0; k < 5; ++k)
    if (strcmp(version, acceptedVersions[k]) == 0) return k;
  return -1;
}

// Steps 2 to 15 for an image that passed the checks of step 1.
bool readInto(const char* path, SimulatorSettings* s, bool newImage) {
  // The order of the steps matters: the version decides how rows are understood, the matrices are
  // read in one go and widened to doubles, then the settings are applied, then the entries. From
  // the start of the matrix reading on, a failure only clears ok, so that the release at the end
  // is reached on each path.
  AmatFile file{};
  if (amatGetOpen(path, className, nullptr, &file) != 0) return false;
  char* version = amatGetVersion(&file);
  int v = versionIndex(version);
  if (v < 0) {
    // Up to the call of amatReadAll, each early return closes the file itself.
    amatGetClose(&file);
    // The message is built while the version text still exists; it is freed right after, here and
    // on the normal path.
    setLastErrorText(inputFileMessages[inputFileWrongVersion], version ? version : "", path);
    free(version);
    return false;
  }
  free(version);

  InputFileRead* r = static_cast<InputFileRead*>(calloc(1, sizeof(InputFileRead)));
  if (!r) {
    amatGetClose(&file);
    setAllocationMessage();
    return false;
  }
  r->path = path;
  r->version = v;
  setUpReadList(*r);
  bool ok = amatReadAll(&file, r->items, readEntries) == 0;
  // Numbers stored in single precision are widened to doubles.
  if (ok) {
    // The four matrices with fixed storage are missing here because the reader fills those with
    // doubles itself. The conversion has to precede the steps below, which read the data as
    // doubles.
    for (int k : {entryParam, entryX0, entryXd0, entryXscale, entryTgrid, entryInitialValue})
      if (!floatsToDoublesAllocated(r->matrix[k])) {
        setAllocationMessage();
        ok = false;
      }
  }
  ok = ok && applyExperiment(*r, s);
  if (ok) {
    // "method" comes before "settings" because applySettings looks at grid and shared.
    applyMethod(*r, s);
    applySettings(*r, s);
  }
  // Versions 1.0 and 1.1 keep parameters and states in "param" and "x0". From 1.2 on they come
  // from "initialName" and "initialValue".
  bool oldVersion = v <= 1;
  if (ok && oldVersion) {
    if (newImage && !newEntriesOld(*r, s)) {
      // newEntriesOld reports only success or failure, so the error text is set here.
      setAllocationMessage();
      ok = false;
    }
    ok = ok && applyOldVector(*r, s, newImage, entryParam, entryParamNames, 0, categoryParameter,
                              "parameter");
    // In a new image the states begin right behind the np parameters. For a given image this start
    // is not used, since entries are found by name.
    ok = ok && applyOldVector(*r, s, newImage, entryX0, entryXNames, s->np, categoryState,
                              "state");
  }
  // Step 11: the communication time grid.
  if (ok && rows(*r, entryTgrid) > 0) {
    // The old grid is freed and the array of the file takes its place without a copy. The null two
    // lines down keeps the read list from freeing it again.
    free(s->tgrid);
    s->tgrid = static_cast<double*>(r->matrix[entryTgrid].data);
    s->ntgrid = r->matrix[entryTgrid].nrow;
    r->matrix[entryTgrid].data = nullptr;
  }
  // A file from version 1.2 on without "initialName" changes the settings only and leaves the
  // entries alone.
  if (ok && !oldVersion && found(*r, entryInitialName)) {
    ok = newImage ? newEntriesFromInitialValue(*r, s) : applyInitialValues(*r, s);
  }
  releaseReadList(*r);
  free(r);
  return ok;
}

}  // namespace

SimulatorSettings* atarvrunRead(const char* path, SimulatorSettings* settings) {
  // An empty text stands in for a null path, so the messages below always have a string to print.
  if (!path) path = "";
  if (settings) {
    // These counts come from the caller and serve as loop limits and array sizes later on, so a
    // negative one is refused before the file is opened. The message names the first one found.
    const struct {
      const char* name;
      int value;
    } counts[] = {{"np", settings->np}, {"nx", settings->nx}, {"ny", settings->ny},
                  {"nu", settings->nu}, {"nw", settings->nw}, {"ni", settings->ni},
                  {"ntgrid", settings->ntgrid}};
    for (const auto& c : counts)
      if (c.value < 0) {
        setLastErrorText(inputFileMessages[inputFileNegativeCount], path, c.name);
        return nullptr;
      }
    // A given image is updated in place and the same pointer is returned. On failure the result is
    // null, but the image still belongs to the caller and is not deleted; steps that were done
    // before the failure remain in it.
    return readInto(path, settings, false) ? settings : nullptr;
  }
  SimulatorSettings* s = newSimulatorSettings();
  if (!s) return nullptr;
  if (!readInto(path, s, true)) {
    // An image made here has no other owner, so it is deleted with whatever was already moved into
    // it.
    deleteSimulatorSettings(s);
    return nullptr;
  }
  return s;
}

// --- Writers ------------------------------------------------------------------------------

namespace {

constexpr const char* experimentComment = "\n#    Experiment parameters";
constexpr const char* methodComment = "\n#    Method tuning parameters";
constexpr const char* outputComment = "\n#    Output parameters";

// The counterpart of applyMethod, used by both writers. Row k + 1 of the file is element k here,
// and integers are stored as doubles because the matrix has one type. The target needs room for
// methodRows elements.
void fillMethod(const SimulatorSettings& s, double* m) {
  const double values[methodRows] = {
      double(s.grid),  double(s.nt),     double(s.dense),  double(s.evgrid), double(s.evu),
      double(s.evuord), double(s.error), double(s.jac),    double(s.xd0c),   double(s.f3),
      double(s.f4),    double(s.f5),     double(s.debug),  double(s.pdebug), double(s.fmax),
      double(s.ordmax), s.hmax,          s.hmin,           s.h0,             s.teps,
      s.eveps,         double(s.eviter), s.delaym,         double(s.fexcep), s.tscale,
      double(s.shared), double(s.memkey)};
  memcpy(m, values, sizeof values);
}

// Column 6 of "initialValue": the data type as the file documents it (0 real, 1 Boolean,
// 2 integer). The upper half of the flags word holds the model's attribute bits, whose
// low two bits are the data type; the other bits (result-storage flags, the string
// parameters' 0x21b) are not a data type and are not written.
int writtenDataType(int flags) {
  // The mask keeps two bits, so the result is 0 to 3. The value 3 stands for no documented type
  // and is written as real: 0x21b ends in the bits 11, gives 3 and so becomes 0.
  int bits = initialVariableDataType(flags) & 0x3;
  return bits <= dataTypeInteger ? bits : dataTypeReal;
}

// Column 1 of "initialValue": -1 fixed, -2 continue, otherwise the weight.
double writtenKind(const InitialVariable& e) {
  switch (initialVariableKind(e.flags)) {
    case kindFixed:
      return -1.0;
    case kindContinue:
      return -2.0;
    default:
      // Free entries set by the reader have weight 0, so they are written as 0 and read back as
      // free. A desired entry is recognised again only through its positive weight.
      return e.weight;
  }
}

// Gives the column width for a text matrix. Null rows are skipped, so the result is 0 when there
// are no rows or no texts.
int longestText(const char* const* rows, int n) {
  size_t longest = 0;
  for (int i = 0; i < n; ++i)
    if (rows[i]) longest = std::max(longest, strlen(rows[i]));
  return static_cast<int>(longest > INT_MAX ? INT_MAX : longest);
}

// The writers print this message at once, whereas the reader stores its errors as the last error
// text for the caller.
void reportNoMemory() { printMessage(messageError, inputFileMessages[inputFileNoMemoryToWrite]); }

// The matrix only points to the given rows, so the array has to live until amatPutAll is done.
// Both writers free it after that call.
Amatrix textMatrix(const char* name, const char** rows, int n) {
  Amatrix m{};
  amatInit(&m, name, n, longestText(rows, n), charMatrix, rows);
  return m;
}

}  // namespace

// Builds the matrices of a version 1.4 file in temporary arrays, hands them to amatPutAll in one
// list and returns its result, or 1 when memory is short. The settings struct comes by value, but
// its arrays are still those of the caller and are only read.
int writeInputFile(const char* path, int binary, SimulatorSettings settings,
                   const char* description) {
  const SimulatorSettings& s = settings;
  // Without variables nothing can be written per entry, so the count drops to 0 and the three
  // matrices of the entries are written with no rows.
  int n = s.ni > 0 && s.variables ? s.ni : 0;
  bool withDescriptions = n > 0 && s.descriptions;
  double* values = static_cast<double*>(malloc(sizeof(double) * initialValueColumns * (n > 0 ? n : 1)));
  const char** names = static_cast<const char**>(malloc(sizeof(char*) * (n > 0 ? n : 1)));
  const char** descriptions = static_cast<const char**>(malloc(sizeof(char*) * (n > 0 ? n : 1)));
  // Calling free with null does nothing, so the three pointers need no separate tests.
  if (!values || !names || !descriptions) {
    free(values);
    free(names);
    free(descriptions);
    reportNoMemory();
    return 1;
  }
  for (int i = 0; i < n; ++i) {
    const InitialVariable& e = s.variables[i];
    // Writes the same column by column layout that the reader uses, with n as the distance between
    // two columns.
    auto at = [&](int column) -> double& { return values[i + static_cast<long>(column) * n]; };
    at(columnKind) = writtenKind(e);
    at(columnValue) = e.value;
    at(columnMin) = e.min;
    at(columnMax) = e.max;
    at(columnCategory) = initialVariableCategory(e.flags);
    at(columnDataType) = writtenDataType(e.flags);
    names[i] = s.names && s.names[i] ? s.names[i] : "";
    descriptions[i] = withDescriptions && s.descriptions[i] ? s.descriptions[i] : "";
  }
  // MaxFixedStep is row 6 and Algorithm row 7, the order applyExperiment expects from version 1.3
  // on.
  double experiment[experimentRows] = {s.StartTime,          s.StopTime,  s.Increment,
                                       double(s.nInterval), s.Tolerance, s.MaxFixedStep,
                                       double(s.Algorithm)};
  double method[methodRows];
  fillMethod(s, method);
  int output[settingsRows] = {s.lprec, s.lx,    s.lxd,    s.lu,   s.ly,     s.lz,   s.lw,
                              s.la,    s.lperf, s.levent, s.lres, s.lshare, s.lform};

  Amatrix mExperiment{}, mMethod{}, mSettings{}, mValue{};
  amatInit(&mExperiment, "experiment", experimentRows, 1, doubleMatrix, experiment);
  amatInit(&mMethod, "method", methodRows, 1, doubleMatrix, method);
  amatInit(&mSettings, "settings", settingsRows, 1, integerMatrix, output);
  Amatrix mName = textMatrix("initialName", names, n);
  amatInit(&mValue, "initialValue", n, initialValueColumns, doubleMatrix, values);
  // The width is that of the longest text, so no string parameter is longer than the width
  // declared for its matrix. Otherwise stringValueFits would refuse the file when it is read.
  Amatrix mDescription = textMatrix("initialDescription", descriptions, n);
  // The third member holds the row comments and the fourth the heading. For "initialValue" the
  // names serve as row comments, so a reader of the text sees which variable a row of numbers
  // belongs to.
  const AmatPutItem items[] = {
      {&mExperiment, 0, experimentComments, experimentComment},
      {&mMethod, 0, methodComments, methodComment},
      {&mSettings, 0, outputComments, outputComment},
      {&mName, 0, nullptr, "\n#    Names of initial variables"},
      {&mValue, 4, names, nullptr},
      {&mDescription, 0, nullptr, initialExplanation},
  };
  // The descriptions stand last in the list, so passing 5 instead of 6 is enough to leave them
  // out.
  int result = amatPutAll(path, binary, className, "1.4", description, items,
                          withDescriptions ? 6 : 5);
  free(values);
  free(names);
  free(descriptions);
  return result;
}

int writeInputFileOld(const char* path, int binary, SimulatorSettings settings,
                      const char* description, const double* xScale) {
  (void)xScale;  // version 1.1 stores no state scales
  const SimulatorSettings& s = settings;
  int n = s.ni > 0 && s.variables ? s.ni : 0;
  // Parameters and states are taken by their category, wherever they stand in the entries.
  int np = 0, nx = 0;
  // The first pass only counts, since the sizes are needed for the allocations. A comparison adds
  // 1 or 0.
  for (int i = 0; i < n; ++i) {
    int category = initialVariableCategory(s.variables[i].flags);
    np += category == categoryParameter;
    nx += category == categoryState;
  }
  double* param = static_cast<double*>(malloc(sizeof(double) * (np > 0 ? np : 1)));
  double* x0 = static_cast<double*>(malloc(sizeof(double) * (nx > 0 ? nx : 1)));
  const char** paramNames = static_cast<const char**>(malloc(sizeof(char*) * (np > 0 ? np : 1)));
  const char** stateNames = static_cast<const char**>(malloc(sizeof(char*) * (nx > 0 ? nx : 1)));
  if (!param || !x0 || !paramNames || !stateNames) {
    free(param);
    free(x0);
    free(paramNames);
    free(stateNames);
    reportNoMemory();
    return 1;
  }
  // The second pass uses the same categories on the same entries, so ip and ix end at np and nx
  // and stay inside the arrays.
  int ip = 0, ix = 0;
  for (int i = 0; i < n; ++i) {
    const InitialVariable& e = s.variables[i];
    const char* name = s.names && s.names[i] ? s.names[i] : "";
    switch (initialVariableCategory(e.flags)) {
      case categoryParameter:
        param[ip] = e.value;
        paramNames[ip++] = name;
        break;
      case categoryState:
        x0[ix] = e.value;
        stateNames[ix++] = name;
        break;
      // Entries of other categories, such as inputs, outputs and derivatives, are not stored in
      // version 1.1.
      default:
        break;
    }
  }
  // Six rows without MaxFixedStep, Algorithm being the sixth. applyExperiment refuses another
  // number of rows for this version.
  double experiment[6] = {s.StartTime, s.StopTime,  s.Increment,
                          double(s.nInterval), s.Tolerance, double(s.Algorithm)};
  double method[methodRows];
  fillMethod(s, method);
  // The order of v11 in applySettings: la is missing, and lperf follows lw directly.
  int output[12] = {s.lprec, s.lx,    s.lxd,    s.lu,   s.ly,     s.lz,
                    s.lw,    s.lperf, s.levent, s.lres, s.lshare, s.lform};
  // The number of states is the one counted above, so it agrees with the rows of "x0" even if the
  // nx of the image differs. The three parameter counts are taken from the image as they are.
  int dim[dimRows] = {s.ndp, s.nip, s.nlp, nx};
  const char* experimentText[6] = {experimentComments[0], experimentComments[1],
                                   experimentComments[2], experimentComments[3],
                                   experimentComments[4], algorithmCommentOld};
  const char* outputText[12];
  // k runs over the 13 comments of version 1.4 and j over the 12 rows written here. From the
  // skipped row on, j is one behind: k = 8 fills row index 7 with the old lperf text, and k = 12
  // fills index 11 with lform.
  for (int k = 0, j = 0; k < settingsRows; ++k) {
    if (k == 7) continue;  // no la in version 1.1
    outputText[j++] = k == 8 ? lperfCommentOld : outputComments[k];
  }
  Amatrix mExperiment{}, mMethod{}, mSettings{}, mDim{}, mParam{}, mX0{};
  amatInit(&mExperiment, "experiment", 6, 1, doubleMatrix, experiment);
  amatInit(&mMethod, "method", methodRows, 1, doubleMatrix, method);
  amatInit(&mSettings, "settings", 12, 1, integerMatrix, output);
  amatInit(&mDim, "dim", dimRows, 1, integerMatrix, dim);
  Amatrix mParamNames = textMatrix("param_names", paramNames, np);
  amatInit(&mParam, "param", np, 1, doubleMatrix, param);
  Amatrix mStateNames = textMatrix("x_names", stateNames, nx);
  amatInit(&mX0, "x0", nx, 1, doubleMatrix, x0);
  // Names and values are filled side by side, so paramNames and stateNames can also label the rows
  // of "param" and "x0".
  const AmatPutItem items[] = {
      {&mExperiment, 0, experimentText, experimentComment},
      {&mMethod, 0, methodComments, methodComment},
      {&mSettings, 0, outputText, outputComment},
      {&mDim, 0, dimensionComments, "\n#    Dimension parameters"},
      {&mParamNames, 0, nullptr, "\n#    Names of model parameters"},
      {&mParam, 4, paramNames, "\n#    dp/ip/lp  actual values of model parameters"},
      {&mStateNames, 0, nullptr, "\n#    Names of state variables"},
      {&mX0, 4, stateNames, "\n#    x0  initial state variables"},
  };
  int result = amatPutAll(path, binary, className, "1.1", description, items, 8);
  free(param);
  free(x0);
  free(paramNames);
  free(stateNames);
  return result;
}

// Missing settings give 1, the value the writers return when memory is short. Otherwise the result
// of the chosen writer is passed on.
int writeVerifyFile(const SimulatorSettings* settings, int oldFormat) {
  if (!settings) return 1;
  return oldFormat ? writeInputFileOld(verifyFileName, 0, *settings, newInputFileDescription)
                   : writeInputFile(verifyFileName, 0, *settings, newInputFileDescription);
}

// Fills out with one number per state in the order of the entries, packed without gaps, so the
// caller provides room for as many numbers as there are states. A parameter followed by states
// with nominal 10 and 0 gives 10 and 1.
void stateNominals(const SimulatorSettings* settings, double* out) {
  if (!settings || !settings->variables || !out) return;
  int k = 0;
  for (int i = 0; i < settings->ni; ++i) {
    const InitialVariable& e = settings->variables[i];
    if (initialVariableCategory(e.flags) != categoryState) continue;
    // A nominal that is zero, negative or NaN fails the comparison and becomes 1.0, so each number
    // stored is positive.
    out[k++] = e.nominal > 0 ? e.nominal : 1.0;
  }
}

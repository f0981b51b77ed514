// The registry of interpolation tables: initialisation and its three sources (the
// caller's inline array, the built-in usertab list, the table-file cache), reset and
// release, the abscissa range and the listing.
#include "runtime/interpolation_tables.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/int_conversion.h"
#include "common/messages.h"
#include "common/model_error.h"
#include "datafiles/amatrix.h"
#include "runtime/runtime_services.h"

InterpolationTable InterpolationTables[maxInterpolationTables];
int LastTableId = -1;

namespace {

// One matrix of a cached table file, in file order.
struct TableMatrixEntry {
  TableMatrixEntry* next;
  Amatrix matrix;   // as read (doubleMatrix data column by column)
};

// One table file read, in the order files were first used.
struct TableFileEntry {
  char* fileName;           // copy of the file name
  TableFileEntry* next;
  TableMatrixEntry* first;  // its matrices
};

// Every table file read since the last trvTableFreeFiles: each file is read once per
// process, and table records point into its matrices.
TableFileEntry* TableFileCache = nullptr;

// The name of inline tables and of names not given.
const char* const noName = "NoName";

// The built-in tables, row by row.
const double testTable1[] = {0, 0, 1, 1, 2, 4, 3, 9, 4, 16, 5, 25};
const double testTable2[] = {0, 0, 0, 1, 2, 0.5, 2, 4, 1, 3, 6, 1.5};
const double testTable3[] = {0, 0, 2, 4, 0, 0, 5, 15, 1, 3, 10, 20, 2, 6, 15, 25};

struct UserTable {
  const char* name;
  const double* data;   // row by row
  int dimension;        // 1 or 2
  int rows;
  int columns;
};

const UserTable userTables[] = {
    {"TestTable_1", testTable1, 1, 6, 2},
    {"TestTable_2", testTable2, 1, 4, 3},
    {"TestTable_3", testTable3, 2, 4, 4},
};

const char* printedName(const char* name) { return name != nullptr ? name : noName; }

// A name is given when it is not null, not "NoName" and holds a character other than a
// blank.
bool nameGiven(const char* name) {
  if (name == nullptr || std::strcmp(name, noName) == 0) return false;
  for (const char* c = name; *c != '\0'; ++c) {
    if (*c != ' ') return true;
  }
  return false;
}

[[noreturn]] void failWithLastErrorText() { modelError(LastErrorText); }

char* copyText(const char* text) {
  const size_t length = std::strlen(text);
  char* copy = static_cast<char*>(std::malloc(length + 1));
  if (copy != nullptr) std::memcpy(copy, text, length + 1);
  return copy;
}

// "... "<fileName>" loading (tables for interpolation)" on one line, the name whole
// (the line is sized from it; where that storage is missing, printed in pieces).
void printLoadingLine(const char* fileName) {
  static const char format[] = "... \"%s\" loading (tables for interpolation)\n";
  const size_t size = sizeof format + std::strlen(fileName);
  char* line = static_cast<char*>(std::malloc(size));
  if (line == nullptr) {
    printMessage(messageInformation, "... \"");
    printMessage(messageInformation, fileName);
    printMessage(messageInformation, "\" loading (tables for interpolation)\n");
    return;
  }
  std::snprintf(line, size, format, fileName);
  printMessage(messageInformation, line);
  std::free(line);
}

// Reads every matrix of fileName into a new cache entry linked at the end of the cache.
TableFileEntry* readTableFile(const char* fileName) {
  printLoadingLine(fileName);

  AmatFile file;
  std::memset(&file, 0, sizeof file);
  if (amatGetOpen(fileName, "NoClass", nullptr, &file) != 0) failWithLastErrorText();

  TableFileEntry* entry = static_cast<TableFileEntry*>(std::calloc(1, sizeof(TableFileEntry)));
  char* nameCopy = copyText(fileName);
  if (entry == nullptr || nameCopy == nullptr) {
    std::free(entry);
    std::free(nameCopy);
    amatGetClose(&file);
    setLastErrorText("Not enough storage available to read matrices\nfrom file \"%s\".\n",
                     fileName);
    failWithLastErrorText();
  }
  entry->fileName = nameCopy;
  TableFileEntry** link = &TableFileCache;
  while (*link != nullptr) link = &(*link)->next;
  *link = entry;

  // Each matrix's header is read ahead, so that the end of the file (no header
  // follows) is told from a matrix whose data end early. Every matrix must be read
  // whole and hold elements (an empty one fails with the reader's text, as a short one
  // does): what the cache keeps is bounded by what the file holds.
  TableMatrixEntry** last = &entry->first;
  for (;;) {
    int endOfFile = 0;
    char* name = amatGetNextName(&file, &endOfFile);
    if (name == nullptr) {
      amatGetClose(&file);
      if (endOfFile) return entry;
      failWithLastErrorText();
    }
    std::free(name);
    TableMatrixEntry* item =
        static_cast<TableMatrixEntry*>(std::calloc(1, sizeof(TableMatrixEntry)));
    if (item == nullptr) {
      amatGetClose(&file);
      setLastErrorText("Not enough storage available to read matrix\nfrom file \"%s\".\n",
                       fileName);
      failWithLastErrorText();
    }
    amatClear(&item->matrix);
    if (amatGetNext(&file, &item->matrix) == amatOk) {
      *last = item;
      last = &item->next;
      continue;
    }
    amatFree(&item->matrix);
    std::free(item);
    amatGetClose(&file);
    failWithLastErrorText();
  }
}

// The file source: the matrix tableName of fileName (both given).
void fileTable(const char* tableName, const char* fileName, InterpolationTable& t) {
  TableFileEntry* entry = TableFileCache;
  while (entry != nullptr && std::strcmp(entry->fileName, fileName) != 0) entry = entry->next;
  if (entry == nullptr) entry = readTableFile(fileName);

  const TableMatrixEntry* item = entry->first;
  while (item != nullptr &&
         (item->matrix.name == nullptr || std::strcmp(item->matrix.name, tableName) != 0)) {
    item = item->next;
  }
  if (item == nullptr) {
    setLastErrorText("Matrix \"%s\" not found on file \"%s\".\n", tableName, entry->fileName);
    failWithLastErrorText();
  }
  if (item->matrix.type != doubleMatrix) {
    setLastErrorText("Table matrix \"%s\" has not the required datatype\n", tableName);
    failWithLastErrorText();
  }
  t.tableName = item->matrix.name;
  t.fileName = entry->fileName;
  t.data = static_cast<const double*>(item->matrix.data);
  t.size[0] = item->matrix.nrow;
  t.size[1] = item->matrix.ncol;
  t.columnWise = 1;
}

// Every abscissa and value of a table must be a finite number: a NaN passes the
// ordering checks of the abscissae (no comparison with it holds) and, like an infinite
// value, would make every interpolation that reaches it NaN. Row by row, so that the
// first row named is the first that holds one; element (1,1) of a 2D table carries no
// meaning and is not checked.
void checkFiniteElements(const InterpolationTable& t) {
  const int rows = t.size[0], columns = t.size[1];
  for (int i = 1; i <= rows; ++i) {
    for (int j = 1; j <= columns; ++j) {
      const double value = tableElement(t, i, j);
      if (std::isfinite(value) || (t.nipo == 2 && i == 1 && j == 1)) continue;
      const char* name = printedName(t.tableName);
      if (nameGiven(t.fileName)) {
        setLastErrorText(
            "Table matrix \"%s(%d,%d)\" on file \"%s\" holds a value\nthat is not a finite "
            "number in row %d:\n   %s(%d,%d) = %g\n",
            name, rows, columns, t.fileName, i, name, i, j, value);
      } else {
        setLastErrorText(
            "Table matrix \"%s(%d,%d)\" holds a value\nthat is not a finite number in row "
            "%d:\n   %s(%d,%d) = %g\n",
            name, rows, columns, i, name, i, j, value);
      }
      failWithLastErrorText();
    }
  }
}

// Dimensions and abscissae of a table about to be registered.
void checkTableLayout(const InterpolationTable& t) {
  const char* name = printedName(t.tableName);
  const int rows = t.size[0], columns = t.size[1];
  static const char* const kinds[] = {"time", "1D", "2D"};
  const int minimumRows = t.nipo == 2 ? 2 : 1;
  if (rows < minimumRows || columns < 2) {
    setLastErrorText(
        "Table matrix \"%s(%d,%d)\" does not have appropriate\ndimensions for %s interpolation.\n",
        name, rows, columns, kinds[t.nipo]);
    failWithLastErrorText();
  }
  checkFiniteElements(t);
  const int firstRow = t.nipo == 2 ? 2 : 1;
  for (int k = firstRow; k < rows; ++k) {
    const double a = tableElement(t, k, 1), b = tableElement(t, k + 1, 1);
    if (t.nipo == 0 ? a > b : a >= b) {
      setLastErrorText(t.nipo == 0
                           ? "The values of the first column of table \"%s(%d,%d)\" are\n"
                             "NOT monotonically increasing because\n   %s(%d,1) (=%23.15e) >\n"
                             "   %s(%d,1) (=%23.15e).\n"
                           : "The values of the first column of table \"%s(%d,%d)\" are\n"
                             "NOT STRICT monotonically increasing because\n"
                             "   %s(%d,1) (=%23.15e) >=\n   %s(%d,1) (=%23.15e).\n",
                       name, rows, columns, name, k, a, name, k + 1, b);
      failWithLastErrorText();
    }
  }
  if (t.nipo != 2) return;
  for (int k = 2; k < columns; ++k) {
    const double a = tableElement(t, 1, k), b = tableElement(t, 1, k + 1);
    if (a >= b) {
      setLastErrorText(
          "The values of the first row of table \"%s(%d,%d)\" are\n"
          "NOT STRICT monotonically increasing because\n"
          "   %s(1,%d) (=%23.15e) >=\n   %s(1,%d) (=%23.15e).\n",
          name, rows, columns, name, k, a, name, k + 1, b);
      failWithLastErrorText();
    }
  }
  // A linear 2D table with a single abscissa in one direction has nothing to
  // interpolate between: refused here with the messages of the spline surface.
  if (t.nipoType == 0 && rows == 2 && columns > 2) modelError("Number of x values <= 1");
  if (t.nipoType == 0 && columns == 2 && rows > 2) modelError("Number of y values <= 1");
}

void writeRangeMessage(int id) {
  setLastErrorText("ID (= %d) of a table is not in the range 0 .. %d\n", id,
                   LastTableId < 1 ? 0 : LastTableId);
}

}  // namespace

int roundTableInteger(double value) {
  int result = INT_MIN;
  if (!doubleToInt(std::round(value), &result)) return INT_MIN;
  return result;
}

double trvTableInit(double nipo, double nipoType, const char* tableName, const char* fileName,
                    const double* table, int nRow, int nColumn, double columnWise) {
  InterpolationTable t{};
  t.nipo = roundTableInteger(nipo);
  t.nipoType = roundTableInteger(nipoType);
  if (t.nipo < 0 || t.nipo > 2) {
    setLastErrorText(
        "Argument 1 (nipo=%d) of function \"trvTableInit\"\nhas to be 0 (time-interpolation), "
        "1 (1D-interpolation)\nor 2 (2D-interpolation).\n",
        t.nipo);
    failWithLastErrorText();
  }
  if (t.nipoType < 0 || t.nipoType > 1) {
    setLastErrorText(
        "Argument 2 (nipoType=%d) of function \"trvTableInit\"\nhas to be 0 (linear) or "
        "1 (spline).\n",
        t.nipoType);
    failWithLastErrorText();
  }
  if (LastTableId >= maxInterpolationTables - 1) {
    setLastErrorText(
        "The maximum number of tables (= %d) is reached.\nNo more table memory is available\n",
        maxInterpolationTables);
    failWithLastErrorText();
  }
  const int id = LastTableId + 1;

  const bool tableGiven = nameGiven(tableName), fileGiven = nameGiven(fileName);
  if (!tableGiven && !fileGiven) {
    t.tableName = noName;
    t.fileName = noName;
    t.data = table;
    t.size[0] = nRow;
    t.size[1] = nColumn;
    t.columnWise = roundTableInteger(columnWise) != 0 ? 1 : 0;
    if (table == nullptr) {
      t.size[0] = 0;   // no array: fails the dimension check
    }
  } else if (!tableGiven) {
    setLastErrorText(
        "The file name for a table (= \"%s\") is defined,\nbut not the corresponding table name "
        "(tableName).\n",
        fileName);
    failWithLastErrorText();
  } else if (!fileGiven) {
    int size[2] = {0, 0};
    int order = 0;
    const double* data = nullptr;
    if (usertab(tableName, t.nipo, size, &order, &data) != 0) return -2;
    for (const UserTable& u : userTables) {
      if (u.data == data) t.tableName = u.name;
    }
    t.fileName = noName;
    t.data = data;
    t.size[0] = size[0];
    t.size[1] = size[1];
    t.columnWise = order;
  } else {
    fileTable(tableName, fileName, t);
  }

  checkTableLayout(t);

  t.startTime = 0.0;
  t.timeOffset = 0.0;
  t.extrapolation = 1;
  t.size[2] = 0;
  const int start = t.nipo == 2 ? 2 : 1;
  for (int& i : t.interval) i = start;
  InterpolationTables[id] = t;
  LastTableId = id;
  return id;
}

int usertab(const char* tableName, int nipo, int size[2], int* columnWise, const double** data) {
  char messages[1000];
  for (const UserTable& u : userTables) {
    if (tableName == nullptr || std::strcmp(tableName, u.name) != 0) continue;
    if (u.dimension != nipo) {
      std::snprintf(messages + 500, 500, "%dD-interpolation required for %dD-table \"%s\"\n",
                    nipo, u.dimension, u.name);
      modelError(messages + 500);
    }
    size[0] = u.rows;
    size[1] = u.columns;
    *columnWise = 0;
    *data = u.data;
    return 0;
  }
  std::snprintf(messages, 500,
                "The table matrix \"%s\" was not found in the user\nsupplied function "
                "\"usertab\" on file \"usertab\".\n",
                printedName(tableName));
  modelError(messages);
}

void trvTableReset() { LastTableId = -1; }

void trvTableFreeFiles() {
  while (TableFileCache != nullptr) {
    TableFileEntry* entry = TableFileCache;
    TableFileCache = entry->next;
    while (entry->first != nullptr) {
      TableMatrixEntry* item = entry->first;
      entry->first = item->next;
      amatFree(&item->matrix);
      std::free(item);
    }
    std::free(entry->fileName);
    std::free(entry);
  }
  LastTableId = -1;
}

const char* tableFileName(int k) {
  if (k < 0) return nullptr;
  const TableFileEntry* entry = TableFileCache;
  for (int i = 0; entry != nullptr && i < k; ++i) entry = entry->next;
  return entry != nullptr ? entry->fileName : nullptr;
}

double trvTableMinAbscissa(int id) {
  if (id < 0 || id > LastTableId) {
    writeRangeMessage(id);
    return 0.0;
  }
  return InterpolationTables[id].data[0];
}

double trvTableMaxAbscissa(int id) {
  if (id < 0 || id > LastTableId) {
    writeRangeMessage(id);
    return 0.0;
  }
  const InterpolationTable& t = InterpolationTables[id];
  return tableElement(t, t.size[0], 1);
}

const InterpolationTable& checkedTable(int id) {
  if (id < 0 || id > LastTableId) {
    writeRangeMessage(id);
    failWithLastErrorText();
  }
  return InterpolationTables[id];
}

void trvTableList() {
  int tableWidth = 1, fileWidth = 9;
  for (int id = 0; id <= LastTableId; ++id) {
    const InterpolationTable& t = InterpolationTables[id];
    tableWidth = std::max<int>(tableWidth, std::strlen(printedName(t.tableName)));
    fileWidth = std::max<int>(fileWidth, std::strlen(printedName(t.fileName)));
  }
  char line[1000];
  const int length = std::snprintf(line, sizeof line, " %-*s  table", fileWidth, "file name");
  printMessageLine(line);
  const int underline = std::min<int>(length, static_cast<int>(sizeof line) - 2);
  line[0] = ' ';
  for (int k = 1; k < underline; ++k) line[k] = '_';
  line[underline] = '\n';
  line[underline + 1] = '\0';
  printMessageLine(line);
  for (int id = 0; id <= LastTableId; ++id) {
    const InterpolationTable& t = InterpolationTables[id];
    if (std::snprintf(line, sizeof line, " %-*s  %-*s(%d,%d)", fileWidth,
                      printedName(t.fileName), tableWidth, printedName(t.tableName), t.size[0],
                      t.size[1]) < 0) {
      std::snprintf(line, sizeof line, " ????");
    }
    printMessageLine(line);
  }
  printMessageLine(" ");
}

// The signal table: records in declaration order behind the time record, the
// per-category lists, the name lookups and the run-time initial-variable arrays.
#include "shell/signal_table.h"

#include <cstdlib>
#include <cstring>

#include "common/messages.h"
#include "common/number_text.h"
#include "common/simulator_state.h"

namespace {

// The table lives in the current simulator state, so the functions below work on whichever state
// is selected when they are called.
SignalTableSlice& table() { return currentState().signals; }

// A name for a message: the empty text for a missing one.
const char* shown(const char* name) { return name ? name : ""; }

// Category code 1..7 (X, U, Y, Z, W, XD, parameter) to type byte.
constexpr int typeOfCode[7] = {signalTypeState,  signalTypeInput,     signalTypeOutput,
                               signalTypeTime,   signalTypeAuxiliary, signalTypeStateDerivative,
                               signalTypeParameter};
// Type byte 0..6 to category index.
constexpr int categoryOfType[7] = {categoryIndexX,         categoryIndexParameter, categoryIndexX,
                                   categoryIndexXD,        categoryIndexY,         categoryIndexU,
                                   categoryIndexW};

void wrongCounters(int typ, int ndim, int idim, const char* name) {
  printMessageFormat(messageError,
                     "Error should never occur. Wrong counters.\ntyp = %d, ndim = %d, idim = %d, "
                     "name = %.400s\n",
                     typ, ndim, idim, shown(name));
}

// The counters report of an array definition; parameters name their counters npdim, ipdim.
void wrongCountersArray(bool parameters, int typ, int ndim, int idim, int nelem,
                        const char* name) {
  printMessageFormat(messageError,
                     parameters ? "Error should never occur. Wrong counters.\ntyp = %d, npdim = "
                                  "%d, ipdim = %d, nelem = %d, name = %.400s\n"
                                : "Error should never occur. Wrong counters.\ntyp = %d, ndim = "
                                  "%d, idim = %d, nelem = %d, name = %.400s\n",
                     typ, ndim, idim, nelem, shown(name));
}

// "name(i,j,...)" for element e (1-based) in column order, in owned storage; null for a
// scalar or when the storage cannot be had.
char* elementName(const char* name, int ndim, const int* extents, int e) {
  if (ndim <= 0 || !extents || !name) return nullptr;   // a scalar keeps its bare name
  // Room for six subscripts of up to 24 characters with their commas; countDefinition refuses more
  // than six extents.
  char subscripts[6 * 24 + 4];
  int used = 0;
  // Peels off one subscript per extent, the first varying fastest. For extents 2 by 3 and e = 4: r
  // = 3 gives s = 2 and leaves r = 1, which gives s = 2, so the name ends in (2,2).
  int r = e - 1;
  for (int d = 0; d < ndim; ++d) {
    if (extents[d] < 1) return nullptr;
    const int s = r % extents[d] + 1;
    r = (r - s + 1) / extents[d];
    if (d > 0) {
      if (used + 1 >= static_cast<int>(sizeof subscripts)) return nullptr;
      subscripts[used++] = ',';
    }
    const int written =
        integerText(subscripts + used, static_cast<int>(sizeof subscripts) - used, s, 0);
    if (written < 0) return nullptr;
    used += written;
  }
  // "name(subscripts)".
  const size_t nameLength = std::strlen(name);
  // The 3 extra bytes hold the two parentheses and the terminator. The caller passes the text on
  // to a record marked nameOwned, and releaseSignalTable frees it.
  char* copy = static_cast<char*>(std::malloc(nameLength + static_cast<size_t>(used) + 3));
  if (!copy) return nullptr;
  std::memcpy(copy, name, nameLength);
  copy[nameLength] = '(';
  std::memcpy(copy + nameLength + 1, subscripts, static_cast<size_t>(used));
  copy[nameLength + 1 + used] = ')';
  copy[nameLength + 2 + used] = '\0';
  return copy;
}

// Stores one record of category index k (steps 2 to 4 of a scalar definition).
void storeRecord(int k, int type, const char* name, bool owned, const char* description,
                 int position) {
  // Nothing is checked here: the caller must have made sure that a record is free and that
  // category k has room, since both lists are written at t.fill[k].
  SignalTableSlice& t = table();
  const int r = t.recordsUsed;
  SignalRecord& rec = t.records[r];
  rec = SignalRecord{};
  rec.type = type;
  rec.name = name;
  rec.nameOwned = owned ? 1 : 0;
  rec.description = description;
  rec.position = position;
  rec.aliasTarget = -1;
  rec.aliasCategory = -1;
  t.recordList[k][t.fill[k]] = r;
  // entryList holds the record's number among the typed ones, which is its slot in the
  // initial-variable arrays, because allocInitialVariables walks the records in the same order.
  // Indicators carry the time's type byte and have no slot, hence -1.
  if (type != signalTypeTime) {
    t.entryList[k][t.fill[k]] = t.typedRecords;
    ++t.typedRecords;
  } else {
    t.entryList[k][t.fill[k]] = -1;
  }
  ++t.recordsUsed;
  ++t.fill[k];
}

// Remembers the range that markSignalConstant and setLastSignalFlags will act on; a count of 0
// makes both do nothing.
void setLast(int firstRecord, int category, int count) {
  SignalTableSlice& t = table();
  t.lastFirstRecord = firstRecord;
  t.lastCategory = category;
  t.lastRecordCount = count;
}

// Capacity of an alias kind 1..7 (7 parameters).
int kindCapacity(int kind) { return table().capacity[kind - 1]; }

// Category index and in-vector index of a non-alias record; false when it has none.
bool recordPosition(const SignalRecord& rec, int recordNumber, int* category, int* index) {
  const SignalTableSlice& t = table();
  // The time must be told by its record number, because indicators have the same type byte.
  if (recordNumber == 0) {
    *category = categoryIndexTime;
    *index = 0;
    return true;
  }
  int k;
  if (rec.type == signalTypeTime) {
    k = categoryIndexZ;   // an indicator element
  } else if (rec.type >= 1 && rec.type <= 6) {
    k = categoryOfType[rec.type];
  } else {
    return false;   // string parameters are no element of a vector
  }
  // Positions run through all vector categories in one sequence. With 2 states and 1 input the
  // bases are 1 for X and 3 for U, so an input at position 3 has index 0. Parameters have base 0
  // and count by themselves.
  const int i = rec.position - t.base[k];
  if (i < 0 || i >= t.capacity[k]) return false;
  *category = k;
  *index = i;
  return true;
}

// Equal when the names agree with every blank left out.
bool equalIgnoringBlanks(const char* a, const char* b) {
  // Blanks are skipped in both texts before each comparison, so "x (1, 2)" equals "x(1,2)", and
  // trailing blanks do not matter either. Only the space character is skipped, and upper and lower
  // case differ.
  for (;;) {
    while (*a == ' ') ++a;
    while (*b == ' ') ++b;
    if (*a != *b) return false;
    if (*a == '\0') return true;
    ++a;
    ++b;
  }
}

}  // namespace

int typeOfCategoryCode(int code) { return code >= 1 && code <= 7 ? typeOfCode[code - 1] : -1; }

// Type 0 answers with the index of X, although the time and the indicators carry that type, so a
// caller has to sort those records out beforehand.
int categoryIndexOfType(int type) { return type >= 0 && type <= 6 ? categoryOfType[type] : -1; }

// Must run before createSignalTable, which sizes the parameter list and the string records from
// these two numbers. releaseSignalTable leaves them alone, so they survive the release at the
// start of that function.
void stringParameterCount(int nDouble, int nInteger, int nLogical, int nString) {
  table().parameterElements = nDouble + nInteger + nLogical;
  table().stringParameters = nString;
}

int createSignalTable(const int requiredElements[7]) {
  SignalTableSlice& t = table();
  // Frees an earlier table and sets the fill counts and recordsUsed to 0, which the code below and
  // the cleanup after a failed allocation rely on.
  releaseSignalTable();
  int capacity[signalCategoryLists];
  for (int k = 0; k < 6; ++k) capacity[k] = requiredElements[k] > 0 ? requiredElements[k] : 0;
  capacity[categoryIndexParameter] = t.parameterElements > 0 ? t.parameterElements : 0;
  const int strings = t.stringParameters > 0 ? t.stringParameters : 0;
  // The leading 1 is the time record. With 6 vector elements, 3 parameters, 1 string and 2
  // aliases, nonAlias is 1 + 3 + 1 + 6 = 11 and total is 13.
  long nonAlias = 1L + capacity[categoryIndexParameter] + strings;
  for (int k = 0; k < 6; ++k) nonAlias += capacity[k];
  const long aliases = requiredElements[6] > 0 ? requiredElements[6] : 0;
  const long total = nonAlias + aliases;
  // This limit keeps the casts of the totals to int exact.
  if (total > 0x3fffffffL) {
    printMessage(messageError, "Not enough storage in order to store all the signal names\n");
    return 1;
  }
  bool ok = true;
  t.records = static_cast<SignalRecord*>(std::calloc(static_cast<size_t>(total), sizeof(SignalRecord)));
  ok = ok && t.records;
  for (int k = 0; k < signalCategoryLists; ++k) {
    // At least one slot is asked for, because calloc may return null for a size of 0 and an empty
    // category would then look like a failed allocation.
    const size_t n = static_cast<size_t>(capacity[k] > 0 ? capacity[k] : 1);
    t.recordList[k] = static_cast<int*>(std::calloc(n, sizeof(int)));
    t.entryList[k] = static_cast<int*>(std::calloc(n, sizeof(int)));
    ok = ok && t.recordList[k] && t.entryList[k];
  }
  t.resultNames = static_cast<const char**>(std::calloc(static_cast<size_t>(total), sizeof(char*)));
  t.resultDescriptions =
      static_cast<const char**>(std::calloc(static_cast<size_t>(total), sizeof(char*)));
  t.dataInfo = static_cast<int*>(std::calloc(static_cast<size_t>(total) * 4, sizeof(int)));
  t.rowIndex = static_cast<int*>(std::calloc(static_cast<size_t>(total), sizeof(int)));
  ok = ok && t.resultNames && t.resultDescriptions && t.dataInfo && t.rowIndex;
  // One check covers all the allocations: releaseSignalTable frees those that succeeded, and free
  // accepts null for the others.
  if (!ok) {
    printMessage(messageError, "Not enough storage in order to store all the signal names\n");
    releaseSignalTable();
    return 1;
  }
  t.recordCapacity = static_cast<int>(total);
  t.nonAliasCapacity = static_cast<int>(nonAlias);
  t.aliasCapacity = static_cast<int>(aliases);
  // Gives each category a contiguous block in the order X, U, Y, Z, W, XD, starting at 1.
  // Capacities 2, 1, 1, 0, 0, 2 give the bases 1, 3, 4, 5, 5, 5; an empty category shares the base
  // of the next one.
  int position = 1;
  for (int k = 0; k < 6; ++k) {
    t.capacity[k] = capacity[k];
    t.base[k] = position;
    position += capacity[k];
  }
  t.capacity[categoryIndexParameter] = capacity[categoryIndexParameter];
  t.base[categoryIndexParameter] = 0;
  // Written directly and not through storeRecord, so the time appears in no category list and is
  // not counted as a typed record.
  SignalRecord& time = t.records[0];
  time = SignalRecord{};
  time.name = "Time";
  time.description = "Time in [s]";
  time.aliasTarget = -1;
  time.aliasCategory = -1;
  t.recordsUsed = 1;
  t.typedRecords = 0;
  t.stringsStored = 0;
  // Nothing has been defined yet, so a constant mark or attribute flags arriving now change
  // nothing.
  setLast(0, -1, 0);
  return 0;
}

// The initial-variable arrays are not freed here, but their name pointers were copied from these
// records, so owned element names must not be read through them after this call.
void releaseSignalTable() {
  SignalTableSlice& t = table();
  if (t.records) {
    for (int r = 0; r < t.recordsUsed; ++r) {
      // Only names built by elementName are freed. The others are borrowed pointers, so the
      // caller's text has to outlive the table.
      if (t.records[r].nameOwned) std::free(const_cast<char*>(t.records[r].name));
    }
  }
  std::free(t.records);
  // The null pointers and zero counts allow a second release, and the other functions test
  // t.records to see whether there is a table.
  t.records = nullptr;
  for (int k = 0; k < signalCategoryLists; ++k) {
    std::free(t.recordList[k]);
    std::free(t.entryList[k]);
    t.recordList[k] = nullptr;
    t.entryList[k] = nullptr;
    t.capacity[k] = t.fill[k] = t.base[k] = 0;
  }
  std::free(t.resultNames);
  std::free(t.resultDescriptions);
  std::free(t.dataInfo);
  std::free(t.rowIndex);
  t.resultNames = nullptr;
  t.resultDescriptions = nullptr;
  t.dataInfo = nullptr;
  t.rowIndex = nullptr;
  t.resultRows = 0;
  t.recordCapacity = t.nonAliasCapacity = t.aliasCapacity = 0;
  t.recordsUsed = t.typedRecords = t.stringsStored = 0;
  t.lastFirstRecord = t.lastRecordCount = 0;
  t.lastCategory = -1;
}

void aadcs_s__(const char* name, const char* description, int categoryCode, int* IERR) {
  SignalTableSlice& t = table();
  *IERR = 0;
  if (!t.records || categoryCode < 1 || categoryCode > 6) {
    wrongCounters(categoryCode, 0, 0, name);
    *IERR = 1;
    return;
  }
  const int k = categoryCode - 1;
  // The sum of the two capacities is the size of the record array, so both the category list and
  // the records are checked before storeRecord writes to them.
  if (t.fill[k] >= t.capacity[k] || t.recordsUsed >= t.nonAliasCapacity + t.aliasCapacity) {
    wrongCounters(categoryCode, t.capacity[k], t.fill[k], name);
    *IERR = 1;
    return;
  }
  setLast(t.recordsUsed, k, 1);
  storeRecord(k, typeOfCode[k], name, false, description, t.base[k] + t.fill[k]);
}

void defineSignalArray(const char* name, const char* description, int categoryCode, int ndim,
                       const int* extents, int n, int* IERR) {
  SignalTableSlice& t = table();
  *IERR = 0;
  if (!t.records || categoryCode < 1 || categoryCode > 6) {
    wrongCountersArray(false, categoryCode, 0, 0, n, name);
    *IERR = 1;
    return;
  }
  const int k = categoryCode - 1;
  // The whole array is checked before its first element is stored, so a refused definition leaves
  // no partial array and the last-definition range is unchanged.
  if (n < 0 || t.fill[k] + n > t.capacity[k] || t.recordsUsed + n > t.recordCapacity) {
    wrongCountersArray(false, categoryCode, t.capacity[k], t.fill[k], n, name);
    *IERR = 1;
    return;
  }
  setLast(t.recordsUsed, k, n);
  for (int e = 1; e <= n; ++e) {
    char* element = elementName(name, ndim, extents, e);
    // When no element name could be built, the record borrows the bare name and is not marked as
    // owned. The position is worked out before storeRecord raises the fill count, so consecutive
    // elements get consecutive positions.
    storeRecord(k, typeOfCode[k], element ? element : name, element != nullptr, description,
                t.base[k] + t.fill[k]);
  }
}

void aadcs_sa__(const char* name, const char* description, int kind, int index, int sign,
                int* IERR) {
  SignalTableSlice& t = table();
  *IERR = 0;
  // An alias needs only a free record: it enters no category list and does not raise typedRecords,
  // so it gets no initial-variable slot.
  if (!t.records || t.recordsUsed >= t.recordCapacity) {
    wrongCounters(7, t.recordCapacity, t.recordsUsed, name);
    *IERR = 1;
    return;
  }
  bool resolved = true;
  if (kind < 1 || kind > 7) {
    // 9999 is what defineAliasByName passes after its own warning; it leaves the alias unresolved
    // without a second message.
    if (kind != 9999) {
      printMessageFormat(messageWarning, "Type (= %d) of alias signal \"%.400s\" not in range 1..7\n",
                         kind, shown(name));
    }
    resolved = false;
  } else if (index < 1 || index > kindCapacity(kind)) {
    printMessageFormat(messageWarning,
                       "Index (= %d) of alias signal \"%.400s\" is not in\nrange 1..%d\n", index,
                       shown(name), kindCapacity(kind));
    resolved = false;
  }
  const int r = t.recordsUsed;
  SignalRecord& rec = t.records[r];
  rec = SignalRecord{};
  rec.type = signalTypeAlias;
  rec.name = name;
  rec.description = description;
  // Converts from 1-based to 0-based: kind 3 with index 2 is stored as category 2, target 1. An
  // unresolved alias gets -1, -1 and sign 0, which the lookups take as having no target; otherwise
  // any sign that is not negative becomes 1.
  rec.aliasTarget = resolved ? index - 1 : -1;
  rec.aliasCategory = resolved ? kind - 1 : -1;
  rec.aliasSign = static_cast<short>(resolved ? (sign < 0 ? -1 : 1) : 0);
  ++t.recordsUsed;
  t.lastFirstRecord = r;
  t.lastRecordCount = 1;
}

void defineAliasByName(const char* name, const char* description, const char* referenceName,
                       int sign, int* IERR) {
  int category = -1, index = -1;
  // Finds only records already stored that are not aliases, so an alias cannot be chained to
  // another one.
  findSignalByName(referenceName, &category, &index);
  if (category < 0 || category > categoryIndexParameter) {
    printMessageFormat(messageWarning, "Reference name \"%.400s\" for alias \"%.400s\" is unknown.\n",
                       shown(referenceName), shown(name));
    aadcs_sa__(name, description, 9999, 0, sign, IERR);
    return;
  }
  // Back to the 1-based kind and index that aadcs_sa__ expects; it repeats the range check and
  // takes the sign unchanged.
  aadcs_sa__(name, description, category + 1, index + 1, sign, IERR);
}

// Element e aliases element index - 1 + e (1-based): the elements index .. index + n - 1
// must lie in 1..capacity of the kind.
void defineAliasArray(const char* name, const char* description, int kind, int ndim,
                      const int* extents, int n, int index, int sign, int* IERR) {
  SignalTableSlice& t = table();
  *IERR = 0;
  if (!t.records || n < 0 || t.recordsUsed + n > t.recordCapacity) {
    wrongCountersArray(false, 7, t.recordCapacity, t.recordsUsed, n, name);
    *IERR = 1;
    return;
  }
  // The range is judged as a whole: index 3 with n = 4 needs a capacity of at least 6, and with 5
  // none of the four elements is resolved. The records are stored all the same. Parameters (kind
  // 7) are not accepted here, unlike for a scalar alias.
  bool resolved = true;
  if (kind < 1 || kind > 6) {
    if (kind != 9999) {
      printMessageFormat(messageWarning, "Type (= %d) of alias signal \"%.400s\" not in range 1..6\n",
                         kind, shown(name));
    }
    resolved = false;
  } else if (index < 1 || index - 1 + n > kindCapacity(kind)) {
    printMessageFormat(messageWarning,
                       "Index (= %d..%d) of alias signal \"%.400s\" not in\nrange 1..%d\n", index,
                       index + n - 1, shown(name), kindCapacity(kind));
    resolved = false;
  }
  const int first = t.recordsUsed;
  for (int e = 1; e <= n; ++e) {
    char* element = elementName(name, ndim, extents, e);
    SignalRecord& rec = t.records[t.recordsUsed];
    rec = SignalRecord{};
    rec.type = signalTypeAlias;
    rec.name = element ? element : name;
    rec.nameOwned = element ? 1 : 0;
    rec.description = description;
    // Zero-based target: with index 3 the first element (e = 1) gets 2 and the second gets 3.
    rec.aliasTarget = resolved ? index - 2 + e : -1;
    rec.aliasCategory = resolved ? kind - 1 : -1;
    rec.aliasSign = static_cast<short>(resolved ? (sign < 0 ? -1 : 1) : 0);
    ++t.recordsUsed;
  }
  t.lastFirstRecord = first;
  t.lastRecordCount = n;
}

namespace {

// Attribute flags of a parameter type: data type 0 real, 2 integer, 1 Boolean; -1 wrong.
int parameterDataType(int parameterType) {
  switch (parameterType) {
    case 3: return 0;
    case 1: return 2;
    case -1: return 1;
    default: return -1;
  }
}

}  // namespace

void defineParameterScalar(const char* name, const char* description, int parameterType,
                           int* IERR) {
  SignalTableSlice& t = table();
  *IERR = 0;
  const int k = categoryIndexParameter;
  if (!t.records || t.fill[k] >= t.capacity[k]) {
    printMessage(messageError, "Error should never occur, too many parameters.\n");
    *IERR = 1;
    return;
  }
  if (t.recordsUsed >= t.nonAliasCapacity + t.aliasCapacity) {
    printMessage(messageError,
                 "Error should never occur, too many of something detected for parameters\n");
    *IERR = 1;
    return;
  }
  const int dataType = parameterDataType(parameterType);
  if (dataType < 0) {
    printMessage(messageError, "Error should never occur, typ information of parameter is wrong.\n");
    *IERR = 1;
    return;
  }
  // Kept because storeRecord moves recordsUsed on. The flags and the constant mark can only be set
  // afterwards, since storeRecord resets the whole record.
  const int r = t.recordsUsed;
  setLast(r, k, 1);
  storeRecord(k, signalTypeParameter, name, false, description, t.fill[k]);
  t.records[r].flags = dataType;
  t.records[r].constant = 1;
}

void aadcp_s__(const char* name, const char* description, int parameterType, int ndim,
               const int* extents, int n, int* IERR) {
  SignalTableSlice& t = table();
  *IERR = 0;
  const int dataType = parameterDataType(parameterType);
  if (dataType < 0) {
    printMessage(messageError, "Error should never occur, typ information of parameter is wrong.\n");
    *IERR = 1;
    return;
  }
  const int k = categoryIndexParameter;
  // As for signal arrays, every limit is tested before the first element is stored. Each element
  // then takes the next parameter index from t.fill[k], which storeRecord raises.
  if (!t.records || n < 0 || t.fill[k] + n > t.capacity[k] || t.recordsUsed + n > t.recordCapacity) {
    wrongCountersArray(true, parameterType, t.capacity[k], t.fill[k], n, name);
    *IERR = 1;
    return;
  }
  setLast(t.recordsUsed, k, n);
  for (int e = 1; e <= n; ++e) {
    char* element = elementName(name, ndim, extents, e);
    const int r = t.recordsUsed;
    storeRecord(k, signalTypeParameter, element ? element : name, element != nullptr,
                description, t.fill[k]);
    t.records[r].flags = dataType;
    t.records[r].constant = 1;
  }
}

void defineStringParameterRecord(const char* name, const char* value, int* IERR) {
  SignalTableSlice& t = table();
  *IERR = 0;
  // Cleared before any check, so that a following attribute or constant call cannot change the
  // definition before this one. A string parameter is itself never the last definition.
  t.lastRecordCount = 0;
  t.lastCategory = -1;
  if (!t.records || t.stringsStored >= t.stringParameters) {
    printMessage(messageError, "Error should never occur, too many parameters.\n");
    *IERR = 1;
    return;
  }
  if (t.recordsUsed >= t.nonAliasCapacity + t.aliasCapacity) {
    printMessage(messageError,
                 "Error should never occur, too many of something detected for parameters\n");
    *IERR = 1;
    return;
  }
  SignalRecord& rec = t.records[t.recordsUsed];
  rec = SignalRecord{};
  rec.type = signalTypeStringParameter;
  rec.name = name;
  // The description field carries the string's value. The record enters no category list; its
  // position is its string number.
  rec.description = value;
  rec.flags = attributeStringParameter;
  rec.constant = 1;
  rec.position = t.stringsStored;
  rec.aliasTarget = -1;
  rec.aliasCategory = -1;
  // Strings take an initial-variable slot too. Without this count the entry numbers of all later
  // records would be one too low.
  ++t.typedRecords;
  ++t.stringsStored;
  ++t.recordsUsed;
}

void markSignalConstant(double value, int* IERR) {
  SignalTableSlice& t = table();
  *IERR = 0;
  if (!t.records || t.lastRecordCount <= 0) return;
  const int k = t.lastCategory;
  // Covers inputs, outputs, indicators and auxiliaries, including each element of an array.
  // States, derivatives and parameters fall through to the warning, which leaves IERR at 0. The
  // value is used only in that message and is not stored.
  if (k >= categoryIndexU && k <= categoryIndexW) {
    for (int i = 0; i < t.lastRecordCount; ++i) t.records[t.lastFirstRecord + i].constant = 1;
    return;
  }
  printMessageFormat(messageWarning,
                     "Function \"blo3co\" in TRblock is called to define a\nstate or state "
                     "derivative constant (\"%.400s=%e\").\nThis is not possible.\n",
                     shown(t.records[t.lastFirstRecord].name), value);
}

void setLastSignalFlags(int flags) {
  SignalTableSlice& t = table();
  // A value of 0 or less leaves the flags alone, so they cannot be cleared this way. A positive
  // one replaces the whole word, including the data type that a parameter definition put there.
  if (flags <= 0 || !t.records) return;
  for (int i = 0; i < t.lastRecordCount; ++i) t.records[t.lastFirstRecord + i].flags = flags;
}

void setLastParameterFlags(int flags) { setLastSignalFlags(flags); }

void findSignalByName(const char* name, int* category, int* index) {
  *category = -1;
  *index = -1;
  const SignalTableSlice& t = table();
  if (!name || !t.records) return;
  for (int r = 0; r < t.recordsUsed; ++r) {
    const SignalRecord& rec = t.records[r];
    // Aliases are passed over and the comparison is exact. The first match ends the search even
    // when it has no place in a vector: a string parameter leaves both results at -1.
    if (rec.type == signalTypeAlias || !rec.name || std::strcmp(rec.name, name) != 0) continue;
    int c, i;
    if (recordPosition(rec, r, &c, &i)) {
      *category = c;
      *index = i;
    }
    return;
  }
}

void lookupSignalByName(const char* name, int* category, int* index, int* sign) {
  *category = -1;
  *index = -1;
  const SignalTableSlice& t = table();
  if (!name || !t.records) return;
  for (int r = 0; r < t.recordsUsed; ++r) {
    const SignalRecord& rec = t.records[r];
    // Unlike findSignalByName this ignores blanks and follows aliases. The first match decides,
    // even if it is an unresolved alias, which leaves category and index at -1. The sign is
    // written only on success, so the caller must not read it otherwise.
    if (!rec.name || !equalIgnoringBlanks(rec.name, name)) continue;
    if (rec.type == signalTypeAlias) {
      const int k = rec.aliasCategory;
      if (k < 0 || k > categoryIndexParameter || rec.aliasTarget < 0 ||
          rec.aliasTarget >= t.capacity[k])
        return;
      *category = k;
      *index = rec.aliasTarget;
      *sign = rec.aliasSign;
      return;
    }
    int c, i;
    if (recordPosition(rec, r, &c, &i)) {
      *category = c;
      *index = i;
      *sign = 1;
    }
    return;
  }
}

int signalRecordCount() { return table().records ? table().recordsUsed : 0; }

const SignalRecord* signalRecordAt(int record) {
  const SignalTableSlice& t = table();
  if (!t.records || record < 0 || record >= t.recordsUsed) return nullptr;
  return &t.records[record];
}

int signalRecordOfCategory(int categoryIndex, int element) {
  const SignalTableSlice& t = table();
  if (categoryIndex < 0 || categoryIndex >= signalCategoryLists || !t.recordList[categoryIndex])
    return -1;
  // Bounded by what has been stored, not by the capacity, so an element that is reserved but not
  // yet defined gives -1. The element counts from 0.
  if (element < 0 || element >= t.fill[categoryIndex]) return -1;
  return t.recordList[categoryIndex][element];
}

bool signalRecordPlace(int record, int* category, int* index) {
  const SignalRecord* rec = signalRecordAt(record);
  if (rec == nullptr || rec->type == signalTypeAlias) return false;
  return recordPosition(*rec, record, category, index);
}

int signalCountOfType(int type) {
  // Answers with the capacities set by createSignalTable, so the counts hold before the
  // definitions have been made. Derivatives have no case and give 0.
  const SignalTableSlice& t = table();
  switch (type) {
    case signalTypeParameter: return t.capacity[categoryIndexParameter];
    case signalTypeState: return t.capacity[categoryIndexX];
    case signalTypeOutput: return t.capacity[categoryIndexY];
    case signalTypeInput: return t.capacity[categoryIndexU];
    case signalTypeAuxiliary: return t.capacity[categoryIndexW];
    default: return 0;
  }
}

// The entry count is the number of typed records actually stored (types 1 to 6 and 8), so
// that a missing derivative definition leaves no unfilled entry behind; with complete
// definitions it equals strings + parameters + 2 X + U + Y + W.
int allocInitialVariables() {
  SignalTableSlice& t = table();
  // Existing arrays are kept with their values; freeInitialVariables must run before they can be
  // rebuilt. The failure paths below set initialNames back to null, so a later call can try again.
  if (t.initialNames) return 0;
  const int n = t.typedRecords;
  const size_t slots = static_cast<size_t>(n > 0 ? n : 1);
  t.initialNames = static_cast<const char**>(std::calloc(slots, sizeof(char*)));
  if (!t.initialNames) {
    printMessage(messageError, "Not enough storage for initial variable names\n");
    return 1;
  }
  t.initialVariables = static_cast<InitialVariable*>(std::calloc(slots, sizeof(InitialVariable)));
  if (!t.initialVariables) {
    printMessage(messageError, "Not enough storage for initial variable data\n");
    std::free(t.initialNames);
    t.initialNames = nullptr;
    return 1;
  }
  t.initialDescriptions = static_cast<const char**>(std::calloc(slots, sizeof(char*)));
  if (!t.initialDescriptions) {
    printMessage(messageError, "Not enough storage for description strings\n");
    std::free(t.initialNames);
    std::free(t.initialVariables);
    t.initialNames = nullptr;
    t.initialVariables = nullptr;
    return 1;
  }
  int j = 0;
  // Starts behind the time record and skips indicators and aliases, in the order in which
  // storeRecord numbered the entries. A different order or filter would make entryList point to
  // the wrong variables.
  for (int r = 1; r < t.recordsUsed && j < n; ++r) {
    const SignalRecord& rec = t.records[r];
    if (rec.type == signalTypeTime || rec.type == signalTypeAlias) continue;
    t.initialNames[j] = rec.name;
    t.initialDescriptions[j] = rec.description;
    InitialVariable& v = t.initialVariables[j];
    v = InitialVariable{};
    const bool isFree = rec.type == signalTypeStateDerivative || rec.type == signalTypeOutput ||
                     rec.type == signalTypeAuxiliary;
    // The low byte holds the kind, the next one the type, and the upper 16 bits the lower half of
    // the attribute flags: type 2 with flags 5 gives 0x00050200 plus the kind. The shift is done
    // unsigned because a set bit 15 would move into the sign bit.
    v.flags = (isFree ? kindFree : kindFixed) | (rec.type & 0xff) << 8 |
              static_cast<int>((static_cast<unsigned>(rec.flags) & 0xffffu) << 16);
    ++j;
  }
  t.initialCount = j;
  return 0;
}

void setInitialVariable(int type, int element, double value, double min, double max,
                        double nominal, int kind) {
  SignalTableSlice& t = table();
  // Arguments that fit no entry are ignored silently, as is a call before allocInitialVariables.
  // The element counts from 1 and must already be defined.
  if (!t.initialVariables || type < 1 || type > 6) return;
  const int k = categoryOfType[type];
  if (!t.entryList[k] || element < 1 || element > t.fill[k]) return;
  // From the category element to its slot: when three parameters were stored first and the states
  // follow, the second state has entry 4.
  const int entry = t.entryList[k][element - 1];
  if (entry < 0 || entry >= t.initialCount) return;
  InitialVariable& v = t.initialVariables[entry];
  // Only the low byte is exchanged, so the type and attributes survive. Any other kind keeps the
  // one set before, while the value, limits and nominal below are stored in every case.
  switch (kind) {
    case 1: v.flags = (v.flags & ~0xff) | kindFixed; break;
    case 2:
      v.flags = (v.flags & ~0xff) | kindDesired;
      // A weight already set is kept; only 0.0 is replaced.
      if (v.weight == 0.0) v.weight = 1.0;
      break;
    case 3: v.flags = (v.flags & ~0xff) | kindFree; break;
    default: break;
  }
  v.value = value;
  v.min = min;
  v.max = max;
  v.nominal = nominal;
}

// Frees the arrays but not the texts they point to, which belong to the records or to the caller.
// Afterwards allocInitialVariables can build them anew.
void freeInitialVariables() {
  SignalTableSlice& t = table();
  std::free(t.initialNames);
  std::free(t.initialVariables);
  std::free(t.initialDescriptions);
  t.initialNames = nullptr;
  t.initialVariables = nullptr;
  t.initialDescriptions = nullptr;
  t.initialCount = 0;
}

const char** getInitialVariables(int* np, int* nx, int* ny, int* nu, int* nw, int* nStrings,
                                 InitialVariable** entries) {
  // These are the numbers actually stored, not the capacities, and the derivatives are not among
  // them although they have entries as well. Without allocated arrays both the result and *entries
  // are null.
  const SignalTableSlice& t = table();
  *np = t.fill[categoryIndexParameter];
  *nx = t.fill[categoryIndexX];
  *ny = t.fill[categoryIndexY];
  *nu = t.fill[categoryIndexU];
  *nw = t.fill[categoryIndexW];
  *nStrings = t.stringsStored;
  *entries = t.initialVariables;
  return t.initialNames;
}

const char** getInitialVariableDescriptions() { return table().initialDescriptions; }

int initialVariableCount() { return table().initialNames ? table().initialCount : 0; }

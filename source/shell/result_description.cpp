// The description of the result file, built from the signal table. Which signals are
// stored follows the output flags and the signal attributes; constants (parameters
// included) go into "data_1", time-varying signals into "data_2".
#include "shell/result_description.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/messages.h"
#include "common/simulator_state.h"
#include "datafiles/result_file.h"
#include "datafiles/trajectory.h"
#include "shell/parameter_definitions.h"
#include "shell/signal_table.h"

namespace {

// The result column is a 16-bit field of the signal record.
constexpr int largestResultColumn = SHRT_MAX;

const OutputFlags& outputFlags() { return currentState().output; }

// Element (i, j) of the borrowed dataInfo array with n rows (column by column).
int& dataInfoAt(int* info, int n, int i, int j) { return info[i + j * n]; }

// The stored types: parameters always, the others by their output flag; time and
// indicators never.
bool storedType(int type) {
  const OutputFlags& flags = outputFlags();
  switch (type) {
    case signalTypeParameter: return true;
    case signalTypeState: return flags.lx != 0;
    case signalTypeStateDerivative: return flags.lxd != 0;
    case signalTypeOutput: return flags.ly != 0;
    case signalTypeInput: return flags.lu != 0;
    case signalTypeAuxiliary: return flags.lw != 0;
    default: return false;
  }
}

// Attribute flags that keep a record out of the result: 0x200 never, 0x400 without lperf.
bool attributesAllow(int flags) {
  const int masked = flags & (attributeNeverStored | attributeStoredWithLperf);
  if (masked == attributeNeverStored) return false;
  if (masked == attributeStoredWithLperf) return outputFlags().lperf != 0;
  return true;
}

// The record an alias stands for, or null when the alias is unresolved or points
// outside the table.
SignalRecord* aliasTarget(const SignalRecord& alias) {
  if (alias.aliasSign == 0 || alias.aliasCategory < 0 || alias.aliasTarget < 0) return nullptr;
  const int record = signalRecordOfCategory(alias.aliasCategory, alias.aliasTarget);
  SignalTableSlice& table = currentState().signals;
  if (record <= 0 || record >= table.recordsUsed) return nullptr;
  SignalRecord* target = &table.records[record];
  return target->type == signalTypeAlias ? nullptr : target;
}

// Whether record r goes into the result file.
bool isStored(const SignalRecord& r) {
  if (r.type == signalTypeStringParameter || r.type == signalTypeTime) return false;
  if (r.type == signalTypeAlias) {
    if (outputFlags().la == 0) return false;
    const SignalRecord* target = aliasTarget(r);
    if (target == nullptr) return false;
    return attributesAllow(r.flags) && storedType(target->type);
  }
  return attributesAllow(r.flags) && storedType(r.type);
}

// Current value of a constant: parameters from the parameter vector, any other from
// the values row; 0 when the vector does not hold the position.
double constantValue(const SignalRecord& r, const double* parameters, const double* values,
                     int length) {
  if (r.type == signalTypeParameter) {
    const int count = currentState().signals.parameterElements;
    if (parameters == nullptr || r.position < 0 || r.position >= count) return 0.0;
    return parameters[r.position];
  }
  if (values == nullptr || r.position <= 0 || r.position >= length) return 0.0;
  return values[r.position];
}

// Column assignment while the description is built.
struct ColumnCounts {
  int constants = 1;   // columns of "data_1", time included
  int rows = 1;        // columns of "data_2", time included
  bool overflow = false;
};

// Gives record r the next column of the matrix its constant flag selects.
void assignColumn(SignalRecord& r, ColumnCounts& counts, int* rowIndex, int rowIndexCapacity) {
  int& next = r.constant != 0 ? counts.constants : counts.rows;
  if (next >= largestResultColumn || next >= rowIndexCapacity) {
    counts.overflow = true;
    return;
  }
  ++next;
  r.resultMatrix = static_cast<short>(r.constant != 0 ? resultConstantsMatrix : resultRowsMatrix);
  r.resultColumn = static_cast<short>(next);
  if (r.constant == 0) rowIndex[next - 1] = r.position;
}

// The dataInfo row of a signal stored in a column of matrix m (sign for aliases).
void setInfoRow(int* info, int n, int row, int matrix, int column) {
  dataInfoAt(info, n, row, 0) = matrix;
  dataInfoAt(info, n, row, 1) = column;
  dataInfoAt(info, n, row, 2) = 0;
  dataInfoAt(info, n, row, 3) = matrix == resultConstantsMatrix ? 0 : -1;
}

int longestText(const char* const* texts, int n) {
  int longest = 0;
  for (int i = 0; i < n; ++i) {
    const int length = texts[i] != nullptr ? static_cast<int>(std::strlen(texts[i])) : 0;
    if (length > longest) longest = length;
  }
  return longest;
}

}  // namespace

Atrajectory* buildResultDescription(int* columns, int** rowIndexOut, int indexFlag,
                                    const double* parameters, const double* values,
                                    int valueLength) {
  SimulatorState& state = currentState();
  SignalTableSlice& table = state.signals;
  if (table.records == nullptr || table.resultNames == nullptr ||
      table.resultDescriptions == nullptr || table.dataInfo == nullptr ||
      table.rowIndex == nullptr) {
    printMessage(messageError, "Not enough storage for result data\n");
    return nullptr;
  }
  const bool doubles = outputFlags().lprec == 1;
  Atrajectory* traj = resultDescription(doubles);
  if (traj == nullptr) {
    printMessage(messageError, "Not enough storage for result data\n");
    return nullptr;
  }

  // Rows: the time, then every stored record in table order.
  int n = 1;
  for (int r = 1; r < table.recordsUsed; ++r) {
    SignalRecord& record = table.records[r];
    record.resultMatrix = 0;
    record.resultColumn = 0;
    if (isStored(record)) ++n;
  }
  if (n > table.recordCapacity) {
    printMessage(messageError, "Not enough storage for result data\n");
    return nullptr;
  }
  const char** names = table.resultNames;
  const char** descriptions = table.resultDescriptions;
  int* info = table.dataInfo;
  int* rowIndex = table.rowIndex;
  const SignalRecord& timeRecord = table.records[0];
  names[0] = indexFlag != 0 ? "Index" : timeRecord.name;
  descriptions[0] = timeRecord.description;
  setInfoRow(info, n, 0, 0, 1);
  rowIndex[0] = 0;

  // Pass 1: every stored record takes its row; non-aliases take their column.
  ColumnCounts counts;
  int row = 1;
  for (int r = 1; r < table.recordsUsed; ++r) {
    SignalRecord& record = table.records[r];
    if (!isStored(record)) continue;
    names[row] = record.name;
    descriptions[row] = record.description;
    if (record.type != signalTypeAlias) {
      assignColumn(record, counts, rowIndex, table.recordCapacity);
      setInfoRow(info, n, row, record.resultMatrix, record.resultColumn);
    }
    ++row;
  }
  // Pass 2: aliases share the column of their target; a target kept out by its
  // attributes gets its column from its first stored alias.
  row = 1;
  for (int r = 1; r < table.recordsUsed; ++r) {
    SignalRecord& record = table.records[r];
    if (!isStored(record)) continue;
    if (record.type == signalTypeAlias) {
      SignalRecord* target = aliasTarget(record);
      if (target->resultMatrix == 0) assignColumn(*target, counts, rowIndex, table.recordCapacity);
      setInfoRow(info, n, row, target->resultMatrix, record.aliasSign * target->resultColumn);
    }
    ++row;
  }
  if (counts.overflow) {
    printMessageFormat(messageError,
                       "Too many signals to store in the result file: a data matrix holds "
                       "at most %d columns.\n",
                       largestResultColumn);
    return nullptr;
  }

  // "data_1": the constants, one row at T0 and, when T0 < tEnd, one at tEnd.
  Amatrix& constants = traj->data[resultConstantsMatrix - 1];
  {
    // Values of a previous run are released; the name stays.
    char* name = constants.name;
    constants.name = nullptr;
    amatFree(&constants);
    constants.name = name;
  }
  constants.type = doubles ? doubleMatrix : realMatrix;
  if (counts.constants > 1) {
    const double t0 = state.experiment.startTime;
    const double tEnd = state.experiment.stopTime;
    const int r = t0 < tEnd ? 2 : 1;
    const int m = counts.constants;
    const std::size_t elements = static_cast<std::size_t>(r) * static_cast<std::size_t>(m);
    void* data = std::calloc(elements, doubles ? sizeof(double) : sizeof(float));
    if (data == nullptr) {
      printMessage(messageError, "Not enough storage for result data\n");
      return nullptr;
    }
    auto put = [&](int i, int j, double value) {
      if (doubles) {
        static_cast<double*>(data)[i + j * r] = value;
      } else {
        static_cast<float*>(data)[i + j * r] = static_cast<float>(clampToFloat(value));
      }
    };
    put(0, 0, t0);
    if (r == 2) put(1, 0, tEnd);
    for (int rec = 1; rec < table.recordsUsed; ++rec) {
      const SignalRecord& record = table.records[rec];
      if (record.type == signalTypeAlias || record.resultMatrix != resultConstantsMatrix) continue;
      const double value = constantValue(record, parameters, values, valueLength);
      for (int i = 0; i < r; ++i) put(i, record.resultColumn - 1, value);
    }
    constants.data = data;
    constants.nrow = r;
    constants.ncol = m;
  }
  Amatrix& rows = traj->data[resultRowsMatrix - 1];
  rows.type = doubles ? doubleMatrix : realMatrix;
  rows.nrow = 0;
  rows.ncol = counts.rows;

  traj->name.data = names;
  traj->name.nrow = n;
  traj->name.ncol = longestText(names, n);
  traj->description.data = descriptions;
  traj->description.nrow = n;
  traj->description.ncol = longestText(descriptions, n);
  traj->info.data = info;
  traj->info.nrow = n;
  traj->info.ncol = 4;
  table.resultRows = n;

  *columns = counts.rows;
  *rowIndexOut = rowIndex;
  return traj;
}

int openResultFile(const char* path, int indexFlag, const double* values, int valueLength) {
  if (outputFlags().lres == 0) {
    skipResultFile();
    return 0;
  }
  int columns = 0;
  int* rowIndex = nullptr;
  Atrajectory* traj = buildResultDescription(&columns, &rowIndex, indexFlag, parameterValues(),
                                             values, valueLength);
  if (traj == nullptr) return 1;
  return openResultRows(path, traj, columns, rowIndex);
}

// The result file of a simulation: the file with its description (built from the signal
// table by the shell), and "data_2", which grows by one row per output point (two rows
// with equal time at an event point) and is complete on disk after every row. The
// routines print their own errors at level 2.
#include "datafiles/result_file.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "datafiles/trajectory.h"
#include "common/model_control.h"
#include "common/messages.h"
#include "common/simulator_state.h"

namespace {

// The float range (IEEE 754 single precision, largest finite value).
constexpr double floatLimit = 3.4028235e38;

// Index (from 0) of the matrix that is written row by row.
constexpr int rowWiseIndex = resultRowsMatrix - 1;

ResultFileState& resultState() { return currentState().resultFile; }
const OutputFlags& outputFlags() { return currentState().output; }

void freeRowBuffers() {
  ResultFileState& s = resultState();
  std::free(s.floatRow);
  std::free(s.doubleRow);
  s.floatRow = nullptr;
  s.doubleRow = nullptr;
}

void setResultControlWord(int value) {
  int* control = currentState().block.modelControl;
  if (control != nullptr) control[controlResultWritten] = value;
}

// Appends one row: the time and the values at the row index positions of the given
// vector (length entries).
int appendRow(double time, const double* vector, int length) {
  ResultFileState& s = resultState();
  const bool doubles = outputFlags().lprec == 1;
  for (int c = 0; c < s.columns; ++c) {
    double value = time;
    if (c > 0) {
      const int position = s.rowIndex[c];
      value = vector != nullptr && position > 0 && position < length ? vector[position] : 0.0;
    }
    if (doubles) {
      s.doubleRow[c] = value;
    } else {
      s.floatRow[c] = static_cast<float>(clampToFloat(value));
    }
  }
  const int failed =
      doubles ? atrajPutRowD(s.handle, s.doubleRow) : atrajPutRowR(s.handle, s.floatRow);
  if (failed != 0) {
    printMessage(messageError, LastErrorText);
    return 1;
  }
  return 0;
}

}  // namespace

double clampToFloat(double value) {
  if (value >= floatLimit) return floatLimit;
  if (!(value >= -floatLimit)) return -floatLimit;
  return value;
}

Atrajectory* clearResultHeader() {
  Atrajectory* traj = resultState().description;
  if (traj == nullptr) return nullptr;
  for (Amatrix* m : {&traj->name, &traj->description, &traj->info}) {
    m->nrow = 0;
    m->ncol = 0;
    m->data = nullptr;
  }
  return traj;
}

void skipResultFile() {
  ResultFileState& s = resultState();
  freeRowBuffers();
  s.open = 0;
  s.started = 0;
  setResultControlWord(0);
  s.statusFileAllowed = 1;
  clearResultHeader();
}

Atrajectory* resultDescription(bool doubles) {
  ResultFileState& s = resultState();
  if (s.description == nullptr) s.description = atrajNew(2, doubles ? atrajDouble : atrajFloat);
  return s.description;
}

int openResultRows(const char* path, Atrajectory* description, int columns, int* rowIndex) {
  ResultFileState& s = resultState();
  freeRowBuffers();
  s.open = 0;
  s.started = 0;
  s.rowFailed = 0;
  const OutputFlags& flags = outputFlags();
  s.floatRow = static_cast<float*>(std::calloc(static_cast<std::size_t>(columns), sizeof(float)));
  s.doubleRow =
      static_cast<double*>(std::calloc(static_cast<std::size_t>(columns), sizeof(double)));
  if (s.floatRow == nullptr || s.doubleRow == nullptr) {
    printMessage(messageError, "Not enough storage for work arrays\n");
    freeRowBuffers();
    clearResultHeader();
    return 1;
  }
  s.columns = columns;
  s.rowIndex = rowIndex;
  setResultControlWord(flags.lz != 0 || flags.lw != 0 ? 1 : 0);
  if (s.handle == nullptr) s.handle = static_cast<AmatPutFile*>(std::calloc(1, sizeof(AmatPutFile)));
  if (s.handle == nullptr ||
      atrajPutOpen(path, description, rowWiseIndex, flags.lform != 0 ? 1 : 0, s.handle) != 0) {
    if (s.handle == nullptr) {
      printMessage(messageError, "Not enough storage for work arrays\n");
    } else {
      printMessage(messageError, LastErrorText);
    }
    freeRowBuffers();
    clearResultHeader();
    return 1;
  }
  s.statusFileAllowed = 1;
  s.open = 1;
  return 0;
}

void markIntegrationStarted() { resultState().started = 1; }

int writeResultRow(int pendingRow, double time, const double* values, int valueLength,
                   const double* preEvent, int preEventLength) {
  ResultFileState& s = resultState();
  if (outputFlags().lres == 0 || pendingRow == 0 || s.open == 0) return 0;
  if ((outputFlags().lprec == 1 ? static_cast<void*>(s.doubleRow)
                                : static_cast<void*>(s.floatRow)) == nullptr)
    return 0;
  // The error of a row that could not be written was printed when it failed; the rows
  // after it (the terminal section's) fail without a second copy of it.
  if (s.rowFailed != 0) return 1;
  if ((pendingRow == 2 && appendRow(time, preEvent, preEventLength) != 0) ||
      appendRow(time, values, valueLength) != 0) {
    s.rowFailed = 1;
    return 1;
  }
  return 0;
}

const double* resultRowDoubles(double time, const double* values, int length) {
  ResultFileState& s = resultState();
  if (s.doubleRow == nullptr) return nullptr;
  s.doubleRow[0] = time;
  for (int c = 1; c < s.columns; ++c) {
    const int position = s.rowIndex[c];
    s.doubleRow[c] = values != nullptr && position > 0 && position < length ? values[position] : 0.0;
  }
  return s.doubleRow;
}

int closeResultFile() {
  ResultFileState& s = resultState();
  freeRowBuffers();
  int failed = 0;
  if (s.open != 0 && s.handle != nullptr && s.description != nullptr) {
    // The last header rewrite, the text form's last line or the matrices after the rows:
    // a file that lacks them is not whole. After a row that failed the file's error was
    // said at that row; the close is still tried, without a second copy of it.
    if (atrajPutClose(s.handle, s.description, rowWiseIndex) != 0) {
      if (s.rowFailed == 0) printMessage(messageError, LastErrorText);
      failed = 1;
    }
  }
  if (s.rowFailed != 0) failed = 1;
  clearResultHeader();
  // Closed once: a late signal finds the file closed and reports nothing twice.
  s.open = 0;
  s.started = 0;
  std::free(s.handle);
  s.handle = nullptr;
  atrajFree(s.description);
  s.description = nullptr;
  s.rowIndex = nullptr;
  s.columns = 0;
  s.rowFailed = 0;
  return failed;
}

int closeResultFileOnSignal() {
  ResultFileState& s = resultState();
  // Only an open file is closed here, and only then is the end report due.
  if (s.open == 0) return 0;
  const int started = s.started;
  closeResultFile();
  return started;
}

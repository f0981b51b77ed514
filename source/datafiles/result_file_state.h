// Result-file and input-signal state kept in the simulator state.
#pragma once

struct AmatPutFile;
struct Atrajectory;

struct ResultFileState {
  AmatPutFile* handle;        // writing handle of the result file (owned), null when none
  float* floatRow;            // one output row of `columns` floats (lprec 0)
  double* doubleRow;          // one output row of `columns` doubles (lprec 1, real-time link)
  int open;                   // 1 while the result file is open
  int started;                // 1 once the start of the integration has been reported
  Atrajectory* description;   // the trajectory being written (owned), null when none
  int columns;                // columns of "data_2", time included
  int* rowIndex;              // column c >= 1 of "data_2": position of its signal in the values row
  int statusFileAllowed;      // set by openResultFile: the status file may be written
  int rowFailed;              // 1 once a row could not be written: no later row is tried
};

struct InputSignalState {
  int firstCall;            // no-file flag: 1 while no trajectory serves the inputs
  int nu;                   // number of model inputs
  Atrajectory* trajectory;  // the input-signal trajectory with its evaluation structure, or null
};

// State of the block interface kept in the simulator state: parameter position,
// block settings, definition counters, block description, the model's work arrays,
// and the signal table with the initial-variable arrays.
#pragma once

struct BlockState {
  int parameterPosition;   // position of the parameter vector in the double work storage
  double* duser;           // the model's DUSER array
  int* modelControl;       // the model's ModelControl words
  char** stringParameters; // the string-parameter table
};

struct SignalTableSlice {
  int lastCategory;              // -1 after a reset
  char finalStateFile[256];      // "trfinal.txt" after a reset
  char resultFile[256];
  int runActive;
  int oldFormat;
};

// Services that a translated model calls besides the error report: value printers,
// the homotopy operator, time events and sample operators, the memory pair, the
// timer, and accessors of model statics that the run time reads.
#pragma once

#include "common/model_error.h"
#include "shell/model_timer.h"
#include "shell/time_events.h"
#include "common/value_printers.h"

// HomotopyLambda * actual + (1 - HomotopyLambda) * simplified; HomotopyUsed := 1.
double homotopyOperator(double actual, double simplified);

// *memory. The memory must be a vector (one row or one column, a 1x1 memory
// included); a matrix is a model error "Memory argument to getMemory must be a vector.".
double getMemory(double* memory, int rows, int columns);
// Stores value into *memory when flag is set; returns 0. Same check, with
// "Memory argument to putMemory must be a vector.".
int putMemory(int flag, double* memory, int rows, int columns, double value);

// Accessors of model statics read by the time tables.
double getInitialCallTime();   // InitialCallTime
int getEventFlag();            // EventFlag

// The model-callable form of blosst for Grid 4: passes the step on; returns 0.0.
double increment(double step);

// Animation shape code: "box" 101 ... "tire"/"tyre" 112; any other name the number at
// its start (read like atoi) plus 200.
double shapeTypeCode(const char* name);
// r, g, b -> int(100x - 0.5) in 0..99, specular -> int(10x - 0.5) in 0..9;
// g*1000 + r*100000 + b*10 + specular.
double packMaterial(double r, double g, double b, double specular);

// Model-side services: homotopy operator, the memory pair, accessors of model statics,
// the linear solve of the matrix inverse, the Grid-4 step, and the animation codes.
#include "shell/model_services.h"

#include <cstdlib>
#include <cstring>

#include "model/model_interface.h"
#include "runtime/array_linear_solve.h"
#include "runtime/model_time_services.h"
#include "shell/block_settings.h"
#include "solvers/dense_linear_solver.h"

double homotopyOperator(double actual, double simplified) {
  HomotopyUsed = 1;
  return HomotopyLambda * actual + (1.0 - HomotopyLambda) * simplified;
}

namespace {

// A memory of the memory pair must be a vector: one row or one column.
bool isVector(int rows, int columns) { return rows == 1 || columns == 1; }

}  // namespace

double getMemory(double* memory, int rows, int columns) {
  if (!isVector(rows, columns)) modelError("Memory argument to getMemory must be a vector.");
  return *memory;
}

int putMemory(int flag, double* memory, int rows, int columns, double value) {
  if (!isVector(rows, columns)) modelError("Memory argument to putMemory must be a vector.");
  if (flag != 0) *memory = value;
  return 0;
}

double getInitialCallTime() { return InitialCallTime; }

int getEventFlag() { return EventFlag; }

const ModelTimeServices TableTimeServices = {getInitialCallTime, getEventFlag,
                                             registerTimeEvent};

// The matrix inverse of the array run time solves through the dense linear solver.
PlainLinearSolve ArrayLinearSolve = solveLinearSystemPlain;

double increment(double step) {
  blosst(&step);
  return 0.0;
}

double shapeTypeCode(const char* name) {
  static const struct {
    const char* name;
    int code;
  } shapes[] = {{"box", 101},      {"sphere", 102},       {"cylinder", 103}, {"cone", 104},
                {"pipe", 105},     {"beam", 106},         {"wirebox", 107},  {"gearwheel", 108},
                {"vector", 109},   {"pipecylinder", 110}, {"spring", 111},   {"tire", 112},
                {"tyre", 112}};
  if (name == nullptr) return 200.0;
  for (const auto& shape : shapes) {
    if (std::strcmp(name, shape.name) == 0) return shape.code;
  }
  return std::atoi(name) + 200.0;
}

namespace {

// int(scale * x - 0.5), kept within 0..limit.
int materialComponent(double x, double scale, int limit) {
  const double v = scale * x - 0.5;
  if (!(v > 0.0)) return 0;
  if (v >= limit) return limit;
  return static_cast<int>(v);
}

}  // namespace

double packMaterial(double r, double g, double b, double specular) {
  const int ri = materialComponent(r, 100.0, 99);
  const int gi = materialComponent(g, 100.0, 99);
  const int bi = materialComponent(b, 100.0, 99);
  const int si = materialComponent(specular, 10.0, 9);
  return gi * 1000.0 + ri * 100000.0 + bi * 10.0 + si;
}

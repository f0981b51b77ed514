// The in-memory image of the input file ("Atarvrun" class) and its entries. Creation,
// copying and release: datafiles/settings_image.h; reading and writing: input_file.h.
#pragma once

#include <cstddef>

// Kinds of an initial-variable entry (bits 0 to 7 of InitialVariable::flags).
enum InitialVariableKind {
  kindFixed = 0,     // value is fixed
  kindFree = 1,      // value is free (found by the initial-value calculation)
  kindDesired = 2,   // value is desired with a weight
  kindContinue = 3,  // value continues from the previous run
};

// Categories of an entry (bits 8 to 15 of InitialVariable::flags).
enum InitialVariableCategory {
  categoryParameter = 1,
  categoryState = 2,
  categoryStateDerivative = 3,
  categoryOutput = 4,
  categoryInput = 5,
  categoryAuxiliary = 6,
  categoryStringParameter = 8,
};

// Data types of an entry (bits 16 to 31 of InitialVariable::flags).
enum InitialVariableDataType { dataTypeReal = 0, dataTypeBoolean = 1, dataTypeInteger = 2 };

// One entry of the initial-value data.
struct InitialVariable {
  double value;       // fixed, start or desired value
  double weight;      // weight of a desired value, else 0
  double min;         // search range, ignored when min >= max
  double max;
  double nominal;     // nominal value
  int flags;          // kind | category << 8 | data type << 16
  double savedValue;  // kept by the multi-simulation
};

inline int initialVariableKind(int flags) { return flags & 0xff; }
inline int initialVariableCategory(int flags) { return (flags >> 8) & 0xff; }
inline int initialVariableDataType(int flags) { return (flags >> 16) & 0xffff; }

// nominal when it is above 0, else 1.0 (min and max are not used): the x-scale of a state,
// used by the settings copy and by the equation solvers.
double positiveNominal(double min, double max, double nominal);

// The settings image: experiment, method, output switches, grid, dimensions, entries.
struct SimulatorSettings {
  // experiment
  double StartTime = 0, StopTime = 0, Increment = 0;
  int nInterval = 100;
  double Tolerance = 1e-4;
  double MaxFixedStep = 0;
  int Algorithm = 8;
  // method
  int grid = 1, nt = 1, dense = 3, evgrid = 1, evu = 1;
  int evuord = 0, error = 0, jac = 0, xd0c = 0, f3 = 0, f4 = 0, f5 = 0, debug = 0;
  int pdebug = 100;
  int fmax = 0, ordmax = 0;
  double hmax = 0, hmin = 0, h0 = 0;
  double teps = 2e-14;
  double eveps = 1e-10;
  int eviter = 20;
  double delaym = 1e-6;
  int fexcep = 1;
  double tscale = 1.0;
  int shared = 1, memkey = 2473;
  // output
  int lprec = 0, lx = 1, lxd = 0, lu = 0, ly = 1, lz = 0, lw = 1, la = 1, lperf = 0, levent = 0,
      lres = 1, lshare = 0, lform = 1;
  // communication time grid (owned)
  int ntgrid = 0;
  double* tgrid = nullptr;
  // dimensions
  int ndp = 0, nip = 0, nlp = 0, np = 0, nx = 0, nu = 0, ny = 0, nw = 0, ni = 0;
  // entries (owned)
  char** names = nullptr;
  char** descriptions = nullptr;
  InitialVariable* variables = nullptr;
  // One allocation (owned) that names and descriptions may point into: a text inside it is
  // released with it, never by itself. Null: every text is an allocation of its own.
  char* textBlock = nullptr;
  size_t textBlockSize = 0;
};

// Experiment, method and output settings as the run uses them (state slices 4 to 7).
// The settings image (SimulatorSettings) is copied into and out of these around each action.
#pragma once

struct ExperimentSettings {
  double startTime;     // T0
  double stopTime;      // tEnd
  double increment;     // dT, output increment
  double tolerance;     // Error tolerance
  double fixedStep;     // fixed step of the fixed-step methods
  double hMax, hMin, h0;
  double tEps;          // relative time epsilon
  double evEps;         // event epsilon
  double delayMin;      // DelayMin
  double tscale;        // time scale
  int nCom;             // number of output intervals
  int method;           // method code 1..15
  // the other method values, in the order of the input file's "method" matrix
  int grid, nt, dense, evgrid, evu, evuord, error, jac, xd0c, f3, f4, f5, debug, pdebug, fmax,
      ordmax, eviter, fexcep;
  int memkey;
  int shared;
  int ntgrid;           // communication time grid (Grid 3)
  double* tgrid;
};

// Positions of start-value, start-derivative and x-scale vectors in the double work storage.
struct VectorPositions {
  int startValues;
  int startDerivatives;
  int xScale;
};

struct OutputFlags {
  int lprec, lx, lxd, lu, ly, lz, lw, la, lperf, levent, lres, lshare, lform;
};

struct TimeAndClock {
  double time;           // current time
  double processorTime;  // elapsed seconds at the last reading
};

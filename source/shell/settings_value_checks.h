// The values a run starts from, checked before they reach the model: every parameter and
// start value must be a finite number, and parameters, states and inputs must lie within
// the limits the model gives them.
#pragma once

#include "datafiles/simulator_settings.h"

// Limits count only when they are set: min < max (the model writes 0 and 0 for none).
// true when value is a finite number and, with limits set, min <= value <= max.
bool valueWithinLimits(double value, double min, double max);

// Checks every entry of the image except string parameters: its value must be a finite
// number; for parameters, states and inputs it must also lie within the limits of the
// model's own entry of the same name (the run-time initial-variable entry in the same
// place), whatever limits the file gives. As in the initial-value calculation, which
// moves such a value onto its bound, a value less than 1e-4 nominal beyond a bound
// passes, and a value that continues a previous run (kind "continue", as a final-state
// file gives it) is checked for a finite value only: it is where that run ended. 0 when
// all hold, else 1 after the message naming the first variable that fails.
int checkSettingsValues(const SimulatorSettings* settings);

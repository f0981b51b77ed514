// Copies between the settings image and the simulator state around each action.
#pragma once

#include "datafiles/simulator_settings.h"

// Fills the image from the current state: experiment, method and output settings,
// parameter counts, and copies of the run-time initial-variable entries with their
// names and descriptions (the image owns its copies); parameters, states and state
// derivatives take their values from the parameter, start-value and start-derivative
// vectors. The image's former arrays are released first. No time grid.
void settingsFromState(SimulatorSettings* s);

// Copies the image into the current state: times, experiment, method and output
// settings, the time grid (the state borrows the image's grid, which must outlive the
// run), parameter values, start values with their scales, start derivatives and the
// string-parameter values (the table points at the image's description texts).
void settingsToState(SimulatorSettings* s);

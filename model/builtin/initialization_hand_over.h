// Links 35 and 36, the end of the start call's initialization before the homotopy systems.
//
// Link 35 repeats, as initial equations, the stretch of the bound-parameter block from the
// end of link 27 to the head of link 28 with every medium property evaluated afresh: the
// inflow state of each boundary source in an initial-equation block and the copy of its
// outflow enthalpy into SavedInitialValues alone in an initialization block after it (40
// openings in all), then the tank's default heat capacity, the media of the 20 sources and
// the saturation data of volumes 1 to 7. Link 36 gives volumes 8 to 20 their saturation
// data, sets all 83 states once more from the final layer data, opens the draw-off tables
// and saves the controller's start value in an initialization block, and opens the empty
// initial-equation block under which link 37 runs.
#pragma once

#include "model/builtin/equation_chain.h"

// The segments of links 35 and 36.
ChainLink link35Body();
ChainLink link36Body();

// The states in the order in which link 36 sets them: element i is the X element of the
// (i+1)-th start value (83 elements).
const int* finalStateOrder();

// Start-up check: every state set exactly once by link 36, the names resolved, the texts
// built. 0, or 1 after printing "Variable table: ...".
int checkHandOverTables();

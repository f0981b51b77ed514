// The x-scale of a state from its nominal value.
#include "datafiles/simulator_settings.h"

double positiveNominal(double, double, double nominal) { return nominal > 0.0 ? nominal : 1.0; }

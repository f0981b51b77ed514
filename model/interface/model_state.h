// Reporting a changed discrete variable (resetModelState and storeAcceptedValues are
// declared with the model contract in model/model_interface.h).
#pragma once

// Prints "  Variable %.400s = %g at time %g" as one information line; returns 1.0.
double printVariableChange(const char* name, double value, double time);

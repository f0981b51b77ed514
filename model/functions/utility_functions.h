// Utility functions of the model's libraries compiled as Modelica functions.
#pragma once

#include "runtime/array_shape.h"

namespace Buildings::Utilities::Math::Functions {

// A once continuously differentiable transition from neg (x <= -deltax) to pos
// (x >= deltax).
double spliceFunction(double pos, double neg, double x, double deltax);

}  // namespace Buildings::Utilities::Math::Functions

namespace Modelica::Fluid::Utilities {

// Checks a boundary's settings: a single-state medium needs define_p, no mass fraction
// may be negative, and the mass fractions must sum to 1 within 1e-10 (an empty
// X_boundary is not summed). Each failure is a model error naming the medium and model.
void checkBoundary(const char* mediumName, StringArray substanceNames, int singleState,
                   int define_p, RealArray X_boundary, const char* modelName);

}  // namespace Modelica::Fluid::Utilities

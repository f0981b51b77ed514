// Utility functions of the model's libraries compiled as Modelica functions.
#pragma once

namespace Buildings::Utilities::Math::Functions {

// A once continuously differentiable transition from neg (x <= -deltax) to pos
// (x >= deltax).
double spliceFunction(double pos, double neg, double x, double deltax);

}  // namespace Buildings::Utilities::Math::Functions

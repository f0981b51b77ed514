// Utility functions of the model's libraries compiled as Modelica functions.
#include "model/functions/utility_functions.h"

#include <cmath>

#include "model/functions/function_convention.h"

namespace Buildings::Utilities::Math::Functions {

// pos * w + (1 - w) * neg with the weight w = 0 for x/deltax <= -0.999999999, 1 for
// x/deltax >= 0.999999999 and tanh(tan(x/deltax * pi/2)) / 2 + 1/2 between; the factor
// 1.5707963267949 is the library's, not the double nearest to pi/2.
double spliceFunction(double pos, double neg, double x, double deltax) {
  FunctionFrame frame{"Buildings.Utilities.Math.Functions.spliceFunction", nullptr};
  FunctionScope scope(frame);
  const double w = guardedDivide("x", x, "deltax", deltax);
  double weight;
  if (w <= -0.999999999) {
    weight = 0.0;
  } else if (w >= 0.999999999) {
    weight = 1.0;
  } else {
    weight = std::tanh(std::tan(w * 1.5707963267949)) * 0.5 + 0.5;
  }
  return pos * weight + (1.0 - weight) * neg;
}

}  // namespace Buildings::Utilities::Math::Functions

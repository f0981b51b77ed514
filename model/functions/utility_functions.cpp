// Utility functions of the model's libraries compiled as Modelica functions.
#include "model/functions/utility_functions.h"

#include <cmath>

#include "model/functions/function_convention.h"
#include "runtime/modelica_external.h"
#include "runtime/real_arrays.h"
#include "runtime/string_arrays.h"

namespace Buildings::Utilities::Math::Functions {

// pos * w + (1 - w) * neg with the weight w = 0 for x/deltax <= -0.999999999, 1 for
// x/deltax >= 0.999999999 and tanh(tan(x/deltax * pi/2)) / 2 + 1/2 between; the factor
// 1.5707963267949 is the library's, not the double nearest to pi/2.
double spliceFunction(double pos, double neg, double x, double deltax) {
  FunctionFrame frame{"Buildings.Utilities.Math.Functions.spliceFunction", nullptr};
  FunctionScope scope(frame);
  // This w is the ratio x/deltax, not yet the weight. A negative deltax flips its sign and so
  // swaps the roles of pos and neg.
  const double w = guardedDivide("x", x, "deltax", deltax);
  double weight;
  // The cut-offs keep tan away from its pole. The factor used below lies slightly above pi/2, so
  // at a ratio of exactly 1 tan would turn hugely negative and the weight would drop to 0 instead
  // of 1.
  if (w <= -0.999999999) {
    weight = 0.0;
  } else if (w >= 0.999999999) {
    weight = 1.0;
  } else {
    // A ratio of 0 gives weight 0.5. A ratio of 0.5 gives tan = 1, tanh = 0.7616 and weight
    // 0.8808, so pos = 10 and neg = 0 blend to about 8.81.
    weight = std::tanh(std::tan(w * 1.5707963267949)) * 0.5 + 0.5;
  }
  // Both terms are computed even at weight 0 or 1, so a NaN or infinite pos or neg reaches the
  // result from either side.
  return pos * weight + (1.0 - weight) * neg;
}

}  // namespace Buildings::Utilities::Math::Functions

namespace Modelica::Fluid::Utilities {

void checkBoundary(const char* mediumName, StringArray substanceNames, int singleState,
                   int define_p, RealArray X_boundary, const char* modelName) {
  StringMarkScope texts;
  FunctionFrame frame{"Modelica.Fluid.Utilities.checkBoundary", nullptr};
  FunctionScope scope(frame);
  WorkMemoryScope work;
  const int nX = RealSize(X_boundary, 1);
  modelAssertBuilt(!(singleState != 0 && define_p == 0),
                   " not singleState or singleState and define_p", [&] {
                     return concatTexts(
                         {"\nWrong value of parameter define_p (= false) in model \"", modelName,
                          "\":\nThe selected medium \"", mediumName,
                          "\" has Medium.singleState=true.\nTherefore, an boundary density "
                          "cannot be defined and\ndefine_p = true is required.\n"});
                   });
  // Indices are 1-based, as in the messages. A NaN fraction fails x >= 0.0 as well, so it is
  // reported here.
  for (int i = 1; i <= nX; ++i) {
    const double x = RealGet(X_boundary, i);
    modelAssertBuilt(x >= 0.0, "X_boundary[i] >= 0.0", [&] {
      return concatTexts({"\nWrong boundary mass fractions in medium \"", mediumName,
                          "\" in model \"", modelName, "\":\nThe boundary value X_boundary(",
                          integerString(i), ") = ", realString(x),
                          "\nis negative. It must be positive.\n"});
    });
  }
  // An empty array would sum to 0 and be taken for a deviation of 1.
  if (nX == 0) return;
  const double sum = RealSum(X_boundary);
  if (!(std::fabs(sum - 1.0) > 1e-10)) return;
  ReleaseToLastMark();
  const char* listing = "";
  // substanceNames is read with the same index as X_boundary, so it needs at least nX entries.
  for (int i = 1; i <= nX; ++i) {
    listing = concatTexts({listing, "   X_boundary[", integerString(i),
                           "] = ", realString(RealGet(X_boundary, i)), " \"",
                           StringGet(substanceNames, i), "\"\n"});
  }
  ModelicaError(concatTexts({"The boundary mass fractions in medium \"", mediumName,
                          "\" in model \"", modelName, "\"\n",
                          "do not sum up to 1. Instead, sum(X_boundary) = ", realString(sum),
                          ":\n", listing}));
}

}  // namespace Modelica::Fluid::Utilities

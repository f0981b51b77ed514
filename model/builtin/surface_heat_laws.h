// The heat laws of the tank's outer surfaces, shared by the surface systems of the
// initialization and of the derivative level: long-wave radiation to the surroundings and
// free convection to the air with the exponent 1.3333, its branch chosen by the sign of
// the temperature difference. Every power goes through checkedPower with the texts the
// caller gives, so that a model error names the variable.
#pragma once

#include <bit>
#include <cstdint>

#include "common/model_error.h"
#include "model/builtin/water_state_memo.h"

// Radiation constant and its derivative constant (4 times it), as written.
constexpr double surfaceRadiationConstant = 5.10336e-8;
constexpr double surfaceRadiationSlopeConstant = 2.041344e-7;

// A convection law: the flux coefficient for a surface warmer than the air (dT > 0) and for
// one that is not, and the coefficients of the derivatives (1.3333 times |coefficient|).
struct ConvectionLaw {
  double warmer;        // a: flux = a * dT^1.3333
  double colder;        // b: flux = b * (-dT)^1.3333
  double warmerSlope;   // a': derivative = a' * dT^0.3333
  double colderSlope;   // b': derivative = b' * (-dT)^0.3333
};

// The texts of a surface's powers: its temperature, its difference and the negated
// difference (" -" before the name).
struct SurfaceTexts {
  const char* temperature;        // "tan.tanTop.opa_b.T"
  const char* difference;         // "tan.convTopAmb.dT"
  const char* negatedDifference;  // " -tan.convTopAmb.dT"
};

// A power kept for its base: the surroundings' temperature is a parameter, so its fourth
// power is computed again only when the base's bits change (the same value either way).
struct KeptPower {
  double base;
  double value;
  bool filled;
};
inline double keptPower(KeptPower& kept, const char* baseText, double base,
                        const char* exponentText, double exponent) {
  if (!KeptResultsInUse || !kept.filled ||
      std::bit_cast<std::uint64_t>(kept.base) != std::bit_cast<std::uint64_t>(base))
    kept = {base, checkedPower(baseText, base, exponentText, exponent), true};
  return kept.value;
}

// (T^4 - Tr^4) * (5.10336e-8 * A): the factor first, then T^4, then Tr^4 (kept in
// surroundings when given).
inline double radiatedHeatFlow(const char* temperatureText, double T, const char* radiantText,
                               double Tr, double area, KeptPower* surroundingsPower = nullptr) {
  const double factor = surfaceRadiationConstant * area;
  const double surface = checkedPower(temperatureText, T, "4", 4);
  const double surroundings = surroundingsPower != nullptr
                                  ? keptPower(*surroundingsPower, radiantText, Tr, "4", 4)
                                  : checkedPower(radiantText, Tr, "4", 4);
  return (surface - surroundings) * factor;
}

// The branch of the convection law: 1.0 when dT > 0, else 0.0 (also for a NaN).
inline double convectionBranch(double dT) { return dT > 0 ? 1.0 : 0.0; }

// The convective heat flux on the branch given (a nonzero branch: the warmer one).
inline double convectiveHeatFlux(const ConvectionLaw& law, double branch,
                                 const SurfaceTexts& texts, double dT) {
  if (branch != 0)
    return checkedPower(texts.difference, dT, "1.3333", 1.3333) * law.warmer;
  return checkedPower(texts.negatedDifference, -dT, "1.3333", 1.3333) * law.colder;
}

// Its derivative with respect to dT on the same branch.
inline double convectiveFluxSlope(const ConvectionLaw& law, double branch,
                                  const SurfaceTexts& texts, double dT) {
  if (branch != 0)
    return checkedPower(texts.difference, dT, "0.3333", 0.3333) * law.warmerSlope;
  return checkedPower(texts.negatedDifference, -dT, "0.3333", 0.3333) * law.colderSlope;
}

// The laws of the top (asymmetric) and of the jacket sections.
constexpr ConvectionLaw topConvection = {0.76, -1.51, 1.013308, 2.013283};
constexpr ConvectionLaw jacketConvection = {1.3, -1.3, 1.73329, 1.73329};

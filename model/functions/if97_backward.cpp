// The backward equations of IAPWS-IF97 that need no iteration: T(p,h) of regions 1
// and 2, and T(p,h), v(p,h) of the subregions 3a and 3b with their boundary h3ab(p).
#include <cstddef>
#include <iterator>

#include "model/functions/function_convention.h"
#include "model/functions/if97_basic.h"
#include "model/functions/if97_range_checks.h"
#include "model/functions/if97_tables.h"
#include "model/functions/power_sums.h"

namespace Modelica::Media::Water::IF97_Utilities::BaseIF97::Basic {

namespace {

using namespace if97_tables;

// One member of the region 3 backward family:
// result = scale * sum n (p/pstar + a)^I (h/hstar - b)^J.
struct Region3Backward {
  const char* name;       // the function's Modelica name
  const PowerTerm* terms;  // coefficient table in the release's row order
  std::size_t termCount;
  double pstar;         // Pa
  double hstar;         // J/kg
  double a;             // shift of the reduced pressure
  const char* piText;   // text of the shifted reduced pressure
  double b;             // shift of the reduced enthalpy
  const char* etaText;  // text of the shifted reduced enthalpy
  double scale;         // T* in K or v* in m3/kg
};

// Reducing quantities and shifts of the supplementary release on the region 3
// backward equations, Eqs. 2 and 3 (temperature) and 4 and 5 (specific volume).
constexpr Region3Backward temperature3a = {
    "Modelica.Media.Water.IF97_Utilities.BaseIF97.Basic.T3a_ph",
    backward3aTemperatureTerms, std::size(backward3aTemperatureTerms),
    100000000.0, 2300000.0, 0.24, "0.24+pi", 0.615, "eta-0.615", 760.0};
constexpr Region3Backward temperature3b = {
    "Modelica.Media.Water.IF97_Utilities.BaseIF97.Basic.T3b_ph",
    backward3bTemperatureTerms, std::size(backward3bTemperatureTerms),
    100000000.0, 2800000.0, 0.298, "0.298+pi", 0.72, "eta-0.72", 860.0};
constexpr Region3Backward volume3a = {
    "Modelica.Media.Water.IF97_Utilities.BaseIF97.Basic.v3a_ph",
    backward3aVolumeTerms, std::size(backward3aVolumeTerms),
    100000000.0, 2100000.0, 0.128, "0.128+pi", 0.727, "eta-0.727", 0.0028};
constexpr Region3Backward volume3b = {
    "Modelica.Media.Water.IF97_Utilities.BaseIF97.Basic.v3b_ph",
    backward3bVolumeTerms, std::size(backward3bVolumeTerms),
    100000000.0, 2800000.0, 0.0661, "0.0661+pi", 0.72, "eta-0.72", 0.0088};

// The sum term by term in table order, each power checked, so that a zero shifted
// variable with a non-positive exponent stops with the power error of its term.
double region3Backward(const Region3Backward& equation, double p, double h) {
  FunctionFrame frame{equation.name, nullptr};
  FunctionScope scope(frame);
  WorkMemoryScope work;
  const double pi = guardedDivide("p", p, "pstar", equation.pstar);
  const double eta = guardedDivide("h", h, "hstar", equation.hstar);
  const double x = pi + equation.a;
  const double y = eta - equation.b;
  double sum = 0.0;
  for (std::size_t i = 0; i < equation.termCount; ++i) {
    const PowerTerm& t = equation.terms[i];
    sum += t.n * checkedPower(equation.piText, x, "I[i]", t.I) *
           checkedPower(equation.etaText, y, "J[i]", t.J);
  }
  return sum * equation.scale;
}

}  // namespace

// Region 1: T = sum n pi^I (eta + 1)^J K, pi = p / 1 MPa, eta = h / 2500 kJ/kg
// (IAPWS-IF97, Eq. 11). Any enthalpy is evaluated.
double tph1(double p, double h) {
  StringMarkScope texts;
  FunctionFrame frame{"Modelica.Media.Water.IF97_Utilities.BaseIF97.Basic.tph1", nullptr};
  FunctionScope scope(frame);
  WorkMemoryScope work;
  using PiPowers = PowerTable<0, highestI(backward1Terms)>;
  using EtaPowers = PowerTable<0, highestJ(backward1Terms)>;
  double* o = functionWorkArray(PiPowers::size + EtaPowers::size);
  checkIF97Range(tph1LowPressure, p > 611.657, p);
  const PiPowers piPowers(o, p * 1e-6, 0.0);
  const EtaPowers etaPowers(o + PiPowers::size, h * 4e-7 + 1.0, 0.0);
  return powerSum(backward1Terms, piPowers, etaPowers);
}

// Region 2: T(p,h) of subregion 2a below 4 MPa, else of 2b below the B2bc line, else
// of 2c (IAPWS-IF97, Eqs. 20 to 24, eta = h / 2000 kJ/kg). Exactly 4 MPa and the points
// on B2bc belong to the higher subregion; no range check.
double tph2(double p, double h) {
  FunctionFrame frame{"Modelica.Media.Water.IF97_Utilities.BaseIF97.Basic.tph2", nullptr};
  FunctionScope scope(frame);
  WorkMemoryScope work;
  // One work array serves the largest pair of tables of the three subregions.
  constexpr int size2a = highestI(backward2aTerms) + highestJ(backward2aTerms) + 2;
  constexpr int size2b = highestI(backward2bTerms) + highestJ(backward2bTerms) + 2;
  constexpr int size2c = highestI(backward2cTerms) - lowestI(backward2cTerms) +
                         highestJ(backward2cTerms) + 2;
  constexpr int size = size2a > size2b ? (size2a > size2c ? size2a : size2c)
                                       : (size2b > size2c ? size2b : size2c);
  double* o = functionWorkArray(size);
  const double pi = p * 1e-6;
  const double eta = h * 5e-7;
  const double hKilo = h * 0.001;
  if (pi < 4.0) {
    using PiPowers = PowerTable<0, highestI(backward2aTerms)>;
    const PiPowers piPowers(o, pi, 0.0);
    const PowerTable<0, highestJ(backward2aTerms)> etaPowers(o + PiPowers::size, eta - 2.1, 0.0);
    return powerSum(backward2aTerms, piPowers, etaPowers);
  }
  // B2bc in its pressure form (IAPWS-IF97, Eq. 20), h in kJ/kg.
  if (pi < 905.84278514723 - 0.67955786399241 * hKilo + 0.00012809002730136 * hKilo * hKilo) {
    using PiPowers = PowerTable<0, highestI(backward2bTerms)>;
    const PiPowers piPowers(o, pi - 2.0, 0.0);
    const PowerTable<0, highestJ(backward2bTerms)> etaPowers(o + PiPowers::size, eta - 2.6, 0.0);
    return powerSum(backward2bTerms, piPowers, etaPowers);
  }
  const double x = pi + 25.0;
  using PiPowers = PowerTable<lowestI(backward2cTerms), highestI(backward2cTerms)>;
  const PiPowers piPowers(o, x, guardedDivide("1", 1.0, "o[6]", x));
  const PowerTable<0, highestJ(backward2cTerms)> etaPowers(o + PiPowers::size, eta - 1.8, 0.0);
  return powerSum(backward2cTerms, piPowers, etaPowers);
}

double T3a_ph(double p, double h) { return region3Backward(temperature3a, p, h); }
double T3b_ph(double p, double h) { return region3Backward(temperature3b, p, h); }
double v3a_ph(double p, double h) { return region3Backward(volume3a, p, h); }
double v3b_ph(double p, double h) { return region3Backward(volume3b, p, h); }

// Boundary 3a/3b: h = n_1 + n_2 pi + n_3 pi^2 + n_4 pi^3 kJ/kg, pi = p / 1 MPa.
double h3ab_p(double p) {
  FunctionFrame frame{"Modelica.Media.Water.IF97_Utilities.BaseIF97.Basic.h3ab_p", nullptr};
  FunctionScope scope(frame);
  WorkMemoryScope work;
  const double* n = boundary3abCoefficients;
  const double pi = guardedDivide("p", p, "pstar", 1000000.0);
  return (n[0] + n[1] * pi + n[2] * pi * pi + n[3] * checkedPower("pi", pi, "3", 3.0)) * 1000.0;
}

}  // namespace Modelica::Media::Water::IF97_Utilities::BaseIF97::Basic

// The fundamental equations of IAPWS-IF97: the dimensionless Gibbs free energy of
// regions 1, 2 and 5 from (p, T) and the dimensionless Helmholtz free energy of region
// 3 from (d, T), each with its first and second derivatives in one pass.
//
// Each function takes its work array o (the power tables) in the work memory, checks
// its range, forms the reduced variables, builds the powers of the (shifted) reduced
// variables once into o, and takes gamma (or phi) and the five derivatives from the
// weighted sums of the same terms (power_sums.h).
#include <cmath>

#include "model/functions/function_convention.h"
#include "model/functions/if97_basic.h"
#include "model/functions/if97_range_checks.h"
#include "model/functions/if97_tables.h"
#include "model/functions/power_sums.h"

namespace Modelica::Media::Water::IF97_Utilities::BaseIF97::Basic {

namespace {

using namespace if97_tables;

// Specific gas constant of water, J/(kg K) (IAPWS-IF97, Eq. 1).
constexpr double gasConstant = 461.526;

// ln(argument), or the domain error of Modelica.Math.log for argument <= 0.
double checkedLog(const char* argumentText, double argument) {
  if (!(argument > 0.0)) reportDomainError(argumentText, argument, "Modelica.Math.log");
  return std::log(argument);
}

}  // namespace

// Region 1: gamma = sum n (7.1 - pi)^I (tau - 1.222)^J, pi = p / 16.53 MPa,
// tau = 1386 K / T (IAPWS-IF97, Eq. 7 and Table 4). The sign of d(7.1 - pi)/dpi
// enters gpi and gtaupi.
GibbsDerivativeRecord* g1(GibbsDerivativeRecord* g, double p, double T) {
  StringMarkScope texts;
  FunctionFrame frame{"Modelica.Media.Water.IF97_Utilities.BaseIF97.Basic.g1", nullptr};
  FunctionScope scope(frame);
  WorkMemoryScope work;
  using XPowers = PowerTable<lowestI(region1Terms), highestI(region1Terms)>;
  using YPowers = PowerTable<lowestJ(region1Terms), highestJ(region1Terms)>;
  double* o = functionWorkArray(XPowers::size + YPowers::size);
  checkIF97Range(g1LowPressure, p > 611.657, p);
  checkIF97Range(g1HighPressure, p <= 100000000.0, p);
  checkIF97Range(g1LowTemperature, T >= 273.15, T);
  g->p = p;
  g->T = T;
  g->R = gasConstant;
  g->pi = p * 6.04960677555959e-8;
  g->tau = guardedDivide("1386.0", 1386.0, "T", T);
  const double x = 7.1 - g->pi;
  const double y = g->tau - 1.222;
  const double ry = guardedDivide("1", 1.0, "o[4]", y);
  const double rx = guardedDivide("1", 1.0, "o[2]", x);
  const XPowers xPowers(o, x, rx);
  const YPowers yPowers(o + XPowers::size, y, ry);
  const PowerSums s = weightedPowerSums(region1Terms, xPowers, yPowers);
  g->g = s.s;
  g->gpi = -s.sI * rx;
  g->gpipi = s.sII * rx * rx;
  g->gtau = s.sJ * ry;
  g->gtautau = s.sJJ * ry * ry;
  g->gtaupi = -s.sIJ * rx * ry;
  return g;
}

// Region 2: gamma = ln pi + sum n° tau^J° + sum n pi^I (tau - 0.5)^J, pi = p / 1 MPa,
// tau = 540 K / T (IAPWS-IF97, Eqs. 15 to 17).
GibbsDerivativeRecord* g2(GibbsDerivativeRecord* g, double p, double T) {
  StringMarkScope texts;
  FunctionFrame frame{"Modelica.Media.Water.IF97_Utilities.BaseIF97.Basic.g2", nullptr};
  FunctionScope scope(frame);
  WorkMemoryScope work;
  using TauPowers = PowerTable<lowestJ(region2IdealTerms), highestJ(region2IdealTerms)>;
  using PiPowers = PowerTable<0, highestI(region2ResidualTerms)>;
  using YPowers = PowerTable<0, highestJ(region2ResidualTerms)>;
  double* o = functionWorkArray(TauPowers::size + PiPowers::size + YPowers::size);
  checkIF97Range(g2LowPressure, p > 611.657, p);
  checkIF97Range(g2HighPressure, p <= 100000000.0, p);
  checkIF97Range(g2LowTemperature, T >= 273.15, T);
  checkIF97Range(g2HighTemperature, T <= 1073.15, T);
  g->p = p;
  g->T = T;
  g->R = gasConstant;
  g->pi = p * 1e-6;
  g->tau = guardedDivide("540.0", 540.0, "T", T);
  const double logPi = checkedLog("g.pi", g->pi);
  const double rpi = guardedDivide("1", 1.0, "g.pi", g->pi);
  const double rtau = guardedDivide("1", 1.0, "g.tau", g->tau);
  const double y = g->tau - 0.5;
  const double ry = guardedDivide("1", 1.0, "o[8]", y);
  const TauPowers tauPowers(o, g->tau, rtau);
  const PiPowers piPowers(o + TauPowers::size, g->pi, rpi);
  const YPowers yPowers(o + TauPowers::size + PiPowers::size, y, ry);
  const PowerSums ideal = weightedPowerSums(region2IdealTerms, UnitPowers{}, tauPowers);
  const PowerSums residual = weightedPowerSums(region2ResidualTerms, piPowers, yPowers);
  g->g = logPi + ideal.s + residual.s;
  g->gpi = (1.0 + residual.sI) * rpi;
  g->gpipi = (residual.sII - 1.0) * rpi * rpi;
  g->gtau = ideal.sJ * rtau + residual.sJ * ry;
  g->gtautau = ideal.sJJ * rtau * rtau + residual.sJJ * ry * ry;
  g->gtaupi = residual.sIJ * rpi * ry;
  return g;
}

// Region 5 of the 1997 release: gamma = ln pi + sum n° tau^J° + sum n pi^I tau^J,
// pi = p / 1 MPa, tau = 1000 K / T. No lower temperature bound.
GibbsDerivativeRecord* g5(GibbsDerivativeRecord* g, double p, double T) {
  StringMarkScope texts;
  FunctionFrame frame{"Modelica.Media.Water.IF97_Utilities.BaseIF97.Basic.g5", nullptr};
  FunctionScope scope(frame);
  WorkMemoryScope work;
  static_assert(highestJ(region5ResidualTerms) >= highestJ(region5IdealTerms));
  using TauPowers = PowerTable<lowestJ(region5IdealTerms), highestJ(region5ResidualTerms)>;
  using PiPowers = PowerTable<0, highestI(region5ResidualTerms)>;
  double* o = functionWorkArray(TauPowers::size + PiPowers::size);
  checkIF97Range(g5LowPressure, p > 611.657, p);
  checkIF97Range(g5HighPressure, p <= 10000000.0, p);
  checkIF97Range(g5HighTemperature, T <= 2273.15, T);
  g->p = p;
  g->T = T;
  g->R = gasConstant;
  g->pi = p * 1e-6;
  g->tau = guardedDivide("1000.0", 1000.0, "T", T);
  const double logPi = checkedLog("g.pi", g->pi);
  const double rpi = guardedDivide("1", 1.0, "g.pi", g->pi);
  const double rtau = guardedDivide("1", 1.0, "g.tau", g->tau);
  const TauPowers tauPowers(o, g->tau, rtau);
  const PiPowers piPowers(o + TauPowers::size, g->pi, rpi);
  const PowerSums ideal = weightedPowerSums(region5IdealTerms, UnitPowers{}, tauPowers);
  const PowerSums residual = weightedPowerSums(region5ResidualTerms, piPowers, tauPowers);
  g->g = logPi + ideal.s + residual.s;
  g->gpi = (1.0 + residual.sI) * rpi;
  g->gpipi = (residual.sII - 1.0) * rpi * rpi;
  g->gtau = (ideal.sJ + residual.sJ) * rtau;
  g->gtautau = (ideal.sJJ + residual.sJJ) * rtau * rtau;
  g->gtaupi = residual.sIJ * rpi * rtau;
  return g;
}

// Region 3: phi = n_1 ln delta + sum n delta^I tau^J, delta = |d| / 322 kg/m3,
// tau = 647.096 K / T (IAPWS-IF97, Eq. 28 and Table 32). A negative trial density
// gives the derivatives of |d|; the exact critical point is moved to delta = 1 - 1e-15.
HelmholtzDerivativeRecord* f3(HelmholtzDerivativeRecord* f, double d, double T) {
  FunctionFrame frame{"Modelica.Media.Water.IF97_Utilities.BaseIF97.Basic.f3", nullptr};
  FunctionScope scope(frame);
  WorkMemoryScope work;
  using DeltaPowers = PowerTable<0, highestI(region3Terms)>;
  using TauPowers = PowerTable<0, highestJ(region3Terms)>;
  double* o = functionWorkArray(DeltaPowers::size + TauPowers::size);
  f->d = d;
  f->T = T;
  f->R = gasConstant;
  f->tau = guardedDivide("647.096", 647.096, "T", T);
  f->delta = (d == 322.0 && T == 647.096) ? 0.999999999999999 : std::fabs(d * 0.0031055900621118);
  const double logDelta = checkedLog("f.delta", f->delta);
  const double rdelta = guardedDivide("1", 1.0, "f.delta", f->delta);
  const double rtau = guardedDivide("1", 1.0, "f.tau", f->tau);
  const DeltaPowers deltaPowers(o, f->delta, rdelta);
  const TauPowers tauPowers(o + DeltaPowers::size, f->tau, rtau);
  const PowerSums s = weightedPowerSums(region3Terms, deltaPowers, tauPowers);
  const double n1 = region3LogCoefficient;
  f->f = n1 * logDelta + s.s;
  f->fdelta = (n1 + s.sI) * rdelta;
  f->fdeltadelta = (s.sII - n1) * rdelta * rdelta;
  f->ftau = s.sJ * rtau;
  f->ftautau = s.sJJ * rtau * rtau;
  f->fdeltatau = s.sIJ * rdelta * rtau;
  return f;
}

}  // namespace Modelica::Media::Water::IF97_Utilities::BaseIF97::Basic

// Region determination of IAPWS-IF97 and the boundaries it rests on: the decision
// tables of region_pT and region_ph, the B23 boundary, the enthalpy limits of regions
// 1, 2 and 5, the boiling and dew curves, the near-critical approximations and the
// explicit densities of regions 1 and 2. No region test iterates: the limits are
// polynomials in the reduced pressure, the approximations polynomials in one arc
// cosine.
#include "model/functions/if97_regions.h"

#include <cmath>
#include <iterator>

#include "model/functions/function_convention.h"
#include "model/functions/if97_basic.h"
#include "model/functions/if97_inverses.h"
#include "model/functions/if97_range_checks.h"
#include "model/functions/if97_region12_sums.h"
#include "model/functions/if97_tables.h"

namespace Modelica::Media::Water::IF97_Utilities::BaseIF97::Regions {

namespace {

namespace Basic = BaseIF97::Basic;
using namespace if97_region12;

// Constants of the formulation (IAPWS-IF97, Eqs. 1 to 4 and the region limits).
constexpr double gasConstant = 461.526;                  // J/(kg K)
constexpr double triplePressure = 611.657;               // Pa, lowest accepted pressure
constexpr double saturationPressure623 = 16529200.0;     // Pa, p_s(623.15 K)
constexpr double criticalPressure = 22064000.0;          // Pa
constexpr double highestCurvePressure = 22063999.9999999;  // Pa, the critical pressure - 1e-7
constexpr double region5HighPressure = 1e7;              // Pa
constexpr double highestPressure = 1e8;                  // Pa
constexpr double region13Temperature = 623.15;           // K
constexpr double region25Temperature = 1073.15;          // K
constexpr double criticalDensity = 322.0;                // kg/m3
constexpr double criticalEnthalpy = 2087546.84511715;    // J/kg

// ---------------------------------------------------------------------------
// Enthalpy limits at a fixed temperature, folded into polynomials in the reduced
// pressure (region 1: x = 7.1 - p / 16.53 MPa; region 2: pi = p / 1 MPa).

constexpr int region1HighestI = highestI(if97_tables::region1Terms);
constexpr int region2HighestI = highestI(if97_tables::region2ResidualTerms);

// gamma_tau of region 1 at 273.15 K and at 623.15 K.
constexpr auto region1GammaTau273 =
    foldByY<region1HighestI>(if97_tables::region1Terms, 1386.0 / 273.15 - 1.222);
constexpr auto region1GammaTau623 =
    foldByY<region1HighestI>(if97_tables::region1Terms, 1386.0 / 623.15 - 1.222);

// gamma_tau of region 2 at 1073.15 K: the ideal-gas part, a constant, and the
// residual part.
constexpr double region2Tau1073 = 540.0 / region25Temperature;
constexpr double region2IdealGammaTau1073 =
    idealSumByTau(if97_tables::region2IdealTerms, region2Tau1073);
constexpr auto region2ResidualGammaTau1073 =
    foldByY<region2HighestI>(if97_tables::region2ResidualTerms, region2Tau1073 - 0.5);

// ---------------------------------------------------------------------------
// Near-critical approximations: C (1 + a1 x + a2 x^2 + ...), x = arccos(p / 22.064 MPa).

struct NearCriticalApproximation {
  const char* name;          // the function's Modelica name
  double scale;              // C: the critical enthalpy or density
  bool criticalIsCritical;   // at and above the critical pressure return C unevaluated
  int count;                 // number of coefficients
  double a[10];              // a1, a2, ...
};

constexpr NearCriticalApproximation saturatedLiquidEnthalpy = {
    "Modelica.Media.Water.IF97_Utilities.BaseIF97.Regions.hl_p_R4b",
    criticalEnthalpy,
    false,
    8,
    {-0.494558695817518, 1.3468000165649, -3.88938815320975, 6.67938547288793,
     -6.75820241066552, 3.5589197446565, -0.717981855497894, -0.000115203294561782}};
constexpr NearCriticalApproximation saturatedVapourEnthalpy = {
    "Modelica.Media.Water.IF97_Utilities.BaseIF97.Regions.hv_p_R4b",
    criticalEnthalpy,
    false,
    8,
    {0.488015371865569, 0.207967074625069, -6.08412269842162, 25.0888760229353,
     -48.3821518026952, 45.6648916483321, -16.9855544296155, 0.000661693646005769}};
constexpr NearCriticalApproximation saturatedLiquidDensity = {
    "Modelica.Media.Water.IF97_Utilities.BaseIF97.Regions.rhol_p_R4b",
    criticalDensity,
    true,
    10,
    {1.90322407909482, -2.53148618024011, -8.19144932384355, 94.3419611677839,
     -369.367683362338, 796.662791059829, -994.53853836007, 673.25811770216, -191.430773364052,
     0.00052536560808895}};
constexpr NearCriticalApproximation saturatedVapourDensity = {
    "Modelica.Media.Water.IF97_Utilities.BaseIF97.Regions.rhov_p_R4b",
    criticalDensity,
    true,
    10,
    {-1.84638508033626, -1.14478727188785, 59.1870220307656, -403.539143181161,
     1437.20072453324, -3015.85354030752, 3740.57903486701, -2537.3758172539, 725.876197580378,
     -0.00111511116583323}};

double nearCritical(const NearCriticalApproximation& approximation, double p) {
  FunctionFrame frame{approximation.name, nullptr};
  FunctionScope scope(frame);
  if (approximation.criticalIsCritical && p >= criticalPressure) return approximation.scale;
  // 4.53226976069616e-8 is 1 / 22064000 as stored; a NaN argument passes the test.
  const double argument = 4.53226976069616e-8 * p;
  if (argument < -1.0 || argument > 1.0) {
    reportDomainError("4.53226976069616E-008*p", argument, "Modelica.Math.acos");
  }
  const double x = std::acos(argument);
  double sum = approximation.a[approximation.count - 1];
  for (int k = approximation.count - 2; k >= 0; --k) sum = approximation.a[k] + x * sum;
  return approximation.scale + approximation.scale * x * sum;
}

// ---------------------------------------------------------------------------
// The boiling and dew curves: one routine, the side chosen by the flag.

struct SaturationSide {
  const char* name;                                             // Modelica name
  GibbsDerivativeRecord* (*gibbs)(GibbsDerivativeRecord*, double, double);  // g1 or g2
  double (*density)(double);                                    // rhol_p_R4b or rhov_p_R4b
  double (*enthalpy)(double);                                   // hl_p_R4b or hv_p_R4b
};

constexpr SaturationSide boilingSide = {
    "Modelica.Media.Water.IF97_Utilities.BaseIF97.Regions.boilingcurve_p", Basic::g1,
    rhol_p_R4b, hl_p_R4b};
constexpr SaturationSide dewSide = {
    "Modelica.Media.Water.IF97_Utilities.BaseIF97.Regions.dewcurve_p", Basic::g2, rhov_p_R4b,
    hv_p_R4b};

// Below 623.15 K the side's basic equation at the unclamped p; above it region 3 at
// the approximate saturated density. Fields a branch does not set stay 0.
BoundaryCurveProperties* saturationCurve(const SaturationSide& side,
                                         BoundaryCurveProperties* bpro, double p) {
  FunctionFrame frame{side.name, nullptr};
  FunctionScope scope(frame);
  WorkMemoryScope work;
  BoundaryCurveProperties b{};
  const double plim = p < highestCurvePressure ? p : highestCurvePressure;
  b.R = gasConstant;
  b.T = Basic::tsat(plim);
  b.dpT = Basic::dptofT(b.T);
  b.region3boundary = b.T > region13Temperature;
  if (!b.region3boundary) {
    GibbsDerivativeRecord g;
    side.gibbs(&g, p, b.T);
    const double RT = b.R * b.T;
    b.d = guardedDivide("p", p, "bpro.R*bpro.T*g.pi*g.gpi", RT * g.pi * g.gpi);
    b.h = RT * g.tau * g.gtau;
    b.s = g.R * (g.tau * g.gtau - g.g);
    b.cp = -b.R * g.tau * g.tau * g.gtautau;
    b.vt = guardedDivide("bpro.R*(g.pi*g.gpi-g.tau*g.pi*g.gtaupi)",
                         b.R * (g.pi * g.gpi - g.tau * g.pi * g.gtaupi), "p", p);
    b.vp = guardedDivide("bpro.R*bpro.T*g.pi*g.pi*g.gpipi", RT * g.pi * g.pi * g.gpipi, "p*p",
                         p * p);
    const double ptOverT = guardedDivide("p*(g.gpi-g.tau*g.gtaupi)",
                                         p * (g.gpi - g.tau * g.gtaupi), "bpro.T", b.T);
    b.pt = -guardedDivide("p*(g.gpi-g.tau*g.gtaupi)/bpro.T", ptOverT, "g.gpipi*g.pi",
                          g.gpipi * g.pi);
    b.pd = -guardedDivide("bpro.R*bpro.T*g.gpi*g.gpi", RT * g.gpi * g.gpi, "g.gpipi", g.gpipi);
  } else {
    b.d = side.density(plim);
    HelmholtzDerivativeRecord f;
    Basic::f3(&f, b.d, b.T);
    b.h = side.enthalpy(plim);
    b.s = f.R * (f.tau * f.ftau - f.f);
    b.cv = -b.R * f.tau * f.tau * f.ftautau;
    b.pt = b.R * b.d * f.delta * (f.fdelta - f.tau * f.fdeltatau);
    b.pd = b.R * b.T * f.delta * (2.0 * f.fdelta + f.delta * f.fdeltadelta);
  }
  *bpro = b;
  return bpro;
}

}  // namespace

// ---------------------------------------------------------------------------
// Region decisions.

// Below p_s(623.15 K): region 5 above 1073.15 K, else 2 above the saturation
// temperature, else 1. Above it: 1 below 623.15 K, else 3 below the B23 temperature,
// else 2. No limit of the formulation is checked.
int region_pT(double p, double T, int mode) {
  FunctionFrame frame{"Modelica.Media.Water.IF97_Utilities.BaseIF97.Regions.region_pT", nullptr};
  FunctionScope scope(frame);
  if (mode != 0) return mode;
  if (p < saturationPressure623) {
    if (T > region25Temperature) return 5;
    return T > Basic::tsat(p) ? 2 : 1;
  }
  if (T < region13Temperature) return 1;
  return T < boundary23ofp(p) ? 3 : 2;
}

// The limits of the formulation, then the low- or high-pressure decision table.
//
// The saturated enthalpies hl and hv decide only above p_s(623.15 K); they are formed
// there, where the table needs them, and not on every call: below p_s(623.15 K) they
// cost two fundamental equations, two saturation temperatures and two slopes of the
// saturation line, a good half of the region determination, and change no result. For
// a pressure above the triple point (also an infinite one) the boiling and dew curves
// cannot fail, so leaving them out changes no report either; at or below it, or for a
// pressure that is not a number, they are formed first as always, and the pressure
// check of tsat on the boiling curve reports the pressure with the same stack.
int region_ph(double p, double h, int phase, int mode) {
  FunctionFrame frame{"Modelica.Media.Water.IF97_Utilities.BaseIF97.Regions.region_ph", nullptr};
  FunctionScope scope(frame);
  WorkMemoryScope work;
  if (mode != 0) return mode;
  if (!(p > triplePressure)) {
    hl_p(p);
    hv_p(p);
  }
  if (phase == 2) return 4;
  if (p < triplePressure || p > highestPressure || h < hlowerofp1(p)) return -1;
  if (p < region5HighPressure ? h > hupperofp5(p) : h > hupperofp2(p)) return -1;
  const bool subcritical = h < criticalEnthalpy;
  if (p < saturationPressure623) {
    if (subcritical) {
      if (phase == 1) return 1;
      return h < Isentropic::hofpT1(p, Basic::tsat(p)) ? 1 : 4;
    }
    if (h > hlowerofp5(p)) {
      return p < region5HighPressure && h < hupperofp5(p) ? 5 : -2;
    }
    if (phase == 1) return 2;
    return h > Isentropic::hofpT2(p, Basic::tsat(p)) ? 2 : 4;
  }
  if (subcritical) {
    if (h < hupperofp1(p)) return 1;
    return h < hl_p(p) || p > criticalPressure ? 3 : 4;
  }
  if (h > hlowerofp2(p)) return 2;
  return h > hv_p(p) || p > criticalPressure ? 3 : 4;
}

// ---------------------------------------------------------------------------
// The 2/3 boundary: p = (n1 + n2 T + n3 T^2) MPa and T = n4 + ((pi - n5) / n3)^0.5 K
// (IAPWS-IF97, Eqs. 5 and 6).

double boundary23ofT(double t) {
  FunctionFrame frame{"Modelica.Media.Water.IF97_Utilities.BaseIF97.Regions.boundary23ofT",
                      nullptr};
  FunctionScope scope(frame);
  WorkMemoryScope work;
  const double* n = if97_tables::boundary23Coefficients;
  return (n[1] + t * (n[2] + t * n[3])) * 1e6;
}

double boundary23ofp(double p) {
  StringMarkScope texts;
  FunctionFrame frame{"Modelica.Media.Water.IF97_Utilities.BaseIF97.Regions.boundary23ofp",
                      nullptr};
  FunctionScope scope(frame);
  WorkMemoryScope work;
  const double* n = if97_tables::boundary23Coefficients;
  const double pi = p * 1e-6;
  checkIF97Range(boundary23ofpLowPressure, p > triplePressure, p);
  const double q = guardedDivide("pi-n[5]", pi - n[5], "n[3]", n[3]);
  return n[4] + checkedPower("(pi-n[5])/n[3]", q, "0.5", 0.5);
}

// ---------------------------------------------------------------------------
// Enthalpy limits h = R T tau gamma_tau.

// Region 1 at 273.15 K: R T tau = R 1386 K.
double hlowerofp1(double p) {
  StringMarkScope texts;
  FunctionFrame frame{"Modelica.Media.Water.IF97_Utilities.BaseIF97.Regions.hlowerofp1",
                      nullptr};
  FunctionScope scope(frame);
  WorkMemoryScope work;
  const double x = 7.1 - p * 6.04960677555959e-8;
  checkIF97Range(hlowerofp1LowPressure, p > triplePressure, p);
  return 639675.036 * polynomial(region1GammaTau273, x);
}

// Region 1 at 623.15 K.
double hupperofp1(double p) {
  StringMarkScope texts;
  FunctionFrame frame{"Modelica.Media.Water.IF97_Utilities.BaseIF97.Regions.hupperofp1",
                      nullptr};
  FunctionScope scope(frame);
  WorkMemoryScope work;
  const double x = 7.1 - p * 6.04960677555959e-8;
  checkIF97Range(hupperofp1LowPressure, p > triplePressure, p);
  return 639675.036 * polynomial(region1GammaTau623, x);
}

// Region 2 on the 2/3 boundary, T = n4 + (pi - n5)^0.5 / n3^0.5.
double hlowerofp2(double p) {
  StringMarkScope texts;
  FunctionFrame frame{"Modelica.Media.Water.IF97_Utilities.BaseIF97.Regions.hlowerofp2",
                      nullptr};
  FunctionScope scope(frame);
  WorkMemoryScope work;
  double* o = functionWorkArray(region2WorkSize);
  const double pi = p * 1e-6;
  checkIF97Range(hlowerofp2LowPressure, p > triplePressure, p);
  const double T = 572.54459862746 +
                   31.3220101646784 * checkedPower("pi-13.91883977887", pi - 13.91883977887,
                                                   "0.5", 0.5);
  const double tau = guardedDivide("540.0", 540.0, "q1", T);
  return gasConstant * 540.0 * region2GammaTau(o, pi, tau, 1.0 / tau);
}

// Region 2 at 1073.15 K: R T tau = R 540 K.
double hupperofp2(double p) {
  StringMarkScope texts;
  FunctionFrame frame{"Modelica.Media.Water.IF97_Utilities.BaseIF97.Regions.hupperofp2",
                      nullptr};
  FunctionScope scope(frame);
  WorkMemoryScope work;
  const double pi = p * 1e-6;
  checkIF97Range(hupperofp2LowPressure, p > triplePressure, p);
  return gasConstant * 540.0 *
         (region2IdealGammaTau1073 + polynomial(region2ResidualGammaTau1073, pi));
}

// Region 5 of the 1997 release at 1073.15 K.
double hlowerofp5(double p) {
  StringMarkScope texts;
  FunctionFrame frame{"Modelica.Media.Water.IF97_Utilities.BaseIF97.Regions.hlowerofp5",
                      nullptr};
  FunctionScope scope(frame);
  const double pi = p * 1e-6;
  checkIF97Range(hlowerofp5LowPressure, p > triplePressure, p);
  return 461526.0 * pi *
             (pi * (3.36540214679088e-7 * pi - 0.0000203245575263501) - 0.00979043490246092) +
         4160681.29030826;
}

// Region 5 of the 1997 release at 2273.15 K.
double hupperofp5(double p) {
  StringMarkScope texts;
  FunctionFrame frame{"Modelica.Media.Water.IF97_Utilities.BaseIF97.Regions.hupperofp5",
                      nullptr};
  FunctionScope scope(frame);
  const double pi = p * 1e-6;
  checkIF97Range(hupperofp5LowPressure, p > triplePressure, p);
  return 461526.0 * pi *
             (pi * (7.5006972718273e-8 * pi - 5.01510211858761e-8) - 0.000489898813722568) +
         7376980.41924296;
}

// ---------------------------------------------------------------------------
// Saturated states.

BoundaryCurveProperties* boilingcurve_p(BoundaryCurveProperties* bpro, double p) {
  return saturationCurve(boilingSide, bpro, p);
}

BoundaryCurveProperties* dewcurve_p(BoundaryCurveProperties* bpro, double p) {
  return saturationCurve(dewSide, bpro, p);
}

double hvl_p(double /*p*/, BoundaryCurveProperties bpro) {
  FunctionFrame frame{"Modelica.Media.Water.IF97_Utilities.BaseIF97.Regions.hvl_p", nullptr};
  FunctionScope scope(frame);
  return bpro.h;
}

double hl_p(double p) {
  FunctionFrame frame{"Modelica.Media.Water.IF97_Utilities.BaseIF97.Regions.hl_p", nullptr};
  FunctionScope scope(frame);
  WorkMemoryScope work;
  BoundaryCurveProperties bpro;
  return hvl_p(p, *boilingcurve_p(&bpro, p));
}

double hv_p(double p) {
  FunctionFrame frame{"Modelica.Media.Water.IF97_Utilities.BaseIF97.Regions.hv_p", nullptr};
  FunctionScope scope(frame);
  WorkMemoryScope work;
  BoundaryCurveProperties bpro;
  return hvl_p(p, *dewcurve_p(&bpro, p));
}

double hl_p_R4b(double p) { return nearCritical(saturatedLiquidEnthalpy, p); }
double hv_p_R4b(double p) { return nearCritical(saturatedVapourEnthalpy, p); }
double rhol_p_R4b(double p) { return nearCritical(saturatedLiquidDensity, p); }
double rhov_p_R4b(double p) { return nearCritical(saturatedVapourDensity, p); }

// ---------------------------------------------------------------------------
// Explicit densities rho = p / (R T pi gamma_pi).

// Region 1, pi = p / 16.53 MPa, tau = 1386 K / T.
double d1n(double p, double T) {
  FunctionFrame frame{"Modelica.Media.Water.IF97_Utilities.BaseIF97.Regions.d1n", nullptr};
  FunctionScope scope(frame);
  WorkMemoryScope work;
  double* o = functionWorkArray(region1WorkSize);
  const double pi = p * 6.04960677555959e-8;
  const double tau = guardedDivide("1386.0", 1386.0, "T", T);
  const double y = tau - 1.222;
  const double ry = reciprocalOfShift(
      "9.5038934535162E-005+o[2]*(8.4812393955936E-006+2.55615384360309E-009*o[4])",
      9.5038934535162e-5, "o[2]", y);
  const double gpi = region1GammaPi(o, 7.1 - pi, y, ry);
  return guardedDivide("p", p, "461.526*(T*pi*gpi)", gasConstant * (T * pi * gpi));
}

// Region 2, pi = p / 1 MPa, tau = 540 K / T: gamma_pi = 1 / pi + gammar_pi.
double d2n(double p, double T) {
  FunctionFrame frame{"Modelica.Media.Water.IF97_Utilities.BaseIF97.Regions.d2n", nullptr};
  FunctionScope scope(frame);
  WorkMemoryScope work;
  double* o = functionWorkArray(region2WorkSize);
  const double pi = p * 1e-6;
  const double tau = guardedDivide("540.0", 540.0, "T", T);
  const double rpi = guardedDivide("1.0", 1.0, "pi", pi);
  const double gpi = rpi * (1.0 + pi * region2ResidualGammaPi(o, pi, tau - 0.5));
  return guardedDivide("p", p, "461.526*(T*pi*gpi)", gasConstant * (T * pi * gpi));
}

}  // namespace Modelica::Media::Water::IF97_Utilities::BaseIF97::Regions

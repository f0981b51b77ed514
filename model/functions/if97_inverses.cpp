// Newton iterations on the IAPWS-IF97 basic equations where the formulation has no
// explicit inverse: the region 3 density from (p, T), safeguarded by bisection on a
// bracket from the 1/3 and 2/3 boundary densities, the region 3 density and
// temperature from (p, h) kept in the region's box, and the region 5 temperature from
// (p, h) kept below the top of the region. With them the explicit boundary densities
// and the region 1 and 2 enthalpies h(p, T).
//
// The three loops share one pattern: the convergence test is made on the residual of
// the current iterate, the Newton step is applied in the same pass whether the test
// passed or not, and the loop stops when the test passed or after 50 passes. The value
// returned is one step beyond the iterate that passed (the region 3 density: unless
// that step leaves the tolerance). A loop that ends without passing fails its
// assertion.
#include "model/functions/if97_inverses.h"

#include <cmath>

#include "model/functions/function_convention.h"
#include "model/functions/if97_basic.h"
#include "model/functions/if97_range_checks.h"
#include "model/functions/if97_region12_sums.h"
#include "model/functions/if97_regions.h"
#include "model/functions/property_records.h"

namespace Modelica::Media::Water::IF97_Utilities::BaseIF97::Inverses {

namespace {

namespace Basic = BaseIF97::Basic;
namespace Regions = BaseIF97::Regions;
namespace Common = Modelica::Media::Common;
using namespace if97_region12;

constexpr double gasConstant = 461.526;          // J/(kg K)
constexpr int maximumIterations = 50;            // passes of each Newton loop
constexpr double region13Temperature = 623.15;   // K
constexpr double saturationPressure623 = 16529200.0;  // Pa
constexpr double criticalPressure = 22064000.0;  // Pa
constexpr double criticalTemperature = 647.096;  // K
constexpr double criticalDensity = 322.0;        // kg/m3
constexpr double bracketWidening = 0.01;         // relative, of the boundary densities
constexpr double region5HighTemperature = 2273.15;  // K, the top of region 5

// gamma_pi of region 1 at 623.15 K, a polynomial in x = 7.1 - pi.
constexpr auto region1GammaPi623 =
    foldByX<highestI(if97_tables::region1Terms)>(if97_tables::region1Terms,
                                                 1386.0 / 623.15 - 1.222);

// Which root of p(d) = p the iteration looks for. Below the critical temperature the
// isotherm of region 3 has a loop: p falls between the vapour spinodal (below the
// critical density) and the liquid spinodal (above it), so that near the saturation
// line p(d) = p can hold three times. The liquid-like root is the one above the
// critical density where p rises, the vapour-like one the one below it; at and above
// the critical temperature p rises everywhere and the root is unique.
enum class DensityBranch { unique, liquid, vapour };

// True when the iterate d (with p(d) - p = dp and dp/dd = pd) lies below the root
// searched: on the liquid side every point of the loop (pd <= 0) does, on the vapour
// side none.
bool belowRoot(DensityBranch branch, double dp, double pd) {
  switch (branch) {
    case DensityBranch::liquid: return pd <= 0.0 || dp < 0.0;
    case DensityBranch::vapour: return pd > 0.0 && dp < 0.0;
    case DensityBranch::unique: break;
  }
  return dp < 0.0;
}

// p(d, T) - p of region 3 and dp/dd.
struct DensityResidual {
  double dp;
  double pd;
};

DensityResidual densityResidual(double d, double T, double p) {
  HelmholtzDerivativeRecord f;
  NewtonDerivativesPT n;
  Common::Helmholtz_pT(&n, *Basic::f3(&f, d, T));
  return {n.p - p, n.pd};
}

}  // namespace

// Newton on p(d) at fixed T, safeguarded by bisection on a bracket that holds the root:
// the 2/3 and 1/3 boundary densities, each widened by 1 % (region 3's own density at
// 623.15 K lies just above the region 1 density of the 1/3 boundary, and at the B23
// temperature just below the region 2 density), and the critical density as the inner
// end below the critical temperature. Every iterate narrows the bracket; a Newton
// step that leaves it, or that does not halve the step before the last, is replaced
// by the bracket's midpoint. The start is the estimate from the boundary and
// saturated densities.
DensityIteration* dofpt3(DensityIteration* out, double p, double T, double delp) {
  StringMarkScope texts;
  FunctionFrame frame{"Modelica.Media.Water.IF97_Utilities.BaseIF97.Inverses.dofpt3", nullptr};
  FunctionScope scope(frame);
  WorkMemoryScope work;
  checkIF97Range(dofpt3LowPressure, p >= saturationPressure623, p);
  checkIF97Range(dofpt3LowTemperature, T >= region13Temperature, T);
  modelAssertBuilt(p >= Regions::boundary23ofT(T),
                   "p >= Modelica.Media.Water.IF97_Utilities.BaseIF97.Regions.boundary23ofT(T)",
                   [&] {
                     return concatTexts(
                         {"BaseIF97.dofpt3: function called outside of region 3! T too high\np = ",
                          realString(p), " Pa, T = ", realString(T), " K"});
                   });
  const bool supercritical = p > criticalPressure;
  const double dmax = dofp13(p);
  const double dmin = dofp23(p);
  const double Tmax = Regions::boundary23ofp(p);
  double low = dmin * (1.0 - bracketWidening);
  double high = dmax * (1.0 + bracketWidening);
  DensityBranch branch = DensityBranch::unique;
  double dguess;
  if (supercritical) {
    // Linear between the bracket ends: dmax at 623.15 K, dmin at Tmax.
    dguess = dmax - guardedDivide("(T-623.15)*(dmax-dmin)", (T - 623.15) * (dmax - dmin),
                                  "Tmax-623.15", Tmax - 623.15);
    if (T < criticalTemperature) branch = DensityBranch::liquid;
  } else if (Basic::tsat(p) > T) {
    dguess = (Regions::rhol_p_R4b(p) + dmax) * 0.5;
    branch = DensityBranch::liquid;
  } else {
    dguess = (Regions::rhov_p_R4b(p) + dmin) * 0.5;
    if (T < criticalTemperature) branch = DensityBranch::vapour;
  }
  if (branch == DensityBranch::liquid) low = criticalDensity;
  if (branch == DensityBranch::vapour) high = criticalDensity;
  double d = low < dguess && dguess < high ? dguess : 0.5 * (low + high);
  double passed = d;               // the iterate tested last (once found: the one that passed)
  double step = high - low;        // the last step taken
  double stepBefore = high - low;  // the one before it
  bool found = false;
  for (int i = 0; i < maximumIterations && !found; ++i) {
    const DensityResidual r = densityResidual(d, T, p);
    found = std::fabs(guardedDivide("dp", r.dp, "p", p)) <= delp &&
            (branch == DensityBranch::unique || r.pd > 0.0);
    if (belowRoot(branch, r.dp, r.pd)) {
      low = d;
    } else {
      high = d;
    }
    const bool rising = r.pd > 0.0;
    const double newton = rising ? d - guardedDivide("dp", r.dp, "nDerivs.pd", r.pd) : d;
    const bool newtonKept = rising && low < newton && newton < high &&
                            std::fabs(newton - d) <= 0.5 * std::fabs(stepBefore);
    stepBefore = step;
    passed = d;
    if (newtonKept) {
      step = newton - d;
      d = newton;
    } else if (!found) {
      step = 0.5 * (high - low);
      d = low + step;
    }
  }
  // Where p hardly changes with d (round the critical point) the step beyond the
  // iterate that passed can leave the tolerance: then that iterate is the result.
  if (found && d != passed &&
      std::fabs(guardedDivide("dp", densityResidual(d, T, p).dp, "p", p)) > delp) {
    d = passed;
  }
  modelAssert(found, "error <> 1", "error in inverse function dofpt3: iteration failed");
  out->d = d;
  out->error = 0;
  return out;
}

// Newton in (d, T) on h and p together from the region 3 backward equations of the
// sub-region, each step moved back into the region's box.
DensityTemperatureIteration* dtofph3(DensityTemperatureIteration* out, double p, double h,
                                     double delp, double delh) {
  FunctionFrame frame{"Modelica.Media.Water.IF97_Utilities.BaseIF97.Inverses.dtofph3", nullptr};
  FunctionScope scope(frame);
  WorkMemoryScope work;
  // Sub-region 1 (3a, liquid side), 2 (3b, vapour side), 0 two-phase.
  int subregion;
  if (p < criticalPressure) {
    subregion = h < Regions::hl_p(p) + 10.0 ? 1 : (h > Regions::hv_p(p) - 10.0 ? 2 : 0);
    modelAssert(subregion != 0, "subregion <> 0",
                "inverse iteration of dt from ph called in 2 phase region: this can not work");
  } else {
    subregion = h < Basic::h3ab_p(p) ? 1 : 2;
  }
  double T;
  double d;
  if (subregion == 1) {
    T = Basic::T3a_ph(p, h);
    d = guardedDivide("1", 1.0, "Modelica.Media.Water.IF97_Utilities.BaseIF97.Basic.v3a_ph(p, h)",
                      Basic::v3a_ph(p, h));
  } else {
    T = Basic::T3b_ph(p, h);
    d = guardedDivide("1", 1.0, "Modelica.Media.Water.IF97_Utilities.BaseIF97.Basic.v3b_ph(p, h)",
                      Basic::v3b_ph(p, h));
  }
  bool found = false;
  for (int i = 0; i < maximumIterations && !found; ++i) {
    HelmholtzDerivativeRecord f;
    NewtonDerivativesPH n;
    Common::Helmholtz_ph(&n, *Basic::f3(&f, d, T));
    const double dh = n.h - h;
    const double dp = n.p - p;
    found = std::fabs(guardedDivide("dh", dh, "h", h)) <= delh &&
            std::fabs(guardedDivide("dp", dp, "p", p)) <= delp;
    const double det = n.ht * n.pd - n.pt * n.hd;
    const double delt =
        guardedDivide("nDerivs.pd*dh-nDerivs.hd*dp", n.pd * dh - n.hd * dp, "det", det);
    const double deld =
        guardedDivide("nDerivs.ht*dp-nDerivs.pt*dh", n.ht * dp - n.pt * dh, "det", det);
    FixedDensityTemperature fixed;
    fixdT(&fixed, d - deld, T - delt);
    d = fixed.dout;
    T = fixed.Tout;
  }
  modelAssert(found, "error <> 1", "error in inverse function dtofph3: iteration failed");
  out->d = d;
  out->T = T;
  out->error = 0;
  return out;
}

// The box: 110 <= d <= 765 kg/m3; T between a parabola below the critical point
// (wider on the dense side) and two lines that meet at 390 kg/m3.
FixedDensityTemperature* fixdT(FixedDensityTemperature* out, double din, double Tin) {
  FunctionFrame frame{"Modelica.Media.Water.IF97_Utilities.BaseIF97.Inverses.fixdT", nullptr};
  FunctionScope scope(frame);
  const double dout = din > 765.0 ? 765.0 : (din < 110.0 ? 110.0 : din);
  const double Tmax = dout < 390.0 ? 554.3557377 + 0.809344262 * dout
                                   : 1116.85 - 0.632948717 * dout;
  const double c = dout < 322.0 ? 1e-6 : 6.94444444444444e-7;
  const double Tmin = 647.096 * (1.0 - (dout - 322.0) * c * (dout - 322.0));
  out->dout = dout;
  out->Tout = Tin < Tmin ? Tmin : (Tin > Tmax ? Tmax : Tin);
  return out;
}

// Newton on h(T) at fixed p from 1500 K; the test is strict. h rises and curves upward
// with T, so a step from below the root overshoots it and the steps from above fall
// onto it: an overshoot beyond the top of the region is cut back to the top, from
// where the iteration falls onto a root inside the region (and fails its test only
// when the state lies above it).
TemperatureIteration* tofph5(TemperatureIteration* out, double p, double h, double reldh) {
  FunctionFrame frame{"Modelica.Media.Water.IF97_Utilities.BaseIF97.Inverses.tofph5", nullptr};
  FunctionScope scope(frame);
  WorkMemoryScope work;
  double T = 1500.0;
  bool found = false;
  for (int i = 0; i < maximumIterations && !found; ++i) {
    GibbsDerivativeRecord g;
    Basic::g5(&g, p, T);
    const double dh = gasConstant * T * g.tau * g.gtau - h;
    found = std::fabs(guardedDivide("dh", dh, "h", h)) < reldh;
    T -= guardedDivide("dh", dh, "(-461.526)*(g.tau*g.tau*g.gtautau)",
                       -gasConstant * (g.tau * g.tau * g.gtautau));
    if (T > region5HighTemperature) T = region5HighTemperature;
  }
  modelAssert(found, "error <> 1", "error in inverse function tofph5: iteration failed");
  out->T = T;
  out->error = 0;
  return out;
}

// Region 1 at 623.15 K: d = 16.53 MPa / (R 623.15 K gamma_pi).
double dofp13(double p) {
  FunctionFrame frame{"Modelica.Media.Water.IF97_Utilities.BaseIF97.Inverses.dofp13", nullptr};
  FunctionScope scope(frame);
  WorkMemoryScope work;
  const double p2 = 7.1 - 6.04960677555959e-8 * p;
  return guardedDivide(
      "57.4756752485113", 57.4756752485113,
      "0.0737412153522555+p2*(0.00145092247736023+p2*(0.000102697173772229+p2*(1."
      "14683182476084E-005+p2*(1.99080616601101E-006+o[1]*p2*(1.13217858826367E-008+o[2]*o[3]*"
      "p2*(1.35549330686006E-017+o[1]*(o[1]*o[2]*(p2*(3.29199117056433E-022+(2."
      "73712834080283E-024*p2-5.17859076694812E-023)*p2)-7.02987180039442E-022)-3."
      "11228834832975E-019)))))))",
      -polynomial(region1GammaPi623, p2));
}

// Region 2 on the 2/3 boundary: T from the B23 equation, gamma_pi = 1 / pi + gammar_pi.
double dofp23(double p) {
  FunctionFrame frame{"Modelica.Media.Water.IF97_Utilities.BaseIF97.Inverses.dofp23", nullptr};
  FunctionScope scope(frame);
  WorkMemoryScope work;
  double* o = functionWorkArray(region2WorkSize);
  const double pi = p * 1e-6;
  const double T = 572.54459862746 + 31.3220101646784 * checkedPower("pi-13.91883977887",
                                                                     pi - 13.91883977887, "0.5",
                                                                     0.5);
  const double root = checkedPower("pi-13.91883977887", pi - 13.91883977887, "0.5", 0.5);
  const double y = guardedDivide("540.0", 540.0, "572.54459862746+31.3220101646784*o[1]",
                                 572.54459862746 + 31.3220101646784 * root) -
                   0.5;
  const double rpi = guardedDivide("1.0", 1.0, "pi", pi);
  const double gpi23 = rpi * (1.0 + pi * region2ResidualGammaPi(o, pi, y));
  return guardedDivide("p", p, "461.526*(T*pi*gpi23)", gasConstant * (T * pi * gpi23));
}

}  // namespace Modelica::Media::Water::IF97_Utilities::BaseIF97::Inverses

namespace Modelica::Media::Water::IF97_Utilities::BaseIF97::Isentropic {

// Region 1: h = R T tau gamma_tau, tau = 1386 K / T (formed before the pressure check).
double hofpT1(double p, double T) {
  StringMarkScope texts;
  FunctionFrame frame{"Modelica.Media.Water.IF97_Utilities.BaseIF97.Isentropic.hofpT1", nullptr};
  FunctionScope scope(frame);
  WorkMemoryScope work;
  using namespace if97_region12;
  double* o = functionWorkArray(region1WorkSize);
  const double tau = guardedDivide("1386.0", 1386.0, "T", T);
  const double pi1 = 7.1 - 6.04960677555959e-8 * p;
  checkIF97Range(hofpT1LowPressure, p > 611.657, p);
  const double y = tau - 1.222;
  const double ry = reciprocalOfShift(
      "o[1]*(0.00424944110961118+(0.018990068218419+((-0.021841717175414)-0.00015851507390979*"
      "o[1])*o[1])*o[6])-0.00254871721114236",
      -0.00254871721114236, "o[5]", y);
  return 461.526 * T * tau * region1GammaTau(o, pi1, y, ry);
}

// Region 2: h = R T tau (gamma°_tau + gammar_tau), tau = 540 K / T.
double hofpT2(double p, double T) {
  StringMarkScope texts;
  FunctionFrame frame{"Modelica.Media.Water.IF97_Utilities.BaseIF97.Isentropic.hofpT2", nullptr};
  FunctionScope scope(frame);
  WorkMemoryScope work;
  using namespace if97_region12;
  double* o = functionWorkArray(region2WorkSize);
  checkIF97Range(hofpT2LowPressure, p > 611.657, p);
  const double pi = p * 1e-6;
  const double tau = guardedDivide("540.0", 540.0, "T", T);
  return 461.526 * T * tau * region2GammaTau(o, pi, tau, guardedDivide("1", 1.0, "tau", tau));
}

}  // namespace Modelica::Media::Water::IF97_Utilities::BaseIF97::Isentropic

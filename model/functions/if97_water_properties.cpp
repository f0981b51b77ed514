// The water property record of a state given by (p, h) or (p, T), the time
// derivatives of temperature and density along (p, h), and the thin functions on top.
//
// waterBaseProp_ph, in order: the region (given, two-phase by phase, or by region_ph),
// the phase, the clamped p and h that feed the backward and inverse functions, then
// one branch per region. Regions 1 and 2 take T from the backward equation without
// iterating; region 3 iterates on (d, T); region 4 interpolates between the saturated
// states by the quality; region 5 iterates on T.
#include "model/functions/if97_water_properties.h"

#include <cmath>

#include "model/functions/function_convention.h"
#include "model/functions/if97_basic.h"
#include "model/functions/if97_inverses.h"
#include "model/functions/if97_regions.h"
#include "model/functions/property_records.h"

namespace Modelica::Media::Water::IF97_Utilities {

namespace {

namespace Basic = BaseIF97::Basic;
namespace Regions = BaseIF97::Regions;
namespace Inverses = BaseIF97::Inverses;
namespace Common = Modelica::Media::Common;

constexpr double gasConstant = 461.526;              // J/(kg K)
constexpr double triplePressure = 611.657;           // Pa
constexpr double lowestEnthalpy = 1000.0;            // J/kg, the floor of the clamped h
constexpr double saturationPressure623 = 16529200.0;  // Pa
constexpr double region13Temperature = 623.15;       // K
constexpr double criticalTemperature = 647.096;      // K
constexpr double criticalDensity = 322.0;            // kg/m3

// The record every result starts from: all fields 0, T at its start value.
IF97BaseTwoPhase emptyRecord() {
  IF97BaseTwoPhase aux{};
  aux.T = 288.15;
  return aux;
}

// Fields of a one-phase record from the Gibbs derivatives at the record's T and the
// unclamped p: s, rho, vt, vp, cp, cv (and h when withEnthalpy). The operand texts
// name T as the caller writes it.
struct GibbsTexts {
  const char* rhoDenominator;  // "aux.R*aux.T*g.pi*g.gpi" or "aux.R*T*g.pi*g.gpi"
  const char* vpNumerator;     // "aux.R*aux.T*g.pi*g.pi*g.gpipi" or with T
};
constexpr GibbsTexts phTexts = {"aux.R*aux.T*g.pi*g.gpi", "aux.R*aux.T*g.pi*g.pi*g.gpipi"};
constexpr GibbsTexts pTTexts = {"aux.R*T*g.pi*g.gpi", "aux.R*T*g.pi*g.pi*g.gpipi"};

void onePhaseFromGibbs(IF97BaseTwoPhase& aux, const GibbsDerivativeRecord& g, double p,
                       bool withEnthalpy, const GibbsTexts& texts) {
  const double R = aux.R;
  const double T = aux.T;
  if (withEnthalpy) aux.h = R * T * g.tau * g.gtau;
  aux.s = R * (g.tau * g.gtau - g.g);
  aux.rho = guardedDivide("p", p, texts.rhoDenominator, R * T * g.pi * g.gpi);
  aux.vt = guardedDivide("aux.R*(g.pi*g.gpi-g.tau*g.pi*g.gtaupi)",
                         R * (g.pi * g.gpi - g.tau * g.pi * g.gtaupi), "p", p);
  aux.vp = guardedDivide(texts.vpNumerator, R * T * g.pi * g.pi * g.gpipi, "p*p", p * p);
  aux.cp = -R * g.tau * g.tau * g.gtautau;
  const double a = g.gpi - g.tau * g.gtaupi;
  aux.cv = R * (-g.tau * g.tau * g.gtautau +
                guardedDivide("(g.gpi-g.tau*g.gtaupi)*(g.gpi-g.tau*g.gtaupi)", a * a, "g.gpipi",
                              g.gpipi));
}

// Region 3 fields from the Helmholtz derivatives at (rho, T): h, s, pd, pt.
void region3FromHelmholtz(IF97BaseTwoPhase& aux, const HelmholtzDerivativeRecord& f) {
  const double R = aux.R;
  const double T = aux.T;
  aux.h = R * T * (f.tau * f.ftau + f.delta * f.fdelta);
  aux.s = R * (f.tau * f.ftau - f.f);
  aux.pd = R * T * f.delta * (2.0 * f.fdelta + f.delta * f.fdeltadelta);
  aux.pt = R * aux.rho * f.delta * (f.fdelta - f.tau * f.fdeltatau);
}

void regionError(const char* secondName, double p, double second) {
  modelAssertBuilt(false, "false", [&] {
    return concatTexts({"error in region computation of IF97 steam tables(p = ", realString(p),
                        secondName, realString(second), ")"});
  });
}

// Region 4: the quality from the unclamped h, the saturated states by the backward
// equations below p_s(623.15 K) and by region 3 at the saturated densities above it,
// then every field interpolated by the quality.
void twoPhase(IF97BaseTwoPhase& aux, double p, double h) {
  const double hLiquid = hl_p(p);
  const double hVapour = hv_p(p);
  aux.x = hVapour == hLiquid
              ? 1.0
              : guardedDivide("h-h_liq", h - hLiquid, "h_vap-h_liq", hVapour - hLiquid);
  PhaseBoundaryRecord liq;
  PhaseBoundaryRecord vap;
  if (p < saturationPressure623) {
    const double t1 = Basic::tph1(aux.p, hLiquid);
    const double t2 = Basic::tph2(aux.p, hVapour);
    GibbsDerivativeRecord g;
    Common::gibbsToBoundaryProps(&liq, *Basic::g1(&g, aux.p, t1));
    Common::gibbsToBoundaryProps(&vap, *Basic::g2(&g, aux.p, t2));
    aux.T = t1 + aux.x * (t2 - t1);
  } else {
    aux.T = Basic::tsat(aux.p);
    const double dLiquid = rhol_T(aux.T);
    const double dVapour = rhov_T(aux.T);
    HelmholtzDerivativeRecord f;
    Common::helmholtzToBoundaryProps(&liq, *Basic::f3(&f, dLiquid, aux.T));
    Common::helmholtzToBoundaryProps(&vap, *Basic::f3(&f, dVapour, aux.T));
  }
  aux.dpT = liq.d == vap.d ? Basic::dptofT(aux.T)
                           : guardedDivide("(vap.s-liq.s)*liq.d*vap.d",
                                           (vap.s - liq.s) * liq.d * vap.d, "liq.d-vap.d",
                                           liq.d - vap.d);
  aux.s = liq.s + aux.x * (vap.s - liq.s);
  aux.rho = guardedDivide("liq.d*vap.d", liq.d * vap.d, "vap.d+aux.x*(liq.d-vap.d)",
                          vap.d + aux.x * (liq.d - vap.d));
  aux.cv = Common::cv2Phase(liq, vap, aux.x, aux.T, p);
  aux.cp = liq.cp + aux.x * (vap.cp - liq.cp);
  aux.pt = liq.pt + aux.x * (vap.pt - liq.pt);
  aux.pd = liq.pd + aux.x * (vap.pd - liq.pd);
}

}  // namespace

IF97BaseTwoPhase* waterBaseProp_ph(IF97BaseTwoPhase* out, double p, double h, int phase,
                                   int region) {
  StringMarkScope texts;
  FunctionFrame frame{"Modelica.Media.Water.IF97_Utilities.waterBaseProp_ph", nullptr};
  FunctionScope scope(frame);
  WorkMemoryScope work;
  IF97BaseTwoPhase aux = emptyRecord();
  if (region != 0) {
    aux.region = region;
  } else {
    aux.region = phase == 2 ? 4 : Regions::region_ph(p, h, phase, 0);
  }
  aux.phase = phase != 0 ? phase : (aux.region == 4 ? 2 : 1);
  aux.p = p > triplePressure ? p : triplePressure;
  aux.h = h > lowestEnthalpy ? h : lowestEnthalpy;
  aux.R = gasConstant;
  GibbsDerivativeRecord g;
  switch (aux.region) {
    case 1:
      aux.T = Basic::tph1(aux.p, aux.h);
      onePhaseFromGibbs(aux, *Basic::g1(&g, p, aux.T), p, false, phTexts);
      aux.x = 0.0;
      aux.dpT = -guardedDivide("aux.vt", aux.vt, "aux.vp", aux.vp);
      break;
    case 2:
      aux.T = Basic::tph2(aux.p, aux.h);
      onePhaseFromGibbs(aux, *Basic::g2(&g, p, aux.T), p, false, phTexts);
      aux.x = 1.0;
      aux.dpT = -guardedDivide("aux.vt", aux.vt, "aux.vp", aux.vp);
      break;
    case 3: {
      DensityTemperatureIteration dT;
      Inverses::dtofph3(&dT, aux.p, aux.h, 1e-7, 1e-6);
      aux.rho = dT.d;
      aux.T = dT.T;
      HelmholtzDerivativeRecord f;
      Basic::f3(&f, aux.rho, aux.T);
      region3FromHelmholtz(aux, f);
      aux.cv = std::fabs(aux.R * f.tau * f.tau * f.ftautau);
      const double rho2pd = aux.rho * aux.rho * aux.pd;
      aux.cp = guardedDivide("aux.rho*aux.rho*aux.pd*aux.cv+aux.T*aux.pt*aux.pt",
                             rho2pd * aux.cv + aux.T * aux.pt * aux.pt, "aux.rho*aux.rho*aux.pd",
                             rho2pd);
      aux.x = 0.0;
      aux.dpT = aux.pt;
      break;
    }
    case 4:
      twoPhase(aux, p, h);
      break;
    case 5: {
      TemperatureIteration t;
      Inverses::tofph5(&t, aux.p, aux.h, 1e-7);
      modelAssert(t.error == 0, "error == 0", "error in inverse iteration of steam tables");
      aux.T = t.T;
      onePhaseFromGibbs(aux, *Basic::g5(&g, aux.p, aux.T), p, false, phTexts);
      aux.dpT = -guardedDivide("aux.vt", aux.vt, "aux.vp", aux.vp);
      break;
    }
    default:
      regionError(", h = ", p, h);
  }
  *out = aux;
  return out;
}

IF97BaseTwoPhase* waterBaseProp_pT(IF97BaseTwoPhase* out, double p, double T, int region) {
  StringMarkScope texts;
  FunctionFrame frame{"Modelica.Media.Water.IF97_Utilities.waterBaseProp_pT", nullptr};
  FunctionScope scope(frame);
  WorkMemoryScope work;
  IF97BaseTwoPhase aux = emptyRecord();
  aux.phase = 1;
  aux.region = region != 0 ? region : Regions::region_pT(p, T, 0);
  aux.R = gasConstant;
  aux.p = p;
  aux.T = T;
  GibbsDerivativeRecord g;
  switch (aux.region) {
    case 1:
      onePhaseFromGibbs(aux, *Basic::g1(&g, p, T), p, true, pTTexts);
      aux.x = 0.0;
      break;
    case 2:
      onePhaseFromGibbs(aux, *Basic::g2(&g, p, T), p, true, pTTexts);
      aux.x = 1.0;
      break;
    case 3: {
      DensityIteration d;
      Inverses::dofpt3(&d, p, T, 1e-7);
      aux.rho = d.d;
      HelmholtzDerivativeRecord f;
      Basic::f3(&f, aux.rho, T);
      region3FromHelmholtz(aux, f);
      aux.cv = -aux.R * f.tau * f.tau * f.ftautau;
      aux.x = 0.0;
      break;
    }
    case 5:
      onePhaseFromGibbs(aux, *Basic::g5(&g, p, T), p, true, pTTexts);
      break;
    default:
      regionError(", T = ", p, T);
  }
  *out = aux;
  return out;
}

double T_ph_der(double /*p*/, double /*h*/, IF97BaseTwoPhase aux, double p_der, double h_der) {
  FunctionFrame frame{"Modelica.Media.Water.IF97_Utilities.T_ph_der", nullptr};
  FunctionScope scope(frame);
  if (aux.region == 4) return guardedDivide("p_der", p_der, "aux.dpT", aux.dpT);
  if (aux.region == 3) {
    const double rho2pd = aux.rho * aux.rho * aux.pd;
    return guardedDivide(
        "(aux.T*aux.pt-aux.rho*aux.pd)*p_der+aux.rho*aux.rho*aux.pd*h_der",
        (aux.T * aux.pt - aux.rho * aux.pd) * p_der + rho2pd * h_der,
        "aux.rho*aux.rho*aux.pd*aux.cv+aux.T*aux.pt*aux.pt", rho2pd * aux.cv + aux.T * aux.pt * aux.pt);
  }
  const double q = guardedDivide("1", 1.0, "aux.rho", aux.rho);
  return guardedDivide("(aux.T*aux.vt-1/aux.rho)*p_der+h_der", (aux.T * aux.vt - q) * p_der + h_der,
                       "aux.cp", aux.cp);
}

double rho_ph_der(double /*p*/, double /*h*/, IF97BaseTwoPhase aux, double p_der, double h_der) {
  FunctionFrame frame{"Modelica.Media.Water.IF97_Utilities.rho_ph_der", nullptr};
  FunctionScope scope(frame);
  const double rho2 = aux.rho * aux.rho;
  if (aux.region == 4) {
    const double q = guardedDivide("aux.rho*aux.cv", aux.rho * aux.cv, "aux.dpT", aux.dpT);
    return guardedDivide("aux.rho*(1.0+aux.rho*aux.cv/aux.dpT)*p_der-aux.rho*aux.rho*h_der",
                         aux.rho * (1.0 + q) * p_der - rho2 * h_der, "aux.dpT*aux.T",
                         aux.dpT * aux.T);
  }
  if (aux.region == 3) {
    return guardedDivide(
        "aux.rho*(aux.cv*aux.rho+aux.pt)*p_der-aux.rho*aux.rho*aux.pt*h_der",
        aux.rho * (aux.cv * aux.rho + aux.pt) * p_der - rho2 * aux.pt * h_der,
        "aux.rho*aux.rho*aux.pd*aux.cv+aux.T*aux.pt*aux.pt",
        rho2 * aux.pd * aux.cv + aux.T * aux.pt * aux.pt);
  }
  const double q = guardedDivide("aux.vt", aux.vt, "aux.rho", aux.rho);
  return -guardedDivide(
      "aux.rho*aux.rho*(aux.vp*aux.cp-aux.vt/aux.rho+aux.T*aux.vt*aux.vt)*p_der+aux.rho*aux."
      "rho*aux.vt*h_der",
      rho2 * (aux.vp * aux.cp - q + aux.T * aux.vt * aux.vt) * p_der + rho2 * aux.vt * h_der,
      "aux.cp", aux.cp);
}

double h_pT(double p, double T, int region) {
  FunctionFrame frame{"Modelica.Media.Water.IF97_Utilities.h_pT", nullptr};
  FunctionScope scope(frame);
  WorkMemoryScope work;
  IF97BaseTwoPhase aux;
  return h_props_pT(p, T, *waterBaseProp_pT(&aux, p, T, region));
}

double h_props_pT(double /*p*/, double /*T*/, IF97BaseTwoPhase aux) {
  FunctionFrame frame{"Modelica.Media.Water.IF97_Utilities.h_props_pT", nullptr};
  FunctionScope scope(frame);
  return aux.h;
}

double rho_pT(double p, double T, int region) {
  FunctionFrame frame{"Modelica.Media.Water.IF97_Utilities.rho_pT", nullptr};
  FunctionScope scope(frame);
  WorkMemoryScope work;
  IF97BaseTwoPhase aux;
  return rho_props_pT(p, T, *waterBaseProp_pT(&aux, p, T, region));
}

double rho_props_pT(double /*p*/, double /*T*/, IF97BaseTwoPhase aux) {
  FunctionFrame frame{"Modelica.Media.Water.IF97_Utilities.rho_props_pT", nullptr};
  FunctionScope scope(frame);
  return aux.rho;
}

double hl_p(double p) {
  FunctionFrame frame{"Modelica.Media.Water.IF97_Utilities.hl_p", nullptr};
  FunctionScope scope(frame);
  WorkMemoryScope work;
  BoundaryCurveProperties bpro;
  return Regions::hvl_p(p, *Regions::boilingcurve_p(&bpro, p));
}

double hv_p(double p) {
  FunctionFrame frame{"Modelica.Media.Water.IF97_Utilities.hv_p", nullptr};
  FunctionScope scope(frame);
  WorkMemoryScope work;
  BoundaryCurveProperties bpro;
  return Regions::hvl_p(p, *Regions::dewcurve_p(&bpro, p));
}

// Below 623.15 K the basic equation at the saturation pressure, up to the critical
// temperature the near-critical approximation, from it on the critical density.
double rhol_T(double T) {
  FunctionFrame frame{"Modelica.Media.Water.IF97_Utilities.rhol_T", nullptr};
  FunctionScope scope(frame);
  const double p = Basic::psat(T);
  if (T < region13Temperature) return Regions::d1n(p, T);
  return T < criticalTemperature ? Regions::rhol_p_R4b(p) : criticalDensity;
}

double rhov_T(double T) {
  FunctionFrame frame{"Modelica.Media.Water.IF97_Utilities.rhov_T", nullptr};
  FunctionScope scope(frame);
  const double p = Basic::psat(T);
  if (T < region13Temperature) return Regions::d2n(p, T);
  return T < criticalTemperature ? Regions::rhov_p_R4b(p) : criticalDensity;
}

}  // namespace Modelica::Media::Water::IF97_Utilities

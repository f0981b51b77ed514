// Conversions of the IF97 derivative records into phase-boundary properties and
// Newton-iteration derivatives, by the relations of IAPWS-IF97 Tables 3 and 31, and
// the two-phase isochoric heat capacity. Divisions are guarded with the operand texts
// of the expressions as written.
#include "model/functions/property_records.h"

#include "model/functions/function_convention.h"

namespace Modelica::Media::Common {

// cv of the mixture: the quality-weighted cv of the two sides plus the latent part
// from the change of quality with temperature at constant volume.
double cv2Phase(PhaseBoundaryRecord liq, PhaseBoundaryRecord vap, double x, double T,
                double p) {
  FunctionFrame frame{"Modelica.Media.Common.cv2Phase", nullptr};
  FunctionScope scope(frame);
  // This is dx/dv at constant temperature, 1/(1/vap.d - 1/liq.d), written without reciprocals:
  // densities 800 and 20 give 16000/780, about 20.5. Equal densities would divide by zero, so the
  // factor becomes 0, which also makes dpT and dxt below 0 and drops the latent part.
  const double dxv = liq.d == vap.d ? 0.0
                                    : guardedDivide("liq.d*vap.d", liq.d * vap.d, "liq.d-vap.d",
                                                    liq.d - vap.d);
  // Clausius-Clapeyron: the entropy jump over the volume jump is the slope dp/dT of the saturation
  // line.
  const double dpT = (vap.s - liq.s) * dxv;
  // Specific volume changes along the saturation line, not at constant pressure: dp = pt dT + pd
  // dd together with dv = -dd/d^2 gives dv/dT = (pt - dpT)/(pd d^2). The quotient is taken in
  // three steps so that each divisor is guarded separately.
  double dvTl = guardedDivide("liq.pt-dpT", liq.pt - dpT, "liq.pd", liq.pd);
  dvTl = guardedDivide("(liq.pt-dpT)/liq.pd", dvTl, "liq.d", liq.d);
  dvTl = guardedDivide("(liq.pt-dpT)/liq.pd/liq.d", dvTl, "liq.d", liq.d);
  double dvTv = guardedDivide("vap.pt-dpT", vap.pt - dpT, "vap.pd", vap.pd);
  dvTv = guardedDivide("(vap.pt-dpT)/vap.pd", dvTv, "vap.d", vap.d);
  dvTv = guardedDivide("(vap.pt-dpT)/vap.pd/vap.d", dvTv, "vap.d", vap.d);
  // Follows from holding v = vl + x (vv - vl) constant while both saturated volumes move with
  // temperature.
  const double dxt = -dxv * (dvTl + x * (dvTv - dvTl));
  // Uses du = cv dT + (T pt - p) dv for each side along the saturation line.
  const double duTl = liq.cv + (T * liq.pt - p) * dvTl;
  const double duTv = vap.cv + (T * vap.pt - p) * dvTv;
  // Even at x = 0 this differs from liq.cv, because the terms in dvTl and dxt remain. x is not
  // limited to 0..1 here.
  return duTl + x * (duTv - duTl) + dxt * (vap.u - liq.u);
}

// Works from the dimensionless Gibbs function and its derivatives in pi and tau, so density is a
// result here, obtained from the pressure.
PhaseBoundaryRecord* gibbsToBoundaryProps(PhaseBoundaryRecord* out, GibbsDerivativeRecord g) {
  FunctionFrame frame{"Modelica.Media.Common.gibbsToBoundaryProps", nullptr};
  FunctionScope scope(frame);
  const double RT = g.R * g.T;
  const double a = g.gpi - g.tau * g.gtaupi;
  const double d = guardedDivide("g.p", g.p, "g.R*g.T*g.pi*g.gpi", RT * g.pi * g.gpi);
  const double h = RT * g.tau * g.gtau;
  const double u = RT * (g.tau * g.gtau - g.pi * g.gpi);
  const double s = g.R * (g.tau * g.gtau - g.g);
  const double cp = -g.R * g.tau * g.tau * g.gtautau;
  // For an ideal gas gpi = 1/pi, gpipi = -1/pi^2 and gtaupi = 0, so the quotient is -1 and cv = cp
  // - R.
  const double cv = g.R * (guardedDivide("(g.gpi-g.tau*g.gtaupi)*(g.gpi-g.tau*g.gtaupi)", a * a,
                                         "g.gpipi", g.gpipi) -
                           g.tau * g.tau * g.gtautau);
  // vt and vp of the record are formed but not part of the result; their divisions
  // still report a zero pressure.
  guardedDivide("g.R*(g.pi*g.gpi-g.tau*g.pi*g.gtaupi)", g.R * (g.pi * g.gpi - g.tau * g.pi * g.gtaupi),
                "g.p", g.p);
  guardedDivide("g.R*g.T*g.pi*g.pi*g.gpipi", RT * g.pi * g.pi * g.gpipi, "g.p*g.p", g.p * g.p);
  const double ptOverT = guardedDivide("g.p*(g.gpi-g.tau*g.gtaupi)", g.p * a, "g.T", g.T);
  // The minus signs here and in pd offset a negative gpipi; with the ideal-gas values above, pt
  // becomes p/T and pd becomes R T.
  const double pt =
      -guardedDivide("g.p*(g.gpi-g.tau*g.gtaupi)/g.T", ptOverT, "g.gpipi*g.pi", g.gpipi * g.pi);
  const double pd =
      -guardedDivide("g.R*g.T*g.gpi*g.gpi", RT * g.gpi * g.gpi, "g.gpipi", g.gpipi);
  *out = PhaseBoundaryRecord{cp, cv, d, h, pd, pt, s, u};
  return out;
}

// The counterpart for a Helmholtz function of delta and tau: density is an input and passes
// through unchanged, while pressure enters only through its derivatives pd and pt.
PhaseBoundaryRecord* helmholtzToBoundaryProps(PhaseBoundaryRecord* out,
                                              HelmholtzDerivativeRecord f) {
  FunctionFrame frame{"Modelica.Media.Common.helmholtzToBoundaryProps", nullptr};
  FunctionScope scope(frame);
  const double RT = f.R * f.T;
  const double a = f.delta * f.fdelta - f.delta * f.tau * f.fdeltatau;
  // The quotient is the excess of cp over cv in units of R. With fdelta = 1/delta, fdeltadelta =
  // -1/delta^2 and fdeltatau = 0 (ideal gas) it is 1, so cp = cv + R.
  const double cp =
      f.R * (guardedDivide("(f.delta*f.fdelta-f.delta*f.tau*f.fdeltatau)^2", a * a,
                           "2.0*(f.delta*f.fdelta)+f.delta*f.delta*f.fdeltadelta",
                           2.0 * (f.delta * f.fdelta) + f.delta * f.delta * f.fdeltadelta) -
             f.tau * f.tau * f.ftautau);
  const double cv = -f.R * f.tau * f.tau * f.ftautau;
  const double h = RT * (f.tau * f.ftau + f.delta * f.fdelta);
  const double pd = RT * f.delta * (2.0 * f.fdelta + f.delta * f.fdeltadelta);
  const double pt = f.R * f.d * f.delta * (f.fdelta - f.tau * f.fdeltatau);
  const double s = f.R * (f.tau * f.ftau - f.f);
  const double u = RT * f.tau * f.ftau;
  *out = PhaseBoundaryRecord{cp, cv, f.d, h, pd, pt, s, u};
  return out;
}

// Gives pressure and its density derivative at fixed temperature, what a Newton step for density
// alone needs.
NewtonDerivativesPT* Helmholtz_pT(NewtonDerivativesPT* out, HelmholtzDerivativeRecord f) {
  FunctionFrame frame{"Modelica.Media.Common.Helmholtz_pT", nullptr};
  FunctionScope scope(frame);
  const double RT = f.R * f.T;
  out->p = f.R * f.d * f.T * f.delta * f.fdelta;
  out->pd = RT * f.delta * (2.0 * f.fdelta + f.delta * f.fdeltadelta);
  return out;
}

// Gives p and h with their derivatives in both density and temperature, the four entries of the
// Jacobian when both are unknown.
NewtonDerivativesPH* Helmholtz_ph(NewtonDerivativesPH* out, HelmholtzDerivativeRecord f) {
  FunctionFrame frame{"Modelica.Media.Common.Helmholtz_ph", nullptr};
  FunctionScope scope(frame);
  const double RT = f.R * f.T;
  const double cv = -f.R * f.tau * f.tau * f.ftautau;
  NewtonDerivativesPH n;
  n.p = f.R * f.d * f.T * f.delta * f.fdelta;
  n.h = RT * (f.tau * f.ftau + f.delta * f.fdelta);
  n.pd = RT * f.delta * (2.0 * f.fdelta + f.delta * f.fdeltadelta);
  n.pt = f.R * f.d * f.delta * (f.fdelta - f.tau * f.fdeltatau);
  // From h = u + p/d at constant density. It reads n.pt, and hd reads n.pd and n.pt, so those must
  // be set first.
  n.ht = cv + guardedDivide("nderivs.pt", n.pt, "f.d", f.d);
  // From dh = T ds + dp/d with ds/dd = -pt/d^2. An ideal gas has pd = R T and pt = R d, so this is
  // 0: enthalpy then does not depend on density.
  n.hd = guardedDivide("nderivs.pd-f.T*nderivs.pt/f.d",
                       n.pd - guardedDivide("f.T*nderivs.pt", f.T * n.pt, "f.d", f.d), "f.d",
                       f.d);
  *out = n;
  return out;
}

}  // namespace Modelica::Media::Common

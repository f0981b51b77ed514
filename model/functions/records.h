// Record types that the compiled Modelica functions exchange, and their constructors.
//
// Fields are stored in the ASCII order of their names, one 8-byte slot per field: a
// Real as a double, an Integer or Boolean as an int32_t in the first half of its slot
// (the following double's alignment leaves the second half unused). The static
// assertions in records.cpp pin every offset.
#pragma once

#include <cstdint>

// Water properties of one volume, one- or two-phase. Declared (Modelica) order:
// phase, region, p, T, h, R, cp, cv, rho, s, pt, pd, vt, vp, x, dpT.
struct IF97BaseTwoPhase {
  double R;        // specific gas constant, J/(kg K)
  double T;        // temperature, K
  double cp;       // specific heat capacity at constant pressure, J/(kg K)
  double cv;       // specific heat capacity at constant volume, J/(kg K)
  double dpT;      // slope of the saturation curve dp/dT, Pa/K
  double h;        // specific enthalpy, J/kg
  double p;        // pressure, Pa
  double pd;       // derivative of pressure by density, Pa m3/kg
  int32_t phase;   // 1 one phase, 2 two phases
  double pt;       // derivative of pressure by temperature, Pa/K
  int32_t region;  // IF97 region
  double rho;      // density, kg/m3
  double s;        // specific entropy, J/(kg K)
  double vp;       // derivative of specific volume by pressure, m3/(kg Pa)
  double vt;       // derivative of specific volume by temperature, m3/(kg K)
  double x;        // vapour mass fraction
};

// Properties on a phase boundary curve.
struct BoundaryCurveProperties {
  double R;                 // specific gas constant, J/(kg K)
  double T;                 // temperature, K
  double cp;                // J/(kg K)
  double cv;                // J/(kg K)
  double d;                 // density, kg/m3
  double dpT;               // slope of the saturation curve, Pa/K
  double h;                 // specific enthalpy, J/kg
  double pd;                // derivative of pressure by density
  double pt;                // derivative of pressure by temperature, Pa/K
  int32_t region3boundary;  // Boolean: the point lies on the region 3 boundary
  double s;                 // specific entropy, J/(kg K)
  double vp;                // derivative of specific volume by pressure
  double vt;                // derivative of specific volume by temperature
};

// Dimensionless Gibbs free energy gamma(pi, tau) of a region with its derivatives.
struct GibbsDerivativeRecord {
  double R;        // specific gas constant, J/(kg K)
  double T;        // temperature, K
  double g;        // gamma
  double gpi;      // d gamma / d pi
  double gpipi;    // d2 gamma / d pi2
  double gtau;     // d gamma / d tau
  double gtaupi;   // d2 gamma / d tau d pi
  double gtautau;  // d2 gamma / d tau2
  double p;        // pressure, Pa
  double pi;       // reduced pressure
  double tau;      // reduced temperature
};

// Dimensionless Helmholtz free energy phi(delta, tau) with its derivatives.
struct HelmholtzDerivativeRecord {
  double R;            // specific gas constant, J/(kg K)
  double T;            // temperature, K
  double d;            // density, kg/m3 (with its sign)
  double delta;        // reduced density
  double f;            // phi
  double fdelta;       // d phi / d delta
  double fdeltadelta;  // d2 phi / d delta2
  double fdeltatau;    // d2 phi / d delta d tau
  double ftau;         // d phi / d tau
  double ftautau;      // d2 phi / d tau2
  double tau;          // reduced temperature
};

// Properties of one side of the saturation line.
struct PhaseBoundaryRecord {
  double cp;  // J/(kg K)
  double cv;  // J/(kg K)
  double d;   // density, kg/m3
  double h;   // specific enthalpy, J/kg
  double pd;  // derivative of pressure by density
  double pt;  // derivative of pressure by temperature, Pa/K
  double s;   // specific entropy, J/(kg K)
  double u;   // specific internal energy, J/kg
};

// State of the water medium in stored order (declared order: phase, h, d, T, p).
struct ThermodynamicState {
  double T;       // temperature, K
  double d;       // density, kg/m3
  double h;       // specific enthalpy, J/kg
  double p;       // pressure, Pa
  int32_t phase;  // 0 unknown, 1 one phase, 2 two phases
};

// Pressure and its density derivative for a Newton iteration in (p, T).
struct NewtonDerivativesPT {
  double p;   // pressure, Pa
  double pd;  // derivative of pressure by density
};

// Pressure, enthalpy and their derivatives for a Newton iteration in (p, h).
struct NewtonDerivativesPH {
  double h;   // specific enthalpy, J/kg
  double hd;  // derivative of enthalpy by density
  double ht;  // derivative of enthalpy by temperature
  double p;   // pressure, Pa
  double pd;  // derivative of pressure by density
  double pt;  // derivative of pressure by temperature
};

// Record constructors: the values in stored order after the result pointer; each
// returns that pointer. An Integer or Boolean is passed as a plain int.
IF97BaseTwoPhase* constructIF97BaseTwoPhase(IF97BaseTwoPhase* out, double R, double T, double cp,
                                            double cv, double dpT, double h, double p, double pd,
                                            int phase, double pt, int region, double rho,
                                            double s, double vp, double vt, double x);
BoundaryCurveProperties* constructBoundaryCurveProperties(
    BoundaryCurveProperties* out, double R, double T, double cp, double cv, double d, double dpT,
    double h, double pd, double pt, int region3boundary, double s, double vp, double vt);
GibbsDerivativeRecord* constructGibbsDerivativeRecord(GibbsDerivativeRecord* out, double R,
                                                      double T, double g, double gpi,
                                                      double gpipi, double gtau, double gtaupi,
                                                      double gtautau, double p, double pi,
                                                      double tau);
HelmholtzDerivativeRecord* constructHelmholtzDerivativeRecord(
    HelmholtzDerivativeRecord* out, double R, double T, double d, double delta, double f,
    double fdelta, double fdeltadelta, double fdeltatau, double ftau, double ftautau, double tau);
PhaseBoundaryRecord* constructPhaseBoundaryRecord(PhaseBoundaryRecord* out, double cp, double cv,
                                                  double d, double h, double pd, double pt,
                                                  double s, double u);
ThermodynamicState* constructThermodynamicState(ThermodynamicState* out, double T, double d,
                                                double h, double p, int phase);
NewtonDerivativesPT* constructNewtonDerivativesPT(NewtonDerivativesPT* out, double p, double pd);
NewtonDerivativesPH* constructNewtonDerivativesPH(NewtonDerivativesPH* out, double h, double hd,
                                                  double ht, double p, double pd, double pt);

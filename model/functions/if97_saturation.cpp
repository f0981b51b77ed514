// The saturation line of IAPWS-IF97 (region 4): the saturation pressure p_s(T), its
// temperature derivative, and the saturation temperature T_s(p), both from the one
// quadratic of the standard (IAPWS-IF97, Eqs. 29 to 31). Above the critical point the
// functions evaluate at it instead of failing.
#include <cmath>

#include "model/functions/function_convention.h"
#include "model/functions/if97_basic.h"
#include "model/functions/if97_range_checks.h"
#include "model/functions/if97_tables.h"

namespace Modelica::Media::Water::IF97_Utilities::BaseIF97::Basic {

namespace {

using if97_tables::saturationCoefficients;

// Critical temperature and pressure (IAPWS-IF97, Eqs. 3 and 4).
constexpr double criticalTemperature = 647.096;
constexpr double criticalPressure = 22064000.0;

// The coefficients A, B, C of the quadratic in p_s^(1/4) at theta (Eq. 30).
struct SaturationQuadratic {
  double A;
  double B;
  double C;
};

SaturationQuadratic saturationQuadratic(double theta) {
  const double* n = saturationCoefficients;
  const double theta2 = theta * theta;
  return {theta2 + n[1] * theta + n[2], n[3] * theta2 + n[4] * theta + n[5],
          n[6] * theta2 + n[7] * theta + n[8]};
}

}  // namespace

// p_s = (2C / (-B + (B^2 - 4AC)^0.5))^4 MPa with theta = T + n_9 / (T - n_10); the
// bound is the triple-point temperature 273.16 K, tested on the unclamped T.
double psat(double T) {
  StringMarkScope texts;
  FunctionFrame frame{"Modelica.Media.Water.IF97_Utilities.BaseIF97.Basic.psat", nullptr};
  FunctionScope scope(frame);
  WorkMemoryScope work;
  const double* n = saturationCoefficients;
  const double Tc = T < criticalTemperature ? T : criticalTemperature;
  checkIF97Range(psatLowTemperature, T >= 273.16, T);
  const double theta = Tc + n[9] * guardedDivide("1", 1.0, "o[1]", Tc - n[10]);
  const SaturationQuadratic q = saturationQuadratic(theta);
  const double D =
      -q.B + checkedPower("(12020.82470247*o[4]-17.073846940092*o[6]-3232555.0322333)^2.0-4.0*("
                          "(1167.0521452767*o[4]+o[6]-724213.16703206)*o[8])",
                          q.B * q.B - 4.0 * q.A * q.C, "0.5", 0.5);
  const double D4 = checkedPower("o[9]", D, "4.0", 4.0);
  const double C4 = q.C * q.C * q.C * q.C;
  return guardedDivide("16000000.0*(o[8]*o[8]*o[8]*o[8])", 16000000.0 * C4, "o[10]", D4);
}

// dp_s/dT = 64e6 (C^3 C' / D^4 - C^4 D' / D^5) Pa/K, the chain rule through theta,
// A, B, C and D = -B + (B^2 - 4AC)^0.5 of psat; no range check.
double dptofT(double T) {
  FunctionFrame frame{"Modelica.Media.Water.IF97_Utilities.BaseIF97.Basic.dptofT", nullptr};
  FunctionScope scope(frame);
  WorkMemoryScope work;
  const double* n = saturationCoefficients;
  const double Tc = T < criticalTemperature ? T : criticalTemperature;
  const double shifted = Tc - n[10];
  const double theta = Tc + n[9] * guardedDivide("1", 1.0, "o[2]", shifted);
  const double dtheta = 1.0 - n[9] * guardedDivide("1", 1.0, "o[3]", shifted * shifted);
  const SaturationQuadratic q = saturationQuadratic(theta);
  const double dA = (2.0 * theta + n[1]) * dtheta;
  const double dB = (2.0 * n[3] * theta + n[4]) * dtheta;
  const double dC = (2.0 * n[6] * theta + n[7]) * dtheta;
  const double discriminant = q.B * q.B - 4.0 * q.A * q.C;
  if (!(discriminant >= 0.0)) reportDomainError("o[25]", discriminant, "sqrt");
  const double root = std::sqrt(discriminant);
  const double D = -q.B + root;
  const double dD = -dB + guardedDivide("2.0*o[20]*o[21]-4.0*(o[22]*o[8]+o[12]*o[23])",
                                        2.0 * q.B * dB - 4.0 * (dA * q.C + q.A * dC),
                                        "2.0*o[26]", 2.0 * root);
  const double D4 = D * D * D * D;
  const double C3 = q.C * q.C * q.C;
  return 64000000.0 * (guardedDivide("o[29]*o[24]", C3 * dC, "o[30]", D4) -
                       guardedDivide("o[29]*o[8]*o[28]", C3 * q.C * dD, "o[31]", D4 * D));
}

// T_s = (n_10 + D - ((n_10 + D)^2 - 4 (n_9 + n_10 D))^0.5) / 2 with
// D = 2G / (-F - (F^2 - 4EG)^0.5) and beta = (p / 1 MPa)^0.25 (Eq. 31); pressures at or
// above the critical pressure evaluate at it.
double tsat(double p) {
  StringMarkScope texts;
  FunctionFrame frame{"Modelica.Media.Water.IF97_Utilities.BaseIF97.Basic.tsat", nullptr};
  FunctionScope scope(frame);
  WorkMemoryScope work;
  checkIF97Range(tsatLowPressure, p > 611.657, p);
  const double* n = saturationCoefficients;
  const double pi = (p < criticalPressure ? p : criticalPressure) * 1e-6;
  const double beta = checkedPower("pi", pi, "0.25", 0.25);
  const double beta2 = checkedPower("pi", pi, "0.5", 0.5);
  const double E = beta2 + n[3] * beta + n[6];
  const double F = n[1] * beta2 + n[4] * beta + n[7];
  const double G = n[2] * beta2 + n[5] * beta + n[8];
  const double root = checkedPower("o[13]", F * F - 4.0 * E * G, "0.5", 0.5);
  const double D = 2.0 * G * guardedDivide("1", 1.0, "o[18]", -F - root);
  const double sum = n[10] + D;
  return (D - checkedPower("(650.17534844798+o[20])^2.0-4.0*(1300.35069689596*(o[19]*o[5])-0."
                           "23855557567849)",
                           sum * sum - 4.0 * (n[9] + n[10] * D), "0.5", 0.5)) /
             2.0 +
         n[10] / 2.0;
}

}  // namespace Modelica::Media::Water::IF97_Utilities::BaseIF97::Basic

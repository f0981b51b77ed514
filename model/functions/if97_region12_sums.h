// Single derivatives of the region 1 and region 2 Gibbs free energy, for the explicit
// property forms that need only one of them: the enthalpies h = R T tau gamma_tau and
// the densities rho = p / (R T pi gamma_pi) of the region boundaries, the isentropic
// enthalpies and the explicit saturated densities.
//
// Two forms: the derivative sums at any (x, y) over power tables that the caller
// builds, and, for a fixed temperature, the same sums folded at compile time into one
// polynomial in the reduced pressure.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>

#include "model/functions/function_convention.h"
#include "model/functions/if97_tables.h"
#include "model/functions/power_sums.h"

namespace if97_region12 {

// sum n I x^(I-1) y^J (the terms with I = 0 drop out).
template <std::size_t N, class XTable, class YTable>
double sumByX(const PowerTerm (&terms)[N], const XTable& x, const YTable& y) {
  double sum = 0.0;
#pragma GCC unroll 64
  for (const PowerTerm& t : terms) {
    if (t.I != 0) sum += t.n * t.I * x.at(t.I - 1) * y.at(t.J);
  }
  return sum;
}

// sum n J x^I y^(J-1) (the terms with J = 0 drop out).
template <std::size_t N, class XTable, class YTable>
double sumByY(const PowerTerm (&terms)[N], const XTable& x, const YTable& y) {
  double sum = 0.0;
#pragma GCC unroll 64
  for (const PowerTerm& t : terms) {
    if (t.J != 0) sum += t.n * t.J * x.at(t.I) * y.at(t.J - 1);
  }
  return sum;
}

// base^k for any integer k, usable at compile time.
constexpr double integerPower(double base, int k) {
  double power = 1.0;
  for (int i = 0; i < (k < 0 ? -k : k); ++i) power *= base;
  return k < 0 ? 1.0 / power : power;
}

// Polynomial coefficients c_0 .. c_Highest in x of a sum at the fixed y0:
// sumByY(terms, x, y0) = sum c_k x^k.
template <int Highest, std::size_t N>
constexpr std::array<double, Highest + 1> foldByY(const PowerTerm (&terms)[N], double y0) {
  std::array<double, Highest + 1> c{};
  for (const PowerTerm& t : terms) {
    if (t.J != 0) c[t.I] += t.n * t.J * integerPower(y0, t.J - 1);
  }
  return c;
}

// The same for sumByX(terms, x, y0) = sum c_k x^k (degree Highest - 1 at most).
template <int Highest, std::size_t N>
constexpr std::array<double, Highest + 1> foldByX(const PowerTerm (&terms)[N], double y0) {
  std::array<double, Highest + 1> c{};
  for (const PowerTerm& t : terms) {
    if (t.I != 0) c[t.I - 1] += t.n * t.I * integerPower(y0, t.J);
  }
  return c;
}

// sum n J tau^(J-1) of an ideal-gas part at the fixed tau0.
template <std::size_t N>
constexpr double idealSumByTau(const PowerTerm (&terms)[N], double tau0) {
  double sum = 0.0;
  for (const PowerTerm& t : terms) sum += t.n * t.J * integerPower(tau0, t.J - 1);
  return sum;
}

// 1 / y for a shifted reduced variable y. An exactly zero y is reported as the
// division by zero of the expanded form's first reciprocal power, with its operand
// texts and the value its numerator has there.
inline double reciprocalOfShift(const char* numeratorText, double numeratorAtZero,
                                const char* denominatorText, double y) {
  if (y == 0.0) reportDivisionByZero(numeratorText, numeratorAtZero, denominatorText, 0.0);
  return 1.0 / y;
}

// sum c_k x^k by Horner's scheme. The folded polynomials have many zero coefficients
// (region 1 has no terms with I = 6, 7, 9 to 20, 22, 24 to 28), and a step that adds
// one is left at its product: adding 0.0 changes a number at most in the sign of a
// zero, a zero stays a zero through the following products, and the next nonzero
// coefficient added gives the same sum for either sign. c_0 is always added, so the
// result is the plain scheme's to the last bit, the sign of a zero result included;
// only a c_0 of -0.0, which would keep the sign, makes the loop add every coefficient.
template <std::size_t M>
double polynomial(const std::array<double, M>& c, double x) {
  const bool skipZeros = !(c[0] == 0.0 && std::signbit(c[0]));
  double sum = c[M - 1];
#pragma GCC unroll 64
  for (std::size_t j = 1; j < M; ++j) {
    const std::size_t k = M - 1 - j;
    sum = skipZeros && k > 0 && c[k] == 0.0 ? sum * x : sum * x + c[k];
  }
  return sum;
}

}  // namespace if97_region12

// ---------------------------------------------------------------------------
// The derivatives at any state, over power tables in the caller's work array o.

namespace if97_region12 {

using Region1X = PowerTable<0, highestI(if97_tables::region1Terms)>;
using Region1Y = PowerTable<lowestJ(if97_tables::region1Terms) - 1,
                            highestJ(if97_tables::region1Terms)>;
// Work array size of the region 1 derivatives.
constexpr int region1WorkSize = Region1X::size + Region1Y::size;

// Region 1 (IAPWS-IF97, Table 4) at x = 7.1 - pi, y = tau - 1.222, ry = 1 / y:
// gamma_tau = sum n x^I J y^(J-1).
inline double region1GammaTau(double* o, double x, double y, double ry) {
  const Region1X xPowers(o, x, 0.0);
  const Region1Y yPowers(o + Region1X::size, y, ry);
  return sumByY(if97_tables::region1Terms, xPowers, yPowers);
}

// gamma_pi = -sum n I x^(I-1) y^J (x falls as pi rises).
inline double region1GammaPi(double* o, double x, double y, double ry) {
  const Region1X xPowers(o, x, 0.0);
  const Region1Y yPowers(o + Region1X::size, y, ry);
  return -sumByX(if97_tables::region1Terms, xPowers, yPowers);
}

using Region2Tau = PowerTable<lowestJ(if97_tables::region2IdealTerms) - 1,
                              highestJ(if97_tables::region2IdealTerms)>;
using Region2Pi = PowerTable<0, highestI(if97_tables::region2ResidualTerms)>;
using Region2Y = PowerTable<0, highestJ(if97_tables::region2ResidualTerms)>;
// Work array size of the region 2 derivatives.
constexpr int region2WorkSize = Region2Tau::size + Region2Pi::size + Region2Y::size;

// Region 2 (IAPWS-IF97, Tables 10 and 11): gamma°_tau + gammar_tau at (pi, tau),
// rtau = 1 / tau.
inline double region2GammaTau(double* o, double pi, double tau, double rtau) {
  const Region2Tau tauPowers(o, tau, rtau);
  const Region2Pi piPowers(o + Region2Tau::size, pi, 0.0);
  const Region2Y yPowers(o + Region2Tau::size + Region2Pi::size, tau - 0.5, 0.0);
  return sumByY(if97_tables::region2IdealTerms, UnitPowers{}, tauPowers) +
         sumByY(if97_tables::region2ResidualTerms, piPowers, yPowers);
}

// The residual gammar_pi = sum n I pi^(I-1) (tau - 0.5)^J, y = tau - 0.5.
inline double region2ResidualGammaPi(double* o, double pi, double y) {
  const Region2Pi piPowers(o, pi, 0.0);
  const Region2Y yPowers(o + Region2Pi::size, y, 0.0);
  return sumByX(if97_tables::region2ResidualTerms, piPowers, yPowers);
}

}  // namespace if97_region12

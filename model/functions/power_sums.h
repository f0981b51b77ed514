// Sums of terms n x^I y^J, the form of every IAPWS-IF97 equation, evaluated over
// tables of powers built once per call by repeated multiplication.
//
// The loops over the constant coefficient tables and over the powers are unrolled
// whole, so that each term is compiled with its exponents and weights as constants;
// the powers are still formed one product after the other and the terms added in table
// order (no reassociation), so the sums are the same to the last bit.
#pragma once

#include <cstddef>

// One term of an IF97 table: exponents I and J and coefficient n.
struct PowerTerm {
  int I;
  int J;
  double n;
};

template <std::size_t N>
constexpr int lowestI(const PowerTerm (&terms)[N]) {
  int lowest = terms[0].I;
  for (const PowerTerm& t : terms) lowest = t.I < lowest ? t.I : lowest;
  return lowest;
}
template <std::size_t N>
constexpr int highestI(const PowerTerm (&terms)[N]) {
  int highest = terms[0].I;
  for (const PowerTerm& t : terms) highest = t.I > highest ? t.I : highest;
  return highest;
}
template <std::size_t N>
constexpr int lowestJ(const PowerTerm (&terms)[N]) {
  int lowest = terms[0].J;
  for (const PowerTerm& t : terms) lowest = t.J < lowest ? t.J : lowest;
  return lowest;
}
template <std::size_t N>
constexpr int highestJ(const PowerTerm (&terms)[N]) {
  int highest = terms[0].J;
  for (const PowerTerm& t : terms) highest = t.J > highest ? t.J : highest;
  return highest;
}

// Powers of one variable for the exponents Lowest..Highest: at(k) = base^k, kept in
// storage of `size` doubles that the caller provides (a part of the function's work
// array). The negative powers are repeated products of reciprocal, which the caller
// forms as a guarded division (and may pass as 0 when Lowest is 0).
template <int Lowest, int Highest>
struct PowerTable {
  static_assert(Lowest <= 0 && Highest >= 0);
  static constexpr int size = Highest - Lowest + 1;
  double* power;

  PowerTable(double* storage, double base, double reciprocal) : power(storage) {
    power[-Lowest] = 1.0;
#pragma GCC unroll 64
    for (int k = 1; k <= Highest; ++k) power[k - Lowest] = power[k - 1 - Lowest] * base;
#pragma GCC unroll 64
    for (int k = -1; k >= Lowest; --k) power[k - Lowest] = power[k + 1 - Lowest] * reciprocal;
  }
  double at(int k) const { return power[k - Lowest]; }
};

// The sums from which a function and its first and second derivatives follow: with
// a_i = n_i x^I_i y^J_i, df/dx = sI / x, d2f/dx2 = sII / x^2, df/dy = sJ / y,
// d2f/dy2 = sJJ / y^2, d2f/dxdy = sIJ / (x y).
struct PowerSums {
  double s;    // sum a_i
  double sI;   // sum I a_i
  double sII;  // sum I (I - 1) a_i
  double sJ;   // sum J a_i
  double sJJ;  // sum J (J - 1) a_i
  double sIJ;  // sum I J a_i
};

template <std::size_t N, class XTable, class YTable>
PowerSums weightedPowerSums(const PowerTerm (&terms)[N], const XTable& x, const YTable& y) {
  PowerSums sums{0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
#pragma GCC unroll 64
  for (const PowerTerm& t : terms) {
    const double a = t.n * x.at(t.I) * y.at(t.J);
    const double I = t.I;
    const double J = t.J;
    sums.s += a;
    sums.sI += I * a;
    sums.sII += I * (I - 1.0) * a;
    sums.sJ += J * a;
    sums.sJJ += J * (J - 1.0) * a;
    sums.sIJ += I * J * a;
  }
  return sums;
}

// The value alone: sum n_i x^I_i y^J_i.
template <std::size_t N, class XTable, class YTable>
double powerSum(const PowerTerm (&terms)[N], const XTable& x, const YTable& y) {
  double sum = 0.0;
#pragma GCC unroll 64
  for (const PowerTerm& t : terms) sum += t.n * x.at(t.I) * y.at(t.J);
  return sum;
}

// A table for a variable that does not occur (all its exponents are 0).
struct UnitPowers {
  double at(int) const { return 1.0; }
};

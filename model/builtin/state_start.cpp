// The volumes' balance start states and the start values of the states.
#include "model/builtin/state_start.h"

#include <string>

#include "model/builtin/bound_parameters_volumes.h"
#include "model/builtin/statement_helpers.h"

// Computes the start values of the states and the balance start of each volume. The texts set here
// are only for the division-by-zero report, so a layer's member needs them before storeStateStart
// divides with it. Volume states skip the division and take one constant shared by all volumes.
void setStateStartTexts(StateStartMember& m, const char* layer) {
  const std::string L = layer;
  const std::string difference = "(" + L + ".T_b_start-" + L + ".T_a_start)";
  m.numerator[stateStartAtLink28] = keepCallText(L + ".UA*" + difference);
  m.numerator[stateStartAtLink36] = keepCallText(difference + "*" + L + ".UA");
  m.denominator = keepCallText(L + ".UAnSta2");
}

void storeStateStart(ChainPass& p, const StateStartMember& m, int placement) {
  if (m.volume) {
    EquationCallScope scope(volumeStartEnthalpyText());
    storeX(p, m.state, volumeStartEnthalpy);
    return;
  }
  const double* W = p.call.W;
  // With start temperatures A = 300 and B = 310, UA = 2 and UAnSta2 = 4: n = 20, q = 5 and the
  // state starts at 305.
  const double n = (W[m.startB] - W[m.startA]) * W[m.UA];
  const double q = guardedDivide(m.numerator[placement], n, m.denominator, W[m.UAnSta2]);
  storeX(p, m.state, W[m.startA] + q);
}

const char* volumeStartEnthalpyText() {
  static const char* const text = keepCallText(
      "Modelica.Media.Water.IF97_Utilities.h_props_pT(\n101325.0, \n328.15, \n"
      "Modelica.Media.Common.IF97BaseTwoPhase(\nphase = 1, \nregion = 1, \np = 101325.0, \n"
      "T = 328.15, \nh = 230313.82555502, \nR = 461.526, \ncp = 4180.89007315006, \n"
      "cv = 3999.05708496152, \nrho = 985.707007424608, \ns = 767.935997194877, \n"
      "pt = 0.0, \npd = 0.0, \nvt = 4.98093759458233E-007, \nvp = -4.4773591631157E-013, \n"
      "x = 0.0, \ndpT = 0.0\n))");
  return text;
}

void storeVolumeStart(ChainPass& p, const VolumeStartMember& v) {
  const double* W = p.call.W;
  storeW(p, v.density, W[v.balanceRhoNominal]);
  const double q = guardedDivide("101325.0", 101325.0, v.denominator, W[v.startDensity]);
  // Mass times specific internal energy, the latter being the enthalpy h less p/d with p = 101325.
  // The mass factor is the same product that is stored next as v.mass.
  storeW(p, v.energy, (W[v.volume] * W[v.rhoNominal]) * (W[v.startEnthalpy] - q));
  storeW(p, v.mass, W[v.volume] * W[v.rhoNominal]);
}

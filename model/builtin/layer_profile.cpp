// The start temperature profile of one wall layer.
#include "model/builtin/layer_profile.h"

#include <string>

#include "model/builtin/family_runs.h"
#include "model/builtin/statement_helpers.h"

namespace {

// The text of the resistance sum from layer first to layer last: one name, or the
// bracketed sum of two.
std::string sumText(const std::string& opa, int first, int last) {
  auto layerR = [&](int j) { return opa + ".lay[" + std::to_string(j) + "].R"; };
  if (first == last) return layerR(first);
  std::string text = "(";
  text.append(layerR(first)).append("+").append(layerR(last)).append(")");
  return text;
}

// The resistance sum from layer first to layer last, added in layer order.
double resistanceSum(const ChainPass& p, const ProfileConstruction& e, int first, int last) {
  double sum = p.call.W[e.layerR[first - 1]];
  for (int j = first + 1; j <= last; ++j) sum = sum + p.call.W[e.layerR[j - 1]];
  return sum;
}

// to + ((from - to)*sum) / E.opa.R, in that order, the quotient guarded.
double profileValue(const ChainPass& p, const ProfileConstruction& e, double sum, int from,
                    int to, const char* numeratorText) {
  const double difference = p.call.W[from] - p.call.W[to];
  const double numerator = difference * sum;
  const double quotient =
      guardedDivide(numeratorText, numerator, e.divisor, p.call.W[e.resistance]);
  return p.call.W[to] + quotient;
}

}  // namespace

void setProfileTexts(ProfileConstruction& e, const char* name) {
  const std::string opa = std::string(name) + ".opa";
  const std::string a = opa + ".T_a_start", b = opa + ".T_b_start";
  // "(first-second)*sum"
  auto numerator = [](const std::string& first, const std::string& second,
                      const std::string& sum) {
    std::string text = "(";
    text.append(first).append("-").append(second).append(")*").append(sum);
    return keepCallText(text);
  };
  for (int j = 1; j <= e.layers; ++j) {
    e.numeratorA[j - 1] = numerator(a, b, sumText(opa, j, e.layers));
    e.numeratorB[j - 1] = numerator(b, a, sumText(opa, 1, j));
  }
  e.divisor = keepCallText(opa + ".R");
}

void storeLayerProfile(ChainPass& p, const ProfileConstruction& e, int j, int from, int to) {
  const int i = j - 1;
  AssignmentWindow window{from, to};
  if (window.take()) {
    const double sumA = resistanceSum(p, e, j, e.layers);
    storeW(p, e.profileA[i], profileValue(p, e, sumA, e.portA, e.portB, e.numeratorA[i]));
  }
  if (window.take()) storeW(p, e.layerA[i], p.call.W[e.profileA[i]]);
  if (window.take()) {
    const double sumB = resistanceSum(p, e, 1, j);
    storeW(p, e.profileB[i], profileValue(p, e, sumB, e.portB, e.portA, e.numeratorB[i]));
  }
  if (window.take()) storeW(p, e.layerB[i], p.call.W[e.profileB[i]]);
}

// The volume temperatures of link 63 and the stratification indicators.
#include "model/builtin/stratification_layers.h"

#include <array>
#include <string>

#include "builtin_variables.h"
#include "model/builtin/statement_helpers.h"
#include "model/builtin/volume_temperature.h"
#include "model/functions/utility_functions.h"

namespace {

// Fills the volume temperatures and derives from them 19 indicators between 0 and 1. An indicator
// turns on when its volume is warmer than the next one, or when the next indicator is already on.
// The call texts are built at first use and passed to framedCall with each evaluation. The
// temperatures must be in W before the indicators are computed.
constexpr int indicators = 19;   // strLay[1..19]; strLay[20] is the constant 0

struct IndicatorTexts {
  const char* step;      // the splice of the temperature step
  const char* cascade;   // the splice of the next indicator (null for k = 19)
};

const IndicatorTexts& textsOf(int k) {
  static const std::array<IndicatorTexts, indicators + 1> texts = [] {
    // One element more than there are indicators, so that k indexes directly; element 0 stays
    // null.
    std::array<IndicatorTexts, indicators + 1> t{};
    const std::string splice = "Buildings.Utilities.Math.Functions.spliceFunction(1, 0, ";
    for (int k = 1; k <= indicators; ++k) {
      t[k].step = keepCallText(splice + portTemperatureName(k) + "-" +
                               portTemperatureName(k + 1) + "-0.0002, 0.0001)");
      if (k < indicators)
        t[k].cascade = keepCallText(splice + "tan.buoHeaTra.strLay.strLay[" +
                                    std::to_string(k + 1) + "]-0.1, 0.0001)");
    }
    return t;
  }();
  return texts[k];
}

// The smooth 0-to-1 step of x around 0 with the indicators' width.
double smoothStep(const char* callText, double x) {
  return framedCall(callText, [x] {
    return Buildings::Utilities::Math::Functions::spliceFunction(1, 0, x, 0.0001);
  });
}

}  // namespace

const char* stratificationStepText(int k) { return textsOf(k).step; }
const char* stratificationCascadeText(int k) { return textsOf(k).cascade; }

void storeStratificationIndicators(ChainPass& p) {
  const double* W = p.call.W;
  // Downward, because strLay[k] reads the strLay[k + 1] stored in this same pass. If only T(10) -
  // T(11) is 1 and the other differences are 0, indicators 19 to 11 become 0, 10 becomes 1, and
  // the cascade then turns 9 to 1 on.
  for (int k = indicators; k >= 1; --k) {
    const IndicatorTexts& texts = textsOf(k);
    const double a =
        smoothStep(texts.step, W[portTemperatureElement(k)] - W[portTemperatureElement(k + 1)] - 0.0002);
    double s = a;
    if (k < indicators) {
      const double b =
          smoothStep(texts.cascade, W[slot::tan_buoHeaTra_strLay_strLay_k[k + 1]] - 0.1);
      s = a + b;
    }
    // With both steps full the sum is 1 + 1 = 2, so the cap keeps the indicator at 1.
    storeW(p, slot::tan_buoHeaTra_strLay_strLay_k[k], s > 1 ? 1 : s);
  }
}

int runVolumeTemperaturesAndLayers(ChainPass& p) {
  // Volumes 1, 15 and 16 are not stored here, yet indicators 1 and 14 to 16 read their
  // temperatures, so those elements must already be filled.
  for (int k = 2; k <= 20; ++k)
    if (k != 15 && k != 16) storeVolumeTemperature(p, k);
  storeStratificationIndicators(p);
  return statementsDone;
}

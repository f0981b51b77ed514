// The section switch and the outputs section.
#include "model/builtin/section_switch.h"

#include <array>

#include "builtin_variables.h"
#include "model/builtin/chain_statics.h"
#include "model/builtin/checked_conversion.h"
#include "model/builtin/fixed_convection.h"
#include "model/builtin/statement_helpers.h"
#include "model/builtin/volume_temperature.h"
#include "model/functions/utility_functions.h"
#include "model/interface/homotopy_continuation.h"
#include "model/interface/model_statics.h"
#include "runtime/real_arrays.h"
#include "runtime/simple_strings.h"
#include "runtime/string_arrays.h"

namespace {

// Carries out the blocks at the change from the initial sections to the outputs and derivatives.
// The initial part restores the controller output, hands over the accepted values and then tests
// the volume pressures, unless the homotopy continuation ends the pass first. The later blocks
// check the boundaries and compute the sensor temperature with the convection that depends on it.
// All of them work on the vectors of the current ChainPass and report through statementsDone or
// passEnded, except the pressure checks, which raise a model error.
constexpr int volumes = 20;

// The texts of volume or boundary k.
struct SwitchTexts {
  const char* pressureCondition;   // "tan.vol[k].dynBal.medium.p >= 0.0"
  const char* boundaryCall;        // the checkBoundary call of tan.boundary[k]
  const char* useP;                // "tan.boundary[k].use_p", for the conversion message
};

// k must lie in 1 ... 20: entry 0 exists only to let k index directly and holds null texts, and
// the index is not tested.
const SwitchTexts& textsOf(int k) {
  static const std::array<SwitchTexts, volumes + 1> texts = [] {
    std::array<SwitchTexts, volumes + 1> t{};
    for (int k = 1; k <= volumes; ++k) {
      t[k].pressureCondition = memberText("tan.vol[{k}].dynBal.medium.p >= 0.0", k);
      t[k].boundaryCall = memberText(
          "Modelica.Fluid.Utilities.checkBoundary(\"WaterIF97\", {\"water\"}, false, "
          "tan.boundary[{k}].use_p, tan.boundary[{k}].X, \"FixedBoundary\")", k);
      t[k].useP = memberText("tan.boundary[{k}].use_p", k);
    }
    return t;
  }();
  return texts[k];
}

// The substance names of the water medium, passed as a String array over this table.
const char* waterSubstanceNames[] = {"water"};

// The pressure message, in the simple-string area.
const char* pressureMessage(double p, double T) {
  const char* text = StringConcat("Pressure (= ", RealToString(p, 1, 0));
  text = StringConcat(text, " Pa) of medium \"");
  text = StringConcat(text, "WaterIF97");
  text = StringConcat(text, "\" is negative\n(Temperature = ");
  text = StringConcat(text, RealToString(T, 1, 0));
  return StringConcat(text, " K)");
}

// Convection element 15: between the ambient and the sensor's layer.
constexpr FixedConvectionMember heatLossOfLayer15 = {
    slot::T_sensor_T, slot::tan_heaWatFit_15_A, slot::tan_heaWatFit_15_dT,
    slot::tan_heaWatFit_15_q_flow, slot::tan_heaWatFit_15_Q_flow};

}  // namespace

const char* pressureConditionText(int k) { return textsOf(k).pressureCondition; }
const char* boundaryCheckCallText(int k) { return textsOf(k).boundaryCall; }

int restoreControllerOutput(ChainPass& p) {
  storeW(p, slot::onOffController_y, Chain.SavedInitialValues[savedSlot::controllerStart]);
  return statementsDone;
}

int endInitialization(ChainPass& p) {
  // storeAcceptedNow copies InitialCall when it is called, so the flag has to be 0 before that
  // call and 1 again before endInitializationSection.
  Model.InitialCall = 0;
  storeAcceptedNow(p.call, 2);
  Model.InitialCall = 1;
  if (endInitializationSection()) return passEnded;
  checkVolumePressures(p);
  return statementsDone;
}

void checkVolumePressures(ChainPass& p) {
  const double* W = p.call.W;
  for (int k = 1; k <= volumes; ++k) {
    const double pressure = W[slot::tan_vol_k_dynBal_medium_p[k]];
    // Written as a negated comparison because NaN >= 0.0 is false, so NaN fails the check too; p <
    // 0.0 would let it pass.
    if (!(pressure >= 0.0)) {
      modelAssert(0, textsOf(k).pressureCondition,
                  pressureMessage(pressure, W[slot::tan_vol_k_dynBal_medium_T[k]]));
    }
    resetModelCall();
  }
}

int checkBoundaries(ChainPass& p) {
  for (int k = 1; k <= volumes; ++k) {
    const SwitchTexts& texts = textsOf(k);
    // Both array wrappers are made inside the framed call, so their work memory is given back
    // after each boundary and does not pile up over the 20 rounds.
    framedCallReleasing(texts.boundaryCall, [&] {
      RealArray massFractions = RealArrayWrap(&p.call.DP[slot::tan_boundary_k_X_1[k]], 1, 1);
      StringArray substanceNames = StringArrayWrap(waterSubstanceNames, 1, 1);
      const int define_p = checkedInteger(p.call.W[slot::tan_boundary_k_use_p[k]], texts.useP);
      Modelica::Fluid::Utilities::checkBoundary("WaterIF97", substanceNames, 0, define_p,
                                                massFractions, "FixedBoundary");
      return 0;
    });
  }
  return statementsDone;
}

int openDerivativesSection(ChainPass& p) {
  // Must precede the convection block, which takes T_sensor.T as one of its operands.
  storeVolumeTemperature(p, 15, chainSlot::sensorRecord);
  runFixedConvectionBlock(p, heatLossOfLayer15);
  return statementsDone;
}

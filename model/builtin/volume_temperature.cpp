// The temperature of a volume at its boundary pressure, with its two call texts.
#include "model/builtin/volume_temperature.h"

#include <array>
#include <string>

#include "builtin_variables.h"
#include "model/builtin/chain_statics.h"
#include "model/builtin/layer_record.h"
#include "model/builtin/statement_helpers.h"
#include "model/builtin/water_state_memo.h"
#include "model/functions/if97_water_properties.h"

namespace {

// Computes a volume's temperature from the boundary pressure and the volume's enthalpy, and stores
// it in the W element of its port temperature. storeVolumeTemperature obtains the property record
// under one call text, can copy it to the chain's slots, and then stores T under a second text.
// The texts are built once and indexed directly by k, which must lie in 1 to 20 because no
// accessor checks it.
constexpr int volumes = 20;

struct VolumeTexts {
  const char* portTemperature;   // T_sensor.T or tan.heaPor[k].T
  const char* record;            // the waterBaseProp_ph call
  const char* temperature;       // the T_props_ph use of the record
};

const VolumeTexts& textsOf(int k) {
  static const std::array<VolumeTexts, volumes + 1> texts = [] {
    std::array<VolumeTexts, volumes + 1> t{};
    const char* record =
        "Modelica.Media.Water.IF97_Utilities.waterBaseProp_ph(tan.boundary[{k}].p, "
        "tan.vol[{k}].dynBal.medium.h, 0, 0)";
    for (int k = 1; k <= volumes; ++k) {
      t[k].portTemperature = k == 15 ? "T_sensor.T" : memberText("tan.heaPor[{k}].T", k);
      t[k].record = memberText(record, k);
      // The record's text is embedded here, so it has to be set first.
      t[k].temperature = keepCallText(
          std::string("Modelica.Media.Water.IF97_Utilities.T_props_ph(\ntan.boundary[") +
          std::to_string(k) + "].p, \ntan.vol[" + std::to_string(k) +
          "].dynBal.medium.h, \n" + t[k].record + ")");
    }
    return t;
  }();
  return texts[k];
}

}  // namespace

const char* portTemperatureName(int k) { return textsOf(k).portTemperature; }

int portTemperatureElement(int k) {
  // This choice must agree with the one in textsOf, or the name and the element would refer to
  // different variables.
  return k == 15 ? slot::T_sensor_T : slot::tan_heaPor_k_T[k];
}

const char* volumeRecordCallText(int k) { return textsOf(k).record; }
const char* volumeTemperatureCallText(int k) { return textsOf(k).temperature; }

double storeVolumeTemperature(ChainPass& p, int k, int recordSlot) {
  const VolumeTexts& texts = textsOf(k);
  // The memos outlive the call, and each volume has its own, so work on one volume does not
  // overwrite what is kept for another.
  static WaterStateMemo kept[volumes + 1];
  IF97BaseTwoPhase aux{};
  framedCall(texts.record, [&] {
    return keptWaterBaseProp_ph(kept[k], &aux, p.call.DP[slot::tan_boundary_k_p[k]],
                                p.call.X[slot::tan_vol_k_dynBal_medium_h[k]], 0, 0);
  });
  // Slot 0 is a valid place for the record; a negative value, the default, means it is not kept.
  if (recordSlot >= 0) keepLayerRecord(recordSlot, aux);
  storeFolded(p, texts.temperature, portTemperatureElement(k), aux.T);
  return aux.T;
}

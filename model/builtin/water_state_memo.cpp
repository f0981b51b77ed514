// The water properties of one state kept for the next call with the same arguments.
#include "model/builtin/water_state_memo.h"

#include <bit>
#include <cstdint>

#include "model/functions/if97_water_properties.h"

bool KeptResultsInUse = true;

namespace {

bool sameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

}  // namespace

IF97BaseTwoPhase* keptWaterBaseProp_ph(WaterStateMemo& memo, IF97BaseTwoPhase* out, double p,
                                       double h, int phase, int region) {
  if (KeptResultsInUse && memo.filled && sameBits(memo.p, p) && sameBits(memo.h, h) &&
      memo.phase == phase && memo.region == region) {
    *out = memo.record;
    return out;
  }
  Modelica::Media::Water::IF97_Utilities::waterBaseProp_ph(out, p, h, phase, region);
  memo = {p, h, phase, region, true, *out};
  return out;
}

// Groups A to D of the data handed down besides the wall layers.
#include "model/builtin/bound_parameters_surface_data.h"

#include <string>

#include "builtin_variables.h"
#include "model/builtin/bound_parameters_elements.h"
#include "model/builtin/bound_parameters_volumes.h"
#include "model/builtin/family_runs.h"
#include "model/builtin/statement_helpers.h"

namespace {

// The arguments of the boundary sources' folded property calls: the pressure, the
// temperature and the IF97 record at that state.
constexpr const char* boundaryCallArguments =
    "(\n101325, \n293.15, \nModelica.Media.Common.IF97BaseTwoPhase(\nphase = 1, \nregion = 1, "
    "\np = 101325, \nT = 293.15, \nh = 84013.0581525969, \nR = 461.526, "
    "\ncp = 4184.79409477555, \ncv = 4157.43685131455, \nrho = 998.206092467947, "
    "\ns = 296.48264655725, \npt = 0.0, \npd = 0.0, \nvt = 2.0698144861508E-007, "
    "\nvp = -4.59071579951415E-013, \nx = 0.0, \ndpT = 0.0\n))";

// A convection or radiation element: its area := 0.05 * the record's area, then (when it
// has one) its fixed coefficient := tan.hFixed.
struct SegmentElement {
  int area;
  // The marker stands for radiation elements, which then have one assignment instead of two.
  int coefficient;   // -1: none
  int recordArea;    // DP
};

// Turns a member number into a segment k from 1 to 20 by testing the four ranges in ascending
// order, so each test relies on the ones before it. Subtracting a family's value at 0 gives the
// one-based k: member 45 is jacket radiation, and 45 - 39 = 6. The top's member, 80, must not come
// here, since it would fall through to the last family with k = 21.
SegmentElement segmentElementOf(int member) {
  if (member < elementOfJacketAmbient(1)) {
    const int k = member - elementOfWaterFitting(0);
    return {slot::tan_heaWatFit_k_A[k], slot::tan_heaWatFit_k_hFixed[k], slot::tan_datTanEnv_A};
  }
  if (member < elementOfJacketRadiation(1)) {
    const int k = member - elementOfJacketAmbient(0);
    return {slot::tan_convJacAmb_k_A[k], slot::tan_convJacAmb_k_hFixed[k], slot::tan_datTanEnv_A};
  }
  if (member < elementOfGasFlue(1)) {
    const int k = member - elementOfJacketRadiation(0);
    return {slot::tan_radJacAmb_k_A[k], -1, slot::tan_datTanEnv_A};
  }
  // The gas-to-flue elements take their area from the flue-wall record, while the three families
  // above use the tank envelope's record.
  const int k = member - elementOfGasFlue(0);
  return {slot::tan_heaGasFlu_k_A[k], slot::tan_heaGasFlu_k_hFixed[k], slot::tan_datFlueWall_A};
}

}  // namespace

// The first value comes from W, where the parameter hand-down stores it, so that step has to run
// earlier; the second is read straight from DP.
void runDrawOffMixing(ChainPass& p, int /*member*/, int from, int to) {
  AssignmentWindow window{from, to};
  if (window.take()) storeW(p, slot::tan_draHeaTra_topMix, p.call.W[slot::tan_topMix]);
  if (window.take()) storeW(p, slot::tan_draHeaTra_mDotMix, p.call.DP[slot::tan_mDotMix]);
}

void runSurfaceElements(ChainPass& p, int member, int from, int to) {
  AssignmentWindow window{from, to};
  const double* DP = p.call.DP;
  // Handled before the segment lookup, which has no range for this member.
  if (member == elementsOfTop) {
    // The top's elements take the record's area whole.
    if (window.take()) storeW(p, slot::tan_convTopAmb_A, DP[slot::tan_datTanEnvTop_A]);
    if (window.take()) storeW(p, slot::tan_convTopAmb_hFixed, DP[slot::tan_hFixed]);
    if (window.take()) storeW(p, slot::tan_radTopAmb_A, DP[slot::tan_datTanEnvTop_A]);
    return;
  }
  const SegmentElement e = segmentElementOf(member);
  // A record area of 2 gives each segment 2 * 0.05 = 0.1.
  if (window.take()) storeW(p, e.area, segmentAreaFactor * DP[e.recordArea]);
  // The coefficient is tested before take() is called, so a radiation element does not use up a
  // window position for an assignment it lacks.
  if (e.coefficient >= 0 && window.take()) storeW(p, e.coefficient, DP[slot::tan_hFixed]);
}

// The text is built on the first call and the same pointer is returned from then on. The start-up
// check makes that first call, so the chain itself finds the text ready.
const char* boundaryDensityCallText() {
  static const char* const text = keepCallText(
      std::string("Modelica.Media.Water.IF97_Utilities.rho_props_pT") + boundaryCallArguments);
  return text;
}

const char* boundaryEnthalpyCallText() {
  static const char* const text = keepCallText(
      std::string("Modelica.Media.Water.IF97_Utilities.h_props_pT") + boundaryCallArguments);
  return text;
}

// The call texts contain no segment number, so all 20 sources share the same two texts and
// constants; k selects just the target slots.
void runBoundaryDefaults(ChainPass& p, int k, int from, int to) {
  AssignmentWindow window{from, to};
  if (window.take())
    storeFolded(p, boundaryDensityCallText(), slot::tan_boundary_k_d[k], boundaryDefaultDensity);
  if (window.take())
    storeFolded(p, boundaryEnthalpyCallText(), slot::tan_boundary_k_h[k], boundaryDefaultEnthalpy);
}

// Texts are built on demand, one per volume, and kept in the array; a null entry means not yet
// built. Index 0 is spare because k runs from 1 to 20, and k is not checked against that range.
const char* balanceDensityCallText(int k) {
  static const char* texts[21] = {};
  if (texts[k] == nullptr)
    texts[k] = memberText(
        "Modelica.Media.Water.IF97_Utilities.rho_props_pT(\ntan.vol[{k}].dynBal.p_start, \n"
        "tan.vol[{k}].dynBal.T_start, \nModelica.Media.Water.IF97_Utilities.waterBaseProp_pT("
        "tan.vol[{k}].dynBal.p_start, tan.vol[{k}].dynBal.T_start, 0))", k);
  return texts[k];
}

// The start mass fraction is copied from the volume's own W element, so runVolumeStep must have
// stored it first. The two assignments can fall in different links: for volume 8, link 26 runs the
// first and link 27 resumes at the second.
void runBalanceStartData(ChainPass& p, int k, int from, int to) {
  AssignmentWindow window{from, to};
  if (window.take())
    storeW(p, slot::tan_vol_k_dynBal_X_start_1[k], p.call.W[slot::tan_vol_k_X_start_1[k]]);
  // The stored number is the same constant for each volume; the volume number enters through the
  // text and the slot.
  if (window.take())
    storeFolded(p, balanceDensityCallText(k), slot::tan_vol_k_dynBal_rho_nominal[k],
                volumeStartDensity);
}

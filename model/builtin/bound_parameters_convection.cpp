// The convective surfaces: each member an area (the record's, or 0.05 times it for a
// segment) and the fixed coefficient tan.hFixed, or one coefficient handed down.
#include "model/builtin/bound_parameters_convection.h"

#include "builtin_variables.h"
#include "model/builtin/bound_parameters_elements.h"
#include "model/builtin/family_runs.h"
#include "model/builtin/statement_helpers.h"

namespace {

// A surface: its area := (segment ? 0.05 * record area : record area), then its fixed
// coefficient := tan.hFixed.
struct Surface {
  int area;
  int coefficient;
  int recordArea;   // DP
  bool segment;
};

Surface surfaceOf(int member) {
  if (member < coefficientFlueToWater) {
    const int k = member + 1;
    return {slot::tan_heaFluWat_k_A[k], slot::tan_heaFluWat_k_hFixed[k],
            slot::tan_datFlueWall_A, true};
  }
  if (member == surfaceOfBaseWater)
    return {slot::tan_heaBasWat_A, slot::tan_heaBasWat_hFixed, slot::tan_datTanEnvBot_A, false};
  if (member == surfaceOfTopWater)
    return {slot::tan_convConBou3_A, slot::tan_convConBou3_hFixed, slot::tan_datTanEnvTop_A,
            false};
  const int k = member - surfaceOfWaterJacket(0);
  return {slot::tan_heaWatJac_k_A[k], slot::tan_heaWatJac_k_hFixed[k], slot::tan_datTanEnv_A,
          true};
}

}  // namespace

void runConvectiveSurfaces(ChainPass& p, int member, int from, int to) {
  AssignmentWindow window{from, to};
  const double* DP = p.call.DP;
  if (member == coefficientFlueToWater) {
    if (window.take()) storeW(p, slot::tan_h_WF_cons, DP[slot::FlueToWaterConvectionCoefficient]);
    return;
  }
  if (member == coefficientGasToFlue) {
    if (window.take()) storeW(p, slot::tan_h_cv_F, DP[slot::GasToFlueConvectionCoefficient]);
    return;
  }
  const Surface s = surfaceOf(member);
  if (window.take())
    storeW(p, s.area, s.segment ? segmentAreaFactor * DP[s.recordArea] : DP[s.recordArea]);
  if (window.take()) storeW(p, s.coefficient, DP[slot::tan_hFixed]);
}

// The water medium's state functions: the state record from its fields, and the
// one-phase state at (p, T) with density and enthalpy by IAPWS-IF97 (region
// determined from p and T).
#include "model/functions/medium_state.h"

#include "model/functions/function_convention.h"
#include "model/functions/if97_water_properties.h"

namespace Modelica::Media::Water::WaterIF97_ph {

ThermodynamicState* ThermodynamicState_Unique3E129710(ThermodynamicState* out, int phase,
                                                      double h, double d, double T, double p) {
  {
    FunctionFrame frame{"Modelica.Media.Water.WaterIF97_ph.ThermodynamicState_Unique'\"3E129710\"'",
                        nullptr};
    FunctionScope scope(frame);
  }
  return constructThermodynamicState(out, T, d, h, p, phase);
}

ThermodynamicState* setState_pTX_Unique3E1352A0(ThermodynamicState* out, double p, double T,
                                                RealArray /*X*/, int /*phase*/) {
  FunctionFrame frame{"Modelica.Media.Water.WaterIF97_ph.setState_pTX_Unique'\"3E1352A0\"'",
                      nullptr};
  FunctionScope scope(frame);
  WorkMemoryScope work;
  const double d = density_pT_Unique3E131EF0(p, T, 0);
  const double h = specificEnthalpy_pT_Unique3E1314C8(p, T, 0);
  return ThermodynamicState_Unique3E129710(out, 1, h, d, T, p);
}

double specificEnthalpy_pT_Unique3E1314C8(double p, double T, int /*unused*/) {
  FunctionFrame frame{
      "Modelica.Media.Water.WaterIF97_ph.specificEnthalpy_pT_Unique'\"3E1314C8\"'", nullptr};
  FunctionScope scope(frame);
  return IF97_Utilities::h_pT(p, T, 0);
}

double density_pT_Unique3E131EF0(double p, double T, int /*unused*/) {
  FunctionFrame frame{"Modelica.Media.Water.WaterIF97_ph.density_pT_Unique'\"3E131EF0\"'",
                      nullptr};
  FunctionScope scope(frame);
  return IF97_Utilities::rho_pT(p, T, 0);
}

}  // namespace Modelica::Media::Water::WaterIF97_ph

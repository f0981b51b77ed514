// The state functions of the model's water medium (Modelica.Media.Water.WaterIF97_ph,
// specialised for this model: the suffix of each Modelica name is part of it): the
// state constructor in declared order and the state from pressure and temperature.
#pragma once

#include "model/functions/records.h"
#include "runtime/array_shape.h"

namespace Modelica::Media::Water::WaterIF97_ph {

// ThermodynamicState_Unique'"3E129710"': the fields in declared order.
ThermodynamicState* ThermodynamicState_Unique3E129710(ThermodynamicState* out, int phase,
                                                      double h, double d, double T, double p);
// setState_pTX_Unique'"3E1352A0"': the one-phase state at (p, T); X and phase are not
// used.
ThermodynamicState* setState_pTX_Unique3E1352A0(ThermodynamicState* out, double p, double T,
                                                RealArray X, int phase);
// specificEnthalpy_pT_Unique'"3E1314C8"' and density_pT_Unique'"3E131EF0"': h and d
// at (p, T); the third argument is not used.
double specificEnthalpy_pT_Unique3E1314C8(double p, double T, int unused);
double density_pT_Unique3E131EF0(double p, double T, int unused);

}  // namespace Modelica::Media::Water::WaterIF97_ph

// Inverse iterations of the IAPWS-IF97 water-property library
// (Modelica.Media.Water.IF97_Utilities.BaseIF97.Inverses): region 3 density from (p, T),
// region 3 density and temperature from (p, h), region 5 temperature from (p, h), the
// densities on the region 1/3 and 2/3 boundaries; and the region 1 and 2 enthalpies
// h(p, T) of BaseIF97.Isentropic. Units: Pa, K, J/kg, kg/m3.
#pragma once

#include <cstdint>

// Several outputs are written through the caller's pointer in declared order, each
// Real in an 8-byte slot and the Integer error flag in the first half of its slot.
struct DensityIteration {
  double d;       // density, kg/m3
  int32_t error;  // 0 (a failed iteration ends in a model error)
};
struct DensityTemperatureIteration {
  double d;       // density, kg/m3
  double T;       // temperature, K
  int32_t error;  // 0
};
struct TemperatureIteration {
  double T;       // temperature, K
  int32_t error;  // 0
};
struct FixedDensityTemperature {
  double dout;  // density inside the region 3 box, kg/m3
  double Tout;  // temperature inside the box, K
};

namespace Modelica::Media::Water::IF97_Utilities::BaseIF97::Inverses {

// Region 3 density at (p, T), relative pressure tolerance delp.
DensityIteration* dofpt3(DensityIteration* out, double p, double T, double delp);
// Region 3 density and temperature at (p, h), relative tolerances delp and delh.
DensityTemperatureIteration* dtofph3(DensityTemperatureIteration* out, double p, double h,
                                     double delp, double delh);
// (din, Tin) moved into the box of region 3 that the (p, h) iteration keeps to.
FixedDensityTemperature* fixdT(FixedDensityTemperature* out, double din, double Tin);
// Region 5 temperature at (p, h), relative enthalpy tolerance reldh.
TemperatureIteration* tofph5(TemperatureIteration* out, double p, double h, double reldh);
// Densities on the region 1/3 boundary (623.15 K) and the region 2/3 boundary.
double dofp13(double p);
double dofp23(double p);

}  // namespace Modelica::Media::Water::IF97_Utilities::BaseIF97::Inverses

namespace Modelica::Media::Water::IF97_Utilities::BaseIF97::Isentropic {

// Specific enthalpy of region 1 and of region 2 at (p, T); no temperature check.
double hofpT1(double p, double T);
double hofpT2(double p, double T);

}  // namespace Modelica::Media::Water::IF97_Utilities::BaseIF97::Isentropic

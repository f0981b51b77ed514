// Conversions of the dimensionless derivative records of the IF97 fundamental
// equations (Modelica.Media.Common): phase-boundary properties from a Gibbs or a
// Helmholtz record, the Newton-iteration derivatives in (p, T) and (p, h), and the
// isochoric heat capacity of a two-phase mixture. Records are passed by value and
// returned through the caller's pointer.
#pragma once

#include "model/functions/records.h"

namespace Modelica::Media::Common {

// Isochoric heat capacity of a two-phase state of quality x between liq and vap.
double cv2Phase(PhaseBoundaryRecord liq, PhaseBoundaryRecord vap, double x, double T,
                double p);
PhaseBoundaryRecord* gibbsToBoundaryProps(PhaseBoundaryRecord* out, GibbsDerivativeRecord g);
PhaseBoundaryRecord* helmholtzToBoundaryProps(PhaseBoundaryRecord* out,
                                              HelmholtzDerivativeRecord f);
NewtonDerivativesPT* Helmholtz_pT(NewtonDerivativesPT* out, HelmholtzDerivativeRecord f);
NewtonDerivativesPH* Helmholtz_ph(NewtonDerivativesPH* out, HelmholtzDerivativeRecord f);

}  // namespace Modelica::Media::Common

// Kernel driver of the LSODAR method: the driver shared with LSODE
// (lsode_driver.cpp) with method switching and root finding switched on.
#include "integration/kernels/lsodar.h"
#include "integration/kernels/lsode_driver.h"

int RPDOC1(OdeRhsCallback f, int* NEQ, double* T, double* Y, double* TOUT, int* INFO,
           double* RTOL, double* ATOL, KernelRealData* rdata, KernelIntData* idata, int* IDID,
           double* DUM, int* LDUM, int* IDUM, int* LIDUM, double* RPAR, int* IPAR,
           OdeJacobianCallback jac, RootCallback g, int* NG, int* JCROSS, int* JROOT) {
  MultistepDriverCall call{true, f,    NEQ,   T,    Y,    TOUT, INFO, RTOL, ATOL,  rdata, idata, IDID,
                           DUM,  LDUM, IDUM, LIDUM, RPAR, IPAR, jac,  g,    NG,   JCROSS, JROOT};
  return multistepDriver(call);
}

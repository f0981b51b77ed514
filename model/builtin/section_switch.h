// The section switch (link 58): the end of the initial sections, the outputs section and
// the opening of the derivatives section. Its four blocks, in chain order:
//   initial equations: onOffController.y := its saved start value;
//   initialization: the acceptance of the initial values, the end check of the global
//     homotopy continuation, the pressure checks of the 20 volumes;
//   level 1 (outputs): the checks of the 20 inflow boundaries;
//   level 2 (derivatives, open through link 245): T_sensor.T and convection element 15.
#pragma once

#include "model/builtin/equation_chain.h"

// Initial-equation block: onOffController.y := SavedInitialValues slot 20.
int restoreControllerOutput(ChainPass& p);

// Initialization block: storeAcceptedValues(d = 2) with InitialCall cleared around it;
// while the homotopy continuation runs below lambda 1, PendingErrorCode -996 and the pass
// ends here; otherwise the pressure checks.
int endInitialization(ChainPass& p);

// For volume k = 1..20: "tan.vol[k].dynBal.medium.p >= 0.0" fails for a negative pressure
// or NaN with "Pressure (= p Pa) of medium \"WaterIF97\" is negative\n(Temperature = T K)"
// (a model error; the later volumes are not checked); the work memory is released after
// each volume.
void checkVolumePressures(ChainPass& p);

// Level-1 block: Modelica.Fluid.Utilities.checkBoundary of each of the 20 boundaries under
// its call text, the work memory released after each.
int checkBoundaries(ChainPass& p);

// Level-2 opening: T_sensor.T from volume 15's record (kept in ChainTemporaries), then the
// convection block of tan.heaWatFit[15].
int openDerivativesSection(ChainPass& p);

// The texts, built once: the condition of volume k's pressure check and the call text of
// boundary k's check.
const char* pressureConditionText(int k);
const char* boundaryCheckCallText(int k);

// How a test model other than a plain ODE model describes itself to the block set-up: the
// table-driven walk of blockB with the declarations of its kind around it.
#pragma once

#include "model/interface/block_definition.h"
#include "model/interface/model_descriptor.h"
#include "model/interface/variable_table.h"

struct ModelKind {
  int modelClass;                   // INFO(1): 1 DAE, 2 HDAE, 3 inline-integrated
  int differentialStates;           // DIM(12): HDAE F_1 unknowns; inline: algebraic unknowns
  int namelessStates;               // DIM(13): unknowns the run time adds after the table's
  int constraintParts[3];           // DIM(17)..DIM(19): an HDAE model's F_3, F_4, F_5
  int derivativeValues;             // length of the derivative view: all states, or more
  const double* namelessStarts;     // start values of the nameless states (or null)
  const double* startDerivatives;   // start derivatives of the table's states (or null)
};

// The definition of a model of the kind given (iopt 2, 3 and 4).
inline void defineModelOfKind(const ModelDescriptor& m, const ModelKind& kind, const int* iopt,
                              int* INFO, int* SIG, int* DIM, double* x0, double* xd0,
                              double* DP, double* work, int* blockArea,
                              char** stringParameters, int* IERR) {
  const int tableStates = countVariables(m.variables).ofType[variableState];
  if (*iopt == 2) {
    if (checkModelDescriptor(m) != 0) *IERR = 1;
    answerDimensions(m, SIG, DIM);
    INFO[0] = kind.modelClass;
    SIG[0] = DIM[0] = tableStates + kind.namelessStates;
    DIM[8] += kind.derivativeValues - tableStates;   // the derivative view's extra values
    DIM[11] = kind.differentialStates;
    DIM[12] = kind.namelessStates;
    for (int k = 0; k < 3; ++k) DIM[16 + k] = kind.constraintParts[k];
  } else if (*iopt == 3) {
    defineBlockStorage(m, kind.derivativeValues, x0, DP, work, blockArea, stringParameters,
                       IERR);
    for (int k = 0; k < kind.namelessStates && kind.namelessStarts != nullptr; ++k)
      x0[tableStates + k] = kind.namelessStarts[k];
    for (int k = 0; k < tableStates && kind.startDerivatives != nullptr; ++k)
      xd0[k] = kind.startDerivatives[k];
  } else if (*iopt == 4) {
    registerInitialValues(m.variables);
  }
}

// The block definition of the linked model (thisModel()) of the kind given, for its
// descriptor: .blockDefinition = defineBlockOfKind<kind>.
template <const ModelKind& kind>
void defineBlockOfKind(int* iopt, int* INFO, int* SIG, int* DIM, double*, double* x0,
                       double* xd0, double* DP, int*, int*, double* work, int* blockArea,
                       char** stringParameters, int* IERR) {
  defineModelOfKind(thisModel(), kind, iopt, INFO, SIG, DIM, x0, xd0, DP, work, blockArea,
                    stringParameters, IERR);
}

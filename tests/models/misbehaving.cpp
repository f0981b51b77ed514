// A model that misbehaves in one chosen way while it describes itself, for the checks of
// the block set-up. The case is the number of the message it provokes (1001 ... 1052),
// taken from Misbehaviour or, when that is 0, from the environment variable
// TARVRUN_MISBEHAVIOUR; 0 is a well-behaved model (states x, v, parameter k, output y),
// 1 a model that fails by itself at iopt 3, 2 a well-behaved model without states (the
// parameter k and the output y = k only), 3 a double work area too short for the layout
// the model writes, 4 a count of indicators beyond any storage, 5 an alias to an unknown
// name, 6 answers the set-up accepts as they are or corrects: model type 3 and indicator
// elements without an indicator signal, 7 a layout with more states than DIM(1) in a work
// area long enough for it, 8 one output announced with room for two elements and two
// outputs defined (only the count of outputs refuses the second). The block-settings
// cases (1015 ... 1035) make one refused settings call and otherwise describe the
// well-behaved model. The model describes itself by its own block-definition routine,
// not by its variable table, which holds the well-behaved model's variables for the
// dimensions of iopt 2.
#include <cstdlib>

#include "model/interface/block_definition.h"
#include "shell/block_settings.h"
#include "shell/parameter_definitions.h"
#include "shell/signal_definitions.h"

// The case in use; a test sets it before the set-up.
int Misbehaviour = 0;

namespace {

const VariableEntry variables[] = {
    parameterEntry("k", "gain", 2.0, 0),
    stateEntry("x", "position", 1.0, 0),
    derivativeEntry("der(x)", "der(position)"),
    stateEntry("v", "velocity", 0.0, 1),
    derivativeEntry("der(v)", "der(velocity)"),
    outputEntry("y", "output"),
};
constexpr int nx = 2, ny = 1, nw = 0, nz = 0;

void misbehavingBlockB(int* iopt, int* INFO, int* SIG, int* DIM, double*, double* x0, double*,
                       double* DP, int*, int*, double* work, int* blockArea, char**, int* IERR);
void chain(ModelCall& c);

const ModelDescriptor misbehaving = {
    .variables = {variables, sizeof variables / sizeof variables[0]},
    .chain = chain,
    .blockDefinition = misbehavingBlockB,
};

// The refused block-settings call of a case 1015 ... 1035 (the set-up goes on). BLO3DE is
// refused with 1017 before the set-up has laid out the scaling vector, so that case calls
// it with iopt 2, the others with iopt 3.
void refusedSetting(int which) {
  double scaling[3] = {1.0, 1.0, 1.0}, value = 0.0;
  int type = 0, ivalue = 0, ierr = 0, length = 0, gu = 1, gxd = 0, kxd = 0;
  auto blo3dd = [&](int t, double v) {
    type = t;
    value = v;
    BLO3DD(&type, &value);
  };
  auto blo3de = [&](int t, int n) {
    type = t;
    length = n;
    BLO3DE(&type, scaling, &length);
  };
  auto blo3di = [&](int t, int v) {
    type = t;
    ivalue = v;
    BLO3DI(&type, &ivalue);
  };
  auto blo3ux = [&](int u, int x, int k) {
    gu = u;
    gxd = x;
    kxd = k;
    BLO3UX(&gu, &gxd, &kxd);
  };
  switch (which) {
    case 1015: blo3dd(9, 1.0); break;          // TYPE beyond 8
    case 1016: blo3dd(2, -5.0); break;         // negative output interval
    case 1017:                                 // before the scaling vector exists
    case 1018: blo3de(1, 3); break;            // three scalings for two states
    case 1019: blo3de(2, 2); break;            // TYPE other than 1
    case 1021: blo3di(7, 4); break;
    case 1022: blo3di(1, 0); break;
    case 1023: blo3di(2, -1); break;
    case 1024: blo3di(3, 2); break;
    case 1025: blo3di(4, 0); break;
    case 1026: blo3di(5, 1); break;
    case 1031: blo3ux(3, 0, 0); break;
    case 1032: blo3ux(1, 2, 0); break;
    case 1033: blo3ux(1, 0, -1); break;
    case 1034:
      type = 0;
      BLO3SID(&type, &value, &ierr);
      break;
    case 1035:
      type = 5;
      BLO3SII(&type, &ivalue, &ierr);
      break;
    default: break;
  }
}

int chosenCase() {
  if (Misbehaviour != 0) return Misbehaviour;
  const char* text = std::getenv("TARVRUN_MISBEHAVIOUR");
  return text ? std::atoi(text) : 0;
}

// iopt 2: the well-behaved answers, then the case's wrong one.
void answer(int which, int* INFO, int* SIG, int* DIM) {
  answerDimensions(misbehaving, SIG, DIM);
  switch (which) {
    case 1001: INFO[0] = 5; break;                       // model type out of range
    case 1002: INFO[1] = 2; break;                       // step events not 0 or 1
    case 1008: INFO[2] = -1; break;                      // analytic Jacobian not 0 or 1
    case 1003: SIG[2] = -1; SIG[4] = -2; break;          // two negative counts: SIG(3) reported
    case 1004: DIM[4] = -4; break;                       // negative dimension DIM(5)
    case 1007: INFO[0] = 2; DIM[12] = 1; break;          // HDAE parts do not add up to DIM(1)
    case 1041: DIM[6] = 0; break;                        // INTEGER parameter without DIM(7)
    case 1043: DIM[5] = 3; break;                        // parameter elements missing
    case 1052: SIG[0] = 1; DIM[0] = 2; DIM[11] = 2; break;  // one state promised with two elements
    case 3: DIM[8] = 2; break;                           // work area shorter than F and Y
    case 4: SIG[3] = 100000; DIM[3] = 100000; break;      // 1e10 indicator elements
    case 5: SIG[6] = SIG[7] = 1; break;                   // one alias
    case 6: INFO[0] = 3; DIM[3] = 5; break;               // DIM(4) x SIG(4) = 0
    case 7: DIM[8] += 1; break;
    case 8: DIM[2] += 1; DIM[8] += 1; break;              // room for a second output element
    case 1017: refusedSetting(which); break;
    case 2:                                               // no states
      SIG[0] = DIM[0] = DIM[11] = 0;
      DIM[8] = 1 + duserElements;
      break;
    default: break;
  }
}

// iopt 3: the well-behaved definitions with the case's wrong one.
void define(int which, double* x0, double* DP, double* work, int* blockArea) {
  if (which == 2) {
    blockArea[0] = 0;
    blockArea[1] = 1;
    work[1 + duserStepFactor] = 1.0;
    defineDoubleParameter("k", "gain");
    DP[0] = 2.0;
    defineOutput("y", "output");
    return;
  }
  blockArea[0] = which == 7 ? nx + 1 : nx;
  blockArea[1] = ny;
  blockArea[2] = nw;
  blockArea[3] = nz;
  if (which != 3) work[nx + ny + duserStepFactor] = 1.0;
  const int badExtents[2] = {2, 0};
  switch (which) {
    case 1038: defineDoubleParameterArray("k", "gain", 7, badExtents); break;
    case 1039: defineDoubleParameterArray("k", "gain", 2, badExtents); break;
    case 1040:
      defineDoubleParameter("k", "gain");
      defineDoubleParameter("k2", "second gain");
      break;
    case 1041: defineIntegerParameter("k", "gain"); break;
    case 1042: break;                                     // the parameter is never defined
    default: defineDoubleParameter("k", "gain"); break;
  }
  DP[0] = 2.0;
  x0[0] = 1.0;
  switch (which) {
    case 1045: defineStateArray("x", "position", 7, badExtents); break;
    case 1046: defineStateArray("x", "position", 2, badExtents); break;
    case 1048: {
      const int three[1] = {3};
      defineStateArray("x", "position", 1, three);
      break;
    }
    default: defineState("x", "position"); break;
  }
  defineStateDerivative("der(x)", "der(position)");
  if (which != 1051 && which != 1052) {
    defineState("v", "velocity");
    defineStateDerivative("der(v)", "der(velocity)");
  }
  defineOutput("y", "output");
  if (which == 1047) defineOutput("y", "output declared twice");
  if (which == 8) defineOutput("y2", "output beyond the announced one");
  if (which == 5) defineNamedAlias("lost", "alias of nothing", "nothere", 1);
  if (which != 1017) refusedSetting(which);
}

void misbehavingBlockB(int* iopt, int* INFO, int* SIG, int* DIM, double*, double* x0, double*,
                       double* DP, int*, int*, double* work, int* blockArea, char**, int* IERR) {
  const int which = chosenCase();
  if (*iopt == 2) answer(which, INFO, SIG, DIM);
  if (*iopt == 3) define(which, x0, DP, work, blockArea);
  if (*iopt == 3 && which == 1) *IERR = 1;               // the model fails by itself
  if (*iopt == 4) {
    setInitialVariable(1, 1, 2.0, 0.0, 0.0, 1.0, 1);
    if (which != 2) setInitialVariable(2, 1, 1.0, 0.0, 0.0, 1.0, 1);
  }
}

void chain(ModelCall& c) {
  if (chosenCase() == 2) {
    c.Y[0] = c.DP[0];
    return;
  }
  c.F[0] = c.X[1];
  c.F[1] = -c.DP[0] * c.X[0];
  c.Y[0] = c.X[0];
}

}  // namespace

const ModelDescriptor& thisModel() { return misbehaving; }

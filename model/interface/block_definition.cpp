// blockB and getModelDimensions of every model: the model's sizes, its declarations and
// its initial-value data, walked from its descriptor and variable table.
#include "model/interface/block_definition.h"

#include "model/interface/model_statics.h"
#include "shell/block_settings.h"
#include "shell/parameter_definitions.h"
#include "shell/signal_definitions.h"

void setBlockDefaults(double* DUSER, int* ModelControl) {
  DUSER[duserFixedStep] = 0.0;
  // 1.0 is the neutral factor, the value anticipateEvents also writes when no scaled step runs.
  DUSER[duserStepFactor] = 1.0;
  DUSER[duserLargestTime] = 0.0;
  ModelControl[controlFixedStep] = 0;
}

namespace {

// Declares one signal of types 2 to 6 by its type.
void defineSignal(int type, const VariableEntry& v) {
  // The default branch takes auxiliaries. Parameters, string parameters and aliases do not get
  // here, because registerVariables handles them in its own cases.
  switch (type) {
    case variableState: defineState(v.name, v.description); break;
    case variableStateDerivative: defineStateDerivative(v.name, v.description); break;
    case variableOutput: defineOutput(v.name, v.description); break;
    case variableInput: defineInput(v.name, v.description); break;
    default: defineAuxiliary(v.name, v.description); break;
  }
}

// Elements of the double work area before DUSER: F, Y, W and Z.
int valuesBeforeDuser(const VariableCounts& c, int nz) {
  // The sum must match the four view lengths that defineBlockStorage writes when it is given the
  // state count. With 3 states, 2 outputs, 4 auxiliaries and nz = 2, DUSER starts at element 11.
  // Inputs take no space.
  return c.ofType[variableState] + c.ofType[variableOutput] + c.ofType[variableAuxiliary] + nz;
}

}  // namespace

// Parameters leave the loop body with continue because their attributes go through
// setParameterAttributes or are not set at all. Aliases and signals break out of the switch to
// share the setSignalAttributes call at the end.
void registerVariables(const VariableTable& table, double* x0, double* DP,
                       char** stringParameters, int* IERR) {
  for (int i = 0; i < table.count; ++i) {
    const VariableEntry& v = table.entries[i];
    const int type = variableType(v);
    const int attributes = variableAttributes(v);
    switch (type) {
      case variableStringParameter:
        defineStringParameter(v.name, v.description);
        // The description doubles as the start value. Only the pointer is stored, so the slot
        // shares the table's text, which must not be written through it.
        if (stringParameters != nullptr)
          stringParameters[v.index] = const_cast<char*>(v.description);
        continue;
      case variableParameter:
        defineDoubleParameter(v.name, v.description);
        if (attributes > 0) setParameterAttributes(attributes);
        DP[v.index] = v.value;
        continue;
      case variableAlias:
        // The target index is passed 1-based, and the sign of v.value gives the alias its
        // direction; zero counts as negative.
        defineAlias(v.name, v.description, aliasCategory(v), v.index + 1, v.value > 0 ? 1 : -1);
        break;
      default:
        defineSignal(type, v);
        if (type == variableState) x0[v.index] = v.value;
        // The test relies on the numeric order of the type constants. blo3co receives only the
        // value, so it has to stay directly behind the declaration of its signal.
        if (type >= variableOutput && (v.flags & variableConstantBit)) blo3co(v.value);
        break;
    }
    if (attributes > 0) setSignalAttributes(attributes);
  }
  // Without a pending error IERR keeps what the caller had in it.
  if (PendingErrorCode != 0) *IERR = PendingErrorCode;
}

void defineBlockStorage(const ModelDescriptor& m, int derivativeValues, double* x0,
                        double* DP, double* work, int* blockArea, char** stringParameters,
                        int* IERR) {
  const VariableCounts c = countVariables(m.variables);
  // The four lengths must be stored before setBlockDefaults is called, since their sum locates
  // DUSER in work. The ModelControl words follow them from blockArea[4].
  blockArea[0] = derivativeValues;
  blockArea[1] = c.ofType[variableOutput];
  blockArea[2] = c.ofType[variableAuxiliary];
  blockArea[3] = m.crossingFunctions;
  setBlockDefaults(work + blockArea[0] + blockArea[1] + blockArea[2] + blockArea[3],
                   blockArea + 4);
  registerVariables(m.variables, x0, DP, stringParameters, IERR);
}

void registerInitialValues(const VariableTable& table) {
  // One counter per type, raised before use: the entries state, parameter, state are numbered
  // state 1, parameter 1, state 2. The numbers follow table order, not v.index.
  int element[variableTypes] = {};
  for (int i = 0; i < table.count; ++i) {
    const VariableEntry& v = table.entries[i];
    const int type = variableType(v);
    if (type < variableParameter || type > variableAuxiliary) continue;
    setInitialVariable(type, ++element[type], v.value, v.min, v.max, v.nominal, variableKind(v));
  }
}

// SIG[3] only tells whether crossing functions exist, while DIM[3] counts them: five give 1 and 5.
// DIM[9], DIM[10] and DIM[14] are not written and keep the caller's values.
void answerDimensions(const ModelDescriptor& m, int* SIG, int* DIM) {
  const VariableCounts c = countVariables(m.variables);
  const int nz = m.crossingFunctions;
  SIG[0] = c.ofType[variableState];
  SIG[1] = c.ofType[variableInput];
  SIG[2] = c.ofType[variableOutput];
  SIG[3] = nz > 0 ? 1 : 0;
  SIG[4] = c.ofType[variableAuxiliary];
  SIG[5] = c.ofType[variableParameter];
  SIG[6] = c.ofType[variableAlias];
  SIG[7] = c.ofType[variableAlias];
  DIM[0] = c.ofType[variableState];
  DIM[1] = c.ofType[variableInput];
  DIM[2] = c.ofType[variableOutput];
  DIM[3] = nz;
  DIM[4] = c.ofType[variableAuxiliary];
  DIM[5] = c.ofType[variableParameter];
  DIM[6] = m.anticipatedPairs;
  DIM[7] = m.snapshotSlots;
  DIM[8] = valuesBeforeDuser(c, nz) + duserElements;
  DIM[11] = c.ofType[variableState];
  DIM[12] = 0;
  DIM[13] = m.chainTemporaries;
  DIM[15] = c.ofType[variableStringParameter];
}

void modelDimensions(const ModelDescriptor& m, int* words) {
  const VariableCounts c = countVariables(m.variables);
  // Words that get no value below must read as 0, since getModelDimensions hands out all of them.
  for (int k = 0; k < modelDimensionWords; ++k) words[k] = 0;
  words[dimensionStates] = c.ofType[variableState];
  words[dimensionNonlinearSystems] = m.nonlinearSystems;
  words[dimensionAuxiliaries] = c.ofType[variableAuxiliary];
  words[dimensionParameters] = c.ofType[variableParameter];
  words[dimensionAnticipatedPairs] = m.anticipatedPairs;
  words[dimensionRelations] = m.relations;
}

// A model with its own blockDefinition handles every iopt itself; only the final error check is
// shared. Otherwise an iopt outside 2 to 4 declares nothing. The return value is always 0, so
// failure shows only in IERR.
int blockB(int* iopt, int* INFO, int* SIG, int* DIM, double* time, double* x0, double* xd0,
           double* DP, int* IP, int* LP, double* work, int* blockArea, char** stringParameters,
           int* IERR) {
  const ModelDescriptor& m = thisModel();
  if (m.blockDefinition != nullptr) {
    m.blockDefinition(iopt, INFO, SIG, DIM, time, x0, xd0, DP, IP, LP, work, blockArea,
                      stringParameters, IERR);
  } else if (*iopt == 2) {
    // An unsound descriptor sets IERR and withholds the column groups, but the dimensions are
    // still answered.
    const bool sound = checkModelDescriptor(m) == 0;
    if (!sound) *IERR = modelFailed;
    // the run time's difference Jacobians read the column groups from here on
    JacobianColumnGroups = sound ? m.columnGroups : nullptr;
    JacobianColumnGroupsLength = sound ? m.columnGroupsLength : 0;
    answerDimensions(m, SIG, DIM);
    if (m.analyticJacobian) INFO[2] = 1;
  } else if (*iopt == 3) {
    defineBlockStorage(m, countVariables(m.variables).ofType[variableState], x0, DP, work,
                       blockArea, stringParameters, IERR);
    if (m.stiff) {
      int type = 3, stiff = 1;
      BLO3DI(&type, &stiff);
    }
  } else if (*iopt == 4) {
    registerInitialValues(m.variables);
  }
  // A pending error replaces the modelFailed set above.
  if (PendingErrorCode != 0) *IERR = PendingErrorCode;
  return 0;
}

void getModelDimensions(int* nx, int* d2, int* d3, int* d4, int* d5, int* d6, int* d7, int* d8,
                        int* d9, int* d10, int* d11) {
  int words[modelDimensionWords];
  modelDimensions(thisModel(), words);
  // Pointer k receives word k, so the parameter order must follow the dimension constants. Every
  // pointer is written and none may be null.
  int* out[modelDimensionWords] = {nx, d2, d3, d4, d5, d6, d7, d8, d9, d10, d11};
  for (int k = 0; k < modelDimensionWords; ++k) *out[k] = words[k];
}

// Picks its words by constant, unlike getModelDimensions, and answers 0 for s3, s4, s8 and s9.
void getModelSizes(int* nx, int* nonlinearSystems, int* s3, int* s4, int* nw, int* np,
                   int* relations, int* s8, int* s9) {
  int words[modelDimensionWords];
  modelDimensions(thisModel(), words);
  *nx = words[dimensionStates];
  *nonlinearSystems = words[dimensionNonlinearSystems];
  *s3 = 0;
  *s4 = 0;
  *nw = words[dimensionAuxiliaries];
  *np = words[dimensionParameters];
  *relations = words[dimensionRelations];
  *s8 = 0;
  *s9 = 0;
}

// Does nothing; its arguments are not read.
void updateStateDifference(int*, double*, double*) {}

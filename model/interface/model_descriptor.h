// What a model supplies to the shared model interface: its variable table, its equation
// chain and a few sizes and tables. The interface (blockB, modelEntry, evaluateModel,
// resetModelState, storeAcceptedValues, getModelDimensions) is the same code for the
// built-in model and for every test model; each model defines thisModel().
#pragma once

#include "model/interface/variable_table.h"
#include "model/model_interface.h"

// The arguments of one model evaluation, as modelEntry receives them.
struct ModelCall {
  int* requestLevel;          // RequestLevel; read, never changed
  int* CallStatus;            // word 0 doneLevel; words 1 and 2 belong to the run time
  double* time;
  double* X;                  // states
  double* XD;                 // state derivatives offered by the caller
  double* U;                  // inputs
  double* DP;                 // real parameters
  int* IP;                    // integer parameters
  int* LP;                    // logical parameters
  double* F;                  // derivatives (written)
  double* Y;                  // outputs (written)
  double* W;                  // auxiliary variables, read and written
  double* Z;                  // crossing functions; relation i (from 1) owns Z[2i-2], Z[2i-1]
  double* DUSER;              // DuserElement
  int* ModelControl;          // ModelControlWord
  char** stringParameters;
  int* IERR;                  // 0 on entry, the result of the call
  int unused;                 // handed on to the chain, not read
};

// The model's equation chain: one pass over its equations at the call's request level.
// It reads the flags of ModelStatics (InitialCall, EventFlag, ...), writes F, Y, W, Z and
// may set doneLevel, DiscreteChanged, RestartRequested and PendingErrorCode.
using ModelChain = void (*)(ModelCall& call);

// The block-definition routine of blockB; a model that describes itself otherwise than by
// its table (a test model that misbehaves on purpose) names its own in the descriptor.
using BlockDefinition = void (*)(int* iopt, int* INFO, int* SIG, int* DIM, double* time,
                                 double* x0, double* xd0, double* DP, int* IP, int* LP,
                                 double* work, int* blockArea, char** stringParameters,
                                 int* IERR);

// One source of an iteration-variable snapshot slot.
enum SnapshotVector { snapshotOfW = 0, snapshotOfF = 1 };
struct SnapshotSource {
  int vector;   // SnapshotVector
  int index;    // 0-based element of W or F
};

// A discrete variable whose change makes event iteration go on.
struct DiscreteVariable {
  const char* name;   // printed by printVariableChange
  int index;          // its element of W
};

struct ModelDescriptor {
  VariableTable variables = {nullptr, 0};
  ModelChain chain = nullptr;
  int crossingFunctions = 0;   // nz: 2 per relation, then any further crossing functions
  int relations = 0;           // relations with hysteresis (ModelDimensions word 8)
  int anticipatedPairs = 0;    // crossing pairs seen by event anticipation (word 7, DIM(7))
  int nonlinearSystems = 0;    // nonlinear systems, QNLmax (word 1)
  const SnapshotSource* snapshots = nullptr;   // iteration-variable snapshot slots
  int snapshotSlots = 0;                       // their number (DIM(8))
  const DiscreteVariable* discretes = nullptr;
  int discreteCount = 0;
  const int* homotopyUnknowns = nullptr;   // elements of W saved and restored by the
  int homotopyUnknownCount = 0;            // global homotopy continuation
  int chainTemporaries = 0;    // the chain's temporaries (DIM(14))
  int stiff = 0;               // 1: declare the stiffness hint (block int 3) at iopt 3
  int analyticJacobian = 0;    // 1: declare an analytic Jacobian (INFO(3)); the chain fills
                               // it when JacobianColumnData is set (model_interface.h)
  void (*resetState)() = nullptr;              // clears the model's own statics (null: none)
  BlockDefinition blockDefinition = nullptr;   // null: the table-driven definition
  int (*selfCheck)() = nullptr;   // the model's own checks of its tables: 0, or 1 after a
                                  // message; run before its first evaluation
  // The groups of structurally independent columns of the state Jacobian, laid out as
  // common/column_group_layout.h says, and their number of ints; null: none (the
  // difference Jacobians go column by column).
  const int* columnGroups = nullptr;
  int columnGroupsLength = 0;
  // The files the model reads tables from by a fixed name, null-terminated; null: none.
  // The run time counts them among the files a run reads from its start on, before the
  // model has opened them, so that no output is written over one.
  const char* const* tableFiles = nullptr;
};

// The descriptor of the model linked into the program.
const ModelDescriptor& thisModel();

// Checks a descriptor against the capacities of ModelStatics and its own table (the
// column groups' layout included): 0, or 1 after printing "Model descriptor: ...". The
// model's own table checks (selfCheck) are not part of it: they run before the model's
// first evaluation (checkModelTables), so that a run that only defines the model (writing
// the input file) does not build the tables only the evaluation needs.
int checkModelDescriptor(const ModelDescriptor& model);

// The model's own table checks, once per run: 0 when they passed (now or before), else 1
// (the checks print their message the first time).
int checkModelTables(const ModelDescriptor& model);

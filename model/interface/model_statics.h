// The model's private state between evaluations: the flags of the evaluation entry and
// its event iteration, the relation data, the accepted-value snapshots and the histories
// of event anticipation. One record; the statics that the run time reads by name
// (ModelTime, PendingErrorCode, EventFlag, InitialCallTime, ...) are declared in
// model/model_interface.h and stay separate.
#pragma once

#include "model/model_interface.h"

// Capacities of the per-model arrays; checkModelDescriptor refuses a model beyond them.
constexpr int relationCapacity = 128;          // relations with hysteresis
constexpr int snapshotCapacity = 160;          // iteration-variable snapshot slots
constexpr int discreteCapacity = 8;            // discrete variables
constexpr int nonlinearSystemCapacity = 64;    // nonlinear systems (QNLmax)
constexpr int homotopyUnknownCapacity = 32;    // unknowns of the homotopy systems
constexpr int modelDimensionWords = 11;        // ModelDimensions

// Words of ModelDimensions.
enum ModelDimensionWord {
  dimensionStates = 0,
  dimensionNonlinearSystems = 1,
  dimensionAuxiliaries = 4,
  dimensionParameters = 5,
  dimensionAnticipatedPairs = 7,
  dimensionRelations = 8,
};

// Times of the snapshots after a reset and at every start call.
constexpr double noSolutionTime = -1e33;

// The statics of event anticipation for fixed-step methods (values after the reset of a
// start call in brackets).
struct AnticipationStatics {
  double AnticipationStep = 0;        // the fixed step h, learned from the first step [0]
  double LastEventCallTime = 1e30;    // time of the last event call [1e30]
  double WindowEnd1 = -1e30;          // end of the first scaled step [-1e30]
  double WindowEnd2 = -1e30;          // end of the second scaled step [-1e30]
  double StepReferenceTime = 0;       // where the next step's length is measured from [t]
  double PreviousCallTime = -1e30;    // time of the last call [-1e30]
  double EarlierCallTime = -1e30;     // PreviousCallTime one step earlier [t]
  double LastStepFraction = 1.0;      // length of the last step in units of h [1]
  double EarlierStepFraction = 1.0;   // length of the second-last step [1]
  double StepFactor = 1.0;            // w, the factor of the first scaled step [1]
  double SecondStepFactor = 1.0;      // 2 - w, the factor of the second one [1]
  // Crossing-function values: this call, the end of the last, second-last and third-last
  // step; entry k belongs to Z[k].
  double CrossingHistory[4][2 * relationCapacity + 1] = {};
};
enum CrossingHistoryRow { historyCurrent = 0, historyLast, historySecondLast, historyThirdLast };

// Verdicts of the model's own table checks (ModelStatics::TablesChecked).
enum TableCheckVerdict { tablesNotChecked = 0, tablesSound = 1, tablesFaulty = 2 };

struct ModelStatics {
  int TablesChecked = tablesNotChecked;   // the model's table checks, before its first evaluation
  // Flags of the evaluation entry.
  int InitialCall = 0;               // 1 during the first pass of a start call, and after it
  int StartCallFlag = 0;             // 1 from the start of a start call to its finish
  int ParametersChanged = 0;         // ModelControl word 8 differs from the previous call
  int LastParameterChangeCount = 0;  // ModelControl word 8 at the previous call
  int RestartRequested = 0;          // a pass after which it is set is repeated
  int DiscreteChanged = 0;           // a relation or discrete variable changed in this pass
  int EventIterationRound = 0;       // passes in the current call
  int EventRoundCounter = 0;         // passes with EventFlag set over the whole run
  int MaxEventIterations = 25;       // the event-iteration limit (block int setting 3)
  double EventEpsilon = 1e-10;       // hysteresis per unit of scale (block double setting 4)
  double ModelTolerance = 0;         // tolerance of the nonlinear systems (double setting 5)
  int InitCounter = 0;               // start calls made
  int InitPhase = 0;                 // cleared before every further pass
  int ModelDimensions[modelDimensionWords] = {};   // taken on the start call
  // Continuation of the initialization by global homotopy.
  int GlobalHomotopyActive = 0;                 // the continuation is running
  int HomotopyRestoreRequest = 0;               // 1: restore the saved unknowns, 0: save them
  double HomotopyStep = 0.1;                    // the current lambda step
  double HomotopyLambdaAtReduction = 0;         // lambda of the last step reduction
  double HomotopySavedUnknowns[homotopyUnknownCapacity] = {};   // at the last accepted lambda
  // Evaluation counters of the nonlinear systems, cleared on every start call.
  int NonlinearResidualCounts[nonlinearSystemCapacity] = {};
  int NonlinearJacobianCounts[nonlinearSystemCapacity] = {};

  // Relation i (from 1): evaluated in the current event call, and its state (0 false, 1
  // true; crossingRelation's other services keep further bits).
  int RelationLock[relationCapacity + 1] = {};
  int RelationState[relationCapacity + 1] = {};
  // Relation i at index i - 1: the scale of its hysteresis, its difference, the offset kept
  // by crossingRelation and the signed offset it reports.
  double RelationScale[relationCapacity + 1] = {};
  double RelationDifference[relationCapacity + 1] = {};
  double RelationStoredOffset[relationCapacity + 1] = {};
  double RelationIndicatorOffset[relationCapacity + 1] = {};

  // Accepted-value snapshots of the iteration variables and the discrete variables.
  double LastSolution[snapshotCapacity] = {};
  double LastSolutionTime = noSolutionTime;
  double PreviousSolution[snapshotCapacity] = {};
  double PreviousSolutionTime = noSolutionTime;
  double DiscretePreValues[discreteCapacity] = {};

  AnticipationStatics anticipation;
};

// The model's statics (one instance for the process).
extern ModelStatics Model;

// Back to the values at program start (for tests).
void resetModelStatics();

// The words and codes the run time and a model exchange at every call: the model's
// status codes, the ModelControl words, the DUSER elements, the model's Jacobian column
// groups and the two model statics every model-side error report reads. The model defines the statics (model/); the run
// time's layers read them through this header alone.
#pragma once

// IERR of modelEntry and blockB.
enum ModelStatus {
  modelOk = 0,                       // success
  modelFailed = 1,                   // model error, after its error report
  modelTerminate = -999,             // the model asked to terminate (successful end)
  modelTerminateNoMessage = -998,    // the model asked to terminate without message
};

// Words of ModelControl (11 ints shared with the model).
enum ModelControlWord {
  controlEventAnticipation = 0,   // 2 for EULER, 0 otherwise
  controlMessageFlags = 1,        // 0x2 event log, 0x40/0x80/0x100 nonlinear, 0x400 quiet, 0x8000 norms
  controlSingularSystems = 2,     // bit 1: allow inconsistent singular systems
  controlKeepStartPoint = 3,      // keep the nonlinear start point during perturbations
  controlAcceptedStep = 4,        // accepted-step mode
  controlFixedStep = 5,           // the model asks for fixed-step integration
  controlStepRestart = 6,         // the model's step-restart request
  controlResultWritten = 7,       // result file written with lz or lw
  controlParameterChanges = 8,    // parameter-change counter
  controlEventFlag = 9,           // copy of the model's EventFlag
  controlStartFromKnown = 10,     // start from known values
  modelControlWords = 11,
};

// Elements of DUSER.
enum DuserElement {
  duserFixedStep = 0,          // fixed step of the default method (when positive)
  duserStepFactor = 1,         // event-anticipation step factor
  duserNextTimeEvent = 2,      // time of the next time event (1e30 or more: none)
  duserLargestTime = 3,        // largest time magnitude seen by the sample operators
  duserElements = 4,
};

// Jacobian column groups of the model (layout owned by the Jacobian code); null when none.
extern const int* JacobianColumnGroups;
extern int JacobianColumnGroupsLength;

// Model statics read by the model-side error report.
extern double ModelTime;          // time of the current model evaluation
extern int PendingErrorCode;      // 1 model error, -996/-997 homotopy, -998 stop, -999 terminate

// The contract between the run time and a model: what every model (the built-in
// one or a test model) provides, and the model statics the run time reads.
#pragma once

// Request levels of a model evaluation.
enum RequestLevel {
  requestStart = 0,
  requestOutputs = 1,
  requestDerivatives = 2,
  requestAllVariables = 3,
  requestCrossings = 4,
  requestEvent = 5,
  requestTerminal = 7,
};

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

// Block-definition routine: iopt 1 nothing, 2 dimensions (SIG, DIM), 3 registration, 4 counting.
// Returns 0; a pending model error comes back in IERR.
int blockB(int* iopt, int* INFO, int* SIG, int* DIM, double* time, double* x0, double* xd0,
            double* DP, int* IP, int* LP, double* work, int* blockArea, char** stringParameters,
            int* IERR);

// Evaluation entry at a request level; CallStatus word 0 := requestLevel after success.
// Returns 0; the result of the call is IERR.
int modelEntry(int* requestLevel, int* CallStatus, double* time, double* X, double* XD,
                double* U, double* DP, int* IP, int* LP, double* F, double* Y, double* W,
                double* Z, double* DUSER, int* ModelControl, char** stringParameters, int* IERR);

// Clears the model's private state between runs; returns the delay release's result.
int resetModelState();

// Records accepted values after an accepted integration step (d, e, f, g = 1, 0, 0, 1).
void storeAcceptedValues(double* time, double* X, double* XD, double* U, double* DP, int* IP,
                         int* LP, double* F, double* Y, double* W, double* Z, double* DUSER,
                         int* ModelControl, char** stringParameters, int* d, int* e, int* f,
                         int* g);

// Model dimensions (11 values); the first is the number of states.
void getModelDimensions(int* nx, int* d2, int* d3, int* d4, int* d5, int* d6, int* d7, int* d8,
                        int* d9, int* d10, int* d11);

// Model statics the run time reads or writes.
extern double ModelTime;          // time of the current model evaluation
extern int PendingErrorCode;      // 1 model error, -996/-997 homotopy, -998 stop, -999 terminate
extern double HomotopyLambda;     // 1.0 at load
extern int HomotopyUsed;
extern int EventFlag;             // 1 during an event call
extern double InitialCallTime;    // time of the start call
extern const char* const ModelLibraries[];  // null-terminated list of library names

// Jacobian column groups of the model (layout owned by the Jacobian code); null when none.
extern const int* JacobianColumnGroups;
extern int JacobianColumnGroupsLength;

// Jacobian column slots filled around a level-2 evaluation by the Jacobian adapters.
extern int* JacobianColumnData;
extern int JacobianColumnCount;
extern int* DaeJacobianColumnData;
extern int DaeJacobianColumnCount;

// Block-profiling descriptor read by the end report.
struct BlockProfileRecord {
  int calls;
  double minTime, maxTime, totalTime;
  const char* name;
};
extern int BlockProfileCount;
extern BlockProfileRecord* BlockProfiles;

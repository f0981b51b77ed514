// The built-in model. Until its generated sections are in place this is the least
// model: no variables, no crossing functions, nothing to evaluate.
#include "model/model_interface.h"
#include "shell/time_events.h"

double ModelTime = 0;
// modelEntry sets this to 0 at the start of each evaluation and blockB hands it out when it is not
// 0, so a code survives only until the next evaluation.
int PendingErrorCode = 0;
double HomotopyLambda = 1.0;
int HomotopyUsed = 0;
int EventFlag = 0;
double InitialCallTime = 0;
const char* const ModelLibraries[] = {nullptr};
const int* JacobianColumnGroups = nullptr;
int JacobianColumnGroupsLength = 0;
int* JacobianColumnData = nullptr;
int JacobianColumnCount = 0;
int* DaeJacobianColumnData = nullptr;
int DaeJacobianColumnCount = 0;
int BlockProfileCount = 0;
BlockProfileRecord* BlockProfiles = nullptr;

void blockB(int* iopt, int*, int* SIG, int* DIM, double*, double*, double*, double*, int*, int*,
            double*, int* blockArea, char**, int* IERR) {
  if (*iopt == 2) {
    for (int i = 0; i < 8; ++i) SIG[i] = 0;
    for (int i = 0; i < 20; ++i) DIM[i] = 0;
  } else if (*iopt == 3) {
    for (int i = 0; i < 4; ++i) blockArea[i] = 0;
  }
  // Writes IERR only for a pending error; otherwise the caller's value stays, so the caller has to
  // give it one beforehand.
  if (PendingErrorCode != 0) *IERR = PendingErrorCode;
}

void modelEntry(int* requestLevel, int* CallStatus, double* time, double*, double*, double*,
                double*, int*, int*, double*, double*, double*, double*, double* DUSER, int*,
                char**, int* IERR) {
  PendingErrorCode = 0;
  ModelTime = *time;
  // Only these two levels rewrite the next time event. This model schedules none, so the slot gets
  // 1e100, a time that no ordinary run reaches.
  if (*requestLevel == requestStart || *requestLevel == requestEvent) DUSER[duserNextTimeEvent] = 1e100;
  CallStatus[0] = *requestLevel;
  *IERR = 0;
}

void resetModelState() { resetSampleOperators(); }

// With no states or variables there is nothing to record, so the call leaves all its arguments
// unchanged.
void storeAcceptedValues(double*, double*, double*, double*, double*, int*, int*, double*,
                         double*, double*, double*, double*, int*, char**, int*, int*, int*,
                         int*) {}

void getModelDimensions(int* nx, int* d2, int* d3, int* d4, int* d5, int* d6, int* d7, int* d8,
                        int* d9, int* d10, int* d11) {
  *nx = *d2 = *d3 = *d4 = *d5 = *d6 = *d7 = *d8 = *d9 = *d10 = *d11 = 0;
}

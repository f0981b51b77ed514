// The model statics, defined once for every model.
#include "model/interface/model_statics.h"

double ModelTime = 0;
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

ModelStatics Model;

void resetModelStatics() {
  // A fresh record brings back every member's default, TablesChecked included, so the next
  // evaluation runs the model's table checks again.
  Model = ModelStatics{};
  // These globals live outside the record and need resetting one by one; the Jacobian and block
  // profile pointers keep their values.
  ModelTime = 0;
  PendingErrorCode = 0;
  HomotopyLambda = 1.0;
  HomotopyUsed = 0;
  EventFlag = 0;
  InitialCallTime = 0;
}

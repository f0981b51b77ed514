// The model statics every test model provides, as the generated model defines them.
#include "model/model_interface.h"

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

// The block set-up (TRUSE) and the block-name services.
//
// TRUSE runs, in order: reset of the block settings, the block name, blockB with iopt 1
// and 2, the rewrite and the checks of INFO, SIG and DIM, the model's storage (state
// vectors, double work area, integer block area, string-parameter table), the start of
// the parameter and signal definitions, the run time's own signals (dummy state,
// indicator array), blockB with iopt 3, the completeness checks, the block description,
// the model's experiment defaults with the reconciled output grid, the initial-variable
// arrays and blockB with iopt 4.
#include "shell/block_setup.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "integration/error_norm_statistics.h"
#include "model/model_interface.h"
#include "shell/block_define.h"
#include "shell/block_listing.h"
#include "shell/block_settings.h"
#include "common/error_texts.h"
#include "common/messages.h"
#include "shell/parameter_definitions.h"
#include "shell/signal_definitions.h"
#include "shell/signal_table.h"
#include "common/simulator_state.h"
#include "common/work_storage.h"

namespace {

constexpr int numberOfBlocks = 1;
constexpr char blockNames[] = "trblock ";
constexpr char subroutineNames[] =
    "trblockBtrblockCtrblockFtrblockGtrblockHtrblockJtrblockKtrblockPtrblockStrblockTtrblockV";
constexpr int subroutinesPerBlock = 11;

// Reports a block-interface code at the error level with the block name as first text.
void setupError(int code, const char* blockName, const int* ints, int width = 8) {
  const int level = 1;
  reportBlockError(&code, "", &level, ints, nullptr, nullptr, blockName, nullptr, nullptr,
                   nullptr, nullptr, nullptr, nullptr, width);
}

// Allocates one block of length elements of a type; returns the allocator's error.
int allocate(int length, int type, int* index) {
  int count = 1, error = 0;
  allocWorkStorage(index, &length, &count, &type, &error);
  return error;
}

}  // namespace

void reconcileOutputGrid(double t0, double* tEnd, double* dT, int* n) {
  if (!(*tEnd > t0)) *tEnd = t0;
  if (*n <= 0) {
    if (*dT > 0) {
      *n = 0;
    } else {
      *n = 100;
      *dT = 0;
    }
  } else if (*dT <= 0) {
    *dT = 0;
  } else if (*tEnd > t0) {
    const double span = *tEnd - t0;
    if (span / *n <= *dT) {
      *dT = span / *n;
    } else {
      const double intervals = std::round(span / *dT);
      *n = intervals < 2147483647.0 ? static_cast<int>(intervals) : 2147483647;
    }
  }
}

void TRUSE(int* blockNumber, int* definitionMode, int* INFO, int* DIM, double* startTime,
           int* x0Index, int* xd0Index, int* xScaleIndex, double* blockDoubles, int* blockInts,
           int* gxd, int* kxd, int* IERR) {
  SimulatorState& state = currentState();
  BlockState& block = state.block;
  WorkStorageSlice& slots = state.workStorage;

  // 1-3: slots, block settings, block name.
  *IERR = 0;
  slots.dp = slots.ip = slots.lp = slots.duser = slots.blockLayout = slots.luser = 0;
  block.dim9 = block.dim10 = 0;
  block.duser = nullptr;
  block.modelControl = nullptr;
  block.stringParameters = nullptr;
  block.blockNumber = *blockNumber;
  resetBlockSettings(IERR);
  if (*IERR) return void(*IERR = 1);
  char blockName[9];
  blockNameById(blockNumber, blockName, IERR, 8);
  blockName[8] = '\0';
  if (*IERR) return void(*IERR = 1);

  // 4: iopt 1, the instantiation flag.
  int SIG[blockSigWords] = {};
  double scratch[2] = {0.0, 0.0};
  int iopt = 1;
  INFO[0] = 0;
  blockDefine(blockNumber, &iopt, INFO, SIG, DIM, startTime, &scratch[0], &scratch[1], IERR);
  if (*IERR) return void(*IERR = 1);
  int instantiation = INFO[0];

  // 5: iopt 2, the dimensions.
  for (int i = 0; i < blockSigWords; ++i) SIG[i] = 0;
  for (int i = 0; i < blockInfoWords; ++i) INFO[i] = 0;
  for (int i = 0; i < blockDimWords; ++i) DIM[i] = 0;
  iopt = 2;
  blockDefine(blockNumber, &iopt, INFO, SIG, DIM, startTime, &scratch[0], &scratch[1], IERR);
  if (*IERR) return void(*IERR = 1);

  // 6: rewrite DIM (DIM(k) is DIM[k - 1]). A product beyond the int range is kept at the
  // largest int, which no allocation can serve.
  const long long indicators = static_cast<long long>(DIM[3]) * SIG[3];
  DIM[3] = indicators > INT_MAX ? INT_MAX : indicators < INT_MIN ? INT_MIN : static_cast<int>(indicators);
  DIM[6] = 0;
  DIM[7] = 0;
  DIM[9] = 15;
  DIM[10] = 0;
  DIM[13] = DIM[15];
  DIM[14] = 0;
  DIM[15] = 0;

  // 7: checks.
  if (INFO[0] < 0 || INFO[0] > 3) {
    setupError(1001, blockName, &INFO[0]);
    return void(*IERR = 1);
  }
  if (INFO[1] < 0 || INFO[1] > 1) {
    setupError(1002, blockName, &INFO[1]);
    return void(*IERR = 1);
  }
  if (INFO[2] < 0 || INFO[2] > 1) {
    setupError(1008, blockName, &INFO[2]);
    return void(*IERR = 1);
  }
  for (int i = 0; i < blockSigWords; ++i) {
    if (SIG[i] < 0) {
      const int ints[2] = {i + 1, SIG[i]};
      setupError(1003, blockName, ints);
      return void(*IERR = 1);
    }
  }
  for (int i = 0; i < blockDimWords; ++i) {
    if (DIM[i] < 0) {
      const int ints[2] = {i + 1, DIM[i]};
      setupError(1004, blockName, ints);
      return void(*IERR = 1);
    }
  }
  // An HDAE model's states: F_1 and F_2 unknowns, and the multipliers that its index-1
  // or index-2 constraint part (F_3 or F_4, declared in DIM(17) and DIM(18)) determines.
  const long long multipliers = INFO[0] == 2 ? std::max({DIM[16], DIM[17], 0}) : 0;
  if (INFO[0] == 2 && static_cast<long long>(DIM[11]) + DIM[12] + multipliers != DIM[0]) {
    const int ints[3] = {DIM[0], DIM[11], DIM[12]};
    setupError(1007, blockName, ints);
    return void(*IERR = 1);
  }

  // A model without states gets the run time's dummy state: one state and one derivative
  // more to define, and a state vector of one element for its start value.
  const bool dummyState = DIM[11] == 0 && DIM[12] == 0;
  if (dummyState && DIM[0] == 0) {
    SIG[0] += 1;
    DIM[0] = 1;
  }
  block.infoWords[0] = INFO[0];
  block.infoWords[1] = INFO[1];
  block.infoWords[2] = INFO[2];
  block.dim9 = DIM[8];
  block.dim10 = DIM[9];

  // 8: state vectors x0, xd0, scaling.
  *x0Index = *xd0Index = *xScaleIndex = 0;
  const int nx = DIM[0];
  if (nx > 0) {
    int indices[3] = {0, 0, 0}, lengths[3] = {nx, nx, nx}, count = 3, type = storageDouble,
        error = 0;
    allocWorkStorage(indices, lengths, &count, &type, &error);
    if (error) return void(*IERR = error);
    allocErrorNormStatistics(nx);
    *x0Index = indices[0];
    *xd0Index = indices[1];
    *xScaleIndex = indices[2];
  }
  block.x0Index = *x0Index;
  block.xd0Index = *xd0Index;
  block.xScaleIndex = *xScaleIndex;

  // 9-11: double work area, integer block area, string-parameter table.
  block.duser = nullptr;
  block.modelControl = nullptr;
  block.stringParameters = nullptr;
  block.stringParameterSlots = 0;
  if (DIM[8] > 0) {
    const int error = allocate(DIM[8], storageDouble, &slots.duser);
    if (error) return void(*IERR = error);
  }
  if (DIM[9] > 0) {
    const int error = allocate(DIM[9], storageInt1, &slots.blockLayout);
    if (error) return void(*IERR = error);
    block.modelControl = workInts(storageInt1, slots.blockLayout) + 4;
  }
  if (DIM[13] > 0) {
    // The table holds pointers: it is an array of pointers, not a slot of 4-byte words.
    block.stringParameters =
        static_cast<char**>(std::calloc(static_cast<size_t>(DIM[13]), sizeof(char*)));
    if (!block.stringParameters) return void(*IERR = 3);
    block.stringParameterSlots = DIM[13];
  }

  // 12-13: start of the definitions.
  startParameterDefinitions(blockName, blockNumber, &SIG[5], DIM, definitionMode, IERR);
  if (*IERR) return void(*IERR = 1);
  const int required[7] = {SIG[0], SIG[1], SIG[2], SIG[3], SIG[4], SIG[0], SIG[6]};
  const int requiredElements[7] = {DIM[0], DIM[1], DIM[2], DIM[3], DIM[4], DIM[0], SIG[7]};
  startSignalDefinitions(required, requiredElements, definitionMode, IERR);
  if (*IERR) return void(*IERR = 1);

  // 14-15: scaling vector, start values.
  setBlockInfo(nx, *xScaleIndex);
  double* x0 = nx > 0 ? workDoubles(*x0Index) : nullptr;
  double* xd0 = nx > 0 ? workDoubles(*xd0Index) : nullptr;
  double* scaling = nx > 0 ? workDoubles(*xScaleIndex) : nullptr;
  for (int k = 0; k < nx; ++k) {
    x0[k] = 0.0;
    xd0[k] = 0.0;
    scaling[k] = 1.0;
  }
  *startTime = 0.0;

  // 16-17: the run time's own signals.
  if (dummyState) {
    defineState("_dummy", "dummy");
    if (x0) x0[0] = 1.0;
    defineStateDerivative("_derdummy", "derdummy");
  }
  if (DIM[3] > 0) {
    const int extents[1] = {DIM[3]};
    defineIndicatorArray("Z", "Indicator signals", 1, extents);
  }

  // 18-19: iopt 3, the model registers its variables; the DUSER view follows F, Y, W, Z.
  int scratchSig[blockSigWords] = {};
  int scratchDim[blockDimWords] = {};
  iopt = 3;
  blockDefine(blockNumber, &iopt, INFO, scratchSig, scratchDim, startTime, x0, xd0, IERR);
  // 20-22: nameless states, errors of iopt 3, completeness.
  for (int k = 0; k < DIM[12]; ++k) defineState("", "");
  if (*IERR) return void(*IERR = 1);
  // The views F, Y, W and Z are cut from the double work area by the counts the model wrote
  // into BlockLayout, and the dispatchers copy them into vectors of DIM(1), DIM(3), DIM(5)
  // and DIM(4) elements: counts beyond either would make them read or write outside. An
  // HDAE model's derivative view may hold its constraint parts after the states: the
  // integration receives it in a vector of all its parts.
  if (const int* layout = block.modelControl ? block.modelControl - 4 : nullptr) {
    const long long parts = static_cast<long long>(DIM[11]) + DIM[12] + DIM[16] + DIM[17] +
                            DIM[18];
    const int derivativeLimit =
        INFO[0] == 2 && parts > DIM[0] && parts <= INT_MAX ? static_cast<int>(parts) : DIM[0];
    const int limits[4] = {derivativeLimit, DIM[2], DIM[4], DIM[3]};
    long used = 0;
    bool fits = true, within = true;
    for (int i = 0; i < 4; ++i) {
      fits = fits && layout[i] >= 0;
      within = within && layout[i] <= limits[i];
      used += layout[i];
    }
    if (!fits || used > DIM[8]) {
      printMessageFormat(messageError,
                         "The block layout of the model (nx = %d, ny = %d, nw = %d, nz = %d)\n"
                         "does not fit into its double work area of %d elements.\n",
                         layout[0], layout[1], layout[2], layout[3], DIM[8]);
      return void(*IERR = 1);
    }
    if (!within) {
      printMessageFormat(messageError,
                         "The block layout of the model (nx = %d, ny = %d, nw = %d, nz = %d)\n"
                         "exceeds its dimensions (DIM(1) = %d, DIM(3) = %d, DIM(5) = %d, "
                         "DIM(4) = %d).\n",
                         layout[0], layout[1], layout[2], layout[3], limits[0], limits[1],
                         limits[2], limits[3]);
      return void(*IERR = 1);
    }
    block.duser = used < DIM[8] ? workDoubles(slots.duser) + used : nullptr;
  }

  checkParameterDefinitions(IERR);
  if (*IERR) return void(*IERR = 1);
  checkSignalDefinitions(IERR);
  if (*IERR) return void(*IERR = 1);

  // 23-25: description, experiment defaults, output grid.
  int modelType = INFO[0], stepEvents = INFO[1], analyticJacobian = INFO[2];
  storeBlockDescription(blockName, &instantiation, &modelType, &stepEvents, &analyticJacobian,
                        SIG, DIM, 8);
  getBlockSettings(blockDoubles, blockInts, gxd, kxd);
  reconcileOutputGrid(*startTime, &blockDoubles[0], &blockDoubles[1], &blockInts[5]);
  block.startTime = *startTime;
  block.gxd = *gxd;
  block.kxd = *kxd;

  // 26-27: initial-variable arrays, iopt 4.
  if (allocInitialVariables() != 0) return void(*IERR = 1);
  iopt = 4;
  blockDefine(blockNumber, &iopt, INFO, scratchSig, scratchDim, startTime, x0, xd0, IERR);
  if (*IERR) return void(*IERR = 1);
}

void blockSetupReset(int* blockNumber, int* INFO, int* IERR) {
  WorkStorageSlice& slots = currentState().workStorage;
  slots.dp = slots.ip = slots.lp = slots.duser = slots.blockLayout = slots.luser = 0;
  resetBlockSettings(IERR);
  int SIG[blockSigWords] = {}, DIM[blockDimWords] = {}, iopt = 1;
  double time = 0.0, scratch[2] = {0.0, 0.0};
  INFO[0] = 0;
  blockDefine(blockNumber, &iopt, INFO, SIG, DIM, &time, &scratch[0], &scratch[1], IERR);
}

void releaseBlockStorage() {
  SimulatorState& state = currentState();
  BlockState& block = state.block;
  WorkStorageSlice& slots = state.workStorage;
  int count = 1, unused = 0;
  if (block.dim9 > 0 && slots.duser != 0) {
    int type = storageDouble;
    freeWorkStorage(&slots.duser, &unused, &count, &type);
  }
  if (block.dim10 > 0 && slots.blockLayout != 0) {
    int type = storageInt1;
    freeWorkStorage(&slots.blockLayout, &unused, &count, &type);
  }
  std::free(block.stringParameters);
  block.stringParameters = nullptr;
  block.stringParameterSlots = 0;
  block.duser = nullptr;
  block.modelControl = nullptr;
  block.dim9 = block.dim10 = 0;
  slots.duser = slots.blockLayout = slots.luser = 0;
}

void releaseModelBlock() {
  SimulatorState& state = currentState();
  BlockState& block = state.block;
  releaseBlockStorage();
  releaseParameterDefinitions();
  releaseSignalTable();
  freeErrorNormStatistics();
  int vectors[3] = {block.x0Index, block.xd0Index, block.xScaleIndex};
  int type = storageDouble, unused = 0;
  for (int& index : vectors) {
    int count = 1;
    if (index > 0) freeWorkStorage(&index, &unused, &count, &type);
  }
  block.x0Index = block.xd0Index = block.xScaleIndex = 0;
}

void TRBLOCK(int* blockNumber, char* names, int* capacity, int* IERR, int nameWidth) {
  *IERR = 0;
  if (*capacity < subroutinesPerBlock) {
    const int ints[2] = {*capacity, subroutinesPerBlock};
    setupError(1009, "", ints, 0);
    *IERR = 1;
    return;
  }
  if (*blockNumber < 1 || *blockNumber > numberOfBlocks) {
    const int ints[2] = {*blockNumber, numberOfBlocks};
    setupError(1010, "", ints, 0);
    *IERR = 1;
    return;
  }
  const char* first = subroutineNames + (*blockNumber - 1) * subroutinesPerBlock * 8;
  for (int k = 0; k < subroutinesPerBlock; ++k) {
    char* field = names + static_cast<long>(k) * nameWidth;
    for (int c = 0; c < nameWidth; ++c) field[c] = c < 8 ? first[k * 8 + c] : ' ';
  }
}

void blockNameIndex(const char* name, int* index, int* IERR, int nameLength) {
  *IERR = 0;
  int length = nameLength;
  while (length > 0 && (name[length - 1] == ' ' || name[length - 1] == '\0')) --length;
  if (length == 0) {
    *index = numberOfBlocks;
    return;
  }
  for (int b = 0; b < numberOfBlocks; ++b) {
    const char* entry = blockNames + b * 8;
    bool equal = true;
    for (int c = 0; c < 8 || c < length; ++c) {
      const char a = c < length ? name[c] : ' ';
      const char e = c < 8 ? entry[c] : ' ';
      if (a != e) {
        equal = false;
        break;
      }
    }
    if (equal) {
      *index = b + 1;
      return;
    }
  }
  char text[81];
  std::snprintf(text, sizeof text, "%.*s", length < 80 ? length : 80, name);
  setupError(1011, text, nullptr, 0);
  *IERR = 1;
}

void blockNameById(int* blockNumber, char* name, int* IERR, int width) {
  *IERR = 0;
  if (*blockNumber < 1 || *blockNumber > numberOfBlocks) {
    const int ints[2] = {*blockNumber, numberOfBlocks};
    setupError(1010, "", ints, 0);
    *IERR = 1;
    return;
  }
  const char* entry = blockNames + (*blockNumber - 1) * 8;
  for (int c = 0; c < width; ++c) name[c] = c < 8 ? entry[c] : ' ';
}

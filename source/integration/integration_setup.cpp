// Model set-up and integration start-up: the block set-up with the layout of the driver's
// value vectors and the setting defaults, the model's start call for the initial-value
// calculation, the preparation of one integration run, the release of the vectors, and
// the stubs of the absent real-time link.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "integration/control_messages.h"
#include "integration/driver_vectors.h"
#include "integration/integration_driver.h"
#include "integration/block_interface.h"
#include "common/error_texts.h"
#include "common/messages.h"

namespace {

using driver::state;

// Room for the method name in messages.
char nameBuffer[methodNameWidth + 1];

// Both allocators keep 0 as the mark for "no storage": the index is cleared before the request and
// again on an error, so the release functions skip a vector that was never obtained.
int allocDoubles(int length, int* index) {
  int one = 1, type = storageDouble, error = 0;
  *index = 0;
  allocWorkStorage(index, &length, &one, &type, &error);
  if (error != 0) *index = 0;
  return error;
}

int allocInts(int length, int* index) {
  int one = 1, type = storageInt4, error = 0;
  *index = 0;
  allocWorkStorage(index, &length, &one, &type, &error);
  if (error != 0) *index = 0;
  return error;
}

// Releases a vector when its index is positive and then clears the index, so a second release of
// the same vector does nothing.
void freeDoubles(int* index) {
  if (*index > 0) {
    int one = 1, type = storageDouble;
    freeWorkStorage(index, nullptr, &one, &type);
  }
  *index = 0;
}

void freeInts(int* index) {
  if (*index > 0) {
    int one = 1, type = storageInt4;
    freeWorkStorage(index, nullptr, &one, &type);
  }
  *index = 0;
}

// Lengths are summed in 64 bits: a model's dimensions cannot wrap the vector sizes.
bool fitsInt(long long v) { return v >= 0 && v <= 1000000000LL; }

}  // namespace

// Fixes the vector layout, then allocates, then fills the setting defaults. It needs
// relativeTimeEpsilon to be set already, because the default of tEps is derived from it. A failure
// returns at once with status 1, and setupSimulationModel then terminates the block.
void setupDimensions(int* INFO, int* DIM, double* D, int* I, int* status) {
  *status = 0;
  IntegrationState& s = state();
  SimulatorState& st = currentState();
  ExperimentSettings& e = st.experiment;
  s.modelClass = INFO[0];
  s.stepEvents = INFO[1];
  s.analyticJacobian = INFO[2] != 0 ? 1 : 0;
  s.inputSignalStatus = 0;

  s.nx = DIM[0];
  s.neq = DIM[0];
  s.nu = DIM[1];
  s.ny = DIM[2];
  s.nz = DIM[3];
  s.ng = DIM[3];
  s.nw = DIM[4];
  s.dim9 = DIM[8];
  s.dim10 = DIM[9];
  s.dim11 = DIM[10];
  // Nine sizes are copied from DIM[11] to DIM[19], then entries 2 to 4 are replaced: an HDAE model
  // takes them from DIM[16] to DIM[18], with negative values raised to 0.
  for (int k = 0; k < 9; ++k) s.declaredHdae[k] = DIM[11 + k];
  // The constraint parts F_3, F_4 and F_5 of an HDAE model: DIM(14) and DIM(16) carry the
  // string table and the chain's temporaries by the time they arrive here, so an HDAE model
  // declares its constraint parts in DIM(17) to DIM(19). Other models have none.
  for (int k = 2; k < 5; ++k)
    s.declaredHdae[k] = s.modelClass == classHDAE ? std::max(DIM[14 + k], 0) : 0;
  for (int k = 0; k < 9; ++k) s.hdaeSizes[k] = s.declaredHdae[k];
  s.hdaeSum = s.declaredHdae[0] + s.declaredHdae[1] + s.declaredHdae[2] + s.declaredHdae[3] +
              s.declaredHdae[4];
  s.neqOverdetermined = s.hdaeSum;
  if (s.nx < 0 || s.nu < 0 || s.ny < 0 || s.nz < 0 || s.nw < 0) {
    *status = 1;
    return;
  }

  // Section positions: X at 1, then U, Y, Z, W, XD, the iteration area.
  const long long nx = s.nx;
  // The leading 1 is slot 0, which holds the time. With nx=2, nu=1, ny=1 and no Z or W, preLength
  // is 7 and valueLength is 7+10+1=18; the positions become X 1, U 3, Y 4, Z, W and XD 5, and the
  // iteration area 7, which equals preLength.
  const long long preLength = 2 * nx + s.nu + s.ny + s.nz + s.nw + 1;
  const long long valueLength = preLength + 5 * nx + 1;
  // Checked before the narrowing to int. valueLength is the larger of the two lengths, so this one
  // test covers preLength and the positions as well.
  if (!fitsInt(valueLength)) {
    *status = 1;
    return;
  }
  s.posX = 1;
  s.posU = s.posX + s.nx;
  s.posY = s.posU + s.nu;
  s.posZ = s.posY + s.ny;
  s.posW = s.posZ + s.nz;
  s.posXD = s.posW + s.nw;
  s.posIteration = s.posXD + s.nx;
  s.valueLength = static_cast<int>(valueLength);
  s.preEventLength = static_cast<int>(preLength);
  if (allocDoubles(s.valueLength, &s.valueIndex) != 0 ||
      allocDoubles(s.preEventLength, &s.preEventIndex) != 0) {
    *status = 1;
    return;
  }
  // A model without states gets none of these vectors. The work vector has at least nx entries: an
  // HDAE model with hdaeSum 7 and nx 5 gets 7, one with hdaeSum 3 gets 5.
  if (s.nx > 0) {
    s.derivativeWorkLength = s.modelClass == classHDAE ? s.hdaeSum : s.nx;
    if (s.derivativeWorkLength < s.nx) s.derivativeWorkLength = s.nx;
    if (allocDoubles(s.derivativeWorkLength, &s.derivativeWork) != 0 ||
        allocDoubles(s.nx, &s.kernelY) != 0 || allocDoubles(s.nx, &s.yprime) != 0 ||
        allocDoubles(s.nx, &s.atol) != 0 || allocDoubles(s.nx, &s.rtol) != 0) {
      *status = 1;
      return;
    }
  }
  // Both vectors are sized by nz, the declared number of crossing functions; the model may later
  // reduce ng but not raise it above nz.
  if (s.nz > 0) {
    if (allocInts(s.nz, &s.jcross) != 0 || allocInts(s.nz, &s.jroot) != 0) {
      *status = 1;
      return;
    }
  }

  e.stopTime = D[0];
  e.increment = D[1];
  e.h0 = D[2];
  e.hMin = D[3];
  e.hMax = D[4];
  e.tolerance = D[5];
  e.delayMin = D[6];
  e.fixedStep = D[7];
  e.fmax = I[0];
  e.ordmax = I[1];
  e.dense = I[3];
  e.nCom = I[5];
  e.grid = gridEquidistant;
  e.nt = 1;
  e.evgrid = 1;
  e.error = 0;
  e.jac = s.analyticJacobian;
  e.xd0c = 0;
  e.evu = 1;
  e.evuord = 0;
  e.f3 = s.declaredHdae[2] > 0 ? 1 : 0;
  e.f4 = s.declaredHdae[3] > 0 ? 1 : 0;
  e.f5 = s.declaredHdae[4] > 0 ? 1 : 0;
  e.debug = 0;
  e.pdebug = 100;
  e.eviter = 20;
  // With relativeTimeEpsilon at 1e-14 this gives 1e-12.
  e.tEps = 100.0 * s.relativeTimeEpsilon;
  e.evEps = 1e-10;
  e.tscale = 1.0;
  e.fexcep = 1;
  e.shared = 1;
  e.memkey = 2473;

  int st2 = 0;
  // The block's method code in I[2] is handled here and not copied with the other integers above.
  // The method has to be settled before methodDescription is asked about it.
  methodDefault(&I[2], &st2);
  if (st2 != 0) {
    *status = 1;
    return;
  }
  // An HDAE model runs with jac 0 even if it reported an analytic Jacobian; s.analyticJacobian
  // keeps what the model declared.
  if (e.jac != 0 && s.modelClass == classHDAE) e.jac = 0;
  int ignored = 0;
  methodDescription(&ignored, &st2);
  if (st2 != 0) {
    *status = 1;
    return;
  }
  OutputFlags& o = st.output;
  // A block value of 2 gives lprec 0, every other value gives 1. initialModelCall maps this back
  // to 2 or 3 for the model.
  o.lprec = I[4] == 2 ? 0 : 1;
  o.lx = 1;
  o.lxd = 0;
  o.lu = 1;
  o.ly = 1;
  o.lz = 0;
  o.lw = 1;
  o.la = 1;
  o.lperf = 0;
  o.levent = 0;
  o.lres = 1;
  o.lshare = 0;
  o.lform = 1;
}

// TRUSE delivers the dimensions, block defaults and start vectors; setupDimensions turns them into
// driver state. A TRUSE failure returns its own status, while a later failure first terminates the
// block and then reports 1.
void setupSimulationModel(int* blockNumber, int* definitionMode, const char* nodeName,
                          int* status, int nodeNameLength) {
  *status = 0;
  IntegrationState& s = state();
  SimulatorState& st = currentState();
  s.blockNumber = *blockNumber;
  // The name is blank-padded to eight characters and cut there: "AB" becomes "AB" and six blanks.
  // A null pointer or a zero length leaves it all blank.
  std::memset(s.nodeName, ' ', 8);
  for (int k = 0; k < 8 && k < nodeNameLength && nodeName != nullptr && nodeName[k] != '\0'; ++k)
    s.nodeName[k] = nodeName[k];
  s.nodeName[8] = '\0';
  // Has to precede setupDimensions, which multiplies this value into a default.
  s.relativeTimeEpsilon = 1e-14;

  int INFO[3] = {};
  int DIM[20] = {};
  double blockDoubles[8] = {};
  int blockInts[6] = {};
  int gxd = 0, kxd = 0;
  double startTime = 0.0;
  VectorPositions& v = st.vectorPositions;
  // The start vectors are returned as storage indices in vectorPositions, and
  // freeIntegrationVectors releases them later.
  TRUSE(blockNumber, definitionMode, INFO, DIM, &startTime, &v.startValues, &v.startDerivatives,
        &v.xScale, blockDoubles, blockInts, &gxd, &kxd, status);
  if (*status != 0) return;
  st.experiment.startTime = startTime;
  st.clock.time = startTime;
  st.block.gxd = gxd;
  st.block.kxd = kxd;
  setupDimensions(INFO, DIM, blockDoubles, blockInts, status);
  if (*status != 0) {
    int ignored = 0;
    blockTerminate(blockNumber, nullptr, &ignored);
    *status = 1;
  }
}

// Hands the settings to the model, presets its inputs, calls blockStart and checks what comes
// back. startIntegration relies on the results: neq, ng, the model's event time and the updated
// xd0.
void initialModelCall(int* status) {
  *status = 0;
  IntegrationState& s = state();
  SimulatorState& st = currentState();
  const ExperimentSettings& e = st.experiment;
  const bool fixed = s.properties.fixedStep != 0;
  const double doubles[5] = {e.tEps, e.delayMin, e.stopTime, e.evEps, e.tolerance};
  // Bit 0 of debug is not passed on; it switches on the bits chosen by pdebug, while the other
  // debug bits pass unchanged. With debug 1, pdebug 10 gives 0x46 and pdebug 100 gives 0x10C6.
  int flags = e.debug & ~1;
  if (e.debug & 1) {
    if (e.pdebug > 4) flags |= 0x2 | 0x4;
    if (e.pdebug > 9) flags |= 0x40;
    if (e.pdebug > 10) flags |= 0x80;
    if (e.pdebug > 79) flags |= 0x1000;
  }
  const int ints[4] = {st.output.lprec == 0 ? 2 : 3, flags, e.eviter, fixed ? 1 : 0};
  int* control = driver::modelControl();
  if (control != nullptr) {
    // A fixed-step method of order 1 gets 2, any other method 0. A model whose controlFixedStep
    // entry is set is refused when the result is 0. Without a control vector the test is skipped.
    control[controlEventAnticipation] = (fixed && s.properties.order == 1) ? 2 : 0;
    if (control[controlFixedStep] != 0 && control[controlEventAnticipation] == 0) {
      control::message(79, 0);
      *status = 1;
      return;
    }
  }
  // Zero stands for "no fixed step" and also avoids a division by zero.
  s.fixedStepReciprocal = (fixed && e.fixedStep != 0.0) ? 1.0 / e.fixedStep : 0.0;
  putIntegrationSettings(doubles, ints);

  int* jc = driver::jcross();
  // Entries the model leaves alone stay 0, which passes the range check after the start call.
  for (int i = 0; i < s.nz; ++i) jc[i] = 0;
  double* XD = driver::XD();
  const double* xd0 = driver::xd0();
  for (int i = 0; i < s.nx; ++i) XD[i] = xd0[i];
  // An inline model finds a copy of the start states directly behind XD, followed by one zero.
  // These nx+1 values lie in the iteration area, for which the value vector reserves 5*nx+1
  // entries.
  if (s.modelClass == classInline && s.nx > 0) {
    const double* x0 = driver::x0();
    double* after = XD + s.nx;
    for (int i = 0; i < s.nx; ++i) after[i] = x0[i];
    after[s.nx] = 0.0;
  }
  // Preset to the current time, so a model that schedules nothing leaves a value that is not later
  // than T, and startIntegration then sees no pending model event.
  s.modelEventTime[0] = s.modelEventTime[1] = driver::T();
  // The model evaluates on its own Y and W views: the outputs and auxiliary variables
  // preset from the initial-value entries reach it only through this copy.
  blockPresetValues(driver::Y(), s.ny, driver::W(), s.nw);
  // In and out: the declared sizes go in, and the model may return smaller ones.
  int sizes[2] = {s.nx, s.nz};
  int st2 = 0;
  blockStart(&s.blockNumber, &driver::T(), driver::x0(), XD, driver::U(), s.modelEventTime, jc,
             sizes, &st2);
  if (st2 != 0) {
    *status = 1;
    return;
  }
  // The derivatives from the start call must go back to xd0, because startIntegration reloads XD
  // from there.
  double* xd0w = driver::xd0();
  for (int i = 0; i < s.nx; ++i) xd0w[i] = XD[i];
  // The model may use fewer equations than declared, but the vectors hold just nx entries. With nx
  // 6 and a returned 4, neq becomes 4 and nx stays 6.
  if (sizes[0] < 0 || sizes[0] > s.nx) {
    control::message(42, 1, {sizes[0], s.nx});
    *status = 1;
    return;
  }
  s.neq = sizes[0];
  if (sizes[1] < 0 || sizes[1] > s.nz) {
    control::message(43, 1, {sizes[1], s.nz});
    *status = 1;
    return;
  }
  s.ng = sizes[1];
  // Each crossing direction in use must be -1, 0 or 1. The message counts the entries from 1.
  for (int i = 0; i < s.ng; ++i) {
    if (jc[i] < -1 || jc[i] > 1) {
      control::message(44, 1, {i + 1, jc[i]});
      *status = 1;
      return;
    }
  }
}

namespace {

void printStepNote(double dT) {
  char field[24];
  int precision = 5;
  formatRealField(&dT, nullptr, &precision, field, 11);
  char text[96];
  snprintf(text, sizeof text, "... communication stepsize DT changed to %s", field);
  control::note(0, text);
}

// Common failure exit of startIntegration: the method's work storage is released before status is
// set, so a failed start leaves none behind. The callers ignore the result.
bool startFails(int* status) {
  methodFreeWork();
  *status = 1;
  return true;
}

}  // namespace

// Settles the communication step and time range, renews the method's storage, loads the start
// values and resets the counters and flags of the main loop. initialModelCall must have run
// before, since neq, ng and the model's event time are read here.
void startIntegration(int* status) {
  *status = 0;
  IntegrationState& s = state();
  SimulatorState& st = currentState();
  ExperimentSettings& e = st.experiment;
  s.action = actionStart;
  {
    int mode = 0, lookupStatus = 0;
    char name[methodNameWidth + 1] = "        ";
    methodLookup(&e.method, name, &mode, &lookupStatus, methodNameWidth);
    if (lookupStatus != 0) {
      startFails(status);
      return;
    }
  }
  // Communication step.
  const double span = e.stopTime - e.startTime;
  double step = 0.0;
  // When both nCom and increment are given, the smaller step wins. Over a span of 10 with nCom
  // 100, an increment of 0.5 is cut to 0.1 and stored back, while 0.05 stays. With one of them
  // given, that one decides; with neither, the start fails.
  if (e.nCom > 0 && e.increment > 0.0) {
    const double byCount = span / e.nCom;
    if (e.increment > byCount) {
      // Differences up to 1e-12 count as rounding and are replaced without a note.
      const bool changed = std::fabs(byCount - e.increment) > 100.0 * s.relativeTimeEpsilon;
      e.increment = byCount;
      if (changed) printStepNote(e.increment);
    }
    step = e.increment;
  } else if (e.nCom > 0) {
    step = span / e.nCom;
  } else if (e.increment > 0.0) {
    step = e.increment;
  } else {
    control::message(40, 1);
    startFails(status);
    return;
  }
  // Fixed-step methods: the communication step is a multiple of the fixed step.
  const double h = e.fixedStep;
  // For h below the step, the nearest multiple is taken: step 0.1 and h 0.03 give m=3 and a step
  // of 0.09, with a note. As h is smaller than the step, m is at least 1. For h above the step,
  // the step is raised to h.
  if (s.properties.fixedStep != 0 && h != 0.0 && h != step && std::isfinite(h) && h > 0.0) {
    if (h < step) {
      const double m = std::floor(step / h + 0.5);   // a double: no int conversion to overflow
      if (std::fabs(step / h - m) > 1e-6) {
        char text[160];
        snprintf(text, sizeof text,
                 "NOTE: Adjusting communication step-size\n from %g to %g which is closest "
                 "multiple of fixed step-size",
                 step, m * h);
        printMessageLine(text);
      }
      step = m * h;
    } else {
      char text[160];
      snprintf(text, sizeof text,
               "NOTE: Increasing communication step-size\n from %g to fixed step-size %g.", step,
               h);
      printMessageLine(text);
      step = h;
    }
  }
  s.communicationStep = step;
  // A usable time grid overrides the start and stop times with its first and last entry; a missing
  // or empty one falls back to them.
  if (e.grid == gridTimeGrid && e.tgrid != nullptr && e.ntgrid > 0) {
    s.gridStart = e.tgrid[0];
    s.gridStop = e.tgrid[e.ntgrid - 1];
  } else {
    s.gridStart = e.startTime;
    s.gridStop = e.stopTime;
  }
  {
    double* ky = driver::kernelY();
    double* yp = driver::yprime();
    double* X = driver::X();
    double* XD = driver::XD();
    const double* x0 = driver::x0();
    const double* xd0 = driver::xd0();
    // Runs over nx, whereas the scaled fill further down covers neq. When neq is smaller, the
    // remaining kernel entries therefore stay 0.
    for (int i = 0; i < s.nx; ++i) {
      ky[i] = 0.0;
      yp[i] = 0.0;
      X[i] = x0[i];
      XD[i] = xd0[i];
    }
  }
  // Work storage of a previous run is released before new storage is requested.
  methodFreeWork();
  int st2 = 0;
  methodWorkAlloc(&st2);
  if (st2 != 0) {
    startFails(status);
    return;
  }
  methodInfoSetup(&st2);
  if (st2 != 0) {
    startFails(status);
    return;
  }
  // The start time is kept in three places, the clock and slot 0 of both value vectors, which have
  // to agree.
  driver::T() = s.gridStart;
  driver::values()[0] = s.gridStart;
  driver::preEvent()[0] = s.gridStart;
  {
    double* rtol = driver::rtol();
    double* atol = driver::atol();
    for (int i = 0; i < s.nx; ++i) rtol[i] = atol[i] = e.tolerance;
    // Loosens the absolute tolerance for the F_4 part when F_3 is off. With sizes 3 and 2 ahead of
    // it, 2 entries in the part and a tolerance of 1e-4, atol[5] and atol[6] become 1e4; rtol is
    // unchanged.
    if (s.modelClass == classHDAE && e.f3 == 0 && e.f4 == 1 && e.method != methodMEXX) {
      const int first = s.hdaeSizes[0] + s.hdaeSizes[1];
      for (int i = first; i < first + s.hdaeSizes[3] && i < s.nx; ++i) atol[i] = e.tolerance * 1e8;
    }
  }
  s.stats = IntegrationStatistics{};
  s.intData.fEvaluations = s.intData.rootEvaluations = 0;
  s.intData.jacobianEvaluations = s.intData.steps = 0;
  s.lastCrossingTime = s.gridStart - 1.0;
  // MEXX has no root finder: a model with crossing functions is refused as well.
  if (s.ng > 0 && (s.properties.stateEvents == 0 || e.method == methodMEXX)) {
    control::message(45, 1, {s.ng}, {}, s.methodName);
    startFails(status);
    return;
  }
  // Without states no kernel is called: any method serves.
  if (s.neq > 0 && !methodKernelAvailable(e.method)) {
    printMessageFormat(messageError,
                       "Integration method %s (code %d) is not available in this program.\n",
                       driver::trimmedMethodName(nameBuffer), e.method);
    startFails(status);
    return;
  }
  // An event counts as pending if it lies strictly after T: at T=0, a time of 0 gives 0 and 2.5
  // gives 1. The merge below needs this flag and the reset state.
  s.modelEventPending = s.modelEventTime[0] > driver::T() ? 1 : 0;
  s.timeEventState = timeEventFirst;
  mergeTimeEvents(&s.inputEventPending, &s.modelEventPending, s.inputEventTime, s.modelEventTime,
                  &s.eventSource, &s.timeEventState, s.nextTimeEvent);
  {
    double* ky = driver::kernelY();
    double* yp = driver::yprime();
    double* X = driver::X();
    double* XD = driver::XD();
    const double* x0 = driver::x0();
    const double* xd0 = driver::xd0();
    const double* scale = driver::xScale();
    // The kernel works on scaled values, X and XD on unscaled ones: a state of 500 with scale 100
    // enters the kernel as 5. The scale entries must not be 0.
    for (int i = 0; i < s.neq; ++i) {
      ky[i] = x0[i] / scale[i];
      yp[i] = xd0[i] / scale[i];
      X[i] = x0[i];
      XD[i] = xd0[i];
    }
  }
  // The model's own step replaces the one computed above. If the model has supplied none, the
  // computed step stays and the grid changes to equidistant.
  if (e.grid == gridModelStep) {
    int called = 0;
    double blosst = 0.0;
    getBlosstStep(&called, &blosst);
    if (called != 0) {
      s.communicationStep = blosst;
    } else {
      control::message(72, 0);
      e.grid = gridEquidistant;
    }
  }
  s.stats.highestOrder = s.properties.order > 0 ? s.properties.order : 0;
  s.stats.span = s.neq > 0 ? s.gridStop - s.gridStart : 0.0;
  // The smallest step starts at the full span and the largest at 0, so real steps can replace
  // both.
  s.stats.smallestStep = s.stats.span;
  s.stats.largestStep = 0.0;
  s.fmaxThreshold = e.fmax;
  // All output times begin at the grid start, and isOutputPoint is set below, so the start itself
  // is treated as an output point.
  s.nextOutputTime = s.previousTout = s.tout = s.gridStart;
  s.tgridPosition = 0;
  for (int& c : s.messageRepeatCounts) c = 0;
  s.gridIndex = 0;
  s.pendingRow = 0;
  s.isOutputPoint = 1;
  s.isEvent = 0;
  s.isTimeEvent = s.isStateEvent = s.isStepEvent = s.isInputEvent = 0;
  // Slightly below the stop time to absorb rounding: for a stop at 10 the margin is 1e-12. The
  // absolute value keeps the threshold below a negative stop too; a stop at 0 has no margin.
  s.stopThreshold = s.gridStop - std::fabs(s.gridStop) * s.relativeTimeEpsilon * 10.0;
  s.runStatus = 0;
  s.actionResult = 0;
  s.warningRepeats = 0;
}

// The stored nx, nz and dim values decide what is released, so this must run before another set-up
// overwrites them.
void freeIntegrationVectors() {
  IntegrationState& s = state();
  SimulatorState& st = currentState();
  freeDoubles(&s.valueIndex);
  freeDoubles(&s.preEventIndex);
  if (s.nx > 0) {
    freeDoubles(&st.vectorPositions.startValues);
    freeDoubles(&st.vectorPositions.startDerivatives);
    freeDoubles(&st.vectorPositions.xScale);
    freeDoubles(&s.derivativeWork);
    freeDoubles(&s.kernelY);
    freeDoubles(&s.yprime);
    freeDoubles(&s.atol);
    freeDoubles(&s.rtol);
  }
  if (s.nz > 0) {
    freeInts(&s.jroot);
    freeInts(&s.jcross);
  }
  releaseParameterDefinitions();
  releaseSignalDefinitions();
  if (s.dim9 > 0 || s.dim10 > 0 || s.dim11 > 0) releaseBlockStorage();
}

int realtimeOpen(int*, int*, const void*, double*, double*, double*, double*) {
  printMessage(messageError,
               "The realtime-part of tarvrun is not available for the machine\n"
               "where tarvrun is running (i.e., grid=5 is not possible).\n");
  return 1;
}

int realtimeSend(const double*, double*) { return 1; }
int realtimeExchange(const double*, const double*, double*) { return 1; }
// Nothing to close, since realtimeOpen never succeeds.
void realtimeClose() {}

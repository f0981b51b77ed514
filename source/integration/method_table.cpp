// The integration method table (see method_table.h).
#include "integration/method_table.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "integration/driver_vectors.h"
#include "integration/block_interface.h"
#include "integration/kernels/fixed_step.h"
#include "common/fixed_text.h"
#include "common/messages.h"

// Holds the constant data of the integration methods and the routines that turn a chosen method
// code into a kernel ready to start. The wrappers at the end go through one dispatcher, which
// selects a routine by entry number; the routines share the integration state and the experiment
// settings. A method is chosen first, by default or by lookup, and its properties are loaded. Work
// allocation then stores the HDAE part sizes and reserves the arrays, and the option set-up
// translates the settings into kernel options. For an HDAE model that set-up reuses the first two
// part sizes left by the allocation, so the allocation has to run before it.
const char MethodNameTable[methodCount * methodNameWidth + 1] =
    "DEABM   LSODE1  LSODE2  LSODAR  DOPRI5  DOPRI8  GRK4T   DASSL   ODASSL  MEXX    EULER   "
    "RKFIX2  RKFIX3  RKFIX4  IDASSL  ";

// class, state events, H0/HMAX/ORDMAX, HMIN, Jacobian, consistent xd0, order, fixed step
const MethodProperties MethodPropertyTable[methodCount + 1] = {
    {0, 0, 0, 0, 0, 0, 0, 0},     // (unused)
    {0, 0, 0, 0, 0, 0, -12, 0},   // DEABM
    {0, 0, 1, 1, 0, 0, -5, 0},    // LSODE1
    {0, 0, 1, 1, 1, 0, -5, 0},    // LSODE2
    {0, 1, 1, 1, 1, 0, -12, 0},   // LSODAR
    {0, 0, 0, 0, 0, 0, 5, 0},     // DOPRI5
    {0, 0, 0, 0, 0, 0, 8, 0},     // DOPRI8
    {0, 0, 1, 0, 1, 0, 4, 0},     // GRK4T
    {1, 1, 1, 0, 1, 1, -5, 0},    // DASSL
    {2, 1, 1, 0, 1, 1, -5, 0},    // ODASSL
    {2, 1, 1, 0, 0, 0, -24, 0},   // MEXX
    {0, 1, 0, 0, 0, 0, 1, 1},     // EULER
    {0, 1, 0, 0, 0, 0, 2, 1},     // RKFIX2
    {0, 1, 0, 0, 0, 0, 3, 1},     // RKFIX3
    {0, 1, 0, 0, 0, 0, 4, 1},     // RKFIX4
    {3, 0, 1, 0, 1, 1, -5, 0},    // IDASSL
};

// The method code is the index here, with an empty text at 0, whereas the name table has no entry
// 0 and is read at code - 1. The order has to follow the codes in both.
const char* const MethodDescriptionTexts[methodCount + 1] = {
    "",
    "Multi-step solver for non-stiff ODE's (deabm of Teskow/Malvey/Pirnel)",
    "Multi-step solver for non-stiff ODE's (lsode of ODEPACK)",
    "Multi-step solver for stiff ODE's (lsode of ODEPACK)",
    "Multi-step solver for stiff and non-stiff ODE's with root finder (lsodar of ODEPACK)",
    "One-step solver. Runge-Kutta method with 4/5 order formulae of Prince-Dormand.",
    "One-step solver. Runge-Kutta method with 7/8 order formulae of Prince-Dormand.",
    "One-step solver for stiff and oscillating ODEs. Generalized Runge-Kutta of order 3/4 "
    "(grk4t of Morvel/Faskel)",
    "DAE multi-step solver (dassl/dasslrt of Halvorn modified by Pembrix)",
    "HDAE multi-step solver (odassl of Brannik based on dassl of Halvorn)",
    "HDAE extrapolation solver (mexx-variant of Ostrel)",
    "One-step solver with fixed stepsize and order 1",
    "One-step solver with fixed stepsize and order 2",
    "One-step solver with fixed stepsize and order 3",
    "One-step solver with fixed stepsize and order 4",
    "DAE multi-step solver with inline integration (inline dassl)",
};

namespace {

using driver::state;

// Copies the code's name and properties into the state (code 1..15).
void loadMethod(int code) {
  IntegrationState& s = state();
  // Names are packed without separators, so code 8 is read at offset 56. The code is not checked
  // here; callers must pass one in 1..methodCount.
  std::memcpy(s.methodName, MethodNameTable + (code - 1) * methodNameWidth, methodNameWidth);
  s.methodName[methodNameWidth] = '\0';
  s.properties = MethodPropertyTable[code];
}

// The HDAE part sizes NF_1..NF_5 for the current settings.
void hdaePartSizes(int nf[5]) {
  IntegrationState& s = state();
  const ExperimentSettings& e = currentState().experiment;
  if (s.modelClass == classHDAE) {
    nf[0] = s.declaredHdae[0];
    nf[1] = s.declaredHdae[1];
    // Parts 3 to 5 count only while their switch in the experiment settings is 1; the first two
    // count whenever the model declares them.
    nf[2] = e.f3 == 1 ? s.declaredHdae[2] : 0;
    nf[3] = e.f4 == 1 ? s.declaredHdae[3] : 0;
    nf[4] = e.f5 == 1 ? s.declaredHdae[4] : 0;
  } else {
    // Any other model class is treated as one part holding all the states, so the sum of the five
    // sizes is still the number of equations.
    nf[0] = s.nx;
    nf[1] = nf[2] = nf[3] = nf[4] = 0;
  }
}

// An OrdMax of 0 means no wish and gives the method's own limit. With limit 5, the settings 0, 3
// and 12 give 5, 3 and 5.
int boundOrder(int ordMax, int limit) { return (ordMax == 0 || ordMax > limit) ? limit : ordMax; }

// An index above 0 marks an array that is held. Indices and lengths are all cleared at the end, so
// a second call frees nothing. The type passed for each array must match the one it was allocated
// with.
void freeWork() {
  IntegrationState& s = state();
  int one = 1;
  if (s.idumIndex > 0) {
    int type = storageInt4;
    freeWorkStorage(&s.idumIndex, nullptr, &one, &type);
  }
  if (s.dumIndex > 0) {
    int type = storageDouble;
    freeWorkStorage(&s.dumIndex, nullptr, &one, &type);
  }
  s.idumIndex = s.lidum = s.dumIndex = s.ldum = 0;
}

// Sizes the arrays for the current method and settings and replaces the old ones. The lengths are
// computed before anything is released, and a length is stored in the state only after its
// allocation succeeded.
void workAlloc(int* status) {
  *status = 0;
  IntegrationState& s = state();
  const ExperimentSettings& e = currentState().experiment;
  int nf[5];
  hdaePartSizes(nf);
  // The sizes are kept in the state because infoSetup later refreshes only parts 3 to 5 of an HDAE
  // model.
  for (int k = 0; k < 5; ++k) s.hdaeSizes[k] = nf[k];
  s.neqOverdetermined = nf[0] + nf[1] + nf[2] + nf[3] + nf[4];
  int lidum = 0, ldum = 0;
  if (!methodWorkLengths(e.method, s.nx, s.ng, s.nz, e.ordmax, nf, &lidum, &ldum)) {
    // More elements than an int can count: no kernel could address them.
    char name[methodNameWidth + 1];
    printMessageFormat(messageError,
                       "Work arrays of integration method %s for %d states need more than "
                       "%d elements.\n",
                       driver::trimmedMethodName(name), s.nx, INT_MAX);
    freeWork();
    *status = 1;
    return;
  }
  // The old arrays go first, which also zeroes indices and lengths. A method that needs no integer
  // array, such as EULER, therefore ends with idumIndex 0.
  freeWork();
  int one = 1;
  if (lidum >= 1) {
    int type = storageInt4;
    allocWorkStorage(&s.idumIndex, &lidum, &one, &type, status);
    if (*status != 0) {
      s.idumIndex = 0;
      return;
    }
    s.lidum = lidum;
  }
  if (ldum >= 1) {
    int type = storageDouble;
    allocWorkStorage(&s.dumIndex, &ldum, &one, &type, status);
    // If this second allocation fails, IDUM stays reserved with its index and length in the state;
    // the next freeWork releases it.
    if (*status != 0) {
      s.dumIndex = 0;
      return;
    }
    s.ldum = ldum;
  }
}

// Clears what the kernel reports about its steps and sets the start flag to 0. The reached time
// goes back to the experiment's start time. Options and work arrays are left as they are.
void restart() {
  IntegrationState& s = state();
  s.info[infoStart] = 0;
  s.realData.timeReached = currentState().experiment.startTime;
  s.realData.lastStep = 0.0;
  s.realData.smallestStep = 0.0;
  s.realData.largestStep = 0.0;
  s.performanceMark = 0;
  s.intData.lastOrder = 0;
  s.intData.fEvaluations = 0;
  s.intData.rootEvaluations = 0;
}

// Translates the experiment settings into the kernel's option words. A word says whether an option
// is in use, and the value belonging to it goes into realData or intData.
void infoSetup(int* status) {
  *status = 0;
  IntegrationState& s = state();
  ExperimentSettings& e = currentState().experiment;
  const int code = e.method;
  const bool fixed = s.properties.fixedStep != 0;
  // Every word starts at 0, so an option not set below is off and infoStart asks for a fresh
  // start.
  for (int& w : s.info) w = 0;
  // Changes the experiment setting itself, and has to come before the two words below that are
  // derived from the grid.
  if (fixed && e.grid == gridEveryStep) e.grid = gridEquidistant;
  s.info[infoVectorTolerance] = 1;
  s.info[infoEveryStep] = e.grid == gridEveryStep ? 1 : 0;
  s.info[infoUseTstop] = (e.grid < gridModelStep || e.dense < 3) ? 1 : 0;
  s.info[infoJacobian] = e.jac != 0 ? 1 : 0;
  s.info[infoMaxStep] = (e.hMax > 0.0 || fixed) ? 1 : 0;
  s.info[infoInitialStep] = e.h0 > 0.0 ? 1 : 0;
  s.info[infoMaxOrder] = (e.ordmax > 0 || fixed) ? 1 : 0;
  s.info[infoStiff] = code == methodLSODE2 ? 1 : 0;
  s.info[infoStepEvents] = s.stepEvents == 1 ? 1 : 0;
  s.info[infoMinStep] = e.hMin > 0.0 ? 1 : 0;
  s.info[infoInline] = s.modelClass == classInline ? 1 : 0;
  // Values are written only when the setting is positive. Otherwise the old number stays in
  // realData and the option word, at 0, marks it as not in use.
  if (e.hMax > 0.0) s.realData.hmax = e.hMax;
  if (e.hMin > 0.0) s.realData.hmin = e.hMin;
  if (e.h0 > 0.0) s.realData.h0 = e.h0;
  // MEXX gets a maximum order of at least 2, so a setting of 1 is raised.
  if (e.ordmax > 0) s.intData.maxord = code == methodMEXX ? std::max(e.ordmax, 2) : e.ordmax;
  if (code == methodLSODAR) s.intData.lsodarOrderLimit = e.ordmax;
  // A fixed-step method takes its step through hmax and its order through maxord, overriding what
  // was stored above. The order comes from the code: EULER 11 gives 1 and RKFIX4 14 gives 4, so
  // these four codes must stay consecutive.
  if (fixed) {
    s.realData.hmax = e.fixedStep;
    s.intData.maxord = code - 10;
  }
  s.callStatus[0] = s.callStatus[1] = s.callStatus[2] = 0;
  // Five switches, one for each HDAE part, lie in the call-status words from driverHdaeSwitch on.
  // They tell which parts are wanted from the model.
  int* sw = s.callStatus + driverHdaeSwitch;
  if (s.modelClass == classHDAE) {
    sw[0] = 1;
    sw[1] = s.declaredHdae[1] >= 1 ? 1 : 0;
    sw[2] = e.f3 == 1 ? 1 : 0;
    sw[3] = e.f4 == 1 ? 1 : 0;
    sw[4] = e.f5 == 1 ? 1 : 0;
    int nf[5];
    hdaePartSizes(nf);
    // Starts at part 3: the first two sizes do not depend on the switches and are taken as
    // workAlloc left them. The total must be summed again afterwards, since a switch may have
    // changed.
    for (int k = 2; k < 5; ++k) s.hdaeSizes[k] = nf[k];
    s.neqOverdetermined = s.hdaeSizes[0] + s.hdaeSizes[1] + s.hdaeSizes[2] + s.hdaeSizes[3] +
                          s.hdaeSizes[4];
  } else {
    for (int k = 0; k < 5; ++k) sw[k] = 0;
    s.hdaeSizes[0] = s.neq;
    for (int k = 1; k < 5; ++k) s.hdaeSizes[k] = 0;
    s.neqOverdetermined = s.neq;
  }
  // MEXX works with parts 1, 4 and 5 alone, so these three sizes are handed over in its own
  // dimension record.
  if (code == methodMEXX) {
    s.hdaeDims.n[0] = s.hdaeSizes[0];
    s.hdaeDims.n[1] = s.hdaeSizes[3];
    s.hdaeDims.n[2] = s.hdaeSizes[4];
  } else if (code == methodIDASSL) {
    // For an ODE model the second dimension equals neq; for other classes it is neq less the first
    // declared size. With neq 10 and a first size of 6, that gives 4.
    s.hdaeDims.n[0] = s.neq;
    s.hdaeDims.n[1] = s.modelClass == classODE ? s.neq : s.neq - s.declaredHdae[0];
  }
  const int start = s.info[infoStart];
  restart();
  s.info[infoStart] = start;
}

// Evaluates the model at the kernel's current point for output. The position first names yprime,
// which is the answer when there are no states, and changes to derivativeWork after the
// evaluation.
void derivatives(int* derivativePosition, int* status) {
  *status = 0;
  IntegrationState& s = state();
  *derivativePosition = s.yprime;
  if (s.nx <= 0) return;
  double* X = driver::X();
  const double* ky = driver::kernelY();
  const double* scale = driver::xScale();
  // The kernel integrates scaled states, so the model's X is rebuilt from them before the call.
  for (int i = 0; i < s.neq; ++i) X[i] = scale[i] * ky[i];
  // Clears the step-event query, so that the call really evaluates the derivatives.
  s.callStatus[callStepQuery] = 0;
  blockDerivatives(&s.blockNumber, s.callStatus, &driver::T(), X, driver::preXD(), driver::U(),
                   driver::derivativeWork(), status);
  *derivativePosition = s.derivativeWork;
  double* dw = driver::derivativeWork();
  // Back to the kernel's scaling: with scale 1000, a model derivative of 500 becomes 0.5.
  for (int i = 0; i < s.neq; ++i) dw[i] /= scale[i];
}

// Two separate groupings are needed because MEXX is a one-step method with variable order: its
// time comes from T, but its order from lastOrder.
void statistics() {
  IntegrationState& s = state();
  const int code = currentState().experiment.method;
  const bool oneStep = code == methodDOPRI5 || code == methodDOPRI8 || code == methodGRK4T ||
                       code == methodMEXX || s.properties.fixedStep != 0;
  const bool fixedOrder = code == methodDOPRI5 || code == methodDOPRI8 || code == methodGRK4T ||
                          s.properties.fixedStep != 0;
  s.performance[0] = oneStep ? driver::T() : s.realData.timeReached;
  // Evaluations since the previous call: with a mark of 120 and a count of 131 the value is 11.
  // The mark must move on only after the subtraction.
  s.performance[1] = static_cast<double>(s.stats.fEvaluations - s.performanceMark);
  s.performanceMark = s.stats.fEvaluations;
  s.performance[2] = s.realData.lastStep;
  s.performance[3] = static_cast<double>(fixedOrder ? s.properties.order : s.intData.lastOrder);
}

// Finds a method by code or by name and loads its properties. With code 0 and mode 0, or after an
// error, it returns before loading, so the previous method's properties stay in force.
void lookup(int* code, char* name, int* mode, int* status, int nameLength) {
  *status = 0;
  if (*code == 0) {
    if (*mode == 0) return;
    int index = 0;
    int count = methodCount;
    // The index found is used directly as the method code, so the name table must stay in code
    // order.
    lookupAbbreviatedName(name, mode, MethodNameTable, &count, &index, status, nameLength,
                          methodNameWidth);
    if (*status != 0) return;
    *code = index;
  } else if (*code > methodCount || *code < 1) {
    *status = 2;
    return;
  } else if (name != nullptr) {
    const char* entry = MethodNameTable + (*code - 1) * methodNameWidth;
    // Fills exactly nameLength characters, cutting or padding with blanks, and writes no
    // terminator.
    for (int k = 0; k < nameLength; ++k) name[k] = k < methodNameWidth ? entry[k] : ' ';
  }
  loadMethod(*code);
}

// Chooses by model class unless the model asks for a fixed step, and stores the code in the
// experiment settings.
void defaultMethod(int* modelRequest, int* status) {
  *status = 0;
  IntegrationState& s = state();
  ExperimentSettings& e = currentState().experiment;
  const int* control = driver::modelControl();
  const double* duser = driver::duser();
  int code = methodDEABM;
  if (control == nullptr || control[controlFixedStep] == 0) {
    switch (s.modelClass) {
      case classODE:
        // Crossing functions outrank the stiffness hint: LSODAR is the variable-step ODE method
        // here with root finding, and it covers stiff problems too. DEABM remains when neither
        // applies.
        if (s.ng >= 1)
          code = methodLSODAR;
        else if (modelRequest != nullptr && *modelRequest != 0)
          code = methodLSODE2;
        break;
      case classDAE: code = methodDASSL; break;
      case classHDAE: code = methodODASSL; break;
      case classInline: code = methodIDASSL; break;
      default: break;
    }
  } else {
    code = methodEULER;
    // The model's step replaces the setting only when positive; otherwise the experiment's own
    // fixed step stays.
    if (duser != nullptr && duser[duserFixedStep] > 0.0) e.fixedStep = duser[duserFixedStep];
  }
  e.method = code;
  loadMethod(code);
}

void description(int* status) {
  *status = 0;
  IntegrationState& s = state();
  int code = currentState().experiment.method;
  // A code outside the table falls back to the first text instead of indexing past the array.
  if (code < 2 || code > methodCount) code = 1;
  const char* text = MethodDescriptionTexts[code];
  const size_t n = std::min(std::strlen(text), static_cast<size_t>(methodDescriptionWidth));
  // The field is blank-padded to its full width and terminated behind it; a longer text is cut.
  std::memset(s.methodDescription, ' ', methodDescriptionWidth);
  std::memcpy(s.methodDescription, text, n);
  s.methodDescription[methodDescriptionWidth] = '\0';
}

}  // namespace

// Computes in 64 bits because several formulas are quadratic in the number of states. An unknown
// code gives two zero lengths and true. With OrdMax 0 and 10 states, LSODE1 needs (12 + 4) * 10 +
// 20 = 180 doubles.
bool methodWorkLengths(int code, int nx, int ng, int nz, int ordMax, const int* nf, int* lidum,
                       int* ldum) {
  const long long n = nx;
  long long li = 0, ld = 0;
  switch (code) {
    case methodDEABM: li = 50; ld = 21 * n + 130; break;
    case methodLSODE1: li = 20; ld = (boundOrder(ordMax, 12) + 4) * n + 20; break;
    case methodLSODE2: li = n + 20; ld = (n + 4 + boundOrder(ordMax, 5)) * n + 22; break;
    case methodLSODAR: {
      // Sized with the declared crossing count nz, so that a model that raises its number
      // of crossing functions at an event still fits.
      const long long g = std::max(ng, nz);
      const long long ma = boundOrder(ordMax, 12), ms = boundOrder(ordMax, 5);
      li = n + 20;
      // LSODAR switches between two method families during a run, so the larger need counts. With
      // OrdMax 0 and no crossings, 3 states give 68 against 67, while 4 states give 84 against 90.
      ld = std::max((ma + 4) * n + 20 + 3 * g, (ms + 4 + 2 * n) * n + 22 + 3 * g);
      break;
    }
    case methodDOPRI5:
    case methodDOPRI8: li = 6; ld = 12 * n + 3; break;
    case methodGRK4T: li = n + 13; ld = 2 * n * (n + 3) + 3; break;
    case methodDASSL: {
      const long long mo = boundOrder(ordMax, 5);
      li = n + 20;
      // Root finding adds 10 + 3 * nz elements. For 10 states and OrdMax 0 the length is 230
      // without crossings and 246 with two.
      ld = nz > 0 ? (n + 4 + mo) * n + 50 + 3LL * nz : (n + 4 + mo) * n + 40;
      break;
    }
    case methodODASSL: {
      const long long mo = boundOrder(ordMax, 5);
      // The equations may outnumber the states, and the matrix is sized by the equations. The cast
      // on the first term keeps the whole sum in 64 bits.
      const long long neqo = nf ? static_cast<long long>(nf[0]) + nf[1] + nf[2] + nf[3] + nf[4] : n;
      li = neqo + 22;
      ld = n * (mo + 3) + (nz > 0 ? 50 + 3LL * nz : 40) + neqo * (neqo + 3);
      break;
    }
    case methodMEXX: {
      const long long f1 = nf ? nf[0] : n, f4 = nf ? nf[3] : 0, f5 = nf ? nf[4] : 0;
      // at least 8: the kernel keeps 4 extrapolation columns also for OrdMax below 8
      long long k = (ordMax == 0 || ordMax > 24) ? 24 : ordMax;
      if (k < 8) k = 8;
      const long long g = f1 + f4 + f5;
      li = g;
      // With part sizes 10, 2 and 1 and OrdMax 0, g is 13 and k is 24, giving 42 * 13 + 30 + 4 + 1
      // = 581.
      ld = (g + 5 + k) * g + (f5 + f4) * f1 + f4 * f4 + 1;
      break;
    }
    // the stage vectors and the start point of the last step
    case methodEULER: li = 0; ld = fixedStepDoubleWorkLength(1, static_cast<int>(n)); break;
    case methodRKFIX2: li = 0; ld = fixedStepDoubleWorkLength(2, static_cast<int>(n)); break;
    case methodRKFIX3: li = 0; ld = fixedStepDoubleWorkLength(3, static_cast<int>(n)); break;
    case methodRKFIX4: li = 0; ld = fixedStepDoubleWorkLength(4, static_cast<int>(n)); break;
    case methodIDASSL: li = n + 20; ld = (n + 10 + boundOrder(ordMax, 5)) * n + 41; break;
    default: break;
  }
  // For LSODE2 with 50000 states and OrdMax 0, ld is 2500450022, beyond the int limit of
  // 2147483647.
  if (li > INT_MAX || ld > INT_MAX) {
    *lidum = *ldum = 0;
    return false;
  }
  *lidum = static_cast<int>(li);
  *ldum = static_cast<int>(ld);
  return true;
}

// An entry outside 0..8 does nothing and leaves status untouched. Pointers an entry does not use
// may be null.
void methodTable(int entry, int* modelRequest, int* status, int* /*ordMax*/,
                 int* derivativePosition, int* code, char* name, int* mode, int nameLength) {
  int ignored = 0;
  // The routines write status unconditionally, so a null one is replaced by a local word.
  if (status == nullptr) status = &ignored;
  switch (entry) {
    case 0: defaultMethod(modelRequest, status); break;
    case 1: description(status); break;
    case 2: workAlloc(status); break;
    case 3: infoSetup(status); break;
    case 4: restart(); break;
    case 5: derivatives(derivativePosition, status); break;
    case 6: statistics(); break;
    case 7: lookup(code, name, mode, status, nameLength); break;
    case 8: freeWork(); break;
    default: break;
  }
}

// Like the wrappers below, returns 0 in every case; a failure shows only in status.
int methodDefault(int* modelRequest, int* status) {
  methodTable(0, modelRequest, status, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  return 0;
}
int methodDescription(int* ordMax, int* status) {
  methodTable(1, nullptr, status, ordMax, nullptr, nullptr, nullptr, nullptr, 0);
  return 0;
}
int methodWorkAlloc(int* status) {
  methodTable(2, nullptr, status, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  return 0;
}
int methodInfoSetup(int* status) {
  methodTable(3, nullptr, status, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  return 0;
}
int methodRestart() {
  methodTable(4, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  return 0;
}
// derivativePosition must not be null, as it is written before anything is checked.
int methodDerivatives(int* derivativePosition, int* status) {
  methodTable(5, nullptr, status, nullptr, derivativePosition, nullptr, nullptr, nullptr, 0);
  return 0;
}
int methodStatistics() {
  methodTable(6, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  return 0;
}
int methodLookup(int* code, char* name, int* mode, int* status, int nameLength) {
  methodTable(7, nullptr, status, nullptr, nullptr, code, name, mode, nameLength);
  return 0;
}
int methodFreeWork() {
  methodTable(8, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  return 0;
}

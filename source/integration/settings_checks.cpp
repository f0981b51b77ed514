// The integration settings checks: experiment settings, method settings, the method and
// the model class, the communication time grid and the output flags, in a fixed order.
// Some values are corrected with a note, others rejected with a numbered error. Values
// from the input file are outside input: a non-finite value is rejected with the error of
// its setting, and a grid size that would overflow the number of intervals is rejected.
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "integration/control_messages.h"
#include "integration/driver_vectors.h"
#include "integration/integration_driver.h"
#include "common/error_texts.h"
#include "common/int_conversion.h"
#include "common/messages.h"

namespace {

using control::message;
using control::note;

constexpr int errorLevel = 1;
constexpr int warningLevel = 0;

double relativeTimeEpsilon() {
  const double e = driver::state().relativeTimeEpsilon;
  return e > 0.0 ? e : 1e-14;
}

void noteNcom(int nCom) {
  char field[16];
  formatIntegerField(&nCom, field, 11);
  char text[96];
  snprintf(text, sizeof text, "... number of communication intervals nCom changed to %s", field);
  note(0, text);
}

void noteDt(double dT) {
  char field[24];
  int precision = 5;
  formatRealField(&dT, nullptr, &precision, field, 11);
  char text[96];
  snprintf(text, sizeof text, "... communication grid size dT changed to %s", field);
  note(0, text);
}

// nCom := max(nint((tEnd - T0)/dT), 1) with note A; false (error 7) when it overflows.
bool reconcileNcom(ExperimentSettings& e) {
  int n = 0;
  if (!doubleToInt(std::nearbyint((e.stopTime - e.startTime) / e.increment), &n)) {
    message(7, errorLevel, {e.nCom}, {e.increment});
    return false;
  }
  if (n < 1) n = 1;
  if (n != e.nCom) {
    e.nCom = n;
    noteNcom(n);
  }
  return true;
}

// dT := (tEnd - T0)/nCom with note B when it changed by more than 100 * epsilon.
void reconcileDt(ExperimentSettings& e) {
  const double dT = (e.stopTime - e.startTime) / e.nCom;
  const bool changed = std::fabs(dT - e.increment) > 100.0 * relativeTimeEpsilon();
  e.increment = dT;
  if (changed) noteDt(dT);
}

void methodAndModel(int* status) {
  IntegrationState& s = driver::state();
  ExperimentSettings& e = currentState().experiment;
  int lookupStatus = 0;
  if (e.method > 0) {
    int mode = 0;
    char name[methodNameWidth + 1];
    std::memset(name, ' ', methodNameWidth);
    name[methodNameWidth] = '\0';
    methodLookup(&e.method, name, &mode, &lookupStatus, methodNameWidth);
  }
  if (e.method <= 0 || lookupStatus != 0) {
    message(10, errorLevel, {e.method});
    *status = 2;
    return;
  }
  const int C = s.modelClass;
  const int M = s.properties.methodClass;
  const int* d = s.declaredHdae;   // DIM(12)..: d[1] = DIM(13)
  if (C == classDAE && M != classDAE) {
    message(11, errorLevel, {}, {}, s.methodName);
    *status = 2;
    return;
  }
  if (C == classHDAE) {
    if (M == classODE && (d[1] >= 1 || d[2] >= 1 || d[3] >= 1)) {
      message(12, errorLevel, {d[1], d[2], d[3]}, {}, s.methodName);
      *status = 2;
      return;
    }
    if (e.method == methodMEXX && d[1] >= 1) {
      message(13, errorLevel, {d[1]});
      *status = 2;
      return;
    }
  }
  if (C == classInline && M != classInline) {
    message(77, errorLevel, {}, {}, s.methodName);
    *status = 2;
    return;
  }
  if (C != classInline && M == classInline) {
    message(78, errorLevel);
    *status = 2;
    return;
  }
  int ignored = 0;
  methodDescription(&ignored, status);
  if (*status != 0) *status = 2;
}

void ignoredOptions(int* status) {
  IntegrationState& s = driver::state();
  ExperimentSettings& e = currentState().experiment;
  const MethodProperties& p = s.properties;
  int blanks = 1;
  auto methodNote = [&](const char* text) {
    char line[160];
    snprintf(line, sizeof line, "%s%.8s", text, s.methodName);
    note(blanks, line);
    blanks = 0;
  };
  if (p.usesH0HmaxOrdmax == 0) {
    if (e.h0 > 0.0) methodNote("... Initial stepsize H0 ignored for used integration method ");
    if (e.hMax > 0.0) methodNote("... Maximum stepsize HMAX ignored for used integration method ");
    if (e.ordmax > 0)
      methodNote("... Maximum integrator order ORDMAX ignored for used integration method ");
  }
  if (p.usesHmin == 0 && e.hMin > 0.0)
    methodNote("... Minimum stepsize HMIN ignored for used integration method ");
  if (e.jac != 0) {
    if (s.modelClass == classHDAE || (s.modelClass == classODE && p.methodClass == classHDAE)) {
      int code = 1;
      int level = warningLevel;
      reportControlError(&code, "", &level, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, 0);
      e.jac = 0;
    } else if (p.usesJacobian == 0) {
      methodNote("... Symbolic calculation of Jacobian not used by integration method ");
    }
  }
  if (s.modelClass == classHDAE) {
    if (p.methodClass == classODE && e.f5 == 1) {
      message(2, errorLevel);
      *status = 2;
      return;
    }
    if (p.methodClass == classDAE && (e.f5 == 1 || (e.f3 == 1 && e.f4 == 1))) {
      message(3, errorLevel, {e.f3, e.f4, e.f5}, {}, s.methodName);
      *status = 2;
      return;
    }
    if (e.method == methodMEXX && e.f3 == 1) {
      message(4, errorLevel);
      *status = 2;
      return;
    }
  }
  if (std::strncmp(s.methodName, "RKFIX", 5) == 0 && e.grid == gridEveryStep) {
    message(70, errorLevel);
    *status = 2;
  }
}

// The HMIN rule: hMin > hMax (both positive) is reduced to hMax with two notes.
void hminRule() {
  ExperimentSettings& e = currentState().experiment;
  if (e.hMax > 0.0 && e.hMin > 0.0 && e.hMin > e.hMax) {
    e.hMin = e.hMax;
    note(1, "... minimum stepsize HMIN bigger than maximum stepsize HMAX.");
    char field[16];
    int precision = 1;
    formatRealField(&e.hMin, nullptr, &precision, field, 8);
    char text[80];
    snprintf(text, sizeof text, "    Reduced to HMIN = %s (= HMAX)", field);
    note(0, text);
  }
}

// A step added to the run's times must change them: at the end of the interval farthest
// from zero a step below half its spacing of doubles is lost, and the grid or the
// integration would repeat one time without end. False (with the message, whose value
// names the setting) when the step leaves that time unchanged.
bool stepAdvancesRun(const ExperimentSettings& e, double step, const char* setting) {
  if (!(e.startTime < e.stopTime)) return true;
  const double far = std::fmax(std::fabs(e.startTime), std::fabs(e.stopTime));
  if (far + step > far) return true;
  char text[400];
  snprintf(text, sizeof text,
           "%s (=%e) is too small:\nadded to the time %e it does not advance it.\n", setting,
           step, far);
  printMessage(messageError, text);
  return false;
}

// The smallest step any method can take at the start time: a smaller one leaves the
// start time unchanged, or its reciprocal (the leading coefficient of the implicit
// methods, the step ratios of all) overflows. The DASSL family's floor of 4e-14 times the
// time is no bound here: it applies only when a failed step is cut, and a first or
// largest step below it is taken as given.
double smallestStartStep(const ExperimentSettings& e) {
  const double t0 = std::fabs(e.startTime);
  return std::fmax(DBL_MIN, std::nextafter(t0, INFINITY) - t0);
}

// A positive first or largest step of a method that uses it must be one the method can
// take; the largest step must also advance the time at the far end of the run. False with
// the message naming the setting.
bool usableStep(const ExperimentSettings& e, double step, const char* setting, bool largest) {
  if (!(step > 0.0) || driver::state().properties.usesH0HmaxOrdmax == 0) return true;
  const double least = smallestStartStep(e);
  if (step < least) {
    char name[methodNameWidth + 1];
    char text[400];
    snprintf(text, sizeof text,
             "Parameter %s (= %e) is too small:\nintegration method %s cannot take a step "
             "below %e at the start time %e.\n",
             setting, step, driver::trimmedMethodName(name), least, e.startTime);
    printMessage(messageError, text);
    return false;
  }
  return !largest || stepAdvancesRun(e, step, setting);
}

bool intIn(int v, int lo, int hi) { return v >= lo && v <= hi; }
// A finite value not below 0 (NaN and infinities fail every test).
bool finiteNonNegative(double v) { return std::isfinite(v) && v >= 0.0; }
bool finitePositive(double v) { return std::isfinite(v) && v > 0.0; }

}  // namespace

void checkExperimentSetting(int* entry, int* status) {
  *status = 0;
  ExperimentSettings& e = currentState().experiment;
  const bool timesFinite = std::isfinite(e.startTime) && std::isfinite(e.stopTime);
  switch (*entry) {
    case 1:
      if (!timesFinite || e.stopTime < e.startTime) {
        message(5, errorLevel, {}, {e.stopTime, e.startTime});
        *status = 2;
      }
      break;
    case 2:
      if (timesFinite && e.startTime < e.stopTime && finitePositive(e.increment) && e.nCom > 0) {
        if ((e.stopTime - e.startTime) / e.nCom > e.increment) {
          if (!reconcileNcom(e)) *status = 2;
        } else {
          reconcileDt(e);
        }
      }
      break;
    case 3:
      if (!(e.increment >= 0.0) || !std::isfinite(e.increment)) {
        message(6, errorLevel, {}, {e.increment});
        *status = 2;
      } else if (e.increment == 0.0 && e.nCom < 1) {
        message(7, errorLevel, {e.nCom}, {e.increment});
        *status = 2;
      } else if (e.increment > 0.0 && e.nCom > 0 && e.startTime < e.stopTime) {
        if (!reconcileNcom(e)) *status = 2;
      }
      break;
    case 4:
      if (e.nCom < 0) {
        message(8, errorLevel, {e.nCom});
        *status = 2;
      } else if (e.nCom == 0 && e.increment <= 0.0) {
        message(7, errorLevel, {e.nCom}, {e.increment});
        *status = 2;
      } else if (e.nCom > 0 && e.increment > 0.0 && e.startTime < e.stopTime) {
        reconcileDt(e);
      }
      if (*status == 0) {
        const double dT = e.increment > 0.0 ? e.increment : (e.stopTime - e.startTime) / e.nCom;
        if (!stepAdvancesRun(e, dT, "Communication grid size dT")) *status = 2;
      }
      break;
    case 5:
      if (!finitePositive(e.tolerance)) {
        message(9, errorLevel, {}, {e.tolerance});
        *status = 2;
      }
      break;
    case 7: methodAndModel(status); break;
    case 0: ignoredOptions(status); break;
    default: break;
  }
}

void checkMethodSetting(int* entry, int* status) {
  *status = 0;
  ExperimentSettings& e = currentState().experiment;
  auto intError = [&](bool ok, int code, int value) {
    if (!ok) {
      message(code, errorLevel, {value});
      *status = 2;
    }
  };
  auto realError = [&](bool ok, int code, double value) {
    if (!ok) {
      message(code, errorLevel, {}, {value});
      *status = 2;
    }
  };
  switch (*entry) {
    case 1: intError(intIn(e.grid, 1, 5), 14, e.grid); break;
    case 2: intError(e.nt > 0, 15, e.nt); break;
    case 3: intError(intIn(e.dense, 1, 3), 16, e.dense); break;
    case 4: intError(intIn(e.evgrid, 0, 1), 17, e.evgrid); break;
    case 5: intError(intIn(e.evu, 0, 1), 69, e.evu); break;
    case 6: intError(e.evuord >= 0, 18, e.evuord); break;
    case 7: intError(intIn(e.error, 0, 2), 19, e.error); break;
    case 8: intError(intIn(e.jac, 0, 2), 20, e.jac); break;
    case 9: intError(intIn(e.xd0c, 0, 1), 21, e.xd0c); break;
    case 10: intError(intIn(e.f3, 0, 1), 22, e.f3); break;
    case 11: intError(intIn(e.f4, 0, 1), 23, e.f4); break;
    case 12: intError(intIn(e.f5, 0, 1), 24, e.f5); break;
    case 13: intError(e.debug >= 0, 25, e.debug); break;
    case 14: intError(e.pdebug > 0, 26, e.pdebug); break;
    case 15: intError(e.fmax >= 0, 27, e.fmax); break;
    case 16: {
      intError(e.ordmax >= 0, 28, e.ordmax);
      int ignored = 0, st = 0;
      methodDescription(&ignored, &st);
      break;
    }
    case 17:
      realError(finiteNonNegative(e.hMax), 29, e.hMax);
      if (*status == 0 && !usableStep(e, e.hMax, "hMax", true)) *status = 2;
      if (*status == 0) hminRule();
      break;
    case 18:
      realError(finiteNonNegative(e.hMin), 30, e.hMin);
      if (*status == 0) hminRule();
      break;
    case 19:
      realError(finiteNonNegative(e.h0), 31, e.h0);
      if (*status == 0 && !usableStep(e, e.h0, "h0", false)) *status = 2;
      break;
    case 20: realError(finiteNonNegative(e.tEps), 32, e.tEps); break;
    case 21: realError(finitePositive(e.evEps), 33, e.evEps); break;
    case 22: intError(e.eviter >= 1, 34, e.eviter); break;
    case 23: realError(finiteNonNegative(e.delayMin), 35, e.delayMin); break;
    case 24:
      if (!intIn(e.fexcep, 0, 1)) {
        message(73, warningLevel, {e.fexcep});
        e.fexcep = 1;
      }
      break;
    case 25: realError(finitePositive(e.tscale), 75, e.tscale); break;
    case 26:
      if (!intIn(e.shared, 0, 2)) {
        message(74, warningLevel, {e.shared});
        e.shared = 0;   // the value the warning announces
      }
      break;
    case 27:
      // The fixed step (used when above 0) is the kernels' maximum step HMAX of the
      // fixed-step methods: a value that is not finite is refused, under its own name.
      if (!std::isfinite(e.fixedStep)) {
        printMessageFormat(messageError, "Parameter MaxFixedStep (= %e) must be a finite number.\n",
                           e.fixedStep);
        *status = 2;
      }
      if (*status == 0 && e.fixedStep > 0.0 &&
          !stepAdvancesRun(e, e.fixedStep, "Fixed step size MaxFixedStep"))
        *status = 2;
      break;
    default: break;
  }
}

void checkTimeGrid() {
  ExperimentSettings& e = currentState().experiment;
  const bool haveGrid = e.tgrid != nullptr && e.ntgrid > 0;
  if (haveGrid) {
    // A grid point that is not finite (outside input) counts as not increasing.
    for (int i = 0; i + 1 < e.ntgrid; ++i) {
      if (!(std::isfinite(e.tgrid[i]) && std::isfinite(e.tgrid[i + 1]) &&
            e.tgrid[i] < e.tgrid[i + 1])) {
        message(37, errorLevel, {i + 2, i + 1}, {e.tgrid[i + 1], e.tgrid[i]});
        if (e.grid == gridTimeGrid) {
          e.grid = gridEveryStep;
          message(36, warningLevel);
        }
        break;
      }
    }
  } else if (e.grid == gridTimeGrid) {
    if (std::strncmp(driver::state().methodName, "RKFIX", 5) == 0) {
      e.grid = gridEquidistant;
      message(71, warningLevel);
    } else {
      e.grid = gridEveryStep;
      message(36, warningLevel);
    }
  }
}

namespace {
const char* const outputFlagNames[13] = {"lprec", "lx",    "lxd",    "lu",   "ly",
                                         "lz",    "lw",    "la",     "lperf", "levent",
                                         "lres",  "lshare", "lform"};
int* outputFlag(int index) {
  OutputFlags& o = currentState().output;
  int* flags[13] = {&o.lprec, &o.lx,    &o.lxd,    &o.lu,   &o.ly,     &o.lz,   &o.lw,
                    &o.la,    &o.lperf, &o.levent, &o.lres, &o.lshare, &o.lform};
  return (index >= 1 && index <= 13) ? flags[index - 1] : nullptr;
}
}  // namespace

void checkOutputFlag(int* index, int* status) {
  *status = 0;
  const int* flag = outputFlag(*index);
  if (flag == nullptr) return;
  if (*flag != 0 && *flag != 1) {
    message(60, errorLevel, {*flag}, {}, outputFlagNames[*index - 1]);
    *status = 2;
  }
}

void checkIntegratorSettings(int* status) {
  *status = 0;
  int st = 0;
  const int experimentEntries[6] = {1, 2, 3, 4, 5, 7};
  for (int entry : experimentEntries) {
    checkExperimentSetting(&entry, &st);
    if (st != 0) {
      *status = 1;
      return;
    }
  }
  for (int entry = 1; entry <= 27; ++entry) {
    checkMethodSetting(&entry, &st);
    if (st != 0) {
      *status = 1;
      return;
    }
  }
  int zero = 0;
  checkExperimentSetting(&zero, &st);
  if (st != 0) {
    *status = 1;
    return;
  }
  checkTimeGrid();
  for (int index = 1; index <= 12; ++index) {
    checkOutputFlag(&index, &st);
    if (st != 0) {
      *status = 1;
      return;
    }
  }
}

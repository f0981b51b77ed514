// Time tables: a one-dimensional table whose abscissa is time, shifted to a start time,
// held, extrapolated or repeated beyond its ends. The interval in use advances only at
// event calls of the model, and each call of that kind registers the next abscissa as a
// time event, so that the integration stops at every corner and step of the signal.
#include <cmath>

#include "common/messages.h"
#include "common/model_error.h"
#include "runtime/interpolation_tables.h"
#include "runtime/model_time_services.h"

namespace {

// Relative tolerance of every time comparison.
constexpr double timeTolerance = 1e-6;

[[noreturn]] void failWithLastErrorText() { modelError(LastErrorText); }

const char* printedName(const char* name) { return name != nullptr ? name : "NoName"; }

double x(const InterpolationTable& t, int k) { return tableElement(t, k, 1); }

double period(const InterpolationTable& t) { return x(t, t.size[0]) - x(t, 1); }

// a counts as reached by tau; periodic tables allow a further 1e-6 of the period.
bool reached(const InterpolationTable& t, double tau, double a) {
  double limit = a - timeTolerance * std::fabs(a);
  if (t.extrapolation == 2) limit -= timeTolerance * period(t);
  return tau >= limit;
}

// a lies before tau by more than the tolerance.
bool before(double tau, double a) { return tau < a - timeTolerance * std::fabs(a); }
bool beyond(double tau, double a) { return tau > a - timeTolerance * std::fabs(a); }

// Refusals at initialisation of what interpolation could not evaluate: a spline table
// with equal abscissae (a zero-width cubic) and a periodic table whose period is zero
// (its period search would never end). The table is not kept.
void refuseUnusable(InterpolationTable& t, int id) {
  const int n = t.size[0];
  const char* name = printedName(t.tableName);
  if (t.nipoType == 1) {
    for (int k = 1; k < n; ++k) {
      if (x(t, k) >= x(t, k + 1)) {
        LastTableId = id - 1;
        setLastErrorText(
            "The values of the first column of table \"%s(%d,%d)\" are\n"
            "NOT STRICT monotonically increasing because\n   %s(%d,1) (=%23.15e) >=\n"
            "   %s(%d,1) (=%23.15e).\n",
            name, n, t.size[1], name, k, x(t, k), name, k + 1, x(t, k + 1));
        failWithLastErrorText();
      }
    }
  }
  if (t.extrapolation == 2 && n > 1 && !(period(t) > 0.0)) {
    LastTableId = id - 1;
    setLastErrorText(
        "Table \"%s(%d,%d)\" cannot be repeated periodically:\nits first and last time "
        "are equal (period 0).\n",
        name, n, t.size[1]);
    failWithLastErrorText();
  }
}

// Forward search from interval[0]: the last interval whose right abscissa tau reached.
int advanceInterval(InterpolationTable& t, double tau) {
  const int n = t.size[0];
  int i = t.interval[0] < 1 ? 1 : t.interval[0];
  while (i < n - 1 && reached(t, tau, x(t, i + 1))) ++i;
  t.interval[0] = i;
  return i;
}

// Registers the next time event of the current interval i at tau and sets the hold
// states of extrapolation 0.
void registerNextEvent(InterpolationTable& t, double tau, int i) {
  const int n = t.size[0];
  const double tmin = x(t, 1), tmax = x(t, n);
  switch (t.extrapolation) {
    case 0:
      if (before(tau, tmin)) {
        TableTimeServices.registerTimeEvent(t.timeOffset + tmin);
        t.timeEventState = 2;
      } else if (beyond(tau, tmax)) {
        t.timeEventState = 3;
      } else {
        TableTimeServices.registerTimeEvent(t.timeOffset + x(t, i + 1));
      }
      break;
    case 1:
      if (!beyond(tau, tmax)) TableTimeServices.registerTimeEvent(t.timeOffset + x(t, i + 1));
      break;
    default:
      TableTimeServices.registerTimeEvent(t.timeOffset + x(t, i + 1));
      break;
  }
}

// The checks of both interpolation forms.
InterpolationTable& timeTable(int id, int icol) {
  InterpolationTable& t = InterpolationTables[&checkedTable(id) - InterpolationTables];
  const char* name = printedName(t.tableName);
  if (t.nipo != 0) {
    setLastErrorText(
        "Table \"%s(%d,%d)\" is not defined for time-interpolation\n(table defined for "
        "%dD-interpolation).\n",
        name, t.size[0], t.size[1], t.nipo);
    failWithLastErrorText();
  }
  if (icol < 2 || icol > t.size[1]) {
    setLastErrorText(
        "Table \"%s(%d,%d)\" is used for time-interpolation\nin column %d, which is out of "
        "range.\n",
        name, t.size[0], t.size[1], icol);
    failWithLastErrorText();
  }
  return t;
}

// The cubic of interval [x_i, x_(i+1)] (or its continuation) at tau.
double splineValue(const InterpolationTable& t, int i, int icol, double tau) {
  double c[4];
  const double v =
      tau - trvTableSegment(t.data, i + 1, icol, t.columnWise, t.size[0], t.size[1], c);
  return ((c[3] * v + c[2]) * v + c[1]) * v + c[0];
}

// The periodic offset for time s: startTime plus a whole number of periods.
double periodicOffset(const InterpolationTable& t, double s, int periodsBack) {
  const double P = period(t);
  return t.startTime + P * (std::floor((s - t.startTime - x(t, 1)) / P) - periodsBack);
}

}  // namespace

int trvTableTimeInit(double startTime, int nipoType, int extrapolation, const char* tableName,
                     const char* fileName, const double* table, int nRow, int nColumn,
                     int columnWise) {
  const double t0 = TableTimeServices.initialCallTime();
  const int id = roundTableInteger(
      trvTableInit(0, nipoType, tableName, fileName, table, nRow, nColumn, columnWise));
  if (id < -1) return id;
  InterpolationTable& t = InterpolationTables[id];
  if (extrapolation < 0 || extrapolation > 2) {
    setLastErrorText(
        "Extrapolation argument for table \"%s(%d,%d)\"\nis %d, which is wrong (should be 0, "
        "1 or 2).\n",
        printedName(t.tableName), nRow, nColumn, extrapolation);
    failWithLastErrorText();
  }
  t.extrapolation = extrapolation;
  refuseUnusable(t, id);
  t.startTime = startTime;
  t.interval[0] = 1;
  t.timeEventState = 0;
  const int n = t.size[0];
  t.timeOffset = extrapolation == 2 && period(t) > 0.0 ? periodicOffset(t, t0, 0) : startTime;
  if (before(t0, startTime)) {
    t.timeEventState = 1;
    TableTimeServices.registerTimeEvent(startTime);
    return id;
  }
  const double tau = t0 - t.timeOffset;
  if (n == 1) return id;
  registerNextEvent(t, tau, advanceInterval(t, tau));
  return id;
}

double trvTableTimeIpo(int id, int icol, double t) {
  const int eventCall = TableTimeServices.eventFlag();
  InterpolationTable& tab = timeTable(id, icol);
  const int n = tab.size[0];
  double tau = t - tab.timeOffset;
  int i = tab.interval[0];
  if (eventCall) {
    if (before(t, tab.startTime)) {
      TableTimeServices.registerTimeEvent(tab.startTime);
      return 0.0;
    }
    if (n == 1) return tableElement(tab, 1, icol);
    tab.timeEventState = 0;
    const double tmax = x(tab, n);
    if (tab.extrapolation == 2 && !before(tau, tmax)) {
      tab.timeOffset = periodicOffset(tab, t, 1);
      // Whole periods forward; an offset that no longer moves (a period below its
      // rounding) ends the walk.
      const double P = period(tab);
      while (!before(t - tab.timeOffset, tmax) && tab.timeOffset + P != tab.timeOffset) {
        tab.timeOffset += P;
      }
      tau = t - tab.timeOffset;
      tab.interval[0] = 1;
    }
    i = advanceInterval(tab, tau);
    registerNextEvent(tab, tau, i);
  }
  switch (tab.timeEventState) {
    case 1:
      return 0.0;
    case 2:
      return tableElement(tab, 1, icol);
    case 3:
      return tableElement(tab, n, icol);
    default:
      break;
  }
  if (n == 1) return tableElement(tab, 1, icol);
  if (tab.nipoType == 1) return splineValue(tab, i, icol, tau);
  const double x0 = x(tab, i), x1 = x(tab, i + 1);
  const double y0 = tableElement(tab, i, icol), y1 = tableElement(tab, i + 1, icol);
  if (x1 - timeTolerance * std::fabs(x1) > x0) return y0 + (tau - x0) * (y1 - y0) / (x1 - x0);
  return y1;
}

double trvTableTimeInitSimple(double t, double nipoType, const char* tableName,
                              const char* fileName, const double* table, int nRow,
                              int nColumn, double columnWise) {
  const double result =
      trvTableInit(0, nipoType, tableName, fileName, table, nRow, nColumn, columnWise);
  if (result < -1) return result;
  const int id = roundTableInteger(result);
  InterpolationTable& tab = InterpolationTables[id];
  tab.extrapolation = 1;
  refuseUnusable(tab, id);
  const int n = tab.size[0];
  int i = 1;
  while (i < n - 1 && t >= x(tab, i + 1)) ++i;
  tab.interval[0] = i;
  if (i < n - 1) TableTimeServices.registerTimeEvent(x(tab, i + 1));
  return result;
}

double trvTableTimeIpoSimple(double id, double icol, double t, int eventFlag) {
  const int column = roundTableInteger(icol);
  InterpolationTable& tab = timeTable(roundTableInteger(id), column);
  const int n = tab.size[0];
  if (n == 1) return tableElement(tab, 1, column);
  int i = tab.interval[0];
  if (eventFlag && i < n - 1) {
    if (!before(t, x(tab, i + 1))) {
      while (i < n - 1 && !before(t, x(tab, i + 1))) ++i;
      tab.interval[0] = i;
      if (i < n - 1) TableTimeServices.registerTimeEvent(x(tab, i + 1));
    } else {
      TableTimeServices.registerTimeEvent(x(tab, i + 1));
    }
  }
  if (tab.nipoType == 1) return splineValue(tab, i, column, t);
  const double x0 = x(tab, i), x1 = x(tab, i + 1);
  if (x0 >= x1) {
    const char* name = printedName(tab.tableName);
    setLastErrorText(
        "The values of the first column of table \"%s(%d,%d)\" are\n"
        "NOT STRICT monotonically increasing because\n   %s(%d,1) (=%23.15e) >=\n"
        "   %s(%d,1) (=%23.15e).\n",
        name, n, tab.size[1], name, i, x0, name, i + 1, x1);
    failWithLastErrorText();
  }
  const double y0 = tableElement(tab, i, column), y1 = tableElement(tab, i + 1, column);
  return y0 + (t - x0) * (y1 - y0) / (x1 - x0);
}

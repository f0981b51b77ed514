// The Modelica Standard Library's table functions as adapters on the table service.
// The interpolation kind is smoothness - 1, formed without int overflow; the table service
// refuses every kind but 0 and 1.
#include "runtime/modelica_tables.h"

#include <climits>

#include "runtime/interpolation_tables.h"

namespace {

// The library's numbering from 1 as the service's from 0. The lowest int, which has no
// predecessor, stays itself: the service refuses it as it refuses every negative number.
int fromOne(int v) { return v > INT_MIN ? v - 1 : v; }

}  // namespace

int ModelicaTables_CombiTimeTable_init(const char* tableName, const char* fileName,
                                       const double* table, int nRow, int nColumn,
                                       double startTime, int smoothness, int extrapolation) {
  return trvTableTimeInit(startTime, fromOne(smoothness), fromOne(extrapolation), tableName,
                          fileName, table, nRow, nColumn, 0);
}

void ModelicaTables_CombiTimeTable_close(int) {}

double ModelicaTables_CombiTimeTable_interpolate(int tableID, int icol, double t) {
  return trvTableTimeIpo(tableID, icol, t);
}

double ModelicaTables_CombiTimeTable_minimumTime(int tableID) {
  return trvTableMinAbscissa(tableID);
}

double ModelicaTables_CombiTimeTable_maximumTime(int tableID) {
  return trvTableMaxAbscissa(tableID);
}

int ModelicaTables_CombiTable1D_init(const char* tableName, const char* fileName,
                                     const double* table, int nRow, int nColumn, int smoothness) {
  return static_cast<int>(
      trvTableInit(1, smoothness - 1.0, tableName, fileName, table, nRow, nColumn, 0));
}

void ModelicaTables_CombiTable1D_close(int) {}

double ModelicaTables_CombiTable1D_interpolate(int tableID, int icol, double u) {
  return trvTableIpo(tableID, icol, u);
}

int ModelicaTables_CombiTable2D_init(const char* tableName, const char* fileName,
                                     const double* table, int nRow, int nColumn, int smoothness) {
  return static_cast<int>(
      trvTableInit(2, smoothness - 1.0, tableName, fileName, table, nRow, nColumn, 0));
}

void ModelicaTables_CombiTable2D_close(int) {}

double ModelicaTables_CombiTable2D_interpolate(int tableID, double u1, double u2) {
  return trvTable2DIpo(tableID, u1, u2);
}

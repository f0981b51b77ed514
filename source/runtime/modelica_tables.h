// The table functions of the Modelica Standard Library, under their external-function
// names, on the table service. Ids cross as ints; smoothness and extrapolation arrive in
// the library's numbering (from 1) and are lowered by one. Inline tables are passed row
// by row (the layout of Modelica arrays) and must outlive their id.
#pragma once

int ModelicaTables_CombiTimeTable_init(const char* tableName, const char* fileName,
                                       const double* table, int nRow, int nColumn,
                                       double startTime, int smoothness, int extrapolation);
void ModelicaTables_CombiTimeTable_close(int tableID);
double ModelicaTables_CombiTimeTable_interpolate(int tableID, int icol, double t);
double ModelicaTables_CombiTimeTable_minimumTime(int tableID);
double ModelicaTables_CombiTimeTable_maximumTime(int tableID);

int ModelicaTables_CombiTable1D_init(const char* tableName, const char* fileName,
                                     const double* table, int nRow, int nColumn, int smoothness);
void ModelicaTables_CombiTable1D_close(int tableID);
double ModelicaTables_CombiTable1D_interpolate(int tableID, int icol, double u);

int ModelicaTables_CombiTable2D_init(const char* tableName, const char* fileName,
                                     const double* table, int nRow, int nColumn, int smoothness);
void ModelicaTables_CombiTable2D_close(int tableID);
double ModelicaTables_CombiTable2D_interpolate(int tableID, double u1, double u2);

// The block settings: a small store through which the model proposes experiment and
// method defaults while it is defined (BLO3DD, BLO3DI, BLO3DE, BLO3UX, texts) and reads
// back the current integration settings at its start call (BLO3SID, BLO3SII).
// The Fortran-named entries take every argument by reference.
#pragma once

#include "integration/block_interface.h"

// Entry 0: every field to its reset value; IERR := 0.
void resetBlockSettings(int* IERR);
// Entry 1: the state-scaling vector that BLO3DE fills (length DIM(1), work-storage index).
void setBlockInfo(int length, int index);
// Entry 2: the block doubles (8), block ints (6), GXD and KXD.
void getBlockSettings(double* doubles, int* ints, int* gxd, int* kxd);
// Entry 3: GU and the fourth flag.
void getBlockFlags(int* gu, int* fourthFlag);
// Entries 5 to 8: block and model description, version and help text (fixed-length texts
// cut to their fields).
void setBlockDescriptionText(const char* description, const char* version);
void setBlockHelpText(const char* help);
void setModelDescriptionText(const char* description, const char* version);
void setModelHelpText(const char* help);

// Entry 9: one block double (TYPE 1..8; TYPE 2..8 not below 0.0).
void BLO3DD(int* TYPE, double* DVAL);
// Entry 10: the state scaling (TYPE 1, length DIM(1)).
void BLO3DE(int* TYPE, const double* DVAL, int* length);
// Entry 11: one block int (TYPE 1..6 with its range).
void BLO3DI(int* TYPE, int* IVAL);
// Entry 12: the next communication step.
void blosst(double* step);
// Entry 14: the GU, GXD and KXD flags, corrected when out of range.
void BLO3UX(int* GU, int* GXD, int* KXD);
// Entry 15: integration double TYPE 1..5; else 0.0 and IERR 1.
void BLO3SID(int* TYPE, double* DVAL, int* IERR);
// Entry 16: integration int TYPE 1..4; else 0 and IERR 1.
void BLO3SII(int* TYPE, int* IVAL, int* IERR);

// Entries 17 to 21: the texts for the description listing (terminated, blank-trimmed copies
// of at most width - 1 characters).
void getBlockDescriptionText(char* description, int descriptionWidth, char* version,
                             int versionWidth);
void getModelDescriptionText(char* description, int descriptionWidth, char* version,
                             int versionWidth);
void getBlockHelpText(char* help, int width);
void getModelHelpText(char* help, int width);
// kind 1 stored name, 2 front-end text, 0 blank (length 1).
void getModelNameText(char* name, int width, int* length, int* kind);

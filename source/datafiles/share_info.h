// The share-info file "trshare.txt" (class "UtrShare" 1.0): how the model's parameters
// and result variables are laid out for a program that shares memory with the run.
#pragma once

struct UtrShare {
  int ndp;                   // number of real (double) parameters
  int nip;                   // number of integer parameters
  int nlp;                   // number of Boolean (logical) parameters
  int nres;                  // number of result variables
  int memkey;                // key of the shared memory
  const char** paramNames;   // ndp + nip + nlp names in parameter order
  const char** resNames;     // nres names
  double* param;             // the parameter values, in the same order
};

// Writes the share-info file as text; 0, or 1 after printing LastErrorText at level 2.
int writeShareInfo(const char* path, int ndp, int nip, int nlp, int nres, int memkey,
                   const char** paramNames, const char** resNames, const double* param,
                   const char* description);
// Reads a share-info file into the record, which then owns its names and values (free
// them with freeShareInfo); 0, or 1 after printing LastErrorText at level 2 (the record
// stays zeroed). nres is the number of "res_names" rows.
int readShareInfo(const char* path, UtrShare* record);
// A zeroed record (release with freeShareInfo and free), or null after printing the
// storage message at level 2.
UtrShare* newShareInfo();
// Sets every field to zero; returns the record.
UtrShare* clearShareInfo(UtrShare* record);
// Frees the names and values a reader stored and zeroes the record; null is ignored.
void freeShareInfo(UtrShare* record);

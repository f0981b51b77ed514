// The share-info file (class "UtrShare"): the parameter and result names and values a
// supervising program shares with the run.
#pragma once

struct UtrShare {
  int ndp;             // number of real parameters
  int nip;             // number of integer parameters
  int nlp;             // number of Boolean parameters
  int nres;            // number of result variables
  int memkey;          // key of the shared memory
  const char** paramNames;   // ndp + nip + nlp names in parameter order
  const char** resNames;     // nres names
  double* param;             // the parameter values
};

// Clears the record (all counts 0, all pointers null); returns it.
UtrShare* clearShareInfo(UtrShare* record);
// Writes the share-info file (class "UtrShare" 1.0); 0, or 1 after printing the failure.
int writeShareInfo(const char* path, int ndp, int nip, int nlp, int nres, int memkey,
                   const char** paramNames, const char** resNames, const double* param,
                   const char* description);

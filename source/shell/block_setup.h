// The block set-up: runs the block-definition protocol with the model (blockB with iopt
// 1, 2, 3 and 4), checks its answers, lays out the model's storage and builds the
// initial-variable table; and the block-name services (one block, "trblock").
// Every argument by reference, as the integration set-up calls it.
#pragma once

#include "integration/block_interface.h"

// Words of INFO, SIG and DIM as the protocol uses them (0-based array positions).
enum { blockInfoWords = 3, blockSigWords = 8, blockDimWords = 20 };

// Clears the six slots, resets the block settings and makes only the iopt 1 call.
void blockSetupReset(int* blockNumber, int* INFO, int* IERR);

// Releases everything the block set-up allocated for a run: the block's work areas,
// the parameter vectors, the signal table, the error-norm statistics and the state
// vectors x0, xd0 and the scaling. The closing routine calls it last, so that a host
// that runs the program again in the same process allocates afresh.
void releaseModelBlock();

// The output-grid reconciliation of the set-up: tEnd, dT and n from the model's proposal.
void reconcileOutputGrid(double t0, double* tEnd, double* dT, int* n);

// Block names. Number of blocks: 1.
// Copies the 11 subroutine names of the block into fields of nameWidth characters.
void TRBLOCK(int* blockNumber, char* names, int* capacity, int* IERR, int nameWidth);
// Blank name: the number of blocks; else the 1-based index of the equal name (code 1011).
void blockNameIndex(const char* name, int* index, int* IERR, int nameLength);
// The block's 8-character name, blank-filled to width (code 1010 outside 1..1).
void blockNameById(int* blockNumber, char* name, int* IERR, int width);

// Removal of result files left over from an earlier run.
#pragma once

// Action 3 (linearise) removes "trlin.txt" and "trlin.mat", every other action
// "trres.txt" and "trres.mat", each only when it is not the input file; then the output
// file when one is named and it is not the input file; then "trshare.txt".
// Names are compared exactly.
void removeStaleFiles(int action, const char* inputFile, const char* outputFile);

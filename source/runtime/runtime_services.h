// Services of the model run-time library that the shell and the integration call:
// the array work memory, the delay table and the interpolation tables.
#pragma once

// Resets the array and string work memory (every buffer's place and the string area).
void ResetWorkMemory();

// Sets the delay table's phase word and cursor to 0, so that the next pass over the
// model's delay calls reuses the delay records already made.
void delayRevisit();

// Frees every buffer of the counter-based delay families and sets the delay counter and
// the delayed-derivative counter to -1; returns -1.
int delayFreeAll();

// Forgets all interpolation tables (the last table id becomes -1); keeps the file cache.
void trvTableReset();

// Frees the table-file cache with every cached file and its matrices; last table id -1.
void trvTableFreeFiles();

// The row the real-time link (Grid 5) receives at an output point.
#pragma once

// Hands the current row (the time and the result file's columns of the current values)
// to the real-time link: with a nonzero mode through its exchange operation, whose answer
// goes to clockState (result 0); with mode 0 through its send operation (clockState 0;
// result 2 when the link refuses the row, else 0). Result 2 when the result file has no
// row buffer.
int writeRealtimeRow(int* mode, double* clockTime, int* clockState);

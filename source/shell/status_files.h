// The final status files of a supervised run: "success." or "failure.", and
// "status.", each written with one line and an empty line after it.
#pragma once

// status 1 writes "Finished" to "success.", any other "Failed" to "failure.";
// then the same text to "status.". Every run writes them at its end, a multi-simulation
// once for the whole study; a name that is no regular file is not written.
void writeFinalStatusFiles(int* status);

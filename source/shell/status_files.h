// The final status files of a supervised run: "success." or "failure.", and
// "status.", each written with one line and an empty line after it.
#pragma once

// status 1 writes "Finished" to "success.", any other "Failed" to "failure.";
// then the same text to "status.". Every run writes them at its end, a multi-simulation
// once for the whole study. A name that the rule of every status write refuses (no
// regular file, a link, a file the run reads: control_files.h) is not written, and
// that is said on standard error. So is a verdict file of an earlier run that is left
// (no regular file, a table file the model reads, one that cannot be removed:
// removeEarlierVerdict): left beside this run's verdict, it contradicts it. true when
// both files were written.
bool writeFinalStatusFiles(int* status);

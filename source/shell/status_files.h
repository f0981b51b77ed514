// The final status files of a supervised run: "success." or "failure.", and
// "status.", each written with one line and an empty line after it.
#pragma once

// status 1 writes "Finished" to "success.", any other "Failed" to "failure.";
// then the same text to "status.". Every run writes them at its end, a multi-simulation
// once for the whole study. A name that the rule of every status write refuses (no
// regular file, a link, a file the run reads, a file that holds no status text:
// control_files.h) is not written, and that is said on standard error. So is a verdict
// file of an earlier run that is left (no regular file, a table file the model reads, a
// file that holds no status text, one that cannot be removed or looked at:
// removeEarlierVerdict): left beside this run's verdict, it contradicts it. true when
// both files were written.
bool writeFinalStatusFiles(int* status);

// Removes the status files an earlier action left ("success", "failure" and "status"),
// at the start of an action that writes them at its end: while it runs, no verdict that
// is not its own is there for a supervisor to read. Only a file that holds a text the
// status writes leave (removeEarlierStatusFile: a verdict or a progress line; the table
// files the model reads by a string parameter are not known yet at the start, and one
// under a status name holds no such text), and only under the rule of every removal of
// a name the run did not create (a regular file, a link to one or a dangling link;
// never a file the run reads); only the file looked at goes, and a file moved under the
// name since the look is put back (or kept under a private name, which is said at
// once). An earlier status file that cannot be removed, and a name that cannot be
// looked at, are said at once on standard error (a killed run never says them at its
// end): 'Error: status file "<name>" cannot be checked (<reason>): an earlier run's
// verdict may be left there'. A file the run cannot read (EACCES) is such a name, and
// it is given up for the run besides: it is neither removed nor written, and its first
// write says once that it could not be written. What the rules leave is not said here:
// the verdict written at the end says an earlier verdict that contradicts it. Every
// status name is tried again from here on (forgetGivenUpStatusFiles).
void removeEarlierStatusFiles();

// The one rule for removing a name that the run did not create (a result left by an
// earlier run, an earlier verdict file, an old backup of a control file): only a regular
// file goes, or a symbolic link that leads to a regular file or to nothing. A device, a
// FIFO, a socket or a directory, and a link to one, are what a user or another program
// put there on purpose (the null device, a pipe to a reader, a directory made for the
// results): they are left as they are, and an ordinary open then writes them in place.
// Removing a link never touches what it leads to.
#pragma once

// Why removeRegularFile left a name: a distinct code beside the errno values (positive)
// of a failed look or removal.
constexpr int removalDone = 0;          // removed, or nothing was under the name
constexpr int removalNotRegular = -1;   // a device, FIFO, socket or directory, or a link
                                        // to one: left by the rule

// Removes path when it is a regular file, or a symbolic link whose target is a regular
// file or does not exist (a dangling link, a loop of links, a path through a file):
// the link itself goes, its target stays. Returns removalDone, removalNotRegular, or the
// errno of the look (lstat, stat) or of the unlink that failed. Async-signal-safe
// (lstat, stat, unlink only; no allocation, no stdio): the immediate end on a signal
// removes an earlier verdict file through it. What changes under the name between the
// look and the unlink is not seen.
int removeRegularFile(const char* path);

// The reason of an outcome for a message ("not a regular file", or the errno's
// description); null for removalDone. Async-signal-safe (a constant table).
const char* removalReasonText(int outcome);

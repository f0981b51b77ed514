// The status files an earlier action left ("success", "failure", "status"), and their
// removal. Contract: only a file that holds a status text (or a dangling link) goes, and
// only the file that was looked at. The look reads what is under the name; the removal
// moves it aside to a private name of the run's, looks at it there, and removes it only
// where it is the file the look read (device, size, modification time and inode; on a
// FUSE mount its device and the status text read) and still holds a status text.
// Anything else is put back under the name, never over a file that took the name
// meanwhile, or, where it cannot be, kept under the private name and said at once. What
// a user put there (a table, a FIFO, a directory, a file the run reads) is never
// removed; where the file system refuses the move aside, the name is removed where it
// is, as looked at. Every call is async-signal-safe: the immediate end on a signal
// removes an earlier verdict through this file. The status writes, and the marks and the
// names given up for the run that both keep, are in control_files.h.
#pragma once

#include <sys/types.h>
#include <time.h>

#include "common/regular_file_removal.h"
#include "shell/output_names.h"

// What a look at a status name finds (lookAtStatusName, removeEarlierStatusFile, and the
// status writes' look, openControlFileDescriptor), beside the errno of a look or read
// that failed (positive): the name cannot be checked then.
constexpr int statusTextHeld = 0;         // nothing, a dangling link, or a regular file
                                          // (or a link to one) that holds a status text
constexpr int statusTextOther = -1;       // a regular file with other contents (a table)
constexpr int statusTextNotRegular = -2;  // a FIFO, a device, a socket or a directory,
                                          // also behind a link: the removal rule decides

// What the removal of an earlier status file returns beside removeRegularFile's outcomes
// (removalDone 0, removalNotRegular -1) and the errno of a failed removal (positive).
constexpr int removalTableFileKept = -2;  // a table file the model has read is under the
                                          // name (removeEarlierStatusFile)
constexpr int removalLookAgain = -3;      // another file than the one looked at was under
                                          // the name by its removal: put back (or kept
                                          // under the private name, said), to be looked
                                          // at again (removeLookedAt)
static_assert(removalTableFileKept != removalNotRegular && removalLookAgain != removalNotRegular &&
                  removalTableFileKept != removalLookAgain && removalTableFileKept < removalDone &&
                  removalLookAgain < removalDone,
              "the removal's outcomes are distinct, and none is an errno");

// The most bytes a status file holds (the progress line with a request number).
constexpr long statusTextBytes = 200;

// What a look at a status name found there, so that a removal takes only that: whether
// something was there and which file, the file read or, for a link, the link itself. A
// FUSE file system may number a file by its path (rclone): there a file renamed gets
// another inode number and a file renamed onto the name takes the old one; nor does its
// modification time hold across a rename (rclone shows a file written a moment before,
// not yet stored, with another time under its new name, and the kernel keeps what the
// mount answered for a while). There the file is known by what its look read instead:
// a status text, at most statusTextBytes bytes, read whole.
struct LookedAtFile {
  bool present;         // something was under the name
  FileIdentity file;    // its device and inode
  off_t size;           // its size in bytes
  timespec modified;    // its modification time
  bool numberedByPath;  // on a FUSE mount: known by its device and the text read
  long length;          // the bytes of the status text read (0 for a link)
  char text[statusTextBytes];
};

// Looks at what is under the status name path (a link followed, a FIFO never waited
// for), without the names given up for the run; found := what it looked at. Returns
// statusTextHeld, statusTextOther, statusTextNotRegular, or the errno of the look that
// failed; a file this run cannot read (EACCES) cannot be checked, and its error is
// returned as for a look that fails.
int lookAtStatusName(const char* path, LookedAtFile* found);

// Removes what the look found under the status name path (found, which held a status
// text or was a dangling link): moved aside to a private name, removed there only where
// it is the file the look found and still holds a status text, else put back (or kept
// under the private name, which is said at once): removalLookAgain. Where the file system
// refuses the move aside (other than on a gone mount, whose error is returned), the name
// is removed where it is (removeRegularFile). removalDone, removalNotRegular,
// removalLookAgain or an errno.
int removeLookedAt(const char* path, const LookedAtFile& found);

// Looks at what is under the status name path (a link followed, a FIFO never waited for)
// and removes it where it may go as an earlier action's status file; look := what the
// look found (statusTextHeld, statusTextOther, statusTextNotRegular, or the errno of the
// look that failed). Only a file that holds a text the status writes leave may go (and
// only such a file may be replaced by a status write): nothing, "Finished" or "Failed"
// or the progress line, each with an empty line after it, or the start of one of these
// (a write cut short by a full disk). Anything else is a file of the user's, a table file
// the model reads by a string parameter above all, and is left. A file this run cannot
// read (EACCES: a table at mode 0200, another user's file) cannot be told from a user's:
// the name cannot be checked (EACCES is returned) and is given up for the run, neither
// removed nor written. A status name given up for the run is not looked at (its error
// is returned), and a look or removal that fails on a gone mount gives it up too
// (noteStatusFileError). A file the run reads is neither looked at nor removed.
// The removal keeps the rule of every removal of a name the run did not create
// (regular_file_removal.h: a regular file, a link to one or a dangling link goes, only
// the name of a link; a FIFO, a device, a socket or a directory, also behind a link,
// stays), and it takes only what was looked at: what is under the name is first moved
// aside to a private name of the run's, ".<path>.<process ID>.<six random
// characters>.old" beside it, and removed there only where it is the file the look read
// (a link itself; its device, size, modification time and inode, or on a FUSE mount,
// which may number a file by its path and show another time after the move, its device
// and the status text the look read) and still holds a status text. Anything else (a
// file moved under the name since the look) is put back under the name, never over a
// file that took the name meanwhile (a rename without replacing, else a second name and
// the removal of the private one), and looked at again, at most 100 times in a row;
// where it cannot be put back it is left under the private name, which is said at once
// on standard error: 'Error: status file "<path>" was moved aside to "<private name>" and
// cannot be put back (<reason>): what was under the name is kept there'. Where the file
// system refuses the move aside (other than on a gone mount), the name is removed where
// it is, as looked at. A run killed between the move aside and the removal leaves the
// file under its private name. Returns removalDone when nothing is left under the name
// but what the look leaves (also a file the command line names); removalTableFileKept
// when a table file of the model is under it; removalNotRegular; else the errno of the
// failed removal (a directory that takes writes but no removals of another user's file,
// a read-only file system). Async-signal-safe (lstat, stat, open, fstat, read, close,
// rename, renameat2, link, unlink, getrandom, getpid, clock_gettime, write): the
// immediate end on a signal removes an earlier verdict through it.
int removeEarlierStatusFile(const char* path, int* look);

// Says on standard error, at the start of an action, that the status file path of an
// earlier action is left while the action runs: outcome is the errno of the removal
// that failed or, when unchecked, of the look that failed ("cannot be checked").
void sayEarlierStatusFileLeft(const char* path, int outcome, bool unchecked);

// Removes the verdict file of an earlier run, earlier, that would contradict this run's
// verdict file, verdict (removeEarlierStatusFile: only a file that holds a status text,
// and only the one looked at), and says on standard error what is left there: 'Error:
// status file "<earlier>" from an earlier run cannot be removed (<reason>): it
// contradicts this run's "<verdict>"', the reason "not a regular file" or the errno's
// description; for a table file the model reads, 'Error: status file "<earlier>" is a
// file the run reads: not removed; it contradicts this run's "<verdict>"'; for another
// file that holds no status text, 'Error: status file "<earlier>" holds no status text:
// not removed; it contradicts this run's "<verdict>"'. A name that cannot be looked at
// (a lost server, a failing device) is said as such: 'Error: status file "<earlier>"
// cannot be checked (<reason>): an earlier run's verdict may be left there,
// contradicting this run's "<verdict>"'. A file the command line names is left without
// a word. Async-signal-safe (write, no stdio, no allocation): the immediate end on a
// signal calls it.
void removeEarlierVerdict(const char* earlier, const char* verdict);

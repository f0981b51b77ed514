// The backup of a file written in place: a private copy of its old contents, made and
// flushed to its device before the first of its bytes is overwritten, from which a failed
// copy writes them back. It is ".NAME.PID.XXXXXX.bak" beside the file's name or, where
// that directory takes no new file or has no room for it, in $TMPDIR, else in /tmp.
#pragma once

#include <sys/types.h>

#include "datafiles/whole_file_temporary.h"

struct WholeFileBackup {
  char* path = nullptr;   // the backup; null when there is none
  int fd = -1;            // open for reading (the old contents are written back from
                          // it); -1 when closed
  off_t size = 0;         // the bytes of old contents it holds: all the file had
};

// Outcomes of makeBackup.
enum class BackupResult {
  made,         // the backup holds the old contents, on its device: filled, flushed and
                // closed without error
  unreadable,   // the old contents could not be read, or the file or the descriptor
                // that reads them not looked at (errno set: the call's own error)
  nameMoved,    // with no /proc, the name by which they are read leads to another file
                // by now (errno ESTALE)
  growing,      // the reads went on past the size the file showed by that size again and
                // a megabyte (storeCopyToSourceEnd): another program keeps writing it, and
                // its backup, removed again, would never end (errno EFBIG)
  noPlace,      // no place took the backup: created, filled, flushed and closed (the
                // notes' refusals say why each refused; errno set)
};

// Copies the old contents of the file open for writing as target, named path, into a
// new backup, flushed to its device and closed (a failed close is a place that did not
// store it: the next is tried), and opens it again read-only. They are read up to the
// end the reads find, never to a size a look gave (shownSize serves only to reserve its
// room): a FUSE mount built on libfuse's path interface answers even the look at the
// run's own descriptor for whatever file is under its path by now; backup->size says how
// many bytes it holds, the old size of the file. Where the reads pass shownSize by a
// clear margin, the file is growing while it is read: no other place is tried.
// They are read through target itself where it reads too (readable: on a FUSE mount,
// which resolves any later open by path), else through a descriptor of their own, opened
// read-only by /proc/self/fd or, where there is no /proc, by the name, and used only
// where it is the same file (device and inode): the name may lead elsewhere by now. The
// backup's directory is flushed after it, so that its name survives a power loss. The
// backup is named nowhere yet: only once made does the caller name it. Returns
// BackupResult::made, or another outcome with errno set, *notes saying why, and nothing
// left behind.
BackupResult makeBackup(const char* path, int target, bool readable, off_t shownSize,
                        WholeFileBackup* backup, PrivateCopyNotes* notes);

// Removes the backup, whose contents are no longer needed (noted as left where its
// removal fails: noteLeftFile), and releases the record.
void removeBackup(WholeFileBackup* backup);

// Closes the backup, which stays, and gives its path to the caller (null where there is
// none).
char* keepBackup(WholeFileBackup* backup);

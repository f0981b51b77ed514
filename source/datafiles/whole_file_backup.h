// The backup of a file written in place: a private copy of its old contents, made before
// the first of its bytes is overwritten, from which a failed copy writes them back. It is
// ".NAME.PID.XXXXXX.bak" beside the file's name or, where that directory takes no new
// file or has no room for it, in the directory for temporary files.
#pragma once

#include <sys/types.h>

struct WholeFileBackup {
  char* path = nullptr;   // the backup; null when there is none
  int fd = -1;            // open for reading and writing; -1 when closed
};

// Copies the old contents (oldSize bytes) of the file open for writing as target, named
// path, into a new backup. They are read through a descriptor of its own, opened
// read-only by /proc/self/fd and checked to be the same file (device and inode), not by
// the name, which may lead elsewhere by now. Returns true, or false with errno set and
// nothing left behind (the old contents unreadable, no room for them anywhere).
bool makeBackup(const char* path, int target, off_t oldSize, WholeFileBackup* backup);

// Removes the backup, whose contents are no longer needed, and releases the record.
void removeBackup(WholeFileBackup* backup);

// Closes the backup, which stays, and gives its path to the caller (null where there is
// none).
char* keepBackup(WholeFileBackup* backup);

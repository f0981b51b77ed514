// Files written whole (input files, final states, linear systems): the data go to a
// temporary file in the target's directory, which then replaces the target in one
// rename. At every moment the target holds either its old or its new contents, so a
// run killed while writing leaves the old file readable for the next run.
//
// Where a rename cannot stand in for writing, the target is written in place, as an
// ordinary open would: a device or pipe, a file with more than one link (a new file
// would carry this name only and leave the other names with the old contents), and a
// file whose directory takes no new file or refuses the rename (a sticky directory
// holding another user's file, a file mounted on its own). In the last case a warning,
// once a run, says that a run killed while writing can leave the file incomplete.
#pragma once

#include <cstdio>

struct WholeFile {
  std::FILE* stream;   // where the data go; null when closed
  const char* path;    // the path as the caller gave it (the caller's), for the warning
  char* target;        // the file the rename replaces (a symbolic link resolved)
  char* temporary;     // the temporary file; null when the data go straight to the path
};

// Results of wholeFileCommit.
constexpr int wholeFileCommitted = 0;      // the new contents are in place
constexpr int wholeFileWriteFailed = -1;   // the data did not reach the file (errno set)
constexpr int wholeFileRenameFailed = -2;  // the complete new file did not replace the
                                           // target, which is as it was (errno set)

// The rename that puts a complete file in place (std::rename). A global so that a test
// can stand in for the refusals it cannot arrange (a mounted file's EBUSY, EXDEV).
extern int (*wholeFileRename)(const char* from, const char* to);

// Opens the stream for writing path from its start ("wb" for binary 1, "w" otherwise).
// The data go straight to path (see above) where a rename cannot stand in for writing,
// and where this process may not write the existing file, the link is dangling, or no
// file may be created in the directory. Returns 0, or -1 with errno set and nothing
// created.
int wholeFileOpen(const char* path, int binary, WholeFile* file);

// Closes the stream and puts the new contents in place: by the rename, or, where the
// directory refuses it (EPERM, EBUSY, EXDEV), by writing them into the target. Returns
// wholeFileCommitted or a failure above; the temporary file is removed in every case.
int wholeFileCommit(WholeFile* file);

// Closes the stream and removes the temporary file: the target stays as it was. Keeps
// errno, so that the caller can still report the failure that led here.
void wholeFileDiscard(WholeFile* file);

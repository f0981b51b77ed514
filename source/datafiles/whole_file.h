// Files written whole (input files, final states, linear systems): the data go to a
// temporary file in the target's directory, which then replaces the target in one
// rename. At every moment the target holds either its old or its new contents, so a
// run killed while writing leaves the old file readable for the next run.
#pragma once

#include <cstdio>

struct WholeFile {
  std::FILE* stream;   // where the data go; null when closed
  char* target;        // the file the rename replaces (a symbolic link resolved)
  char* temporary;     // the temporary file; null when the data go straight to the path
};

// Opens the stream for writing path from its start ("wb" for binary 1, "w" otherwise).
// The data go straight to path, as an ordinary open would, where a rename cannot stand
// in for writing: a path that exists and is no regular file (a device, a pipe), a file
// this process may not write, a dangling symbolic link, or a directory in which no file
// may be created. Returns 0, or -1 with errno set and nothing created.
int wholeFileOpen(const char* path, int binary, WholeFile* file);

// Closes the stream and puts the new contents in place. Returns 0, or -1 with errno
// set; on failure the temporary file is removed and the target is as it was.
int wholeFileCommit(WholeFile* file);

// Closes the stream and removes the temporary file: the target stays as it was. Keeps
// errno, so that the caller can still report the failure that led here.
void wholeFileDiscard(WholeFile* file);

// Files written whole (input files, final states, linear systems): the data go to a
// temporary file in the target's directory, which then replaces the target in one
// rename. At every moment the target holds either its old or its new contents, so a
// run killed while writing leaves the old file readable for the next run.
//
// A device or pipe is written as an ordinary open would. Where a rename cannot stand in
// for writing a regular file, its complete new contents are copied into it in place: a
// file with more than one link (a new file would carry this name only and leave the
// other names with the old contents), a file whose directory refuses the rename (a
// sticky directory holding another user's file, a file mounted on its own, another file
// system below it), and a file whose directory refuses to create the temporary file
// (EACCES, EPERM, EROFS, a name too long for it). The complete data are gathered first:
// in the temporary file where one can be made, in memory otherwise. Before the old
// contents are overwritten, the room for the new ones is reserved; where the file system
// cannot reserve room, the part beyond the old end is written first. Where the room
// cannot be had, the target keeps its old contents. A warning, once a run for each file,
// comes before the copy starts: a run killed while copying can leave the file
// incomplete, and the warning names the temporary file that holds the complete new
// contents until then. Any other failure to make the temporary file (no room, no inode,
// a quota, every name tried taken) fails the write and leaves the target untouched.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>

struct WholeFile {
  std::FILE* stream;   // where the data go; null when closed
  const char* path;    // the path as the caller gave it (the caller's), for the warning
  char* target;        // the file replaced or written (a symbolic link resolved)
  char* temporary;     // the temporary file; null when there is none
  int targetFd = -1;   // the target opened for the copy in place (hard links, a directory
                       // that takes no new file); -1 when the target is replaced or opened
                       // only at the commit
  char* memory;        // the data gathered in memory (open_memstream) where no temporary
  size_t memorySize;   // file can be made; null otherwise
  int refusal;         // why the target is copied into: the directory's refusal of the
                       // temporary file or of the rename (errno), 0 for a hard-linked file
};

// Results of wholeFileCommit.
constexpr int wholeFileCommitted = 0;      // the new contents are in place
constexpr int wholeFileWriteFailed = -1;   // the data did not reach the temporary file or
                                           // memory; the target is as it was (errno set)
constexpr int wholeFileRenameFailed = -2;  // the complete new file did not replace the
                                           // target, which is as it was (errno set)
constexpr int wholeFileNoRoom = -3;        // the room for the new contents could not be
                                           // reserved in the target, which is as it was
                                           // (errno set)
constexpr int wholeFileCopyFailed = -4;    // the copy into the target failed part way: the
                                           // target is incomplete (after the warning), the
                                           // complete new contents stay in the file named
                                           // by temporary (null: they were in memory);
                                           // errno set
constexpr int wholeFileCopyUnchanged = -5;  // the copy into the target failed before any
                                           // old byte of it was overwritten: the target
                                           // keeps its old contents; the rest as after
                                           // wholeFileCopyFailed

// Stand-ins for the system calls of the steps whose failures a test cannot arrange
// (globals for that reason): the rename that puts a complete file in place
// (std::rename: a mounted file's EBUSY, EXDEV), the creation of the temporary file
// (open: no inode left, a quota), the reservation of room in the target (fallocate:
// a full disk) and the writes of the copy into the target (pwrite: a failing device).
extern int (*wholeFileRename)(const char* from, const char* to);
extern int (*wholeFileCreate)(const char* path, int flags, mode_t mode);
extern int (*wholeFileReserve)(int fd, int mode, off_t offset, off_t length);
extern ssize_t (*wholeFileWriteInPlace)(int fd, const void* data, size_t size, off_t offset);

// Results of wholeFileOpen.
constexpr int wholeFileOpened = 0;         // the stream takes the data
constexpr int wholeFileOpenFailed = -1;    // the open or the creation of the temporary
                                           // file failed (errno set)
constexpr int wholeFileNoTemporary = -2;   // no temporary file could be made: every name
                                           // tried was taken (errno EEXIST)

// Opens the stream for writing path from its start ("wb" for binary 1, "w" otherwise).
// The data go straight to path where it is a device or pipe, and where this process may
// not write the existing file, the link is dangling, or no file may be created in the
// directory for a new file. Otherwise they go to a temporary file beside the target,
// ".NAME.PID.XXXXXX.tmp" (NAME the target's name, at most 100 characters of it, PID the
// process id, XXXXXX random), created owner-only and given the target's mode and owner
// (a new file's: 0666 less the umask) before any data reach it. Returns wholeFileOpened,
// or wholeFileOpenFailed or wholeFileNoTemporary with errno set, nothing created and the
// target untouched.
int wholeFileOpen(const char* path, int binary, WholeFile* file);

// Closes the stream and puts the new contents in place: by the rename, or by copying
// them into the target (see above). Returns wholeFileCommitted or a failure above; the
// temporary file is removed in every case but wholeFileCopyFailed and
// wholeFileCopyUnchanged, after which the caller reads file->temporary and then releases
// the record with wholeFileDiscard.
int wholeFileCommit(WholeFile* file);

// Closes the stream and removes the temporary file: the target stays as it was. After
// wholeFileCopyFailed or wholeFileCopyUnchanged it only releases the record (the
// temporary file stays). Keeps
// errno, so that the caller can still report the failure that led here.
void wholeFileDiscard(WholeFile* file);

// Forgets which files were warned about in this run: the next copy in place of each is
// warned again (a new run in the same process).
void wholeFileForgetWarnings();

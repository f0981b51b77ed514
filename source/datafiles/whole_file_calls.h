// The system calls of whole-file writes whose failures a test cannot arrange: a failing
// device, a full or copy-on-write volume, a file system without some call or flag, a FUSE
// mount that answers oddly, a system without /proc. Each is a global that the writer
// calls in place of the system call itself, so that a test can stand in another function
// that fails as such a system fails; the program never changes them. They are the bottom
// of the writer: every other part of it reaches the system through them (where a failure
// matters), and none of them calls back into it.
#pragma once

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdio>

// The opens of the name itself (openForWriting): its reach (O_PATH) and the open of the
// file reached through this process's descriptors (or of the name, without /proc),
// without O_CREAT; through a dangling symbolic link (O_CREAT), and its exclusive creation
// where the directory takes no other new file (O_CREAT | O_EXCL).
extern int (*wholeFileOpenName)(const char* path, int flags, mode_t mode);

// The creation of a private file (the temporary file, the backup, a kept copy), of the new
// file without a name (O_TMPFILE, path its directory) and of a new file copied under its
// name (open: no inode left, a quota, a directory that takes no new file).
extern int (*wholeFileCreate)(const char* path, int flags, mode_t mode);

// The rename that puts a complete file in place (renameat2 with its flags,
// RENAME_NOREPLACE for a new file: a mounted file's EBUSY, EXDEV, a file system without
// RENAME_NOREPLACE, a kernel without renameat2, a failing device).
extern int (*wholeFileRename)(const char* from, const char* to, unsigned flags);

// The link that names a new file (linkat: AT_EMPTY_PATH refused without
// CAP_DAC_READ_SEARCH, a file system without hard links, a FUSE mount answering EIO).
extern int (*wholeFileLink)(int fromDirectory, const char* from, int toDirectory, const char* to,
                            int flags);

// The flush of complete contents to the disk before they take a name and of the directory
// after, of a private copy and its directory, of the backup before the file is
// overwritten and of the file before the backup is removed (fdatasync, or fsync for a
// directory: a failing device). A file system that cannot flush (ENOSYS, EINVAL,
// EOPNOTSUPP) counts as flushed.
extern int (*wholeFileFlush)(int fd, bool directory);

// The flush of every whole-file write: wholeFileFlush, again where a signal interrupts it
// (EINTR). Returns 0, or -1 with errno set.
int wholeFileSync(int fd, bool directory);

// The reservation of the growth of a file written in place (fallocate: a full disk,
// xfs's false ENOSPC) and the writes into it: the copy and the writing back of the old
// contents, and the copy of a new file under its name (pwrite: a failing device, a
// copy-on-write file system without room).
extern int (*wholeFileReserve)(int fd, int mode, off_t offset, off_t length);
extern ssize_t (*wholeFileWriteInPlace)(int fd, const void* data, size_t size, off_t offset);

// The reservation of a private file's size (fallocate: a full volume) and the writes that
// fill it (pwrite: a copy-on-write file system without room, a failing device).
extern int (*wholeFileReservePrivate)(int fd, int mode, off_t offset, off_t length);
extern ssize_t (*wholeFileFillPrivate)(int fd, const void* data, size_t size, off_t offset);

// The close of every file a whole-file write wrote (a private copy, the file written in
// place, a copy under the name: a network file system or a FUSE mount that stores the
// data at the close, and fails there), and the cut of a file written in place to its size
// (ftruncate: refused by a FUSE mount that writes no file in place).
extern int (*wholeFileClose)(int fd);
extern int (*wholeFileTruncate)(int fd, off_t size);

// The read-only open of a file written in place for its backup (open: a stale NFS
// handle, a file system without /proc).
extern int (*wholeFileOpenForReading)(const char* path, int flags);

// The directory through which this process reaches the files it has open
// ("/proc/self/fd"): a test stands in a system without /proc.
extern const char* wholeFileOwnDescriptors;

// The list of the extended attributes of an open file (flistxattr: a file system that
// refuses the list for every file, or for one file only).
extern ssize_t (*wholeFileListAttributes)(int fd, char* list, size_t size);

// The value of one extended attribute of an open file (fgetxattr), for the comparison of
// a temporary file with the file it is to replace.
extern ssize_t (*wholeFileGetAttribute)(int fd, const char* name, void* value, size_t size);

// The reads of gathered or old contents back (pread: the copy into the file, under its
// name or into a private copy, and the backup's read; a failing device, a FUSE mount that
// reads no file through the descriptor that wrote it).
extern ssize_t (*wholeFileRead)(int fd, void* data, size_t size, off_t offset);

// The writes of the stream that gathers the new contents, or takes them straight (write:
// a full volume, a file-size limit, a failing device, a reader gone).
extern ssize_t (*wholeFileWrite)(int fd, const void* data, size_t size);

// The looks at an open file and at a name (fstat, lstat: a stale handle, a failing
// device), the removal of a name (unlink), the second descriptor of a gathered file
// (dup, closed at an exec), and the owner and mode given to a temporary file (fchown, fchmod).
extern int (*wholeFileStatus)(int fd, struct stat* status);
extern int (*wholeFileLookUp)(const char* path, struct stat* status);
extern int (*wholeFileRemove)(const char* path);
extern int (*wholeFileDuplicate)(int fd);
extern int (*wholeFileChangeOwner)(int fd, uid_t owner, gid_t group);
extern int (*wholeFileChangeMode)(int fd, mode_t mode);

// The look at a name through its links after its open failed (stat: no permission to
// search a directory, a failing device, a mount that lost its server), which tells what
// the name holds for the error; and through a symbolic link under the name, which tells
// whether it leads to the file opened.
extern int (*wholeFileFollow)(const char* path, struct stat* status);

// The access mode an open file was opened with (fcntl F_GETFL: a FUSE mount whose file
// changed its type answers EIO), which tells whether the file written reads too.
extern int (*wholeFileAccessMode)(int fd);

// The path of a file an open made through a dangling symbolic link (realpath: a directory
// on the way that can no longer be searched, a failing device), so that a failure can
// remove the file again.
extern char* (*wholeFileResolve)(const char* path, char* resolved);

// The seek of a stream of a whole-file write (lseek64, for its ftell and fseek: a failing
// device, a mount that lost its server).
extern off64_t (*wholeFileSeek)(int fd, off64_t offset, int whence);

// The look at the file system that holds an open file (fstatfs), which tells a FUSE mount,
// where a file may be numbered by its path (whole_file_look.h): a test stands in such a
// mount.
extern int (*wholeFileFileSystem)(int fd, struct statfs* system);

// Every stand-in above that is a call, with the system's own function it holds at the
// start and whether its first argument is the descriptor of the file it acts on. The
// definitions come from this list, so a stand-in missing from it has none, and the tests
// that save, give back or fail every stand-in take it from here too.
#define WHOLE_FILE_STAND_INS(X)                       \
  X(wholeFileOpenName, openForWriting, false)         \
  X(wholeFileCreate, createFile, false)               \
  X(wholeFileRename, renameFile, false)               \
  X(wholeFileLink, linkFile, false)                   \
  X(wholeFileFlush, flushFile, true)                  \
  X(wholeFileReserve, reserveRoom, true)              \
  X(wholeFileWriteInPlace, writeAt, true)             \
  X(wholeFileReservePrivate, reserveRoom, true)       \
  X(wholeFileFillPrivate, writeAt, true)              \
  X(wholeFileClose, closeFile, true)                  \
  X(wholeFileTruncate, truncateFile, true)            \
  X(wholeFileOpenForReading, openFile, false)         \
  X(wholeFileListAttributes, listAttributes, true)    \
  X(wholeFileGetAttribute, getAttribute, true)        \
  X(wholeFileRead, readAt, true)                      \
  X(wholeFileWrite, writeOn, true)                    \
  X(wholeFileStatus, statusOf, true)                  \
  X(wholeFileLookUp, lookUp, false)                   \
  X(wholeFileRemove, removeName, false)               \
  X(wholeFileDuplicate, duplicate, true)              \
  X(wholeFileChangeOwner, changeOwner, true)          \
  X(wholeFileChangeMode, changeMode, true)            \
  X(wholeFileFollow, follow, false)                   \
  X(wholeFileAccessMode, accessMode, true)            \
  X(wholeFileResolve, resolve, false)                 \
  X(wholeFileSeek, seekTo, true)                      \
  X(wholeFileFileSystem, fileSystemOf, true)

// A stream over the descriptor fd, open for writing ("w" or "wb"), whose writes go
// through wholeFileWrite (again where interrupted) and whose close closes fd through
// wholeFileClose: the stdio writes of a whole-file write reach the system through the
// stand-ins too. Returns the stream, or null with errno set (fd then still open).
std::FILE* wholeFileStream(int fd, const char* mode);

// Files written whole (input files, final states, linear systems, share info). The file is
// reached as a plain open reaches it (`> file` in a shell): the name itself is opened for
// writing, created with mode 0666 where it does not exist, never cut; the kernel follows
// a symbolic link under its own protections, refuses what such an open is refused, and
// gives a new file the mode and default ACL any new file gets in its directory. What the
// open found decides the way the data go (WholeFileWay), once:
// - not a regular file (a device, a pipe): straight into it;
// - a new file the open created: straight into it, and removed again where the write
//   fails or is discarded;
// - the run's own file under this one name (no link to it, no other name, its owner and
//   group the run's or given by it, no extended attribute such as an ACL) in a directory
//   that takes a new file: a temporary file beside it takes the data and replaces it in
//   one rename, so that at every moment it holds its old or its new contents;
// - any other regular file: written in place, so that it keeps its inode, owner, group,
//   ACL and other names. The complete data are gathered first (in a private temporary
//   file beside the name where one can be made, in memory otherwise); only the growth
//   beyond the old end is reserved; the old contents are copied to a private backup
//   (beside the name, or where its directory takes none in $TMPDIR, then in /tmp);
//   a warning naming the backup comes before every copy; a copy that fails writes the
//   old contents back. Where even that fails (a copy-on-write file system without room),
//   the backup and the new contents are kept and the error names both; where no backup
//   can be made, the file is not touched and the new contents are kept and named.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>

#include "datafiles/whole_file_temporary.h"

// How the data reach the file: chosen by wholeFileOpen, carried out by wholeFileCommit.
enum class WholeFileWay {
  straight,   // not a regular file (a device, a pipe): written straight, as an open does
  created,    // a new file this open created: written straight; removed on failure
  renamed,    // replaced by the rename of the complete temporary file
  inPlace,    // written in place, the old contents kept in a backup meanwhile
};

// Why a regular file that exists is written in place rather than replaced (the warning).
enum class WholeFileReason {
  none,                 // replaced by a rename
  symbolicLink,         // the name is a symbolic link (or no longer the file opened)
  otherNames,           // the file has other names (hard links)
  foreignOwner,         // its owner or group could not be given to a new file (refusal)
  attributes,           // it, or a new file beside it, carries extended attributes (an ACL)
  directoryRefusal,     // its directory refuses the temporary file (refusal)
  renameRefusal,        // its directory refuses to rename the temporary file over it
                        // (refusal: EPERM, EBUSY, EXDEV)
};

struct WholeFile {
  std::FILE* stream = nullptr;   // where the data go; null when closed
  const char* path = nullptr;    // the path as the caller gave it (the caller's)
  WholeFileWay way = WholeFileWay::straight;
  WholeFileReason reason = WholeFileReason::none;   // for inPlace
  int refusal = 0;               // the errno of the refusal behind reason, 0 for none
  int targetFd = -1;             // the file opened (renamed, inPlace; the stream owns it
                                 // otherwise); -1 when closed
  dev_t device = 0;              // the file opened: a created file is removed only while
  ino_t inode = 0;               // the name still is it
  char* temporary = nullptr;     // the temporary file (renamed, inPlace), null if none;
                                 // after a failed copy the file that keeps the complete
                                 // new contents, null if none does
  char* memory = nullptr;        // the data gathered in memory (open_memstream) where no
  size_t memorySize = 0;         // temporary file can be made; null otherwise
  char* backup = nullptr;        // after a failed copy whose old contents could not be
                                 // written back: the file that keeps them, null otherwise
  PlaceRefusals backupRefusals;  // after wholeFileNoBackup: the places tried for the
                                 // backup and why each refused
};

// Results of wholeFileCommit.
constexpr int wholeFileCommitted = 0;      // the new contents are in place
constexpr int wholeFileWriteFailed = -1;   // the data did not reach the file, the temporary
                                           // file or memory: the file is as it was, a new
                                           // one removed again (errno set)
constexpr int wholeFileRenameFailed = -2;  // the complete new file did not replace the
                                           // target, which is as it was (errno set)
constexpr int wholeFileNoRoom = -3;        // the growth of the file could not be reserved
                                           // or written: it keeps its old contents (errno)
constexpr int wholeFileCopyFailed = -4;    // the copy into the file failed part way and its
                                           // old contents could not be written back: it is
                                           // incomplete; backup and temporary name the files
                                           // that keep the old and the complete new contents
                                           // (null: none could be kept); errno set
constexpr int wholeFileCopyUnchanged = -5;  // the copy into the file failed, and the file
                                           // holds its old contents (untouched or written
                                           // back); temporary names the file that keeps the
                                           // complete new contents (null: none); errno set
constexpr int wholeFileNoBackup = -6;      // no place took a backup of the old contents
                                           // (beside it, $TMPDIR, /tmp; backupRefusals says
                                           // why each refused): the file was not touched;
                                           // temporary names the file that keeps the
                                           // complete new contents (null: none); errno set
constexpr int wholeFileUnreadable = -7;    // the old contents could not be read for a
                                           // backup: the file was not touched; temporary as
                                           // for wholeFileNoBackup; errno set (ESTALE: with
                                           // no /proc, the name leads to another file by now)

// Stand-ins for the system calls of the steps whose failures a test cannot arrange
// (globals for that reason): the rename that puts a complete file in place
// (std::rename: a mounted file's EBUSY, EXDEV), the creation of a private file, the
// temporary file or the backup (open: no inode left, a quota, a directory that takes no
// new file), the reservation of the growth (fallocate: a full disk, xfs's false ENOSPC)
// and the writes into the file in place, the copy and the writing back of the old
// contents (pwrite: a failing device, a copy-on-write file system without room).
extern int (*wholeFileRename)(const char* from, const char* to);
extern int (*wholeFileCreate)(const char* path, int flags, mode_t mode);
extern int (*wholeFileReserve)(int fd, int mode, off_t offset, off_t length);
extern ssize_t (*wholeFileWriteInPlace)(int fd, const void* data, size_t size, off_t offset);

// Results of wholeFileOpen.
constexpr int wholeFileOpened = 0;         // the stream takes the data
constexpr int wholeFileOpenFailed = -1;    // the open or the creation of the temporary
                                           // file failed (errno set)
constexpr int wholeFileNoTemporary = -2;   // no temporary file could be made beside the
                                           // file: every name tried was taken (errno EEXIST)

// Opens path for writing from its start ("wb" for binary 1, "w" otherwise) and chooses the
// way (above). A temporary file is ".NAME.PID.XXXXXX.tmp" beside the name (NAME the name,
// at most 100 characters of it, PID the process id, XXXXXX random), created owner-only;
// for a rename it is given the file's mode (and owner) before any data reach it. Returns
// wholeFileOpened, or wholeFileOpenFailed or wholeFileNoTemporary with errno set, the
// file untouched and nothing left created.
int wholeFileOpen(const char* path, int binary, WholeFile* file);

// Closes the stream and puts the new contents in place by the way chosen. Returns
// wholeFileCommitted or a failure above. After wholeFileCopyFailed,
// wholeFileCopyUnchanged, wholeFileNoBackup and wholeFileUnreadable the caller reads
// temporary, backup and backupRefusals and then releases the record with
// wholeFileDiscard; after the others the record is released.
int wholeFileCommit(WholeFile* file);

// Closes the stream and removes the temporary file, or the file the open created: the
// target stays as it was. After wholeFileCopyFailed, wholeFileCopyUnchanged,
// wholeFileNoBackup or wholeFileUnreadable it only releases the record (the files it
// names stay). Keeps errno, so that the caller can still report the failure that led
// here.
void wholeFileDiscard(WholeFile* file);

// Files written whole (input files, final states, linear systems, share info). The file is
// reached as a plain open reaches it (`> file` in a shell): the name itself is opened for
// writing, never cut; the kernel follows a symbolic link under its own protections and
// refuses what such an open is refused. What the open found decides the way the data go
// (WholeFileWay), once:
// - not a regular file (a device, a pipe): straight into it;
// - no file under the name: a new file made as a plain open would make the name (mode
//   0666 less the umask, or as the directory's default ACL says) but without a name (an
//   unnamed file of the directory, where /proc lets this process link it) or under a private
//   name beside it takes the data, is flushed to the disk, and only then takes the name,
//   never over a file that appeared under it meanwhile: that one is then written as an
//   existing file (below), with the data gathered. A run killed meanwhile leaves nothing
//   under the name, at most the private file beside it (whole_file_naming.h: how the
//   name is given, and the copy under the name where the file system names the file
//   neither way). Where the directory takes neither file, the new file is created under
//   its name and written straight (removed again where the write fails or is discarded);
//   a dangling symbolic link under the name is followed as a plain open follows it (the
//   file it makes is removed again where the new contents do not reach it, while it still
//   is that file and empty);
// - the run's own file under this one name (no link to it, no other name, its owner and
//   group the run's or given by it, extended attributes a new file beside it carries too,
//   such as a directory's default ACL) in a directory that takes a new file: a temporary
//   file beside it takes the data, is flushed, and replaces it in one rename, so that at
//   every moment it holds its old or its new contents; where the name no longer leads to
//   that file just before the rename, the file now under it is written by its own way;
// - any other regular file: written in place, so that it keeps its inode, owner, group,
//   ACL and other names. The complete data are gathered first (in a private temporary
//   file beside the name where one can be made, in memory otherwise); only the growth
//   beyond the old end is reserved; the old contents are copied to a private backup
//   (beside the name, or where its directory takes none in $TMPDIR, then in /tmp);
//   a warning naming the backup comes before every copy; a copy that fails writes the
//   old contents back. Where even that fails (a copy-on-write file system without room),
//   the backup and the new contents are kept and the error names both; where no backup
//   can be made, the file is not touched and the new contents are kept and named.
// After a rename or link the directory is flushed too, so that the name survives a power
// loss with the contents it now leads to. Where complete new contents cannot be flushed
// or cannot take the name (nor the run's own file be replaced by the rename, nor the file
// that appeared under the name take them), they are kept in a private file (the one that
// gathered them, or a flushed copy of an unnamed one: keepCompleteContents), which the
// error names.
//
// The writer reads in layers, each calling only below it:
// - the open and the commit (here, whole_file.cpp): the open chooses the way; the commit
//   closes the stream, carries the way out and, where a file took the name meanwhile or
//   the rename is refused, writes the file under the name by its own way;
// - the ways, each reading and filling the record, a change of way left to the commit:
//   the naming of a new file (whole_file_naming.h), the rename over the run's own file
//   (whole_file_rename.h), the copy in place with its backup (whole_file_copy.h);
// - the primitives: private files in their places, their flushes and the keeping of
//   complete contents (whole_file_temporary.h), the backup of old contents
//   (whole_file_backup.h), the comparison of extended attributes
//   (whole_file_attributes.h), the byte copy (byte_range_copy.h), and beneath them all
//   the system calls behind the tests' stand-ins (whole_file_calls.h).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>

#include "datafiles/whole_file_temporary.h"

// How the data reach the file: chosen by wholeFileOpen, carried out by wholeFileCommit.
enum class WholeFileWay {
  straight,   // not a regular file (a device, a pipe): written straight, as an open does
  unnamed,    // a new file gathered without a name, linked to the name once complete
  privateName,  // a new file gathered under a private name beside the name, renamed to
                // it once complete (never over a file under it)
  created,    // a new file created under its name where the directory allows neither
              // way above: written straight; removed on failure
  renamed,    // replaced by the rename of the complete temporary file
  inPlace,    // written in place, the old contents kept in a backup meanwhile
};

// Why a regular file that exists is written in place rather than replaced (the warning).
enum class WholeFileReason {
  none,                 // replaced by a rename
  symbolicLink,         // the name is a symbolic link (or no longer the file opened)
  otherNames,           // the file has other names (hard links)
  foreignOwner,         // its owner or group could not be given to a new file (refusal)
  attributes,           // a new file beside it would not carry the same extended
                        // attributes (an ACL, a security label; WholeFile::attributes)
  directoryRefusal,     // its directory refuses the temporary file (refusal)
  renameRefusal,        // its directory refuses to rename the temporary file over it
                        // (refusal: EPERM, EBUSY, EXDEV), or its file system does not
                        // rename at all (ENOSYS, EOPNOTSUPP, EINVAL)
};

struct WholeFile {
  std::FILE* stream = nullptr;   // where the data go; null when closed
  int streamFd = -1;             // the descriptor the stream writes (-1: memory), owned by
                                 // the stream
  const char* path = nullptr;    // the path as the caller gave it (the caller's)
  WholeFileWay way = WholeFileWay::straight;
  WholeFileReason reason = WholeFileReason::none;   // for inPlace
  int refusal = 0;               // the errno of the refusal behind reason, 0 for none
  char attributes[200] = {};     // for reason attributes: what differs ("an access control
                                 // list", "a security label", attribute names)
  int targetFd = -1;             // the file opened (renamed, inPlace; the stream owns it
                                 // otherwise); -1 when closed
  dev_t device = 0;              // the file opened: a created file is removed only while
  ino_t inode = 0;               // the name still is it
  char* temporary = nullptr;     // the temporary file (privateName, renamed, inPlace), null
                                 // if none (an unnamed file is the stream's alone, but
                                 // for a private copy kept while it is copied under its
                                 // name or after it could not be named);
                                 // after a failed copy the file that keeps the complete
                                 // new contents, null if none does
  PlaceRefusals keptRefusals;    // after an outcome that keeps the new contents where no
                                 // place took them (temporary null): the places tried and
                                 // why each refused them; count 0 otherwise
  char* memory = nullptr;        // the data gathered in memory (open_memstream) where no
  size_t memorySize = 0;         // temporary file can be made; null otherwise
  char* backup = nullptr;        // after a failed copy whose old contents could not be
                                 // written back: the file that keeps them, null otherwise
  PlaceRefusals backupRefusals;  // after the commit's noBackup: the places tried for
                                 // the backup and why each refused
  bool madeThroughLink = false;  // the open made the file, through a dangling symbolic
                                 // link as a plain open does: it had no old contents
  char* madeTarget = nullptr;    // that file's path while the run may remove it again (it
                                 // goes where the new contents do not reach it, while it
                                 // still is the file made and empty); after a failed
                                 // commit set only where it was left (no longer empty)
};

// Outcomes of wholeFileCommit.
enum class WholeFileCommit {
  committed,       // the new contents are in place
  writeFailed,     // the data did not reach the file, the temporary file or memory: the
                   // file is as it was, a new one removed again (errno set)
  flushFailed,     // the complete new contents could not be flushed to the device before
                   // they take the name (a new file, or the run's own file replaced) or
                   // before the copy in place: the name and the file are as they were;
                   // temporary names the file that keeps them (null: none could be kept,
                   // keptRefusals then says why each place refused a copy of an unnamed
                   // file); errno set
  nameFailed,      // the complete, flushed new file could not take its name (by no way,
                   // nor as the file that appeared under it, whose own way failed: errno
                   // then that failure's, a file-size limit, a reader gone): nothing was
                   // written under it; temporary and keptRefusals as for flushFailed;
                   // errno set
  nameIsDirectory,  // a directory took the name meanwhile: nothing was written under it;
                    // temporary as for flushFailed
  renameFailed,    // the complete, flushed new file did not replace the target, which is
                   // as it was; temporary names the file that keeps the new contents
                   // (errno set)
  noRoom,          // the growth of the file could not be reserved or written: it keeps its
                   // old contents; temporary names the file that keeps the complete new
                   // contents (null: none, keptRefusals then says why each place refused
                   // them); errno set
  copyFailed,      // the copy into the file failed part way and its old contents could
                   // not be written back: it is incomplete; backup and temporary name the
                   // files that keep the old and the complete new contents (null: none
                   // could be kept); errno set
  copyUnchanged,   // the copy into the file failed, and the file holds its old contents
                   // (untouched or written back); temporary names the file that keeps the
                   // complete new contents (null: none); errno set
  copyNotFlushed,  // the new contents were copied into the file whole, but its flush to
                   // its device or its close failed: it holds them as far as the system
                   // shows, but they may not all be stored; backup and temporary name the
                   // files that keep the old and the complete new contents (null: none
                   // could be kept); errno set
  noBackup,        // no place took a backup of the old contents (beside it, $TMPDIR, /tmp;
                   // backupRefusals says why each refused): the file was not touched;
                   // temporary names the file that keeps the complete new contents (null:
                   // none); errno set
  unreadable,      // the old contents could not be read for a backup: the file was not
                   // touched; temporary as for noBackup; errno set
  nameMoved,       // as unreadable, where with no /proc they are read through the name,
                   // which leads to another file by now
};

// Results of wholeFileOpen.
enum class WholeFileOpen {
  opened,        // the stream takes the data
  failed,        // the open or the creation of the temporary file failed (errno set)
  noTemporary,   // no temporary file could be made beside the file: every name tried was
                 // taken (errno EEXIST)
};

// Opens path for writing from its start ("wb" for binary 1, "w" otherwise) and chooses the
// way (above). A temporary file is ".NAME.PID.XXXXXX.tmp" beside the name (NAME the name,
// at most 100 characters of it, PID the process id, XXXXXX random), created owner-only
// (for a new file: as the name would be); for a rename it is given the file's mode (and
// owner) before any data reach it. Returns opened, or failed or noTemporary with errno
// set, the file untouched and nothing left created.
WholeFileOpen wholeFileOpen(const char* path, int binary, WholeFile* file);

// Closes the stream and puts the new contents in place by the way chosen; where a file
// appeared under the name of a new one meanwhile, by the way of that file. Returns
// committed or a failure above. After all but committed and writeFailed the caller reads
// way, temporary, backup, backupRefusals, keptRefusals and madeTarget and then releases
// the record with wholeFileDiscard; after those two the record is released.
WholeFileCommit wholeFileCommit(WholeFile* file);

// Closes the stream and removes the temporary file or the new file (an unnamed one goes
// with its descriptor; a created one only while the name still is it): the target stays
// as it was. After the commit's outcomes that keep the record (above) it only releases
// it (the files it names stay). Keeps errno, so that the caller can still report the
// failure that led here.
void wholeFileDiscard(WholeFile* file);

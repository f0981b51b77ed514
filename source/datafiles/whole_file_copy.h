// The copy in place of a file written whole: the complete new contents written into the
// file itself, its old contents kept in a backup until they are no longer needed.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include "datafiles/whole_file_backup.h"

struct WholeFile;
enum class WholeFileCommit;

// A copy in place between its preparation and the copy itself, where the caller looks
// at the name once more.
struct InPlaceCopy {
  int to = -1;                 // the file written in place (the record's targetFd until now)
  int from = -1;               // the temporary file's descriptor, -1 for memory
  off_t size = 0;              // the size of the new contents
  off_t oldSize = 0;           // the file's size before the copy, as the backup read it
  bool reserved = true;        // the growth is reserved (or there is none); false where
                               // the file system cannot reserve room
  bool numberedByPath = false; // on a FUSE mount: no cut trusts a look at its size
  WholeFileBackup backup;      // the backup of the old contents, none for an empty file
};

// Prepares the copy of the complete new contents (read from the temporary file's
// descriptor from, or from the record's memory where from is -1) into the file
// file->targetFd, which copy takes over. In order: the temporary file is flushed to its
// device; the growth beyond the old end is reserved (where the file system cannot
// reserve room, it is written first by the copy); the old contents are copied to a
// backup (read to their end through file->targetFd where it reads too:
// file->targetReadable; their bytes are the old size from then on), flushed to its
// device, and its directory, and closed; the warning (warnInPlace) is the caller's,
// once the name is looked at again. Returns committed (ready: the file not yet touched),
// or flushFailed, noRoom (the growth does not fit: its place full), noBackup, unreadable,
// nameMoved or oldContentsGrowing (the file untouched and closed; oldContentsGrowing
// where the backup's reads went on past the size the file showed by that size again and
// a megabyte: another program keeps writing it, and the partial backup is removed, no
// other place tried), or copyUnchanged (it could not be looked at, or its growth not
// reserved for another reason than a full place), errno set; after those the complete
// new contents are kept as after copyInPlace's failures (below); after noBackup
// file->backupRefusals says why each place refused the backup.
WholeFileCommit prepareInPlace(WholeFile* file, int from, InPlaceCopy* copy);

// Gives up a prepared copy because the file is no longer under its name: the file, not
// touched, loses the growth reserved (where it still has its old size) and is closed,
// and its backup is removed. Keeps errno.
void abandonInPlace(InPlaceCopy* copy);

// Writes the new contents of a prepared copy from the start, over blocks the file has,
// the old excess cut only after the last one, flushes the file to its device, looks at
// it (*written: its status then, the last look's measure; *known false where that look
// failed, errno then in *writtenError) and closes it; the backup stays in copy->backup,
// for the caller to remove once the last look at the name passed (or to keep where the
// write fails after all). Where the copy fails, the old contents are written back from
// the backup over what it changed (up to the end of its last write that succeeded, or
// of the one that failed where its answer may have been lost: answerMayBeLost), the file
// cut to its old size (not where nothing could be written back: the backup unreadable)
// and, where it changed, flushed to its device before the backup is removed.
// Returns committed, copyUnchanged (the file holds its old contents: untouched, or written
// back whole and flushed; also where the growth could not be written first for another
// reason than a full place), noRoom (the growth written first did not fit: its place
// full, ENOSPC, EDQUOT or EFBIG), copyNotFlushed (the new contents were copied whole, but
// its flush or close failed: it may hold its old or its new contents, or not all of
// them) or copyFailed (the write-back, its cut or its flush failed too, or a write's
// answer was lost and no complete write back could be flushed: file->copyUnknown says
// whether it may hold its old contents, the new ones or a part of them, or is
// incomplete), errno set on failure. After all but the first, the complete new contents
// are kept: file->temporary names the file that keeps them, flushed (the temporary file,
// even where a read of it failed; null where no place took a copy of those gathered in
// memory: file->keptRefusals then says why each refused; or where the temporary file is
// shorter by now: it is then removed); after copyFailed and copyNotFlushed file->backup
// names the backup kept.
WholeFileCommit copyInPlace(WholeFile* file, InPlaceCopy* copy, struct stat* written, bool* known,
                            int* writtenError);

// Says, before every copy in place (once the look immediately before its first write
// found the name still leading to the file), that file goes in place and why, and where
// the complete new contents (a temporary file) and the old ones (backup, where there is
// one; read by path on a FUSE mount: file.backupByPath) are meanwhile, each path whole
// however long: the text is sized from them. Where no memory is left for it, a short
// warning without the names is all.
void warnInPlace(const WholeFile& file, const char* backup);

// The texts of the warning before every copy in place (printed as they are; the names
// they have from the matrix library's message table, amat_messages.h, which includes
// them), with the reason: its directory refuses the temporary file or the rename, the
// temporary file's path would be too long, it has other names, its name is a symbolic
// link, its owner or group cannot be given to a new file, or it (or a new file beside it)
// carries extended attributes. The last two texts follow, each with its name whole: where
// a temporary file holds the new contents meanwhile, and where the backup holds the old
// ones.
inline constexpr char amatMsgPutInPlace[] =
    "File \"%s\" is written in place: its directory takes no new file\n"
    "or refuses to rename one over it (%.400s).\n"
    "A run killed while writing it can leave it incomplete.\n";
inline constexpr char amatMsgPutInPlaceLongName[] =
    "File \"%s\" is written in place: the path of a temporary file beside it\n"
    "would be too long (%.400s).\n"
    "A run killed while writing it can leave it incomplete.\n";
inline constexpr char amatMsgPutInPlaceLinked[] =
    "File \"%s\" is written in place: it has other names (hard links).\n"
    "A run killed while writing it can leave it incomplete.\n";
inline constexpr char amatMsgPutInPlaceSymbolic[] =
    "File \"%s\" is written in place: it is a symbolic link, and the file\n"
    "it leads to is written, not replaced.\n"
    "A run killed while writing it can leave it incomplete.\n";
inline constexpr char amatMsgPutInPlaceOwner[] =
    "File \"%s\" is written in place: its owner or group is not this run's\n"
    "and cannot be given to a new file (%.400s).\n"
    "A run killed while writing it can leave it incomplete.\n";
inline constexpr char amatMsgPutInPlaceAttributes[] =
    "File \"%s\" is written in place: a new file beside it would not carry\n"
    "the same extended attributes (%.400s).\n"
    "A run killed while writing it can leave it incomplete.\n";
inline constexpr char amatMsgPutInPlaceKept[] =
    "Until it is complete, its new contents are in file \"%s\".\n";
inline constexpr char amatMsgPutInPlaceBackup[] =
    "Until it is complete, its old contents are kept in file \"%s\".\n";
// The backup's line where it was read on a FUSE mount through an open the mount resolves
// by path (the run may not read the file through its own descriptor).
inline constexpr char amatMsgPutInPlaceBackupByPath[] =
    "Until it is complete, its old contents are kept in file \"%s\"\n"
    "(read by its path: where another file was moved onto it first, that file's).\n";
// The warning where no memory is left to name the file and its private files.
inline constexpr char amatMsgPutInPlaceNoMemory[] =
    "A file is written in place; no memory was left to name it and the files that hold\n"
    "its contents meanwhile.\n";

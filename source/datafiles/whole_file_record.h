// The record of a file written whole (WholeFile), with its way, the reason for a copy in
// place and the outcomes of its commit: filled by the open, read and filled by the ways
// below it (whole_file.h: the layers), read by the caller after a failed commit.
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
  symbolicLink,         // the name is a symbolic link that leads to the file opened
  otherNames,           // the file has other names (hard links)
  foreignOwner,         // its owner or group could not be given to a new file (refusal)
  attributes,           // a new file beside it would not carry the same extended
                        // attributes (an ACL, a security label; WholeFile::attributes)
  directoryRefusal,     // its directory refuses the temporary file (refusal)
  renameRefusal,        // its directory refuses to rename the temporary file over it
                        // (refusal: EPERM, EBUSY, EXDEV), or its file system does not
                        // rename at all (ENOSYS, EOPNOTSUPP, EINVAL)
  nameChanged,          // the name no longer led to the file opened when the open looked
                        // at it (another program put a file, a directory or a link to
                        // another file there, or took the name away): the commit writes
                        // whatever is under the name by then by its own way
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
  bool targetReadable = false;   // on a FUSE mount, targetFd reads too: the file was
                                 // opened for reading and writing where this run may read
                                 // it, so that its backup reads the old contents of the
                                 // very file written
  dev_t device = 0;              // the file opened: a created file is removed only while
  ino_t inode = 0;               // the name still is it
  bool createdKnown = false;     // for created: the look at the created file told device
                                 // and inode (else it cannot be told from another, and
                                 // is never removed)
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
                                 // written back, or a copy whose last look failed
                                 // (nameChangedInPlace): the file that keeps them, null
                                 // otherwise
  bool backupByPath = false;     // the backup was read on a FUSE mount through an open
                                 // that the mount resolves by path (the file did not let
                                 // this run read it through its own descriptor): where
                                 // another file was moved onto that path first, it holds
                                 // that file's contents
  bool copyUnknown = false;      // after copyFailed: what the file holds is not known (a
                                 // write of the copy or of its write back failed where it
                                 // may have been carried out, answerMayBeLost, or the file
                                 // could not be flushed or closed): it may hold its old
                                 // contents, the new ones or a part of them; false: it is
                                 // incomplete
  PlaceRefusals backupRefusals;  // after the commit's noBackup: the places tried for
                                 // the backup and why each refused
  bool intoName = false;         // the stream writes straight into the file the name
                                 // opened (a device, a pipe; also one that took the name
                                 // of a new file meanwhile): part of the data may reach it
                                 // even where the write fails
  bool partUnderName = false;    // the copy under the name of a new file failed, or the
                                 // write of a new file created under its name, and the
                                 // name could not be removed again or not even looked at:
                                 // it may hold a part of the new contents (or all of them)
  bool answerLost = false;       // a naming call (the rename over the file, the link or
                                 // rename that names a new file, the exclusive creation of
                                 // the name) failed where it may have been carried out
                                 // (answerMayBeLost): the name may hold its old contents
                                 // or the complete new ones; after a failed open (the
                                 // exclusive creation of the name), an empty file it may
                                 // have made, no old contents
  ContentsAgain again;           // the caller's, set after the open: where the file that
                                 // gathered the new contents cannot be read or a naming
                                 // call's answer was lost, the copy kept is written again
                                 // from what the run holds
  int opensAgain = 0;            // times the commit opened the name again to write a file
                                 // that took its place (commitToExisting), at most
                                 // nameAttempts
  bool madeThroughLink = false;  // the open made the file, through a dangling symbolic
                                 // link as a plain open does: it had no old contents
  bool openedStraight = false;   // the open reached a device or a pipe itself: the
                                 // descriptor that reached the name, or the one opened,
                                 // is one; after a failed open, the failure is that
                                 // stream's own, which gathers nothing to keep
  char* madeTarget = nullptr;    // that file's path while the run may remove it again (it
                                 // goes where the new contents do not reach it, while it
                                 // still is the file made and empty); after a failed
                                 // commit set only where it was left (no longer empty)
  bool numberedByPath = false;   // the file opened lies on a FUSE mount, which may number
                                 // a file by its path: the looks at the name compare its
                                 // size and modification time too (whole_file_look.h)
  char* linkTarget = nullptr;    // for a copy in place through a symbolic link: the path of
                                 // the file the link led to just before the copy (null
                                 // where it could not be resolved); after the commit's
                                 // nameChangedInPlace set only where that path still leads
                                 // to the file written
  int lastLookError = 0;         // after nameChangedInPlace: the error of the look at the
                                 // name after the copy, 0 where it found the name changed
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
                   // written under it, but where that file is a device or a pipe written
                   // straight (intoName), into which part may have gone, where the copy
                   // under it failed (partUnderName) and where a naming call's answer was
                   // lost (answerLost); temporary and keptRefusals as for flushFailed;
                   // errno set. Also where the name of a file to be written in place leads
                   // to nothing by the commit (ENOENT), cannot be looked at then (the
                   // look's error) or kept changing (EEXIST): that file was not written
  nameIsDirectory,  // a directory took the name meanwhile: nothing was written under it;
                    // temporary as for flushFailed
  renameFailed,    // the complete, flushed new file did not replace the target, which is
                   // as it was (but for answerLost: it may have replaced it); temporary
                   // names the file that keeps the new contents (null: none could be kept,
                   // keptRefusals then says why each place refused); errno set
  noRoom,          // the growth of the file could not be reserved or written: it keeps its
                   // old contents; temporary names the file that keeps the complete new
                   // contents (null: none, keptRefusals then says why each place refused
                   // them); errno set
  copyFailed,      // the copy into the file failed part way and its old contents could
                   // not be written back: it is incomplete, or where copyUnknown it may
                   // hold its old contents, the new ones or a part of them; backup and
                   // temporary name the files that keep the old and the complete new
                   // contents (null: none could be kept); errno set
  copyUnchanged,   // the copy into the file failed, and the file holds its old contents
                   // (untouched or written back); temporary names the file that keeps the
                   // complete new contents (null: none); errno set
  copyNotFlushed,  // the new contents were copied into the file whole, but its flush to
                   // its device or its close failed: on a mount that stores the file at
                   // its close it may hold its old or its new contents, or not all of
                   // them; backup and temporary name the files that keep the old and the
                   // complete new contents (null: none could be kept); errno set. Also
                   // where the file that gathered them took the name (a new file named,
                   // the run's own file replaced) and its last close failed: temporary
                   // then names a copy written again from what the run holds
  noBackup,        // no place took a backup of the old contents (beside it, $TMPDIR, /tmp;
                   // backupRefusals says why each refused): the file was not touched;
                   // temporary names the file that keeps the complete new contents (null:
                   // none); errno set
  unreadable,      // the old contents could not be read for a backup: the file was not
                   // touched; temporary as for noBackup; errno set
  nameMoved,       // as unreadable, where with no /proc they are read through the name,
                   // which leads to another file by now
  oldContentsGrowing,  // the reads of the old contents for a backup went on past the size
                       // the file showed by that size again and a megabyte: another
                       // program keeps writing it (on a FUSE mount, numberedByPath, the
                       // size may also be that of a file moved onto its path since, and
                       // the error says only that it read longer than it showed); the
                       // file was not touched, the partial backup removed (no other place
                       // tried); temporary as for noBackup; errno EFBIG
  nameChangedInPlace,  // the new contents were copied whole into a file written in place
                       // and flushed, but by then its name no longer led to it (another
                       // program put a file, a directory or a link there, or took the name
                       // away, during the copy) or could not be looked at (lastLookError);
                       // on a FUSE mount also where the file under the name, read back,
                       // does not hold exactly the new contents: what is under the name
                       // was not touched; linkTarget names the file written where a path
                       // known to the run still leads to it (on a FUSE mount: where a
                       // read of it shows the new contents), temporary a copy of the new
                       // contents kept from $TMPDIR on (null: none, keptRefusals then says
                       // why each place refused), backup the file's old contents; errno
                       // set
};

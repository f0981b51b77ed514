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
//   a warning naming the backup comes before every copy, once the name is seen to lead to
//   the file immediately before it; a copy that fails writes the
//   old contents back. Where even that fails (a copy-on-write file system without room),
//   the backup and the new contents are kept and the error names both; where no backup
//   can be made, the file is not touched and the new contents are kept and named.
//   The file is written so only where the name leads to it: it is the file opened, or a
//   symbolic link under it leads to that file (the reason the warning gives), when the
//   open looks at the name after opening it, the commit before the backup, and again
//   after the backup, immediately before the warning and the first write in place. Where
//   another program put another file, a directory or a link to another file under the
//   name meanwhile (or took the name away), the file opened is under no name the run was
//   given and is never written (a backup made for it goes): the file under the name by
//   then is written by its own way, a directory or nothing there fails the write with the
//   new contents kept; where the look itself fails (a failing device), so does the open,
//   or the commit, keeping them. After the copy, complete and flushed, the name is looked
//   at once more: only where it still leads to the file written is the write complete;
//   else (or where that look fails) the write fails, nothing now under the name touched,
//   with a copy of the new contents kept from $TMPDIR on, the backup of the old ones
//   kept and named (it goes only once the last look passed), and the file written named
//   where a path the run knows still leads to it. On a FUSE mount, which may number a
//   file by its path, each look compares the size and modification time too
//   (whole_file_look.h); as a mount built on libfuse's path interface answers even the
//   look through the descriptor by path, there the last look also reads the file under
//   the name back and commits only where it holds exactly the new contents (a link's
//   target is named as holding them only where its read shows them). A regular file is
//   opened for reading and writing where this run may read it, so that there the backup
//   reads the file written and not one moved onto its path since; where the file may not
//   be read so, the warning and the error say that the backup was read by path. The
//   backup reads the file to its end, but no further than twice the size it showed and a
//   megabyte (past that another program keeps writing it: it is not written, and the new
//   contents are kept), and the old size the copy, its write back and its cut use is
//   what that read found, never a look's (which such a mount answers by path); no cut
//   on such a mount trusts a look either: room reserved past the end of a file not
//   written stays allocated there.
// After a rename or link the directory is flushed too, so that the name survives a power
// loss with the contents it now leads to. Where complete new contents cannot be flushed
// or cannot take the name (nor the run's own file be replaced by the rename, nor the file
// that appeared under the name take them), they are kept in a private file (the one that
// gathered them, or a flushed copy of an unnamed one: keepCompleteContents), which the
// error names. Where the file that gathered them can no longer be looked at or read
// back (a mount that lost its server), the caller writes them again from what the run
// holds (WholeFile::again) into that copy, which goes on from the place where the read
// failed ($TMPDIR, then /tmp, where the name's directory refused): a place is listed only
// with its own refusal, and an unflushed private file left on the lost mount is named as
// one that may hold them. Where a naming call (the rename over the file, the link or
// rename that names a new file, the exclusive creation of the name) fails with an error
// after which it may have been carried out and the mount is taken as gone (ENOTCONN,
// ECONNABORTED, EIO, ETIMEDOUT, ESTALE), it was carried out where a look finds the new
// file under the name; no other look there decides anything, as it may be answered from
// a cache: the error says that the name may hold its old contents or the complete new
// ones, and a copy written again from what the run holds keeps them, from $TMPDIR on
// (then /tmp), while the private file on that mount is named only as one that may hold
// them. The run's own descriptor of the file to be replaced is closed before the rename
// over it, so that a FUSE file system that first hides an open file renamed over makes
// the rename one call. Where the gathered file is read through a second descriptor of
// the writing one (no look at it, no read-only open), that descriptor's close is the
// file's last, which a mount that stores a file at its close fails: a failed write, the
// file named as keeping the new contents nowhere, a copy written again kept from the
// next place on. After any other call of the write fails with such an error (an open, a
// write of the gathered file), the copy that keeps the new contents is kept from $TMPDIR
// on too, and an open that failed so says only that the name was not touched.
//
// The writer reads in layers, each calling only below it:
// - the open and the commit (here, whole_file.cpp): the open chooses the way; the commit
//   closes the stream, carries the way out and, where a file took the name meanwhile or
//   the rename is refused, writes the file under the name by its own way;
// - the ways, each reading and filling the record, a change of way left to the commit:
//   the naming of a new file (whole_file_naming.h), the rename over the run's own file
//   (whole_file_rename.h), the copy in place with its backup and its warning, whose texts
//   are its own (whole_file_copy.h);
// - the record the layers above share (whole_file_record.h): WholeFile, its way, the
//   reason for a copy in place and the outcomes of the commit; the look at the name for
//   the file opened (whole_file_look.h);
// - the primitives: private files in their places, their flushes and the keeping of
//   complete contents (whole_file_temporary.h), the backup of old contents
//   (whole_file_backup.h), the comparison of extended attributes
//   (whole_file_attributes.h), the byte copy (byte_range_copy.h), and beneath them all
//   the system calls behind the tests' stand-ins (whole_file_calls.h).
#pragma once

#include "datafiles/whole_file_record.h"

// Results of wholeFileOpen.
enum class WholeFileOpen {
  opened,        // the stream takes the data
  failed,        // the open or the creation of the temporary file failed (errno set)
  noTemporary,   // no temporary file could be made beside the file: every name tried was
                 // taken (errno EEXIST), a refusal of that place: the caller keeps the new
                 // contents from $TMPDIR on
};

// Opens path for writing from its start ("wb" for binary 1, "w" otherwise) and chooses the
// way (above). A temporary file is ".NAME.PID.XXXXXX.tmp" beside the name (NAME the name,
// at most 100 characters of it, PID the process id, XXXXXX random), created owner-only
// (for a new file: as the name would be); for a rename it is given the file's mode (and
// owner) before any data reach it. Returns opened, or failed (also where the look at
// the name after its open fails) or noTemporary with errno set, the file untouched and
// nothing left created (but a file made through a dangling link that could not be
// removed again, noted as left: madeThroughLink then tells that the open made it; or an
// empty file that an exclusive creation of the name whose answer was lost may have made,
// noted as maybe left: answerLost then tells so).
WholeFileOpen wholeFileOpen(const char* path, int binary, WholeFile* file);

// Closes the stream and puts the new contents in place by the way chosen; where a file
// appeared under the name of a new one meanwhile, by the way of that file. Returns
// committed or a failure above. After all but committed and writeFailed the caller reads
// way, temporary, backup, backupRefusals, keptRefusals, madeTarget, partUnderName and
// answerLost and then releases the record with wholeFileDiscard; after those two the
// record is released, but for partUnderName: a new file created under its name whose
// write failed and that could not be removed again, or not looked at, may hold a part of
// the new contents. The caller sets again after the open, so that a copy can be written
// from what the run holds where the gathered contents cannot be read back or a naming
// call's answer was lost.
WholeFileCommit wholeFileCommit(WholeFile* file);

// Closes the stream and removes the temporary file or the new file (an unnamed one goes
// with its descriptor; a created one only while the name still is it): the target stays
// as it was. After the commit's outcomes that keep the record (above) it only releases
// it (the files it names stay). Keeps errno, so that the caller can still report the
// failure that led here; partUnderName as after a failed commit.
void wholeFileDiscard(WholeFile* file);

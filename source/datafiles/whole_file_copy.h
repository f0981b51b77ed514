// The copy in place of a file written whole: the complete new contents written into the
// file itself, its old contents kept in a backup until they are no longer needed.
#pragma once

struct WholeFile;
enum class WholeFileCommit;

// Writes the complete new contents (read from the temporary file's descriptor from, or
// from the record's memory where from is -1) into the file file->targetFd, which it
// closes. In order: the temporary file is flushed to its device; the growth beyond the
// old end is reserved (where the file system cannot reserve room, it is written first,
// below); the old contents are copied to a backup, flushed to its device, and its
// directory, and closed; only then does the warning name it (with the file's reason and
// the file that holds the new contents); the new contents are written from the start,
// over blocks the file has, the old excess cut only after the last one, and the file
// flushed to its device and closed; the backup is removed. Where the copy fails, the old
// contents are written back from the backup over what it changed, the file cut to its
// old size and, where it changed, flushed to its device before the backup is removed.
// Returns committed, flushFailed, noRoom, noBackup, unreadable or nameMoved (the file
// untouched), copyUnchanged (the file holds its old contents: untouched, or written
// back), copyNotFlushed (it holds the new contents, but its flush or close failed) or
// copyFailed (the write-back, or its flush, failed too), errno set on failure. After all
// but the first, the complete new contents are kept: file->temporary names the file that
// keeps them, flushed (the temporary file, even where a read of it failed; a flushed copy
// where it could not be flushed; null where no place took that copy or those gathered in
// memory: file->keptRefusals then says why each refused; or where the temporary file is
// shorter by now: it is then removed); after copyFailed and copyNotFlushed file->backup
// names the backup kept; after noBackup file->backupRefusals says why each place refused
// the backup.
WholeFileCommit commitInPlace(WholeFile* file, int from);

// The copy in place of a file written whole: the complete new contents written into the
// file itself, its old contents kept in a backup until they are no longer needed.
#pragma once

struct WholeFile;

// Writes the complete new contents (read from the temporary file's descriptor from, or
// from the record's memory where from is -1) into the file file->targetFd, which it
// closes. In order: the growth beyond the old end is reserved (where the file system
// cannot reserve room, it is written first, below); the old contents are copied to a
// backup; the warning names the file's reason and the files that hold the new and the
// old contents meanwhile; the new contents are written from the start, over blocks the
// file has, and the old excess cut only after the last one; the backup is removed. Where
// the copy fails, the old contents are written back from the backup and the file cut to
// its old size. Returns wholeFileCommitted, wholeFileNoRoom or wholeFileNoBackup (the
// file untouched), wholeFileCopyUnchanged (the file holds its old contents) or
// wholeFileCopyFailed (the write-back failed too), errno set on failure. After the last
// two, file->temporary names the file keeping the complete new contents (null where they
// could not be kept or the temporary file could not be read whole: the temporary file is
// then removed) and file->backup, after wholeFileCopyFailed, the backup kept.
int commitInPlace(WholeFile* file, int from);

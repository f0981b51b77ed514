// The rename over the run's own file: the complete temporary file beside it, flushed,
// replaces it in one rename, so that at every moment the name holds the old or the new
// contents. Where the name no longer leads to the file opened, or the rename is refused,
// the commit (whole_file.h) takes another way; this part only asks and renames.
#pragma once

struct WholeFile;

// Whether the name file.path still leads to the file the open chose to replace (a
// regular file, its device and inode, no other name), or to nothing by now: the rename
// then replaces no other file. The flush before it takes milliseconds, time enough for a
// file, a link or a FIFO to be put under the name.
bool nameStillOpened(const WholeFile& file);

// Outcomes of renameOver.
enum class RenameOutcome {
  renamed,       // the temporary file has the name; its directory is flushed
  isDirectory,   // a directory took the name (EISDIR); the temporary file stays
  refused,       // the directory refuses the rename (sticky: EPERM), the file is mounted
                 // on its own (EBUSY), another file system lies below it (EXDEV), or the
                 // file system does not rename at all (ENOSYS, EOPNOTSUPP, EINVAL: some
                 // FUSE file systems): the data are to go into the file itself
  failed,        // any other failure (a failing device, a volume remounted read-only, a
                 // network mount gone): the complete, flushed temporary file stays and
                 // keeps the new contents
};

// Renames the complete, flushed temporary file file->temporary over file->path. Where
// renamed, file->temporary is freed and null; where refused, the record says so
// (reason renameRefusal, refusal, way inPlace). errno set for all but renamed.
RenameOutcome renameOver(WholeFile* file);

// The naming of a new file written whole. Its contents are gathered without a name (an
// unnamed file of the directory, O_TMPFILE, where /proc lets this process link it) or
// under a private name beside the name, flushed, and only then given the name, never over
// a file that took it meanwhile:
// - the unnamed file by a link of its descriptor (AT_EMPTY_PATH), else of its path in
//   /proc;
// - the private file by a rename without replacing (RENAME_NOREPLACE), else, where the
//   kernel or the file system has no such rename (ENOSYS, EINVAL), by a second name and
//   the removal of the first;
// - where the file system takes the file but names it neither way (any refusal but a
//   name taken: no rename flags and no hard links, FUSE file systems over object stores
//   that answer a link with EIO, an old kernel or a filter answering ENOSYS), the name is
//   created exclusively, as a plain open creates it, and the complete contents are
//   copied into it, flushed and closed. Meanwhile a complete private file stays (the
//   one that gathered them, or for an unnamed file a private copy beside the name, in
//   $TMPDIR or in /tmp), so that a run killed during the copy leaves it; it goes only
//   once the copy is complete, flushed and closed without error. A copy that fails
//   removes the name again after its close, while it still is the file made; where the
//   name can be neither removed nor looked at (a mount that lost its server), it may
//   hold a part of the contents, or all of them, which the caller is told.
// After a name changed, its directory is flushed (flushDirectoryOf), so that the name
// survives a power loss.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "datafiles/whole_file_temporary.h"

constexpr mode_t newFileMode = 0666;   // a new file's mode before the umask, as a shell's `>`

// The path under which this process reaches the file open as fd through /proc ("" where
// /proc is not there or the path does not fit out).
void procPath(int fd, char* out, size_t size);

// A new file without a name in the directory of path, made as an open with O_CREAT and
// mode 0666 would make the name (the umask, the directory's default ACL, its group), open
// for reading and writing, where this process can give it a name later (linkat through
// /proc). Returns the descriptor, or -1 with errno set.
int createUnnamed(const char* path);

// What nameNewFile tells its caller besides its result.
struct NamingNotes {
  bool partUnderName = false;   // a failed copy under the name could not be removed again,
                                // or not even looked at: it may hold a part of the
                                // contents, or all of them
  PlaceRefusals keptRefusals;   // for an unnamed file, the places that refused the private
                                // copy kept during the copy under the name
  bool answerLost = false;      // the naming call that failed last (the link, the rename,
                                // the exclusive creation of the name) may have been
                                // carried out (answerMayBeLost): the name may hold nothing,
                                // an empty file or the complete new contents
};

// Gives the complete new file, flushed and open as reader, the name path, never over a
// file under it (a private name that cannot be removed after it is noted as left:
// noteLeftFile): the unnamed file (unnamed) by a link, the private file *privateFile by a
// rename without replacing or a link, and where the file system names it neither way by
// an exclusive creation of the name and a copy (above; for an unnamed file *privateFile
// then names the private copy kept meanwhile, the caller's to free, or is null where no
// place took one, notes->keptRefusals then saying why each refused; where the unnamed
// file cannot be read, that copy is written again from what the run holds: again).
// Returns 0 with the
// private file gone and *privateFile freed and null, or -1 with errno set (EEXIST: a
// file has the name) and the private file, if any, still there; *notes says what else
// the naming met.
int nameNewFile(int reader, bool unnamed, char** privateFile, const char* path,
                NamingNotes* notes, const ContentsAgain& again = {});


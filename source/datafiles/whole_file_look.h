// The look at the name of a file written whole: where the name leads for the file the run
// has open under it. On a FUSE mount a file may be numbered by its path (an object-store
// mount gives a file moved under a name the number of that name), so that there the
// number alone does not tell the file opened from another one moved onto its name: its
// size and modification time are compared as well, and a file of the same number, size
// and time is taken for the one opened. A FUSE file system built on libfuse's path
// interface (sshfs, mergerfs) answers even the look through the descriptor by the path
// its node has now, so that after a file was moved onto that path every look sees that
// file: there only a read of the file under the name tells whether it holds what the run
// wrote (whatHolds).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>

#include "datafiles/byte_range_copy.h"

// Where a name leads, for the file opened under it: to that file itself, through a
// symbolic link (or a chain of them) to it, elsewhere (another file, a directory, a link
// to another file or to nothing, nothing at all), or nowhere known where a look fails
// otherwise (a failing device, a mount that lost its server; errno set).
enum class NameLeads { itself, throughLink, elsewhere, unknown };

// The file opened as a look at a name knows it: its device and inode and, on a mount
// that may number a file by its path, its size and modification time when last looked
// at through its descriptor.
struct OpenedFile {
  dev_t device = 0;
  ino_t inode = 0;
  bool numberedByPath = false;   // a FUSE mount: size and time are compared too
  off_t size = 0;
  timespec modified{};
};

// Whether the file open as fd lies on a FUSE mount, where a file may be numbered by its
// path (wholeFileFileSystem); false where that cannot be told.
bool numberedByPath(int fd);

// The file opened as its descriptor's look (status, its fstat) shows it.
OpenedFile openedFile(const struct stat& status, bool numberedByPath);

// Whether a look at a name (status: lstat, or stat through a link) found the file opened.
bool isOpenedFile(const struct stat& status, const OpenedFile& opened);

// Where path leads for the file opened. The look at the name itself comes first, then,
// for a link, the look through it.
NameLeads whereNameLeads(const char* path, const OpenedFile& opened);

// What the file path leads to (opened as a plain open opens it, following a symbolic
// link) holds: exactly the size bytes of contents, or something else (another size or
// other bytes, nothing there, not a regular file), or unknown where the open, the look
// or a read fails otherwise, or the close fails as on a mount that lost its server or
// its answer (answerMayBeLost: sshfs without its server answers a read with no bytes
// and only the close with ECONNABORTED), whatever the reads gave (errno set: the first
// error of a lost mount where there is one).
enum class ReadBack { contents, other, unknown };
ReadBack whatHolds(const char* path, const ByteSource& contents, off_t size);

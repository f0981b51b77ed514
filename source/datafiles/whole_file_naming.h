// The naming of a new file written whole. Its contents are gathered without a name (an
// unnamed file of the directory, O_TMPFILE, where /proc lets this process link it) or
// under a private name beside the name, flushed, and only then given the name, never over
// a file that took it meanwhile:
// - the unnamed file by a link of its descriptor (AT_EMPTY_PATH), else of its path in
//   /proc;
// - the private file by a rename without replacing (RENAME_NOREPLACE), else, where the
//   kernel or the file system has no such rename (ENOSYS, EINVAL), by a second name and
//   the removal of the first;
// - where the file system takes the file but names it neither way (no rename flags and no
//   hard links, as FUSE file systems over object stores; an old kernel or a filter
//   answering ENOSYS), the name is created exclusively, as a plain open creates it, and
//   the complete contents are copied into it and flushed; the private file then goes. A
//   run killed during that copy can leave part of the contents under the name, as a file
//   written straight can.
// After a name changed, its directory is flushed (flushDirectoryOf), so that the name
// survives a power loss.
#pragma once

#include <sys/types.h>

#include <cstddef>

constexpr mode_t newFileMode = 0666;   // a new file's mode before the umask, as a shell's `>`

// The path under which this process reaches the file open as fd through /proc ("" where
// /proc is not there or the path does not fit out).
void procPath(int fd, char* out, size_t size);

// A new file without a name in the directory of path, made as an open with O_CREAT and
// mode 0666 would make the name (the umask, the directory's default ACL, its group), open
// for reading and writing, where this process can give it a name later (linkat through
// /proc). Returns the descriptor, or -1 with errno set.
int createUnnamed(const char* path);

// Gives the complete new file, flushed and open as reader, the name path, never over a
// file under it: the unnamed file (privateFile null) by a link, the private file
// privateFile by a rename without replacing or a link, and where the file system names it
// neither way by an exclusive creation of the name and a copy (above); the private file
// is gone afterwards. Returns 0, or -1 with errno set (EEXIST: a file has the name; the
// private file is then still there).
int nameNewFile(int reader, const char* privateFile, const char* path);

// Removes path where it still is the regular file (device, inode) this process made or
// opened, not one that replaced it or a link put there meanwhile. Keeps errno.
void removeNameOf(const char* path, dev_t device, ino_t inode);

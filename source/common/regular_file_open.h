// Opening a name only where it reaches a regular file. An open of a FIFO for reading or
// writing is an end of that pipe: another program may put a FIFO under a name between a
// look at it and its open, and even an open that waits for nothing (O_NONBLOCK) and a
// close right after it would then give the pipe's reader an end of stream or throw away
// what its writer wrote (its next write then fails with SIGPIPE). Here the name is
// reached first with O_PATH, which reads and writes nothing and is no end of a pipe, and
// the descriptor's look tells what it reached; only a regular file is then opened, as
// itself, through this process's descriptors (/proc/self/fd).
#pragma once

#include <sys/stat.h>

#include <cstddef>

// Opens path with flags (an access mode and open flags; O_NOFOLLOW refuses a symbolic
// link under the name, as a plain open does: it is reached then, not followed) where the
// name reaches a regular file, which *reached describes. Returns the descriptor; -1 with
// errno 0 and *other set where the name reaches anything else (*reached says what: a
// FIFO, a device, a socket, a directory, a link refused by O_NOFOLLOW); -1 with errno set
// where a call failed. Where this process cannot reach its descriptors (no /proc), the
// name is opened again as the plain open with flags opens it: the caller's look at that
// descriptor is then the only check. Async-signal-safe (open, fstat and close only; no
// allocation): the immediate end on a signal looks at status files through it.
int openRegularFile(const char* path, int flags, struct stat* reached, bool* other);

// The path through which this process opens again what its descriptor fd reached
// ("/proc/self/fd/<fd>"), into path (size bytes). False where it does not fit.
// Async-signal-safe.
bool ownDescriptorPath(const char* descriptors, int fd, char* path, std::size_t size);

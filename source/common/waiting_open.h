// Opening a file for writing in a way that signals can interrupt. A plain open of a FIFO
// that no reader has opened waits in the kernel until one does, a plain open of a
// regular file on which another process holds a lease waits until the lease is given up,
// and a handler installed with SA_RESTART restarts either wait: neither the termination
// signal nor the interrupt key would reach the program's poll points while it waits.
#pragma once

#include <sys/types.h>

#include <cstdio>

// Asked while an open waits for the reader of a FIFO or the end of a lease: 0 goes on
// waiting, any other value ends the wait (the open then fails with EINTR). The program
// that handles the signals sets it to its poll point (a termination ends the run there,
// presses of the interrupt key open its prompt). Null: the wait goes on until the open
// succeeds, as a plain open's.
using OpenWaitHook = int (*)();
extern OpenWaitHook openWaitHook;

// Opens path as open(2) with flags (which ask for writing) and mode do, and returns the
// descriptor, or -1 with errno. Where the plain open would wait for the reader of a FIFO
// or for another process to give up its lease on a regular file, this one tries again
// with a non-blocking open, asking openWaitHook and sleeping at most 50 ms (a signal ends
// the sleep at once) between the tries, until the open succeeds or the hook ends the wait
// (-1, errno EINTR). The descriptor blocks as a plain open's does, unless flags ask for
// O_NONBLOCK (a FIFO without reader then fails at once with ENXIO, a file under a lease
// with EWOULDBLOCK).
int openForWriting(const char* path, int flags, mode_t mode);

// The stream of fopen(path, "w") (also "wb": no difference here) through openForWriting:
// null with errno when it could not be opened.
std::FILE* openStreamForWriting(const char* path);

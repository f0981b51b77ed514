// The byte copy of whole-file writes: a range of bytes read from a file or from memory
// and written to the same offsets of another file, however the system splits the reads
// and writes. It fills private files (the backup, kept new contents), copies the new
// contents into a file written in place and writes its old contents back; the same reads
// compare the new contents with a file read back.
#pragma once

#include <sys/types.h>

#include <cstddef>

// Bytes read at offsets: from a descriptor, or from memory where fd is -1.
struct ByteSource {
  int fd = -1;                    // read by pread
  const char* memory = nullptr;   // read in place where fd is -1
};

// How far a copy (copyRange) got.
struct CopyProgress {
  int error = 0;             // errno of the failure; 0 while there is none
  bool readFailed = false;   // the failure was a read of the source (or it was shorter)
  bool changed = false;      // a byte reached the file
  off_t reached = 0;         // the end of the bytes written so far (from the copy's begin
                             // on, every byte below it reached the file); the begin
                             // while none did
  off_t failedEnd = 0;       // after a failed write (error set, not readFailed): the end
                             // of the bytes it was to write, which a write whose answer
                             // was lost may have written
};

// Copies bytes begin to end of source to the same offsets of the file `to` by write
// (pwrite or a stand-in), however the system splits the reads and writes, again where
// one is interrupted; stops at the first failure, which it records in *progress. An end
// of copyToSourceEnd copies up to the end of a descriptor source, wherever its reads
// find it (progress->reached then tells how many bytes it had from begin on).
inline constexpr off_t copyToSourceEnd = -1;
void copyRange(const ByteSource& source, ssize_t (*write)(int, const void*, size_t, off_t),
               int to, off_t begin, off_t end, CopyProgress* progress);

// Outcomes of compareRange.
enum class SameBytes { same, differ, failed };

// Compares bytes 0 to size of source with the file fd, read by wholeFileRead however the
// system splits the reads (again where one is interrupted): same only where fd holds
// exactly those bytes and ends there; failed where a read of either fails (errno set).
SameBytes compareRange(const ByteSource& source, int fd, off_t size);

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
  bool pastBound = false;    // a copy to the source's end (CopyEnd::bound) found a byte
                             // past the bound (error EFBIG, readFailed set): the source
                             // kept growing while it was read
};

// What the end given to copyRange is.
enum class CopyEnd {
  exact,   // the source holds every byte up to it: one that ends before fails (EIO)
  bound,   // a descriptor source is copied up to the end its reads find, wherever that
           // is, but not past the end given: a source with a byte past it is one that
           // another program keeps writing, whose read would never end
};

// Copies bytes begin to end of source to the same offsets of the file `to` by write
// (pwrite or a stand-in), however the system splits the reads and writes, again where
// one is interrupted; stops at the first failure, which it records in *progress. With
// CopyEnd::bound it copies up to the end of a descriptor source (progress->reached then
// tells how many bytes it had from begin on): a source of exactly end bytes is complete;
// where a byte lies past end (asked for once the copy reached it), the copy stops there
// with error EFBIG, readFailed and pastBound.
void copyRange(const ByteSource& source, ssize_t (*write)(int, const void*, size_t, off_t),
               int to, off_t begin, off_t end, CopyProgress* progress,
               CopyEnd until = CopyEnd::exact);

// Outcomes of compareRange.
enum class SameBytes { same, differ, failed };

// Compares bytes 0 to size of source with the file fd, both read by wholeFileRead however
// the system splits the reads (a read may answer fewer bytes than asked for, as a FUSE
// daemon's may; again where one is interrupted): same only where fd holds exactly those
// bytes and ends there; failed where a read of either fails, or the source ends before
// size (EIO), errno set.
SameBytes compareRange(const ByteSource& source, int fd, off_t size);

// The private files of a whole-file write: the temporary file that gathers the new
// contents, the backup of the old ones, and a file that keeps new contents gathered in
// memory after a failed copy. Each is ".NAME.PID.XXXXXX<suffix>" (NAME the target's
// name, at most 100 characters of it, PID the process id, XXXXXX random), created
// owner-only (0600) and exclusively, beside the target's name or in the directory for
// temporary files ($TMPDIR, else /tmp).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

inline constexpr char temporarySuffix[] = ".tmp";   // the new contents
inline constexpr char backupSuffix[] = ".bak";      // the old contents

// Where a private file is made.
enum class PrivatePlace {
  beside,               // in the directory of the target's name
  temporaryDirectory,   // in $TMPDIR, or /tmp where it is unset or empty
};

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
};

// Copies bytes begin to end of source to the same offsets of the file `to` by write
// (pwrite or a stand-in), however the system splits the reads and writes, again where
// one is interrupted; stops at the first failure, which it records in *progress.
void copyRange(const ByteSource& source, ssize_t (*write)(int, const void*, size_t, off_t),
               int to, off_t begin, off_t end, CopyProgress* progress);

// Creates a private file for the target path, open for reading and writing, with a fresh
// random part for each name already taken (EEXIST), 100 names in all; mode as open(2)
// takes it (owner-only unless given). Returns its descriptor with its path in *created
// (the caller's to free), or -1 with errno set (EEXIST: every name tried was taken).
int createPrivateFile(const char* path, const char* suffix, PrivatePlace place, char** created,
                      mode_t mode = S_IRUSR | S_IWUSR);

// Copies bytes 0 to size of source into a new private file for path: beside it or, where
// no file can be made or filled there, in the directory for temporary files. Returns its
// descriptor (open for reading and writing) with its path in *created, or -1 with errno
// set and nothing left behind (where the source cannot be read, no other place is tried).
int storePrivateCopy(const char* path, const char* suffix, const ByteSource& source, off_t size,
                     char** created);

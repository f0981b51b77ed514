// The private files of a whole-file write: the temporary file that gathers the new
// contents, the backup of the old ones, and a file that keeps new contents gathered in
// memory after a failed copy. Each is ".NAME.PID.XXXXXX<suffix>" (NAME the target's
// name, at most 100 characters of it, PID the process id, XXXXXX random), created
// owner-only (0600) and exclusively, beside the target's name or in the directory for
// temporary files ($TMPDIR, else /tmp).
#pragma once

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

// Writes size bytes to fd at offset by write (pwrite or a stand-in), however the system
// splits them, again where a write is interrupted; *changed (where not null) is set once
// a byte reached the file. Returns false with errno set.
bool writeAllAt(ssize_t (*write)(int, const void*, size_t, off_t), int fd, const char* data,
                size_t size, off_t offset, bool* changed);

// Reads at most count bytes of source at offset, *data pointing at them (in buffer, or in
// the source's memory). Returns their number, 0 at the end of a descriptor, or -1 with
// errno set; an interrupted read is made again.
ssize_t readSource(const ByteSource& source, char* buffer, size_t count, off_t offset,
                   const char** data);

// Creates a private file for the target path, open for reading and writing, with a fresh
// random part for each name already taken (EEXIST), 100 names in all. Returns its
// descriptor with its path in *created (the caller's to free), or -1 with errno set
// (EEXIST: every name tried was taken).
int createPrivateFile(const char* path, const char* suffix, PrivatePlace place, char** created);

// Copies bytes 0 to size of source into a new private file for path: beside it or, where
// no file can be made or filled there, in the directory for temporary files. Returns its
// descriptor (open for reading and writing) with its path in *created, or -1 with errno
// set and nothing left behind (where the source cannot be read, no other place is tried).
int storePrivateCopy(const char* path, const char* suffix, const ByteSource& source, off_t size,
                     char** created);

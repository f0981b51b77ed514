// The private files of a whole-file write: the temporary file that gathers the new
// contents, the backup of the old ones, and a file that keeps new contents gathered in
// memory after a failed copy. Each is ".NAME.PID.XXXXXX<suffix>" (NAME the target's
// name, at most 100 characters of it, PID the process id, XXXXXX random), created
// owner-only (0600) and exclusively, beside the target's name, in $TMPDIR or in /tmp.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

#include "datafiles/byte_range_copy.h"

inline constexpr char temporarySuffix[] = ".tmp";   // the new contents
inline constexpr char backupSuffix[] = ".bak";      // the old contents

// Where a private file is made, in the order tried.
enum class PrivatePlace {
  beside,               // in the directory of the target's name
  temporaryDirectory,   // in $TMPDIR, where it is set, not empty and not /tmp
  systemTemporary,      // in /tmp
};

// The directory of a place other than beside: $TMPDIR's value (the environment's, valid
// until it changes) or "/tmp"; null for beside or a $TMPDIR unset or empty.
const char* placeDirectory(PrivatePlace place);

// The places tried in vain for a private copy, each with its refusal.
struct PlaceRefusals {
  int count = 0;                  // places tried, at most 3
  PrivatePlace place[3] = {};     // in the order tried
  int error[3] = {};              // the errno each gave (creation, or no room to fill it)
};

// What storePrivateCopy tells its caller besides its result.
struct PrivateCopyNotes {
  // Called with the path of each file created, before a byte is written into it (null:
  // not called); the file may then still be removed for the next place.
  void (*created)(const char* path, void* context) = nullptr;
  void* context = nullptr;
  // Flushes the filled file to its device (null: not flushed); a failure is the place's
  // refusal, as no room to fill it is.
  int (*flush)(int fd) = nullptr;
  PlaceRefusals refusals;         // the places that refused the copy, where all did
  bool readFailed = false;        // the source could not be read (no other place tried)
};

// Creates a private file for the target path, open for reading and writing, with a fresh
// random part for each name already taken (EEXIST), 100 names in all; mode as open(2)
// takes it (owner-only unless given). Returns its descriptor with its path in *created
// (the caller's to free), or -1 with errno set (EEXIST: every name tried was taken).
int createPrivateFile(const char* path, const char* suffix, PrivatePlace place, char** created,
                      mode_t mode = S_IRUSR | S_IWUSR);

// Copies bytes 0 to size of source into a new private file for path: beside it or, where
// no file can be made or filled there, in $TMPDIR, else in /tmp. Returns its descriptor
// (open for reading and writing) with its path in *created, or -1 with errno set and
// nothing left behind; *notes (may be null) says why each place refused, or that the
// source could not be read (then no other place is tried).
int storePrivateCopy(const char* path, const char* suffix, const ByteSource& source, off_t size,
                     char** created, PrivateCopyNotes* notes);

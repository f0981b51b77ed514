// The extended attributes of a file written whole, compared with those of the new file
// that would replace it: an ACL, a security label or any other attribute the old file
// carries and the new one would not (or the other way round) keeps the file from being
// replaced by a rename, since the rename would change it.
#pragma once

#include <sys/types.h>

#include <cstddef>

// Compares the extended attributes of the files open as a and b: the same names with the
// same values. Where they differ, says what in differing (at most size bytes, cut with
// "..." where longer): "an access control list" for the access ACL, "a security label"
// for a security module's label (security.selinux, security.SMACK64, security.apparmor),
// any other attribute by its name, joined by ", ". A file system without extended
// attributes gives a file none; a list or value that cannot be read counts as different
// ("extended attributes that cannot be read"), but for lists of both files refused with
// the same error (a FUSE file system that answers EIO for every file): the file system
// then shows no attribute of either, and a rename changes nothing it shows. Returns true
// where they are the same.
bool sameAttributes(int a, int b, char* differing, size_t size);

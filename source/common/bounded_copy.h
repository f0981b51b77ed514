// The one bounded copy of a text into a fixed field of the run time.
#pragma once

#include <cstddef>

// Copies the text `from` (null: the empty text) into the field `to` of `size` characters:
// at most size - 1 characters, then the terminator, so the field always ends in one.
// Returns true when the whole text fit, false when it was cut; size 0 writes nothing and
// returns false. The caller decides what a cut text means (most keep the cut text).
bool copyBounded(char* to, std::size_t size, const char* from);

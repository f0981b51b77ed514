// Small helpers shared by the matrix-file readers and writers.
#pragma once

#include <cerrno>
#include <cstring>

// A text for a message: the empty text in place of null.
inline const char* amatText(const char* s) { return s != nullptr ? s : ""; }

// The platform's description of the last error.
inline const char* amatSystemError() { return std::strerror(errno); }

// The random part of a private file name beside a user's name: one that another user of
// a shared directory cannot foresee and take beforehand.
#pragma once

#include <cstddef>

// Characters of the random part of a private name.
constexpr size_t randomNamePartLength = 6;

// Fills out (length + 1 bytes) with length (at most randomNamePartLength) characters of
// [0-9A-Za-z] drawn from the system's random source; where it has none to give (early at
// boot), from the clock, the process id and the attempt, mixed by splitmix64 (Steele,
// Lea and Flood 2014). Async-signal-safe (getrandom, clock_gettime, getpid).
void randomNamePart(char* out, size_t length, int attempt);

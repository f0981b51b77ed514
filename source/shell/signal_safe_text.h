// Text for the error stream where stdio may not be used: the immediate end on a second
// termination signal, and what it shares with the orderly end. Async-signal-safe: plain
// loops and write(2), no allocation, no locks.
#pragma once

#include <cstddef>

// Appends text to buffer (size bytes, kept terminated); returns the new length.
std::size_t appendText(char* buffer, std::size_t size, std::size_t used, const char* text);

// Appends a non-negative number in decimal (a negative one as 0); returns the new length.
std::size_t appendNumber(char* buffer, std::size_t size, std::size_t used, int value);

// Writes length bytes of text to fd, continuing short writes; stops at a failed one.
void writeAll(int fd, const char* text, std::size_t length);

// Output files of a run checked against its input file before anything is written.
#pragma once

#include <cstddef>

struct CommandLine;

// Refuses the command line (prints the reason at error level, returns 1) when the
// result, log or verify file of the action names the input file (the same file: same device and
// inode), or when the -f name does not fit finalStateCapacity characters with its
// terminating zero. 0 when every output may be written. -i writes the input file
// itself and is not checked against it.
int refuseOutputNames(const CommandLine& line, std::size_t finalStateCapacity);

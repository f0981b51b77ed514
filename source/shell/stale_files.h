// Removal of result files left over from an earlier run.
#pragma once

struct CommandLine;

// Action 3 (linearise) removes "trlin.txt" and "trlin.mat", every other action
// "trres.txt" and "trres.mat"; then the output file when one is named; then
// "trshare.txt". A file the run reads (the input file by its name or as the same file,
// and the other files of isReadFile) is never removed, nor is anything but a regular file
// (regular_file_removal.h): a device, a FIFO, a socket or a directory, also behind a link,
// stays and is written as an ordinary open writes it.
void removeStaleFiles(const CommandLine& line);

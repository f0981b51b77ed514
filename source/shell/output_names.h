// Output files of a run checked against the files it reads before anything is written.
#pragma once

#include <sys/types.h>

#include <cstddef>

struct CommandLine;

// Refuses the command line (prints the reason at error level, returns 1) when a file
// the action writes and whose name the command line settles (the log, a named output
// file, the initial-value result of -t, the verify file, the multi-simulation output
// file, the input file that -i writes, the final-state file of a simulation) is a
// regular file that the run reads (the input file, the defaults file, the input-signal
// file, "tru.txt" when no -u names one and the model has inputs, the
// multi-simulation input and output header, the model's table files; the same file: same
// device and inode, a multi-simulation name "#n" meaning descriptor n), or when the -f
// name does not fit finalStateCapacity characters with its terminating zero. 0 when every
// output may be written. The input file of -i may be its defaults file (an input file
// updated in place), the final-state file the input file (a run continued from its
// final state).
int refuseOutputNames(const CommandLine& line, std::size_t finalStateCapacity);

// The same check for one output file whose name is settled later (the result file of
// -s and the linear-system file of -l, named by lform, and the share-info file): 1
// refused (printed), else 0. The table files the model has read by then count too.
int refuseWrittenOverRead(const CommandLine& line, const char* kind, const char* file);

// True when file is one of the files the run reads (those of refuseOutputNames, with
// the table files read so far), by name or as the same file.
bool isReadFile(const CommandLine& line, const char* file);

// True when file is one of the model's table files (its own, and those it has read so far
// by a string parameter), by name or as the same file.
bool isTableFile(const char* file);

// The identity of a file: the device and inode its name leads to.
struct FileIdentity {
  dev_t device;
  ino_t inode;
};

// The identities of the files the run reads that exist now (those of isReadFile), at
// most capacity of them (the first in isReadFile's order); their number.
int readFileIdentities(const CommandLine& line, FileIdentity* identities, int capacity);

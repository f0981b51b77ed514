// The control files of a supervising program, in the working directory: the simulator
// writes its progress into "status" about once a second (the final verdict goes into
// "success" or "failure" and "status", status_files.h); it consumes "request" (lines of
// requests; a line "Stop" stops the run) and "stop" (its mere existence stops the run).
// A file is consumed by first moving it to its name followed by ".bak", so that a
// supervisor can write the next one while the simulator reads. Only regular files are
// acted on, and none is waited for: a FIFO or a device under one of the names is left
// alone, and at most 1 MiB of a file is read. Every failed file operation is skipped
// without a message. Nothing is read or written during a multi-simulation (its final
// status files excepted, status_files.h).
#pragma once

#include <cstdio>

// The file names (without the trailing dot of the original platform's names).
constexpr const char* progressFileName = "status";
constexpr const char* requestFileName = "request";
constexpr const char* stopFileName = "stop";

// Longest request line handed on (characters; the rest of a longer line is dropped).
constexpr int requestLineLength = 2000;
// Longest first line of "stop" that is read.
constexpr int stopLineLength = 100;

// A handler of request lines: the line (without its line end), 1 when the vectors of the
// states, parameters and auxiliary variables are given (else they are null).
typedef void (*RequestLineHandlerFunction)(const char* line, int haveVectors, double* states,
                                           double* parameters, double* auxiliaries);

// Checks the control files at an output point (the all-variables request, at time):
// about once a second (every 10th call at the most, and only once the result file was
// opened) writes the progress line into "status", consumes "request" and "stop". 1 when
// the run is to stop (a "Stop" line or a "stop" file, now or earlier in the run), else 0.
int checkStatusAndStop(double* time);

// Consumes "request", handing each line with the vectors to the installed request-line
// handler; returns the stop flag (1 after a "Stop" line). Called by the event adapter
// when its request-reading flag is above 1.
int readRequestFile(double* time, double* states, double* parameters, double* auxiliaries);

// Installs the request-line handler of an embedding host (null removes it); the status
// check calls it with each request line and no vectors.
void setRequestLineHandler(RequestLineHandlerFunction handler);

// The request-line handler offered to hosts. Without vectors it prints "Ignoring message
// ... since no vectors". Otherwise the parts of the line between ";" are read: "set N
// name value" (or "set Nl name value") sets a state, auxiliary variable or parameter to
// the value times the sign of its name and raises the last request number to N;
// "tscale_=..." and "realtime_=..." are accepted and do nothing; other parts are ignored.
// A set done or a ";" in the line marks a request pending; a value set counts a
// parameter change of the model (ModelControl word 8).
void handleRequestLine(const char* line, int haveVectors, double* states, double* parameters,
                       double* auxiliaries);

// Opens a control file for writing, created when absent and emptied when it is a
// regular file; a FIFO, a device or a directory under the name is neither opened nor
// waited for (notRegular := true). Null when it cannot be opened.
std::FILE* openControlFileForWriting(const char* path, bool* notRegular);

// Sets the stop flag when the line is "Stop" with or without its line end.
void checkStopLine(const char* line);
// Writes text and a line end into path; tries up to 100 opens in a row (a supervisor may
// hold the file). 1 when written, else 0 (also when path is no regular file).
int writeLineToFile(const char* path, const char* text);
// Consumes path and reads its first line (at most stopLineLength characters, without
// its line end) into buffer (stopLineLength + 1 bytes). 0 when the file is absent or
// no regular file.
int consumeFileFirstLine(const char* path, char* buffer);
// Consumes path and hands each line (at most requestLineLength characters, without its
// line end) with the vectors to both handlers (either may be null). 0 when absent or
// no regular file.
int consumeFileLines(const char* path, int haveVectors, double* states, double* parameters,
                     double* auxiliaries, RequestLineHandlerFunction handler,
                     RequestLineHandlerFunction handler2);

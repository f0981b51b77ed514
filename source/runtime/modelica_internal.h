// Utility functions of compiled Modelica code on files, directories and the environment.
// Every text they return is new in the simple-string area; every failure raises the
// model error through ModelicaFormatError (a file being read is closed first).
#pragma once

#include <cstdio>

// Fills files[0 .. nFiles-1] with the names of the directory's entries other than "."
// and "..", in the order the directory stream gives them; more or fewer entries than
// nFiles fail.
void listDirectory(const char* directory, int nFiles, const char** files);

// The text of line lineNumber (1-based) of the file, without its line end (a carriage
// return before the newline is dropped too); endOfFile := 1 and "" past the last line.
// The file stays open in a one-file cache, so that reading the next lines continues
// from where the last read stopped instead of reopening and skipping.
char* readFileLine(const char* fileName, int lineNumber, int* endOfFile);
// The file positioned after linesToSkip lines: the cached file when it is the same file
// and not yet past that line (the cache is then emptied), else the file opened anew.
FILE* openFileAtLine(const char* fileName, int linesToSkip);
// Closes the file cached before, then keeps this one with the number of lines read from
// it (a name of more than 298 characters, or none, closes the file instead).
void cacheOpenFile(FILE* file, const char* fileName, int lineNumber);
// Closes and forgets the cached file.
void closeCachedFile();

// The value of the environment variable as a new text and exist 1; an unset variable
// gives "" and exist 0. With convertToSlash 1 backslashes become slashes.
char* ModelicaInternal_getenv(const char* name, int convertToSlash, int* exist);
// Replaces every backslash of the text by a slash, in place.
void toSlashSeparators(char* text);

// The files of a multi-simulation as they are read: the tokens of the two header files
// and the numbers of the input file, with the line and column of every character read
// from the input file, so that a number that is not one is reported where it stands.
#pragma once

#include <cstdio>
#include <vector>

#include "datafiles/simulator_settings.h"

// Longest token of a header file (characters); a longer one ends the process.
constexpr int multiTokenLength = 898;
// The buffer a header token is read into.
constexpr int multiTokenBufferSize = 900;
// Longest text of one number of the input file (characters): a field may be as long as
// a header token; a longer one is refused as too long.
constexpr int multiNumberLength = multiTokenLength;
// Longest part of a refused field that its message shows (characters).
constexpr int multiNumberShown = 64;

// A file read character by character with the position of the next character.
struct MultiInput {
  std::FILE* file;
  long line;             // line of the next character, from 1
  long column;           // column of the next character, from 1
  long previousColumn;   // column the last line end was read at (to put it back)
};

// A reader at the start of file (line 1, column 1).
MultiInput multiInputAt(std::FILE* file);

// Reads the next token of a header record into buffer (size bytes). A newline or
// carriage return at the token's start ends the record: the line ends are skipped and 0
// is returned (0 also at the end of the file). A token in double quotes ends at the
// closing quote (quoted := 1), any other at a tab, line end, blank, comma, semicolon or
// the end of the file (quoted := 0); the separators after it up to the line end are
// skipped. quoted may be null. A token longer than 898 characters prints "Too long
// variable name for multi-simulation" and returns -1 (the caller ends with exit code 1).
int readMultiToken(MultiInput* in, char* buffer, int size, int* quoted);
// The same on a stream whose positions nobody asks for.
int readMultiToken(std::FILE* file, char* buffer, int size, int* quoted);

// How reading a number of the input file ended.
enum MultiNumberResult {
  multiNumberRead = 0,        // value holds the number
  multiInputEnded = 1,        // only white space was left: the input has ended
  multiNumberMalformed = 2,   // the field is no finite number: the error says where
};

// Where a malformed number stands and its text (its first multiNumberShown characters,
// followed by "..." when it is longer).
struct MultiNumberError {
  long line;
  long column;
  char text[multiNumberShown + 4];
  bool notFinite;   // it reads as a number, but as infinity or not-a-number
  bool tooLong;     // the field is longer than multiNumberLength characters
};

// Reads the next number: white space (line ends included) is skipped, then one field
// up to a tab, line end, blank, comma, semicolon or the end of the file must be a whole
// finite number as strtod reads it, of at most multiNumberLength characters; the tabs,
// carriage returns, blanks, semicolons and commas after it are skipped up to and
// including the line's newline.
MultiNumberResult readMultiNumber(MultiInput* in, double* value, MultiNumberError* error);

// Reads the input file's header (its first record) into the column map: per column the
// index of the initial-value entry of that name, or -1 for a name that is none (printed
// once as "Ignoring unknown parameter for multi-simulation"). The result of the last
// readMultiToken: 0 at the record's end, -1 after a token that is too long.
int readMultiInputHeader(MultiInput* in, const SimulatorSettings& settings,
                         std::vector<int>* columns);

// Output categories besides those of lookupSignalByName (categoryIndexX ...).
constexpr int multiOutputUnknown = -1;    // a name that is no signal: written as 0
constexpr int multiOutputTerminal = -2;   // "terminal": 1 for a successful run, 0 for a failed one

// One column of the output file.
struct MultiOutput {
  int category;   // a SignalCategoryIndex, multiOutputUnknown or multiOutputTerminal
  int index;      // element within its vector
  int sign;       // -1 for a negated alias, else 1
};

// Reads the output header's first record into the output list and writes it, tokens
// separated by ";" (quoted ones in their quotes), as the first line of out; terminal
// := true when it names "terminal". Unknown names print "Ignoring unknown output for
// multi-simulation". Returns as readMultiInputHeader.
int readMultiOutputHeader(std::FILE* header, std::FILE* out, std::vector<MultiOutput>* outputs,
                          bool* terminal);

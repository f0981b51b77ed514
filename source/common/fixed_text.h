// Texts of a declared length (blank padded, not necessarily terminated) as the
// numerical kernels pass them: printing with a value, blank handling, abbreviated names.
#pragma once

// Printing: type 0 prints an information line (printMessageLine); any other type goes
// to writeMessageText with that type, with no header, as one line with its line end
// (printCText: the text as it stands). Each copies its text up to the declared length or
// the first terminator and removes trailing blanks (keeping at least one character).
void printCText(int type, const char* text);
void printFixedText(int type, const char* text, int length);        // at most 198 characters
void printFixedTextLine(const char* text, int length);
void printFixedTextReal(int type, const char* text, const double* value, int length);  // " %G"
void printFixedTextRealLine(const char* text, const double* value, int length);
void printFixedTextRealText(int type, const char* text, const double* value, const char* text2,
                            int length, int length2);
void printFixedTextRealTextLine(const char* text, const double* value, const char* text2,
                                int length, int length2);
void printFixedTextInteger(int type, const char* text, const int* value, int length);  // " %ld"
void printFixedTextIntegerLine(const char* text, const int* value, int length);
// The text, "{", the values as " %G" separated by ",", " }"; five values per line.
void printFixedTextVector(int type, const char* text, const double* values, const int* n,
                          int length);
void printFixedTextVectorLine(const char* text, const double* values, const int* n, int length);

// 1-based position of the first / last non-blank character, 0 when all are blank.
int firstNonBlank(const char* text, int length);
int lastNonBlank(const char* text, int length);
// The declared length less the trailing blanks, at least 1.
void lengthWithoutTrailingBlanks(const char* text, int* result, int length);
// Decimal digits of *value left-aligned in the field, blank padded; *result the number
// of characters. When they do not fit the field is all "*" and *result is its length.
void integerToText(const int* value, char* field, int* result, int length);

// Matches of a name against a list of count entries of entryLength characters.
enum AbbreviatedMatch {
  matchNone = 1,       // no entry begins with the name
  matchSeveral = 2,    // several entries begin with it
  matchUnique = 3,     // exactly one entry begins with it
  matchExact = 4,      // an entry equals it
};
void abbreviatedNameMatch(const char* name, const char* list, const int* count, int* match,
                          int* index, int nameLength, int entryLength);
// error := 0; when an entry was found: mode > 0 copies it into the name, mode < 0 copies
// the next entry (after the last: the first) and returns its index, mode 0 leaves the
// name; when none or several matched, error := 2.
void lookupAbbreviatedName(char* name, const int* mode, const char* list, const int* count,
                           int* index, int* error, int nameLength, int entryLength);

// Unit input and output of the parameter and signal definitions: nothing to do.
int unitIoStub();

// Scanners of Modelica.Utilities.Strings: blanks, identifiers, integers, reals and quoted
// texts at a 1-based position of a text. They never fail: a text that does not match
// leaves nextIndex at startIndex and yields 0 or a new empty text. A position outside
// the text reads as its terminating zero.
#pragma once

// The first position from index on that is not blank, or that of the terminating zero.
int skipBlanksAt(const char* text, int index);
// The number of consecutive decimal digits from index on.
int countDigitsAt(const char* text, int index);
// A letter followed by letters, digits and '_', after blanks; a new text.
char* scanIdentifierAt(const char* text, int startIndex, int* nextIndex);
// An optional sign (none when isUnsigned is 1) and digits not followed by '.', 'e' or 'E',
// after blanks; a value outside the int range does not match.
int scanIntegerAt(const char* text, int startIndex, int isUnsigned, int* nextIndex);
// [sign] digits [. digits] [(e|E) [sign] digits], after blanks; an exponent mark without
// digits does not match.
double scanRealAt(const char* text, int startIndex, int isUnsigned, int* nextIndex);
// A non-empty text between double quotes (a quote after a backslash does not end it;
// escapes are copied unchanged), after blanks; a new text.
char* scanQuotedStringAt(const char* text, int startIndex, int* nextIndex);

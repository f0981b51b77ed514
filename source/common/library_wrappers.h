// Thin wrappers of the platform's standard library for the numerical kernels and the
// generated model, which pass every argument by reference.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdio>

double atofWrapper(const char* text);
int atoiWrapper(const char* text);

// Character classes (an int character as <cctype> takes it).
int isAlnumChar(int c);
int isAlphaChar(int c);
int isDigitChar(int c);
int isUpperChar(int c);
int isLowerChar(int c);
int isSpaceChar(int c);
int toUpperChar(int c);
int toLowerChar(int c);

// Formatted output into a buffer of `size` characters (bounded, truncated, terminated).
int formatText(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int printToFile(FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
int printToFileArgs(FILE* file, const char* format, va_list args);
// Bounded format with a prepared argument list; the buffer's last character (size - 1)
// is always the terminator.
int formatTextArgs(char* buffer, size_t size, const char* format, va_list args);

// Scanning with fixed formats; each returns the scanner's count.
int fscanDouble(FILE* file, double* value);        // " %lg"
int sscanDouble(const char* text, double* value);  // " %lg"
int fscanFloat(FILE* file, float* value);          // " %g"
int sscanFloat(const char* text, float* value);    // " %g"
int sscanInt(const char* text, int* value);        // " %d"
int fscanInt(FILE* file, int* value);              // " %d"
int fscanThreeDoubles(FILE* file, double* a, double* b, double* c);   // " %lg %lg %lg"
int fscanThreeInts(FILE* file, int* a, int* b, int* c);               // " %d %d %d"
int fscanWord(FILE* file, char* word);             // "%255s" (word holds 256 characters)
// The format from the caller with four outputs.
int sscanFormat(const char* text, const char* format, void* a, void* b, void* c, void* d);
// The format from the caller with one output.
int sscanFormat1(const char* text, const char* format, void* a);

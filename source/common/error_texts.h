// Numbered error and warning texts of the run time: four template tables (integration
// kernels, simulation control, block interface, storage and text output), one
// formatter, the wrappers the kernels call, and the optimiser's error line.
#pragma once

// Template tables, indexed by code (block interface: code - 1000). Entry 0 of every
// table is "No error text available (wrong error number %d).\n", printed with the code
// for any code outside the table.
constexpr int integratorErrorTextCount = 51;   // codes 1..50
constexpr int controlErrorTextCount = 80;      // codes 1..79
constexpr int blockErrorTextCount = 54;        // codes 1001..1053
constexpr int storageErrorTextCount = 8;       // codes 1..7
extern const char* const IntegratorErrorTexts[integratorErrorTextCount];
extern const char* const ControlErrorTexts[controlErrorTextCount];
extern const char* const BlockErrorTexts[blockErrorTextCount];
extern const char* const StorageErrorTexts[storageErrorTextCount];

// Fills a template and prints it with printMessage(level, ...). "%d" takes the next int
// (printed as a long), "%e" the next double, "%s" the next text; any other "%x" is
// copied as it stands. stringWidth > 0: texts in fields of that width, trailing blanks
// removed (at least one character kept); 0: consecutive terminated texts.
// routineName is not printed.
void formatErrorText(int level, const char* routineName, const char* templateText,
                     const double* reals, const int* ints, const char* strings,
                     int stringWidth);

// Integration-kernel texts; codes 34, 36 and 50 print as warnings, others as errors.
// Returns 1.
int rpderr_(const int* code, const double* reals, const int* ints);
// Simulation-control texts at the given level. Returns 0.
int trerrs_(const int* level, const int* code, const double* reals, const int* ints,
            const char* strings, int stringWidth);
// Block-interface texts, codes 1001..1053, at the given level. Returns 0.
int trerru_(const int* level, const int* code, const double* reals, const int* ints,
            const char* strings, int stringWidth);
// Storage and text-output texts, codes 1..7, at the given level. Returns 0.
int trerrr_(const int* level, const int* code, const double* reals, const int* ints,
            const char* strings, int stringWidth);

// Writes "\nRPERRT ERROR %d: %-*.*s\n" into LastErrorText and keeps the code in the
// simulator state; prints nothing. Returns 1.
int RPERRT(const int* code, const char* text, int width);

// Wrappers called by the block interface and the kernels: they print one level higher
// than given (0 becomes a warning, 1 an error). shortText is not printed; the unused
// arguments are not read.
void reportBlockError(const int* code, const char* shortText, const int* level,
                      const int* ints, const void* unused1, const double* reals,
                      const char* strings, const void* unused2, const void* unused3,
                      const void* unused4, const void* unused5, const void* unused6,
                      const void* unused7, int stringWidth);
void reportBlockErrorArgs(const int* code, const char* shortText, const int* level, ...);
void reportControlError(const int* code, const char* shortText, const int* level,
                        const int* ints, const void* unused1, const double* reals,
                        const char* strings, const void* unused2, const void* unused3,
                        const void* unused4, const void* unused5, const void* unused6,
                        int stringWidth);
void reportControlErrorArgs(const int* code, const char* shortText, const int* level, ...);
// Storage code 1 at level 2 with the value and the text.
void reportStorageError(const int* value, const char* text, int length);
// Storage code 2 when the text begins with "NOT", else 3, at level 2.
void reportCharStorageError(const char* text);
// Storage code 4 when the text begins with "***** ILLEGAL", else 5, at level 2.
void reportMemoryStorageError(const char* text);

// Field formatters of the settings checks: "%-*ld" and "%-*.*e" into a field of
// width characters (the field holds width + 1 characters with the terminator).
void formatIntegerField(const int* value, char* field, int width);
void formatRealField(const double* value, const void* unused, const int* precision, char* field,
                     int width);

// The command line of a run: option letters, their arguments, the file names and the
// option errors.
#pragma once

// The fields of the file names and the -c command, terminator included: a longer
// argument is refused (error 8), never cut.
constexpr int commandTextSize = 1024;

// Option errors.
enum OptionError {
  optionOk = 0,
  optionMissingDefaults = 1,    // -d without its file
  optionMissingCommand = 2,     // -c without its command
  optionMissingInputs = 3,      // -u without its file
  optionMissingLog = 4,         // -w without its file
  optionIllegal = 5,            // a letter that is no option
  optionMissingName = 6,        // -f, -1, -2, -3 without their file (no message)
  optionSeveralActions = 7,     // more than one action letter
  optionTooLong = 8,            // an option argument or a file name longer than its field
};

struct CommandLine {
  int action;                   // RunAction; 5 (simulate) by default; the last letter wins
  int actionCount;              // number of action letters
  int errorCode;                // OptionError
  char illegalOption;           // the letter of error 5
  char refusedOption;           // error 8: the first letter whose argument did not fit, or 0
  int refusedFileArgument;      // error 8: 1 or 2, the file argument that did not fit, or 0
  int multi;                    // -m, -M
  int stdoutToNull;             // -M
  int binary;                   // -b
  int defaultsFlag;             // -d
  char defaultsFile[commandTextSize];
  int commandFlag;              // -c
  char command[commandTextSize];
  int inputSignalsFlag;         // -u
  char inputSignalsFile[commandTextSize];
  int verify;                   // -v
  int defaultWeights;           // -n
  int prefix;                   // -p
  int realtimeDefaults;         // -r
  int oldFormat;                // -o
  int finalStateFlag;           // -f
  char finalStateFile[commandTextSize];
  char logFile[commandTextSize];                 // "trlog.txt"; "nolog" means none
  char multiFiles[3][commandTextSize];           // "multIn.csv", "multOutHeader.csv", "multOut.csv"
  int fileCount;                // number of file arguments
  char inputFile[commandTextSize];               // "trin.txt"
  char outputFile[commandTextSize];              // "" when none
  int firstFileArgument;        // argv index of the first word that is not an option
};

// Sets the defaults and parses argv[1..]: letters after one "-" each, an option with an
// argument takes the next word and ends its group; parsing stops at the first word
// that does not begin with "-"; a word "-" alone is ignored. Then takes up to two file
// names. Error 7 when more than one action letter was given. An argument or a file name
// that does not fit its field is not kept (its flag stays 0, a -w name becomes "nolog")
// and gives error 8, which no other error replaces.
void parseCommandLine(int argc, char** argv, CommandLine* line);

// Prints the message of an option error at level 2 (nothing for 0 and 6). Error 8 names
// the option or the file argument and the longest text its field takes.
void printOptionError(const CommandLine* line, const char* programName);

// Parsing of the command line.
#include "shell/command_line.h"

#include <cstdio>
#include <cstring>

#include "common/bounded_copy.h"
#include "common/messages.h"
#include "shell/simulator_main.h"

namespace {

// One row per option letter: its action, or its argument and where it goes.
struct OptionRow {
  char letter;
  int action;           // RunAction, or -1 for no action
  int missingError;     // OptionError when the argument is missing; 0: no argument
};

constexpr OptionRow optionTable[] = {
    {'e', actionExamples, 0},
    {'h', actionUsage, 0},
    {'i', actionWriteInput, 0},
    {'l', actionLinearize, 0},
    {'t', actionInitialValues, 0},
    {'s', actionSimulate, 0},
    {'m', actionSimulate, 0},
    {'M', actionSimulate, 0},
    {'1', -1, optionMissingName},
    {'2', -1, optionMissingName},
    {'3', -1, optionMissingName},
    {'b', -1, 0},
    {'c', -1, optionMissingCommand},
    {'d', -1, optionMissingDefaults},
    {'f', -1, optionMissingName},
    {'n', -1, 0},
    {'o', -1, 0},
    {'p', -1, 0},
    {'r', -1, 0},
    {'u', -1, optionMissingInputs},
    {'v', -1, 0},
    {'w', -1, optionMissingLog},
};

const OptionRow* findOption(char letter) {
  for (const OptionRow& row : optionTable)
    if (row.letter == letter) return &row;
  return nullptr;
}

// Copies a whole text into its field; false, the field left empty, when it does not fit.
bool storeWhole(char* field, std::size_t size, const char* text) {
  if (copyBounded(field, size, text)) return true;
  field[0] = '\0';
  return false;
}

// Stores the argument of an option; false when it does not fit its field. A refused
// argument sets no flag: its cut text is never opened or run. A refused log name
// becomes "nolog", so that the run that reports it writes no log under another name.
bool storeArgument(CommandLine* line, char letter, const char* argument) {
  switch (letter) {
    case '1': return storeWhole(line->multiFiles[0], sizeof line->multiFiles[0], argument);
    case '2': return storeWhole(line->multiFiles[1], sizeof line->multiFiles[1], argument);
    case '3': return storeWhole(line->multiFiles[2], sizeof line->multiFiles[2], argument);
    case 'c':
      line->commandFlag = storeWhole(line->command, sizeof line->command, argument) ? 1 : 0;
      return line->commandFlag != 0;
    case 'd':
      line->defaultsFlag =
          storeWhole(line->defaultsFile, sizeof line->defaultsFile, argument) ? 1 : 0;
      return line->defaultsFlag != 0;
    case 'f':
      line->finalStateFlag =
          storeWhole(line->finalStateFile, sizeof line->finalStateFile, argument) ? 1 : 0;
      return line->finalStateFlag != 0;
    case 'u':
      line->inputSignalsFlag =
          storeWhole(line->inputSignalsFile, sizeof line->inputSignalsFile, argument) ? 1 : 0;
      return line->inputSignalsFlag != 0;
    case 'w':
      if (storeWhole(line->logFile, sizeof line->logFile, argument)) return true;
      copyBounded(line->logFile, sizeof line->logFile, "nolog");
      return false;
    default: return true;
  }
}

// Sets a flag option.
void storeFlag(CommandLine* line, char letter) {
  switch (letter) {
    case 'm': line->multi = 1; break;
    case 'M':
      line->multi = 1;
      line->stdoutToNull = 1;
      break;
    case 'b': line->binary = 1; break;
    case 'n': line->defaultWeights = 1; break;
    case 'o': line->oldFormat = 1; break;
    case 'p': line->prefix = 1; break;
    case 'r': line->realtimeDefaults = 1; break;
    case 'v': line->verify = 1; break;
    default: break;
  }
}

}  // namespace

void parseCommandLine(int argc, char** argv, CommandLine* line) {
  memset(line, 0, sizeof *line);
  line->action = actionSimulate;
  copyBounded(line->logFile, sizeof line->logFile, "trlog.txt");
  copyBounded(line->multiFiles[0], sizeof line->multiFiles[0], "multIn.csv");
  copyBounded(line->multiFiles[1], sizeof line->multiFiles[1], "multOutHeader.csv");
  copyBounded(line->multiFiles[2], sizeof line->multiFiles[2], "multOut.csv");
  copyBounded(line->inputFile, sizeof line->inputFile, "trin.txt");

  int i = 1;
  for (; i < argc; ++i) {
    const char* word = argv[i];
    if (!word || word[0] != '-') break;
    for (int j = 1; word[j] != '\0'; ++j) {
      char letter = word[j];
      const OptionRow* row = findOption(letter);
      if (!row) {
        line->errorCode = optionIllegal;
        line->illegalOption = letter;
        continue;
      }
      if (row->action >= 0) {
        line->action = row->action;
        ++line->actionCount;
        storeFlag(line, letter);
        continue;
      }
      if (row->missingError == 0) {
        storeFlag(line, letter);
        continue;
      }
      if (i + 1 >= argc) {
        line->errorCode = row->missingError;
        continue;
      }
      if (!storeArgument(line, letter, argv[++i]) && line->refusedOption == 0)
        line->refusedOption = letter;
      break;   // the argument ends this group of letters
    }
  }
  line->firstFileArgument = i;
  line->fileCount = argc - i > 0 ? argc - i : 0;
  for (int k = 0; k < 2 && k < line->fileCount; ++k) {
    char* field = k == 0 ? line->inputFile : line->outputFile;
    if (!storeWhole(field, commandTextSize, argv[i + k]) && line->refusedFileArgument == 0)
      line->refusedFileArgument = k + 1;
  }
  if (line->actionCount > 1) line->errorCode = optionSeveralActions;
  // A name or a command that does not fit is refused before anything else is said.
  if (line->refusedOption != 0 || line->refusedFileArgument != 0) line->errorCode = optionTooLong;
}

void printOptionError(const CommandLine* line, const char* programName) {
  char text[commandTextSize + 100];
  switch (line->errorCode) {
    case optionMissingDefaults:
      snprintf(text, sizeof text, "%s: argument for option -d is missing.\n", programName);
      break;
    case optionMissingCommand:
      snprintf(text, sizeof text, "%s: argument for option -c is missing.\n", programName);
      break;
    case optionMissingInputs:
      snprintf(text, sizeof text, "%s: argument for option -u is missing.\n", programName);
      break;
    case optionMissingLog:
      snprintf(text, sizeof text, "%s: argument for option -w is missing.\n", programName);
      break;
    case optionIllegal:
      snprintf(text, sizeof text, "%s: illegal option \"%c\".\n", programName,
               line->illegalOption);
      break;
    case optionSeveralActions:
      snprintf(text, sizeof text, "only ONE of the action options \"ehilst\" is allowed.\n");
      break;
    case optionTooLong:
      if (line->refusedOption != 0)
        snprintf(text, sizeof text,
                 "%s: argument for option -%c is longer than %d characters: refused.\n",
                 programName, line->refusedOption, commandTextSize - 1);
      else
        snprintf(text, sizeof text,
                 "%s: file name argument %d is longer than %d characters: refused.\n",
                 programName, line->refusedFileArgument, commandTextSize - 1);
      break;
    default:
      return;
  }
  printMessage(messageError, text);
}

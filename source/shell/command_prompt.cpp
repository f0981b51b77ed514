// The command prompt that answers the interrupt key at a poll point (never inside the
// handler): one press prints the progress report and a hint; a double press opens the
// prompt, which continues, quits, stops the nonlinear solver or switches the model's
// log flags.
#include "shell/command_prompt.h"

#include <csignal>
#include <cstdio>

#include "common/messages.h"
#include "common/simulator_state.h"
#include "integration/error_norm_statistics.h"
#include "common/model_control.h"
#include "shell/interrupts.h"
#include "shell/run_end.h"
#include "solvers/solver_services.h"

namespace {

// The log flags the prompt switches: command letter, ModelControl word, bit, name.
struct LogFlag {
  char letter;
  // Index into the model's ModelControl array; several flags share one word.
  int word;
  // A mask, not a bit position, so switching one flag leaves the others in its word as they were.
  int bit;
  const char* name;
};

// runLogCommand takes the first entry whose letter matches, so the letters must stay distinct, and
// none may be "o", which it skips as part of "log".
constexpr LogFlag LogFlags[] = {
    {'e', controlMessageFlags, 0x2, "Write event status"},
    {'n', controlMessageFlags, 0x8000, "Write dominating component in norm"},
    {'i', controlMessageFlags, 0x80, "Write non linear iterations"},
    {'d', controlMessageFlags, 0x100, "Write debug information for nonlinear"},
    {'r', controlMessageFlags, 0x40, "Write results of solving nonlinear systems"},
    {'s', controlSingularSystems, 0x1, "Allow inconsistent singular systems"},
};

// The longest answer read at the prompt.
constexpr int promptLineLength = 100;

const char* const PromptHint = "Press CTRL-C twice to interrupt tarvrun.exe\n\n";
const char* const PromptMenuSolver =
    "Enter command: continue(c), quit(q), stop non-linear with diagnostics(s),\n";
const char* const PromptMenu = "Enter command: continue(c), quit(q),\n";
const char* const PromptMenuLines[] = {
    " log event(le), log norm(ln), log singular(ls)=log & allow singular systems\n",
    " log iterationsnonlinear(li), log debugnonlinear(ld), log resultnonlinear(lr)\n",
    "Logging command syntax: log event true, log norm false, and log norm reset\n",
};
const char* const LogUsageLines[] = {
    "Logging command: log event(le), log norm(ln), log singular(ls)=log and continue for "
    "singular systems\n",
    " log iterationsnonlinear(li), log debugnonlinear(ld), log resultnonlinear(lr)\n",
    "How to use: log event true, log norm false, and log norm reset\n",
};

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The orderly end the prompt asks for: a recorded termination keeps its own signal.
[[noreturn]] void endFromPrompt() {
  // Any recorded value other than SIGTERM, none included, ends the run as an interrupt.
  const int recorded = signalWhilePromptWaits();
  onFatalSignal(recorded == SIGTERM ? SIGTERM : SIGINT);
}

}  // namespace

// A value needs a blank or "=" before it, since leading letters are skipped as the rest of the
// flag's name: "vent true" and "=1" set the bit, but "t" alone is skipped whole and only shows the
// state.
int toggleLogFlag(const char* argument, int* word, int bit, const char* name) {
  const char* p = argument != nullptr ? argument : "";
  while (isLetter(*p)) ++p;
  while (*p == ' ' || *p == '\t' || *p == '=') ++p;
  switch (*p) {
    case '0':
    case 'f':
      *word &= ~bit;
      break;
    case '1':
    case 't':
      *word |= bit;
      break;
    case 'r':
      // The bit stays as it is; the 1 tells runLogCommand that a reset was asked for.
      printMessageFormat(messageInformation, "%s was reset\n", name);
      return 1;
    default:
      break;
  }
  // Read back from the word, so an empty or unknown answer shows the setting in force.
  printMessageFormat(messageInformation, "%s = %s", name, (*word & bit) != 0 ? " true\n" : "false\n");
  return 0;
}

void runLogCommand(const char* command) {
  int* control = currentState().block.modelControl;
  if (control == nullptr) return;
  const char* p = command != nullptr ? command : "";
  if (*p == 'o') {
    ++p;
    if (*p == 'g') ++p;
  }
  while (*p == ' ' || *p == '\t') ++p;
  for (const LogFlag& flag : LogFlags) {
    if (*p != flag.letter) continue;
    // Only the first letter of the name counts: "og event true" matches "e" and hands on "vent
    // true", which sets 0x2.
    const int reset = toggleLogFlag(p + 1, &control[flag.word], flag.bit, flag.name);
    if (reset != 0 && flag.letter == 'n') resetErrorNormStatistics();
    return;
  }
  for (const char* line : LogUsageLines) printMessage(messageInformation, line);
}

// Returns 1 only when the solver is to stop, 0 to go on; quitting does not return. A negative
// evaluations means the call comes from outside the solver.
int commandPrompt(int evaluations, int n, double* x, double* f) {
  // Tested before takePendingPresses, so a disabled prompt takes no press.
  if (currentState().promptFlag == 0) return 0;
  int doublePress = 0;
  if (takePendingPresses(&doublePress) == 0) return 0;
  printMessage(messageInformation, "\n\n");
  const bool inSolver = evaluations >= 0;
  if (inSolver) {
    printMessageFormat(messageInformation,
                       "In non-linear solver after %d function evaluations:\n", evaluations);
    if (n > 0 && x != nullptr) printNonlinearVector(n, x, nullptr);
    if (n > 0 && f != nullptr) printNonlinearVector(n, f, nullptr);
  }
  int progress = 3;
  integrationReport(&progress);
  if (doublePress == 0) {
    printMessage(messageInformation, PromptHint);
    return 0;
  }
  // A log command or an unknown answer comes round to the menu again.
  for (;;) {
    printMessage(messageInformation, inSolver ? PromptMenuSolver : PromptMenu);
    for (const char* line : PromptMenuLines) printMessage(messageInformation, line);
    char answer[promptLineLength + 1];
    // The answer is looked at only after a complete read; any other result ends the run instead of
    // asking again.
    if (readPromptLine(answer, sizeof answer) != promptLine) endFromPrompt();
    switch (answer[0]) {
      case 'c':
        return 0;
      case 'q':
        // onFatalSignal does not return, which keeps this case from running on into the next.
        onFatalSignal(SIGINT);
      case 's':
        if (inSolver) return 1;
        // With no solver to stop, "s" ends the run as "q" does.
        onFatalSignal(SIGINT);
      case 'l':
        runLogCommand(answer + 1);
        break;
      default:
        break;
    }
  }
}

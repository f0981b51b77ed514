// test-model: oscillator
// The command prompt's log commands: the answers that set, clear, show and reset the
// model's log flags, and the usage text for an unknown flag.
#include <gtest/gtest.h>

#include <string>

#include "common/simulator_state.h"
#include "common/state_record.h"
#include "model/model_interface.h"
#include "shell/command_prompt.h"
#include "support/test_fixtures.h"

namespace {

// Sends log commands as a user would type them and compares the model's control words and the
// printed answer with a table. The control words are a local array that setModelWorkArrays
// registers, so the effect of a command can be read directly; the registration is taken back
// before the array goes out of scope. The second test calls toggleLogFlag on a word of its own to
// check its return value.
struct LogCase {
  const char* command;   // as typed after the "l"
  int word;              // ModelControl word
  int before;            // the word before
  int after;             // the word after
  const char* printed;
};

}  // namespace

TEST(CommandPrompt, LogCommandsSwitchTheModelsFlags) {
  // Long and one-letter forms are mixed, with the value after a blank or an equals sign. A command
  // without a value only shows the flag. Rows that start with other bits set, such as 0x8002
  // becoming 0x8000, show that just the addressed bit changes.
  const LogCase cases[] = {
      {"og event true", controlMessageFlags, 0, 0x2, "Write event status =  true\n"},
      {"e 1", controlMessageFlags, 0, 0x2, "Write event status =  true\n"},
      {"e=t", controlMessageFlags, 0, 0x2, "Write event status =  true\n"},
      {"og event false", controlMessageFlags, 0x3, 0x1, "Write event status = false\n"},
      {"og event", controlMessageFlags, 0x2, 0x2, "Write event status =  true\n"},
      {"e 0", controlMessageFlags, 0x8002, 0x8000, "Write event status = false\n"},
      {"n true", controlMessageFlags, 0, 0x8000, "Write dominating component in norm =  true\n"},
      {"og norm reset", controlMessageFlags, 0x8000, 0x8000,
       "Write dominating component in norm was reset\n"},
      {"i t", controlMessageFlags, 0, 0x80, "Write non linear iterations =  true\n"},
      {"d t", controlMessageFlags, 0, 0x100, "Write debug information for nonlinear =  true\n"},
      {"r t", controlMessageFlags, 0, 0x40, "Write results of solving nonlinear systems =  true\n"},
      {"s true", controlSingularSystems, 0, 0x1, "Allow inconsistent singular systems =  true\n"},
      {"og singular = 0", controlSingularSystems, 0x3, 0x2,
       "Allow inconsistent singular systems = false\n"},
      {"x true", controlMessageFlags, 0, 0,
       "Logging command: log event(le), log norm(ln), log singular(ls)=log and continue for "
       "singular systems\n log iterationsnonlinear(li), log debugnonlinear(ld), log "
       "resultnonlinear(lr)\nHow to use: log event true, log norm false, and log norm reset\n"},
  };
  resetSimulatorState();
  int control[11] = {};
  setModelWorkArrays(nullptr, control);
  captureMessages();
  for (const LogCase& c : cases) {
    SCOPED_TRACE(c.command);
    // Both words are cleared because a row sets only one of them, and the other would keep the
    // previous row's bits.
    control[controlMessageFlags] = control[controlSingularSystems] = 0;
    control[c.word] = c.before;
    capturedMessages().clear();
    runLogCommand(c.command);
    EXPECT_EQ(control[c.word], c.after);
    EXPECT_EQ(capturedMessages(), c.printed);
  }
  // Without the model's control words the command does nothing.
  setModelWorkArrays(nullptr, nullptr);
  capturedMessages().clear();
  runLogCommand("e true");
  EXPECT_EQ(capturedMessages(), "");
  resetSimulatorState();
}

TEST(CommandPrompt, ToggleAnswersOneForResetOnly) {
  int word = 0;
  captureMessages();
  EXPECT_EQ(toggleLogFlag("reset", &word, 4, "Flag"), 0);   // the letters are skipped
  // After the blank the r counts as the value and asks for a reset. The answer is 1, and the word
  // stays 0.
  EXPECT_EQ(toggleLogFlag(" r", &word, 4, "Flag"), 1);
  EXPECT_EQ(toggleLogFlag("=1", &word, 4, "Flag"), 0);
  EXPECT_EQ(word, 4);
  // One line for each of the three calls: the first only showed the flag, which was still off.
  EXPECT_EQ(capturedMessages(), "Flag = false\nFlag was reset\nFlag =  true\n");
  resetSimulatorState();
}

// The command prompt's log commands: switching the model's log flags (bits of its
// ModelControl words) while a simulation runs.
#pragma once

// Sets, clears or shows one log flag by the answer in argument: letters are skipped,
// then blanks and "=" signs; then 0 or f clears the bit, 1 or t sets it, r prints name
// and " was reset" and returns 1; anything else changes nothing. Except after r, prints
// name, " = " and " true" or "false" by the bit's state; returns 0.
int toggleLogFlag(const char* argument, int* word, int bit, const char* name);

// A log command as typed after its "l" (for "log event true": "og event true"): an "o"
// and then a "g" are skipped when present, then blanks; the next letter picks the flag
// and the rest goes to toggleLogFlag. "n" answered with reset also clears the error-norm
// statistics. Nothing without the model's ModelControl; an unknown letter prints how
// to use the command.
void runLogCommand(const char* command);

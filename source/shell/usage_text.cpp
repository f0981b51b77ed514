// The usage and examples texts of the command line.
#include <cstdio>

#include "shell/simulator_main.h"

namespace {

// Lines of the usage text; the first takes the program base name.
const char* const usageLines[] = {
    "  Usage: %s [-ehilst] [-bdfoprvc] [file_in [file_out]]",
    "         simulate, trim, linearize a model with tarvrun",
    "  Use at most ONE of the ACTION options (default: -s)",
    "    -e       list command examples",
    "    -h       list this command summary",
    "    -i       generate Tarvrun input file",
    "    -l       linearize at initial value",
    "    -s       simulate",
    "    -t       trim (= implicit for -l,-s; initial value calculation)",
    "    -m       multi-simulation",
    "    -M       multi-simulation and stdout redirected to nul",
    "  Use any of the additional options",
    "    -1 file  set default input file for multi-simulation (default multIn.csv) #5 means "
    "file-descriptor 5",
    "    -2 file  set default output header file for multi-simulation (default "
    "multOutHeader.csv)",
    "    -3 file  set default output file for multi-simulation (default multOut.csv)",
    "    -b       generate file in binary format (only for -i, -t)",
    "    -c cmd   execute command cmd after simulation end",
    "    -d file  use input defaults from \"file\"",
    "    -f file  store final states on \"file\" (default: \"trfinal.txt\"; only for -s)",
    "    -n       if -t successful, use default weights in output file (only for -t)",
    "    -o       generate input file in old format (only for -i)",
    "    -p       precede output lines by program name (useful for multi-processes)",
    "    -r       generate Tarvrun input file using timer defaults (only for -i)",
    "    -u file  read input signals from \"file\" (default: \"tru.txt\")",
    "    -v       verify input (store complete input in \"trinver.txt\")",
    "    -w file  write log output (default: \"trlog.txt\"; no log for file=\"nolog\")",
};

}  // namespace

// One literal joined from adjacent pieces: each piece carries its own "\n", so a piece without it
// would run into the next line. Unlike the usage text, it names tarvrun literally and ends with a
// newline.
const char* const ExamplesText =
    "  Examples for using tarvrun:\n"
    "\n"
    "    tarvrun -i                     -- generate tarvrun input file trin.txt\n"
    "    tarvrun -ib trin.mat           -- generate tarvrun input file trin.mat\n"
    "                                   -- in Matlab binary format\n"
    "    tarvrun -s                     -- simulate (read from trin.txt and\n"
    "                                   -- write on trres.mat or trres.txt)\n"
    "    tarvrun -tn trin.txt trin2.txt -- perform initial value calculation\n"
    "                                   -- (read from trin.txt, write to trin2.txt)\n"
    "    tarvrun -s  trin2.txt res.mat  -- perform simulation\n"
    "                                   -- (read from trin2.txt, write to res.mat)\n"
    "    tarvrun -s -u u.mat            -- perform simulation using input signals\n"
    "                                   -- from u.mat\n";

// Joins the usage lines with newlines into the caller's buffer, cutting the text when it is full;
// no newline follows the last line. programName must be a valid string, as it fills the %s of the
// first line.
void formatUsageText(char* buffer, int size, const char* programName) {
  // With no room even for the terminator, the buffer is left untouched.
  if (!buffer || size <= 0) return;
  // snprintf returns the length the full line needs, not what it stored. With size 10 it stores
  // the nine characters "  Usage: " and a terminator, yet returns more than 10.
  int used = snprintf(buffer, static_cast<size_t>(size), usageLines[0], programName);
  for (size_t k = 1; k < sizeof usageLines / sizeof usageLines[0]; ++k) {
    // Equality also means a cut, since the terminator took the last place. Going on would make
    // size - used zero or, once converted to size_t, huge.
    if (used < 0 || used >= size) break;
    // Starts on the previous terminator, overwriting it. The line is passed as an argument, not as
    // the format, so a percent sign in it would print unchanged.
    used += snprintf(buffer + used, static_cast<size_t>(size - used), "\n%s", usageLines[k]);
  }
}

// Entry of every simulator program: installs the signal handlers before anything else
// (so that a termination in the first moments still ends in an orderly way at the
// first poll point, with its status files), then hands the command line to the
// simulator driver.
#include "shell/interrupts.h"
#include "shell/simulator_main.h"

int main(int argc, char** argv) {
  installSignalHandlers(argc > 0 && argv[0] != nullptr ? argv[0] : "tarvrun");
  return simulatorRun(argc, argv);
}

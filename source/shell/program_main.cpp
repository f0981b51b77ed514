// Entry of every simulator program: hands the command line to the simulator driver.
#include "shell/simulator_main.h"

int main(int argc, char** argv) { return simulatorRun(argc, argv); }

/*
 * Returns 0, the value of exitSuccess, without reading any argument.
 */
#include "shell/simulator_main.h"

int simulatorMain(int, char**, void*) { return 0; }

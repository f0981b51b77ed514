// Trajectory evaluation in its least form: nothing builds an evaluation structure yet,
// so releasing one only frees its block.
#include <cstdlib>

#include "datafiles/trajectory.h"

void atrajEvalFree(AtrajEval* eval) { std::free(eval); }

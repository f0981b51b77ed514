// The dense linear solve that the matrix inverse of the Real arrays needs. The solver
// lives in the solvers layer, which the run time may not include, so the run time reaches
// it through this pointer. The shell sets it to solveLinearSystemPlain
// (shell/model_services.cpp, constant-initialised, so every program that links the run
// time has it set before main); a null pointer makes every inverse fail with "Inverse
// failed" after a line saying that no solver is linked.
#pragma once

// solveLinearSystemPlain's arguments, all by address: system number, mode, A (column-major)
// with its leading dimension and order, b (the solution on return), time, print switch,
// debug flags, work (n*n + 6n doubles), iwork (2n + 1 ints), the factorisation state word
// (0: factorise; kept between right-hand sides of one matrix) and the failed flag (out).
using PlainLinearSolve = int (*)(int* sysnum, int* mode, double* A, int* lda, int* n, double* b,
                                 double* time, int* printSwitch, int* debugFlags, double* work,
                                 int* iwork, int* factorState, int* failed);

// The one crossing from the run time to the solvers: a global because the array
// operations take no context argument through which it could be passed.
extern PlainLinearSolve ArrayLinearSolve;

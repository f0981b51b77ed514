// What every statement of the chain uses: stores into W and X (seen by the test-only
// observer), the guarded division, the frame around a call of a compiled function or the
// store of a folded call, and the call texts, built once into stable storage and cut to
// 400 characters in one place.
#pragma once

#include <string>

#include "model/builtin/equation_chain.h"
#include "common/model_error.h"
#include "runtime/work_memory.h"

// W[element] := value, and X[element] := value.
void storeW(ChainPass& p, int element, double value);
void storeX(ChainPass& p, int element, double value);

// The form of storeAcceptedValues (tests put a counting stand-in in its place).
using AcceptedValuesStore = void (*)(double* time, double* X, double* XD, double* U,
                                     double* DP, int* IP, int* LP, double* F, double* Y,
                                     double* W, double* Z, double* DUSER, int* ModelControl,
                                     char** stringParameters, int* d, int* e, int* f, int* g);

// store(time, ..., d, InitialCall, EventFlag, 0) with the call's vectors and the flags as
// they are now; store is storeAcceptedValues unless given.
void storeAcceptedNow(ModelCall& c, int d, AcceptedValuesStore store = nullptr);

// numerator / denominator; a denominator equal to 0.0 (either sign) ends in
// reportDivisionByZero with the two source texts and values, a NaN denominator divides.
// The caller evaluates the numerator first, then the denominator.
inline double guardedDivide(const char* numeratorText, double numerator,
                            const char* denominatorText, double denominator) {
  if (denominator == 0.0)
    return reportDivisionByZero(numeratorText, numerator, denominatorText, denominator);
  return numerator / denominator;
}

// Evaluates call() with callText as the equation's frame at the head of the function-call
// trace; the trace is cleared afterwards (also when a model error unwinds through it).
template <class Call>
auto framedCall(const char* callText, Call&& call) {
  EquationCallScope scope(callText);
  return call();
}

// The same for an equation that takes array or string work memory: afterwards
// resetModelCall gives the memory back and clears the trace.
template <class Call>
auto framedCallReleasing(const char* callText, Call&& call) {
  struct Release {
    ~Release() { resetModelCall(); }
  } release;
  EquationCallFrame.name = callText;
  EquationCallFrame.previous = nullptr;
  FunctionCallTrace = &EquationCallFrame;
  return call();
}

// W[element] := value, a call that the translator folded into a constant: stored under its
// call text like a call.
void storeFolded(ChainPass& p, const char* callText, int element, double value);

// Call texts are cut to their first 397 characters followed by "..." when longer than 400.
constexpr std::size_t callTextLimit = 400;
std::string cutCallText(const std::string& text);

// Keeps text (cut) in storage that lives as long as the program; the same text asked for
// again gives the same storage. Built once, at start-up or at a section's first pass.
const char* keepCallText(const std::string& text);

// The text of family member k: pattern with every "{k}" replaced by k, kept.
const char* memberText(const char* pattern, int k);

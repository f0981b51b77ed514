// The calling convention of the compiled Modelica functions, beyond the frame scopes
// of shell/model_error.h: guarded division, the assertion whose message is built
// only on failure, and the texts that messages are built from.
//
// A compiled function, in this order:
//   StringMarkScope texts;          // when it builds strings
//   FunctionFrame frame{"Modelica.Media.Water.IF97_Utilities.BaseIF97.Basic.tsat", nullptr};
//   FunctionScope scope(frame);
//   WorkMemoryScope work;           // when it uses arrays or strings
// The scopes close in reverse order on every exit, also while a model error unwinds.
#pragma once

#include <initializer_list>

#include "shell/model_error.h"

// The text scope of a function that builds strings: the string mark on entry, set back
// on exit. Stand-in until the simple-string area is built: no text area to mark yet.
struct StringMarkScope {
  StringMarkScope() {}
  ~StringMarkScope() {}
  StringMarkScope(const StringMarkScope&) = delete;
  StringMarkScope& operator=(const StringMarkScope&) = delete;
};

// The work-memory scope of a function that uses arrays or strings: the mark taken on
// entry is restored on exit. Stand-in until the array work memory is built.
struct WorkMemoryScope {
  WorkMemoryScope() {}
  ~WorkMemoryScope() {}
  WorkMemoryScope(const WorkMemoryScope&) = delete;
  WorkMemoryScope& operator=(const WorkMemoryScope&) = delete;
};

// numerator / denominator, or the division-by-zero report with the operand texts as
// written when the denominator is 0.
inline double guardedDivide(const char* numeratorText, double numerator,
                            const char* denominatorText, double denominator) {
  if (denominator == 0.0) {
    return reportDivisionByZero(numeratorText, numerator, denominatorText, denominator);
  }
  return numerator / denominator;
}

// modelAssert with a message that buildMessage() makes only when the condition fails.
template <class BuildMessage>
inline void modelAssertBuilt(bool condition, const char* conditionText,
                             BuildMessage&& buildMessage) {
  if (condition) return;
  modelAssert(0, conditionText, buildMessage());
}

// Modelica's String(x) with its defaults: six significant digits ("%g"),
// left-justified, no minimum length; a text in the string area.
const char* realString(double x);
// Modelica's String(i) with its defaults.
const char* integerString(int i);
// The pieces concatenated in order; a text in the string area.
const char* concatTexts(std::initializer_list<const char*> pieces);

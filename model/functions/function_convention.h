// The calling convention of the compiled Modelica functions, beyond the frame scopes
// of common/model_error.h: the string-mark and work-memory scopes, guarded division,
// the assertion whose message is built only on failure, and the texts that messages
// are built from.
//
// A compiled function, in this order:
//   StringMarkScope texts;          // when it builds strings
//   FunctionFrame frame{"Modelica.Media.Water.IF97_Utilities.BaseIF97.Basic.tsat", nullptr};
//   FunctionScope scope(frame);
//   WorkMemoryScope work;           // when it uses arrays or strings
// The scopes close in reverse order on every exit, also while a model error unwinds.
#pragma once

#include <initializer_list>

#include "runtime/simple_strings.h"
#include "runtime/work_memory.h"
#include "common/model_error.h"

// The text scope of a function that builds strings: the string mark taken on entry is
// set back on exit.
struct StringMarkScope {
  StringMarkScope() : mark_(GetStringMark()) {}
  ~StringMarkScope() { SetStringMark(mark_); }
  StringMarkScope(const StringMarkScope&) = delete;
  StringMarkScope& operator=(const StringMarkScope&) = delete;
  char* mark_;
};

// The work-memory scope of a function that uses arrays or strings: the mark taken on
// entry is restored on exit, which also restores the caller's last mark.
struct WorkMemoryScope {
  WorkMemoryScope() : mark_(MarkWorkMemory()) {}
  ~WorkMemoryScope() { RestoreWorkMemory(mark_); }
  WorkMemoryScope(const WorkMemoryScope&) = delete;
  WorkMemoryScope& operator=(const WorkMemoryScope&) = delete;
  WorkMemoryMark mark_;
};

// The function's work array of n Reals in the Real work buffer, filled with 0.0 (taken
// inside its WorkMemoryScope).
inline double* functionWorkArray(int n) {
  double* o = RealAlloc(n);
  for (int i = 0; i < n; ++i) o[i] = 0.0;
  return o;
}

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

// Modelica's String(x) and String(i) with their defaults (left-justified, no minimum
// length; six significant digits for a Real); texts in the string area.
inline const char* realString(double x) { return RealToString(x, 1, 0); }
inline const char* integerString(int i) { return IntegerToString(i, 1, 0); }

// The pieces concatenated in order, one StringConcat after the other; a text in the
// string area.
inline const char* concatTexts(std::initializer_list<const char*> pieces) {
  const char* text = "";
  for (const char* piece : pieces) text = StringConcat(text, piece);
  return text;
}

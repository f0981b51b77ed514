// Small helpers of the integration area for the numbered simulation-control texts and the
// notes of the settings checks.
#pragma once

#include <initializer_list>

namespace control {

// Prints control text `code` through reportControlError at `level` (0: warning, 1: error)
// with its int, double and text arguments in order (texts terminated).
void message(int code, int level, std::initializer_list<int> ints = {},
             std::initializer_list<double> reals = {}, const char* text = nullptr);

// A note: blankLines blank lines, then the text without its trailing blanks.
void note(int blankLines, const char* text);

}  // namespace control

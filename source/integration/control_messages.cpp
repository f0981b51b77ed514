// Helpers for the numbered simulation-control texts and the notes (control_messages.h).
#include "integration/control_messages.h"

#include <cstring>

#include "common/error_texts.h"
#include "common/messages.h"

namespace control {

void message(int code, int level, std::initializer_list<int> ints,
             std::initializer_list<double> reals, const char* text) {
  int intArgs[8] = {};
  double realArgs[8] = {};
  int k = 0;
  for (int v : ints)
    if (k < 8) intArgs[k++] = v;
  k = 0;
  for (double v : reals)
    if (k < 8) realArgs[k++] = v;
  // One text, in a field of its own length: trailing blanks (of a method name) are removed.
  const int width = text != nullptr ? static_cast<int>(std::strlen(text)) : 0;
  reportControlError(&code, "", &level, intArgs, nullptr, realArgs, text, nullptr, nullptr,
                     nullptr, nullptr, nullptr, width);
}

void note(int blankLines, const char* text) {
  int status = 0;
  printTextAfterBlankLines(&blankLines, text, &status, static_cast<int>(std::strlen(text)));
}

}  // namespace control

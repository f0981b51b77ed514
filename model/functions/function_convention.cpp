// Message texts of the compiled functions.
#include "model/functions/function_convention.h"

#include <cstdio>
#include <cstring>

namespace {

// Stand-in for the run time's simple-string area until it is built: one fixed area,
// reused from its start for every message.
char messageArea[4096];
std::size_t messageUsed = 0;

const char* keepText(const char* text) {
  const std::size_t length = std::strlen(text) + 1;
  if (messageUsed + length > sizeof messageArea) messageUsed = 0;
  if (length > sizeof messageArea) return "";
  char* kept = messageArea + messageUsed;
  std::memcpy(kept, text, length);
  messageUsed += length;
  return kept;
}

}  // namespace

const char* realString(double x) {
  char buffer[100];
  std::snprintf(buffer, sizeof buffer, "%-*.*g", 0, 6, x);
  return keepText(buffer);
}

const char* integerString(int i) {
  char buffer[100];
  std::snprintf(buffer, sizeof buffer, "%-*d", 0, i);
  return keepText(buffer);
}

const char* concatTexts(std::initializer_list<const char*> pieces) {
  char buffer[2048];
  std::size_t used = 0;
  buffer[0] = '\0';
  for (const char* piece : pieces) {
    const int written = std::snprintf(buffer + used, sizeof buffer - used, "%s", piece);
    if (written < 0 || static_cast<std::size_t>(written) >= sizeof buffer - used) break;
    used += static_cast<std::size_t>(written);
  }
  return keepText(buffer);
}

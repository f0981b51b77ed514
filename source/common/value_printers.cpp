// Value printers of the model's diagnostic lines.
#include "common/value_printers.h"

#include <cstdio>
#include <cstring>

#include "common/messages.h"

namespace {

// Lines of the single-value printers are formatted into this many characters.
constexpr int valueLineSize = 204;
// A vector's line is built in a buffer of 2000 characters; it is kept to the 997
// characters that the message service prints as one whole line.
constexpr int vectorBufferSize = 2000;
constexpr int vectorLineSize = 998;
// A matrix row line is printed and continued once it grows beyond this many characters.
constexpr int matrixLineWidth = 200;

const char* orEmpty(const char* text) { return text != nullptr ? text : ""; }

// A line built piece by piece in a fixed buffer; an append that does not fit is
// refused and leaves the line as it was.
struct LineBuffer {
  char* text;
  int size;
  int length;
};

bool appendText(LineBuffer& line, const char* piece) {
  const int n = static_cast<int>(std::strlen(piece));
  if (line.length + n >= line.size) return false;
  std::memcpy(line.text + line.length, piece, static_cast<size_t>(n) + 1);
  line.length += n;
  return true;
}

}  // namespace

void printNameValueLevel(int /*level*/, const char* name, double x) {
  char line[valueLineSize];
  std::snprintf(line, sizeof line, "%.160s %.16G", orEmpty(name), x);
  printMessageLine(line);
}

void printNameValue(const char* name, double x) { printNameValueLevel(0, name, x); }

int printNameValueResult(const char* name, double x) {
  printNameValueLevel(0, name, x);
  return 0;
}

void printLineLevel(int /*level*/, const char* text) { printMessageLine(orEmpty(text)); }

void printNameInteger(const char* name, int i) {
  char line[valueLineSize];
  std::snprintf(line, sizeof line, "%.160s %li", orEmpty(name), static_cast<long>(i));
  printMessageLine(line);
}

void printMatrixElement(const char* name, int i, int j, double x) {
  char line[valueLineSize];
  std::snprintf(line, sizeof line, "  %.160s[%li, %li] = %G", orEmpty(name),
                static_cast<long>(i), static_cast<long>(j), x);
  printMessageLine(line);
}

void printVector(const char* name, const double* v, int n) {
  // A line that would not fit is cut after the last value that fits and ended with
  // "...}"; room for that ending is kept back while the values are appended.
  static const char ending[] = "...}";
  char text[vectorBufferSize];
  text[0] = '\0';
  LineBuffer line = {text, vectorLineSize - static_cast<int>(sizeof ending - 1), 0};
  char piece[200];
  std::snprintf(piece, sizeof piece, "%.160s = {", orEmpty(name));
  appendText(line, piece);
  bool complete = true;
  for (int k = 0; k < n && v != nullptr; ++k) {
    std::snprintf(piece, sizeof piece, k == 0 ? "%G" : ", %G", v[k]);
    if (!appendText(line, piece)) {
      complete = false;
      break;
    }
  }
  line.size = vectorLineSize;
  appendText(line, complete ? "}" : ending);
  printMessageLine(text);
}

void printMatrix(const char* name, const double* values, int rows, int columns) {
  char head[valueLineSize];
  std::snprintf(head, sizeof head, "%.160s{", orEmpty(name));
  printMessageLine(head);
  char text[matrixLineWidth + 64];
  for (int r = 0; r < rows && values != nullptr; ++r) {
    LineBuffer line = {text, static_cast<int>(sizeof text), 0};
    text[0] = '\0';
    for (int c = 0; c < columns; ++c) {
      bool first = c == 0;
      if (line.length > matrixLineWidth) {
        // The row goes on in the next line; this one ends after the separating comma.
        appendText(line, ",");
        printMessageLine(text);
        line.length = 0;
        text[0] = '\0';
        first = true;
      }
      char piece[40];
      std::snprintf(piece, sizeof piece, first ? "%G" : ", %G",
                    values[static_cast<long>(r) * columns + c]);
      appendText(line, piece);
    }
    if (r + 1 < rows) appendText(line, ",");
    printMessageLine(text);
  }
  printMessageLine("};");
}

void scatterIntoColumn(double* column, int rows, const double* values, const int* index, int n) {
  if (column == nullptr || values == nullptr || index == nullptr) return;
  for (int k = 0; k < n; ++k) {
    if (index[k] >= 1 && index[k] <= rows) column[index[k] - 1] = values[k];
  }
}

void modelServiceNoop() {}

int modelServiceNoopZero() { return 0; }

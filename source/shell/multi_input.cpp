// The files of a multi-simulation as they are read: header tokens and the numbers of
// the input file, with their positions.
#include "shell/multi_input.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/messages.h"
#include "shell/signal_table.h"

namespace {

bool isRecordEnd(int c) { return c == '\n' || c == '\r'; }
bool isTokenEnd(int c) {
  return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ',' || c == ';' || c == EOF;
}
bool isSeparator(int c) { return c == '\t' || c == ' ' || c == ',' || c == ';'; }
bool isWhiteSpace(int c) { return c != EOF && std::isspace(static_cast<unsigned char>(c)) != 0; }
// The end of a number's field: white space, a comma or a semicolon.
bool isFieldEnd(int c) { return isWhiteSpace(c) || c == ',' || c == ';'; }

int nextChar(MultiInput* in) {
  const int c = std::fgetc(in->file);
  if (c == '\n') {
    in->previousColumn = in->column;
    ++in->line;
    in->column = 1;
  } else if (c != EOF) {
    ++in->column;
  }
  return c;
}

// Puts back the character just read (one at the most, as ungetc guarantees).
void putBack(MultiInput* in, int c) {
  if (c == EOF) return;
  std::ungetc(c, in->file);
  if (c == '\n') {
    --in->line;
    in->column = in->previousColumn;
  } else {
    --in->column;
  }
}

// The text of a malformed field for its message: its first multiNumberShown characters,
// "..." after them when the field is longer, characters that cannot be printed shown
// as "?".
void keepFieldText(const char* text, int used, bool cut, MultiNumberError* error) {
  int n = 0;
  for (; n < used && n < multiNumberShown; ++n)
    error->text[n] = std::isprint(static_cast<unsigned char>(text[n])) ? text[n] : '?';
  if (cut || used > multiNumberShown) {
    std::memcpy(error->text + n, "...", 3);
    n += 3;
  }
  error->text[n] = '\0';
}

}  // namespace

MultiInput multiInputAt(std::FILE* file) { return MultiInput{file, 1, 1, 1}; }

int readMultiToken(MultiInput* in, char* buffer, int size, int* quoted) {
  if (quoted != nullptr) *quoted = 0;
  buffer[0] = '\0';
  int c = nextChar(in);
  if (c == EOF) return 0;
  if (isRecordEnd(c)) {
    while ((c = nextChar(in)) != EOF && isRecordEnd(c)) {
    }
    putBack(in, c);
    return 0;
  }
  const bool inQuotes = c == '"';
  if (inQuotes) {
    if (quoted != nullptr) *quoted = 1;
    c = nextChar(in);
  }
  const int room = size - 1 < multiTokenLength ? size - 1 : multiTokenLength;
  int used = 0;
  while (inQuotes ? (c != '"' && c != EOF) : !isTokenEnd(c)) {
    if (used >= room) {
      printMessage(messageInformation, "Too long variable name for multi-simulation\n");
      return -1;
    }
    buffer[used++] = static_cast<char>(c);
    c = nextChar(in);
  }
  buffer[used] = '\0';
  // The closing quote is consumed; the character that ended a plain token is looked at
  // again with the separators after the token.
  if (inQuotes && c != EOF) c = nextChar(in);
  while (c != EOF && isSeparator(c)) c = nextChar(in);
  putBack(in, c);
  return 1;
}

int readMultiToken(std::FILE* file, char* buffer, int size, int* quoted) {
  MultiInput in = multiInputAt(file);
  return readMultiToken(&in, buffer, size, quoted);
}

MultiNumberResult readMultiNumber(MultiInput* in, double* value, MultiNumberError* error) {
  int c;
  do {
    c = nextChar(in);
  } while (isWhiteSpace(c));
  if (c == EOF) return multiInputEnded;
  error->line = in->line;
  error->column = in->column - 1;
  error->notFinite = false;
  error->tooLong = false;

  // The field; reading stops one character past the longest number, so that an
  // endless field ends here.
  char text[multiNumberLength + 1];
  int used = 0;
  bool cut = false;
  if (isFieldEnd(c)) {
    text[used++] = static_cast<char>(c);   // an empty field: its separator is shown
    c = nextChar(in);
  } else {
    while (c != EOF && !isFieldEnd(c)) {
      if (used == multiNumberLength) {
        cut = true;
        break;
      }
      text[used++] = static_cast<char>(c);
      c = nextChar(in);
    }
  }
  text[used] = '\0';
  char* end = nullptr;
  const double number = std::strtod(text, &end);
  if (cut || isFieldEnd(text[0]) || end != text + used) {
    keepFieldText(text, used, cut, error);
    error->tooLong = cut;
    return multiNumberMalformed;
  }
  if (!std::isfinite(number)) {
    keepFieldText(text, used, false, error);
    error->notFinite = true;
    return multiNumberMalformed;
  }
  *value = number;

  while (c != EOF && (isSeparator(c) || c == '\r')) c = nextChar(in);
  if (c != '\n') putBack(in, c);
  return multiNumberRead;
}

int readMultiInputHeader(MultiInput* in, const SimulatorSettings& settings,
                         std::vector<int>* columns) {
  char token[multiTokenBufferSize];
  int read;
  while ((read = readMultiToken(in, token, sizeof token, nullptr)) == 1) {
    int entry = -1;
    for (int k = 0; k < settings.ni && settings.names != nullptr; ++k)
      if (settings.names[k] != nullptr && std::strcmp(settings.names[k], token) == 0) {
        entry = k;
        break;
      }
    if (entry < 0)
      printMessage(messageInformation, "Ignoring unknown parameter for multi-simulation\n");
    columns->push_back(entry);
  }
  return read;
}

int readMultiOutputHeader(std::FILE* header, std::FILE* out, std::vector<MultiOutput>* outputs,
                          bool* terminal) {
  char token[multiTokenBufferSize];
  int quoted = 0;
  int read;
  while ((read = readMultiToken(header, token, sizeof token, &quoted)) == 1) {
    if (!outputs->empty()) std::fputs(";", out);
    std::fprintf(out, quoted ? "\"%s\"" : "%s", token);
    MultiOutput output{multiOutputUnknown, -1, 1};
    if (std::strcmp(token, "terminal") == 0) {
      output.category = multiOutputTerminal;
      *terminal = true;
    } else {
      lookupSignalByName(token, &output.category, &output.index, &output.sign);
      if (output.category < 0) {
        output.category = multiOutputUnknown;
        printMessage(messageInformation, "Ignoring unknown output for multi-simulation\n");
      }
    }
    outputs->push_back(output);
  }
  std::fputs("\n", out);
  return read;
}

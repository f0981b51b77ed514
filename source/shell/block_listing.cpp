// The block description listing and the name vectors over the signal table.
#include "shell/block_listing.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/bounded_copy.h"
#include "shell/block_settings.h"
#include "common/messages.h"
#include "shell/parameter_definitions.h"
#include "shell/signal_definitions.h"
#include "shell/signal_table.h"
#include "common/simulator_state.h"

namespace {

// The record that links the two entries: storeBlockDescription fills it and listBlockDescription
// prints it later. It belongs to the current simulator state, so both calls must run under the
// same state.
BlockDescription& description() { return currentState().block.description; }

// Six names of exactly 16 characters in one string, with no terminator between them. The name of
// entry i starts at 16 * i, so changing one width shifts all names behind it.
constexpr char signalCountNames[] =
    "State/descriptorInput           Output          Indicator       Auxiliary       Parameter       ";
// Each label is padded to 24 characters, the width passed to countLine, and the order is that of
// the dim entries.
constexpr const char* dimensionNames[15] = {
    "State/descriptor   X    ", "Input              U    ", "Output             Y    ",
    "Indicator          Z    ", "Auxiliary          W    ", "Double  parameter  DP   ",
    "Integer parameter  IP   ", "Logical parameter  LP   ", "Double  work array DUSER",
    "Integer work array IUSER", "Logical work array LUSER", "HDAE right hand side F_1",
    "HDAE right hand side F_2", "HDAE right hand side F_3", "HDAE right hand side F_4"};

// One line "label value", after blankLines empty lines.
void line(int blankLines, const char* label, const char* value) {
  char text[512];
  const int n = std::snprintf(text, sizeof text, "%s%s", label, value);
  int status = 0;
  // snprintf returns the length the full text would have had, so a longer text is cut to the 511
  // characters that are really in the buffer.
  printTextAfterBlankLines(&blankLines, text, &status, n < static_cast<int>(sizeof text) ? n : static_cast<int>(sizeof text) - 1);
}

// One line wrapped at 80 columns with continuation lines indented to column 30.
void wrappedLine(const char* label, const char* value) {
  // The buffer holds label and value together, so a text that nearly fills 255 characters loses
  // its end here before it is wrapped.
  char text[256];
  const int n = std::snprintf(text, sizeof text, "%s%s", label, value);
  int flag = 1, blankLines = 0, startColumn = 30, passedOn1 = 0, passedOn2 = 0, status = 0;
  wrapMessageLines(&flag, &blankLines, text, &startColumn, &passedOn1, &passedOn2, &status,
                   n < static_cast<int>(sizeof text) ? n : static_cast<int>(sizeof text) - 1);
}

// "   name<blanks>: number" with ":" in column 28 and the number "%-*ld" of width 8.
void countLine(const char* name, int nameWidth, int value) {
  char text[80];
  // Name and filler add up to 24: width 16 gets 8 blanks and width 24 none, so after the 3 leading
  // blanks the colon lands in column 28 both times. The precision also stops the read after
  // nameWidth characters, which the unterminated fields of signalCountNames need.
  std::snprintf(text, sizeof text, "   %-*.*s%*s: %-*ld", nameWidth, nameWidth, name,
                24 - nameWidth, "", 8, static_cast<long>(value));
  line(0, "", text);
}

// Vector of the names of the records of the given types, in this order of types.
const char** collectNames(const int* types, int typeCount, int room) {
  // At least one element is requested, so an empty list still gives a vector and null means only a
  // failed allocation. The zeroed memory leaves unused places null.
  const char** names =
      static_cast<const char**>(std::calloc(static_cast<size_t>(room > 1 ? room : 1), sizeof(char*)));
  if (!names) return nullptr;
  int n = 0;
  const int records = signalRecordCount();
  for (int t = 0; t < typeCount; ++t) {
    // Record 0 is never taken. Scanning the whole table once per type groups the names: records
    // U1, X1, X2 with the types state, input give X1, X2, U1. The bound on n keeps the writes
    // inside the vector.
    for (int r = 1; r < records && n < room; ++r) {
      const SignalRecord* rec = signalRecordAt(r);
      if (rec->type == types[t]) names[n++] = rec->name;
    }
  }
  return names;
}

// A negative record number means that the category has no i-th entry, which becomes a null name.
const char* listName(int categoryIndex, int i) {
  const int r = signalRecordOfCategory(categoryIndex, i);
  return r < 0 ? nullptr : signalRecordAt(r)->name;
}

}  // namespace

// Must run before listBlockDescription, which prints only what is kept here. The name need not be
// terminated as long as nameLength is right, since at most min(nameLength, 8) characters are read.
void storeBlockDescription(const char* blockName, int* instantiation, int* modelType,
                           int* stepEvents, int* analyticJacobian, const int* sig,
                           const int* dim, int nameLength) {
  BlockDescription& d = description();
  std::snprintf(d.blockName, sizeof d.blockName, "%.*s", nameLength < 8 ? nameLength : 8, blockName);
  d.instantiation = *instantiation;
  d.modelType = *modelType;
  d.stepEvents = *stepEvents;
  d.analyticJacobian = *analyticJacobian;
  // The sizes come from the destination fields, so the caller's arrays must be at least as long as
  // those.
  std::memcpy(d.sig, sig, sizeof d.sig);
  std::memcpy(d.dim, dim, sizeof d.dim);
}

void listBlockDescription(int*, int*, int* status) {
  *status = 0;
  const BlockDescription& d = description();
  char name[9];
  // The trailing blanks are removed in a local copy, so the stored name keeps its padding.
  copyBounded(name, sizeof name, d.blockName);
  for (int n = static_cast<int>(std::strlen(name)); n > 0 && name[n - 1] == ' '; --n) name[n - 1] = '\0';
  char text[256], version[16];

  line(1, "TRblock                    : ", name);
  getBlockDescriptionText(text, sizeof text, version, sizeof version);
  wrappedLine("   Description text        : ", text);
  line(0, "   Version                 : ", version);
  getBlockHelpText(text, sizeof text);
  wrappedLine("   Help text               : ", text);
  wrappedLine("   Instantiation type      : ",
              d.instantiation == 0 ? "Only one model of TRblock possible"
                                   : "Several models of TRblock can be present at the same time");

  // The text function requires both outputs, but the listing uses only the text.
  int length = 0, kind = 0;
  getModelNameText(text, sizeof text, &length, &kind);
  line(1, "Model                      : ", text);
  getModelDescriptionText(text, sizeof text, version, sizeof version);
  wrappedLine("   Description text        : ", text);
  line(0, "   Version                 : ", version);
  getModelHelpText(text, sizeof text);
  wrappedLine("   Help text               : ", text);
  const char* modelTypes[3] = {"explicit Ordinary Differential Equation (ODE)",
                               "Differential Algebraic Equation (DAE)",
                               "Higher index Differential Algebraic Equation (HDAE)"};
  // The range check guards the array index; a model type outside 0 to 2 prints question marks.
  wrappedLine("   Model type              : ",
              d.modelType >= 0 && d.modelType <= 2 ? modelTypes[d.modelType] : "? ? ? ? ?");
  line(0, "   Step events             : ", d.stepEvents ? "yes" : "no");
  line(0, "   Analytic Jacobian       : ", d.analyticJacobian ? "yes" : "no");

  line(1, "Number of signals", "");
  // For i = 2 the name starts at character 32, which is "Output", and is paired with d.sig[2].
  for (int i = 0; i < 6; ++i) countLine(signalCountNames + 16 * i, 16, d.sig[i]);
  line(1, "Dimensions of vectors", "");
  for (int i = 0; i < 15; ++i) countLine(dimensionNames[i], 24, d.dim[i]);

  // Takes the status of the two sub-listings and stays local, so *status remains 0 whatever they
  // report.
  int listStatus = 0;
  // The first five counts are signals and the sixth is parameters, so each heading appears only
  // when its own table has entries.
  if (d.sig[0] > 0 || d.sig[1] > 0 || d.sig[2] > 0 || d.sig[3] > 0 || d.sig[4] > 0) {
    line(1, "Signal definitions:", "");
    listSignalDefinitions(&listStatus);
  }
  if (d.sig[5] > 0) {
    line(1, "Model parameters:", "");
    listParameterDefinitions(&listStatus);
  }
}

const char** collectParameterNames() {
  const int types[1] = {signalTypeParameter};
  return collectNames(types, 1, signalCountOfType(signalTypeParameter));
}

// The room is the sum of the three counts, so a vector with 2 states, 1 input and 1 output holds
// the states at 0 and 1, the input at 2 and the output at 3.
const char** collectXuyNames() {
  const int types[3] = {signalTypeState, signalTypeInput, signalTypeOutput};
  const int room = signalCountOfType(signalTypeState) + signalCountOfType(signalTypeInput) +
                   signalCountOfType(signalTypeOutput);
  return collectNames(types, 3, room);
}

const char* stateSignalName(int i) { return listName(categoryIndexX, i); }
const char* inputSignalName(int i) { return listName(categoryIndexU, i); }
const char* outputSignalName(int i) { return listName(categoryIndexY, i); }
int inputSignalCount() { return signalCountOfType(signalTypeInput); }

// Unlike the collect functions this returns the stored vector itself, so the caller must not free
// it. Without a vector the count is 0, even if resultRows holds a number.
const char** resultSignalNames(int* count) {
  const SignalTableSlice& t = currentState().signals;
  *count = t.resultNames ? t.resultRows : 0;
  return t.resultNames;
}

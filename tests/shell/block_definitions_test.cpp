// test-model: misbehaving
// Parameter and signal definitions against the signal table: array element names,
// aliases, constants, sticky errors, missing definitions, string parameters, short names;
// and the dummy state of a model without states.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "integration/error_norm_statistics.h"
#include "block_test_support.h"
#include "shell/block_listing.h"

// Global switch of the test model. The last test sets it to 2 to get a model without states and
// puts it back to 0, which the other tests rely on.
extern int Misbehaviour;

using namespace blocktest;

namespace {

// Starts the definitions in the signal-table mode: required definitions and elements per
// category X, U, Y, Z, W, XD, alias; parameters (definitions = elements) and strings.
void startDefinitions(std::vector<int> required, std::vector<int> elements, int parameters = 0,
                      int strings = 0, int parameterElements = -1) {
  freshState();
  int dims[20] = {};
  // The number of definitions goes in through sig6 and the number of elements through dims[5].
  // They differ only for arrays: one 3 x 4 parameter is 1 definition with 12 elements. The default
  // -1 means one element per definition.
  dims[5] = parameterElements < 0 ? parameters : parameterElements;
  dims[13] = strings;
  int block = 1, mode = definitionSignalTable, ierr = 0, sig6 = parameters;
  startParameterDefinitions("trblock ", &block, &sig6, dims, &mode, &ierr);
  // A failing ASSERT leaves only this helper; the calling test goes on.
  ASSERT_EQ(ierr, 0);
  startSignalDefinitions(required.data(), elements.data(), &mode, &ierr);
  ASSERT_EQ(ierr, 0);
}

// Ends each startDefinitions, also in tests that never allocated the initial variables. A test
// that starts definitions several times calls it between the rounds, so nothing carries over.
void finish() {
  freeInitialVariables();
  freeErrorNormStatistics();
  releaseSignalDefinitions();
  releaseParameterDefinitions();
}

// Checks the parameters first and stops there on an error, so a failed parameter check hides the
// signal check. The result is 0 also when only warnings were given.
int checkAll() {
  int ierr = 0;
  checkParameterDefinitions(&ierr);
  if (ierr) return ierr;
  checkSignalDefinitions(&ierr);
  return ierr;
}

// The first index runs fastest: element e (from 0) is T(1 + e % 2, 1 + e / 2), so e = 3 is T(2,2)
// and e = 4 is T(1,3). Records count from 1, so T takes 1 to 6 and der(T) 7 to 12.
TEST(SignalDefinitions, ArrayElementsInColumnOrder) {
  startDefinitions({1, 0, 0, 0, 0, 1, 0}, {6, 0, 0, 0, 0, 6, 0});
  const int extents[2] = {2, 3};
  defineStateArray("T", "temperatures", 2, extents);
  defineStateDerivativeArray("der(T)", "", 2, extents);
  EXPECT_EQ(checkAll(), 0) << capturedMessages();
  const char* names[6] = {"T(1,1)", "T(2,1)", "T(1,2)", "T(2,2)", "T(1,3)", "T(2,3)"};
  for (int e = 0; e < 6; ++e) {
    const SignalRecord* rec = signalRecordAt(1 + e);
    EXPECT_STREQ(rec->name, names[e]);
    EXPECT_EQ(rec->position, 1 + e);
    // Element names such as T(2,1) are put together from the array name and the indices, so the
    // record is marked as the owner of its text.
    EXPECT_EQ(rec->nameOwned, 1);
  }
  EXPECT_STREQ(signalRecordAt(12)->name, "der(T)(2,3)");
  finish();
}

// Only the first bad extent is reported, with its 1-based position: {-1, -2} gives position 1 and
// extent -1, and nothing is said about the second.
TEST(SignalDefinitions, BadExtentNamesTheFirstBadPosition) {
  struct Case {
    int extents[2];
    long position, extent;
  } cases[] = {{{2, 0}, 2, 0}, {{0, 3}, 1, 0}, {{-1, -2}, 1, -1}};
  for (const Case& c : cases) {
    startDefinitions({1, 0, 0, 0, 0, 1, 0}, {6, 0, 0, 0, 0, 6, 0});
    defineStateArray("T", "", 2, c.extents);
    EXPECT_EQ(capturedMessages(), "\n... Error message from ?????\n" +
                              blockText(1046, {c.position, c.extent}, {"X", "T"}) + "\n");
    // Clearing the text here separates the message of the definition from anything the check might
    // add.
    capturedMessages().clear();
    EXPECT_EQ(checkAll(), 1);
    EXPECT_EQ(capturedMessages(), "");   // the sticky flag fails the check without a message
    finish();
  }
}

TEST(SignalDefinitions, OneTooManyIsRejectedAndLaterDefinitionsAreIgnored) {
  startDefinitions({1, 0, 1, 0, 0, 1, 0}, {1, 0, 1, 0, 0, 1, 0});
  defineState("x", "");
  defineState("x2", "");
  defineOutput("y", "");   // valid, but ignored after the error
  EXPECT_EQ(capturedMessages(), "\n... Error message from ?????\n" + blockText(1047, {1}, {"X", "x2"}) + "\n");
  // An accepted y would have raised this count to 3.
  EXPECT_EQ(signalRecordCount(), 2);
  EXPECT_EQ(checkAll(), 1);
  finish();
}

// Definitions and elements are counted separately. Two of three states give 1051 with {2, 3};
// three scalar states where four elements were announced give 1052 with {3, 4}. The derivatives
// are missing in both rounds too, but only X is reported.
TEST(SignalDefinitions, CompletenessReportsStatesFirst) {
  startDefinitions({3, 0, 0, 0, 0, 3, 0}, {3, 0, 0, 0, 0, 3, 0});
  defineState("a", "");
  defineState("b", "");
  EXPECT_EQ(checkAll(), 1);
  EXPECT_EQ(capturedMessages(), "\n... Error message from ?????\n" + blockText(1051, {2, 3}, {"X"}) + "\n");
  finish();
  startDefinitions({3, 0, 0, 0, 0, 3, 0}, {4, 0, 0, 0, 0, 4, 0});
  for (const char* n : {"a", "b", "c"}) defineState(n, "");
  EXPECT_EQ(checkAll(), 1);
  EXPECT_EQ(capturedMessages(), "\n... Error message from ?????\n" + blockText(1052, {3, 4}, {"X"}) + "\n");
  finish();
}

// Missing derivatives are not reported; the initial-variable arrays then hold exactly the
// entries that exist (no unfilled entry).
TEST(SignalDefinitions, MissingDerivativeLeavesNoUnfilledEntry) {
  startDefinitions({2, 0, 0, 0, 0, 2, 0}, {2, 0, 0, 0, 0, 2, 0}, 1);
  defineDoubleParameter("k", "");
  defineState("a", "");
  defineStateDerivative("der(a)", "");
  defineState("b", "");
  EXPECT_EQ(checkAll(), 0);
  EXPECT_EQ(capturedMessages(), "");
  ASSERT_EQ(allocInitialVariables(), 0);
  // The four entries are k, a, der(a) and b. The undefined derivative of b gets no entry, although
  // two derivatives were announced.
  ASSERT_EQ(initialVariableCount(), 4);
  int np, nx, ny, nu, nw, ns;
  InitialVariable* entries = nullptr;
  const char** names = getInitialVariables(&np, &nx, &ny, &nu, &nw, &ns, &entries);
  for (int i = 0; i < 4; ++i) ASSERT_NE(names[i], nullptr);
  EXPECT_STREQ(names[3], "b");
  // Entries of an element that does not exist are never written.
  setInitialVariable(3, 2, 5.0, 0, 0, 1, 1);
  // There are only two states, so index 3 has no entry, and the 9 in the next call is not a
  // category with entries. Both calls must leave the values at 0.
  setInitialVariable(2, 3, 5.0, 0, 0, 1, 1);
  setInitialVariable(9, 1, 5.0, 0, 0, 1, 1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(entries[i].value, 0.0);
  // Category 2 with index 2 is the state b, which is entries[3]. The -1 does not arrive as a
  // weight, which reads 1.0, while the 3 is stored as the nominal value.
  setInitialVariable(2, 2, 5.0, -1, 9, 3, 2);
  EXPECT_EQ(entries[3].value, 5.0);
  EXPECT_EQ(entries[3].weight, 1.0);
  EXPECT_EQ(initialVariableKind(entries[3].flags), kindDesired);
  EXPECT_EQ(entries[3].nominal, 3.0);
  finish();
}

// A bad alias costs only a warning: the check still returns 0 and the record stays in the table
// without a target. Category numbers and indices are 1-based in the definition calls, but the
// lookup returns 0-based indices, so element 1 of W comes back as index 0.
TEST(SignalDefinitions, Aliases) {
  startDefinitions({1, 0, 0, 0, 1, 1, 5}, {1, 0, 0, 0, 1, 1, 5}, 1);
  defineDoubleParameter("k", "");
  defineState("x", "");
  defineStateDerivative("der(x)", "");
  defineAuxiliary("w", "");
  defineAlias("minusw", "", 5, 1, -1);
  defineAlias("far", "", 5, 2, 1);      // W has one element
  defineNamedAlias("kk", "", "k", 1);
  defineNamedAlias("lost", "", "nothere", 1);
  defineAlias("odd", "", 8, 1, 1);
  EXPECT_EQ(checkAll(), 0);
  const std::string warning = "\n... Warning message from ?????\n";
  EXPECT_EQ(capturedMessages(),
            warning + "Index (= 2) of alias signal \"far\" is not in\nrange 1..1\n\n" + warning +
                "Reference name \"nothere\" for alias \"lost\" is unknown.\n\n" + warning +
                "Type (= 8) of alias signal \"odd\" not in range 1..7\n\n");
  struct Lookup {
    const char* name;
    int category, index, sign;
  } cases[] = {{"minusw", categoryIndexW, 0, -1}, {"kk", categoryIndexParameter, 0, 1},
               {"far", -1, -1, 9},               {"lost", -1, -1, 9},
               {"odd", -1, -1, 9}};
  for (const Lookup& c : cases) {
    SCOPED_TRACE(c.name);
    // The start values tell what the lookup writes: for an unresolved alias category and index
    // become -1, while sign keeps its 9.
    int category = 0, index = 0, sign = 9;
    lookupSignalByName(c.name, &category, &index, &sign);
    EXPECT_EQ(category, c.category);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(sign, c.sign);
  }
  // Records follow the order of definition: k, x, der(x), w and minusw take 1 to 5, so far is
  // number 6. Its stored sign is 0, although the lookup leaves the caller's sign alone.
  const SignalRecord* far = signalRecordAt(6);
  EXPECT_STREQ(far->name, "far");
  EXPECT_EQ(far->aliasTarget, -1);
  EXPECT_EQ(far->aliasCategory, -1);
  EXPECT_EQ(far->aliasSign, 0);
  finish();
}

// An alias array of n elements starting at element `index` (1-based) stays inside the
// target category: elements index .. index + n - 1 must exist.
TEST(SignalDefinitions, AliasArrayBounds) {
  startDefinitions({0, 0, 0, 0, 1, 0, 3}, {0, 0, 0, 0, 3, 0, 9});
  const int three[1] = {3};
  defineAuxiliaryArray("w", "", 1, three);
  defineDimensionedAlias("a", "", 1, three, 5, 1, 1);   // w(1..3): fits exactly
  defineDimensionedAlias("b", "", 1, three, 5, 2, -1);  // w(2..4): one too far
  defineDimensionedAlias("c", "", 1, three, 5, 0, 1);   // no element 0
  EXPECT_EQ(checkAll(), 0);
  const std::string warning = "\n... Warning message from ?????\n";
  EXPECT_EQ(capturedMessages(), warning + "Index (= 2..4) of alias signal \"b\" not in\nrange 1..3\n\n" +
                            warning + "Index (= 0..2) of alias signal \"c\" not in\nrange 1..3\n\n");
  // Records 1 to 3 are w, 4 to 6 are a and 7 to 9 are b. Array b is refused as a whole: its first
  // two elements would hit w(2) and w(3), yet they get no target either.
  for (int e = 0; e < 3; ++e) {
    const SignalRecord* a = signalRecordAt(4 + e);
    EXPECT_EQ(a->aliasTarget, e);
    EXPECT_EQ(a->aliasCategory, categoryIndexW);
    EXPECT_EQ(signalRecordAt(7 + e)->aliasTarget, -1);
  }
  EXPECT_STREQ(signalRecordAt(6)->name, "a(3)");
  finish();
}

// blo3co and setSignalAttributes act on the signal defined last, so their place between the
// definitions matters. The first constant meets the state x and is refused with a warning; the
// second meets the output y and is kept.
TEST(SignalDefinitions, ConstantsAndAttributes) {
  startDefinitions({1, 0, 1, 0, 0, 1, 0}, {1, 0, 1, 0, 0, 1, 0});
  defineState("x", "");
  blo3co(3.5);
  defineStateDerivative("der(x)", "");
  defineOutput("y", "");
  blo3co(2.0);
  setSignalAttributes(0x400 | 2);
  EXPECT_EQ(checkAll(), 0);
  char expected[200];
  std::snprintf(expected, sizeof expected,
                "Function \"blo3co\" in TRblock is called to define a\nstate or state derivative "
                "constant (\"x=%e\").\nThis is not possible.\n",
                3.5);
  EXPECT_EQ(capturedMessages(), "\n... Warning message from ?????\n" + std::string(expected) + "\n");
  EXPECT_EQ(signalRecordAt(1)->constant, 0);
  EXPECT_EQ(signalRecordAt(3)->constant, 1);
  // The attribute bits 0x400 and 2 are stored together as 0x402 and also reach the
  // initial-variable entry of y, which is entries[2] because entries count from 0.
  EXPECT_EQ(signalRecordAt(3)->flags, 0x402);
  ASSERT_EQ(allocInitialVariables(), 0);
  int np, nx, ny, nu, nw, ns;
  InitialVariable* entries = nullptr;
  getInitialVariables(&np, &nx, &ny, &nu, &nw, &ns, &entries);
  EXPECT_EQ(initialVariableDataType(entries[2].flags), 0x402);
  finish();
}

// Without states, inputs and outputs the vector of their names has one empty slot.
TEST(SignalDefinitions, NoStateInputOrOutputNames) {
  startDefinitions({0, 0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 1, 0, 0});
  defineAuxiliary("w", "");
  EXPECT_EQ(checkAll(), 0);
  const char** names = collectXuyNames();
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(names[0], nullptr);
  // The vector of names belongs to the caller and is released with free.
  std::free(names);
  finish();
}

TEST(ParameterDefinitions, CountsAndTypes) {
  // A DOUBLE array 3 x 4 counts 12 elements.
  startDefinitions({0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}, 1, 0, 12);
  const int extents[2] = {3, 4};
  defineDoubleParameterArray("A", "", 2, extents);
  EXPECT_EQ(checkAll(), 0) << capturedMessages();
  EXPECT_STREQ(signalRecordAt(12)->name, "A(3,4)");
  // Parameter positions count from 0, so the twelfth element has position 11; the states above
  // count from 1.
  EXPECT_EQ(signalRecordAt(12)->position, 11);
  finish();
  // An INTEGER parameter while no integer elements are announced.
  startDefinitions({0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}, 1);
  // Only a DOUBLE element was announced, so an INTEGER definition is refused at once, even though
  // the number of definitions would fit.
  defineIntegerParameter("n", "");
  EXPECT_EQ(capturedMessages(),
            "\n... Error message from ?????\n" + blockText(1041, {1, 0, 0}, {"INTEGER", "n"}) + "\n");
  finish();
  // No parameters: no storage, and the check passes.
  startDefinitions({0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(parameterValues(), nullptr);
  EXPECT_EQ(checkAll(), 0);
  finish();
}

// Bounds of the last parameter (work-array mode): out of place they are refused once.
TEST(ParameterDefinitions, BoundsOutOfPlace) {
  // Bounds belong to the parameter defined just before them. Without one the error is 1036;
  // integer bounds after the DOUBLE parameter k give 1037.
  struct Case {
    bool defineFirst;
    bool integerBounds;
    int code;
    std::vector<long> ints;
  } cases[] = {{false, false, 1036, {0, 1, 0}}, {true, true, 1037, {1, 1, 3}}};
  for (const Case& c : cases) {
    freshState();
    int dims[20] = {};
    dims[5] = 1;
    // This test needs mode 1 instead of the signal-table mode and no signals, so it starts and
    // releases the parameter definitions itself.
    int block = 1, mode = 1, ierr = 0, sig6 = 1;
    startParameterDefinitions("trblock ", &block, &sig6, dims, &mode, &ierr);
    if (c.defineFirst) defineDoubleParameter("k", "");
    double dmin = 0, dmax = 1;
    int imin = 0, imax = 1, a = 0, b = 0;
    // The second call must stay silent: the first error is sticky, so the message text below
    // contains it only once.
    for (int twice = 0; twice < 2; ++twice) {
      if (c.integerBounds) {
        BLO3MI(&imin, &imax, &a, &b);
      } else {
        BLO3MD(&dmin, &dmax, &a, &b);
      }
    }
    EXPECT_EQ(capturedMessages(), "\n... Error message from ?????\n" + blockText(c.code, c.ints) + "\n");
    checkParameterDefinitions(&ierr);
    EXPECT_EQ(ierr, 1);
    releaseParameterDefinitions();
  }
}

// A string parameter keeps its value in the description field of its record. The surplus third
// string is reported but, unlike the other definition errors, does not make the check fail, and it
// gets no entry.
TEST(ParameterDefinitions, StringParameters) {
  startDefinitions({0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}, 1, 2);
  defineDoubleParameter("k", "gain");
  defineStringParameter("file", "table.txt");
  defineStringParameter("mode", "fast");
  defineStringParameter("third", "x");   // one more than announced
  EXPECT_EQ(capturedMessages(),
            "\n... Error message from ?????\nError should never occur, too many parameters.\n\n");
  EXPECT_EQ(checkAll(), 0);
  const SignalRecord* file = signalRecordAt(2);
  EXPECT_EQ(file->type, signalTypeStringParameter);
  EXPECT_EQ(file->flags, attributeStringParameter);
  EXPECT_STREQ(file->description, "table.txt");
  // Strings have their own position count from 0: mode is record 3 but the second string, hence
  // position 1.
  EXPECT_EQ(signalRecordAt(3)->position, 1);
  ASSERT_EQ(allocInitialVariables(), 0);
  ASSERT_EQ(initialVariableCount(), 3);
  int np, nx, ny, nu, nw, ns;
  InitialVariable* entries = nullptr;
  const char** names = getInitialVariables(&np, &nx, &ny, &nu, &nw, &ns, &entries);
  EXPECT_EQ(ns, 2);
  EXPECT_STREQ(names[2], "mode");
  EXPECT_STREQ(getInitialVariableDescriptions()[2], "fast");
  EXPECT_EQ(initialVariableCategory(entries[2].flags), categoryStringParameter);
  EXPECT_EQ(initialVariableKind(entries[2].flags), kindFixed);
  finish();
}

// The short name drops underscores, turns to upper case and is padded with blanks to 8 characters.
// If it is taken, a number follows a shortened stem: ABCDEF, ABCD1, ABCD2, but AB becomes AB1. The
// code is 0 for a name used as it is, 1 for a changed one and 2 when no character is left.
TEST(ParameterDefinitions, UniqueShortNames) {
  struct Case {
    const char* name;
    const char* expected;
    int rc;
  } cases[] = {
      {"abc_def", "ABCDEF  ", 1}, {"abc_def", "ABCD1   ", 1}, {"abc_def", "ABCD2   ", 1},
      {"ab", "AB      ", 1},      {"ab", "AB1     ", 1},      {"XY", "XY      ", 0},
      {"___", "        ", 2},
  };
  char list[8 * 8];
  int count = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char shortName[8];
    int rc = -1;
    uniqueShortName(c.name, count, list, shortName, &rc, 8, 8);
    EXPECT_EQ(rc, c.rc);
    // A name without usable characters is not entered in the list, so count stays the number of
    // filled slots.
    if (rc == 2) continue;
    EXPECT_EQ(std::string(shortName, 8), c.expected);
    // Slots are 8 characters without a terminating zero, laid end to end. Each accepted name joins
    // the list, so later rows collide with it; at most seven of the eight slots can be filled.
    std::memcpy(list + 8 * count++, shortName, 8);
  }
}

// A model without states sets up with the run time's dummy state.
TEST(BlockSetUp, ModelWithoutStatesGetsTheDummyState) {
  freshState();
  Misbehaviour = 2;
  SetupResult setup = runSetup();
  // Put back before the first ASSERT, because a failing ASSERT leaves the test and would keep the
  // switch on for later tests.
  Misbehaviour = 0;
  ASSERT_EQ(setup.ierr, 0) << capturedMessages();
  // One state is reported although the model has none. The dummy state starts at 1.0, and it and
  // its derivative come before the model's own k and y, which gives the four entries.
  EXPECT_EQ(setup.DIM[0], 1);
  EXPECT_EQ(workDoubles(setup.x0)[0], 1.0);
  ASSERT_EQ(initialVariableCount(), 4);
  int np, nx, ny, nu, nw, ns;
  InitialVariable* entries = nullptr;
  const char** names = getInitialVariables(&np, &nx, &ny, &nu, &nw, &ns, &entries);
  EXPECT_STREQ(names[0], "_dummy");
  EXPECT_STREQ(getInitialVariableDescriptions()[0], "dummy");
  EXPECT_STREQ(names[1], "_derdummy");
  EXPECT_STREQ(getInitialVariableDescriptions()[1], "derdummy");
  EXPECT_STREQ(names[2], "k");
  EXPECT_STREQ(names[3], "y");
  // The model's double data begins one element after the start of the duser work area, not at its
  // first element.
  EXPECT_EQ(currentState().block.duser, workDoubles(currentState().workStorage.duser) + 1);
  releaseSetup(setup);
}

}  // namespace

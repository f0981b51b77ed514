// Reading the input file: versions 1.0 to 1.4, text and binary, into a new or a given
// image, with every failure text.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "datafiles/input_file.h"
#include "datafiles/settings_image.h"
#include "common/messages.h"
#include "support/test_fixtures.h"

namespace {

// Exercises atarvrunRead from both sides: with a null image it returns a new one that the caller
// must delete, with a given image it fills that one and returns its address. Inputs are stored
// fixture files, short texts built on header(), or binary files put together by putText and
// putMatrix. Each test then compares the image's fields, and for refused files the null result and
// LastErrorText; names the model lacks are checked through captured standard output. LastErrorText
// is shared by all reads, so it has to be compared before the next one.
const std::string fixtures = std::string(TARVRUN_SOURCE_DIR) + "/tests/datafiles/fixtures/trin/";

// A fresh temporary directory per test.
class InputFileRead : public ::testing::Test {
 protected:
  // Writes the file; returns its path.
  std::string file(const char* name, const std::string& content) {
    return dir.write(name, content);
  }
  TemporaryDirectory dir;
};

// The class matrix in front of a test's own matrices: class name, version and description. The
// declared width of 24 is larger than the rows need, and the empty line ends the matrix.
std::string header(const char* version) {
  return std::string("#1\nchar Aclass(3,24)\nAtarvrun\n") + version + "\nTest file\n\n";
}

// Builds the expected text from inputFileMessages, so the tests follow changes of wording. The
// arguments pass unchecked through the variable list: their types and order must fit the format of
// the chosen message, and a result beyond 1999 characters is cut.
std::string formatted(int message, ...) {
  char text[2000];
  va_list args;
  va_start(args, message);
  vsnprintf(text, sizeof text, inputFileMessages[message], args);
  va_end(args);
  return text;
}

// Owns an image returned by a read with a null image and deletes it at the end of the scope, also
// when an ASSERT leaves the test early. It must not be copied, as both copies would delete the
// same image. An image on the stack is not for this type.
struct Image {
  SimulatorSettings* s;
  explicit Image(SimulatorSettings* image) : s(image) {}
  ~Image() { deleteSimulatorSettings(s); }
  SimulatorSettings* operator->() { return s; }
};

// Kind and category share the one flags word with the data type: modelImage() puts the category at
// bit 8 and the data type at bit 16, with the kind in the bits below.
int kindOf(const SimulatorSettings* s, int i) { return initialVariableKind(s->variables[i].flags); }
int categoryOf(const SimulatorSettings* s, int i) {
  return initialVariableCategory(s->variables[i].flags);
}

// --- Versions ---------------------------------------------------------------------------

TEST_F(InputFileRead, Version10IntoANewImage) {
  Image s(atarvrunRead((fixtures + "trin10.txt").c_str(), nullptr));
  ASSERT_NE(s.s, nullptr) << LastErrorText;
  EXPECT_EQ(s->StartTime, 0.5);
  EXPECT_EQ(s->StopTime, 12.0);
  EXPECT_EQ(s->Increment, 0.25);
  EXPECT_EQ(s->nInterval, 48);
  EXPECT_EQ(s->Tolerance, 1e-6);
  EXPECT_EQ(s->Algorithm, 4);
  // The integer rows of "method" are compared in one loop; the real-valued ones, from hmax to
  // delaym, follow one by one.
  const int method[] = {s->grid, s->nt,   s->dense, s->evgrid, s->evu,    s->evuord,
                        s->error, s->jac, s->xd0c,  s->f3,     s->f4,     s->f5,
                        s->debug, s->pdebug, s->fmax, s->ordmax, s->eviter};
  const int expected[] = {2, 5, 2, 0, 0, 1, 2, 1, 1, 0, 0, 0, 3, 50, 1000, 4, 30};
  for (int k = 0; k < 17; ++k) EXPECT_EQ(method[k], expected[k]) << k;
  EXPECT_EQ(s->hmax, 0.5);
  EXPECT_EQ(s->hmin, 1e-8);
  EXPECT_EQ(s->h0, 1e-3);
  EXPECT_EQ(s->teps, 3e-14);
  EXPECT_EQ(s->eveps, 2e-10);
  EXPECT_EQ(s->delaym, 2e-6);
  // Version 1.0 reads 23 rows of "method": the last four keep their defaults.
  EXPECT_EQ(s->fexcep, 1);
  EXPECT_EQ(s->tscale, 1.0);
  EXPECT_EQ(s->shared, 1);
  EXPECT_EQ(s->memkey, 2473);
  // settings 1.0: lprec lx lxd lu ly lz lw lperf levent lform; la, lres, lshare keep theirs.
  const int flags[] = {s->lprec, s->lx, s->lxd,  s->lu,     s->ly, s->lz,     s->lw,
                       s->la,    s->lperf, s->levent, s->lres, s->lshare, s->lform};
  // The kept defaults are la 1, lres 1 and lshare 0; the other ten values come from the file.
  const int expectedFlags[] = {1, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 0, 0};
  for (int k = 0; k < 13; ++k) EXPECT_EQ(flags[k], expectedFlags[k]) << k;
  // Entries: 2 parameters, 3 states, 3 unnamed state derivatives.
  ASSERT_EQ(s->ni, 8);
  EXPECT_EQ(s->np, 2);
  EXPECT_EQ(s->ndp, 2);
  EXPECT_EQ(s->nx, 3);
  // Version 1.0 has no names for derivatives, so the reader adds one entry per state with an empty
  // name, value 0 and kind free. The order is parameters, states, derivatives: 2 + 3 + 3 = 8.
  const char* names[] = {"gain", "tau", "x1", "x2", "x3", "", "", ""};
  const double values[] = {2.5, 0.125, 1, -2, 3.5, 0, 0, 0};
  const int categories[] = {1, 1, 2, 2, 2, 3, 3, 3};
  const int kinds[] = {kindFixed, kindFixed, kindFixed, kindFixed, kindFixed,
                       kindFree,  kindFree,  kindFree};
  for (int i = 0; i < 8; ++i) {
    EXPECT_STREQ(s->names[i], names[i]) << i;
    EXPECT_EQ(s->variables[i].value, values[i]) << i;
    EXPECT_EQ(categoryOf(s.s, i), categories[i]) << i;
    EXPECT_EQ(kindOf(s.s, i), kinds[i]) << i;
    EXPECT_EQ(s->variables[i].weight, 0.0);
    EXPECT_EQ(s->variables[i].nominal, 0.0);
  }
  // Without descriptions in the file the whole array stays null, not just its elements, so users
  // of an image must test the array first.
  EXPECT_EQ(s->descriptions, nullptr);
}

TEST_F(InputFileRead, Version11SharedGridForcesLshare) {
  Image s(atarvrunRead((fixtures + "trin11.txt").c_str(), nullptr));
  ASSERT_NE(s.s, nullptr) << LastErrorText;
  EXPECT_EQ(s->StopTime, 20.0);
  EXPECT_EQ(s->nInterval, 200);
  EXPECT_EQ(s->Algorithm, 3);
  EXPECT_EQ(s->grid, 5);
  // Unlike a 1.0 file, this one also supplies the last four rows of "method", so none of these
  // shows its default.
  EXPECT_EQ(s->fexcep, 0);
  EXPECT_EQ(s->tscale, 2.5);
  EXPECT_EQ(s->shared, 2);
  EXPECT_EQ(s->memkey, 1234);
  // settings 1.1: no la (keeps 1); lshare 0 in the file becomes 1 with grid 5 and shared 2.
  const int flags[] = {s->lprec, s->lx, s->lxd,  s->lu,     s->ly, s->lz,     s->lw,
                       s->la,    s->lperf, s->levent, s->lres, s->lshare, s->lform};
  const int expectedFlags[] = {0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0};
  for (int k = 0; k < 13; ++k) EXPECT_EQ(flags[k], expectedFlags[k]) << k;
  // Index 4 is the third state, after two parameters and two states. The count is asserted first
  // because the next lines index the arrays.
  ASSERT_EQ(s->ni, 8);
  EXPECT_STREQ(s->names[4], "x3");
  EXPECT_EQ(s->variables[3].value, -2.0);
}

TEST_F(InputFileRead, Version12EntriesFromInitialValue) {
  Image s(atarvrunRead((fixtures + "trin12.txt").c_str(), nullptr));
  ASSERT_NE(s.s, nullptr) << LastErrorText;
  EXPECT_EQ(s->StartTime, 1.0);
  EXPECT_EQ(s->StopTime, 11.0);
  EXPECT_EQ(s->Increment, 0.5);
  EXPECT_EQ(s->nInterval, 0);
  EXPECT_EQ(s->Tolerance, 1e-3);
  EXPECT_EQ(s->Algorithm, 7);
  // A 1.2 "experiment" has no row for MaxFixedStep; seven rows are refused for this version, as
  // the case "v12rows7" shows.
  EXPECT_EQ(s->MaxFixedStep, 0.0);
  EXPECT_EQ(s->lform, 0);
  EXPECT_EQ(s->lshare, 1);
  EXPECT_EQ(s->la, 1);
  // The entries add up to one parameter, two states, their two derivatives and one output.
  // Derivatives have names here and come from the file itself.
  ASSERT_EQ(s->ni, 6);
  EXPECT_EQ(s->np, 1);
  EXPECT_EQ(s->ndp, 1);
  EXPECT_EQ(s->nip, 0);
  EXPECT_EQ(s->nx, 2);
  EXPECT_EQ(s->ny, 1);
  EXPECT_EQ(s->nu, 0);
  EXPECT_EQ(s->nw, 0);
  EXPECT_STREQ(s->names[3], "der(x)");
  EXPECT_EQ(kindOf(s.s, 0), kindFixed);
  EXPECT_EQ(kindOf(s.s, 2), kindContinue);
  EXPECT_EQ(s->variables[2].value, -1.0);
  EXPECT_EQ(kindOf(s.s, 3), kindFree);
  EXPECT_EQ(kindOf(s.s, 5), kindDesired);
  // A positive first column means kind desired and is itself the weight. The value 0.7 is kept
  // unrounded although the entry's data type is Boolean.
  EXPECT_EQ(s->variables[5].weight, 1.0);
  EXPECT_EQ(s->variables[5].value, 0.7);
  EXPECT_EQ(s->variables[5].min, -1.0);
  EXPECT_EQ(s->variables[5].max, 1.0);
  EXPECT_EQ(categoryOf(s.s, 5), categoryOutput);
  EXPECT_EQ(initialVariableDataType(s->variables[5].flags), dataTypeBoolean);
  ASSERT_NE(s->descriptions, nullptr);
  EXPECT_STREQ(s->descriptions[0], "Gain of the loop");
  EXPECT_TRUE(!s->descriptions[3] || !*s->descriptions[3]);  // an empty row
  EXPECT_STREQ(s->descriptions[5], "Output of the loop");
}

TEST_F(InputFileRead, Version13FixedStepAndGrid) {
  Image s(atarvrunRead((fixtures + "trin13.txt").c_str(), nullptr));
  ASSERT_NE(s.s, nullptr) << LastErrorText;
  EXPECT_EQ(s->StopTime, 5.0);
  EXPECT_EQ(s->nInterval, 50);
  EXPECT_EQ(s->MaxFixedStep, 0.01);
  EXPECT_EQ(s->Algorithm, 11);
  // The output grid is a separate array with its own length, asserted before its elements are
  // read.
  ASSERT_EQ(s->ntgrid, 4);
  EXPECT_EQ(s->tgrid[2], 2.0);
  EXPECT_EQ(s->tgrid[3], 5.0);
  const int flags[] = {s->lprec, s->lx, s->lxd,  s->lu,     s->ly, s->lz,     s->lw,
                       s->la,    s->lperf, s->levent, s->lres, s->lshare, s->lform};
  const int expectedFlags[] = {0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 1, 0, 1};
  for (int k = 0; k < 13; ++k) EXPECT_EQ(flags[k], expectedFlags[k]) << k;
  ASSERT_EQ(s->ni, 3);
  EXPECT_EQ(initialVariableDataType(s->variables[0].flags), dataTypeInteger);
  EXPECT_EQ(kindOf(s.s, 1), kindFree);
  EXPECT_EQ(s->variables[1].min, 1.0);
  EXPECT_EQ(s->variables[1].max, 9.0);
  EXPECT_EQ(s->descriptions, nullptr);
}

// --- Failures ----------------------------------------------------------------------------

TEST_F(InputFileRead, RefusedFilesGiveTheirTexts) {
  // Each case is valid up to the one point it tests, so the text can only come from that check.
  struct Case {
    const char* name;
    std::string content;
    int message;
    int number1, number2;  // the numbers of the expected text
  };
  // Heads of a two-entry list; each case appends two rows of six numbers: kind or weight, value,
  // minimum, maximum, category, data type.
  const std::string initial4 =
      "char initialName(2,2)\na\nb\n\ndouble initialValue(2,6)\n";
  // Categories are rounded before the check: 0.4 is reported as 0, and NaN as INT_MIN. The second
  // number is the row, counted from 1. In "states" the two numbers are two states against no
  // derivatives.
  const Case cases[] = {
      {"v15", header("1.5") + "double experiment(7,1)\n 0 1 0 10 1e-4 0 8\n", inputFileWrongVersion, 0, 0},
      {"v12rows7", header("1.2") + "double experiment(7,1)\n 0 1 0 10 1e-4 0 8\n",
       inputFileExperimentRows, 7, 0},
      {"v10rows5", header("1.0") + "double experiment(5,1)\n 0 1 0 10 1e-4\n",
       inputFileExperimentRows, 5, 0},
      {"category7", header("1.4") + initial4 + " -1 1 0 0 1 0\n -1 2 0 0 7.0 0\n",
       inputFileWrongCategory, 7, 2},
      {"category0", header("1.4") + initial4 + " -1 1 0 0 0.4 0\n -1 2 0 0 1 0\n",
       inputFileWrongCategory, 0, 1},
      {"categoryNaN", header("1.4") + initial4 + " -1 1 0 0 1 0\n -1 2 0 0 nan 0\n",
       inputFileWrongCategory, INT_MIN, 2},
      {"dataType", header("1.4") + initial4 + " -1 1 0 0 1 0\n -1 2 0 0 1 -1\n",
       inputFileWrongDataType, -1, 2},
      {"states", header("1.4") + initial4 + " -1 1 0 0 2 0\n -1 2 0 0 2 0\n",
       inputFileStateCount, 2, 0},
  };
  for (const Case& c : cases) {
    std::string path = file(c.name, c.content);
    EXPECT_EQ(atarvrunRead(path.c_str(), nullptr), nullptr) << c.name;
    // The three message shapes take different arguments: version text before path, path with one
    // number, or path with two numbers. A new case with another shape needs its own branch here.
    std::string expected =
        c.message == inputFileWrongVersion ? formatted(c.message, "1.5", path.c_str())
        : c.message == inputFileExperimentRows ? formatted(c.message, path.c_str(), c.number1)
        : formatted(c.message, path.c_str(), c.number1, c.number2);
    EXPECT_EQ(std::string(LastErrorText), expected) << c.name;
  }
}

// The names and values of an old file are read as a pair by the list reader, whose text is not in
// inputFileMessages. The test therefore only looks for the name of the absent matrix.
TEST_F(InputFileRead, ParamWithoutNamesIsRefusedByTheListReader) {
  std::string path = file("t", header("1.1") + "double param(2,1)\n 1 2\n");
  EXPECT_EQ(atarvrunRead(path.c_str(), nullptr), nullptr);
  EXPECT_NE(strstr(LastErrorText, "param_names"), nullptr) << LastErrorText;
}

// There is no file "any.txt", yet the error is about the count: the image is checked before a
// failed open could be reported. With both ni and nx negative, the text names nx.
TEST_F(InputFileRead, NegativeCountOfAGivenImageIsAProgrammingError) {
  SimulatorSettings s;
  s.ni = -1;
  s.nx = -3;
  EXPECT_EQ(atarvrunRead("any.txt", &s), nullptr);
  EXPECT_EQ(std::string(LastErrorText), formatted(inputFileNegativeCount, "any.txt", "nx"));
}

// A missing file is an ordinary failure for the caller: null comes back even though an image was
// given, and the text holds the path.
TEST_F(InputFileRead, MissingFileFailsWithoutEndingTheProcess) {
  SimulatorSettings s;
  EXPECT_EQ(atarvrunRead(dir.file("none.txt").c_str(), &s), nullptr);
  EXPECT_NE(strstr(LastErrorText, "none.txt"), nullptr);
}

// --- Kinds, categories, partial matrices -------------------------------------------------

TEST_F(InputFileRead, KindFromColumnOne) {
  // The first column is a real number, so its limits matter. 1.0 gives desired; 1e-15 and -1e-15
  // both count as zero and give free; -1 and -1.5 give fixed, -2 gives continue. The seventh row
  // tests the rounding of the category instead.
  std::string path = file(
      "kinds", header("1.4") +
                   "char initialName(7,2)\na\nb\nc\nd\ne\nf\ng\n\ndouble initialValue(7,6)\n"
                   "  1.0   1 0 0 6 0\n  1e-15 1 0 0 6 0\n -1e-15 1 0 0 6 0\n"
                   " -1     1 0 0 6 0\n -1.5  1 0 0 6 0\n -2     1 0 0 6 0\n"
                   " -1     1 0 0 7.6 0\n");
  Image s(atarvrunRead(path.c_str(), nullptr));
  ASSERT_NE(s.s, nullptr) << LastErrorText;
  const int kinds[] = {kindDesired, kindFree, kindFree, kindFixed, kindFixed, kindContinue};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(kindOf(s.s, i), kinds[i]) << i;
    EXPECT_EQ(s->variables[i].weight, i == 0 ? 1.0 : 0.0) << i;
  }
  EXPECT_EQ(categoryOf(s.s, 6), categoryStringParameter);  // 7.6 rounds to 8
  // The six entries of category 6 are counted in nw, while the string parameter is left out of np.
  EXPECT_EQ(s->nw, 6);
  EXPECT_EQ(s->np, 0);
}

TEST_F(InputFileRead, ShortMatricesKeepTheImagesValues) {
  std::string path = file("short", header("1.4") +
                                       "double experiment(3,1)\n 2 9 0.1\n"
                                       "double method(2,1)\n 4 7\n"
                                       "int settings(2,1)\n 1 0\n");
  // The image gets its own values for rows the file lacks, so a reader that reset them to defaults
  // would be noticed. The file's rows fill from the top: "method" 4 7 sets grid and nt and leaves
  // dense at 2.
  SimulatorSettings s;
  s.nInterval = 77;
  s.Tolerance = 1e-9;
  s.MaxFixedStep = 0.3;
  s.Algorithm = 5;
  s.dense = 2;
  s.memkey = 11;
  s.lw = 0;
  s.lform = 0;
  ASSERT_EQ(atarvrunRead(path.c_str(), &s), &s) << LastErrorText;
  EXPECT_EQ(s.StartTime, 2.0);
  EXPECT_EQ(s.StopTime, 9.0);
  EXPECT_EQ(s.Increment, 0.1);
  EXPECT_EQ(s.nInterval, 77);
  EXPECT_EQ(s.Tolerance, 1e-9);
  EXPECT_EQ(s.MaxFixedStep, 0.3);
  EXPECT_EQ(s.Algorithm, 5);
  EXPECT_EQ(s.grid, 4);
  EXPECT_EQ(s.nt, 7);
  EXPECT_EQ(s.dense, 2);
  EXPECT_EQ(s.memkey, 11);
  EXPECT_EQ(s.lprec, 1);
  EXPECT_EQ(s.lx, 0);
  EXPECT_EQ(s.lw, 0);
  EXPECT_EQ(s.lform, 0);
}

// A given image: the file's names are mapped onto it; unknown names print their line.
SimulatorSettings modelImage() {
  SimulatorSettings s;
  const char* names[] = {"gain", "x1", "der(x1)", "label"};
  // One word per entry, packed as kind, category at bit 8 and data type at bit 16. "gain" is an
  // integer here, so that a test can see whether a read changes its data type.
  const int flags[] = {categoryParameter << 8 | dataTypeInteger << 16, categoryState << 8,
                       categoryStateDerivative << 8 | kindFree,
                       categoryStringParameter << 8 | 0x21b << 16};
  s.ni = 4;
  // "label" is a string parameter and not part of np or ndp, although it counts in ni.
  s.np = s.ndp = 1;
  s.nx = 1;
  // The arrays and texts are on the heap, and the tests release them with freeSimulatorSettings.
  // calloc leaves each value 0 and each description null until set.
  s.names = static_cast<char**>(calloc(4, sizeof(char*)));
  s.descriptions = static_cast<char**>(calloc(4, sizeof(char*)));
  s.variables = static_cast<InitialVariable*>(calloc(4, sizeof(InitialVariable)));
  for (int i = 0; i < 4; ++i) {
    s.names[i] = copySettingsText(names[i]);
    s.variables[i].flags = flags[i];
    // A nominal of 5 serves as a marker: old files reset it to 0 for the entries they name, new
    // files leave it alone.
    s.variables[i].nominal = 5.0;
  }
  s.descriptions[3] = copySettingsText("old text");
  // The struct is returned by value and carries its pointers along, so the caller has to free
  // exactly one image.
  return s;
}

// The first row is valid and would set "gain" to 7; the second has data type -2. That "gain" is
// still 0 afterwards shows that all rows are checked before one is applied.
TEST_F(InputFileRead, GivenImageRefusesRowsWithoutValidCategoryBeforeApplyingAny) {
  SimulatorSettings s = modelImage();
  std::string path = file("bad", header("1.4") +
                                     "char initialName(2,5)\ngain\nx1\n\n"
                                     "double initialValue(2,6)\n -1 7 0 0 1 0\n -1 8 0 0 2 -2\n");
  EXPECT_EQ(atarvrunRead(path.c_str(), &s), nullptr);
  EXPECT_EQ(std::string(LastErrorText), formatted(inputFileWrongDataType, path.c_str(), -2, 2));
  EXPECT_EQ(s.variables[0].value, 0.0);
  freeSimulatorSettings(&s);
}

TEST_F(InputFileRead, OldFileIntoAGivenImage) {
  SimulatorSettings s = modelImage();
  std::string path = fixtures + "trin11.txt";
  testing::internal::CaptureStdout();
  SimulatorSettings* r = atarvrunRead(path.c_str(), &s);
  std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_EQ(r, &s) << LastErrorText;
  // The three names the model lacks are printed parameters first, then states, in file order. They
  // do not make the read fail.
  EXPECT_EQ(printed, formatted(inputFileIgnored, "parameter", "tau", path.c_str()) +
                         formatted(inputFileIgnored, "state", "x2", path.c_str()) +
                         formatted(inputFileIgnored, "state", "x3", path.c_str()));
  // Unknown names add no entries: a given image keeps its size and order.
  EXPECT_EQ(s.ni, 4);
  EXPECT_EQ(s.variables[0].value, 2.5);
  // A mapped entry is fixed and real, without weight, range or nominal, as in a new image.
  EXPECT_EQ(categoryOf(&s, 0), categoryParameter);
  EXPECT_EQ(initialVariableDataType(s.variables[0].flags), dataTypeReal);
  EXPECT_EQ(s.variables[0].nominal, 0.0);
  EXPECT_EQ(s.variables[1].value, 1.0);
  EXPECT_EQ(kindOf(&s, 1), kindFixed);
  EXPECT_EQ(s.variables[1].nominal, 0.0);
  EXPECT_EQ(s.variables[2].nominal, 5.0);  // entries not in the file keep theirs
  EXPECT_EQ(s.variables[2].value, 0.0);  // derivatives are not in a 1.1 file
  freeSimulatorSettings(&s);
}

TEST_F(InputFileRead, OldFileCannotMoveAnEntryToAnotherCategory) {
  SimulatorSettings s = modelImage();
  // Range and kind are set away from their defaults, so that the reset by an old file can be seen:
  // it leaves the entry fixed, with range 0 to 0. Only the category has to stay that of the model.
  s.variables[1].min = -1.0;
  s.variables[1].max = 1.0;
  s.variables[1].flags |= kindFree;
  // "x1" is a state of the model, listed among the parameters of the file.
  std::string path = file("moved", header("1.1") +
                                       "char param_names(1,2)\nx1\n\ndouble param(1,1)\n 0.75\n");
  ASSERT_EQ(atarvrunRead(path.c_str(), &s), &s) << LastErrorText;
  EXPECT_EQ(s.variables[1].value, 0.75);
  EXPECT_EQ(kindOf(&s, 1), kindFixed);
  EXPECT_EQ(s.variables[1].min, 0.0);
  EXPECT_EQ(s.variables[1].max, 0.0);
  EXPECT_EQ(categoryOf(&s, 1), categoryState);
  freeSimulatorSettings(&s);
}

// The file lists its entries in another order than the model, so this only works if rows are
// matched by name. Its categories and data types differ from the model's as well and must not be
// taken over: x1 is given category 1 but stays a state.
TEST_F(InputFileRead, NewFileIntoAGivenImage) {
  SimulatorSettings s = modelImage();
  std::string path = file("given", header("1.4") +
                                       "char initialName(4,8)\nx1\nlabel\nunknown\nder(x1)\n\n"
                                       "double initialValue(4,6)\n"
                                       "  2  3.5 -1 4 1 1\n -1 0 0 0 6 0\n -1 9 0 0 2 0\n"
                                       " -2 0.25 0 0 5 0\n"
                                       "char initialDescription(4,10)\nfirst\nnew text\nx\ny\n");
  // The capture ends before the first ASSERT, since leaving the test early would keep standard
  // output captured.
  testing::internal::CaptureStdout();
  SimulatorSettings* r = atarvrunRead(path.c_str(), &s);
  std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_EQ(r, &s) << LastErrorText;
  EXPECT_EQ(printed, formatted(inputFileIgnored, "initial variable", "unknown", path.c_str()));
  // x1: value, kind, weight, min, max from the file; category, data type, nominal stay.
  EXPECT_EQ(s.variables[1].value, 3.5);
  EXPECT_EQ(kindOf(&s, 1), kindDesired);
  EXPECT_EQ(s.variables[1].weight, 2.0);
  EXPECT_EQ(s.variables[1].min, -1.0);
  EXPECT_EQ(s.variables[1].max, 4.0);
  EXPECT_EQ(categoryOf(&s, 1), categoryState);
  EXPECT_EQ(initialVariableDataType(s.variables[1].flags), dataTypeReal);
  EXPECT_EQ(s.variables[1].nominal, 5.0);
  EXPECT_EQ(kindOf(&s, 2), kindContinue);
  EXPECT_EQ(s.variables[2].value, 0.25);
  // The string parameter takes its text from the file's description.
  EXPECT_STREQ(s.descriptions[3], "new text");
  EXPECT_EQ(categoryOf(&s, 3), categoryStringParameter);
  EXPECT_EQ(s.descriptions[1], nullptr);  // other descriptions are not taken
  // The parameter was not in the file.
  EXPECT_EQ(s.variables[0].value, 0.0);
  freeSimulatorSettings(&s);
}

// A string parameter's value may not be longer than the width its file declares for
// "initialDescription": the reader keeps one character more of a longer row and cuts the
// rest, and a cut value would name another file. The width binds string parameters only;
// the refusal comes before any value of the file is applied, in a given and in a new image.
TEST_F(InputFileRead, StringValueLongerThanItsDeclaredWidthIsRefused) {
  const struct {
    int width;             // declared for "initialDescription"
    const char* value;     // the row of the string parameter "label"
    bool refused;
  } cases[] = {
      {8, "new text", false},
      {7, "new text", true},              // one character more: kept whole, still refused
      {4, "tables/profile.txt", true},    // kept as "table"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " " + c.value);
    // A parameter's description longer than the width is read as before: it is no value.
    std::string body = "char initialName(2,5)\ngain\nlabel\n\n"
                       "double initialValue(2,6)\n -1 7 0 0 1 0\n -1 0 0 0 8 0\n\n"
                       "char initialDescription(2," + std::to_string(c.width) +
                       ")\na description far longer than any width\n" + c.value + "\n";
    std::string path = file("width", header("1.4") + body);
    // Each case starts from an unchanged model image, as an accepted read replaces the text "old
    // text".
    SimulatorSettings s = modelImage();
    EXPECT_EQ(atarvrunRead(path.c_str(), &s) == nullptr, c.refused) << LastErrorText;
    // A refused file must leave both entries alone, including the valid 7 for "gain". In the
    // accepted case the text fills the declared width exactly, eight characters of eight.
    EXPECT_STREQ(s.descriptions[3], c.refused ? "old text" : c.value);
    EXPECT_EQ(s.variables[0].value, c.refused ? 0.0 : 7.0);
    freeSimulatorSettings(&s);
    // The same file without an image gives the same verdict. The text compared below is that of
    // this second read.
    Image fresh(atarvrunRead(path.c_str(), nullptr));
    EXPECT_EQ(fresh.s == nullptr, c.refused);
    if (c.refused) {
      EXPECT_EQ(std::string(LastErrorText),
                formatted(inputFileStringTooLong, "label", path.c_str(), c.width));
    }
  }
}

// --- Binary files --------------------------------------------------------------------------

// Writes one MAT level 4 matrix (little-endian): type M*1000 + P*10 + T.
void putMatrix(std::string& out, int type, int rows, int cols, const char* name, const void* data,
               size_t bytes) {
  // The header is five 4-byte integers: type, rows, columns, 0 for no imaginary part, and the
  // length of the name with its final zero byte. They are copied as they lie in memory, so this
  // fits little-endian machines only. The caller must pass exactly rows * cols elements; nothing
  // checks it.
  int head[5] = {type, rows, cols, 0, static_cast<int>(strlen(name) + 1)};
  out.append(reinterpret_cast<const char*>(head), sizeof head);
  out.append(name, strlen(name) + 1);
  out.append(static_cast<const char*>(data), bytes);
}

// A character matrix stored one byte per character (type 51), rows padded with blanks.
void putText(std::string& out, const char* name, const std::vector<std::string>& rows) {
  // The longest row sets the width. MAT matrices are stored column by column, so the characters of
  // all rows alternate: the rows "ab" and "c" become "acb ".
  size_t width = 0;
  for (const auto& r : rows) width = std::max(width, r.size());
  std::string bytes;
  for (size_t c = 0; c < width; ++c)
    for (const auto& r : rows) bytes += c < r.size() ? r[c] : ' ';
  putMatrix(out, 51, static_cast<int>(rows.size()), static_cast<int>(width), name, bytes.data(),
            bytes.size());
}

TEST_F(InputFileRead, BinaryFloatsAreWidenedToDoubles) {
  std::string out;
  // Binary files have a fourth class row, "binNormal", which the text header does without.
  putText(out, "Aclass", {"Atarvrun", "1.4", "binary test", "binNormal"});
  // Each number is exact in a float (0.0009765625 is 2 to the power of -10), so the widened
  // doubles can be compared for equality.
  const float experiment[7] = {0.5f, 12.0f, 0.25f, 48.0f, 0.0009765625f, 0.125f, 4.0f};
  putMatrix(out, 10, 7, 1, "experiment", experiment, sizeof experiment);
  putText(out, "initialName", {"p", "x", "der(x)"});
  // 3 x 6 floats, column after column.
  const float values[18] = {-1, -2, 0, 1.5f, 2.5f, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 2, 0, 0};
  // Read by columns: kinds -1, -2, 0; values 1.5, 2.5, 0; six zeros for the ranges; categories 1,
  // 2, 3; data types 2, 0, 0. "x" is thus a state of kind continue with value 2.5.
  putMatrix(out, 10, 3, 6, "initialValue", values, sizeof values);
  std::string path = file("float.mat", out);
  Image s(atarvrunRead(path.c_str(), nullptr));
  ASSERT_NE(s.s, nullptr) << LastErrorText;
  EXPECT_EQ(s->StartTime, 0.5);
  EXPECT_EQ(s->StopTime, 12.0);
  EXPECT_EQ(s->Increment, 0.25);
  EXPECT_EQ(s->nInterval, 48);
  EXPECT_EQ(s->Tolerance, 0.0009765625);
  EXPECT_EQ(s->MaxFixedStep, 0.125);
  EXPECT_EQ(s->Algorithm, 4);
  ASSERT_EQ(s->ni, 3);
  EXPECT_EQ(s->variables[0].value, 1.5);
  EXPECT_EQ(s->variables[1].value, 2.5);
  EXPECT_EQ(kindOf(s.s, 1), kindContinue);
  EXPECT_EQ(categoryOf(s.s, 2), categoryStateDerivative);
  EXPECT_EQ(initialVariableDataType(s->variables[0].flags), dataTypeInteger);
}

TEST_F(InputFileRead, NumbersNoIntegerHoldsBecomeTheSmallestInteger) {
  std::string out;
  putText(out, "Aclass", {"Atarvrun", "1.4", "binary test", "binNormal"});
  // NaN stands in the row of nInterval and 1e300 in that of Algorithm. Converting such numbers to
  // int with a plain cast is undefined in C++, so the reader has to give a fixed result itself.
  const double experiment[7] = {0, 1, 0, NAN, 1e-4, 0, 1e300};
  putMatrix(out, 0, 7, 1, "experiment", experiment, sizeof experiment);
  double method[27] = {};
  method[0] = -1e300;     // grid
  method[1] = INFINITY;   // nt
  method[21] = NAN;       // eviter
  method[23] = 3.99;      // fexcep: truncated
  method[25] = -2147483648.9;  // shared: truncates to the smallest integer
  method[26] = 2147483647.5;   // memkey: truncates to the largest
  method[24] = NAN;       // tscale: kept as it is for the settings check
  putMatrix(out, 0, 27, 1, "method", method, sizeof method);
  std::string path = file("range.mat", out);
  SimulatorSettings s;
  // The read succeeds: numbers out of range are no reason to refuse the file, they arrive in the
  // image as INT_MIN.
  ASSERT_EQ(atarvrunRead(path.c_str(), &s), &s) << LastErrorText;
  EXPECT_EQ(s.nInterval, INT_MIN);
  EXPECT_EQ(s.Algorithm, INT_MIN);
  EXPECT_EQ(s.grid, INT_MIN);
  EXPECT_EQ(s.nt, INT_MIN);
  EXPECT_EQ(s.eviter, INT_MIN);
  // Settings are cut toward zero, 3.99 to 3, whereas the category column is rounded, 7.6 to 8.
  EXPECT_EQ(s.fexcep, 3);
  EXPECT_EQ(s.shared, INT_MIN);
  EXPECT_EQ(s.memkey, INT_MAX);
  EXPECT_TRUE(std::isnan(s.tscale));
}

}  // namespace

// Writing input files: version 1.4 (text and binary) and 1.1, read back by our reader and,
// for the binary form, by scipy.io.loadmat.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "datafiles/input_file.h"
#include "datafiles/settings_image.h"
#include "common/messages.h"
#include "support/test_fixtures.h"

namespace {

// Writes a small simulator settings image to disk and checks what a reader gets back, including
// what the format drops or changes on the way. sampleImage builds the image, a writer turns it
// into a file in the fixture's temporary directory, and the result is then read with atarvrunRead,
// searched as plain text, or loaded in Python. The tests refer to the sample's entries by index,
// so the entry table and the expected numbers have to change together. The image is a local value
// that owns heap arrays, so a test that builds one ends with freeSimulatorSettings, while an image
// from the reader is held by Image.
class InputFileWrite : public ::testing::Test {
 protected:
  std::string path(const char* name) const { return dir.file(name); }
  // GoogleTest constructs a new fixture for each test, so tests that use the same file name, such
  // as trin.txt, do not meet each other's files.
  TemporaryDirectory dir;
};

// Packs three fields into one int: kind in bits 0 to 7, category in bits 8 to 15, upper from bit
// 16. Shifts bind tighter than the bitwise or, so no parentheses are needed. Kind and category
// must stay below 256 or they spill into the next field. With upper 0x202 the top half of the word
// is 0x0202.
int flagsOf(int kind, int category, int upper) { return kind | category << 8 | upper << 16; }

// Entries in a mixed order: state, parameter, state derivative, parameter, string parameter,
// output, state, state derivative.
SimulatorSettings sampleImage(bool withDescriptions) {
  SimulatorSettings s;
  s.StartTime = 0.5;
  s.StopTime = 12.0;
  s.Increment = 0.25;
  s.nInterval = 48;
  s.Tolerance = 1e-6;
  s.MaxFixedStep = 0.01;
  s.Algorithm = 4;
  s.grid = 3;
  s.hmax = 0.5;
  s.memkey = 99;
  s.la = 0;
  s.lshare = 1;
  struct Entry {
    const char* name;
    const char* description;
    double value, weight, min, max, nominal;
    int flags;
  };
  // Positions matter: the tests use 3 for n, 4 for label, 5 for y, 6 for v and 7 for der(v). The
  // rows also carry the special cases: y is free but has a weight, v has a negative nominal,
  // der(x) has no description, and parameters and states are interleaved so that grouping by
  // category becomes visible.
  const Entry entries[] = {
      {"x", "Position", 1.0, 0, -5, 5, 2.5, flagsOf(kindFixed, categoryState, 0)},
      {"k", "Spring constant", 4.0, 0, 0, 0, 0, flagsOf(kindFixed, categoryParameter, 0)},
      {"der(x)", nullptr, 0.0, 0, 0, 0, 0, flagsOf(kindFree, categoryStateDerivative, 0)},
      {"n", "Count", 3.0, 0, 0, 0, 0, flagsOf(kindFixed, categoryParameter, 0x202)},
      {"label", "some text", 0.0, 0, 0, 0, 0, flagsOf(kindFixed, categoryStringParameter, 0x21b)},
      {"y", "Output", 0.7, 0.5, 0, 0, 0, flagsOf(kindFree, categoryOutput, 1)},
      {"v", "Velocity", -2.0, 0, 0, 0, -1.0, flagsOf(kindContinue, categoryState, 0)},
      {"der(v)", nullptr, 0.0, 3.0, 0, 0, 0, flagsOf(kindDesired, categoryStateDerivative, 0)},
  };
  int n = sizeof entries / sizeof entries[0];
  s.ni = n;
  // Only k and n count as parameters here; the string parameter label is an entry of its own
  // category and is left out, which is why the counts do not add up to ni.
  s.np = s.ndp = 2;
  s.nx = 2;
  s.ny = 1;
  s.names = static_cast<char**>(calloc(n, sizeof(char*)));
  s.variables = static_cast<InitialVariable*>(calloc(n, sizeof(InitialVariable)));
  // Without descriptions the array is not allocated at all, and this is the case in which the
  // writer leaves out the description matrix.
  if (withDescriptions) s.descriptions = static_cast<char**>(calloc(n, sizeof(char*)));
  for (int i = 0; i < n; ++i) {
    const Entry& e = entries[i];
    s.names[i] = copySettingsText(e.name);
    if (withDescriptions) s.descriptions[i] = copySettingsText(e.description);
    // The initialisation is positional, so this order has to follow the member order of
    // InitialVariable; swapping two doubles would still compile.
    s.variables[i] = InitialVariable{e.value, e.weight, e.min, e.max, e.nominal, e.flags, 0.0};
  }
  return s;
}

// Owns an image returned by the reader and deletes it on scope exit, also when a failed ASSERT
// returns early. It must not be copied, since both copies would delete the same pointer.
struct Image {
  SimulatorSettings* s;
  explicit Image(SimulatorSettings* image) : s(image) {}
  ~Image() { deleteSimulatorSettings(s); }
  SimulatorSettings* operator->() { return s; }
};

// Compares with exact equality, so values such as 1e-6 must survive the text form without losing a
// bit. MaxFixedStep is left out because version 1.1 does not carry it and this helper serves both
// versions; each caller checks it separately.
void expectSettingsEqual(const SimulatorSettings& a, const SimulatorSettings& b) {
  EXPECT_EQ(a.StartTime, b.StartTime);
  EXPECT_EQ(a.StopTime, b.StopTime);
  EXPECT_EQ(a.Increment, b.Increment);
  EXPECT_EQ(a.nInterval, b.nInterval);
  EXPECT_EQ(a.Tolerance, b.Tolerance);
  EXPECT_EQ(a.Algorithm, b.Algorithm);
  EXPECT_EQ(a.grid, b.grid);
  EXPECT_EQ(a.hmax, b.hmax);
  EXPECT_EQ(a.teps, b.teps);
  EXPECT_EQ(a.delaym, b.delaym);
  EXPECT_EQ(a.memkey, b.memkey);
  EXPECT_EQ(a.lshare, b.lshare);
  EXPECT_EQ(a.lform, b.lform);
}

TEST_F(InputFileWrite, Version14ReadsBackTextAndBinary) {
  SimulatorSettings s = sampleImage(true);
  for (int binary : {0, 1}) {
    std::string file = path(binary ? "trin.mat" : "trin.txt");
    ASSERT_EQ(writeInputFile(file.c_str(), binary, s, newInputFileDescription), 0) << LastErrorText;
    Image r(atarvrunRead(file.c_str(), nullptr));
    ASSERT_NE(r.s, nullptr) << LastErrorText;
    expectSettingsEqual(*r.s, s);
    EXPECT_EQ(r->MaxFixedStep, 0.01);
    EXPECT_EQ(r->la, 0);
    // Has to be an ASSERT: the loop below runs to s.ni and would index past the arrays of a
    // shorter result.
    ASSERT_EQ(r->ni, s.ni);
    EXPECT_EQ(r->np, 2);
    EXPECT_EQ(r->nx, 2);
    EXPECT_EQ(r->ny, 1);
    for (int i = 0; i < s.ni; ++i) {
      EXPECT_STREQ(r->names[i], s.names[i]) << i;
      EXPECT_EQ(r->variables[i].value, s.variables[i].value) << i;
      EXPECT_EQ(r->variables[i].min, s.variables[i].min) << i;
      EXPECT_EQ(r->variables[i].max, s.variables[i].max) << i;
      // Only the category is compared, not the whole flags word, because the kind of y changes on
      // the way and the upper bits are reduced to a data type.
      EXPECT_EQ(initialVariableCategory(r->variables[i].flags),
                initialVariableCategory(s.variables[i].flags)) << i;
      EXPECT_EQ(r->variables[i].nominal, 0.0);  // the nominal is not written
    }
    // A free entry with a weight is written with that weight and reads back as desired.
    EXPECT_EQ(initialVariableKind(r->variables[5].flags), kindDesired);
    EXPECT_EQ(r->variables[5].weight, 0.5);
    EXPECT_EQ(initialVariableKind(r->variables[6].flags), kindContinue);
    EXPECT_EQ(initialVariableKind(r->variables[7].flags), kindDesired);
    EXPECT_EQ(r->variables[7].weight, 3.0);
    // Column 6 holds the data type only: 0x202 gives integer, the string parameter's
    // 0x21b real.
    EXPECT_EQ(initialVariableDataType(r->variables[3].flags), dataTypeInteger);
    EXPECT_EQ(initialVariableDataType(r->variables[4].flags), dataTypeReal);
    EXPECT_EQ(initialVariableDataType(r->variables[5].flags), dataTypeBoolean);
    ASSERT_NE(r->descriptions, nullptr);
    EXPECT_STREQ(r->descriptions[4], "some text");
    // der(x) was given a null description; a reader may return it as null or as an empty text, and
    // both are accepted.
    EXPECT_TRUE(!r->descriptions[2] || !*r->descriptions[2]);
  }
  freeSimulatorSettings(&s);
}

TEST_F(InputFileWrite, DescriptionsDecideTheSixthMatrix) {
  for (bool withDescriptions : {true, false}) {
    SimulatorSettings s = sampleImage(withDescriptions);
    std::string file = path("trin.txt");
    ASSERT_EQ(writeInputFile(file.c_str(), 0, s, "Generated by Tarvrun"), 0) << LastErrorText;
    std::string text = readFile(file);
    EXPECT_EQ(text.find("char initialDescription(") != std::string::npos, withDescriptions);
    EXPECT_EQ(text.find("# Matrix with 6 columns defining the initial value calculation") !=
                  std::string::npos,
              withDescriptions);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(text.rfind("#1\n", 0), 0u);
    EXPECT_NE(text.find("Atarvrun\n1.4\nGenerated by Tarvrun\n"), std::string::npos);
    // The initial values carry the entry names as row comments.
    EXPECT_NE(text.find("   # der(v)\n"), std::string::npos);
    freeSimulatorSettings(&s);
  }
}

TEST_F(InputFileWrite, Version11TakesParametersAndStatesByCategory) {
  SimulatorSettings s = sampleImage(true);
  std::string file = path("old.txt");
  ASSERT_EQ(writeInputFileOld(file.c_str(), 0, s, newInputFileDescription), 0) << LastErrorText;
  std::string text = readFile(file);
  EXPECT_NE(text.find("Atarvrun\n1.1\n"), std::string::npos);
  EXPECT_NE(text.find("char param_names(2,"), std::string::npos);
  // In the sample der(x) stands between k and n. Finding them on adjacent lines shows that the
  // parameters were gathered by category; the next check does the same for x and v.
  EXPECT_NE(text.find("\nk\nn\n"), std::string::npos);
  EXPECT_NE(text.find("\nx\nv\n"), std::string::npos);
  EXPECT_EQ(text.find("initialName"), std::string::npos);
  Image r(atarvrunRead(file.c_str(), nullptr));
  ASSERT_NE(r.s, nullptr) << LastErrorText;
  expectSettingsEqual(*r.s, s);
  EXPECT_EQ(r->MaxFixedStep, 0.0);  // not in version 1.1
  // Two parameters, then two states, then two nameless entries with value 0 make six, against
  // eight in the sample.
  ASSERT_EQ(r->ni, 6);
  const char* names[] = {"k", "n", "x", "v", "", ""};
  const double values[] = {4.0, 3.0, 1.0, -2.0, 0.0, 0.0};
  for (int i = 0; i < 6; ++i) {
    EXPECT_STREQ(r->names[i], names[i]) << i;
    EXPECT_EQ(r->variables[i].value, values[i]) << i;
  }
  freeSimulatorSettings(&s);
}

TEST_F(InputFileWrite, BinaryFileLoadsInScipy) {
  SimulatorSettings s = sampleImage(true);
  std::string file = path("trin.mat");
  ASSERT_EQ(writeInputFile(file.c_str(), 1, s, newInputFileDescription), 0) << LastErrorText;
  // The image can go already, since the Python check works from the file alone.
  freeSimulatorSettings(&s);
  const ProgramResult check =
      runPython(dir,
                "import sys, scipy.io\n"
                "m = scipy.io.loadmat(sys.argv[1])\n"
                "for k in ['Aclass','experiment','method','settings','initialName',"
                "'initialValue','initialDescription']:\n"
                "    print(k, m[k].shape)\n"
                "print('class', [r.rstrip() for r in m['Aclass']])\n"
                "print('experiment', m['experiment'][:,0].tolist())\n"
                "print('settings', m['settings'][:,0].tolist())\n"
                "print('names', [r.rstrip() for r in m['initialName']])\n"
                "print('row', m['initialValue'][5].tolist())\n",
                file);
  const std::string& out = check.out;
  ASSERT_EQ(check.exitCode, 0) << out;
  // The shape is matched only up to the comma because loadmat joins character rows into strings by
  // default, giving (4,) and not a row and column pair. The script strips the blanks that pad the
  // rows.
  EXPECT_NE(out.find("Aclass (4,"), std::string::npos) << out;
  EXPECT_NE(out.find("experiment (7, 1)"), std::string::npos) << out;
  EXPECT_NE(out.find("method (27, 1)"), std::string::npos) << out;
  EXPECT_NE(out.find("settings (13, 1)"), std::string::npos) << out;
  EXPECT_NE(out.find("initialName (8,"), std::string::npos) << out;
  EXPECT_NE(out.find("initialValue (8, 6)"), std::string::npos) << out;
  EXPECT_NE(out.find("initialDescription (8,"), std::string::npos) << out;
  EXPECT_NE(out.find("class ['Atarvrun', '1.4', 'Generated by Tarvrun', 'binNormal']"),
            std::string::npos) << out;
  // The order is start time, stop time, increment, number of intervals, tolerance, maximum fixed
  // step, algorithm. Integers such as 48 come back as doubles because they share one real matrix.
  EXPECT_NE(out.find("experiment [0.5, 12.0, 0.25, 48.0, 1e-06, 0.01, 4.0]"), std::string::npos)
      << out;
  EXPECT_NE(out.find("settings [0, 1, 0, 0, 1, 0, 1, 0, 0, 0, 1, 1, 1]"), std::string::npos) << out;
  EXPECT_NE(out.find("names ['x', 'k', 'der(x)', 'n', 'label', 'y', 'v', 'der(v)']"),
            std::string::npos) << out;
  // Row 5 is y: 0.5 is its weight, written because the entry is free, 0.7 is its value, and the
  // final 1 is the data type given as upper in flagsOf.
  EXPECT_NE(out.find("row [0.5, 0.7, 0.0, 0.0, 4.0, 1.0]"), std::string::npos) << out;
}

TEST_F(InputFileWrite, VerifyFileInTheWorkingDirectory) {
  SimulatorSettings s = sampleImage(false);
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  // writeVerifyFile takes no path and writes trinver.txt to the working directory, so the process
  // moves into the test's directory first. Until the move back the checks are EXPECT, because an
  // ASSERT would return and leave later tests in the wrong directory.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  EXPECT_EQ(writeVerifyFile(&s, 0), 0) << LastErrorText;
  // Read before the next call, which writes the same file name in the 1.1 layout.
  std::string text14 = readFile(path("trinver.txt"));
  EXPECT_EQ(writeVerifyFile(&s, 1), 0) << LastErrorText;
  std::string text11 = readFile(path("trinver.txt"));
  ASSERT_EQ(chdir(previous), 0);
  EXPECT_NE(text14.find("Atarvrun\n1.4\nGenerated by Tarvrun\n"), std::string::npos);
  EXPECT_NE(text11.find("Atarvrun\n1.1\nGenerated by Tarvrun\n"), std::string::npos);
  freeSimulatorSettings(&s);
}

// A path whose directory is missing fails; the new contents are kept in $TMPDIR (here
// the test's directory), which the error names.
TEST_F(InputFileWrite, UnwritablePathFails) {
  SimulatorSettings s = sampleImage(true);
  const char* saved = std::getenv("TMPDIR");
  // Copied because setenv may invalidate the text that getenv returned; afterwards the old pointer
  // is only compared with null.
  const std::string savedTemporaryDirectory = saved != nullptr ? saved : "";
  setenv("TMPDIR", dir.path().c_str(), 1);
  std::string file = path("missing/dir/trin.txt");
  EXPECT_EQ(writeInputFile(file.c_str(), 0, s, newInputFileDescription), 1);
  EXPECT_NE(strstr(LastErrorText, "missing/dir/trin.txt"), nullptr) << LastErrorText;
  EXPECT_NE(strstr(LastErrorText, "The complete new contents are kept in file"), nullptr)
      << LastErrorText;
  EXPECT_EQ(writeInputFileOld(file.c_str(), 1, s, newInputFileDescription), 1);
  // An unset variable and an empty one are different states, so the variable is removed again if
  // it was not set before.
  if (saved != nullptr)
    setenv("TMPDIR", savedTemporaryDirectory.c_str(), 1);
  else
    unsetenv("TMPDIR");
  freeSimulatorSettings(&s);
}

TEST(StateNominals, OnePerStateInEntryOrder) {
  SimulatorSettings s = sampleImage(false);
  // Replaces the sample's -1.0 to test zero first. A nominal of zero gives 1.0, as does the -3.0
  // set further down, while the positive 2.5 of x is passed through.
  s.variables[6].nominal = 0.0;
  // The -7 marks untouched elements: the third must keep it, which shows that nothing is written
  // beyond the number of states.
  double out[3] = {-7, -7, -7};
  stateNominals(&s, out);
  EXPECT_EQ(out[0], 2.5);
  EXPECT_EQ(out[1], 1.0);
  EXPECT_EQ(out[2], -7);  // only two states
  s.variables[6].nominal = -3.0;
  stateNominals(&s, out);
  EXPECT_EQ(out[1], 1.0);
  freeSimulatorSettings(&s);
}

}  // namespace

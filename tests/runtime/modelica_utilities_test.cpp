// The Modelica external-function interface and the utility functions of compiled code:
// smooth transitions, directory listing, reading lines, the environment, the scanners
// and the compiled calls.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "runtime/external_calls.h"
#include "runtime/modelica_external.h"
#include "runtime/modelica_internal.h"
#include "runtime/smooth_transition.h"
#include "runtime/text_scanners.h"
#include "runtime/work_memory.h"
#include "runtime_test_support.h"

namespace {

using runtime_test::RuntimeTest;

// Exercises the helpers that compiled models call: error and message output, string allocation,
// smooth transitions, directory listing, line reading, environment lookup and text scanning. Each
// test gets a fresh temporary directory, which write fills with files and TearDown removes.
// Several tests watch state that outlives a single call, namely the work memory marks, the cached
// open file, the function trace and the captured output, so the order of the calls inside them
// matters. Failing calls run through errorOf, and the report is compared whole or, where platform
// text follows, by its beginning.
class ModelicaUtilitiesTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/tarvrun-utilities-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
  }
  void TearDown() override {
    // The line reader keeps its file open between calls. Closing it before the directory goes
    // keeps a test from handing an open, deleted file to the next one.
    closeCachedFile();
    std::filesystem::remove_all(directory);
    RuntimeTest::TearDown();
  }
  std::string write(const std::string& name, const std::string& content) {
    const std::string path = directory + "/" + name;
    // Binary mode stores the line ends exactly as given, which the reading tests depend on. The
    // temporary stream is closed at the end of this statement, so the content is written out
    // before the path is returned.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::string directory;
};

// --- External-function interface --------------------------------------------------------------

TEST_F(ModelicaUtilitiesTest, ErrorsRaiseTheModelErrorAndMessagesPrintUnchanged) {
  EXPECT_EQ(errorOf([] { ModelicaError("bad input"); }),
            "The following error was detected at time: 0\nbad input\n");
  EXPECT_EQ(errorOf([] { ModelicaFormatError("value %d of %s", 3, "x"); }),
            "The following error was detected at time: 0\nvalue 3 of x\n");
  // Drops whatever the two errors printed, so the comparison below covers the messages alone.
  runtime_test::captured.clear();
  ModelicaMessage("plain\n");
  ModelicaFormatMessage("%s=%g\n", "y", 2.5);
  EXPECT_EQ(runtime_test::captured, "plain\ny=2.5\n");
}

TEST_F(ModelicaUtilitiesTest, FormattedTextsAreCutTo3999Characters) {
  const std::string huge(10000, 'a');
  runtime_test::captured.clear();
  ModelicaFormatMessage("%s", huge.c_str());
  // Comparing the whole output also shows that nothing, such as a line end or an ellipsis, is
  // added after the cut.
  EXPECT_EQ(runtime_test::captured, huge.substr(0, 3999));
  // The error's text is cut the same way (the report prints its lines as it does).
  EXPECT_NE(errorOf([&] { ModelicaFormatError("%s", huge.c_str()); }), "");
}

TEST_F(ModelicaUtilitiesTest, AllocatedStringsAreEmptyTextsAtTheStringMark) {
  char* mark = GetStringMark();
  char* text = ModelicaAllocateString(5);
  EXPECT_EQ(text, mark);
  EXPECT_STREQ(text, "");
  // Five characters and the terminating zero move the mark by 6.
  EXPECT_EQ(GetStringMark(), mark + 6);
  // This variant answers a lack of room with a null pointer and leaves the mark where it was,
  // while ModelicaAllocateString raises the error for the same length.
  EXPECT_EQ(ModelicaAllocateStringWithErrorReturn(100000), nullptr);
  EXPECT_EQ(GetStringMark(), mark + 6);
  EXPECT_EQ(errorOf([] { ModelicaAllocateString(100000); }),
            assertionReport("stringmark+len+1<Endsimplestring", "Room to allocate string"));
}

// --- Smooth transitions -------------------------------------------------------------------

TEST_F(ModelicaUtilitiesTest, SmoothTransitionAndItsDerivatives) {
  // (tanh(tan(pi/4)) + 1) / 2 = (tanh(1) + 1) / 2, and its derivative
  // (pi/2) / 2 / (cos(pi/4) cosh(1))^2, computed independently.
  EXPECT_NEAR(smoothTransition(0.5, 1), 0.8807970779778824, 1e-15);
  EXPECT_NEAR(smoothTransitionDerivative(0.5, 1, 1, 0), 0.6596941531554171, 1e-15);
  // The transition runs from -deltax to deltax, and its middle gives exactly one half. At the two
  // ends the result is exactly 0 and 1, although the tangent in the formula has its poles there.
  EXPECT_EQ(smoothTransition(0, 1), 0.5);
  EXPECT_EQ(smoothTransition(-1, 1), 0.0);
  EXPECT_EQ(smoothTransition(1, 1), 1.0);
  // A negative width mirrors the transition.
  EXPECT_EQ(smoothTransition(0.5, -1), smoothTransition(-0.5, 1));
  // With zero width the transition becomes a step: x = 0 still belongs to the lower side, and the
  // smallest positive x tried already gives 1. The derivative is 0 in that case, so there is no
  // division by the width.
  EXPECT_EQ(smoothTransition(0, 0), 0.0);
  EXPECT_EQ(smoothTransition(1e-300, 0), 1.0);
  EXPECT_EQ(smoothTransitionDerivative(1, 1, 1, 0), 0.0);
  EXPECT_EQ(smoothTransitionDerivative(0.3, 0, 1, 0), 0.0);

  // The derivative against a central difference of smoothTransition along x(t), dx(t).
  const double x = 0.2, deltax = 0.7, dx = 1.3, ddeltax = -0.4, h = 1e-6;
  // Both x and deltax move with their own rates, so the difference also covers the part of the
  // derivative that comes from the changing width.
  const double difference = (smoothTransition(x + h * dx, deltax + h * ddeltax) -
                             smoothTransition(x - h * dx, deltax - h * ddeltax)) / (2 * h);
  EXPECT_NEAR(smoothTransitionDerivative(x, deltax, dx, ddeltax), difference, 1e-8);
  // Blending two signals: the same check for pos * y + neg * (1 - y).
  auto blend = [&](double t) {
    // At time t the signals are 2.0 + 0.5 t and -1.0 + 3.0 t; the two rates are the fifth and
    // sixth arguments of blendDerivative, after the values, x and deltax.
    const double y = smoothTransition(x + t * dx, deltax + t * ddeltax);
    return (2.0 + t * 0.5) * y + (-1.0 + t * 3.0) * (1 - y);
  };
  EXPECT_NEAR(blendDerivative(2.0, -1.0, x, deltax, 0.5, 3.0, dx, ddeltax),
              (blend(h) - blend(-h)) / (2 * h), 1e-7);
  // Outside the transition only the selected signal's derivative remains.
  EXPECT_EQ(blendDerivative(2.0, -1.0, 5.0, 1.0, 0.5, 3.0, 1.0, 0.0), 0.5);
  // x = -5 lies far below the transition, so the rate 3.0 of the second signal comes back
  // unchanged.
  EXPECT_EQ(blendDerivative(2.0, -1.0, -5.0, 1.0, 0.5, 3.0, 1.0, 0.0), 3.0);
}

// --- Directory listing --------------------------------------------------------------------

TEST_F(ModelicaUtilitiesTest, ListDirectoryGivesEveryEntryOnceAndChecksTheCount) {
  for (const char* name : {"a.txt", "b.mat", "c"}) write(name, "x");
  const char* names[3] = {};
  listDirectory(directory.c_str(), 3, names);
  // The order of directory entries is up to the platform, hence the set. Three different names in
  // three slots also show that no entry came twice and that "." and ".." were left out.
  EXPECT_EQ((std::set<std::string>(names, names + 3)),
            (std::set<std::string>{"a.txt", "b.mat", "c"}));

  const char* four[4] = {};
  const std::string fewer = "The following error was detected at time: 0\nNot possible to get "
                            "file names of \"" + directory +
                            "\":\nLess files (= 3) found as defined by argument nNames (= 4)\n";
  // The count has to match exactly: with three files, asking for 4 names fails just as asking for
  // 2 does.
  EXPECT_EQ(errorOf([&] { listDirectory(directory.c_str(), 4, four); }), fewer);
  const std::string more = "The following error was detected at time: 0\nNot possible to get "
                           "file names of \"" + directory +
                           "\":\nMore files in this directory as reported by nFiles (= 2)\n";
  EXPECT_EQ(errorOf([&] { listDirectory(directory.c_str(), 2, four); }), more);
  // The platform's own text follows the first line; only that line is compared.
  const std::string missing = directory + "/none";
  const std::string report = errorOf([&] { listDirectory(missing.c_str(), 1, four); });
  // rfind with position 0 can match at the very start alone, which makes it a prefix test.
  EXPECT_EQ(report.rfind("The following error was detected at time: 0\n1: Not possible to get "
                         "file names of \"" + missing + "\":\n", 0),
            0u);
}

TEST_F(ModelicaUtilitiesTest, ReadDirectoryCallKeepsTheVectorAndReleasesItsInnerScope) {
  write("only", "");
  // A copy of the position, to be compared with the one after the call.
  WorkMemoryMark before = currentMark;
  StringArray names = externalReadDirectoryCall(directory.c_str(), 1);
  // The lines below read dims[0] and data[0], so a wrong shape has to end the test here.
  ASSERT_EQ(names.ndims, 1);
  EXPECT_EQ(names.dims[0], 1);
  EXPECT_STREQ(names.data[0], "only");
  // The vector's dims and element lie behind the position before the call.
  EXPECT_EQ(currentMark.place.Sizebuffer, before.place.Sizebuffer + 1);
  // One extent and one string element are all that may remain; temporaries left over from the
  // inner scope would push these positions further.
  EXPECT_EQ(currentMark.place.Stringbuffer, before.place.Stringbuffer + 1);
}

// --- Reading lines ------------------------------------------------------------------------

TEST_F(ModelicaUtilitiesTest, ReadFileLineReturnsLinesWithoutLineEnds) {
  // Covers a line ended by CR LF, one by LF, an empty line and a last line without a line end.
  const std::string path = write("lines.txt", "first\r\nsecond\n\nlast");
  struct Case {
    int line;
    const char* text;
    int endOfFile;
  };
  const Case cases[] = {{1, "first", 0}, {2, "second", 0}, {3, "", 0},
                        {4, "last", 0},  {5, "", 1},      {2, "second", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const ReadLineResult r = externalReadLineCall(path.c_str(), c.line);
    EXPECT_STREQ(r.string, c.text);
    EXPECT_EQ(r.endOfFile, c.endOfFile);
  }
}

TEST_F(ModelicaUtilitiesTest, ConsecutiveLinesComeFromTheCachedFile) {
  const std::string path = write("cached.txt", "one\ntwo\nthree\n");
  int endOfFile = -1;
  EXPECT_STREQ(readFileLine(path.c_str(), 1, &endOfFile), "one");
  // Once the file is gone, only the open cached file can give the next lines.
  ASSERT_EQ(unlink(path.c_str()), 0);
  // On POSIX systems an unlinked file stays readable through a handle that is already open, so
  // these reads succeed without the path.
  EXPECT_STREQ(readFileLine(path.c_str(), 2, &endOfFile), "two");
  EXPECT_STREQ(readFileLine(path.c_str(), 3, &endOfFile), "three");
  // Reading the last line does not set the flag.
  EXPECT_EQ(endOfFile, 0);
  // An earlier line reopens the file, which no longer exists.
  const std::string report = errorOf([&] { readFileLine(path.c_str(), 2, &endOfFile); });
  EXPECT_EQ(report.rfind("The following error was detected at time: 0\nNot possible to open file "
                         "\"" + path + "\" for reading:\n", 0),
            0u);
}

TEST_F(ModelicaUtilitiesTest, LongLinesComeBackWhole) {
  // The z at the end of the second line would be missing if the last character were lost.
  const std::string long300(300, 'x'), long201 = std::string(200, 'y') + "z";
  const std::string path = write("long.txt", long300 + "\n" + long201 + "\r\nend");
  int endOfFile = -1;
  EXPECT_EQ(std::string(readFileLine(path.c_str(), 1, &endOfFile)), long300);
  EXPECT_EQ(std::string(readFileLine(path.c_str(), 2, &endOfFile)), long201);
  // The short line after the long ones shows that the reader still stands at the right place, with
  // no remainder of a long line taken for a line of its own.
  EXPECT_STREQ(readFileLine(path.c_str(), 3, &endOfFile), "end");
  EXPECT_EQ(endOfFile, 0);
}

// --- Environment ----------------------------------------------------------------------------

TEST_F(ModelicaUtilitiesTest, GetenvCopiesTheValueAndNamesItselfInTheTrace) {
  ASSERT_EQ(setenv("TARVRUN_TEST_PATH", "C:\\models\\water", 1), 0);
  unsetenv("TARVRUN_TEST_UNSET");
  // The second argument 1 turns backslashes into slashes; with 0 the value comes back as it is
  // set.
  GetenvResult set = externalGetenvCall("TARVRUN_TEST_PATH", 1);
  EXPECT_STREQ(set.content, "C:/models/water");
  EXPECT_EQ(set.exist, 1);
  EXPECT_STREQ(externalGetenvCall("TARVRUN_TEST_PATH", 0).content, "C:\\models\\water");
  // An unset variable gives an empty content and no error; exist tells it apart from a variable
  // that is set to an empty value.
  GetenvResult unset = externalGetenvCall("TARVRUN_TEST_UNSET", 1);
  EXPECT_STREQ(unset.content, "");
  EXPECT_EQ(unset.exist, 0);
  // Each call has to take its entry off the trace again before it returns.
  EXPECT_EQ(FunctionCallTrace, nullptr);

  // A full string area fails inside the call, and the report names it.
  ResetWorkMemory();
  // Uses up the string area almost entirely, so that the 15 characters of the value no longer fit.
  SimpleStringAlloc(100000 - 3);
  const std::string report = errorOf([] { externalGetenvCall("TARVRUN_TEST_PATH", 0); });
  EXPECT_NE(report.find("Room to allocate string\nThe stack of functions is:\n"
                        "ModelicaInternal_getenv\n"),
            std::string::npos);
}

// --- Scanners -------------------------------------------------------------------------------

TEST_F(ModelicaUtilitiesTest, IntegerAndRealScanners) {
  // Positions count from 1. On success next is the position after the number; on failure it stays
  // at start, which is how a failed scan differs from a scanned 0.
  struct IntegerCase {
    const char* text;
    int start, isUnsigned, number, next;
  };
  // In "  -12x" the number takes positions 3 to 5, so next is 6. "12.5" and "7e3" are refused
  // whole instead of giving 12 or 7, and a sign is refused when isUnsigned is 1. 2147483648 is one
  // too large for an int, while -2147483648 just fits and ends after 11 characters. A start beyond
  // the text comes back unchanged.
  const IntegerCase integers[] = {
      {"  -12x", 1, 0, -12, 6}, {"12.5", 1, 0, 0, 1},         {"+3", 1, 1, 0, 1},
      {"+3", 1, 0, 3, 3},       {"a 42", 2, 1, 42, 5},        {"7e3", 1, 0, 0, 1},
      {"", 1, 0, 0, 1},         {"2147483648", 1, 0, 0, 1},   {"-2147483648", 1, 0, INT32_MIN, 12},
      {"5", 9, 0, 0, 9},
  };
  for (const IntegerCase& c : integers) {
    SCOPED_TRACE(c.text);
    const ScanIntegerResult r = externalScanIntegerCall(c.text, c.start, c.isUnsigned);
    EXPECT_EQ(r.number, c.number);
    EXPECT_EQ(r.nextIndex, c.next);
  }
  struct RealCase {
    const char* text;
    int isUnsigned;
    double number;
    int next;
  };
  // An exponent without digits refuses the whole text, so "1e" does not give 1, and a lone point
  // is no number. Leading blanks are skipped but trailing ones are not consumed: " -2.25 " ends at
  // 7, on the last blank.
  const RealCase reals[] = {
      {"1.5e-3", 0, 0.0015, 7}, {"1e", 0, 0, 1},     {".5", 0, 0.5, 3},  {" -2.25 ", 0, -2.25, 7},
      {"-2", 1, 0, 1},          {"3E+2x", 1, 300, 5}, {".", 0, 0, 1},     {"abc", 0, 0, 1},
  };
  for (const RealCase& c : reals) {
    SCOPED_TRACE(c.text);
    const ScanRealResult r = externalScanRealCall(c.text, 1, c.isUnsigned);
    // An exact comparison: the scanned value must be the same double as the literal.
    EXPECT_EQ(r.number, c.number);
    EXPECT_EQ(r.nextIndex, c.next);
  }
  EXPECT_EQ(skipBlanksAt(" \t x", 1), 4);
  // With nothing but blanks the result is one past the end of the text, 2 + 1 = 3.
  EXPECT_EQ(skipBlanksAt("  ", 1), 3);
  EXPECT_EQ(countDigitsAt("a123b", 2), 3);
}

TEST_F(ModelicaUtilitiesTest, IdentifierAndQuotedTextScanners) {
  // The identifier takes positions 3 to 7, and next points at the plus sign.
  ScanIdentifierResult id = externalScanIdentifierCall("  h_2o9+x", 1);
  EXPECT_STREQ(id.identifier, "h_2o9");
  EXPECT_EQ(id.nextIndex, 8);
  // A digit cannot start an identifier. The leading blank is not consumed either, so next stays at
  // 1.
  id = externalScanIdentifierCall(" 9a", 1);
  EXPECT_STREQ(id.identifier, "");
  EXPECT_EQ(id.nextIndex, 1);

  struct Case {
    const char* text;
    const char* result;
    int next;
  };
  // An escaped quote does not end the text, and its backslash stays in the result: a\"b comes back
  // as four characters. The empty text "" is reported just like a missing or unterminated one,
  // with next left at 1.
  const Case cases[] = {
      {"\"ab\"", "ab", 5},           {" \"a\\\"b\" rest", "a\\\"b", 8},
      {"\"\"", "", 1},               {"\"open", "", 1},
      {"ab", "", 1},                 {"", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ScanStringResult r = externalScanStringCall(c.text, 1);
    EXPECT_STREQ(r.string, c.result);
    EXPECT_EQ(r.nextIndex, c.next);
  }
}

}  // namespace

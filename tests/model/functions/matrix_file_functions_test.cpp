// The Modelica matrix-file functions: files written here are checked with
// scipy.io.loadmat, read back through the readers, and every reader failure is read as
// the model error report prints it.
#include "model/functions/matrix_file_functions.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "common/messages.h"
#include "datafiles/amatrix.h"
#include "runtime/integer_arrays.h"
#include "runtime/real_arrays.h"
#include "runtime/string_arrays.h"
#include "tests/runtime/runtime_test_support.h"
#include "tests/support/test_fixtures.h"

namespace {

using runtime_test::RuntimeTest;

// Each test writes a matrix file into its own directory object, either through the writers under
// test or as plain text, and reads it back through the functions under test. The static helpers
// turn run-time arrays into standard vectors, so that one comparison checks the number of
// elements, their order and their values. Where the layout on disk matters, a Python script loads
// the same file as an independent reader. The last test runs a table of failing calls and compares
// each report with the expected condition and message.
class MatrixFileFunctionsTest : public RuntimeTest {
 protected:
  std::string file(const std::string& name) const { return dir.file(name); }
  // The text the matrix reader leaves when a file ends before a matrix of that name.
  static std::string endOfFileText(const std::string& path) {
    // Walks the file with the low-level reader, so the expected text comes from the same source as
    // the one in the model error report.
    AmatFile f{};
    EXPECT_EQ(amatGetOpen(path.c_str(), "NoClass", nullptr, &f), 0);
    for (;;) {
      // A zeroed matrix for each round keeps amatFree defined even after the last, failing read,
      // which may have filled nothing.
      Amatrix m{};
      const int r = amatGetNext(&f, &m);
      amatFree(&m);
      // Results up to amatEmpty let the scan go on, so a matrix without elements does not stop it.
      // In a well-formed file the first larger result is the end of the file.
      if (r > amatEmpty) break;
    }
    amatGetClose(&f);
    // The text is returned as a string of its own, so later reader calls that set LastErrorText do
    // not change it.
    return LastErrorText;
  }
  // Elements come in storage order, row by row for a matrix. The shape is lost here, so tests that
  // care about it also call dimsOf.
  static std::vector<double> elementsOf(RealArray a) {
    return std::vector<double>(a.data, a.data + RealNrElements(a));
  }
  static std::vector<int> dimsOf(RealArray a) { return std::vector<int>(a.dims, a.dims + a.ndims); }
  // Building std::string objects makes comparisons go by content instead of by pointer. A
  // two-column list such as the matrix names comes out as name, type, name, type.
  static std::vector<std::string> textsOf(StringArray a) {
    return std::vector<std::string>(a.data, a.data + StringNrElements(a));
  }

  TemporaryDirectory dir;
};

TEST_F(MatrixFileFunctionsTest, WrittenMatricesLoadInScipyAndReadBack) {
  double m[4] = {1.5, 2, 3, 4};
  int v[3] = {7, -8, 9};
  const char* words[2] = {"ab", "xyz "};
  const std::string path = file("out.mat");
  // One item for each kind: Real scalar, Integer vector, Real matrix, String scalar and String
  // vector.
  WriteMatrices(path.c_str(),
                {RealMatrixItem("s", 2.25), IntegerMatrixItem("v", IntegerArrayWrap(v, 1, 3)),
                 RealMatrixItem("m", RealArrayWrap(m, 2, 2, 2)), StringMatrixItem("t", "text"),
                 StringMatrixItem("w", StringArrayWrap(words, 1, 2))});

  // The script opens the file by its bare name, so it has to run inside the test's directory. Only
  // the numeric matrices are loaded; the shapes show that a scalar is stored as 1 x 1 and a vector
  // of 3 as a 3 x 1 column.
  const ProgramResult py = runPython(dir, R"(
import scipy.io
d = scipy.io.loadmat('out.mat', variable_names=['s', 'v', 'm'])
for k in ['s', 'v', 'm']:
    print(k, d[k].shape, d[k].dtype, d[k].flatten().tolist())
)");
  EXPECT_EQ(py.out,
            "s (1, 1) float64 [2.25]\n"
            "v (3, 1) int32 [7, -8, 9]\n"
            "m (2, 2) float64 [1.5, 2.0, 3.0, 4.0]\n");

  // One row per matrix in file order. String matrices are listed with the type "Unknown".
  StringArray names = ReadMatrixNames(path.c_str());
  EXPECT_EQ(textsOf(names), (std::vector<std::string>{"s", "Real", "v", "Integer", "m", "Real", "t",
                                                      "Unknown", "w", "Unknown"}));
  // The last argument is the number of dimensions wanted, 1 or 2, while RealReadMatrix takes the
  // exact rows and columns instead.
  RealArray back = RealReadArray(path.c_str(), "m", 2);
  EXPECT_EQ(dimsOf(back), (std::vector<int>{2, 2}));
  EXPECT_EQ(elementsOf(back), (std::vector<double>{1.5, 2, 3, 4}));
  EXPECT_EQ(elementsOf(RealReadMatrix(path.c_str(), "m", 2, 2)), elementsOf(back));
  IntegerArray iv = IntegerReadArray(path.c_str(), "v", 1);
  EXPECT_EQ(std::vector<int>(iv.data, iv.data + 3), (std::vector<int>{7, -8, 9}));
  // An Integer matrix through the Real reader is converted.
  EXPECT_EQ(elementsOf(RealReadArray(path.c_str(), "v", 2)), (std::vector<double>{7, -8, 9}));
  EXPECT_EQ(RealReadScalar(path.c_str(), "s"), 2.25);
  IntegerArray size = ReadMatrixSize(path.c_str(), "v");
  EXPECT_EQ(std::vector<int>(size.data, size.data + 2), (std::vector<int>{3, 1}));
  EXPECT_EQ(std::string(StringReadScalar(path.c_str(), "t")), "text");
  // Texts of different lengths come back as written, trailing blank included.
  EXPECT_EQ(textsOf(StringReadArray(path.c_str(), "w", 1)),
            (std::vector<std::string>{"ab", "xyz "}));
}

// Every element of a String matrix is kept, column by column.
TEST_F(MatrixFileFunctionsTest, StringMatricesKeepEveryColumn) {
  const char* texts[4] = {"a", "b", "c", "d"};
  const std::string path = file("s.mat");
  // The rows are (a, b) and (c, d). Reading them as a vector goes down column 1 and then column 2,
  // which gives a, c, b, d.
  WriteMatrices(path.c_str(), {StringMatrixItem("g", StringArrayWrap(texts, 2, 2, 2))});
  EXPECT_EQ(textsOf(StringReadArray(path.c_str(), "g", 1)),
            (std::vector<std::string>{"a", "c", "b", "d"}));
}

// Appending keeps every other matrix of the file (not only the first 19), in order.
TEST_F(MatrixFileFunctionsTest, AppendKeepsEveryMatrixOfTheFile) {
  const std::string path = file("many.mat");
  std::vector<std::string> names;
  std::vector<double> values(25);
  std::vector<MatrixFileItem> items;
  for (int k = 0; k < 25; ++k) names.push_back(std::string("m").append(std::to_string(k + 1)));
  // A second loop, because push_back may move the strings already in names and so invalidate
  // pointers from c_str(). Matrix m1 gets 100 and m25 gets 124.
  for (int k = 0; k < 25; ++k) items.push_back(RealMatrixItem(names[k].c_str(), 100.0 + k));
  WriteMatrices(path.c_str(), 25, items.data());

  double added[6] = {1, 2, 3, 4, 5, 6};
  // The final 1 asks for appending; the returned 1 means success.
  EXPECT_EQ(RealWriteMatrix(path.c_str(), "new", RealArrayWrap(added, 2, 2, 3), 1), 1);
  StringArray listed = ReadMatrixNames(path.c_str());
  // Stops the test on a wrong count, since the loop below indexes the first 25 rows.
  ASSERT_EQ(listed.dims[0], 26);
  for (int k = 0; k < 25; ++k) {
    // StringGet counts from 1, so matrix k is in row k + 1, with its name in column 1.
    EXPECT_EQ(std::string(StringGet(listed, k + 1, 1)), names[k]);
    EXPECT_EQ(RealReadScalar(path.c_str(), names[k].c_str()), 100.0 + k);
  }
  EXPECT_EQ(std::string(StringGet(listed, 26, 1)), "new");
  // loadmat adds entries of its own whose names start with "__"; without them 25 old matrices and
  // the new one remain.
  const ProgramResult py = runPython(dir, R"(
import scipy.io
d = scipy.io.loadmat('many.mat')
print(len([k for k in d if not k.startswith('__')]), d['new'].tolist(), d['m25'].tolist())
)");
  EXPECT_EQ(py.out, "26 [[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]] [[124.0]]\n");
}

TEST_F(MatrixFileFunctionsTest, AppendReplacesEveryMatrixOfTheSameName) {
  const std::string path = file("twice.mat");
  // The writer accepts a repeated name and keeps both matrices.
  WriteMatrices(path.c_str(),
                {RealMatrixItem("A", 1.0), RealMatrixItem("B", 2.0), RealMatrixItem("A", 3.0)});
  EXPECT_EQ(RealReadScalar(path.c_str(), "A"), 1.0);  // the first "A"
  double one[1] = {9};
  EXPECT_EQ(RealWriteMatrix(path.c_str(), "A", RealArrayWrap(one, 2, 1, 1), 1), 1);
  // Both old "A" matrices are gone and the new one stands at the end, so "B" moves to the front.
  EXPECT_EQ(textsOf(ReadMatrixNames(path.c_str())),
            (std::vector<std::string>{"B", "Real", "A", "Real"}));
  EXPECT_EQ(RealReadScalar(path.c_str(), "A"), 9.0);

  // Appending to a file that does not exist writes the matrix alone; without append the
  // file holds only the new matrix.
  const std::string fresh = file("fresh.mat");
  EXPECT_EQ(RealWriteMatrix(fresh.c_str(), "A", RealArrayWrap(one, 2, 1, 1), 1), 1);
  EXPECT_EQ(RealWriteMatrix(path.c_str(), "C", RealArrayWrap(one, 2, 1, 1), 0), 1);
  EXPECT_EQ(textsOf(ReadMatrixNames(path.c_str())), (std::vector<std::string>{"C", "Real"}));
  EXPECT_EQ(textsOf(ReadMatrixNames(fresh.c_str())), (std::vector<std::string>{"A", "Real"}));
  // A file that cannot be opened fails; its contents are kept in $TMPDIR (here the
  // test's directory).
  const char* saved = std::getenv("TMPDIR");
  // Copied because setenv may invalidate the pointer that getenv returned.
  const std::string savedTemporaryDirectory = saved != nullptr ? saved : "";
  setenv("TMPDIR", dir.path().c_str(), 1);
  EXPECT_EQ(RealWriteMatrix(file("no/such/dir.mat").c_str(), "A", RealArrayWrap(one, 2, 1, 1), 0),
            0);
  // An unset variable is removed again instead of being left as an empty one, so later tests see
  // the environment as it was.
  if (saved != nullptr)
    setenv("TMPDIR", savedTemporaryDirectory.c_str(), 1);
  else
    unsetenv("TMPDIR");
  EXPECT_EQ(RealWriteMatrix("", "A", RealArrayWrap(one, 2, 1, 1), 1), 0);
}

// An empty matrix is a matrix: the scans go on past it.
TEST_F(MatrixFileFunctionsTest, EmptyMatricesDoNotEndTheScan) {
  // Each header gives type, name, rows and columns. The matrix e has 0 rows, so the next header
  // follows at once.
  const std::string path = dir.write("e.txt",
                                     "#1\ndouble e(0,3)\nint k(1,1)\n4\nfloat f(1,2)\n0.5 2.5\n"
                                     "char c(2,3)\nabc\nd\n");
  EXPECT_EQ(IntegerReadScalar(path.c_str(), "k"), 4);
  EXPECT_EQ(elementsOf(RealReadArray(path.c_str(), "f", 1)), (std::vector<double>{0.5, 2.5}));
  EXPECT_EQ(textsOf(ReadMatrixNames(path.c_str())),
            (std::vector<std::string>{"e", "Real", "k", "Integer", "f", "Real", "c", "Unknown"}));
  RealArray e = RealReadArray(path.c_str(), "e", 2);
  EXPECT_EQ(dimsOf(e), (std::vector<int>{0, 3}));
  // The row "d" is shorter than the 3 declared columns and comes back without padding.
  EXPECT_EQ(textsOf(StringReadArray(path.c_str(), "c", 1)), (std::vector<std::string>{"abc", "d"}));
}

TEST_F(MatrixFileFunctionsTest, ReaderAndWriterFailures) {
  const std::string path =
      dir.write("r.txt",
                "#1\ndouble x(3,2)\n1 2\n3 4\n5 6\ndouble y(1,2)\n1 2\nint k(1,1)\n4\n"
                "char c(1,3)\nabc\n");
  const std::string end = endOfFileText(path);
  const std::string missing = file("missing.mat");
  const std::string written = file("written.mat");
  struct Case {
    // A plain function pointer, so the lambdas in the table capture nothing and receive the paths
    // as arguments.
    std::string name;
    // the readable file, a file that does not exist, a file to write
    void (*call)(const char* path, const char* missing, const char* written);
    std::string condition;
    std::string message;
  };
  // The condition is the source text of the failed check, so the wording differs by reader: an
  // absent name gives "ret<=1" from the Real and String readers but "found" from the Integer
  // reader. In the first case x is 3 x 2, and asking for 2 x 3 fails although both have 6
  // elements.
  const Case cases[] = {
      {"size", [](const char* p, const char*, const char*) { RealReadMatrix(p, "x", 2, 3); },
       "rows==amatrix.nrow && cols==amatrix.ncol", "Matrix dimension incorrect"},
      {"absent",
       [](const char* p, const char*, const char*) { RealReadMatrix(p, "nothing", 1, 1); },
       "ret<=1", end},
      {"absent string",
       [](const char* p, const char*, const char*) { StringReadArray(p, "nothing", 1); }, "ret<=1",
       end},
      {"absent integer",
       [](const char* p, const char*, const char*) { IntegerReadArray(p, "nothing", 1); }, "found",
       "Read of matrix failed"},
      {"string as real", [](const char* p, const char*, const char*) { RealReadArray(p, "c", 2); },
       "amatrix.type==doubleMatrix || amatrix.type==realMatrix || amatrix.type==integerMatrix",
       "No string matrices allowed"},
      {"double as integer",
       [](const char* p, const char*, const char*) { IntegerReadArray(p, "x", 2); },
       "amatrix.type==integerMatrix", "Integer matrix required"},
      {"real as string",
       [](const char* p, const char*, const char*) { StringReadArray(p, "x", 1); },
       "amatrix.type==charMatrix", "Only string matrices allowed"},
      {"ndims 3", [](const char* p, const char*, const char*) { RealReadArray(p, "x", 3); },
       "(ndims<=2)&&(ndims>=1)", "Current version can only read scalars, vectors, and matrices"},
      {"string ndims 2",
       [](const char* p, const char*, const char*) { StringReadArray(p, "c", 2); },
       "(ndims<=1)&&(ndims>=1)", "Current version can only read scalars and vectors"},
      {"scalar of 1 x 2", [](const char* p, const char*, const char*) { RealReadScalar(p, "y"); },
       "RealNrElements(a)==1", "scalar requires exactly one element"},
      {"integer file missing",
       [](const char*, const char* m, const char*) { IntegerReadArray(m, "k", 2); }, "found",
       "Read of matrix failed"},
      {"string file missing",
       [](const char*, const char* m, const char*) { StringReadScalar(m, "c"); }, "found",
       "Read of matrix failed"},
      {"vector written",
       [](const char*, const char*, const char* m) {
         RealWriteMatrix(m, "v", RealVectorOf(2, 1, 2), 0);
       },
       "mat.ndims==2", "Only writing of matrices"},
      {"unknown type",
       [](const char*, const char*, const char* m) {
         // The Real reader accepts realMatrix, but the writer does not write an item of that type.
         WriteMatrices(m, {MatrixFileItem{"f", realMatrix, 0, nullptr, nullptr, 0, 1.0, nullptr}});
       },
       "ret==0", "Write of matrix must succeed"},
      {"three dims",
       [](const char*, const char*, const char* m) {
         // The number of dimensions decides, not the size: 1 x 1 x 1 holds a single element and is
         // still refused.
         WriteMatrices(m, {RealMatrixItem("a", RealArrayNew(3, 1, 1, 1))});
       },
       "ndims>=0 && ndims<=2", "Current version can only write scalars, vectors and matrices"},
      {"no output file",
       [](const char*, const char*, const char*) { WriteMatrices("", {RealMatrixItem("a", 1.0)}); },
       "false", "failed to open output file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(errorOf([&] { c.call(path.c_str(), missing.c_str(), written.c_str()); }),
              assertionReport(c.condition, c.message));
  }
  // A file that does not open: the reader's text through "ret==0".
  const std::string report = errorOf([&] { RealReadArray(missing.c_str(), "x", 2); });
  // rfind with start position 0 finds a match only at the beginning, so this tests a prefix.
  EXPECT_EQ(report.rfind("ret==0\n", 0), 0u) << report;
  EXPECT_NE(report.find("missing.mat"), std::string::npos) << report;
  EXPECT_FALSE(dir.exists("missing.mat"));
  // The same missing file must give the same full report through the name listing.
  EXPECT_EQ(errorOf([&] { ReadMatrixNames(missing.c_str()); }), report);
}

}  // namespace

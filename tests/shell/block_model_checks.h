// Checks of a test model's self-description after the block set-up: the description
// listing from the counts the model declares, and its initial-variable entries.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "block_test_support.h"
#include "shell/block_listing.h"

namespace blocktest {

// The listing of an explicit ODE block without texts or step events, with or without an
// analytic Jacobian: the six signal counts SIG(1..6) and the fifteen dimensions DIM(1..15).
inline std::string expectedListing(const std::vector<int>& sig, const std::vector<int>& dim,
                                   bool analyticJacobian = false) {
  // The order must follow SIG(1..6), since the loop below pairs name i with sig[i].
  static const char* const signalNames[6] = {"State/descriptor", "Input", "Output",
                                             "Indicator", "Auxiliary", "Parameter"};
  // These names are already padded to 24 characters, so their format below needs no width, unlike
  // that of the signal names.
  static const char* const dimensionNames[15] = {
      "State/descriptor   X    ", "Input              U    ", "Output             Y    ",
      "Indicator          Z    ", "Auxiliary          W    ", "Double  parameter  DP   ",
      "Integer parameter  IP   ", "Logical parameter  LP   ", "Double  work array DUSER",
      "Integer work array IUSER", "Logical work array LUSER", "HDAE right hand side F_1",
      "HDAE right hand side F_2", "HDAE right hand side F_3", "HDAE right hand side F_4"};
  std::string text =
      "\n"
      "TRblock                    : trblock\n"
      "   Description text        :\n"
      "   Version                 :\n"
      "   Help text               :\n"
      "   Instantiation type      : Only one model of TRblock possible\n"
      "\n"
      "Model                      :\n"
      "   Description text        :\n"
      "   Version                 :\n"
      "   Help text               :\n"
      "   Model type              : explicit Ordinary Differential Equation (ODE)\n"
      "   Step events             : no\n"
      "   Analytic Jacobian       : " +
      std::string(analyticJacobian ? "yes" : "no") +
      "\n"
      "\n"
      "Number of signals\n";
  char line[80];
  for (int i = 0; i < 6; ++i) {
    // at() throws on a vector with fewer than six counts, which also makes the unchecked sig[i]
    // further down valid.
    std::snprintf(line, sizeof line, "   %-24s: %d\n", signalNames[i], sig.at(i));
    text += line;
  }
  text += "\nDimensions of vectors\n";
  for (int i = 0; i < 15; ++i) {
    std::snprintf(line, sizeof line, "   %s: %d\n", dimensionNames[i], dim.at(i));
    text += line;
  }
  // Parameters, sig[5], are left out of this test because they have a heading of their own. Counts
  // {1, 0, 0, 1, 1, 6} give both headings, while a block with parameters alone would give only the
  // second.
  bool signals = false;
  for (int i = 0; i < 5; ++i) signals = signals || sig[i] > 0;
  if (signals) text += "\nSignal definitions:\n";
  if (sig[5] > 0) text += "\nModel parameters:\n";
  return text;
}

inline void expectListing(const std::vector<int>& sig, const std::vector<int>& dim,
                          bool analyticJacobian = false) {
  // Drops whatever was captured earlier, so that the comparison sees the listing alone. A caller
  // that wants to check the messages of the set-up must do so before this call.
  capturedMessages().clear();
  // Status starts at a nonzero value, so the check for 0 also proves that the listing wrote it.
  int a = 0, b = 0, status = 9;
  listBlockDescription(&a, &b, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(capturedMessages(), expectedListing(sig, dim, analyticJacobian));
}

// One initial-variable entry as the model declares it.
struct ExpectedEntry {
  const char* name;
  const char* description;
  int category;
  int kind;
  double value;
  // The defaults let most rows stop at the value. A row that sets the data type must spell out the
  // nominal as well, as the fields are filled in order.
  double nominal = 1.0;
  int dataType = dataTypeReal;
};

inline void expectInitialVariables(const std::vector<ExpectedEntry>& expected) {
  // A failed ASSERT returns from this helper only, so the caller still goes on to release its
  // set-up. Stopping here keeps the loop from indexing past the entries when the model has fewer
  // than expected.
  ASSERT_EQ(initialVariableCount(), static_cast<int>(expected.size()));
  int np, nx, ny, nu, nw, ns;
  InitialVariable* entries = nullptr;
  // Names, descriptions and entries are parallel arrays: index i means the same variable in all
  // three, in the order in which the expected rows must be given.
  const char** names = getInitialVariables(&np, &nx, &ny, &nu, &nw, &ns, &entries);
  const char** descriptions = getInitialVariableDescriptions();
  ASSERT_NE(names, nullptr);
  for (size_t i = 0; i < expected.size(); ++i) {
    const ExpectedEntry& e = expected[i];
    SCOPED_TRACE(e.name);
    EXPECT_STREQ(names[i], e.name);
    EXPECT_STREQ(descriptions[i], e.description);
    EXPECT_EQ(initialVariableCategory(entries[i].flags), e.category);
    EXPECT_EQ(initialVariableKind(entries[i].flags), e.kind);
    EXPECT_EQ(initialVariableDataType(entries[i].flags), e.dataType);
    // The comparison is exact, without tolerance, so the expected literal must yield the very
    // double that the model declares.
    EXPECT_EQ(entries[i].value, e.value);
    EXPECT_EQ(entries[i].nominal, e.nominal);
  }
}

}  // namespace blocktest

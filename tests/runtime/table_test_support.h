// Shared fixture of the table tests: the run-time fixture with an empty table registry
// and file cache, a working directory for table files, and the error text a table
// operation reports.
#pragma once

#include <fstream>
#include <string>

#include "runtime/interpolation_tables.h"
#include "runtime/runtime_test_support.h"
#include "support/test_fixtures.h"

namespace table_test {

class TableTest : public runtime_test::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    trvTableFreeFiles();
  }
  void TearDown() override {
    trvTableFreeFiles();
    RuntimeTest::TearDown();
  }

  // Writes a table file into the test's directory; returns its path.
  std::string tableFile(const std::string& name, const std::string& text) {
    const std::string path = dir_.file(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // The message of a model error raised by body: the text between the time line and the
  // stack of functions ("" when body completed).
  template <class Body>
  std::string messageOf(Body&& body) {
    const std::string report = errorOf(body);
    if (report.empty()) return report;
    const std::string head = "The following error was detected at time: 0\n";
    const size_t start = report.find(head);
    std::string text = start == std::string::npos ? report : report.substr(start + head.size());
    const size_t stack = text.find("\nThe stack of functions is:");
    if (stack != std::string::npos) return text.substr(0, stack);
    return text.empty() ? text : text.substr(0, text.size() - 1);   // the line end added
  }

  TemporaryDirectory dir_;
};

}  // namespace table_test

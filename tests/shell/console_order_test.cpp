// The console keeps the order of the messages when standard output and standard error
// go to one file (a pipe or a redirection), with and without a log file.
#include <gtest/gtest.h>

#include <string>

#include "support/test_fixtures.h"

namespace {

TEST(ConsoleOrder, InformationBeforeAnErrorStaysBeforeIt) {
  for (const char* log : {"nolog", "trlog.txt"}) {
    TemporaryDirectory dir;
    const std::string out = runCommand(programPath("tarvrun") + " -w " + log + " -k", dir).out;
    const size_t started = out.find("tarvrun started\n");
    const size_t error = out.find("\n... Error message from tarvrun\n");
    const size_t usage = out.find("  Usage: tarvrun ");
    ASSERT_NE(started, std::string::npos) << out;
    ASSERT_NE(error, std::string::npos) << out;
    ASSERT_NE(usage, std::string::npos) << out;
    EXPECT_LT(started, error) << log << ":\n" << out;
    EXPECT_LT(error, usage) << log << ":\n" << out;
  }
}

}  // namespace

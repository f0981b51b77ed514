// The console keeps the order of the messages when standard output and standard error
// go to one file (a pipe or a redirection), with and without a log file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "program_runner.h"

namespace {

TEST(ConsoleOrder, InformationBeforeAnErrorStaysBeforeIt) {
  for (const char* log : {"nolog", "trlog.txt"}) {
    ScratchDirectory dir;
    const std::string command = "cd " + dir.path().string() + " && " + programPath("tarvrun") +
                                " -w " + log + " -k > out.txt 2>&1";
    ASSERT_NE(std::system(command.c_str()), -1);
    const std::string out = dir.read("out.txt");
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

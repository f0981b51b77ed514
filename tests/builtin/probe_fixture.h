// Tests that run modelprobe from outside, in a directory of their own holding the shipped
// draw profile, and read the "NAME = VALUE" lines it prints.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "builtin/draw_profile_fixture.h"
#include "support/test_fixtures.h"

class ModelProbeTest : public ::testing::Test {
 protected:
  void SetUp() override { writeShippedDrawProfile(dir); }
  ProgramResult probe(const std::vector<std::string>& args) {
    return runProgram(programPath("modelprobe"), args, dir);
  }
  // The printed values by name, as printed (the call, observer and store lines left out).
  static std::map<std::string, std::string> values(const std::string& out) {
    std::map<std::string, std::string> v;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      const std::size_t at = line.find(" = ");
      if (at != std::string::npos && line.rfind("call ", 0) != 0 && line.rfind("link ", 0) != 0 &&
          line.rfind("pass ", 0) != 0)
        v[line.substr(0, at)] = line.substr(at + 3);
    }
    return v;
  }
  TemporaryDirectory dir;
};

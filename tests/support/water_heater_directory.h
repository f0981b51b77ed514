// A fresh working directory for the built-in water heater: the shipped draw profile
// copied in and the input file "trin.txt" written by the program's -i.
#pragma once

#include <string>

#include "support/test_fixtures.h"

class WaterHeaterDirectory : public WorkDirectory {
 protected:
  static std::string program() { return programPath("tarvrun"); }
  void SetUp() override {
    fs::copy_file(std::string(TARVRUN_SOURCE_DIR) + "/model/data/StorageTankDrawProfile.txt",
                  file("StorageTankDrawProfile.txt"));
    const ProgramResult generated = run(program() + " -i");
    ASSERT_EQ(generated.exitCode, 0) << generated.out;
  }
};

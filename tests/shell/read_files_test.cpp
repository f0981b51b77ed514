// The files a run reads, as isReadFile tells them to the writers of further outputs: by
// name, the draw profile of the built-in model and the default input-signal file (until
// the model is known to have no inputs) besides the files the command line names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/simulator_state.h"
#include "common/state_record.h"
#include "shell/command_line.h"
#include "shell/output_names.h"
#include "support/command_line_words.h"

namespace {

TEST(ReadFiles, NamesTheFilesARunReads) {
  resetSimulatorState();
  const CommandLine plain = parse({"-s"});
  for (const char* name : {"trin.txt", "tru.txt", "StorageTankDrawProfile.txt"})
    EXPECT_TRUE(isReadFile(plain, name)) << name;
  for (const char* name : {"trres.txt", "trlog.txt", "trfinal.txt", "success", "status"})
    EXPECT_FALSE(isReadFile(plain, name)) << name;

  const CommandLine named = parse({"-s", "-u", "u.mat", "-d", "defaults.txt", "in.txt"});
  for (const char* name : {"in.txt", "u.mat", "defaults.txt", "StorageTankDrawProfile.txt"})
    EXPECT_TRUE(isReadFile(named, name)) << name;
  EXPECT_FALSE(isReadFile(named, "tru.txt"));
  EXPECT_FALSE(isReadFile(named, "trin.txt"));

  // Once the model set-up took dimensions without inputs, "tru.txt" is not read.
  SimulatorState& s = currentState();
  s.integration.dim9 = 10;
  s.integration.nu = 0;
  EXPECT_FALSE(isReadFile(plain, "tru.txt"));
  s.integration.nu = 2;
  EXPECT_TRUE(isReadFile(plain, "tru.txt"));
  resetSimulatorState();
}

}  // namespace

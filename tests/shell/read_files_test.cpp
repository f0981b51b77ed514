// The files a run reads, as isReadFile tells them to the writers of further outputs: by
// name, the draw profile of the built-in model besides the files the command line names.
// The built-in model has no inputs, so the default input-signal file is not among them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/state_record.h"
#include "shell/command_line.h"
#include "shell/output_names.h"
#include "support/command_line_words.h"

namespace {

TEST(ReadFiles, NamesTheFilesARunReads) {
  resetSimulatorState();
  const CommandLine plain = parse({"-s"});
  for (const char* name : {"trin.txt", "StorageTankDrawProfile.txt"})
    EXPECT_TRUE(isReadFile(plain, name)) << name;
  for (const char* name :
       {"tru.txt", "trres.txt", "trlog.txt", "trfinal.txt", "success", "status"})
    EXPECT_FALSE(isReadFile(plain, name)) << name;

  const CommandLine named = parse({"-s", "-u", "u.mat", "-d", "defaults.txt", "in.txt"});
  for (const char* name : {"in.txt", "u.mat", "defaults.txt", "StorageTankDrawProfile.txt"})
    EXPECT_TRUE(isReadFile(named, name)) << name;
  EXPECT_FALSE(isReadFile(named, "tru.txt"));
  EXPECT_FALSE(isReadFile(named, "trin.txt"));
}

}  // namespace

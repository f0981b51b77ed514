// The settings image: defaults, release, deep copy.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "datafiles/settings_image.h"

namespace {

// An image with a grid and three entries, all owned.
void fillImage(SimulatorSettings* s, bool withDescriptions) {
  s->ntgrid = 2;
  s->tgrid = static_cast<double*>(malloc(2 * sizeof(double)));
  s->tgrid[0] = 0.0;
  s->tgrid[1] = 1.5;
  s->ni = 3;
  s->np = s->ndp = 1;
  s->nx = 1;
  s->names = static_cast<char**>(calloc(3, sizeof(char*)));
  s->variables = static_cast<InitialVariable*>(calloc(3, sizeof(InitialVariable)));
  const char* names[3] = {"p", "x", "der(x)"};
  for (int i = 0; i < 3; ++i) {
    s->names[i] = copySettingsText(names[i]);
    s->variables[i].value = i + 0.5;
    s->variables[i].flags = (i + 1) << 8;
  }
  if (withDescriptions) {
    s->descriptions = static_cast<char**>(calloc(3, sizeof(char*)));
    s->descriptions[0] = copySettingsText("a parameter");
    s->descriptions[2] = nullptr;  // an entry without description
    s->descriptions[1] = copySettingsText("a state");
  }
}

TEST(SettingsImage, DefaultsOfANewImage) {
  SimulatorSettings* s = newSimulatorSettings();
  ASSERT_NE(s, nullptr);
  // experiment
  EXPECT_EQ(s->StartTime, 0.0);
  EXPECT_EQ(s->StopTime, 0.0);
  EXPECT_EQ(s->Increment, 0.0);
  EXPECT_EQ(s->nInterval, 100);
  EXPECT_EQ(s->Tolerance, 1e-4);
  EXPECT_EQ(s->MaxFixedStep, 0.0);
  EXPECT_EQ(s->Algorithm, 8);
  // method
  const int ints[] = {s->grid, s->nt, s->dense, s->evgrid, s->evu, s->evuord, s->error, s->jac,
                      s->xd0c, s->f3, s->f4, s->f5, s->debug, s->pdebug, s->fmax, s->ordmax,
                      s->eviter, s->fexcep, s->shared, s->memkey};
  const int expectedInts[] = {1, 1, 3, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0, 20, 1, 1, 2473};
  for (size_t k = 0; k < sizeof ints / sizeof ints[0]; ++k) EXPECT_EQ(ints[k], expectedInts[k]) << k;
  EXPECT_EQ(s->hmax, 0.0);
  EXPECT_EQ(s->hmin, 0.0);
  EXPECT_EQ(s->h0, 0.0);
  EXPECT_EQ(s->teps, 2e-14);
  EXPECT_EQ(s->eveps, 1e-10);
  EXPECT_EQ(s->delaym, 1e-6);
  EXPECT_EQ(s->tscale, 1.0);
  // output
  const int flags[] = {s->lprec, s->lx, s->lxd, s->lu, s->ly, s->lz, s->lw,
                       s->la, s->lperf, s->levent, s->lres, s->lshare, s->lform};
  const int expectedFlags[] = {0, 1, 0, 0, 1, 0, 1, 1, 0, 0, 1, 0, 1};
  for (int k = 0; k < 13; ++k) EXPECT_EQ(flags[k], expectedFlags[k]) << k;
  EXPECT_EQ(s->ntgrid, 0);
  EXPECT_EQ(s->tgrid, nullptr);
  EXPECT_EQ(s->ni, 0);
  EXPECT_EQ(s->names, nullptr);
  EXPECT_EQ(s->descriptions, nullptr);
  EXPECT_EQ(s->variables, nullptr);
  deleteSimulatorSettings(s);
}

TEST(SettingsImage, InitResetsValuesAndPointersWithoutReleasing) {
  SimulatorSettings s;
  fillImage(&s, false);
  SimulatorSettings kept = s;  // the arrays, to be released by hand
  s.Algorithm = 4;
  s.lform = 0;
  initSimulatorSettings(&s);
  EXPECT_EQ(s.Algorithm, 8);
  EXPECT_EQ(s.lform, 1);
  EXPECT_EQ(s.tgrid, nullptr);
  EXPECT_EQ(s.names, nullptr);
  EXPECT_EQ(s.ni, 0);
  freeSimulatorSettings(&kept);  // the arrays were not released by init
}

TEST(SettingsImage, FreeReleasesArraysAndKeepsSettings) {
  for (bool withDescriptions : {false, true}) {
    SimulatorSettings s;
    fillImage(&s, withDescriptions);
    s.StopTime = 7.0;
    freeSimulatorSettings(&s);
    EXPECT_EQ(s.StopTime, 7.0);
    EXPECT_EQ(s.ntgrid, 0);
    EXPECT_EQ(s.tgrid, nullptr);
    EXPECT_EQ(s.ni, 0);
    EXPECT_EQ(s.np, 0);
    EXPECT_EQ(s.nx, 0);
    EXPECT_EQ(s.ndp, 0);
    EXPECT_EQ(s.names, nullptr);
    EXPECT_EQ(s.descriptions, nullptr);
    EXPECT_EQ(s.variables, nullptr);
    freeSimulatorSettings(&s);  // a second release finds nothing to free
  }
  freeSimulatorSettings(nullptr);
}

TEST(SettingsImage, CopyIsDeep) {
  SimulatorSettings s;
  fillImage(&s, true);
  s.Tolerance = 1e-7;
  SimulatorSettings* c = copySimulatorSettings(&s);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Tolerance, 1e-7);
  ASSERT_EQ(c->ni, 3);
  ASSERT_EQ(c->ntgrid, 2);
  EXPECT_NE(c->tgrid, s.tgrid);
  EXPECT_NE(c->names, s.names);
  EXPECT_NE(c->variables, s.variables);
  EXPECT_EQ(c->tgrid[1], 1.5);
  EXPECT_STREQ(c->names[2], "der(x)");
  EXPECT_NE(c->names[2], s.names[2]);
  EXPECT_STREQ(c->descriptions[1], "a state");
  EXPECT_EQ(c->descriptions[2], nullptr);
  EXPECT_EQ(c->variables[1].value, 1.5);
  EXPECT_EQ(initialVariableCategory(c->variables[1].flags), categoryState);
  // Releasing the original leaves the copy intact.
  freeSimulatorSettings(&s);
  EXPECT_STREQ(c->names[0], "p");
  deleteSimulatorSettings(c);
  EXPECT_EQ(copySimulatorSettings(nullptr), nullptr);
}

// Texts in the image's text block go with the block; texts of their own are freed one by
// one, also when they replace a block text; a copy owns every text on its own (the
// sanitizer build finds a wrong or missing release).
TEST(SettingsImage, TextBlockTextsAreReleasedWithTheBlock) {
  SimulatorSettings* s = newSimulatorSettings();
  ASSERT_NE(s, nullptr);
  s->ni = 2;
  s->names = static_cast<char**>(calloc(2, sizeof(char*)));
  s->descriptions = static_cast<char**>(calloc(2, sizeof(char*)));
  s->variables = static_cast<InitialVariable*>(calloc(2, sizeof(InitialVariable)));
  static const char texts[] = "a\0b\0first";
  s->textBlock = static_cast<char*>(malloc(sizeof texts));
  s->textBlockSize = sizeof texts;
  memcpy(s->textBlock, texts, sizeof texts);
  s->names[0] = s->textBlock;
  s->names[1] = s->textBlock + 2;
  s->descriptions[0] = s->textBlock + 4;
  s->descriptions[1] = copySettingsText("own");
  EXPECT_TRUE(settingsTextInBlock(s, s->names[1]));
  EXPECT_TRUE(settingsTextInBlock(s, s->textBlock + sizeof texts - 1));
  EXPECT_FALSE(settingsTextInBlock(s, s->textBlock + sizeof texts));
  EXPECT_FALSE(settingsTextInBlock(s, s->descriptions[1]));
  EXPECT_FALSE(settingsTextInBlock(s, nullptr));
  // A block text replaced by one of its own.
  s->descriptions[0] = copySettingsText("replaced");

  SimulatorSettings* c = copySimulatorSettings(s);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->textBlock, nullptr);
  EXPECT_EQ(c->textBlockSize, 0u);
  EXPECT_STREQ(c->names[1], "b");
  EXPECT_STREQ(c->descriptions[0], "replaced");
  EXPECT_FALSE(settingsTextInBlock(s, c->names[0]));

  // The arrays go, the block stays with its owner until the image is released.
  char** names = s->names;
  s->names = static_cast<char**>(calloc(2, sizeof(char*)));
  freeImageTexts(s, names, 2);
  EXPECT_STREQ(s->textBlock, "a");
  deleteSimulatorSettings(s);
  deleteSimulatorSettings(c);
}

}  // namespace

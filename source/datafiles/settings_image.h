// Creation, defaults, copying and release of a settings image (SimulatorSettings).
#pragma once

#include "datafiles/simulator_settings.h"

// A new image with the defaults, or null with the allocation message in LastErrorText.
// Release with deleteSimulatorSettings.
SimulatorSettings* newSimulatorSettings();
// Releases what the image owns and the image itself (null: nothing).
void deleteSimulatorSettings(SimulatorSettings* s);
// Sets every field to its default; the arrays are not released, only their pointers reset.
void initSimulatorSettings(SimulatorSettings* s);
// Releases the grid, the entries, the names, the descriptions and the text block, and resets
// ntgrid, the nine dimensions and the pointers; the image itself stays. Null: nothing.
void freeSimulatorSettings(SimulatorSettings* s);
// A deep copy (grid, names, entries, descriptions when present; every text copied on its
// own, no text block), or null with the allocation message in LastErrorText (the partial
// copy released).
SimulatorSettings* copySimulatorSettings(const SimulatorSettings* s);

// Text copy with malloc (null for null); null when memory is short.
char* copySettingsText(const char* text);
// Frees count texts and the array (null array: nothing).
void freeSettingsTexts(char** texts, int count);
// Whether the text lies in the image's text block (released with the block, not by itself).
bool settingsTextInBlock(const SimulatorSettings* s, const char* text);
// Frees the array and those of its count texts that do not lie in owner's text block
// (null array: nothing). The block stays with its owner.
void freeImageTexts(const SimulatorSettings* owner, char** texts, int count);

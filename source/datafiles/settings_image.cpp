// Creation, defaults, copying and release of a settings image.
#include "datafiles/settings_image.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "datafiles/input_file.h"
#include "common/messages.h"

namespace {

// Manages the heap storage behind a settings image: its grid, entries, names and descriptions. A
// text is either an allocation of its own or lies inside the image's one text block, and releasing
// sorts the two by address so that block texts are not freed singly. Copying starts from a plain
// assignment, detaches what the source owns, then duplicates array by array. A copy that fails
// midway goes through the same release path as a finished image.
void setAllocationMessage() {
  setLastErrorText(inputFileMessages[inputFileNoStorage], strerror(errno ? errno : ENOMEM));
}

}  // namespace

char* copySettingsText(const char* text) {
  if (!text) return nullptr;
  size_t n = strlen(text);
  // The extra byte holds the terminator, so an empty text still yields an allocation and null
  // stays reserved for failure.
  char* copy = static_cast<char*>(malloc(n + 1));
  if (copy) memcpy(copy, text, n + 1);
  return copy;
}

void freeSettingsTexts(char** texts, int count) {
  if (!texts) return;
  for (int i = 0; i < count; ++i) free(texts[i]);
  free(texts);
}

bool settingsTextInBlock(const SimulatorSettings* s, const char* text) {
  if (!s || !s->textBlock || !text) return false;
  // Compared as addresses: the text may belong to any allocation.
  const uintptr_t at = reinterpret_cast<uintptr_t>(text);
  const uintptr_t start = reinterpret_cast<uintptr_t>(s->textBlock);
  // The first test keeps the unsigned subtraction from wrapping. The end is exclusive: a block of
  // 10 bytes at 1000 covers 1000 to 1009.
  return at >= start && at - start < s->textBlockSize;
}

void freeImageTexts(const SimulatorSettings* owner, char** texts, int count) {
  if (!texts) return;
  for (int i = 0; i < count; ++i)
    if (!settingsTextInBlock(owner, texts[i])) free(texts[i]);
  free(texts);
}

void initSimulatorSettings(SimulatorSettings* s) {
  if (s) *s = SimulatorSettings{};
}

SimulatorSettings* newSimulatorSettings() {
  SimulatorSettings* s = new (std::nothrow) SimulatorSettings{};
  if (!s) setAllocationMessage();
  return s;
}

void deleteSimulatorSettings(SimulatorSettings* s) {
  if (!s) return;
  freeSimulatorSettings(s);
  delete s;
}

void freeSimulatorSettings(SimulatorSettings* s) {
  if (!s) return;
  free(s->tgrid);
  free(s->variables);
  // Texts go before the block, because the address test needs textBlock and textBlockSize still
  // set, and ni still has to count them.
  freeImageTexts(s, s->names, s->ni);
  freeImageTexts(s, s->descriptions, s->ni);
  free(s->textBlock);
  s->textBlock = nullptr;
  s->textBlockSize = 0;
  s->tgrid = nullptr;
  s->ntgrid = 0;
  s->variables = nullptr;
  s->names = nullptr;
  s->descriptions = nullptr;
  s->ndp = s->nip = s->nlp = s->np = s->nx = s->nu = s->ny = s->nw = s->ni = 0;
}

SimulatorSettings* copySimulatorSettings(const SimulatorSettings* s) {
  if (!s) return nullptr;
  SimulatorSettings* c = newSimulatorSettings();
  if (!c) return nullptr;
  *c = *s;
  // Until these pointers are reset they are the source's, and releasing the copy would free the
  // source's storage.
  c->tgrid = nullptr;
  c->names = nullptr;
  c->descriptions = nullptr;
  c->variables = nullptr;
  c->textBlock = nullptr;
  c->textBlockSize = 0;
  c->ntgrid = 0;
  c->ni = 0;
  // A negative count is treated as no entries.
  int ni = s->ni > 0 ? s->ni : 0;
  bool ok = true;
  if (s->tgrid && s->ntgrid > 0) {
    c->tgrid = static_cast<double*>(malloc(sizeof(double) * s->ntgrid));
    if (c->tgrid) {
      memcpy(c->tgrid, s->tgrid, sizeof(double) * s->ntgrid);
      c->ntgrid = s->ntgrid;
    } else {
      ok = false;
    }
  }
  if (ok && ni > 0) {
    // The texts are counted by ni: allocate the arrays zeroed so that a partial copy
    // can be released by freeSimulatorSettings.
    c->ni = ni;
    if (s->names) {
      c->names = static_cast<char**>(calloc(ni, sizeof(char*)));
      ok = c->names != nullptr;
      for (int i = 0; ok && i < ni; ++i) {
        c->names[i] = copySettingsText(s->names[i]);
        // A null source text stays null in the copy; only a text that was there and could not be
        // duplicated is a failure.
        if (s->names[i] && !c->names[i]) ok = false;
      }
    }
    if (ok && s->descriptions) {
      c->descriptions = static_cast<char**>(calloc(ni, sizeof(char*)));
      ok = c->descriptions != nullptr;
      for (int i = 0; ok && i < ni; ++i) {
        c->descriptions[i] = copySettingsText(s->descriptions[i]);
        if (s->descriptions[i] && !c->descriptions[i]) ok = false;
      }
    }
    if (ok && s->variables) {
      c->variables = static_cast<InitialVariable*>(malloc(sizeof(InitialVariable) * ni));
      ok = c->variables != nullptr;
      if (ok) memcpy(c->variables, s->variables, sizeof(InitialVariable) * ni);
    }
  }
  if (!ok) {
    setAllocationMessage();
    deleteSimulatorSettings(c);
    return nullptr;
  }
  return c;
}

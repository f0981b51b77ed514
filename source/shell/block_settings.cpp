// The block settings store: model proposals (BLO3DD, BLO3DI, BLO3DE, BLO3UX, texts),
// the integration settings the model reads back (BLO3SID, BLO3SII) and blosst.
#include "shell/block_settings.h"

#include <cstdio>
#include <cstring>

#include "common/bounded_copy.h"
#include "common/error_texts.h"
#include "common/simulator_state.h"
#include "common/work_storage.h"

namespace {

// All setters and getters go through the current simulator state, so proposals made under one
// state are not seen under another.
BlockSettings& settings() { return currentState().block.settings; }

// Every refused call is a warning (level 0, printed one level higher).
void warn(int code, int i1, int i2 = 0) {
  const int level = 0;
  const int ints[2] = {i1, i2};
  reportBlockError(&code, "", &level, ints, nullptr, nullptr, "", nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr, 0);
}

// Copies a stored text without its trailing blanks into out (width includes the terminator).
void trimmedCopy(char* out, int width, const char* text) {
  // A null or zero-width target is left untouched, not even terminated.
  if (!out || width <= 0) return;
  int n = static_cast<int>(std::strlen(text));
  while (n > 0 && text[n - 1] == ' ') --n;
  // Blanks are dropped before the cut, so width 5 turns "ab   " into "ab" and "abcdefg" into
  // "abcd".
  if (n > width - 1) n = width - 1;
  std::memcpy(out, text, static_cast<size_t>(n));
  out[n] = '\0';
}

}  // namespace

// Clears the whole store, then sets the defaults that are not zero. It has to run before the model
// makes its proposals, because it also wipes texts, text flags and the blosst step.
void resetBlockSettings(int* IERR) {
  BlockSettings& s = settings();
  s = BlockSettings{};
  // A default at index k is what type k + 1 addresses: BLO3SID type 4 reads 1e-10 until
  // putIntegrationSettings replaces it, and BLO3DD type 6 overrides the 1e-4 of the block values.
  const double integrationDoubles[5] = {0.0, 0.0, 0.0, 1e-10, 1e-4};
  const double blockDoubles[8] = {0.0, 0.0, 0.0, 0.0, 0.0, 1e-4, 0.0, 0.0};
  const int integrationInts[4] = {2, 100, 20, 0};
  const int blockInts[6] = {0, 0, 0, 3, 2, 0};
  std::memcpy(s.integrationDoubles, integrationDoubles, sizeof integrationDoubles);
  std::memcpy(s.blockDoubles, blockDoubles, sizeof blockDoubles);
  std::memcpy(s.integrationInts, integrationInts, sizeof integrationInts);
  std::memcpy(s.blockInts, blockInts, sizeof blockInts);
  // -1 marks that setBlockInfo has not been called yet. Zero would not do, because it is a valid
  // length.
  s.scalingLength = -1;
  s.gu = 1;
  *IERR = 0;
}

// Opens the way for BLO3DE: length is the number of scaling values it must receive, index the
// work-storage place they go to.
void setBlockInfo(int length, int index) {
  settings().scalingLength = length;
  settings().scalingIndex = index;
}

// Copies whole arrays, so the caller must provide room for 8 doubles and 6 ints.
void getBlockSettings(double* doubles, int* ints, int* gxd, int* kxd) {
  const BlockSettings& s = settings();
  std::memcpy(doubles, s.blockDoubles, sizeof s.blockDoubles);
  std::memcpy(ints, s.blockInts, sizeof s.blockInts);
  *gxd = s.gxd;
  *kxd = s.kxd;
}

void getBlockFlags(int* gu, int* fourthFlag) {
  *gu = settings().gu;
  *fourthFlag = settings().fourthFlag;
}

// Replaces all 5 doubles and 4 ints at once; the model reads them back one by one through BLO3SID
// and BLO3SII.
void putIntegrationSettings(const double* doubles, const int* ints) {
  std::memcpy(settings().integrationDoubles, doubles, sizeof settings().integrationDoubles);
  std::memcpy(settings().integrationInts, ints, sizeof settings().integrationInts);
}

void setBlockDescriptionText(const char* description, const char* version) {
  copyBounded(settings().blockDescription, sizeof settings().blockDescription, description);
  copyBounded(settings().blockVersion, sizeof settings().blockVersion, version);
}

// The flag makes getBlockHelpText return the text; without it the help reads as blank. Description
// texts have no such flag.
void setBlockHelpText(const char* help) {
  copyBounded(settings().blockHelp, sizeof settings().blockHelp, help);
  settings().textFlags[0] = 1;
}

void setModelDescriptionText(const char* description, const char* version) {
  copyBounded(settings().modelDescription, sizeof settings().modelDescription, description);
  copyBounded(settings().modelVersion, sizeof settings().modelVersion, version);
}

void setModelHelpText(const char* help) {
  copyBounded(settings().modelHelp, sizeof settings().modelHelp, help);
  settings().textFlags[1] = 1;
}

// A refused value leaves the earlier one in place. Type 1 may be negative, the types 2 to 8 may
// not: -1.0 is stored for type 1 but gives warning 1016 for type 6.
void BLO3DD(int* TYPE, double* DVAL) {
  const int type = *TYPE;
  if (type < 1 || type > 8) {
    warn(1015, type, 8);
    return;
  }
  if (type >= 2 && *DVAL < 0.0) {
    const int code = 1016, level = 0;
    reportBlockError(&code, "", &level, &type, nullptr, DVAL, "", nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr, 0);
    return;
  }
  settings().blockDoubles[type - 1] = *DVAL;
}

// The checks run in a fixed order: block info present (1017), type (1019), then length (1018). The
// length is compared only once it is known to be set, and a mismatch copies nothing.
void BLO3DE(int* TYPE, const double* DVAL, int* length) {
  BlockSettings& s = settings();
  if (s.scalingLength == -1) {
    const int code = 1017, level = 0;
    reportBlockErrorArgs(&code, "", &level);
    return;
  }
  if (*TYPE != 1) {
    warn(1019, *TYPE);
    return;
  }
  if (*length != s.scalingLength) {
    warn(1018, *length, s.scalingLength);
    return;
  }
  // A length of 0 that matches is correct but has nothing to copy, so the storage is not looked
  // up.
  if (s.scalingLength <= 0) return;
  // Only the index is kept between calls; the address is looked up each time it is needed.
  double* scaling = workDoubles(s.scalingIndex);
  if (!scaling) return;
  for (int i = 0; i < s.scalingLength; ++i) scaling[i] = DVAL[i];
}

void BLO3DI(int* TYPE, int* IVAL) {
  const int type = *TYPE, value = *IVAL;
  int code = 0;
  // Each type has its own range, and code 0 means accepted. Type 5 with value 4 gives warning 1026
  // and keeps the old value, while value 3 is stored in blockInts[4]. Types 2 and 6 share a rule
  // and a code.
  switch (type) {
    case 1: code = value > 0 ? 0 : 1022; break;
    case 2: code = value >= 0 ? 0 : 1023; break;
    case 3: code = (value == 0 || value == 1) ? 0 : 1024; break;
    case 4: code = (value >= 1 && value <= 3) ? 0 : 1025; break;
    case 5: code = (value == 2 || value == 3) ? 0 : 1026; break;
    case 6: code = value >= 0 ? 0 : 1023; break;
    default: code = 1021; break;
  }
  if (code != 0) {
    warn(code, type, value);
    return;
  }
  settings().blockInts[type - 1] = value;
}

// The flag separates a step of 0.0 from no call at all; a later call overwrites the earlier step.
void blosst(double* step) {
  settings().blosstCalled = 1;
  settings().blosstStep = *step;
}

void getBlosstStep(int* called, double* step) {
  *called = settings().blosstCalled;
  *step = settings().blosstStep;
}

// Checks the three flags one by one, so a bad one does not stop the others. Unlike BLO3DD and
// BLO3DI, a refused value is replaced by 1 instead of keeping the old setting.
void BLO3UX(int* GU, int* GXD, int* KXD) {
  BlockSettings& s = settings();
  if (*GU < 0 || *GU > 2) {
    warn(1031, *GU);
    s.gu = 1;
  } else {
    // 2 is accepted without a warning but stored as 1, so gu holds only 0 or 1 after this call.
    s.gu = *GU == 2 ? 1 : *GU;
  }
  if (*GXD < 0 || *GXD > 1) {
    warn(1032, *GXD);
    s.gxd = 1;
  } else {
    s.gxd = *GXD;
  }
  if (*KXD < 0 || *KXD > 1) {
    warn(1033, *KXD);
    s.kxd = 1;
  } else {
    s.kxd = *KXD;
  }
}

// TYPE counts from 1, so type 5 reads integrationDoubles[4]. A type outside 1 to 5 gives warning
// 1034, the value 0.0 and IERR 1, so the output is set in either case.
void BLO3SID(int* TYPE, double* DVAL, int* IERR) {
  *IERR = 0;
  if (*TYPE >= 1 && *TYPE <= 5) {
    *DVAL = settings().integrationDoubles[*TYPE - 1];
    return;
  }
  warn(1034, *TYPE);
  *DVAL = 0.0;
  *IERR = 1;
}

void BLO3SII(int* TYPE, int* IVAL, int* IERR) {
  *IERR = 0;
  if (*TYPE >= 1 && *TYPE <= 4) {
    *IVAL = settings().integrationInts[*TYPE - 1];
    return;
  }
  warn(1035, *TYPE);
  *IVAL = 0;
  *IERR = 1;
}

void getBlockDescriptionText(char* description, int descriptionWidth, char* version,
                             int versionWidth) {
  trimmedCopy(description, descriptionWidth, settings().blockDescription);
  trimmedCopy(version, versionWidth, settings().blockVersion);
}

void getModelDescriptionText(char* description, int descriptionWidth, char* version,
                             int versionWidth) {
  trimmedCopy(description, descriptionWidth, settings().modelDescription);
  trimmedCopy(version, versionWidth, settings().modelVersion);
}

// The front-end node text of a flag value 2 is blank in this system.
void getBlockHelpText(char* help, int width) {
  // Any flag value other than 1 yields an empty text, even if blockHelp has content.
  trimmedCopy(help, width, settings().textFlags[0] == 1 ? settings().blockHelp : "");
}

void getModelHelpText(char* help, int width) {
  trimmedCopy(help, width, settings().textFlags[1] == 1 ? settings().modelHelp : "");
}

// The length is measured after trimming and cutting to width, so it matches what the caller
// receives. An empty or null name reports kind 0 with length 1, so callers must test kind, not
// length, to see whether a name exists.
void getModelNameText(char* name, int width, int* length, int* kind) {
  trimmedCopy(name, width, settings().modelName);
  const int n = name ? static_cast<int>(std::strlen(name)) : 0;
  if (n > 0) {
    *kind = 1;
    *length = n;
  } else {
    *kind = 0;
    *length = 1;
  }
}

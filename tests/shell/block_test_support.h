// Support of the block-interface tests: capture of the printed messages, filling of a
// numbered text from the block-interface table, and one block set-up with its release.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "integration/error_norm_statistics.h"
#include "model/model_interface.h"
#include "shell/block_setup.h"
#include "common/error_texts.h"
#include "shell/parameter_definitions.h"
#include "shell/signal_definitions.h"
#include "shell/signal_table.h"
#include "common/simulator_state.h"
#include "common/work_storage.h"
#include "support/test_fixtures.h"

void resetSimulatorState();

namespace blocktest {

// Resets the state record and routes the messages into capturedMessages() only (no
// stream).
inline void freshState() {
  resetSimulatorState();
  currentState().messages.closed = 1;
  captureMessages();
}

// Fills a numbered text of the block-interface table: "%d" takes the next int, "%e" the
// next double, "%s" the next text.
inline std::string blockText(int code, std::vector<long> ints, std::vector<std::string> texts = {},
                             std::vector<double> reals = {}) {
  const char* t = BlockErrorTexts[code - 1000];
  std::string out;
  size_t i = 0, s = 0, r = 0;
  for (; *t; ++t) {
    if (t[0] == '%' && (t[1] == 'd' || t[1] == 's' || t[1] == 'e')) {
      char field[64];
      if (t[1] == 'd') {
        std::snprintf(field, sizeof field, "%ld", ints.at(i++));
        out += field;
      } else if (t[1] == 'e') {
        std::snprintf(field, sizeof field, "%e", reals.at(r++));
        out += field;
      } else {
        out += texts.at(s++);
      }
      ++t;
    } else {
      out += *t;
    }
  }
  return out;
}

// The results of one block set-up.
struct SetupResult {
  int INFO[3] = {};
  int DIM[20] = {};
  double startTime = -1;
  int x0 = 0, xd0 = 0, xScale = 0;
  double doubles[8] = {};
  int ints[6] = {};
  int gxd = -1, kxd = -1;
  int ierr = -1;
};

inline SetupResult runSetup() {
  SetupResult s;
  int block = 1, mode = definitionSignalTable;
  TRUSE(&block, &mode, s.INFO, s.DIM, &s.startTime, &s.x0, &s.xd0, &s.xScale, s.doubles, s.ints,
        &s.gxd, &s.kxd, &s.ierr);
  return s;
}

// Releases what a set-up (also a failed one) took.
inline void releaseSetup(const SetupResult& s) {
  freeInitialVariables();
  freeErrorNormStatistics();
  releaseSignalDefinitions();
  releaseSignalTable();
  releaseParameterDefinitions();
  releaseBlockStorage();
  int unused = 0, count = 1, type = storageDouble;
  for (int index : {s.x0, s.xd0, s.xScale}) {
    if (index != 0) {
      int i = index;
      freeWorkStorage(&i, &unused, &count, &type);
    }
  }
}

}  // namespace blocktest

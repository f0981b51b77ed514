// Message head of the simulator state: streams, names, line prefix; and the host link.
#pragma once
#include <cstdio>

#include "common/host_types.h"

struct MessageHead {
  FILE* out;                 // the log file, or stdout when there is no log
  FILE* err;                 // the log file, or stderr when there is no log
  char logFileName[256];     // "?????" after a reset
  char programName[256];     // base name, "?????" after a reset
  int linePrefix;            // 1: every line starts with the base name and " | "
  int instanceWord;          // set by the instance interface
  FILE* logFile;             // the open log file, or null (never stdout/stderr)
  int closed;                // 1 after closeLogFile: further text is dropped
  int midLine[2];            // output / error stream: the last text did not end a line
};

struct HostLink {
  MessageCallback messageCallback;
  HostRecord hostRecord;   // copy of the host record; all zero when there is none
};

// The two hooks of the instance interface on its settings copy.
struct InstanceHooks {
  InstanceSettingsHook readHook;    // after an input file was read into the copy
  InstanceSettingsHook writeHook;   // before the copy is written to a file
};

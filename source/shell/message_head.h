// Message head of the simulator state: streams, names, line prefix; and the host link.
#pragma once
#include <cstdio>

struct MessageHead {
  FILE* out;                 // the log file, or stdout when there is no log
  FILE* err;                 // the log file, or stderr when there is no log
  char logFileName[256];     // "?????" after a reset
  char programName[256];     // base name, "?????" after a reset
  int linePrefix;            // 1: every line starts with the base name and " | "
  int instanceWord;          // set by the instance interface
  FILE* logFile;             // the open log file, or null (never stdout/stderr)
  int closed;                // 1 after closeLogFile: further text is dropped
};

typedef int (*MessageCallback)(int type, const char* text);

struct HostLink {
  MessageCallback messageCallback;
  void* hostRecord;   // copy of the host record, or null
};

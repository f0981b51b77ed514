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
  int midLine[2];            // output / error stream: the last text did not end a line
};

typedef int (*MessageCallback)(int type, const char* text);

// The record an embedding host may pass to simulatorMain or to an instance; its
// words in order (pointer words are named fields here).
struct HostRecord {
  int version;                   // word 0
  int notRead1[6];               // words 1-6
  int stepQuery;                 // word 7: the block-definition dispatcher reports a step query
  void (*resetCallback)();       // word 8: replaces the model's reset (version >= 2)
  const char* modelName;         // word 9
  void* notRead2[15];            // words 10-24
  char** libraryNames;           // word 25: library-name list (version >= 8)
  void* notRead3[2];             // words 26-27
};

struct HostLink {
  MessageCallback messageCallback;
  HostRecord hostRecord;   // copy of the host record; all zero when there is none
};

/* The types an embedding host shares with the run time: the message callback, the host
   record and the settings hooks of an instance. Plain C, so that the instance interface
   (shell/instance_interface.h) can be included by a host written in C. */
#ifndef TARVRUN_COMMON_HOST_TYPES_H
#define TARVRUN_COMMON_HOST_TYPES_H

/* Receives every text the simulator prints, with its level as type (0 information,
   1 warning, 2 error); the text is then still written to the streams. */
typedef int (*MessageCallback)(int type, const char* text);

/* The record an embedding host may pass to simulatorMain or to an instance; its words in
   order (pointer words are named fields here). */
typedef struct HostRecord {
  int version;                   /* word 0 */
  int notRead1[6];               /* words 1-6 */
  int stepQuery;                 /* word 7: the block-definition dispatcher reports a step query */
  void (*resetCallback)(void);   /* word 8: replaces the model's reset (version >= 2) */
  const char* modelName;         /* word 9 */
  void* notRead2[15];            /* words 10-24 */
  char** libraryNames;           /* word 25: library-name list (version >= 8) */
  void* notRead3[2];             /* words 26-27 */
} HostRecord;

/* The in-memory image of an input file (datafiles/simulator_settings.h); opaque to C. */
struct SimulatorSettings;

/* A host hook on the settings copy of an instance: the read hook runs after an input
   file was read into the copy (before it reaches the state), the write hook before the
   copy is written to a file. */
typedef void (*InstanceSettingsHook)(struct SimulatorSettings* settings);

#endif

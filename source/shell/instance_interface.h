/* The instance interface for embedding hosts: a host program runs the model as an object.
   It creates an instance (its own simulator state record, work storage included), reads
   or writes input files, starts it, advances it in steps of time, reads and changes its
   settings between steps, linearises it and destroys it.

   Every function makes its instance the current one for the duration of the call and
   clears that again before it returns, so one thread may use instances one after the
   other, never several threads at once.

   One live instance per process: the model's own statics (evaluation entry, snapshots,
   relations, homotopy) are process-wide and the model declares "Only one model of TRblock
   possible". Create, destroy and create again work; two instances alive at the same time
   are not independent of each other.

   Plain C with C linkage. */
#ifndef TARVRUN_SHELL_INSTANCE_INTERFACE_H
#define TARVRUN_SHELL_INSTANCE_INTERFACE_H

#include <stdio.h>

#include "common/host_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* An instance: a separately allocated simulator state record. */
typedef struct SimulatorState SimulatorInstance;

/* The experiment block of the settings copy (the input file's "experiment" matrix). */
typedef struct InstanceExperiment {
  double startTime;
  double stopTime;
  double increment;      /* output increment dT */
  int nInterval;         /* number of output intervals */
  double tolerance;
  double maxFixedStep;
  int algorithm;         /* method code 1..15 */
} InstanceExperiment;

/* The method block (the input file's "method" matrix, in its order). */
typedef struct InstanceMethod {
  int grid, nt, dense, evgrid, evu, evuord, error, jac, xd0c, f3, f4, f5, debug, pdebug,
      fmax, ordmax;
  double hmax, hmin, h0, teps, eveps;
  int eviter;
  double delaym;
  int fexcep;
  double tscale;
  int shared, memkey;
} InstanceMethod;

/* The output flags (the input file's "settings" matrix). */
typedef struct InstanceOutputFlags {
  int lprec, lx, lxd, lu, ly, lz, lw, la, lperf, levent, lres, lshare, lform;
} InstanceOutputFlags;

/* The linear system of instanceLinearize: [A B; C D] column-major with leading dimension
   nx + ny, (nx + ny) rows by (nx + nu) columns, and the names of the states, inputs and
   outputs (the texts belong to the instance and live as long as it). Release with
   instanceFreeLinearSystem. */
typedef struct InstanceLinearSystem {
  int nx, nu, ny;
  const char** names;
  double* ABCD;
} InstanceLinearSystem;

/* Allocates and resets an instance, copies the host record (when given), keeps the result
   path (null: no result file) and the callback, opens the log (logPath null or "nolog":
   none). With a program name every line carries its prefix and "%s started" is printed;
   without one the given streams (when not null) take the messages. Sets up the model and
   fills the settings copy. Null when the model set-up failed. */
SimulatorInstance* instanceCreate(const HostRecord* host, const char* logPath,
                                  const char* resultPath, const char* programName,
                                  FILE* output, FILE* error, MessageCallback callback,
                                  int requestFlag);

/* Reads an input file into the settings copy; the read hook may change the copy before it
   reaches the state. Ends an active run (a new start follows). 1 read, 0 failed. */
int instanceReadInputFile(SimulatorInstance* instance, const char* path);
/* Writes the settings copy as an input file of version 1.4 (binary: MAT form), refreshed
   from the running simulation when a run is active, else from the state; the write hook
   sees the copy before it is written. 1 written, 0 failed. */
int instanceWriteInputFile(SimulatorInstance* instance, const char* path, int binary);

/* The three blocks of the settings copy, copied out or in as whole records. A new value
   reaches the run at the next start. */
void instanceGetExperiment(InstanceExperiment* destination, SimulatorInstance* instance);
void instanceSetExperiment(SimulatorInstance* instance, const InstanceExperiment* source);
void instanceGetMethod(InstanceMethod* destination, SimulatorInstance* instance);
void instanceSetMethod(SimulatorInstance* instance, const InstanceMethod* source);
void instanceGetOutputFlags(InstanceOutputFlags* destination, SimulatorInstance* instance);
void instanceSetOutputFlags(SimulatorInstance* instance, const InstanceOutputFlags* source);

void instanceSetReadHook(SimulatorInstance* instance, InstanceSettingsHook hook);
InstanceSettingsHook instanceGetReadHook(SimulatorInstance* instance);
void instanceSetWriteHook(SimulatorInstance* instance, InstanceSettingsHook hook);
InstanceSettingsHook instanceGetWriteHook(SimulatorInstance* instance);

/* For the hooks: the value of the first entry of a settings image with this name. 1 found
   (value stored), 0 no such entry. */
int instanceSettingsValue(const struct SimulatorSettings* settings, const char* name,
                          double* value);
/* Sets the value of the first entry with this name. 1 set, 0 no such entry. */
int instanceSettingsSetValue(struct SimulatorSettings* settings, const char* name,
                             double value);

/* Starts the simulation: settings checked, initial values computed, result file opened,
   integration started (nothing when a run is active). 1 started, 0 failed. */
int instanceStart(SimulatorInstance* instance);
/* Integrate until the current time plus dt, or until t, never beyond the stop time (the
   run is started first when needed). 2 the target was reached, 1 the run ended by itself
   (stop time or the model's terminate), 0 failed. */
int instanceAdvanceBy(SimulatorInstance* instance, double dt);
int instanceAdvanceTo(SimulatorInstance* instance, double t);
/* The current time while a run is active, else the start time of the settings copy. */
double instanceTime(SimulatorInstance* instance);
/* Linearises at the initial point (the run is started first when needed). 1 done, 0
   failed (the system cleared). */
int instanceLinearize(SimulatorInstance* instance, InstanceLinearSystem* system);
void instanceFreeLinearSystem(InstanceLinearSystem* system);
/* Prints a text at a level (0 information, 1 warning, 2 error) on the instance. */
void instanceMessage(SimulatorInstance* instance, int level, const char* text);

/* Ends the run (end report, terminal section and final-state file when a run is active
   and a final-state path is given; binary: MAT form), closes the log, writes the status
   files and frees the instance. Returns the success as the status files state it: the
   given value, or 0 when the final state could not be written; 2 for a null instance. */
int instanceDestroy(SimulatorInstance* instance, int success, const char* finalStatePath,
                    int finalStateBinary);

#ifdef __cplusplus
}
#endif

#endif

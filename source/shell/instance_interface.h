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
   run is started first when needed). 2 the target was reached (dt 0 or t the current time
   included), 1 the run ended by itself (stop time or the model's terminate), 0 failed; a
   dt below 0 or a t before the current time is refused with a message (0, the time
   unchanged), as is one that is not a finite number. Before the start the current time
   is the start time, and a refused advance starts nothing: the settings stay open to
   change. */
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

/* --- Signals: the model's signal table, and the values of signals between steps ---

   A signal is named by its type and index: type 1 parameter, 2 state, 3 state derivative,
   4 output, 5 input, 6 auxiliary variable (0 the time and the indicators, 8 a string
   parameter); index its place from 0 within its type. Names and other texts belong to the
   instance and live as long as it. None of these functions prints: a bad name, cursor,
   type or index is answered by the result. */

/* A signal as the table describes it: type, index, the model's attribute flags (the low
   two bits the data type: 0 real, 1 Boolean, 2 integer) and its name. */
typedef struct InstanceSignal {
  int type;
  int index;
  int flags;
  const char* name;
} InstanceSignal;

/* The number of records of the table (the time, then every declared element, aliases
   included). */
int instanceSignalRecordCount(SimulatorInstance* instance);
/* Record i (0 <= i < the record count): its name, the category index (0 states, 1 inputs,
   2 outputs, 3 indicators, 4 auxiliary variables, 5 state derivatives, 6 parameters, 7
   the time) and index of the value it stands for, its sign (an alias's own, else 1), and
   typed := 1 when its type is not 0. A string parameter or an unresolved alias gives -1
   and -1. 1 done, 0 for a bad i. */
int instanceSignalRecordInfo(SimulatorInstance* instance, int i, const char** name,
                             int* category, int* index, int* sign, int* typed);
/* Walks the records that are not aliases: start with *cursor = 0; each call gives the next
   one and moves the cursor past it. 1 found, 0 at the end. */
int instanceNextSignal(SimulatorInstance* instance, int* cursor, InstanceSignal* signal);
/* Walks the aliases the same way: the alias's name and sign (+1 or -1; 0 when it resolves
   to nothing, with a target of type -1) and the signal it stands for. */
int instanceNextAlias(SimulatorInstance* instance, int* cursor, const char** aliasName,
                      int* sign, InstanceSignal* target);
/* The record at the cursor, alias or not (not an alias: aliasName null, sign 1). 1 found,
   0 past the end. */
int instanceSignalAt(SimulatorInstance* instance, int cursor, const char** aliasName,
                     int* sign, InstanceSignal* signal);
/* The first signal that is not an alias with exactly this name. 1 found, 0 none. */
int instanceFindSignal(SimulatorInstance* instance, const char* name, InstanceSignal* signal);
/* The name of the n-th (from 0) signal of a type that is not an alias; null when none. */
const char* instanceSignalOfType(SimulatorInstance* instance, int type, int n);
/* The number of elements of type 1, 2, 4, 5 or 6; 0 for any other type. */
int instanceSignalCountOfType(SimulatorInstance* instance, int type);

/* The value of a signal: a parameter's from the parameter vector, types 2 to 6 from the
   run's current values (between steps: at the time reached). 0.0 for any other type or an
   index out of range. */
double instanceGetSignalValue(SimulatorInstance* instance, int type, int index);
/* Sets a signal. While a run is active only parameters and inputs can be set; the model
   sees a new parameter from its next evaluation on. Before a run, parameters and types 2
   to 6 (start values and the values the initial-value calculation starts from), and the
   settings copy takes the value, so that the start uses it. A value that is not a finite
   number, or one outside the limits the model gives a parameter, state or input, is
   refused. 1 set, 0 refused. */
int instanceSetSignalValue(SimulatorInstance* instance, int type, int index, double value);

/* By name, an alias included (with its sign): the value of the signal, as above. 1 found
   (value stored), 0 no such signal. */
int instanceGetSignal(SimulatorInstance* instance, const char* name, double* value);
/* By name, an alias included (the value with its sign reaches the signal it stands for).
   1 set, 0 no such signal or refused. */
int instanceSetSignal(SimulatorInstance* instance, const char* name, double value);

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

/* A host program written in C: it drives the oscillator model through the instance
   interface as an embedding host does. The model is der(x) = v, der(v) = -omega^2 x with
   x(0) = 1, v(0) = 0, so x = cos(omega t); its linearisation is A = [[0, 1], [-omega^2, 0]].
   Result files are read back with scipy.io.loadmat, input files with tarvrun-oscillator.
   Every check prints one line; the exit code is 1 when any failed. */
#define _XOPEN_SOURCE 700
#include <ftw.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/instance_interface.h"

/* Raised only by check; main reads it at the end to choose the exit code and to decide whether the
   working directory is removed or kept. */
static int failures = 0;

/* Counts a failure and carries on, so one run reports as many checks as it can. A caller that
   cannot continue after a failed check has to return by itself. */
static void check(int passed, const char* what) {
  printf("host check %s: %s\n", passed ? "ok" : "FAILED", what);
  /* Flushed each time because child processes started through system may write to the same output:
     unflushed lines could appear after theirs, or be lost if the program crashes. */
  fflush(stdout);
  if (!passed) ++failures;
}

/* Every message the instances print, as the callback receives them. */
static char messages[1 << 16];
/* Length of the text held, without its terminator. It stays at or below sizeof messages - 1
   (65535), and messages[messageLength] is the zero byte, so the buffer can be searched with strstr
   at any moment. */
static size_t messageLength = 0;

/* Appends each text to those before it, so a check can look for a message without knowing which
   call printed it. Once the buffer is full, further text is dropped silently. */
static int collectMessage(int type, const char* text) {
  (void)type;
  size_t length = strlen(text);
  /* With 65530 characters held, 65535 - 65530 leaves room for 5 more. The unsigned subtraction
     cannot wrap, because messageLength never passes the last index. */
  if (length > sizeof messages - 1 - messageLength) length = sizeof messages - 1 - messageLength;
  memcpy(messages + messageLength, text, length);
  messageLength += length;
  messages[messageLength] = '\0';
  return 0;
}

static void clearMessages(void) {
  /* Both resets are needed: the length sends the next append to the start, and the zero byte hides
     the old text from strstr until then. */
  messageLength = 0;
  messages[0] = '\0';
}

static int fileExists(const char* path) {
  struct stat s;
  return stat(path, &s) == 0;
}

/* 1 when the file begins with the text. */
static int fileStartsWith(const char* path, const char* text) {
  /* At most 255 bytes are read, so the expected text must be shorter than that to be compared in
     full. */
  char buffer[256] = {0};
  FILE* file = fopen(path, "r");
  if (file == NULL) return 0;
  size_t n = fread(buffer, 1, sizeof buffer - 1, file);
  fclose(file);
  buffer[n] = '\0';
  /* A file shorter than the text gives 0, since its terminator is compared with a character of the
     text. */
  return strncmp(buffer, text, strlen(text)) == 0;
}

/* 1 when both files hold the same bytes. */
static int sameFileContents(const char* a, const char* b) {
  FILE* fa = fopen(a, "rb");
  FILE* fb = fopen(b, "rb");
  int same = fa != NULL && fb != NULL;
  while (same) {
    int ca = fgetc(fa), cb = fgetc(fb);
    /* EOF takes part in the comparison: when one file ends earlier, EOF meets a byte and the files
       differ. Only when both end together does same stay 1. */
    if (ca != cb) same = 0;
    if (ca == EOF || cb == EOF) break;
  }
  if (fa) fclose(fa);
  if (fb) fclose(fb);
  return same;
}

/* Loads a result file with scipy and checks that its rows run from 0 to tEnd, that x
   follows cos(omega t) within 1e-6 on every row and that the rows hold doubles when
   doubles is 1. 1 when all holds. */
static int resultFollowsCosine(const char* file, double omega, double tEnd, int doubles) {
  FILE* script = fopen("check_result.py", "w");
  if (script == NULL) return 0;
  /* The arguments must keep the order of the conversions: file, end time, omega, type, omega. In
     the script, k is a one-based column of data_2 whose sign tells whether the values are negated:
     k = -3 reads column index 2 times -1. The format %.17g carries each double over without loss. */
  fprintf(script,
          "import sys, numpy as np, scipy.io\n"
          "m = scipy.io.loadmat('%s', chars_as_strings=False,\n"
          "    variable_names=['name', 'dataInfo', 'data_2'])\n"
          "names = [''.join(r).rstrip() for r in m['name'].T]\n"
          "info = m['dataInfo'].T\n"
          "d2 = m['data_2'].T\n"
          "t = d2[:, 0].astype(float)\n"
          "k = info[names.index('x')][1]\n"
          "x = d2[:, abs(k) - 1].astype(float) * (1 if k > 0 else -1)\n"
          "ok = len(t) > 10 and t[0] == 0.0 and abs(t[-1] - %.17g) < 1e-12\n"
          "ok = ok and bool(np.all(np.diff(t) >= 0))\n"
          "ok = ok and float(np.max(np.abs(x - np.cos(%.17g * t)))) < 1e-6\n"
          "ok = ok and (d2.dtype == np.float64) == %s\n"
          "print('rows', len(t), 'last', t[-1], x[-1], 'max error',\n"
          "      float(np.max(np.abs(x - np.cos(%.17g * t)))), d2.dtype)\n"
          "sys.exit(0 if ok else 1)\n",
          file, tEnd, omega, doubles ? "True" : "False", omega);
  /* Closing flushes the script to disk, which must happen before the interpreter opens it. */
  fclose(script);
  return system(TARVRUN_PYTHON " check_result.py") == 0;
}

/* The value column of the line of an input file that ends with "# <name>": the second
   number of the initial-value row. 1 found. */
static int inputFileValue(const char* path, const char* name, double* value) {
  char line[512];
  char tag[128];
  snprintf(tag, sizeof tag, "# %s", name);
  FILE* file = fopen(path, "r");
  if (file == NULL) return 0;
  int found = 0;
  while (!found && fgets(line, sizeof line, file) != NULL) {
    char* at = strstr(line, tag);
    if (at == NULL) continue;
    const char* rest = at + strlen(tag);
    /* The name must end here, otherwise "# x" would also accept a line ending in "# x1". A line
       tagged "# der(x)" does not match in the first place, since "# " is directly followed by
       "der". */
    if (*rest != '\n' && *rest != ' ' && *rest != '\0') continue;
    double kind = 0.0;
    /* A line that carries the tag but does not begin with two numbers is passed over, and the
       search goes on. */
    if (sscanf(line, "%lf %lf", &kind, value) == 2) found = 1;
  }
  fclose(file);
  return found;
}

/* --- Scenario 1: a whole run in three steps with the result file and final state --- */

static void runInSteps(const char* resultFile, const char* finalStateFile) {
  SimulatorInstance* instance =
      instanceCreate(NULL, "host.log", resultFile, "hostprogram", NULL, NULL, NULL, 0);
  check(instance != NULL, "instanceCreate of the oscillator");
  if (instance == NULL) return;

  InstanceExperiment experiment;
  /* The block is fetched, changed in three fields and set again, so the other fields keep the
     values the instance gave them. */
  instanceGetExperiment(&experiment, instance);
  check(instanceTime(instance) == experiment.startTime && experiment.startTime == 0.0,
        "instanceTime before the start is the start time");
  experiment.stopTime = 1.2;
  /* Far tighter than the 1e-6 allowed by the later comparisons with the cosine, so that
     integration error does not decide them. */
  experiment.tolerance = 1e-10;
  experiment.algorithm = 4; /* LSODAR */
  instanceSetExperiment(instance, &experiment);
  InstanceExperiment readBack;
  instanceGetExperiment(&readBack, instance);
  check(readBack.stopTime == 1.2 && readBack.algorithm == 4 && readBack.tolerance == 1e-10,
        "the experiment block reads back as set");

  InstanceMethod method;
  instanceGetMethod(&method, instance);
  InstanceMethod methodBack;
  instanceSetMethod(instance, &method);
  instanceGetMethod(&methodBack, instance);
  check(memcmp(&method, &methodBack, sizeof method) == 0, "the method block reads back as set");

  InstanceOutputFlags flags;
  instanceGetOutputFlags(&flags, instance);
  check(flags.lres == 1, "results are stored by default");
  /* resultFollowsCosine is called with doubles = 1 below and then demands 64-bit rows; without
     this flag that check would not match the file. */
  flags.lprec = 1; /* rows as doubles */
  instanceSetOutputFlags(instance, &flags);

  /* No explicit start is made: the first advance starts the run. Each time is saved at once,
     because the next advance moves it. The third step would reach 1.5 and is cut at the stop time
     1.2. */
  int first = instanceAdvanceBy(instance, 0.5);
  double t1 = instanceTime(instance);
  int second = instanceAdvanceBy(instance, 0.5);
  double t2 = instanceTime(instance);
  int third = instanceAdvanceBy(instance, 0.5);
  double t3 = instanceTime(instance);
  check(first == 2 && fabs(t1 - 0.5) < 1e-9, "advance by 0.5 reaches T = 0.5 (2)");
  check(second == 2 && fabs(t2 - 1.0) < 1e-9, "advance by 0.5 reaches T = 1 (2)");
  check((third == 1 || third == 2) && fabs(t3 - 1.2) < 1e-9,
        "advance by 0.5 stops at the stop time 1.2 (1 or 2)");
  /* The time is compared exactly with t3: a call after the end must not move it at all. */
  check(instanceAdvanceBy(instance, 0.5) == 1 && instanceTime(instance) == t3,
        "advancing after the stop time reports the end of the run");

  /* The instance is destroyed before its files are examined, because the final state is written by
     this call and the result file has to be complete when scipy loads it. */
  check(instanceDestroy(instance, 1, finalStateFile, 0) == 1, "instanceDestroy returns success");
  check(fileStartsWith("success", "Finished"), "\"success\" holds \"Finished\"");
  double x = 0.0;
  check(inputFileValue(finalStateFile, "x", &x) && fabs(x - cos(2.4)) < 1e-6,
        "the final-state file holds x(1.2) = cos(2.4)");
  check(fileStartsWith("host.log", "Log-file of program hostprogram"), "the log file is written");
  check(resultFollowsCosine(resultFile, 2.0, 1.2, 1),
        "the result file loads in scipy: rows up to 1.2, x = cos(2t), x(1.2) = cos(2.4)");
}

/* --- Scenario 2: the read and write hooks --- */

static double omegaSeenByReadHook = -1.0;
/* The start values of -1 are ones the checks refuse, so a hook that never ran is noticed. For x
   this is close but enough: cos(3) is about -0.98999, which is 0.01 away from -1 against a
   tolerance of 1e-6. */
static double omegaSeenByWriteHook = -1.0;
static double xSeenByWriteHook = -1.0;

/* Reads omega before replacing it, so the check sees the 2 of the file while the run uses 3. */
static void setOmegaThree(struct SimulatorSettings* settings) {
  instanceSettingsValue(settings, "omega", &omegaSeenByReadHook);
  instanceSettingsSetValue(settings, "omega", 3.0);
}

static void noteWrittenValues(struct SimulatorSettings* settings) {
  instanceSettingsValue(settings, "omega", &omegaSeenByWriteHook);
  instanceSettingsValue(settings, "x", &xSeenByWriteHook);
}

/* An instance without a log or program name whose messages go to collectMessage. */
static SimulatorInstance* createQuiet(const char* resultPath, const char* what) {
  SimulatorInstance* instance =
      instanceCreate(NULL, "nolog", resultPath, NULL, NULL, NULL, collectMessage, 0);
  check(instance != NULL, what);
  return instance;
}

static void runWithHooks(void) {
  SimulatorInstance* instance = createQuiet("hook.mat", "instanceCreate without a program name");
  if (instance == NULL) return;
  /* Written before any hook is set, so the file holds the model's own omega of 2, which the read
     hook is later expected to see. */
  check(instanceWriteInputFile(instance, "defaults.txt", 0) == 1,
        "instanceWriteInputFile before the start");
  instanceSetReadHook(instance, setOmegaThree);
  check(instanceGetReadHook(instance) == setOmegaThree && instanceGetWriteHook(instance) == NULL,
        "the hooks read back as set");
  check(instanceReadInputFile(instance, "defaults.txt") == 1, "instanceReadInputFile");
  check(omegaSeenByReadHook == 2.0, "the read hook sees the value of the file (omega 2)");
  /* The failed read must leave the earlier settings in force, as the checks below still expect
     omega 3. */
  check(instanceReadInputFile(instance, "missing.txt") == 0, "a missing input file fails");

  InstanceExperiment experiment;
  instanceGetExperiment(&experiment, instance);
  experiment.stopTime = 1.0;
  experiment.tolerance = 1e-10;
  experiment.algorithm = 4;
  instanceSetExperiment(instance, &experiment);
  int reached = instanceAdvanceTo(instance, 1.0);
  check(reached == 1 || reached == 2, "advance to the stop time 1");

  /* Set only now, so the values it notes come from continued.txt and not from the first file
     written. */
  instanceSetWriteHook(instance, noteWrittenValues);
  check(instanceWriteInputFile(instance, "continued.txt", 0) == 1,
        "instanceWriteInputFile during the run");
  check(omegaSeenByWriteHook == 3.0 && fabs(xSeenByWriteHook - cos(3.0)) < 1e-6,
        "the write hook sees omega 3 and the current x = cos(3)");
  check(instanceDestroy(instance, 1, NULL, 0) == 1, "instanceDestroy without a final state");
  check(!fileExists("trfinal.txt"), "no final-state file without its name");
  /* The output flags were left alone here, so the rows are expected not to be doubles. Single
     precision, with a rounding error below 1e-7 for values up to 1, still fits the 1e-6 tolerance. */
  check(resultFollowsCosine("hook.mat", 3.0, 1.0, 0), "with omega 3 from the hook x = cos(3t)");

  /* The program's output goes to a file to keep the check lines readable. It reads continued.txt,
     and the omega it took over is looked up in trinver.txt. */
  int code = system(TARVRUN_BIN_DIR "/tarvrun-oscillator -v -w nolog continued.txt out.txt"
                                    " > oscillator.out 2>&1");
  double omega = 0.0;
  check(code == 0 && inputFileValue("trinver.txt", "omega", &omega) && omega == 3.0,
        "tarvrun-oscillator -v reads the written file back with omega 3");
}

/* --- Scenario 3: no result file, linearisation, messages --- */

static void runWithoutResultFile(void) {
  /* The absence of trres.mat and trres.txt is checked below, which means something only in a
     directory where no other scenario has written. */
  if (mkdir("noresult", 0700) != 0 || chdir("noresult") != 0) {
    check(0, "a directory of its own");
    return;
  }
  /* The previous scenario used the same callback; without clearing, its text could satisfy the
     searches below. */
  clearMessages();
  SimulatorInstance* instance =
      instanceCreate(NULL, "nolog", NULL, NULL, NULL, NULL, collectMessage, 0);
  check(instance != NULL, "instanceCreate without a result path");
  if (instance == NULL) {
    /* Every way out after the chdir goes back, since the next scenario works with relative paths
       in the parent directory. */
    if (chdir("..") != 0) check(0, "back to the working directory");
    return;
  }
  check(instanceStart(instance) == 1, "instanceStart");
  check(strstr(messages, "results will NOT be written since no file given.\n") != NULL,
        "instanceStart says that no results are written");
  check(!fileExists("trres.mat") && !fileExists("trres.txt"), "no result file appears");

  InstanceLinearSystem system;
  check(instanceLinearize(instance, &system) == 1, "instanceLinearize");
  if (system.ABCD != NULL && system.nx == 2) {
    /* The matrix is stored by columns with nx + ny = 3 rows. A[0] and A[1] are the first column (0
       and -4), A[ld] and A[ld + 1], at indices 3 and 4, the second (1 and 0); index 2 belongs to
       the output row. */
    int ld = system.nx + system.ny;
    const double* A = system.ABCD;
    check(fabs(A[0]) < 1e-6 && fabs(A[ld] - 1.0) < 1e-6 && fabs(A[1] + 4.0) < 1e-6 &&
              fabs(A[ld + 1]) < 1e-6,
          "A = [[0, 1], [-4, 0]]");
    /* The names list the states first; as there are no inputs, the output follows directly at
       index 2. */
    check(system.nu == 0 && system.ny == 1 && strcmp(system.names[0], "x") == 0 &&
              strcmp(system.names[1], "v") == 0 && strcmp(system.names[2], "y") == 0,
          "the linear system names x, v and y");
  } else {
    check(0, "the linear system has two states");
  }
  instanceFreeLinearSystem(&system);

  instanceMessage(instance, 1, "a word from the host\n");
  check(strstr(messages, "a word from the host") != NULL && strstr(messages, "Warning") != NULL,
        "instanceMessage prints through the instance at its level");
  check(instanceDestroy(instance, 1, NULL, 0) == 1, "instanceDestroy after a linearisation");
  if (chdir("..") != 0) check(0, "back to the working directory");
}

/* --- Scenario 4: signals read and set by name between advances --- */

static double signalValue(SimulatorInstance* instance, const char* name) {
  /* NaN marks a signal that cannot be read. Comparisons such as fabs(value - x) < 1e-6 are false
     for NaN, so a missing name fails its check without a test of its own. */
  double value = NAN;
  if (!instanceGetSignal(instance, name, &value)) return NAN;
  return value;
}

static void runWithSignals(void) {
  SimulatorInstance* instance = createQuiet(NULL, "instanceCreate for the signals");
  if (instance == NULL) return;
  InstanceExperiment experiment;
  instanceGetExperiment(&experiment, instance);
  experiment.stopTime = 2.0;
  experiment.tolerance = 1e-10;
  experiment.algorithm = 4;
  instanceSetExperiment(instance, &experiment);

  InstanceSignal omega;
  check(instanceFindSignal(instance, "omega", &omega) && omega.type == 1 && omega.index == 0 &&
            strcmp(omega.name, "omega") == 0,
        "omega is parameter 0");
  check(instanceSignalCountOfType(instance, 2) == 2 &&
            strcmp(instanceSignalOfType(instance, 2, 1), "v") == 0,
        "two states, the second is v");
  /* The cursor starts at 0 and is moved on by instanceNextAlias. The second call comes last in the
     condition, after alias and target have been compared, because it may overwrite them; its 0
     shows that no further alias exists. */
  int cursor = 0, sign = 0;
  const char* alias = NULL;
  InstanceSignal target;
  check(instanceNextAlias(instance, &cursor, &alias, &sign, &target) &&
            strcmp(alias, "minusV") == 0 && sign == -1 && target.type == 2 &&
            target.index == 1 && strcmp(target.name, "v") == 0 &&
            !instanceNextAlias(instance, &cursor, &alias, &sign, &target),
        "the one alias, minusV, stands for -v");

  check(instanceAdvanceBy(instance, 0.5) == 2, "advance to T = 0.5 with omega 2");
  /* x = cos(2t), v = -2 sin(2t) */
  double x1 = signalValue(instance, "x"), v1 = signalValue(instance, "v");
  /* At T = 0.5 the angle is 2 * 0.5 = 1, so x is about 0.5403 and v about -1.6829. Both are kept
     as the start values of the solution after omega changes. */
  check(fabs(x1 - cos(1.0)) < 1e-7 && fabs(v1 + 2.0 * sin(1.0)) < 1e-7,
        "the states read at T = 0.5 are cos(1) and -2 sin(1)");
  check(fabs(signalValue(instance, "y") - x1) < 1e-15, "the output y reads as x");
  check(signalValue(instance, "minusV") == -v1, "the alias minusV reads as -v");
  check(signalValue(instance, "omega") == 2.0, "omega reads 2");

  check(!instanceSetSignal(instance, "x", 0.0), "a state cannot be set while the run is active");
  check(!instanceSetSignal(instance, "omega", NAN) && !instanceSetSignal(instance, "omega", -1.0) &&
            !instanceSetSignal(instance, "omega", 2000.0),
        "omega is refused as NaN and outside its range 0 to 1000");
  check(!instanceSetSignal(instance, "nosuch", 1.0), "an unknown name is refused");
  check(instanceSetSignal(instance, "omega", 3.0) && signalValue(instance, "omega") == 3.0,
        "omega set to 3 between two advances");

  check(instanceAdvanceBy(instance, 0.5) == 2 && fabs(instanceTime(instance) - 1.0) < 1e-9,
        "advance to T = 1 with omega 3");
  /* From T = 0.5 on: x = x1 cos(3 s) + v1/3 sin(3 s), v = -3 x1 sin(3 s) + v1 cos(3 s). */
  double x2 = x1 * cos(1.5) + v1 / 3.0 * sin(1.5);
  /* x and v do not jump when omega changes, so the new solution starts from x1 and v1 with s = 0.5
     and angle 3 * 0.5 = 1.5. This gives x2 of about -0.5214 and v2 of about -1.7359. */
  double v2 = -3.0 * x1 * sin(1.5) + v1 * cos(1.5);
  double x = signalValue(instance, "x"), v = signalValue(instance, "v");
  printf("after the change: x %.12f (analytic %.12f), v %.12f (analytic %.12f)\n", x, x2, v, v2);
  check(fabs(x - x2) < 1e-6 && fabs(v - v2) < 1e-6,
        "x and v follow the analytic solution with omega 3 from T = 0.5");
  /* With omega still 2, x would be cos(2), about -0.4161. The distance to -0.5214 is about 0.105,
     just over the bound, so 0.1 cannot be raised much. */
  check(fabs(x - cos(2.0)) > 0.1, "and no longer cos(2t)");
  check(fabs(signalValue(instance, "minusV") + v) < 1e-15, "the alias follows -v");
  check(instanceDestroy(instance, 1, NULL, 0) == 1, "instanceDestroy after the signals");
}

/* Callback for nftw: a result other than 0 stops the walk, so removal ends at the first entry that
   cannot be deleted. */
static int removeEntry(const char* path, const struct stat* s, int flag, struct FTW* f) {
  (void)s;
  (void)flag;
  (void)f;
  return remove(path);
}

int main(void) {
  /* An array and not a pointer to a literal, because mkdtemp writes the final name over the X
     characters. */
  char directory[] = "/tmp/tarvrun-host-XXXXXX";
  if (mkdtemp(directory) == NULL || chdir(directory) != 0) {
    fprintf(stderr, "no working directory\n");
    return 1;
  }

  runInSteps("host.mat", "final.txt");
  /* Create, destroy and create again: the same results. */
  runInSteps("host2.mat", "final2.txt");
  /* A byte-for-byte comparison: state left behind by the first instance that altered the second
     run's files would show up here. */
  check(sameFileContents("host.mat", "host2.mat") && sameFileContents("final.txt", "final2.txt"),
        "a second instance gives the same results");
  runWithHooks();
  runWithoutResultFile();
  runWithSignals();
  check(instanceDestroy(NULL, 1, NULL, 0) == 2, "instanceDestroy of a null instance returns 2");
  check(instanceTime(NULL) == 0.0 && instanceStart(NULL) == 0 && instanceAdvanceBy(NULL, 1.0) == 0,
        "calls on a null instance do nothing");

  /* The process leaves the directory before removing it. FTW_DEPTH visits the contents before
     their directory, so remove finds it empty, and FTW_PHYS keeps the walk from following symbolic
     links. */
  if (chdir("/") != 0) return 1;
  if (failures == 0)
    nftw(directory, removeEntry, 16, FTW_DEPTH | FTW_PHYS);
  else
    printf("host checks: %d failed; files kept in %s\n", failures, directory);
  return failures == 0 ? 0 : 1;
}

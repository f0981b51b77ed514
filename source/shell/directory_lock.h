// The lock a run holds on its working directory for its whole life. Two runs in one
// directory would spoil each other's files (one removes the result the other writes,
// the status files and the final state end up from different runs), so a run that
// finds the directory locked by another stops at once, before it writes or removes
// anything. The lock is advisory (flock on the directory itself, so that no lock file
// is left behind) and is released by the closing routine before the command of -c runs,
// or by the system when the process ends in any way.
#pragma once

// What taking the lock found.
enum DirectoryLockResult {
  directoryLocked = 0,        // the run holds the directory
  directoryBusy = 1,          // another run holds it: this run must not start
  directoryNotLockable = 2,   // no lock on this file system: the run goes on without it
};

// The message of a run that finds the directory busy.
constexpr const char* DirectoryBusyText =
    "Another run is using the working directory \"%.400s\":\n"
    "this run is not started, and no file is written or removed.\n";

// Takes the lock on the current working directory into the current state (nothing when
// it already holds one). directoryNotLockable prints a warning.
DirectoryLockResult lockWorkingDirectory();

// Prints DirectoryBusyText with the working directory at error level.
void reportDirectoryBusy();

// Releases the lock the current state holds (nothing when it holds none).
void unlockWorkingDirectory();

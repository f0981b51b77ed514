// The advisory lock of a run on its working directory.
#include "shell/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "common/messages.h"
#include "common/simulator_state.h"

DirectoryLockResult lockWorkingDirectory() {
  SupervisionState& s = currentState().supervision;
  if (s.directoryLocked != 0) return directoryLocked;
  // Close-on-exec: the command of -c and other children do not inherit the lock.
  const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int error = fd < 0 ? errno : 0;
  if (fd >= 0) {
    int locked;
    while ((locked = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked == 0) {
      s.directoryLocked = 1;
      s.directoryLockDescriptor = fd;
      return directoryLocked;
    }
    error = errno;
    close(fd);
    if (error == EWOULDBLOCK) return directoryBusy;
  }
  printMessageFormat(messageWarning,
                     "The working directory cannot be locked (%s):\n"
                     "another run in it would not be kept from spoiling this one.\n",
                     std::strerror(error));
  return directoryNotLockable;
}

void reportDirectoryBusy() {
  char directory[PATH_MAX];
  if (getcwd(directory, sizeof directory) == nullptr)
    std::snprintf(directory, sizeof directory, ".");
  printMessageFormat(messageError, DirectoryBusyText, directory);
}

void unlockWorkingDirectory() {
  SupervisionState& s = currentState().supervision;
  if (s.directoryLocked == 0) return;
  // Closing the only descriptor of the open directory releases its lock.
  close(s.directoryLockDescriptor);
  s.directoryLocked = 0;
  s.directoryLockDescriptor = -1;
}

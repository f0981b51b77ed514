// The one rule for removing a name that the run did not create.
#include "common/regular_file_removal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// True when what a symbolic link leads to may go with it: a regular file, or nothing
// (stat's errno: the target is absent, a path component is no directory, links loop).
// Any other failure of the look leaves the link, as its target is not known.
bool linkMayGo(const char* path, int* error) {
  struct stat target;
  if (stat(path, &target) == 0) {
    if (S_ISREG(target.st_mode)) return true;
    *error = removalNotRegular;
    return false;
  }
  if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return true;
  *error = errno;
  return false;
}

}  // namespace

int removeRegularFile(const char* path) {
  const int saved = errno;
  struct stat st;
  int outcome = removalDone;
  if (lstat(path, &st) != 0) {
    outcome = errno == ENOENT ? removalDone : errno;
  } else if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    outcome = removalNotRegular;
  } else if (S_ISREG(st.st_mode) || linkMayGo(path, &outcome)) {
    if (unlink(path) != 0 && errno != ENOENT) outcome = errno;
  }
  errno = saved;
  return outcome;
}

const char* removalReasonText(int outcome) {
  if (outcome == removalDone) return nullptr;
  if (outcome == removalNotRegular) return "not a regular file";
  const char* text = strerrordesc_np(outcome);
  return text != nullptr ? text : "unknown error";
}

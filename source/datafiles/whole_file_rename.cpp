// The rename over the run's own file, and what its failure leaves to the commit.
#include "datafiles/whole_file_rename.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "datafiles/whole_file_calls.h"
#include "datafiles/whole_file_record.h"
#include "datafiles/whole_file_temporary.h"

namespace {

// A refusal of the rename over the run's own file after which the data go into the file
// itself (RenameOutcome::refused).
bool renameRefused(int error) {
  return error == EPERM || error == EBUSY || error == EXDEV || error == ENOSYS ||
         error == EOPNOTSUPP || error == EINVAL;
}

}  // namespace

bool nameStillOpened(const WholeFile& file) {
  struct stat named {};
  if (wholeFileLookUp(file.path, &named) != 0) return errno == ENOENT;
  return S_ISREG(named.st_mode) && named.st_dev == file.device && named.st_ino == file.inode &&
         named.st_nlink == 1;
}

RenameOutcome renameOver(WholeFile* file) {
  if (wholeFileRename(file->temporary, file->path, 0) == 0) {
    std::free(file->temporary);
    file->temporary = nullptr;
    flushDirectoryOf(file->path);
    return RenameOutcome::renamed;
  }
  const int refusal = errno;
  if (refusal == EISDIR) return RenameOutcome::isDirectory;
  if (!renameRefused(refusal)) return RenameOutcome::failed;
  file->way = WholeFileWay::inPlace;
  file->reason = WholeFileReason::renameRefusal;
  file->refusal = refusal;
  return RenameOutcome::refused;
}

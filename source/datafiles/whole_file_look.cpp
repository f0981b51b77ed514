// The look at the name of a file written whole, and on a FUSE mount the size and time
// that stand in for a number the mount may give by path.
#include "datafiles/whole_file_look.h"

#include <fcntl.h>
#include <sys/statfs.h>

#include <cerrno>

#include "datafiles/whole_file_calls.h"
#include "datafiles/whole_file_temporary.h"

namespace {

constexpr long fuseMagic = 0x65735546;   // the f_type of a FUSE file system (fstatfs)

}  // namespace

bool numberedByPath(int fd) {
  struct statfs system {};
  return wholeFileFileSystem(fd, &system) == 0 && static_cast<long>(system.f_type) == fuseMagic;
}

OpenedFile openedFile(const struct stat& status, bool numberedByPath) {
  return {status.st_dev, status.st_ino, numberedByPath, status.st_size, status.st_mtim};
}

bool isOpenedFile(const struct stat& status, const OpenedFile& opened) {
  if (status.st_dev != opened.device || status.st_ino != opened.inode) return false;
  return !opened.numberedByPath ||
         (status.st_size == opened.size && status.st_mtim.tv_sec == opened.modified.tv_sec &&
          status.st_mtim.tv_nsec == opened.modified.tv_nsec);
}

NameLeads whereNameLeads(const char* path, const OpenedFile& opened) {
  struct stat named {};
  if (wholeFileLookUp(path, &named) != 0)
    return errno == ENOENT || errno == ENOTDIR ? NameLeads::elsewhere : NameLeads::unknown;
  if (isOpenedFile(named, opened)) return NameLeads::itself;
  if (!S_ISLNK(named.st_mode)) return NameLeads::elsewhere;
  if (wholeFileFollow(path, &named) != 0)
    return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? NameLeads::elsewhere
                                                                 : NameLeads::unknown;
  return isOpenedFile(named, opened) ? NameLeads::throughLink : NameLeads::elsewhere;
}

ReadBack whatHolds(const char* path, const ByteSource& contents, off_t size) {
  // Not blocking on a FIFO found there by now.
  const int fd = wholeFileOpenForReading(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0)
    return errno == ENOENT || errno == ENOTDIR || errno == ELOOP || errno == EISDIR
               ? ReadBack::other
               : ReadBack::unknown;
  struct stat status {};
  ReadBack holds = ReadBack::unknown;
  if (wholeFileStatus(fd, &status) == 0) {
    holds = ReadBack::other;
    if (S_ISREG(status.st_mode)) {
      const SameBytes same = compareRange(contents, fd, size);
      holds = same == SameBytes::same     ? ReadBack::contents
              : same == SameBytes::differ ? ReadBack::other
                                          : ReadBack::unknown;
    }
  }
  int error = errno;
  // A mount that lost its server (sshfs answers a read then with no bytes, as at the end
  // of the file) or only its answer may tell it at the close alone: whatever the reads
  // gave, the read back tells nothing then.
  if (wholeFileClose(fd) != 0 && answerMayBeLost(errno)) {
    // The first error of a mount that lost its server is the one said.
    if (holds != ReadBack::unknown || !answerMayBeLost(error)) error = errno;
    holds = ReadBack::unknown;
  }
  errno = error;
  return holds;
}

// Files written whole: a temporary file beside the target, created exclusively, takes
// the data and replaces the target by a rename once it is complete; where a rename
// cannot stand in for writing, the complete data (in the temporary file or in memory)
// are copied into the target in place, after the room for them is reserved.
#include "datafiles/whole_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/messages.h"
#include "datafiles/amat_messages.h"

namespace {

int renameFile(const char* from, const char* to) { return std::rename(from, to); }
int createFile(const char* path, int flags, mode_t mode) { return open(path, flags, mode); }
int reserveRoom(int fd, int mode, off_t offset, off_t length) {
  return fallocate(fd, mode, offset, length);
}
ssize_t writeAt(int fd, const void* data, size_t size, off_t offset) {
  return pwrite(fd, data, size, offset);
}

// The temporary file is ".<name>.<process id>.<random>.tmp" beside the target: hidden,
// named after the target and the process so that one left behind by a killed run says
// whose it was, with a random part that another user of a shared directory cannot
// foresee and take beforehand, and created with O_EXCL, so that no existing file is
// ever opened in its place.
constexpr size_t nameRoom = 100;      // characters of the target's name kept in it
constexpr size_t randomLength = 6;    // characters of the random part
constexpr size_t suffixRoom = 48;     // the dots, the process id, the random part, ".tmp"
constexpr int temporaryAttempts = 100;
constexpr size_t copyBufferSize = 16384;   // bytes moved at a time by copyInPlace
constexpr int warnedRoom = 32;             // files remembered as warned about

// The files (targets) whose copy in place was warned about in this run: the warning
// comes once a run for each. A global because it outlives every write and belongs to
// no simulator state (a file may be written before a state exists); beyond warnedRoom
// files, each copy is warned again.
char* warnedFiles[warnedRoom];

void release(WholeFile* file) {
  std::free(file->target);
  std::free(file->temporary);
  std::free(file->memory);
  if (file->targetFd >= 0) close(file->targetFd);
  *file = WholeFile{};
}

// Closes fd and keeps errno.
void closeKeepingErrno(int fd) {
  const int error = errno;
  close(fd);
  errno = error;
}

// Opens path itself from its start, as a plain writer does.
int openInPlace(const char* path, int binary, WholeFile* file) {
  release(file);
  file->stream = std::fopen(path, binary ? "wb" : "w");
  return file->stream != nullptr ? wholeFileOpened : wholeFileOpenFailed;
}

// Opens the existing target for the copy in place, without cutting it and without
// O_CREAT: a system that keeps this process from creating files in another user's
// sticky directory (fs.protected_regular) then still lets it write the file it may
// write. Returns the descriptor, or -1 with errno set.
int openTarget(const char* target) { return open(target, O_WRONLY | O_CLOEXEC); }

// A failure to create the temporary file that is the directory's refusal (its
// permissions, a read-only file system, a name too long for it), not a lack of room:
// the target may then still be written in place.
bool refusedCreation(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == ENAMETOOLONG;
}

// Says, once a run for each file, that file goes in place (and why) and, where a
// temporary file holds them, where the complete new contents are meanwhile.
void warnInPlace(const WholeFile& file) {
  int empty = -1;
  for (int i = 0; i < warnedRoom; i++) {
    if (warnedFiles[i] == nullptr) {
      if (empty < 0) empty = i;
    } else if (std::strcmp(warnedFiles[i], file.target) == 0) {
      return;
    }
  }
  if (empty >= 0) warnedFiles[empty] = strdup(file.target);
  char reason[1000];
  if (file.refusal == ENAMETOOLONG)
    std::snprintf(reason, sizeof reason, amatMsgPutInPlaceLongName, file.path,
                  std::strerror(file.refusal));
  else if (file.refusal != 0)
    std::snprintf(reason, sizeof reason, amatMsgPutInPlace, file.path, std::strerror(file.refusal));
  else
    std::snprintf(reason, sizeof reason, amatMsgPutInPlaceLinked, file.path);
  if (file.temporary == nullptr) {
    printMessage(messageWarning, reason);
    return;
  }
  // The temporary file's path whole, however long: the text is sized from it.
  const size_t size =
      std::strlen(reason) + sizeof amatMsgPutInPlaceKept + std::strlen(file.temporary);
  char* text = static_cast<char*>(std::malloc(size));
  if (text == nullptr) {
    printMessage(messageWarning, reason);
    return;
  }
  const int used = std::snprintf(text, size, "%s", reason);
  std::snprintf(text + used, size - static_cast<size_t>(used), amatMsgPutInPlaceKept,
                file.temporary);
  printMessage(messageWarning, text);
  std::free(text);
}

// Writes size bytes to fd at offset, however the system splits them; *changed is set
// once a byte reached the file. Returns false with errno set.
bool writeAllAt(int fd, const char* data, size_t size, off_t offset, bool* changed) {
  while (size > 0) {
    const ssize_t n = wholeFileWriteInPlace(fd, data, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    *changed = true;
    data += n;
    size -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

// Outcomes of reserveInTarget.
constexpr int roomReserved = 0;        // the room for the new contents is the target's
constexpr int roomNotReservable = 1;   // the file system cannot reserve room (ext2)
constexpr int roomMissing = -1;        // the new contents do not fit (errno set)

// Reserves the room for size bytes in the target of oldSize bytes (without changing its
// size, so that it keeps its old contents): within the file-size limit, and by fallocate
// where the file system can reserve. A block file system (ext4) keeps what a failed
// fallocate allocated past the end, so the file is then cut to its old size: that size
// is unchanged, so the cut frees only those blocks. Returns roomReserved,
// roomNotReservable or roomMissing (errno set).
int reserveInTarget(int to, off_t oldSize, off_t size) {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<rlim_t>(size) > limit.rlim_cur) {
    errno = EFBIG;
    return roomMissing;
  }
  if (size == 0) return roomReserved;
  int reserved = -1;
  do {
    reserved = wholeFileReserve(to, FALLOC_FL_KEEP_SIZE, 0, size);
  } while (reserved != 0 && errno == EINTR);
  if (reserved == 0) return roomReserved;
  if (errno == EOPNOTSUPP || errno == ENOSYS) return roomNotReservable;
  const int error = errno;
  if (ftruncate(to, oldSize) != 0) {
    // The blocks past the end stay allocated; the contents are as they were.
  }
  errno = error;
  return roomMissing;
}

// How far a copy into the target got.
struct CopyProgress {
  int error = 0;             // errno of the failure; 0 while there is none
  bool readFailed = false;   // the failure was a read of the temporary file
  bool changed = false;      // a byte reached the target
};

// Copies bytes begin to end of the new contents (from the temporary file's descriptor
// `from`, or from memory where from is -1) to the same offsets of the target `to`,
// stopping at the first failure, which it records in *progress.
void copyRange(const WholeFile& file, int from, int to, off_t begin, off_t end,
               CopyProgress* progress) {
  char buffer[copyBufferSize];
  for (off_t offset = begin; offset < end;) {
    const char* data = buffer;
    size_t count = static_cast<size_t>(end - offset);
    if (from < 0) {
      data = file.memory + offset;
    } else {
      const ssize_t n = pread(from, buffer, count < sizeof buffer ? count : sizeof buffer, offset);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        progress->error = n < 0 ? errno : EIO;   // the temporary file shorter than it was
        progress->readFailed = true;
        return;
      }
      count = static_cast<size_t>(n);
    }
    if (!writeAllAt(to, data, count, offset, &progress->changed)) {
      progress->error = errno;
      return;
    }
    offset += static_cast<off_t>(count);
  }
}

// Copies the complete new contents (from the temporary file's descriptor `from`, or from
// memory where from is -1) into the target's descriptor file->targetFd, which it closes.
// In order: the room is reserved, the warning given; where the file system cannot
// reserve room, the part beyond the old end is written first (where it does not fit, the
// file is cut back to its old contents); then every byte is written from the start,
// over blocks the file has, and the old excess is cut only after the last one. Returns
// wholeFileCommitted, wholeFileNoRoom or wholeFileCopyUnchanged (the target keeps its
// old contents) or wholeFileCopyFailed, with errno set on failure.
int copyInPlace(WholeFile* file, int from) {
  const int to = file->targetFd;
  file->targetFd = -1;
  struct stat source {}, target {};
  if ((from >= 0 && fstat(from, &source) != 0) || fstat(to, &target) != 0) {
    closeKeepingErrno(to);
    return wholeFileCopyUnchanged;
  }
  const off_t size = from >= 0 ? source.st_size : static_cast<off_t>(file->memorySize);
  const off_t oldSize = target.st_size;
  const int room = reserveInTarget(to, oldSize, size);
  if (room == roomMissing) {
    closeKeepingErrno(to);
    return wholeFileNoRoom;
  }
  warnInPlace(*file);
  off_t headEnd = size;
  if (room == roomNotReservable && size > oldSize) {
    // Without reserved room only the part beyond the old end needs new blocks: written
    // first, it shows whether the new contents fit before any old byte is overwritten.
    CopyProgress tail;
    copyRange(*file, from, to, oldSize, size, &tail);
    if (tail.error != 0) {
      const bool cut = ftruncate(to, oldSize) == 0;
      close(to);
      errno = tail.error;
      if (!cut) return wholeFileCopyFailed;
      return tail.readFailed ? wholeFileCopyUnchanged : wholeFileNoRoom;
    }
    headEnd = oldSize;
  }
  CopyProgress head;
  copyRange(*file, from, to, 0, headEnd, &head);
  int result = wholeFileCommitted;
  int error = head.error;
  if (error != 0) {
    // Where no old byte was overwritten, the part written or reserved past the old end
    // is cut again and the target keeps its old contents.
    result = !head.changed && ftruncate(to, oldSize) == 0 ? wholeFileCopyUnchanged
                                                          : wholeFileCopyFailed;
  } else if (ftruncate(to, size) != 0) {
    error = errno;
    result = wholeFileCopyFailed;
  }
  if (close(to) != 0 && error == 0) {
    error = errno;
    result = wholeFileCopyFailed;
  }
  errno = error;
  return result;
}

// Fills out with length (at most randomLength) characters of [0-9A-Za-z] drawn from the
// system's random source; where it has none to give (early at boot), from the clock, the
// process id and the attempt, mixed by splitmix64 (Steele, Lea and Flood 2014).
void randomPart(char* out, size_t length, int attempt) {
  static constexpr char alphabet[] =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  unsigned char bytes[randomLength] = {};
  if (length > randomLength) length = randomLength;
  if (getrandom(bytes, length, GRND_NONBLOCK) != static_cast<ssize_t>(length)) {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t state = static_cast<uint64_t>(now.tv_sec) * 1000000000u +
                     static_cast<uint64_t>(now.tv_nsec) +
                     (static_cast<uint64_t>(getpid()) << 40) + static_cast<uint64_t>(attempt);
    for (size_t i = 0; i < length; i++) {
      state += 0x9e3779b97f4a7c15u;
      uint64_t z = state;
      z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
      z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
      bytes[i] = static_cast<unsigned char>(z ^ (z >> 31));
    }
  }
  for (size_t i = 0; i < length; i++) out[i] = alphabet[bytes[i] % (sizeof alphabet - 1)];
  out[length] = '\0';
}

// Creates the temporary file beside target, owner-only (0600) until it is given the mode
// it is to have, open for reading too (a copy in place reads it back by this descriptor,
// whatever mode it is then given); its path goes into *temporary. A name already taken
// (EEXIST) is followed by another random one, temporaryAttempts times in all. Returns the
// descriptor, or -1 with errno set (EEXIST: every name tried was taken).
int createTemporary(const char* target, char** temporary) {
  const char* slash = std::strrchr(target, '/');
  const size_t directoryLength = slash != nullptr ? static_cast<size_t>(slash + 1 - target) : 0;
  const char* name = target + directoryLength;
  const size_t kept = strnlen(name, nameRoom);
  const size_t size = directoryLength + kept + suffixRoom;
  char* path = static_cast<char*>(std::malloc(size));
  if (path == nullptr) {
    errno = ENOMEM;
    return -1;
  }
  for (int attempt = 0; attempt < temporaryAttempts; attempt++) {
    char random[randomLength + 1];
    randomPart(random, randomLength, attempt);
    std::snprintf(path, size, "%.*s.%.*s.%ld.%s.tmp", static_cast<int>(directoryLength), target,
                  static_cast<int>(kept), name, static_cast<long>(getpid()), random);
    const int fd = wholeFileCreate(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd >= 0) {
      *temporary = path;
      return fd;
    }
    if (errno != EEXIST) break;
  }
  const int error = errno;
  std::free(path);
  errno = error;
  return -1;
}

// The temporary file takes over the old file's permissions and, where this process may
// give it away, its owner: the replaced file looks as the old one did, and the copy of a
// file in place is readable by no one who may not read the file. Failures leave the file
// as created (owned by this process, owner-only).
void keepAttributes(int fd, const struct stat& old) {
  if ((old.st_uid != geteuid() || old.st_gid != getegid()) && fchown(fd, old.st_uid, old.st_gid) != 0) {
    // Not permitted: the new file stays this process's own.
  }
  if (fchmod(fd, old.st_mode & 07777) != 0) {
    // The mode given at creation stays.
  }
}

// The process's umask, read without changing it where the system shows it (umask()
// sets it, and a file another thread creates meanwhile would get the mask set).
mode_t processUmask() {
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status) != nullptr)
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(status);
    if (found) return static_cast<mode_t>(mask) & 0777;
  }
  const mode_t mask = umask(022);
  umask(mask);
  return mask;
}

}  // namespace

int (*wholeFileRename)(const char* from, const char* to) = renameFile;
int (*wholeFileCreate)(const char* path, int flags, mode_t mode) = createFile;
int (*wholeFileReserve)(int fd, int mode, off_t offset, off_t length) = reserveRoom;
ssize_t (*wholeFileWriteInPlace)(int fd, const void* data, size_t size, off_t offset) = writeAt;

int wholeFileOpen(const char* path, int binary, WholeFile* file) {
  *file = WholeFile{};
  struct stat status {};
  bool exists = lstat(path, &status) == 0;
  if (!exists && errno != ENOENT) return openInPlace(path, binary, file);
  if (exists && S_ISLNK(status.st_mode)) {
    // The file the link leads to is replaced and the link stays, as when the file was
    // written through the link. A dangling link is written through as before (the
    // file it names is created).
    file->target = realpath(path, nullptr);
    if (file->target == nullptr || stat(file->target, &status) != 0)
      return openInPlace(path, binary, file);
  } else {
    file->target = strdup(path);
    if (file->target == nullptr) {
      errno = ENOMEM;
      return wholeFileOpenFailed;
    }
  }
  const char* slash = std::strrchr(file->target, '/');
  const bool noName = (slash != nullptr ? slash[1] : file->target[0]) == '\0';
  // Devices and pipes are written, not replaced; a file this process may not write is
  // refused by the open as before, not replaced behind its permissions.
  if (noName || (exists && (!S_ISREG(status.st_mode) || access(file->target, W_OK) != 0)))
    return openInPlace(path, binary, file);
  file->path = path;
  // A file with other names (hard links) is copied into, so that every name sees the
  // new contents; it is opened now, so that a refusal is reported before any data.
  const bool linked = exists && status.st_nlink > 1;
  if (linked && (file->targetFd = openTarget(file->target)) < 0) {
    const int error = errno;
    release(file);
    errno = error;
    return wholeFileOpenFailed;
  }

  const int fd = createTemporary(file->target, &file->temporary);
  if (fd < 0) {
    const int error = errno;
    if (!exists) {
      // A new file is left to the open, which names the refusal.
      if (refusedCreation(error)) return openInPlace(path, binary, file);
    } else if (refusedCreation(error)) {
      // A directory that takes no new file may still hold a file that can be written
      // (checked above): the data are gathered in memory and copied into it.
      file->refusal = error;
      if (file->targetFd < 0) file->targetFd = openTarget(file->target);
      if (file->targetFd >= 0) file->stream = open_memstream(&file->memory, &file->memorySize);
      if (file->stream != nullptr) return wholeFileOpened;
      const int failure = errno;
      release(file);
      errno = failure;
      return wholeFileOpenFailed;
    }
    // No room for it (no block, no inode, a quota), every name taken, or another
    // failure: the write fails and the target stays as it was.
    release(file);
    errno = error;
    return error == EEXIST ? wholeFileNoTemporary : wholeFileOpenFailed;
  }
  // The mode (and owner) it is to have, before any data reach it: the old file's, so
  // that the new contents are readable by no more users than the old ones; a new file's
  // as any new file gets it.
  if (exists) {
    keepAttributes(fd, status);
  } else if (fchmod(fd, 0666 & ~processUmask()) != 0) {
    // It stays owner-only.
  }
  file->stream = fdopen(fd, binary ? "wb" : "w");
  if (file->stream == nullptr) {
    const int error = errno;
    close(fd);
    unlink(file->temporary);
    release(file);
    errno = error;
    return wholeFileOpenFailed;
  }
  return wholeFileOpened;
}

int wholeFileCommit(WholeFile* file) {
  if (file->stream == nullptr) {
    release(file);
    errno = EBADF;
    return wholeFileWriteFailed;
  }
  errno = 0;
  int result = wholeFileCommitted;
  if (std::fflush(file->stream) != 0 || std::ferror(file->stream) != 0)
    result = wholeFileWriteFailed;
  int error = errno;
  // The temporary file's own descriptor, kept past the close for a copy in place (it
  // may be given a mode that lets no one read it by name).
  const int reader = result == wholeFileCommitted && file->temporary != nullptr
                         ? dup(fileno(file->stream))
                         : -1;
  const int readerError = errno;
  if (std::fclose(file->stream) != 0 && result == wholeFileCommitted) {
    result = wholeFileWriteFailed;
    error = errno;
  }
  file->stream = nullptr;
  bool renamed = false;
  if (result != wholeFileCommitted || (file->temporary == nullptr && file->targetFd < 0)) {
    // Failed, or written straight to the path (a device, a pipe, a new file).
  } else if (file->temporary == nullptr) {
    // Gathered in memory: copied into the target.
    result = copyInPlace(file, -1);
    error = errno;
  } else if (file->targetFd >= 0) {
    // A hard-linked target: the complete temporary file is copied into it.
    result = reader >= 0 ? copyInPlace(file, reader) : wholeFileWriteFailed;
    error = reader >= 0 ? errno : readerError;
  } else {
    renamed = wholeFileRename(file->temporary, file->target) == 0;
    const int refusal = errno;
    if (!renamed && (refusal == EPERM || refusal == EBUSY || refusal == EXDEV) && reader >= 0 &&
        (file->targetFd = openTarget(file->target)) >= 0) {
      // The directory keeps the target from being replaced (sticky, the file mounted on
      // its own, another file system below it): the data go into the target itself.
      file->refusal = refusal;
      result = copyInPlace(file, reader);
      error = errno;
    } else if (!renamed) {
      result = wholeFileRenameFailed;
      error = refusal;
    }
  }
  const bool kept = result == wholeFileCopyFailed || result == wholeFileCopyUnchanged;
  if (kept && reader >= 0) {
    // The temporary file stays with the complete new contents: its owner may read it.
    struct stat status {};
    if (fstat(reader, &status) == 0 &&
        fchmod(reader, (status.st_mode & 07777) | S_IRUSR | S_IWUSR) != 0) {
      // Not this process's file: it stays as it is.
    }
  }
  if (reader >= 0) close(reader);
  if (file->temporary != nullptr && !renamed && !kept) unlink(file->temporary);
  if (!kept) release(file);
  errno = result != wholeFileCommitted ? (error != 0 ? error : EIO) : 0;
  return result;
}

void wholeFileDiscard(WholeFile* file) {
  const int error = errno;
  if (file->stream != nullptr) {
    std::fclose(file->stream);
    if (file->temporary != nullptr) unlink(file->temporary);
  }
  release(file);
  errno = error;
}

void wholeFileForgetWarnings() {
  for (char*& name : warnedFiles) {
    std::free(name);
    name = nullptr;
  }
}

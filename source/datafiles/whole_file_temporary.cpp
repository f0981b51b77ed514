// Private files of whole-file writes: named after the target and the process so that one
// left behind by a killed run says whose it was, with a random part that another user of
// a shared directory cannot foresee and take beforehand, and created with O_EXCL, so that
// no existing file is ever opened in their place.
#include "datafiles/whole_file_temporary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>

#include "common/random_name_part.h"
#include "datafiles/whole_file_calls.h"

namespace {

constexpr size_t nameRoom = 100;      // bytes of the target's name kept in the name
constexpr size_t suffixRoom = 48;     // the dots, the process id, the random part, suffix
constexpr int privateAttempts = 100;  // names tried before giving up

// The files that could not be removed since the caller last took them (see LeftFiles):
// the writer's one piece of state across calls, as the record of a write reaches neither
// every function that removes a file nor the caller after a failed open.
LeftFiles leftFiles;

// The length of the part of name kept in a private file's name: at most nameRoom bytes,
// cut only where a UTF-8 character begins (never before a continuation byte, 10xxxxxx),
// so that no character is cut in half; a name that is no UTF-8 there is cut at nameRoom.
size_t keptNameLength(const char* name) {
  size_t kept = strnlen(name, nameRoom);
  const auto continues = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
  size_t cut = kept;
  while (cut > 0 && name[cut] != '\0' && continues(name[cut])) cut--;
  // Four bytes at most make a character: a longer run of continuation bytes is no UTF-8.
  if (kept - cut < 4) kept = cut;
  return kept;
}

// Reserves the size bytes a private file is to hold, again where interrupted; mode
// FALLOC_FL_KEEP_SIZE for a copy that holds only what it is filled with. Returns 0
// where they are reserved or the file system cannot reserve (it is then filled as it
// is), or -1 with errno set (no room, a quota).
int reservePrivate(int fd, int mode, off_t size) {
  if (size <= 0) return 0;
  int reserved = -1;
  do {
    reserved = wholeFileReservePrivate(fd, mode, 0, size);
  } while (reserved != 0 && errno == EINTR);
  if (reserved == 0 || errno == EOPNOTSUPP || errno == ENOSYS) return 0;
  return -1;
}

// Removes a private file that could not be filled, keeping errno.
void removePrivateFile(int fd, char* path) {
  const int error = errno;
  wholeFileClose(fd);
  removeMadeName(path);
  std::free(path);
  errno = error;
}

// Closes the filled private file fd (path) and opens it again read-only by its path,
// where that still leads to the file closed (device and inode): a close that fails is a
// file whose data were not stored, and a name that leads elsewhere by now is not the
// copy made. Returns the new descriptor, or -1 with errno set, the file closed and
// removed.
int storeAndReopen(int fd, const char* path) {
  struct stat made {};
  if (wholeFileStatus(fd, &made) != 0) {
    const int error = errno;
    wholeFileClose(fd);
    removeMadeName(path);
    errno = error;
    return -1;
  }
  if (wholeFileClose(fd) != 0) {
    removeNameOf(path, made.st_dev, made.st_ino, true);
    return -1;
  }
  const int reader =
      openSameFile(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, made);
  if (reader >= 0) return reader;
  removeNameOf(path, made.st_dev, made.st_ino, true);
  return -1;
}

// Whether $TMPDIR is a place of its own: set, and not /tmp (tried last anyway).
bool ownTemporaryDirectory() {
  const char* directory = placeDirectory(PrivatePlace::temporaryDirectory);
  return directory != nullptr && std::strcmp(directory, "/tmp") != 0;
}

// The place a private copy is tried after the places that refused it (refusals): the
// order of storePrivateCopy, $TMPDIR only where it is a place of its own.
PrivatePlace nextPlace(const PlaceRefusals& refusals) {
  if (refusals.count == 0) return PrivatePlace::beside;
  return refusals.place[refusals.count - 1] == PrivatePlace::beside && ownTemporaryDirectory()
             ? PrivatePlace::temporaryDirectory
             : PrivatePlace::systemTemporary;
}

}  // namespace

char* contentsWrittenAgain(const ContentsAgain& again, size_t* size) {
  if (again.write == nullptr) return nullptr;
  const int error = errno;
  char* bytes = nullptr;
  std::FILE* stream = open_memstream(&bytes, size);
  bool written = stream != nullptr && again.write(stream, again.context);
  if (stream != nullptr && std::fclose(stream) != 0) written = false;
  if (!written) {
    std::free(bytes);
    bytes = nullptr;
  }
  errno = error;
  return bytes;
}

bool answerMayBeLost(int error) {
  return error == ENOTCONN || error == ECONNABORTED || error == EIO || error == ETIMEDOUT ||
         error == ESTALE;
}

void noteLeftFile(const char* path, int error, LeftKind kind) {
  const int saved = errno;
  char* copy = leftFiles.count < static_cast<int>(std::size(leftFiles.path)) ? strdup(path)
                                                                             : nullptr;
  if (copy != nullptr) {
    leftFiles.path[leftFiles.count] = copy;
    leftFiles.error[leftFiles.count] = error;
    leftFiles.kind[leftFiles.count] = kind;
    leftFiles.count++;
  } else {
    leftFiles.unnamed++;
  }
  errno = saved;
}

LeftFiles takeLeftFiles() {
  const LeftFiles taken = leftFiles;
  leftFiles = LeftFiles{};
  return taken;
}

void releaseLeftFiles(LeftFiles* files) {
  for (int i = 0; i < files->count; i++) std::free(files->path[i]);
  *files = LeftFiles{};
}

bool nameIsFree(const char* path) {
  const int error = errno;
  struct stat named {};
  const bool free = wholeFileLookUp(path, &named) != 0 && (errno == ENOENT || errno == ENOTDIR);
  errno = error;
  return free;
}

bool nameLeadsTo(const char* path, int fd) {
  const int error = errno;
  struct stat named {}, file {};
  const bool leads = wholeFileLookUp(path, &named) == 0 && wholeFileStatus(fd, &file) == 0 &&
                     named.st_dev == file.st_dev && named.st_ino == file.st_ino;
  errno = error;
  return leads;
}

void noteIfMaybeMade(const char* path, int error) {
  if (answerMayBeLost(error)) noteLeftFile(path, error, LeftKind::mayBeMade);
}

namespace {

// Removes the name path (removeMadeName), where same (may be null) is the status of the
// file the name led to just before, known by its device and inode: after a removal whose
// answer may have been lost, a look that finds another file under the name tells that
// this one went.
bool removeName(const char* path, LeftKind kind, const struct stat* same) {
  const int error = errno;
  bool gone = true;
  if (wholeFileRemove(path) != 0 && errno != ENOENT) {
    const int refusal = errno;
    LeftKind left = kind;
    gone = false;
    if (answerMayBeLost(refusal)) {
      // The removal may have been carried out: the look tells where it finds nothing under
      // the name, or another file; where it fails too, the file may have been left.
      struct stat named {};
      if (wholeFileLookUp(path, &named) == 0)
        gone = same != nullptr && (named.st_dev != same->st_dev || named.st_ino != same->st_ino);
      else if (errno == ENOENT || errno == ENOTDIR)
        gone = true;
      else if (kind == LeftKind::notRemoved)
        left = LeftKind::mayBeLeft;
    }
    if (!gone) noteLeftFile(path, refusal, left);
  }
  errno = error;
  return gone;
}

}  // namespace

bool removeMadeName(const char* path, LeftKind kind) { return removeName(path, kind, nullptr); }

bool removeNameOf(const char* path, dev_t device, ino_t inode, bool privateFile,
                  LeftKind kind) {
  const int error = errno;
  struct stat named {};
  bool gone = true;
  if (wholeFileLookUp(path, &named) != 0) {
    gone = errno == ENOENT || errno == ENOTDIR;
    if (!gone && privateFile) noteLeftFile(path, errno, kind);
  } else if (S_ISREG(named.st_mode) && named.st_dev == device && named.st_ino == inode) {
    gone = removeName(path, kind, &named);
  }
  errno = error;
  return gone;
}

int openSameFile(const char* path, int flags, const struct stat& same) {
  const int fd = wholeFileOpenForReading(path, flags);
  if (fd < 0) return -1;
  struct stat opened {};
  const bool looked = wholeFileStatus(fd, &opened) == 0;
  if (looked && opened.st_dev == same.st_dev && opened.st_ino == same.st_ino) return fd;
  // A failed look keeps its own reason (a mount that lost its server).
  const int error = looked ? ESTALE : errno;
  wholeFileClose(fd);
  errno = error;
  return -1;
}

char* directoryOf(const char* path) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) return strdup(".");
  if (slash == path) return strdup("/");
  return strndup(path, static_cast<size_t>(slash - path));
}

void flushDirectoryOf(const char* path) {
  char* directory = directoryOf(path);
  if (directory == nullptr) return;
  const int fd = wholeFileOpenForReading(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::free(directory);
  if (fd < 0) return;
  if (wholeFileSync(fd, true) != 0) {
    // Ignored (see the declaration): the file's contents are on its device.
  }
  wholeFileClose(fd);
}

const char* placeDirectory(PrivatePlace place) {
  switch (place) {
    case PrivatePlace::beside:
      return nullptr;
    case PrivatePlace::temporaryDirectory: {
      const char* directory = std::getenv("TMPDIR");
      return directory != nullptr && directory[0] != '\0' ? directory : nullptr;
    }
    case PrivatePlace::systemTemporary:
      return "/tmp";
  }
  return nullptr;
}

int createPrivateFile(const char* path, const char* suffix, PrivatePlace place, char** created,
                      mode_t mode) {
  const char* slash = std::strrchr(path, '/');
  const char* name = slash != nullptr ? slash + 1 : path;
  const char* directory = path;
  size_t directoryLength = static_cast<size_t>(name - path);   // with its slash
  const char* separator = "";
  if (place != PrivatePlace::beside) {
    directory = placeDirectory(place);
    if (directory == nullptr) {
      errno = ENOENT;
      return -1;
    }
    directoryLength = std::strlen(directory);
    separator = "/";
  }
  const size_t kept = keptNameLength(name);
  const size_t size = directoryLength + 1 + kept + suffixRoom + std::strlen(suffix);
  char* file = static_cast<char*>(std::malloc(size));
  if (file == nullptr) {
    errno = ENOMEM;
    return -1;
  }
  for (int attempt = 0; attempt < privateAttempts; attempt++) {
    char random[randomNamePartLength + 1];
    randomNamePart(random, randomNamePartLength, attempt);
    std::snprintf(file, size, "%.*s%s.%.*s.%ld.%s%s", static_cast<int>(directoryLength),
                  directory, separator, static_cast<int>(kept), name, static_cast<long>(getpid()),
                  random, suffix);
    const int fd =
        wholeFileCreate(file, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
    if (fd >= 0) {
      *created = file;
      return fd;
    }
    noteIfMaybeMade(file, errno);
    if (errno != EEXIST) break;
  }
  const int error = errno;
  std::free(file);
  errno = error;
  return -1;
}

namespace {

// The margin past its shown size by which a read to a file's end passes that size only
// where the file keeps growing: the size again and this.
constexpr off_t growthMargin = off_t{1} << 20;

// The bound of a read to the end of a file that shows size bytes (storeCopyToSourceEnd):
// 2 * size + growthMargin, the largest offset where that does not fit.
off_t readBound(off_t size) {
  constexpr off_t largest = std::numeric_limits<off_t>::max();
  return size <= (largest - growthMargin) / 2 ? 2 * size + growthMargin : largest;
}

// storePrivateCopy from the place first on, the places that refused added to
// notes->refusals (which may hold those tried before). With toSourceEnd the source is
// read to its end, size only reserved, up to readBound(size).
int storeFrom(PrivatePlace first, const char* path, const char* suffix, const ByteSource& source,
              off_t size, bool toSourceEnd, char** created, PrivateCopyNotes* notes) {
  notes->readFailed = false;
  notes->grew = false;
  const bool ownDirectory = ownTemporaryDirectory();
  int error = errno;
  for (const PrivatePlace place :
       {PrivatePlace::beside, PrivatePlace::temporaryDirectory, PrivatePlace::systemTemporary}) {
    if (place < first) continue;
    if (place == PrivatePlace::temporaryDirectory && !ownDirectory) continue;
    char* file = nullptr;
    const int fd = createPrivateFile(path, suffix, place, &file);
    if (fd >= 0 && reservePrivate(fd, toSourceEnd ? FALLOC_FL_KEEP_SIZE : 0, size) != 0) {
      removePrivateFile(fd, file);
    } else if (fd >= 0) {
      CopyProgress copy;
      copyRange(source, wholeFileFillPrivate, fd, 0, toSourceEnd ? readBound(size) : size, &copy,
                toSourceEnd ? CopyEnd::bound : CopyEnd::exact);
      notes->stored = copy.reached;
      if (copy.error == 0 && wholeFileSync(fd, false) != 0) copy.error = errno;
      if (copy.error == 0) {
        const int reader = storeAndReopen(fd, file);
        if (reader >= 0) {
          flushDirectoryOf(file);
          *created = file;
          return reader;
        }
        const int error = errno;
        std::free(file);
        errno = error;
      } else {
        errno = copy.error;
        removePrivateFile(fd, file);
        if (copy.readFailed) {
          // Another place reads the same source: it would fail, or grow, there too.
          notes->readFailed = true;
          notes->grew = copy.pastBound;
          return -1;
        }
      }
    }
    error = errno;
    PlaceRefusals& refusals = notes->refusals;
    if (refusals.count < static_cast<int>(std::size(refusals.place))) {
      refusals.place[refusals.count] = place;
      refusals.error[refusals.count] = error;
      refusals.count++;
    }
  }
  errno = error;
  return -1;
}

// storeFrom with the contents written again from what the run holds (again): *copy the
// copy's descriptor, or -1 with the places' refusals in notes. Returns false, nothing
// tried, where the contents cannot be written again.
bool storeWrittenAgain(PrivatePlace first, const char* path, const ContentsAgain& again,
                       char** kept, PrivateCopyNotes* notes, int* copy) {
  size_t size = 0;
  char* bytes = contentsWrittenAgain(again, &size);
  if (bytes == nullptr) return false;
  *copy = storeFrom(first, path, temporarySuffix, ByteSource{-1, bytes},
                    static_cast<off_t>(size), false, kept, notes);
  std::free(bytes);
  return true;
}

}  // namespace

int storePrivateCopy(const char* path, const char* suffix, const ByteSource& source, off_t size,
                     char** created, PrivateCopyNotes* notes) {
  PrivateCopyNotes ignored;
  if (notes == nullptr) notes = &ignored;
  notes->refusals = PlaceRefusals{};
  return storeFrom(PrivatePlace::beside, path, suffix, source, size, false, created, notes);
}

int storeCopyToSourceEnd(const char* path, const char* suffix, int source, off_t shownSize,
                         char** created, PrivateCopyNotes* notes) {
  notes->refusals = PlaceRefusals{};
  return storeFrom(PrivatePlace::beside, path, suffix, ByteSource{source, nullptr}, shownSize,
                   true, created, notes);
}

bool keepCompleteContents(const char* path, const ByteSource& source, off_t size, char** kept,
                          PlaceRefusals* refusals) {
  const int error = errno;
  PrivateCopyNotes notes;
  const int copy = storePrivateCopy(path, temporarySuffix, source, size, kept, &notes);
  if (copy >= 0) wholeFileClose(copy);
  if (refusals != nullptr) *refusals = notes.refusals;
  errno = error;
  return copy >= 0;
}

bool keepCopyOfFile(int reader, const char* path, char** kept, PlaceRefusals* refusals,
                    const ContentsAgain& again) {
  const int error = errno;
  PlaceRefusals ignored;
  if (refusals == nullptr) refusals = &ignored;
  *refusals = PlaceRefusals{};
  PrivateCopyNotes notes;
  struct stat gathered {};
  int copy = -1;
  if (wholeFileStatus(reader, &gathered) == 0) {
    copy = storePrivateCopy(path, temporarySuffix, ByteSource{reader, nullptr}, gathered.st_size,
                            kept, &notes);
    *refusals = notes.refusals;
  } else {
    notes.readFailed = true;
  }
  if (copy < 0 && notes.readFailed) {
    // The file could not be read: its contents written again go on from the place where
    // that was tried, which did not refuse.
    const int readError = errno;
    notes.refusals = *refusals;
    if (storeWrittenAgain(nextPlace(*refusals), path, again, kept, &notes, &copy)) {
      *refusals = notes.refusals;
    } else if (refusals->count < static_cast<int>(std::size(refusals->place))) {
      // Nor written again: the place where the read was tried is named with its error.
      refusals->place[refusals->count] = nextPlace(*refusals);
      refusals->error[refusals->count] = readError;
      refusals->count++;
    }
  }
  if (copy >= 0) wholeFileClose(copy);
  errno = error;
  return copy >= 0;
}

bool keepWrittenAgainAfter(const char* path, int error, const ContentsAgain& again, char** kept,
                           PlaceRefusals* refusals) {
  const int saved = errno;
  PrivateCopyNotes notes;
  notes.refusals.place[0] = PrivatePlace::beside;
  notes.refusals.error[0] = error;
  notes.refusals.count = 1;
  int copy = -1;
  storeWrittenAgain(nextPlace(notes.refusals), path, again, kept, &notes, &copy);
  if (copy >= 0) wholeFileClose(copy);
  *refusals = notes.refusals;
  errno = saved;
  return copy >= 0;
}

bool keepCopyAway(const char* path, const ByteSource& source, off_t size,
                  const ContentsAgain& again, char** kept, PlaceRefusals* refusals) {
  const int saved = errno;
  PrivateCopyNotes notes;
  int copy = storeFrom(PrivatePlace::temporaryDirectory, path, temporarySuffix, source, size,
                       false, kept, &notes);
  if (copy < 0 && notes.readFailed) {
    const PrivatePlace from = notes.refusals.count == 0 ? PrivatePlace::temporaryDirectory
                                                        : nextPlace(notes.refusals);
    storeWrittenAgain(from, path, again, kept, &notes, &copy);
  }
  if (copy >= 0) wholeFileClose(copy);
  *refusals = notes.refusals;
  errno = saved;
  return copy >= 0;
}

bool keepFlushedCopy(int reader, const char* path, char** temporary, PlaceRefusals* refusals,
                     const ContentsAgain& again) {
  char* copy = nullptr;
  const bool kept = keepCopyOfFile(reader, path, &copy, refusals, again);
  // The unflushed file goes: no message names it as keeping them. Where it cannot go (a
  // mount that lost its server), it may still hold them, which its line then says.
  if (*temporary != nullptr) removeMadeName(*temporary, LeftKind::mayHoldNew);
  std::free(*temporary);
  *temporary = copy;
  return kept;
}

bool flushPrivateFile(int reader, const char* path, char** temporary, PlaceRefusals* refusals,
                      const ContentsAgain& again) {
  if (wholeFileSync(reader, false) == 0) return true;
  keepFlushedCopy(reader, path, temporary, refusals, again);
  return false;
}

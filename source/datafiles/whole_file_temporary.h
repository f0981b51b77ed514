// The private files of a whole-file write, the bottom of the writer with the byte copy
// and the system calls: the temporary file that gathers the new contents, the backup of
// the old ones, and a copy that keeps complete new contents which cannot take their name
// (gathered in memory, in an unnamed file, or written again by the caller), with their
// flushes. Each is ".NAME.PID.XXXXXX<suffix>" (NAME the target's
// name, at most 100 bytes of it, cut where a UTF-8 character begins; PID the process id,
// XXXXXX random), created owner-only (0600) and exclusively, beside the target's name, in
// $TMPDIR or in /tmp.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdio>

#include "datafiles/byte_range_copy.h"

inline constexpr char temporarySuffix[] = ".tmp";   // the new contents
inline constexpr char backupSuffix[] = ".bak";      // the old contents

// Where a private file is made, in the order tried.
enum class PrivatePlace {
  beside,               // in the directory of the target's name
  temporaryDirectory,   // in $TMPDIR, where it is set, not empty and not /tmp
  systemTemporary,      // in /tmp
};

// The directory of a place other than beside: $TMPDIR's value (the environment's, valid
// until it changes) or "/tmp"; null for beside or a $TMPDIR unset or empty.
const char* placeDirectory(PrivatePlace place);

// The places tried in vain for a private copy, each with its refusal.
struct PlaceRefusals {
  int count = 0;                  // places tried, at most 3
  PrivatePlace place[3] = {};     // in the order tried
  int error[3] = {};              // the errno each gave (creation, or no room to fill it)
};

// What storePrivateCopy tells its caller besides its result.
struct PrivateCopyNotes {
  PlaceRefusals refusals;         // the places that refused the copy, in the order tried
  bool readFailed = false;        // the source could not be read (no other place tried)
  bool grew = false;              // with readFailed, for storeCopyToSourceEnd: the reads
                                  // went on past its bound (errno EFBIG), the source kept
                                  // growing while it was read
  off_t stored = 0;               // the bytes the copy holds (storeCopyToSourceEnd)
};

// The caller's way to write the complete new contents again, from what the run holds,
// into a stream: where the file that gathered them can no longer be read, or a naming
// call's answer was lost (a mount that lost its server), a copy is kept from there.
// write returns true where every byte reached the stream; a null write: no such way.
struct ContentsAgain {
  bool (*write)(std::FILE* stream, void* context) = nullptr;
  void* context = nullptr;
};

// The contents written again (again.write) into memory. Returns the bytes (the caller's to
// free) with their number in *size, or null where there is no such way or it failed.
// Keeps errno.
char* contentsWrittenAgain(const ContentsAgain& again, size_t* size);

// Whether error is one after which a call on a network or FUSE mount may have been
// carried out though its answer was lost (the server or the connection gone, a FUSE
// daemon that died while the call was in flight, a stale handle, a failing device): what
// it was to change may or may not have changed, and the mount is taken as gone. A look
// on it after such an error may be answered from the kernel's or the file system's cache,
// which the failed call did not update: it can show a file where none is any more, or
// miss one the call made, and so never tells that the call was not carried out.
bool answerMayBeLost(int error);

// True where a look finds nothing under path (ENOENT, ENOTDIR): a file made there is gone
// or was never made. False where something is there or the look fails (a mount that lost
// its server). Keeps errno.
bool nameIsFree(const char* path);

// Whether path leads to the file open as fd (its device and inode) after a naming call
// for it failed where it may have been carried out (answerMayBeLost): then the call was
// carried out, which no cache can show falsely, since the file had no such name before
// the call. Any other answer (nothing there, another file, a failed look) tells nothing:
// it may come from a cache. Keeps errno.
bool nameLeadsTo(const char* path, int fd);

// What a file noted as left may hold, for the line that names it.
enum class LeftKind {
  notRemoved,     // a file of the run that could not be removed
  mayHoldNew,     // the private file of the new contents, which may hold them (unflushed,
                  // or not looked at after a lost answer), that could not be removed
  mayBeMade,      // a private file whose exclusive creation's answer may have been lost:
                  // it may have been made and left under its name
  mayBeLeft,      // a file whose removal's answer may have been lost and that a look at
                  // its name, failing too, could not find gone: it may have been left
};

// The private files (and names made by the run) that could not be removed, as the
// writer meets them: the one global list of the writer, since the record of a write
// reaches neither every function that removes a file (a backup, a private copy) nor the
// caller after a failed open; the caller takes it after each write and names each file.
struct LeftFiles {
  int count = 0;          // files noted, at most 8 (a write on a lost mount notes a file
                          // that may have been made at each place, and then its own)
  char* path[8] = {};     // each file's path (the list's own: releaseLeftFiles frees them)
  int error[8] = {};      // why its removal failed
  LeftKind kind[8] = {};  // what each may hold
  int unnamed = 0;        // files noted beyond those, or whose path could not be kept
};

// Notes path as left, its removal refused with error (kind: what it may hold). Keeps
// errno.
void noteLeftFile(const char* path, int error, LeftKind kind = LeftKind::notRemoved);

// After the exclusive creation of path failed with error: where it may have been carried
// out (answerMayBeLost), path is noted as maybe left (LeftKind::mayBeMade), empty, with
// error; no look decides it, as one on a mount that is gone may come from a cache that
// still holds the name free. Keeps errno.
void noteIfMaybeMade(const char* path, int error);

// Gives the files noted since the last call and empties the list.
LeftFiles takeLeftFiles();

// Frees the paths of files.
void releaseLeftFiles(LeftFiles* files);

// Removes the name path of a file the run made, noting it as left where its removal
// fails (but where nothing is under it any more), as kind. A removal that fails with an
// error after which it may have been carried out (answerMayBeLost) is followed by a look
// at the name: where nothing is under it, it was carried out and nothing is noted (no
// cache holds the name free from before the removal, under which the file was); where
// the look fails too, the file may have been left, and is noted so (LeftKind::mayBeLeft;
// one that may hold the new contents keeps that kind, its line saying so). Returns
// whether the name is gone. Keeps errno.
bool removeMadeName(const char* path, LeftKind kind = LeftKind::notRemoved);

// Removes path where it still is the regular file (device, inode) this process made or
// opened, not one that replaced it or a link put there meanwhile; where its removal
// fails, it is noted as left (noteLeftFile). Where the look at the name fails otherwise
// than for a name not there (a failing device, a mount that lost its server), the file
// may still be there: a private file of the write (privateFile) is then noted as left
// with the look's reason; under the write's own name the caller says what it may hold.
// A file noted is noted as kind. A removal whose answer may have been lost is followed
// by a look as in removeMadeName, where the name leading to another file by then tells
// too that the removal was carried out. Returns true where the name no longer leads to
// that file (removed, gone, or another's), false where it may. Keeps errno.
bool removeNameOf(const char* path, dev_t device, ino_t inode, bool privateFile,
                  LeftKind kind = LeftKind::notRemoved);

// Opens path with flags (a read-only open) where it leads to the file same describes (its
// device and inode), not to one that took the name meanwhile. Returns the descriptor, or
// -1 with errno set (ESTALE where path leads to another file; the look's own error where
// the opened file cannot be looked at).
int openSameFile(const char* path, int flags, const struct stat& same);

// The directory of path ("." for a name without one), or null with errno set. The
// caller's to free.
char* directoryOf(const char* path);

// Flushes the directory of path (a name that changed in it, or a private file made in
// it) so that the name survives a power loss. Its failure is ignored: the file's contents
// are flushed already, and a directory that cannot be flushed (EINVAL, EROFS) has nothing
// to wait for; an I/O error shows again at the next write.
void flushDirectoryOf(const char* path);

// Creates a private file for the target path, open for reading and writing, with a fresh
// random part for each name already taken (EEXIST), 100 names in all; mode as open(2)
// takes it (owner-only unless given). Returns its descriptor with its path in *created
// (the caller's to free), or -1 with errno set (EEXIST: every name tried was taken).
// Where the creation fails with an error after which it may have been carried out, the
// name tried is noted as maybe left where a look does not find it free (noteIfMaybeMade).
int createPrivateFile(const char* path, const char* suffix, PrivatePlace place, char** created,
                      mode_t mode = S_IRUSR | S_IWUSR);

// Copies bytes 0 to size of source into a new private file for path: beside it or, where
// no file can be made, filled or stored there, in $TMPDIR, else in /tmp. At each place
// the file's size is reserved first (where the file system cannot reserve, it is filled
// as it is), so that no room runs out part way; then it is filled, flushed to its device
// and closed: a failed flush is the place's refusal, as no room to fill it is, and so is
// a failed close (a network or FUSE mount that stores the data at the close says there
// whether it took them). The file is then opened again, read-only, by its path, and used
// only where that is still the file made; its directory is flushed, so that it survives a
// power loss under its name. Returns that descriptor with the path in *created (the file
// holds the copy whole and is named nowhere yet: the caller names it), or -1 with errno
// set and nothing left behind; *notes (may be null) says why each place refused, or that
// the source could not be read (then no other place is tried).
int storePrivateCopy(const char* path, const char* suffix, const ByteSource& source, off_t size,
                     char** created, PrivateCopyNotes* notes);

// storePrivateCopy of the file open as source up to the end its reads find, not to a
// size that a look gave (a FUSE mount may answer the look for another file): the room
// for shownSize bytes, the size it shows, is reserved first without giving the copy that
// size, which holds only what the reads found; notes->stored says how many bytes. The
// reads stop where they pass that size by a clear margin, the size again and a megabyte
// (a source of 2 * shownSize + 1 MiB bytes is copied whole, a byte more is past it): a
// file that another program keeps appending to would otherwise be read until the place
// is full, and then the next. Past it the copy is removed, no other place is tried, and
// -1 comes back with notes->readFailed and notes->grew set, errno EFBIG.
int storeCopyToSourceEnd(const char* path, const char* suffix, int source, off_t shownSize,
                         char** created, PrivateCopyNotes* notes);

// Keeps complete new contents that cannot be put under their name: bytes 0 to size of
// source in a private copy for path (storePrivateCopy, with the temporary file's suffix),
// flushed to its device with its directory, in the first place that takes it (beside the
// name, $TMPDIR, /tmp). Returns true with the copy's path in *kept (the caller's to name
// in its error and to free), or false with *kept untouched; *refusals (may be null) says
// why each place tried before refused. Keeps errno.
bool keepCompleteContents(const char* path, const ByteSource& source, off_t size, char** kept,
                          PlaceRefusals* refusals);

// Keeps the complete contents of the file open as reader (an unnamed file, or a private
// file that could not be flushed) in a private copy for path (keepCompleteContents:
// flushed with its directory, beside the name, in $TMPDIR or in /tmp). Where the file
// cannot be looked at or read (a mount that lost its server), the contents are written
// again from what the run holds (again) and the copy goes on from the place where the
// read failed with them: that place did not refuse. Returns true with the copy's path in
// *kept (the caller's to name and to free), or false with *kept untouched; *refusals (may
// be null) says why each place refused, and where the file could not be read nor its
// contents be written again, the place where that was tried with the read's error, so
// that an error never ends without saying where the new contents are. Keeps errno.
bool keepCopyOfFile(int reader, const char* path, char** kept, PlaceRefusals* refusals,
                    const ContentsAgain& again = {});

// Keeps complete new contents written again from what the run holds (again) where the
// place beside the name refused them with error (a file there that held them failed its
// last close on a mount that stores a file at its close, the mount is gone, every private
// name there is taken): beside it is listed with error in *refusals,
// and the copy goes on from the next place ($TMPDIR, then /tmp), flushed and named as
// storePrivateCopy keeps one. Returns true with the copy's path in *kept (the caller's to
// name and to free), or false with *kept untouched (also where they cannot be written
// again). Keeps errno.
bool keepWrittenAgainAfter(const char* path, int error, const ContentsAgain& again, char** kept,
                           PlaceRefusals* refusals);

// Keeps complete new contents (bytes 0 to size of source) in a private copy for path away
// from the name's directory, which another program changed while the run wrote there:
// in $TMPDIR, else in /tmp, flushed and named as storePrivateCopy keeps one. Where the
// source cannot be read, they are written again from what the run holds (again), from the
// place where the read failed. Returns true with the copy's path in *kept (the caller's to
// name and to free), or false with *kept untouched and *refusals saying why each place
// refused. Keeps errno.
bool keepCopyAway(const char* path, const ByteSource& source, off_t size,
                  const ContentsAgain& again, char** kept, PlaceRefusals* refusals);

// Keeps complete new contents whose private file (*temporary, open as reader) could not
// be flushed to its device: only a flushed file is named as keeping them. A private copy
// of it (keepCopyOfFile, with again) takes its place and the unflushed file is removed
// (where it cannot be, it is noted as one that may hold the new contents). Returns true
// with *temporary the copy, or false with *temporary freed and null and *refusals saying
// why each place refused. Keeps errno.
bool keepFlushedCopy(int reader, const char* path, char** temporary, PlaceRefusals* refusals,
                     const ContentsAgain& again = {});

// Flushes the private file *temporary (open as reader) that holds the complete new
// contents to its device, before any message names it as keeping them; where the flush
// fails, a flushed copy takes its place (keepFlushedCopy, with again). Returns true when
// it was flushed, else false with errno the flush's.
bool flushPrivateFile(int reader, const char* path, char** temporary, PlaceRefusals* refusals,
                      const ContentsAgain& again = {});

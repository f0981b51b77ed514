// Message texts of the matrix-file library, formatted into LastErrorText. Names and
// paths are cut to 400 characters ("%.400s"); integers are printed with %ld (cast to
// long).
#pragma once

// The warning before a copy in place (amatMsgPutInPlace...) is the copy's own.
#include "datafiles/whole_file_copy.h"

// Texts that complete several messages.
inline constexpr char amatEofAtHeader[] = "End-of-File reached";
inline constexpr char amatEofReached[] = "End-Of-File reached.";
inline constexpr char amatNotEnoughMemory[] = "not enough memory\n";

// ---------------------------------------------------------------------------
// Records.
inline constexpr char amatMsgNoMatrixStorage[] = "Not possible to allocate storage for a matrix.\n";

// ---------------------------------------------------------------------------
// Opening a file for reading.
// The path whole ("%s"): a cut name names another file. Where the text with the path
// does not fit into LastErrorText, it is a warning of its own and LastErrorText holds
// amatMsgOpenFailedAbove.
inline constexpr char amatMsgOpenFailed[] = "Not possible to open file \"%s\": %.400s\n";
inline constexpr char amatMsgOpenFailedAbove[] =
    "Not possible to open the file named in the warning above: %.400s\n";
inline constexpr char amatMsgFirstChar[] =
    "Error reading first character from file \"%.400s\":\n%.400s\n";
inline constexpr char amatMsgHeaderRead[] = "Error reading matrix header from file \"%.400s\":\n%.400s\n";
inline constexpr char amatMsgFirstLine[] =
    "Error reading format and version information in first line of \nfile \"%.400s\": "
    "\"#%.400s\" expected, but \"#%c\" found.\n";
inline constexpr char amatMsgOpenNoStorage[] =
    "Not possible to allocate enough storage in order to open\nfile \"%.400s\" for reading of "
    "matrices:\n%.400s\n";
inline constexpr char amatMsgClassMatrixName[] =
    "Not possible to read matrices from file \"%.400s\",\nbecause the first matrix on file "
    "(=\"%.400s\")\nhas not the name \"class\" or \"Aclass\".\n";
inline constexpr char amatMsgClassRows[] =
    "Not possible to read matrices from file \"%.400s\",\nbecause matrix \"Aclass\" has less than "
    "3 rows.\n(in the first row the class-name, in the second row\nthe version-number and in the "
    "third row the description text\nmust be stored)\n";
inline constexpr char amatMsgClassName[] =
    "Not possible to read matrices from file \"%.400s\",\nbecause the class name (= \"%.400s\") "
    "does not correspond to\nthe required class name (= \"%.400s\").\nNote, that the class name "
    "is stored in the first row\nof the first matrix \"Aclass\" on file.\n";
inline constexpr char amatMsgVersion[] =
    "Not possible to read matrices from file \"%.400s\",\nbecause the version number  (= "
    "\"%.400s\") does not correspond to\nthe required version number (= \"%.400s\").\nNote, "
    "that the version number is stored in the second row\nof the first matrix \"Aclass\" on "
    "file.\n";

// ---------------------------------------------------------------------------
// Reading headers.
inline constexpr char amatMsgDeclaration[] =
    "Error scanning the following declaration on file \"%.400s\":\n%.400sExpected is: <type> "
    "<name> (<row_dimension>, <column_dimension>)\nwhere <type> is \"integer\", \"real\", "
    "\"double\" or \"char\" and\n<name> is the name of the matrix.\n";
inline constexpr char amatMsgDeclarationName[] =
    "Error scanning the following declaration on file \"%.400s\":\n%.400sName of matrix is "
    "wrong, should be \"%.400s\".\n";
inline constexpr char amatMsgNameStorage[] =
    "Error when reading matrix from file \"%.400s\",\nbecause it is not possible to allocate "
    "storage for\nthe matrix name (length = %ld)\n:%.400s\n";
inline constexpr char amatMsgIncorrectFormat[] =
    "Cannot read matrix from file \"%.400s\".\nThe file has incorrect format (note that binary "
    "files must be saved with '-v4' in MATLAB).\n";
inline constexpr char amatMsgBinaryName[] =
    "Error when reading matrix \"%.400s\" from file \"%.400s\",\nbecause matrix-name = "
    "\"%.400s\" required.\n";
inline constexpr char amatMsgTypeFlag[] =
    "Wrong type flag (= %d) of matrix \"%.400s\" on file \"%.400s\".\nThe type flag must be 0 "
    "(= numeric matrix) or 1 (= character matrix).\n";
inline constexpr char amatMsgNumericPrecision[] =
    "Wrong precision flag (= %d) of numeric matrix \"%.400s\" on file \"%.400s\"\nFlag must be "
    "0 (= 64-bit) or 1 (32-bit).\n";
// A MAT header whose imaginary-part flag is set (the imaginary block would follow).
inline constexpr char amatMsgComplex[] =
    "Cannot read matrix \"%.400s\" from file \"%.400s\".\nThe matrix is complex (imaginary part "
    "flag = %ld), but only real matrices can be read.\n";
// A MAT header whose name length does not count at least the name's terminating zero
// byte (a header of zero bytes, as a device of zeros gives without end).
inline constexpr char amatMsgNameLength[] =
    "Cannot read matrix from file \"%.400s\".\nThe length of the matrix name (= %ld) is not "
    "positive.\n";
// A header whose rows x columns exceed the element count a matrix can hold.
inline constexpr char amatMsgTooLarge[] =
    "Cannot read matrix \"%.400s(%ld,%ld)\" from file \"%.400s\".\nThe number of matrix "
    "elements is too large.\n";

// ---------------------------------------------------------------------------
// Reading a matrix.
inline constexpr char amatMsgFileFormat[] =
    "Error should never occur when reading file \"%.400s\"\n(FileFormat = %ld).\n";
inline constexpr char amatMsgNotNumeric[] =
    "Error when reading matrix \"%.400s(%ld,%ld)\" from file \"%.400s\",\nbecause matrix should "
    "be of type \"integer\", \"real\" or \"double\"\nand not of type \"%.400s\".\n";
inline constexpr char amatMsgNotChar[] =
    "Error when reading matrix \"%.400s(%ld,%ld)\" from file \"%.400s\",\nbecause matrix should "
    "be of type \"char\" and not of type \"%.400s\".\n";
inline constexpr char amatMsgRowNegative[] =
    "Wrong row dimension (= %ld) of matrix \"%.400s\" on file \"%.400s\".\nDimension must be >= "
    "0.\n";
inline constexpr char amatMsgColumnNegative[] =
    "Wrong column dimension (= %ld) of matrix \"%.400s\" on file \"%.400s\".\nDimension must be "
    ">= 0.\n";
inline constexpr char amatMsgZeroElements[] =
    "Error when reading matrix \"%.400s(%ld,%ld)\" from file \"%.400s\",\nbecause number of "
    "matrix elements is zero.\n";
inline constexpr char amatMsgRowRequired[] =
    "Error when reading matrix \"%.400s(%ld,%ld)\" from file \"%.400s\",\nbecause row dimension "
    "= %ld required.\n";
inline constexpr char amatMsgColumnRequired[] =
    "Error when reading matrix \"%.400s(%ld,%ld)\" from file \"%.400s\",\nbecause column "
    "dimension = %ld required.\n";
inline constexpr char amatMsgRowBound[] =
    "Error when reading matrix \"%.400s(%ld,%ld)\" from file \"%.400s\",\nbecause row dimension "
    "<= %ld required.\n";
inline constexpr char amatMsgColumnBound[] =
    "Error when reading matrix \"%.400s(%ld,%ld)\" from file \"%.400s\",\nbecause column "
    "dimension <= %ld required.\n";
inline constexpr char amatMsgRequestType[] =
    "Error should never occur when reading matrix \"%.400s(%ld,%ld)\"\nfrom file \"%.400s\" "
    "(matrix->type = %ld)\n";
inline constexpr char amatMsgStopped[] = "Reading of file \"%.400s\" stopped by user.\n";
inline constexpr char amatMsgNumericStorage[] =
    "Error when reading numeric matrix \"%.400s(%ld,%ld)\" from file\n\"%.400s\", since it is "
    "not possible to allocate storage for\n%ld numeric elements.\n";
inline constexpr char amatMsgStorageNotDefined[] =
    "Programming error when reading matrix \"%.400s(%ld,%ld)\" from file \"%.400s\".\nFunction "
    "amatGetMatrix is called with storage supplied for the\nmatrix data (matrix.data != NULL), "
    "but row dimension, column dimension\nand matrix type are not all predefined\n(matrix.nrow "
    "= %ld, matrix.ncol = %ld, matrix.type = %.400s)\n";
inline constexpr char amatMsgNumericData[] =
    "Error when reading numeric data of matrix \"%.400s(%ld,%ld)\" from file\n\"%.400s\"\n";
inline constexpr char amatMsgTextRow[] =
    "Error reading data of text matrix \"%.40s(%ld,%ld)\" from file \"%.400s\":\n%.400s\n";
inline constexpr char amatMsgTextStorage[] =
    "Error when reading text matrix \"%.400s(%ld,%ld)\" from file \"%.400s\",\nsince it is not "
    "possible to allocate storage for\n%ld characters.\n";
inline constexpr char amatMsgCharPrecision[] =
    "Wrong precision flag (= %d) of character matrix \"%.400s(%ld,%ld)\"\non file \"%.400s\".\n"
    "Flag must be 0 (= 64-bit) or 5 (= 8-bit unsigned integer).\n";
// A continued read of a matrix that now holds fewer rows than were read before.
inline constexpr char amatMsgRowsShrunk[] =
    "Error when reading matrix \"%.400s(%ld,%ld)\" from file \"%.400s\",\nbecause it holds "
    "fewer rows than already read (= %ld).\n";

// ---------------------------------------------------------------------------
// Writing.
inline constexpr char amatMsgPutOpen[] = "Error opening file \"%.400s\": %.400s\n";
// A file written whole for which no temporary file could be made: every name tried
// beside it was taken. The file keeps its old contents (the first text); a file that a
// dangling symbolic link under the name led to and that the run made had none, and goes
// again (the second); where not even a look at the name tells what is under it, the
// third says only that it was not touched. The new contents are kept from $TMPDIR on:
// amatMsgPutRefusedPlaces and the place lines follow (beside it first, with the error of
// a name taken), then the line naming the file that keeps them (amatMsgPutCopyKept) or
// amatMsgPutNotKept.
inline constexpr char amatMsgPutNoTemporary[] =
    "Error when writing file \"%s\": no temporary file could be made beside it,\n"
    "every name tried is taken (it keeps its old contents).\n";
inline constexpr char amatMsgPutNoTemporaryNew[] =
    "Error when writing file \"%s\": no temporary file could be made beside it,\n"
    "every name tried is taken (nothing was written under its name).\n";
inline constexpr char amatMsgPutNoTemporaryUnknown[] =
    "Error when writing file \"%s\": no temporary file could be made beside it,\n"
    "every name tried is taken (whatever its name holds was not touched).\n";
inline constexpr char amatMsgPutOpenStorage[] =
    "Not possible to allocate enough storage in order to open\nfile \"%.400s\" for writing of "
    "matrices:\n%.400s\n";
inline constexpr char amatMsgPutClass[] =
    "Error writing class description of class \"%.400s\" to\nfile \"%.400s\":\n%.400s\n";
inline constexpr char amatMsgPutVoid[] =
    "Error when writing matrix \"%.400s(%ld,%ld)\" to file \"%.400s\":\nThe datatype of the "
    "matrix is not specified (matrix.type = voidMatrix).\n";
inline constexpr char amatMsgPutType[] =
    "Error should never occur when writing matrix \"%.400s(%ld,%ld)\" to\nfile \"%.400s\" "
    "(matrix.type = %ld)\n";
inline constexpr char amatMsgPutFailed[] =
    "Error when writing matrix \"%.400s(%ld,%ld)\" to file \"%.400s\":\n%.400s\n";
// The errors of a file written whole name its path whole. Where an error text does not
// fit LastErrorText, it is printed whole as a warning and the error text is this line.
inline constexpr char amatMsgPutErrorAbove[] =
    "Error when writing a file: the warning above names it and says what failed.\n";
// A file written whole whose complete new contents could not be renamed over it; the
// line naming the file that keeps them follows.
inline constexpr char amatMsgPutRename[] =
    "Error when renaming the new contents over file \"%s\" (it keeps its old contents):\n"
    "%.400s\n";
// The same where the rename failed with an error after which it may have been carried
// out (a network or FUSE mount that lost its answer): the name may hold either contents,
// or none where another holder of the old file made a FUSE file system hide it first (a
// rename aside, then the rename over: two calls, between which the server may be lost).
inline constexpr char amatMsgPutRenameLost[] =
    "Error when renaming the new contents over file \"%s\"\n"
    "(it may hold its old contents, the complete new ones or nothing): %.400s\n";
// The room for the growth of a file written in place could not be had (reserved, or where
// it cannot be reserved written beyond the old end first, then cut back), which therefore
// keeps its old contents.
inline constexpr char amatMsgPutNoRoom[] =
    "Error when writing file \"%s\" in place: the new contents do not fit\n"
    "(it keeps its old contents): %.400s\n";
// The same for a file that a dangling symbolic link under the name led to and that the
// run made (as a plain open makes it): it had no old contents, and it is removed again
// while still empty.
inline constexpr char amatMsgPutNoRoomMade[] =
    "Error when writing file \"%s\": the new contents do not fit\n"
    "(nothing was written under its name): %.400s\n";
// The new contents of a file written whole did not fit where they were gathered (no
// block or inode left, a quota): the file keeps its old contents (the first text) or,
// for a new one, nothing was written under its name (the second). A line follows for
// each place that refused to keep them (beside it, $TMPDIR, /tmp: the place lines of
// amatMsgPutNoBackup), then the line naming the file that keeps them (amatMsgPutCopyKept)
// or, where no place took them, amatMsgPutNotKept (which also ends the error of a copy in
// place whose growth does not fit, amatMsgPutNoRoom, where no place kept its new contents).
inline constexpr char amatMsgPutNoSpace[] =
    "Error when writing file \"%s\": the new contents do not fit beside it\n"
    "(it keeps its old contents):\n";
inline constexpr char amatMsgPutNoSpaceNew[] =
    "Error when writing file \"%s\": the new contents do not fit beside it\n"
    "(nothing was written under its name):\n";
inline constexpr char amatMsgPutNotKept[] = "The new contents could not be kept anywhere.\n";
// A file written whole that could not be opened (a read-only file system, no permission,
// a directory under the name, a missing directory, a failing device) or whose new
// contents could not be written where they were gathered (a failing device, a file-size
// limit; also where the volume has no room but the place beside the name kept them after
// all): the system's reason, then what the name holds, its old contents (the first text
// of each pair) or nothing written under it (the second); where not even a look at the
// name tells whether a file is under it (no permission to search its directory, a
// failing device), the third text of the open says only that the name was not touched.
// Where a place refused to keep the new contents, amatMsgPutRefusedPlaces and a line for
// each such place follow (the place lines of amatMsgPutNoBackup); then the line naming
// the file that keeps them (amatMsgPutCopyKept) or amatMsgPutNotKept.
inline constexpr char amatMsgPutOpenKept[] =
    "Error opening file \"%s\": %.400s\n(it keeps its old contents).\n";
inline constexpr char amatMsgPutOpenKeptNew[] =
    "Error opening file \"%s\": %.400s\n(nothing was written under its name).\n";
inline constexpr char amatMsgPutOpenKeptUnknown[] =
    "Error opening file \"%s\": %.400s\n(whatever its name holds was not touched).\n";
inline constexpr char amatMsgPutWriteKept[] =
    "Error when writing file \"%s\": %.400s\n(it keeps its old contents).\n";
inline constexpr char amatMsgPutWriteKeptNew[] =
    "Error when writing file \"%s\": %.400s\n(nothing was written under its name).\n";
// The same for a new file written straight under its name (where no private file can be
// made beside it) that could not be removed again, or not even looked at.
inline constexpr char amatMsgPutWritePart[] =
    "Error when writing file \"%s\": %.400s\n(it may hold a part of the new contents).\n";
// The same line comes before the places that refused the new contents after the other
// errors of a file written whole that name no place in their heading (a copy in place
// without room or that failed, new contents not flushed or not named).
inline constexpr char amatMsgPutRefusedPlaces[] = "Places that refused to keep the new contents:\n";
// No backup of the old contents of a file to be written in place could be made: a line
// follows for each place tried (beside it, $TMPDIR, /tmp) with its refusal (no room, no
// permission, missing), then the line naming the file that keeps the complete new
// contents. The file was not touched.
inline constexpr char amatMsgPutNoBackup[] =
    "Error when writing file \"%s\" in place: no backup of its old contents\n"
    "could be made (it keeps its old contents):\n";
inline constexpr char amatMsgPutNoBackupBeside[] = "  beside it: %.400s\n";
inline constexpr char amatMsgPutNoBackupIn[] = "  in \"%s\": %.400s\n";
// The old contents of a file to be written in place could not be read for a backup (no
// permission to read it, a stale handle of a network file system): the file was not
// touched; the line naming the file that keeps the complete new contents follows.
inline constexpr char amatMsgPutUnreadable[] =
    "Error when writing file \"%s\" in place: its old contents could not be read\n"
    "for a backup (it keeps its old contents): %.400s\n";
// The same where the name, by which the old contents are read on a system without /proc,
// leads to another file by now.
inline constexpr char amatMsgPutUnreadableMoved[] =
    "Error when writing file \"%s\" in place: its old contents could not be read\n"
    "for a backup (it keeps its old contents): without /proc they are read through\n"
    "its name, which leads to another file by now.\n";
// The old contents of a file to be written in place went on far past the size it showed
// while they were read for a backup (another program keeps appending to it, as to a
// log): the backup was given up and the file not touched; the line naming the file that
// keeps the complete new contents follows.
inline constexpr char amatMsgPutGrowing[] =
    "Error when writing file \"%s\" in place: it kept growing while its old\n"
    "contents were read for a backup (another program is writing it; it was not\n"
    "touched).\n";
// The same on a FUSE mount that may number a file by its path: the size the file showed
// was looked at through its path, and on such a mount may be that of another file moved
// onto its name since (as may the contents read where the backup is read by path), so
// the reads that went on past it tell only that the file read longer than it showed.
inline constexpr char amatMsgPutGrowingByPath[] =
    "Error when writing file \"%s\" in place: it read longer than the size it showed\n"
    "while its old contents were read for a backup (another program writing it, or\n"
    "a file moved onto its name; it was not touched).\n";
// The new contents were copied whole into a file written in place and flushed, but by then
// its name no longer led to it (another program put a file, a directory or a link there,
// or took the name away, during the copy): the file written holds them under any other
// name it has, what is under the name was not touched (the first text); or the name could
// not be looked at after the copy (the second text, with the look's error). The line
// naming the file written follows where a path the run knows still leads to it (the file
// a symbolic link under the name led to), then the line naming the copy that keeps them
// (amatMsgPutCopyKept) or the places that refused it, then the line naming the backup
// that keeps the file's old contents (amatMsgPutBackupKept).
inline constexpr char amatMsgPutNameChangedInPlace[] =
    "Error when writing file \"%s\" in place: its name changed while the file\n"
    "was written (what is under it now was not touched; the file written holds\n"
    "the new contents under any other name it has).\n";
// The same on a FUSE mount, where the file under the name, read back after the copy,
// did not read as exactly the new contents: what the run saw, not why (another file, a
// directory or nothing under the name by then, or another file moved onto the path of
// the file written, which such a mount may answer for with that file; or a mount that
// answered the read back from an older state, the name holding them after all). No look
// there shows which file was written, which is said only to be one that may hold them.
inline constexpr char amatMsgPutNameNotHeldInPlace[] =
    "Error when writing file \"%s\" in place: after the copy its name does not\n"
    "read back as the new contents (another program may have changed what is under\n"
    "it, which was then left untouched, or the mount answered from an older state;\n"
    "the file written may hold them under another name).\n";
inline constexpr char amatMsgPutNameUnknownInPlace[] =
    "Error when writing file \"%s\" in place: after the copy its name could not\n"
    "be looked at (it may lead to the file written or to another one): %.400s\n";
inline constexpr char amatMsgPutWrittenUnder[] =
    "The file written holds the complete new contents: \"%s\".\n";
inline constexpr char amatMsgPutWrittenUnderAbove[] =
    "The file written holds the complete new contents: the warning above names it.\n";
// The complete new contents of a new file (the first text) or of the run's own file to be
// replaced by a rename (the second) could not be flushed to the device before taking the
// name; the line naming the file that keeps them follows.
inline constexpr char amatMsgPutFlushNew[] =
    "Error when flushing the new contents of file \"%s\" to its device\n"
    "(nothing was written under its name): %.400s\n";
inline constexpr char amatMsgPutFlushOld[] =
    "Error when flushing the new contents of file \"%s\" to its device\n"
    "(it keeps its old contents): %.400s\n";
// The complete, flushed new contents could not take the name by any way (a rename
// without replacing, a link, an exclusive creation of the name), nor be written into a
// file that took the name meanwhile; nor into a file to be written in place whose name
// leads to nothing by then, or cannot be looked at (a failing device), or kept leading
// to other files; the line naming the file that keeps them follows.
inline constexpr char amatMsgPutName[] =
    "Error when giving the new contents their name \"%s\"\n"
    "(nothing was written under it): %.400s\n";
// The same where a naming call (a link or rename that names the new file, the exclusive
// creation of the name for a copy under it) failed with an error after which it may have
// been carried out (a network or FUSE mount that lost its answer): the name may hold
// nothing, an empty file or the complete new contents; the line naming the file that
// keeps them (a copy written again from what the run holds, where the private file is
// not seen any more) follows.
inline constexpr char amatMsgPutNameLost[] =
    "Error when giving the new contents their name \"%s\"\n"
    "(it may hold nothing, an empty file or the complete new contents): %.400s\n";
// The same where a device or a FIFO took the name meanwhile: the new contents were
// written straight into it, as into any device or pipe, and part of them may have reached
// it (a reader gone part way, a failing device); the line naming the file that keeps them
// follows.
inline constexpr char amatMsgPutNameStraight[] =
    "Error when writing the new contents into file \"%s\", a device or pipe by now\n"
    "(part of them may have reached it): %.400s\n";
// The same where the file system names the new file neither way and its copy under the
// name failed part way or at its close (a mount that lost its server), and the name could
// not be removed again, or not even looked at: it may hold a part of them, or all of
// them; the line naming the file that keeps them complete follows.
inline constexpr char amatMsgPutNameCopy[] =
    "Error when copying the new contents under their name \"%s\"\n"
    "(it may hold a part of them, or all of them): %.400s\n";
// A directory took the name while the new contents were written; the line naming the file
// that keeps them follows.
inline constexpr char amatMsgPutNameDirectory[] =
    "Error when giving the new contents their name \"%s\":\n"
    "it is a directory by now (nothing was written under it).\n";
// The copy of the complete new contents into a file written in place failed part way and
// its old contents could not be written back from the backup (the first text, or where
// what it holds is not known the texts after it), or it failed and the file holds its old
// contents (amatMsgPutCopyUnchanged). The lines after them follow where a file keeps the
// complete new contents, and where the backup stays, each with its name whole; where a
// line does not fit the error text, it is printed as a warning of its own and the error
// text ends with the "above" line instead.
inline constexpr char amatMsgPutCopy[] =
    "Error when copying the new contents into file \"%s\" (it is incomplete):\n%.400s\n";
// The first text where what the file holds is not known: a write of the copy or of the
// writing back failed with an error after which it may have been carried out (a mount that
// lost its server, or its answer), or the file could not be flushed or closed after it.
// The second for a file that a dangling symbolic link under the name led to and that the
// run made: it had no old contents.
inline constexpr char amatMsgPutCopyUnknown[] =
    "Error when copying the new contents into file \"%s\"\n"
    "(it may hold its old contents, the new ones or a part of them): %.400s\n";
inline constexpr char amatMsgPutCopyUnknownMade[] =
    "Error when copying the new contents into file \"%s\"\n"
    "(it may be empty or hold the new contents or a part of them): %.400s\n";
inline constexpr char amatMsgPutCopyUnchanged[] =
    "Error when copying the new contents into file \"%s\" (it keeps its old contents):\n"
    "%.400s\n";
// The second text for a file that a dangling symbolic link under the name led to and
// that the run made: it had no old contents.
inline constexpr char amatMsgPutCopyUnchangedMade[] =
    "Error when copying the new contents into file \"%s\"\n"
    "(nothing was written under its name): %.400s\n";
inline constexpr char amatMsgPutCopyKept[] =
    "The complete new contents are kept in file \"%s\".\n";
inline constexpr char amatMsgPutCopyKeptAbove[] =
    "The complete new contents are kept in the file the warning above names.\n";
inline constexpr char amatMsgPutBackupKept[] =
    "Its old contents are kept in file \"%s\".\n";
inline constexpr char amatMsgPutBackupKeptAbove[] =
    "Its old contents are kept in the file the warning above names.\n";
// The same where the backup was read on a FUSE mount through an open the mount resolves
// by path (the run may not read the file through its own descriptor).
inline constexpr char amatMsgPutBackupKeptByPath[] =
    "Its old contents are kept in file \"%s\"\n"
    "(read by its path: where another file was moved onto it first, that file's).\n";
inline constexpr char amatMsgPutBackupKeptByPathAbove[] =
    "Its old contents are kept in the file the warning above names\n"
    "(read by its path: where another file was moved onto it first, that file's).\n";
// A file that a dangling symbolic link under the name led to, made by the run, that could
// not be removed again after a failed write: it no longer is empty (with its name whole;
// where the line does not fit the error text, as for the lines above).
inline constexpr char amatMsgPutMadeLeft[] =
    "The file its link leads to was made by this run and is left: \"%s\".\n";
inline constexpr char amatMsgPutMadeLeftAbove[] =
    "The file its link leads to was made by this run and is left: the warning above\n"
    "names it.\n";
// A private file of the write (a temporary file, a backup, a second name) whose removal
// failed: it is left, and named, with the system's reason.
inline constexpr char amatMsgPutLeft[] = "The file \"%s\" could not be removed: %.400s.\n";
// The private file of the new contents that could not be removed where it may hold them
// (not flushed to its device, or not seen after a naming call whose answer was lost).
inline constexpr char amatMsgPutLeftMayHold[] =
    "The file \"%s\" may hold the new contents and could not be removed: %.400s.\n";
// A file whose exclusive creation failed with an error after which it may have been
// carried out (a mount that lost its answer): it may have been left, empty, under its name.
// The same line names a file whose removal failed so and that a look at its name, failing
// too, could not find gone: it may have been left under its name.
inline constexpr char amatMsgPutLeftMayBeMade[] = "The file \"%s\" may have been left: %.400s.\n";
inline constexpr char amatMsgPutLeftAbove[] =
    "A file of this write that could not be removed is named in the warning above.\n";
inline constexpr char amatMsgPutLeftMore[] =
    "%d more files of this write could not be removed.\n";
// A matrix without a name, or a name the text form cannot hold.
inline constexpr char amatMsgPutNoName[] =
    "Error when writing a matrix to file \"%.400s\":\nThe matrix has no name.\n";
inline constexpr char amatMsgPutLongName[] =
    "Error when writing matrix \"%.400s\" to file \"%.400s\":\nIn the text form the name must "
    "have 1 to 100 characters.\n";
// Negative dimensions, or elements without data.
inline constexpr char amatMsgPutBadMatrix[] =
    "Error when writing matrix \"%.400s(%ld,%ld)\" to file \"%.400s\":\nThe dimensions must be "
    ">= 0 and the data must be given.\n";
// A handle that is not open.
inline constexpr char amatMsgPutClosed[] =
    "Error when writing matrix \"%.400s\":\nThe file is not open.\n";

// Row-wise writing.
inline constexpr char amatMsgRowsNoFile1[] =
    "Not possible to use functions amatPutRxxx, in order to write\n";
inline constexpr char amatMsgRowsNoFile2[] =
    "matrix \"%.400s\" row-wise, because output stream is no file, but stdout.\n";
inline constexpr char amatMsgRowsType[] =
    "Wrong argument \"type\" (= %ld) in function amatPutRinit,\nwhen initializing writing of "
    "matrix \"%.400s\" to file \"%.400s\".\n(type = realMatrix or doubleMatrix required).\n";
inline constexpr char amatMsgRowsNotTransposed[] =
    "In order to write matrix \"%.400s\" row-wise to file \"%.400s\",\nthe file has to be opened "
    "with \"bstruct = binTrans\" and not\nwith \"bstruct = binNormal\" (function amatPutOpen).\n";
inline constexpr char amatMsgRowsNameStorage[] =
    "Not possible to allocate enough storage in order to open\nfile \"%.400s\" for writing of "
    "matrix \"%.400s\":\n%.400s\n";
inline constexpr char amatMsgRowsHeader[] =
    "Error when writing matrix \"%.400s\" row-wise to file \"%.400s\":\n%.400s\n";
inline constexpr char amatMsgRowsFormat[] =
    "Error should never occur when writing matrix \"%.400s\" to\nfile \"%.400s\" (file.format = "
    "%ld)\n";
inline constexpr char amatMsgRowsWrite[] =
    "Error when writing row %ld of matrix \"%.400s\" row-wise\nto file \"%.400s\": %.400s\n";
// A row or a close without a started row-wise matrix; the bad column count of a start.
inline constexpr char amatMsgRowsNotStarted[] = "no matrix started with amatPutRinit";
inline constexpr char amatMsgRowsColumns[] = "number of columns must be > 0";

// ---------------------------------------------------------------------------
// Reading a list of matrices.
inline constexpr char amatMsgListStorage[] =
    "Programming error detected when reading file \"%.400s\":\nFunction amatReadAll is called, "
    "without providing storage for\narray \"%.400s\", (although %ld number of elements "
    "required).\n";
inline constexpr char amatMsgListRowRule[] =
    "Programming error detected when reading file \"%.400s\":\nFunction amatReadAll is called "
    "with m[%ld].matrix.nrow = %ld (!= 0),\nalthough m[%ld].rowDim > 0. This is not allowed.\n";
inline constexpr char amatMsgListColumnRule[] =
    "Programming error detected when reading file \"%.400s\":\nFunction amatReadAll is called "
    "with m[%ld].matrix.ncol = %ld (!= 0),\nalthough m[%ld].colDim > 0. This is not allowed.\n";
inline constexpr char amatMsgListNotExpected[] =
    "Matrix \"%.400s\" is not expected on file \"%.400s\".\n";
inline constexpr char amatMsgListRequired[] =
    "Matrix \"%.400s\" has to be present on file \"%.400s\"\nwhich is not the case.\n";
inline constexpr char amatMsgListIndex[] =
    "Programming error detected when reading file \"%.400s\":\nIndex rowIndex/colIndex (= %ld) "
    "stored in %ld-th matrix \"%.400s\"\nis not in the required range 0 <= Index < %ld.\n";
inline constexpr char amatMsgListReference[] =
    "Error when reading matrix \"%.400s(%ld,%ld)\" from file \"%.400s\",\nbecause matrix "
    "\"%.400s\" is not stored in this file (which is required)\n";
inline constexpr char amatMsgListDimension[] =
    "Error when reading matrix \"%.100s(%ld,%ld)\" from file \"%.400s\",\nbecause %.100s "
    "dimension does not agree with %.100s dimension of\nmatrix \"%.100s(%ld,%ld)\".\n";

// ---------------------------------------------------------------------------
// Text matrices.
inline constexpr char amatMsgTextPointers[] =
    "Not possible to allocate storage for %ld character pointers\nin order to generate a "
    "default text matrix.\n";
inline constexpr char amatMsgTextElement[] =
    "Not possible to allocate storage for %ld characters, in\norder to generate a default name "
    "for text matrix element %ld.\n";
inline constexpr char amatMsgTextResize[] =
    "Not possible to resize text matrix from %ld rows to %ld rows.\n";
inline constexpr char amatMsgMapStorage[] =
    "Not possible to allocate storage for %ld integer pointers.\n";
inline constexpr char amatMsgMapUnknown[] = "Name \"%.400s\" in matrix \"%.400s\" is unknown.\n";

// The new contents of a file written in place were copied into it whole, but its flush
// to its device or its close failed (a failing device, a mount that stores the data at
// the close and then keeps the old contents): what the name holds is not known, so the
// lines naming the files that keep the complete new contents and the old ones follow.
// A file the handle opened (a result file) whose close failed: the data written may not
// all be stored in it.
inline constexpr char amatMsgPutClose[] =
    "Error when closing file \"%.400s\": the data written may not all be stored in it:\n"
    "%.400s\n";
inline constexpr char amatMsgPutCopyNotFlushed[] =
    "Error when flushing file \"%s\" to its device: it may hold its old\n"
    "or its new contents, or not all of them: %.400s\n";
// The same for a file that a dangling symbolic link under the name led to and that the
// run made: it had no old contents.
inline constexpr char amatMsgPutCopyNotFlushedMade[] =
    "Error when flushing file \"%s\" to its device: it may hold\n"
    "the new contents, or not all of them: %.400s\n";
// Where no backup of a file to be written in place could be made and no place kept its
// new contents either, refusing them otherwise than the backup: a line follows for each
// place (the place lines of amatMsgPutNoBackup), then amatMsgPutNotKept.
inline constexpr char amatMsgPutNotKeptRefusals[] = "The new contents were refused too:\n";

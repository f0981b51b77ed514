// Matrix files: named two-dimensional matrices stored in a text form (first line
// "#1") or in the MAT level 4 binary form (little-endian), grouped into classes by
// their first matrix "Aclass" (class name, version, description and, in binary
// files, "binNormal" or "binTrans").
//
// Readers return small result codes (0 success) or an object (null for failure),
// writers 0 or 1; on failure the complete error text is left in LastErrorText.
// Nothing here prints. Storage handed out is malloc'ed and released with free()
// (amatFree, amatFreeText).
#pragma once

#include <sys/types.h>

#include <cstdio>

// Matrix types (the `type` field of Amatrix).
enum AmatrixType {
  voidMatrix = 0,       // no type fixed (in a request: take the type of the file)
  integerMatrix = 1,    // int32, column by column: (i, j) at i + j*nrow
  realMatrix = 2,       // float, column by column
  doubleMatrix = 3,     // double, column by column
  charMatrix = 4,       // nrow pointers to terminated texts (null: an empty row)
  realRowMatrix = 5,    // nrow pointers to rows of ncol floats
  doubleRowMatrix = 6,  // nrow pointers to rows of ncol doubles
};

// A named matrix. Handed to a reader it is a request: name null accepts any name;
// nrow/ncol > 0 demand that dimension, < 0 at most its absolute value, 0 any; type 0
// keeps the file's type; data null lets the reader allocate.
struct Amatrix {
  char* name;        // owned once a read has stored it (amatFree releases it)
  int nrow;          // number of rows
  int ncol;          // number of columns; charMatrix: length of the longest row
  int type;          // AmatrixType
  void* data;        // elements, layout by type
  int rowCapacity;   // row matrices: row pointers allocated
  int firstRow;      // row matrices: first row the next continued read fills
};

// Reading handle of a matrix file.
struct AmatFile {
  char* path;             // copy of the path
  std::FILE* stream;      // open stream, null when closed
  int format;             // 0 text, 1 binary
  int transposed;         // 1 when the class matrix says "binTrans"
  Amatrix classMatrix;    // the class matrix (charMatrix)
  int peeked;             // 1 when a header was read ahead by amatGetNextName
  int peekedPrecision;    // precision digit P of that binary header
  Amatrix header;         // header of the current matrix
};

// Writing handle of a matrix file.
struct AmatPutFile {
  char* path;             // path copy; null for the standard output; a stream handle: the caller's name
  std::FILE* stream;      // null when closed
  int format;             // 0 text, 1 binary
  int transposed;         // "binTrans"
  int ownsStream;         // 1 when the handle opened the file by path
  int fd;                 // the descriptor under the stream where ownsStream (the stream's
                          // cookie hides it from fileno)
  int header[5];          // MAT header of the matrix being written: type, mrows, ncols, imagf, namlen
  char* rowName;          // copy of the name of the matrix written row by row
  long headerPosition;    // file position of its header (text: right after the name)
  int rowType;            // realMatrix or doubleMatrix
  int rowColumns;         // values per row
  int rowsWritten;        // rows written (text form; binary counts in header[2])
  long rowEnd;            // file position after the last row (rows go by positioned writes)
  char* rowBuffer;        // one row as it goes to the file
  long rowBufferSize;     // its size in bytes
};

// One entry of a read list (amatReadAll).
struct AmatReadItem {
  Amatrix* matrix;   // the request (name must be set); holds the matrix after the read
  int required;      // non-zero: the matrix must be on the file
  int rowDim;        // 0 no rule; 1 rows == rows of entry rowIndex; 2 rows == columns of it
  int colDim;        // 0 no rule; 1 columns == rows of entry colIndex; 2 columns == columns of it
  int rowIndex;      // entry (from 0) the row rule refers to
  int colIndex;      // entry the column rule refers to
  int found;         // set by the reader: 1 when read and has elements
  int declaredColumns = 0;  // set by the reader: the columns the file declares for the matrix
                            // (a character row of a text file may keep one character more)
};

// One entry of a write list (amatPutAll).
struct AmatPutItem {
  Amatrix* matrix;                 // the matrix to write
  int offset;                      // > 0: offset-1 blanks and "# " before each row comment
  const char* const* rowComments;  // one text per row, or null
  const char* comment;             // written on its own line before the matrix, or null
};

// Results of amatGetMatrix.
enum AmatGetResult {
  amatOk = 0,          // read
  amatEmpty = 1,       // read, but the matrix has no elements
  amatMismatch = 2,    // does not fit the request (name, type, dimension)
  amatEndOfFile = 3,   // the file ended (no further matrix, or its data end early)
  amatError = 4,       // any other error
};

// ---------------------------------------------------------------------------
// Record operations.
Amatrix* amatNew();
Amatrix* amatClear(Amatrix* m);
// Fills name, nrow, ncol, type, data; rowCapacity and firstRow := 0. The record takes
// over the pointers (amatFree releases them).
Amatrix* amatInit(Amatrix* m, const char* name, int nrow, int ncol, int type, void* data);
void amatFree(Amatrix* m);
// Name of a type code: "voidMatrix" ... "doubleRowMatrix", "unknown".
const char* amatTypeName(int type);

// ---------------------------------------------------------------------------
// Reading.
// 0 opened; 1 no class matrix; 2 wrong name/class; 3 wrong version; 4 file ends in the
// class matrix; 5 cannot open/read/recognise. className "NoClass": no class check;
// version null: any version.
int amatGetOpen(const char* path, const char* className, const char* version, AmatFile* file);
// Row 1, 2 or 3 of the class matrix, handed over to the caller (a second call: null).
char* amatGetClassName(AmatFile* file);
char* amatGetVersion(AmatFile* file);
char* amatGetDescription(AmatFile* file);
// Name of the next matrix (caller frees), its header read ahead; null with *endOfFile 1
// when the file simply ended.
char* amatGetNextName(AmatFile* file, int* endOfFile);
// Reads the next matrix into the request m (results AmatGetResult). realType (2 or 3)
// chooses float or double storage for a type-0 request; position non-null marks a
// continued read (the stream stands at the header, *position is where the rows held so
// far end); stripBlanks chooses what is stripped from binary character rows.
int amatGetMatrix(AmatFile* file, Amatrix* m, int realType, const long* position, int stripBlanks);
int amatGetNext(AmatFile* file, Amatrix* m);
int amatGetNextPrec(AmatFile* file, Amatrix* m, int realType);
int amatGetMore(AmatFile* file, Amatrix* m, int realType, const long* position);
// Closes the stream and clears the handle; returns the stream closed (null if none).
std::FILE* amatGetClose(AmatFile* file);

// Polled before every header, every row of text numbers and every row of a row matrix
// allocated; a non-zero answer stops the read (result 4). The program installs its
// poll of the termination signal (which ends the run and does not answer).
extern int (*amatStopHook)();

// ---------------------------------------------------------------------------
// Writing (0 success, 1 failure).
// path null or empty: the standard output. binary 1: MAT level 4. bstruct 1 "binTrans",
// 0 "binNormal". A non-empty className writes the class matrix.
int amatPutOpen(const char* path, int binary, int bstruct, const char* className,
                const char* version, const char* description, AmatPutFile* putFile);
// A text handle on the caller's stream (no first line, no class matrix, not owned);
// name stands for the path in messages. Not closed: simply dropped.
void amatPutOpenStream(std::FILE* stream, const char* name, AmatPutFile* putFile);
// Closes the handle (a stream it opened by path; the standard output is flushed). 1 when
// the close of a file it opened failed (LastErrorText names the file and the reason: the
// file may lack what was written), else 0. The handle is released in either case.
int amatPutClose(AmatPutFile* putFile);
int amatPutMatrixExt(AmatPutFile* putFile, Amatrix m, const char* comment,
                     const char* const* rowComments, int offset, char pad);
int amatPutMatrixComment(AmatPutFile* putFile, Amatrix m, const char* comment,
                         const char* const* rowComments, int offset);
int amatPutMatrix(AmatPutFile* putFile, Amatrix m);
int amatPutMatrixPad(AmatPutFile* putFile, Amatrix m, char pad);
// Opens with "binNormal", writes every item, closes. A named file is replaced whole
// (datafiles/whole_file.h): on any failure the old file stays as it was.
int amatPutAll(const char* path, int binary, const char* className, const char* version,
               const char* description, const AmatPutItem* items, int count);
// Opens without class matrix, writes m, closes; a named file is replaced whole.
int amatPutFile(const char* path, int binary, Amatrix m);
// Row-wise writing of one real matrix in a file opened by path with "binTrans"; the
// file is complete on disk after every row.
int amatPutRinit(AmatPutFile* putFile, const char* name, int ncol, int type);
int amatPutRfloat(AmatPutFile* putFile, const float* row);
int amatPutRdouble(AmatPutFile* putFile, const double* row);
int amatPutRclose(AmatPutFile* putFile);
// The positioned write of the rows and of the header they rewrite (pwrite); a test
// puts a stand-in here for failures it cannot arrange (a file that takes no write but
// at its end).
extern ssize_t (*amatRowsWriteAt)(int fd, const void* data, size_t size, off_t offset);

// ---------------------------------------------------------------------------
// Reading a list of matrices.
// Reads every remaining matrix of the open handle into the entry of the same name and
// checks the dimension rules; 0, 4 (file ends or unreadable) or 5 (contents/list).
// Closes the handle in every case.
int amatReadAll(AmatFile* file, AmatReadItem* items, int count);
// amatGetOpen's result when not 0, else amatReadAll's.
int amatReadFile(const char* path, const char* className, const char* version,
                 AmatReadItem* items, int count);
// Reads the first matrix of a file (no class check): 0; 1 cannot open; 2 cannot read.
int amatRead(const char* path, Amatrix* m);

// ---------------------------------------------------------------------------
// Text matrices (arrays of texts).
void amatFreeText(char** rows, int count);
// count texts prefix1, prefix2, ... ("%s%d"), or null.
char** amatTextGenElem(const char* prefix, int count);
// Resizes to newCount rows (new rows generated from prefix), or null (all released).
char** amatTextResize(char** rows, int oldCount, int newCount, const char* prefix);
// Row index of name in a charMatrix, searching from its firstRow and wrapping; -1.
int amatTextFind(const Amatrix* textMatrix, const char* name);
// For each row of fileNames the index of the equal row of modelNames or -1 (strict:
// an unknown name fails); a new array of fileNames->nrow ints, or null.
int* amatTextMap(const Amatrix* modelNames, const Amatrix* fileNames, int strict);

// Directory listing, reading a line of a text file through a one-file cache, and the
// environment.
#include "runtime/modelica_internal.h"

#include <dirent.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/bounded_copy.h"
#include "runtime/modelica_external.h"
#include "runtime/work_memory.h"

namespace {

// The file kept open by readFileLine between calls, process-wide like the files a
// model reads: the next line of the same file is read without reopening it.
struct LineCache {
  FILE* file;          // null when nothing is cached
  char name[300];      // the file's name (at most 298 characters)
  int lineCount;       // lines already read from the file
};
LineCache lineCache = {nullptr, {}, 0};

// Only names of at most this many characters are cached.
constexpr size_t cachedNameLimit = 298;
// Characters of a line kept while counting; longer lines are read a second time.
constexpr int lineBufferSize = 200;

// Reads up to and including the next newline; false at the end of the file.
void skipLine(FILE* file) {
  int c;
  do {
    c = std::getc(file);
  } while (c != EOF && c != '\n');
}

[[noreturn]] void readFailure(FILE* file, int lineNumber, const char* fileName) {
  const int error = errno;
  std::fclose(file);
  ModelicaFormatError("Error when reading line %i from file\n\"%s\":\n%s", lineNumber, fileName,
                      std::strerror(error));
}

char* endOfFileText(FILE* file, int* endOfFile) {
  std::fclose(file);
  *endOfFile = 1;
  return ModelicaAllocateString(0);
}

}  // namespace

// --- Directory listing -------------------------------------------------------------------

void listDirectory(const char* directory, int nFiles, const char** files) {
  directory = NullToEmptyString(directory);
  DIR* stream = opendir(directory);
  if (stream == nullptr)
    ModelicaFormatError("1: Not possible to get file names of \"%s\":\n%s", directory,
                        std::strerror(errno));
  int found = 0;
  errno = 0;
  for (const dirent* entry = readdir(stream); entry != nullptr; entry = readdir(stream)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (found >= nFiles) {
      closedir(stream);
      ModelicaFormatError(
          "Not possible to get file names of \"%s\":\nMore files in this directory as "
          "reported by nFiles (= %i)",
          directory, nFiles);
    }
    const size_t length = std::strlen(name);
    char* copy = ModelicaAllocateStringWithErrorReturn(static_cast<int64_t>(length));
    if (copy == nullptr) {
      const int error = errno;
      closedir(stream);
      if (error != 0)
        ModelicaFormatError("Not possible to get file names of \"%s\":\n%s", directory,
                            std::strerror(error));
      ModelicaFormatError("Not possible to get file names of \"%s\":\nNot enough storage",
                          directory);
    }
    std::memcpy(copy, name, length + 1);
    files[found++] = copy;
  }
  if (errno != 0) {
    const int error = errno;
    closedir(stream);
    ModelicaFormatError("Not possible to get file names of \"%s\":\n%s", directory,
                        std::strerror(error));
  }
  if (found < nFiles) {
    closedir(stream);
    ModelicaFormatError(
        "Not possible to get file names of \"%s\":\nLess files (= %d) found as defined by "
        "argument nNames (= %d)",
        directory, found, nFiles);
  }
  if (closedir(stream) != 0)
    ModelicaFormatError("Not possible to get file names of \"%s\":\n", directory);
}

// --- Reading a line ------------------------------------------------------------------------

FILE* openFileAtLine(const char* fileName, int linesToSkip) {
  fileName = NullToEmptyString(fileName);
  FILE* file = nullptr;
  int toSkip = linesToSkip;
  if (lineCache.file != nullptr && linesToSkip != 0 && linesToSkip >= lineCache.lineCount &&
      std::strncmp(lineCache.name, fileName, sizeof lineCache.name) == 0) {
    file = lineCache.file;
    toSkip = linesToSkip - lineCache.lineCount;
    lineCache.file = nullptr;
    lineCache.lineCount = 0;
  } else {
    file = std::fopen(fileName, "r");
    if (file == nullptr)
      ModelicaFormatError("Not possible to open file \"%s\" for reading:\n%s\n", fileName,
                          std::strerror(errno));
  }
  for (int k = 0; k < toSkip && !std::feof(file); ++k) skipLine(file);
  return file;
}

void cacheOpenFile(FILE* file, const char* fileName, int lineNumber) {
  closeCachedFile();
  if (fileName != nullptr && std::strlen(fileName) <= cachedNameLimit) {
    lineCache.file = file;
    copyBounded(lineCache.name, sizeof lineCache.name, fileName);
    lineCache.lineCount = lineNumber;
  } else if (file != nullptr) {
    std::fclose(file);
  }
}

void closeCachedFile() {
  if (lineCache.file != nullptr) std::fclose(lineCache.file);
  lineCache.file = nullptr;
  lineCache.name[0] = '\0';
  lineCache.lineCount = 0;
}

char* readFileLine(const char* fileName, int lineNumber, int* endOfFile) {
  fileName = NullToEmptyString(fileName);
  FILE* file = openFileAtLine(fileName, lineNumber - 1);
  int c = std::getc(file);
  if (c == EOF) return endOfFileText(file, endOfFile);

  // Count the line's characters, keeping the first ones.
  const long start = std::ftell(file) - 1;
  char kept[lineBufferSize];
  long n = 0;
  while (c != EOF && c != '\n') {
    if (n < lineBufferSize) kept[n] = static_cast<char>(c);
    ++n;
    c = std::getc(file);
  }
  const bool atEnd = c == EOF;
  if (n == 0 && atEnd) return endOfFileText(file, endOfFile);

  char* line = ModelicaAllocateStringWithErrorReturn(n);
  if (line == nullptr) readFailure(file, lineNumber, fileName);
  if (n <= lineBufferSize) {
    std::memcpy(line, kept, static_cast<size_t>(n));
  } else {
    // A long line is read again from its start, then its newline is consumed.
    if (start < 0 || std::fseek(file, start, SEEK_SET) != 0 ||
        std::fread(line, 1, static_cast<size_t>(n), file) != static_cast<size_t>(n))
      readFailure(file, lineNumber, fileName);
    if (!atEnd) std::getc(file);
  }
  // A line written with a carriage return before its newline.
  if (n > 0 && line[n - 1] == '\r') --n;
  line[n] = '\0';
  cacheOpenFile(file, fileName, lineNumber);
  *endOfFile = 0;
  return line;
}

// --- Environment --------------------------------------------------------------------------

char* ModelicaInternal_getenv(const char* name, int convertToSlash, int* exist) {
  const char* value = std::getenv(NullToEmptyString(name));
  if (value == nullptr) {
    *exist = 0;
    return ModelicaAllocateString(0);
  }
  const size_t length = std::strlen(value);
  char* text = ModelicaAllocateString(static_cast<int64_t>(length));
  std::memcpy(text, value, length + 1);
  if (convertToSlash == 1) toSlashSeparators(text);
  *exist = 1;
  return text;
}

void toSlashSeparators(char* text) {
  if (text == nullptr) return;
  for (char* p = text; *p != '\0'; ++p)
    if (*p == '\\') *p = '/';
}

// What is under a file name, and the null-device nodes that tests put under a name: a
// test of the names a run writes or removes needs a device beside FIFOs, directories and
// links, and skips those rows visibly where this process may not make one.
#pragma once

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <string>

// What is under path, told apart without following a link: "absent", "link", "FIFO",
// "directory", "device" (a character device), "file" (a regular file) or "other".
inline std::string fileKind(const std::filesystem::path& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return "absent";
  if (S_ISLNK(st.st_mode)) return "link";
  if (S_ISFIFO(st.st_mode)) return "FIFO";
  if (S_ISDIR(st.st_mode)) return "directory";
  if (S_ISCHR(st.st_mode)) return "device";
  return S_ISREG(st.st_mode) ? "file" : "other";
}

// A private node of the null device (character device 1, 3) under path, readable and
// writable by its owner; false where mknod is refused (a container without the capability).
inline bool makeNullDevice(const std::filesystem::path& path) {
  return mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
}

// True where this process may make a device node in dir: it makes one named "probe"
// there and removes it.
inline bool deviceNodesAllowed(const std::filesystem::path& dir) {
  const std::filesystem::path probe = dir / "probe";
  const bool made = makeNullDevice(probe);
  unlink(probe.c_str());
  return made;
}

// What a test says when it skips because deviceNodesAllowed is false.
inline constexpr const char* DeviceRowsSkipped = "mknod is refused here: the device rows were not run";

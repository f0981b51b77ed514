// Small volumes for tests that write files on real file systems: a tmpfs, or a sparse
// image file of ext2, ext4, xfs or btrfs mounted through a loop device. A test writes a
// shell script that makes and mounts one (mountVolumeLines), fills it (fillVolumeLines),
// works on it and records what it needs outside it, and runs the script with
// runInOwnMountNamespace: the mount lives in the script's own mount namespace, the
// script unmounts it on exit and "mount -o loop" lets the loop device go with the mount,
// so nothing stays behind, not even when the script is killed.
#pragma once

#include <string>

#include "support/test_fixtures.h"

// The first line of a shell script that runs the system's tools (mkfs, losetup) where a
// user's PATH lacks their directories.
constexpr char withSystemTools[] = "PATH=$PATH:/usr/sbin:/sbin\n";

// Shell lines, for a script that then mounts a file system over /tmp (for a run whose
// /tmp must be its own), that keep the program at programPath (a build's bin/NAME, which
// loads the build's libraries from lib/ beside bin/) runnable afterwards, also where the
// build lies under /tmp (a build in a clone in /tmp): the build directory is bound to
// "build-view" in the script's directory, which relative paths still reach once /tmp is
// covered. *command becomes the command that runs the program then.
inline std::string keepProgramOverTmpLines(const std::string& programPath, std::string* command) {
  const std::string::size_type bin = programPath.rfind("/bin/");
  const std::string build = programPath.substr(0, bin);
  const std::string name = programPath.substr(bin + 5);
  *command = "LD_LIBRARY_PATH=build-view/lib build-view/bin/" + name;
  return "mkdir -p build-view && mount --bind '" + build + "' build-view || exit 1\n";
}

// What a volume is made of.
struct VolumeKind {
  std::string fileSystem;   // "tmpfs", or the name in mkfs.<fileSystem>
  std::string size;         // of the tmpfs or of the sparse image
  std::string mkfsOptions;  // besides -q
};

// The usual volume of each file system: about the least its tools accept. mkfs.xfs takes
// no file system under 300 MB and mkfs.btrfs none under 109 MiB (the image is sparse:
// they write a few MiB of it); the small ext2 and ext4 volumes have blocks of 1 KiB and
// no reserve for root, so that a test counts free room in small steps.
inline VolumeKind volumeKind(const std::string& fileSystem) {
  if (fileSystem == "xfs") return {fileSystem, "300M", ""};
  if (fileSystem == "btrfs") return {fileSystem, "110M", ""};
  if (fileSystem == "ext2" || fileSystem == "ext4") return {fileSystem, "4M", "-m 0 -b 1024"};
  return {"tmpfs", "16M", ""};
}

// The exit code of a script whose volume could not be made or mounted.
constexpr int volumeNotMade = 77;

// Shell lines that make the volume and mount it on the directory mountPoint (relative to
// the script's directory, made where missing), in a script that begins with
// withSystemTools; the image is "<mountPoint>.img". When the script ends, the volume is
// unmounted and the image removed. Where the volume cannot be made or mounted, the
// script ends with volumeNotMade.
inline std::string mountVolumeLines(const VolumeKind& volume, const std::string& mountPoint) {
  std::string lines = "mkdir -p " + mountPoint + " || exit " + std::to_string(volumeNotMade) + "\n";
  if (volume.fileSystem == "tmpfs") {
    lines += "mount -t tmpfs -o size=" + volume.size + " tmpfs " + mountPoint;
  } else {
    const std::string image = mountPoint + ".img";
    lines += "rm -f " + image + "; truncate -s " + volume.size + " " + image + " && mkfs." +
             volume.fileSystem + " -q " + volume.mkfsOptions + " " + image +
             " >/dev/null && mount -o loop " + image + " " + mountPoint;
  }
  lines += " || exit " + std::to_string(volumeNotMade) + "\n";
  lines += "trap 'umount " + mountPoint + "; rm -f " + mountPoint + ".img' EXIT\n";
  return lines;
}

// Shell lines that fill the volume mounted on mountPoint until about room bytes are free
// for the files a test makes: a placeholder of that size is written first, every block
// left is then taken by files "fill.*" at the volume's top (by fallocate in halving
// amounts, then by writes in shrinking sizes, which reach the last blocks and do it all
// where the file system cannot fallocate), and the placeholder is removed. Every file
// system counts the room its own way (metadata, blocks it keeps for itself, copy on
// write), so a test measures it in the volume's own free room as it stands (stat -f) or
// leaves margins.
inline std::string fillVolumeLines(const std::string& mountPoint, long room) {
  const std::string placeholder = mountPoint + "/.room";
  std::string lines = "head -c " + std::to_string(room) + " /dev/zero > " + placeholder +
                      " || exit 1\nsync -f " + mountPoint + "\n";
  lines += "block=$(stat -f -c %S " + mountPoint + ")\n"
           "length=$(( $(stat -f -c %a " + mountPoint + ") * block )); k=0\n"
           "while [ $length -ge $block ]; do\n"
           "  if fallocate -l $length " + mountPoint + "/fill.$k 2>/dev/null; then k=$((k+1));\n"
           "  else rm -f " + mountPoint + "/fill.$k; length=$((length / 2)); fi\n"
           "done\n"
           "for size in 1048576 65536 4096 $block; do\n"
           "  dd if=/dev/zero of=" + mountPoint + "/fill.end bs=$size oflag=append conv=notrunc "
           "2>/dev/null\n"
           "done\n";
  lines += "rm " + placeholder + "; sync -f " + mountPoint + "\n";
  return lines;
}

// Runs script (kept as "scenario.sh" in dir) with sh in a mount namespace of its own;
// its output and errors in out.
inline ProgramResult runInOwnMountNamespace(const TemporaryDirectory& dir, const std::string& script) {
  dir.write("scenario.sh", script);
  return runCommand("unshare -m sh scenario.sh 2>&1", dir);
}

// Why this process may not make the volume, mount it in a mount namespace of its own,
// lock a directory on it (chattr +i, refused without CAP_LINUX_IMMUTABLE) and give a
// file on it an ACL (a tool missing, or the output of the failed attempt), or "" where
// it may. Uses the mount point "probe" in dir and leaves nothing.
inline std::string volumeRefusal(const VolumeKind& volume, const TemporaryDirectory& dir) {
  std::string tools = "unshare chattr setfacl getfacl";
  if (volume.fileSystem != "tmpfs") tools += " losetup mkfs." + volume.fileSystem;
  std::string script = withSystemTools;
  script += "for tool in " + tools + "; do\n"
            "  command -v $tool >/dev/null || { echo \"no $tool\"; exit 1; }\n"
            "done\n";
  script += mountVolumeLines(volume, "probe");
  script += "mkdir probe/d && : > probe/d/f && setfacl -m u:1000:rw probe/d/f &&\n"
            "  chattr +i probe/d && chattr -i probe/d\n";
  const ProgramResult probe = runInOwnMountNamespace(dir, script);
  std::error_code ignored;
  fs::remove(dir / "probe", ignored);
  fs::remove(dir / "scenario.sh", ignored);
  if (probe.exitCode == 0) return "";
  const std::string what = volume.fileSystem + " volume of " + volume.size + ": ";
  return what + (probe.out.empty() ? "the attempt failed" : probe.out);
}

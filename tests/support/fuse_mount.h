// A FUSE mount of an object store for tests: rclone mounts a local directory (its backing
// store, "store" in the test's directory) on "mnt" in a given VFS cache mode. A test
// writes shell lines that work on the mount; runOnRcloneMount runs them in a script of its
// own mount namespace (unshare -m --propagation private), which starts the rclone daemon
// in the background, waits for the mount (a bounded wait), and on its end, also when it is
// stopped, unmounts it and ends the daemon; the daemon dies with the script (its parent
// death signal), so a killed script leaves no mount and no daemon behind. rclone's cache
// of written files (mode "writes") lies in the test's directory, and each file is
// uploaded 5 s after its last close (rclone's default delay): the script waits (bounded)
// until the store holds what the mount shows before it unmounts, so that the test reads
// what the store kept. Without that delay, rclone 1.60 may lose a rename on the store
// when it comes just as the upload of the renamed file ends (the mount shows the new
// name, the store keeps the old file and the renamed one under its old name); a program
// that renames a file it has just closed meets that race, which is rclone's alone.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "support/test_fixtures.h"

// The exit code of a script whose mount did not come up.
constexpr int fuseMountNotMade = 77;

// Why rclone cannot mount here ("" where it can): no FUSE device, a tool missing, or no
// mount namespace of this process's own.
inline std::string rcloneMountRefusal() {
  struct stat device {};
  if (stat("/dev/fuse", &device) != 0 || !S_ISCHR(device.st_mode)) return "no /dev/fuse";
  for (const char* tool : {"rclone", "fusermount3", "unshare", "setpriv", "mountpoint", "timeout"}) {
    const std::string probe = std::string("command -v ") + tool + " >/dev/null";
    if (std::system(probe.c_str()) != 0) return std::string("no ") + tool;
  }
  if (std::system("unshare -m --propagation private true 2>/dev/null") != 0)
    return "no mount namespace of its own (unshare -m refused)";
  return "";
}

// Runs work (shell lines, run in the test's directory dir, where "mnt" is the mount and
// "store" the directory behind it) with the mount of cacheMode up, at most seconds long
// in all; the script's output in out. exitCode is fuseMountNotMade where the mount did
// not come up (out says why). The lines may run a program as `run NAME PROGRAM ARGS...`:
// at most a minute, its console in runs/NAME.out and its exit code in runs/NAME.code (in
// the test's directory). rclone logs at logLevel into rclone.log (in the test's
// directory): INFO its uploads, renames and errors, DEBUG also every call of the mount
// with its answer.
inline ProgramResult runOnRcloneMount(const TemporaryDirectory& dir, const std::string& cacheMode,
                                      const std::string& work, int seconds = 240,
                                      const std::string& logLevel = "INFO") {
  const std::string notMade = std::to_string(fuseMountNotMade);
  std::string script =
      "PATH=$PATH:/usr/sbin:/sbin\n"
      "top=$(pwd)\n"
      "mkdir -p store mnt cache || exit " + notMade + "\n"
      "setpriv --pdeathsig KILL rclone mount :local:$top/store $top/mnt --vfs-cache-mode " +
      cacheMode +
      " --cache-dir $top/cache --vfs-write-back 5s --config $top/rclone.conf"
      " --log-file $top/rclone.log --log-level " + logLevel + " &\n"
      "daemon=$!\n"
      "unmount() { cd \"$top\"; fusermount3 -u mnt 2>/dev/null; kill $daemon 2>/dev/null;"
      " wait $daemon 2>/dev/null; }\n"
      "trap unmount EXIT\n"
      "trap 'exit 124' TERM INT HUP\n"
      "mkdir -p runs\n"
      "run() { name=$1; shift; timeout -k 5 60 \"$@\" > \"$top/runs/$name.out\" 2>&1;"
      " echo $? > \"$top/runs/$name.code\"; }\n"
      "i=0\n"
      "until mountpoint -q mnt; do\n"
      "  i=$((i + 1))\n"
      "  if [ $i -gt 100 ] || ! kill -0 $daemon 2>/dev/null; then\n"
      "    echo \"the rclone mount (cache mode " + cacheMode + ") did not come up:\"\n"
      "    tail -5 rclone.log 2>/dev/null; exit " + notMade + "\n"
      "  fi\n"
      "  sleep 0.1\n"
      "done\n";
  script += work;
  // Every file closed on the mount reaches the store: wait until both show the same.
  script += "\ncd \"$top\"; i=0\n"
            "until diff -r mnt store >/dev/null 2>&1; do\n"
            "  i=$((i + 1))\n"
            "  if [ $i -gt 600 ]; then echo 'the store did not show what the mount shows in 60 s'; break; fi\n"
            "  sleep 0.1\n"
            "done\n"
            "exit 0\n";
  dir.write("mount-scenario.sh", script);
  return runCommand("timeout -k 10 " + std::to_string(seconds) +
                        " unshare -m --propagation private sh mount-scenario.sh 2>&1",
                    dir);
}

// A FUSE mount of an object store for tests: rclone mounts a local directory (its backing
// store, "store" in the test's directory) on "mnt" in a given VFS cache mode. A test
// writes shell lines that work on the mount; runOnRcloneMount runs them in a script of its
// own mount namespace (unshare -m --propagation private), which starts the rclone daemon
// in the background, waits for the mount, and on its end, also when it is stopped,
// unmounts it and ends the daemon; the daemon dies with the script (its parent death
// signal), so a killed script leaves no mount and no daemon behind. rclone's cache of
// written files (mode "writes") lies in the test's directory, and each file is uploaded
// 5 s after its last close (rclone's default delay): before it unmounts, the script
// waits until the store holds every file as rclone keeps it in that cache, and then
// compares the mount with the store once, so that the test reads what the store kept.
// That wait looks at the cache and the store only: each close of a file on the mount
// that rclone still holds for upload, a read's too, puts its upload off by the delay
// again, so a wait that read the mount could keep the upload from ever coming. Without
// that delay, rclone 1.60 may lose a rename on the store when it comes just as the
// upload of the renamed file ends (the mount shows the new name, the store keeps the old
// file and the renamed one under its old name); a program that renames a file it has
// just closed meets that race, which is rclone's alone.
// Every wait of the script is for its event (the mount up or its daemon gone, a
// program's end, the store holding the cache's files), however long a loaded machine
// takes it to come; a wait that lasts some minutes says once what it is still waiting
// for (in the script's output and on the test's standard error), and only a hang meets
// the script's safety limit, where the script says again what it was waiting for.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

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

// The limit of a whole script, which only a hang meets: ten times what the slowest
// scenario takes on a loaded machine (10 to 20 s where the machine is idle, 2 minutes
// under a load of six processes a core). The test's CTest TIMEOUT (CMakeLists.txt) lies
// above it, so that the script ends itself, unmounts and reports.
constexpr int rcloneScriptSafetySeconds = 1200;
// How long a wait of the script lasts before it says what it is still waiting for: more
// than a whole scenario takes on a loaded machine.
constexpr int rcloneSlowWaitSeconds = 180;

// Runs work (shell lines, run in the test's directory dir, where "mnt" is the mount and
// "store" the directory behind it) with the mount of cacheMode up; the script's output in
// out. exitCode is fuseMountNotMade where the mount did not come up (out says why), 124
// where the safety limit ended the script (out says what it was waiting for). The lines
// may use:
// - `run NAME PROGRAM ARGS...`: runs a program to its end, its console in runs/NAME.out
//   and its exit code in runs/NAME.code (in the test's directory);
// - `await WHAT COMMAND...`: runs COMMAND (a shell function too) until it succeeds,
//   WHAT saying what it waits for; COMMAND must not read a written file through the
//   mount (see `held`), lest it put that file's upload off;
// - `held PATH`: names the file outside the mount that holds what was written to
//   mnt/PATH, as it is written (the store's file without a cache, rclone's cache copy
//   with one), for a look that opens nothing on the mount.
// - `uploaded`: succeeds once the store holds every file written on the mount, for
//   `await`: a later run then finds them stored, not waiting for their upload.
// rclone logs at logLevel into rclone.log (in the test's directory): INFO its uploads,
// renames and errors, DEBUG also every call of the mount with its answer.
inline ProgramResult runOnRcloneMount(const TemporaryDirectory& dir, const std::string& cacheMode,
                                      const std::string& work,
                                      const std::string& logLevel = "INFO") {
  const std::string notMade = std::to_string(fuseMountNotMade);
  const std::string slowWait = std::to_string(rcloneSlowWaitSeconds);
  std::string script =
      "PATH=$PATH:/usr/sbin:/sbin\n"
      "top=$(pwd)\n"
      "mkdir -p store mnt cache || exit " + notMade + "\n"
      "setpriv --pdeathsig KILL rclone mount :local:$top/store $top/mnt --vfs-cache-mode " +
      cacheMode +
      " --cache-dir $top/cache --vfs-write-back 5s --config $top/rclone.conf"
      " --log-file $top/rclone.log --log-level " + logLevel + " &\n"
      "daemon=$!\n"
      "awaited=\n"
      "unmount() { cd \"$top\"; fusermount3 -u mnt 2>/dev/null; kill $daemon 2>/dev/null;"
      " wait $daemon 2>/dev/null; }\n"
      "trap unmount EXIT\n"
      "trap 'echo \"the safety limit ended the script while it waited for ${awaited:-a command}\";"
      " exit 124' TERM INT HUP\n"
      "mkdir -p runs\n"
      "run() { name=$1; shift; \"$@\" > \"$top/runs/$name.out\" 2>&1;"
      " echo $? > \"$top/runs/$name.code\"; }\n"
      // The test's standard error, where a slow wait says what it waits for as it waits
      // (the script's own output is read once the script has ended).
      "tell=/proc/" + std::to_string(getpid()) + "/fd/2\n"
      "await() {\n"
      "  awaited=$1; shift; since=$(date +%s); told=\n"
      "  until \"$@\"; do\n"
      "    if [ -z \"$told\" ] && [ $(($(date +%s) - since)) -ge " + slowWait + " ]; then\n"
      "      told=\"still waiting after " + slowWait + " s for $awaited\"\n"
      "      echo \"$told\"; { echo \"rclone mount scenario in $top: $told\" >> \"$tell\"; } 2>/dev/null\n"
      "    fi\n"
      "    sleep 0.05\n"
      "  done\n"
      "  awaited=\n"
      "}\n"
      "held() {\n"
      "  if [ " + cacheMode + " = off ]; then echo \"$top/store/$1\"\n"
      "  else find \"$top/cache/vfs\" -path \"*$top/store/$1\" 2>/dev/null | head -n 1; fi\n"
      "}\n"
      // Whether the store holds each file of rclone's cache as the cache does (mode off
      // keeps none), reading nothing through the mount. The cache holds a whole copy of
      // each file written on the mount (rclone fetches what it lacks before the upload),
      // but only the parts read of a file opened for writing and never written: such a
      // copy counts as stored where rclone's record of it in cache/vfsMeta says that
      // nothing of it waits for upload ("Dirty": false, its last field, so that a record
      // caught half rewritten does not say it).
      "uploaded() (\n"
      "  cd \"$top\" || exit 1\n"
      "  find cache/vfs -type f 2>/dev/null | while IFS= read -r copy; do\n"
      "    cmp -s \"$copy\" \"store/${copy#*\"$top/store/\"}\" ||\n"
      "      grep -qs '\"Dirty\": false' \"cache/vfsMeta/${copy#cache/vfs/}\" || exit 1\n"
      "  done\n"
      ")\n"
      "mounted() {\n"
      "  mountpoint -q \"$top/mnt\" && return 0\n"
      "  kill -0 $daemon 2>/dev/null && return 1\n"
      "  echo \"the rclone mount (cache mode " + cacheMode + ") did not come up:\"\n"
      "  tail -5 \"$top/rclone.log\" 2>/dev/null; exit " + notMade + "\n"
      "}\n"
      "await 'the mount or the end of its daemon' mounted\n";
  script += work;
  // Every file closed on the mount reaches the store: wait until it holds them all, then
  // the mount must show what the store holds.
  script += "\ncd \"$top\"\n"
            "await 'the store to hold the files that rclone keeps in its cache' uploaded\n"
            "diff -r mnt store > mount-store.diff 2>&1 && exit 0\n"
            "echo 'the mount and the store differ:'; cat mount-store.diff; exit 1\n";
  dir.write("mount-scenario.sh", script);
  return runCommand("timeout -k 10 " + std::to_string(rcloneScriptSafetySeconds) +
                        " unshare -m --propagation private sh mount-scenario.sh 2>&1",
                    dir);
}
